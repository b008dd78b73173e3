#pragma once

#include <cstdint>
#include <functional>
#include <list>

namespace VedudIzura
{

// Process-wide connection ids, starting at 1 and never reused (0 marks a dead connection).
std::uint64_t next_signal_id();

class SignalReceiver;
template <class... Args> class Signal;

class SignalBase
{
public:
    virtual void disconnect_impl (std::uint64_t id) = 0;
    virtual ~SignalBase() = default;

protected:
    friend class SignalReceiver;
    template <class... Args> friend class Signal;

    struct ReceiverSource
    {
        SignalBase* signal;
        std::uint64_t id;
    };

    // Shared bookkeeping of a receiver; the count keeps it alive while an operation walks it.
    struct ReceiverData
    {
        int ref_count = 1;
        std::list<ReceiverSource> sources;
    };

    static ReceiverData* receiver_data (SignalReceiver& receiver);

    // Lowers the count; removes dead entries when only the owner and this operation held it,
    // frees the record when this was the last reference.
    static void release_receiver_data (ReceiverData*& d, bool purge)
    {
        const int was = d->ref_count--;
        if (was == 2 && purge)
            d->sources.remove_if ([] (const ReceiverSource& s) { return s.id == 0; });
        else if (was == 1)
        {
            delete d;
            d = nullptr;
        }
    }
};

// A connection is recorded on both sides with the same id; destroying either side zeroes the id
// on both first, so the survivor never calls into, or back to, a destroyed object. Single-threaded:
// a signal, its receivers and its emissions belong to the plan-changing thread.
class SignalReceiver
{
public:
    SignalReceiver() : data (new SignalBase::ReceiverData) {}
    SignalReceiver (const SignalReceiver&) = delete;
    SignalReceiver& operator= (const SignalReceiver&) = delete;

    virtual ~SignalReceiver()
    {
        for (auto& source : data->sources)
        {
            if (source.id != 0)
            {
                source.signal->disconnect_impl (source.id);
                source.id = 0;
            }
        }
        release (data, false);
    }

    // Connects instance->method to the signal; this receiver (normally the instance itself) owns
    // the connection. Returns the connection id.
    template <class... Args, class Instance>
    std::uint64_t connect (Signal<Args...>& signal, Instance* instance, void (Instance::*method) (Args...));

private:
    friend class SignalBase;
    using Data = SignalBase::ReceiverData;

    static void release (Data*& d, bool purge)
    {
        SignalBase::release_receiver_data (d, purge);
    }

    Data* data;
};

inline SignalBase::ReceiverData* SignalBase::receiver_data (SignalReceiver& receiver)
{
    return receiver.data;
}

template <class... Args>
class Signal final : public SignalBase
{
public:
    using Function = std::function<void (Args...)>;

    Signal() : data (new Data) {}
    Signal (const Signal&) = delete;
    Signal& operator= (const Signal&) = delete;

    ~Signal() override
    {
        for (auto& callback : data->callbacks)
        {
            if (callback.id == 0)
                continue;

            ReceiverData* rd = receiver_data (*callback.receiver);
            rd->ref_count++;
            for (auto& source : rd->sources)
                if (source.id == callback.id)
                    source.id = 0;
            release_receiver_data (rd, true);
            callback.id = 0;
        }
        // A destruction during our own emission leaves the record to that emission to free.
        release (data, false);
    }

    // Calls every live callback in connection order; callbacks disconnected meanwhile are
    // skipped, callbacks connected meanwhile are reached by the same walk.
    void emit (Args... args)
    {
        Data* d = data;
        d->ref_count++;
        for (auto it = d->callbacks.begin(); it != d->callbacks.end(); ++it)
            if (it->id != 0)
                it->function (args...);
        release (d, true);
    }

    std::uint64_t connect_impl (SignalReceiver* receiver, Function function)
    {
        data->ref_count++;
        const std::uint64_t id = next_signal_id();
        data->callbacks.push_back ({ std::move (function), id, receiver });
        release (data, true);
        return id;
    }

    void disconnect_impl (std::uint64_t id) override
    {
        data->ref_count++;
        for (auto& callback : data->callbacks)
            if (callback.id == id)
                callback.id = 0;
        release (data, true);
    }

private:
    struct Callback
    {
        Function function;
        std::uint64_t id;
        SignalReceiver* receiver;
    };

    struct Data
    {
        int ref_count = 1;
        std::list<Callback> callbacks;
    };

    static void release (Data*& d, bool purge)
    {
        const int was = d->ref_count--;
        if (was == 2 && purge)
            d->callbacks.remove_if ([] (const Callback& c) { return c.id == 0; });
        else if (was == 1)
        {
            delete d;
            d = nullptr;
        }
    }

    Data* data;
};

template <class... Args, class Instance>
std::uint64_t SignalReceiver::connect (Signal<Args...>& signal, Instance* instance, void (Instance::*method) (Args...))
{
    data->ref_count++;
    const std::uint64_t id = signal.connect_impl (this, [instance, method] (Args... args) { (instance->*method) (args...); });
    data->sources.push_back ({ &signal, id });
    release (data, true);
    return id;
}

} // namespace VedudIzura
