/*
 * Moves parameter changes between threads through atomic slots and one shared timer.
 * parameterChanged fills a slot on the reporting thread, the Ticker calls deliverPending on the
 * message thread, and the flags tell which slots to read. Blocks are freed only in the hand-off's
 * destructor, so a search on another thread needs no lock.
 */
#include "ui/toolkit/ParameterHandOff.h"

namespace quarn
{
// The one message-thread timer of all hand-offs; it lives while any hand-off does.
class ParameterHandOff::Ticker : private juce::Timer
{
public:
    static std::shared_ptr<Ticker> get()
    {
        // Weak, so that the hand-offs alone own the ticker: the last one to go destroys it and
        // stops the timer, and a later one makes a new ticker.
        static std::weak_ptr<Ticker> shared;
        auto ticker = shared.lock();
        if (ticker == nullptr)
        {
            ticker = std::shared_ptr<Ticker> (new Ticker());
            shared = ticker;
        }
        return ticker;
    }

    static Ticker* getIfRunning() { return current; }

    ~Ticker() override
    {
        stopTimer();
        current = nullptr;
    }

    void add (ParameterHandOff* handOff) { handOffs.add (handOff); }
    void remove (ParameterHandOff* handOff) { handOffs.remove (handOff); }

    void tick()
    {
        handOffs.call ([] (ParameterHandOff& h) { h.deliverPending(); });
    }

private:
    Ticker()
    {
        current = this;
        startTimerHz (ticksPerSecond);
    }

    void timerCallback() override { tick(); }

    static inline Ticker* current = nullptr;
    juce::ListenerList<ParameterHandOff> handOffs;
};

ParameterHandOff::ParameterHandOff (Handler h)
    : handler (std::move (h)), first (std::make_unique<Block>()), last (first.get()), ticker (Ticker::get())
{
    ticker->add (this);
}

ParameterHandOff::~ParameterHandOff()
{
    ticker->remove (this);

    // The first block is owned by the unique pointer, every later one by its predecessor's link.
    for (auto* block = first->next.load(); block != nullptr;)
    {
        auto* next = block->next.load();
        delete block;
        block = next;
    }
}

bool ParameterHandOff::isMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

ParameterHandOff::Slot* ParameterHandOff::find (int parameterIndex) const noexcept
{
    for (auto* block = first.get(); block != nullptr; block = block->next.load (std::memory_order_acquire))
    {
        const int used = block->used.load (std::memory_order_acquire);
        for (int i = 0; i < used; ++i)
            if (block->slots[(size_t) i].parameterIndex == parameterIndex)
                return const_cast<Slot*> (&block->slots[(size_t) i]);
    }
    return nullptr;
}

void ParameterHandOff::watch (int parameterIndex)
{
    if (parameterIndex < 0 || find (parameterIndex) != nullptr)
        return;

    int used = last->used.load();
    // The 17th parameter finds the block of 16 full and gets slot 0 of a new one.
    if (used == Block::size)
    {
        auto* block = new Block();
        last->next.store (block, std::memory_order_release);
        last = block;
        used = 0;
    }

    // The index is written before the count is released, so find(), which acquires the count,
    // reads only slots whose index is in place.
    last->slots[(size_t) used].parameterIndex = parameterIndex;
    last->used.store (used + 1, std::memory_order_release);
}

void ParameterHandOff::parameterChanged (int parameterIndex, float newValue) noexcept
{
    if (isMessageThread())
    {
        handler (parameterIndex, newValue);
        return;
    }

    if (auto* slot = find (parameterIndex))
    {
        // The value goes in before the flags, so a reader that sees a flag gets this value or a
        // newer one. Of 0.3 and 0.7 stored between two ticks, only 0.7 is delivered.
        slot->value.store (newValue, std::memory_order_relaxed);
        slot->pending.store (true, std::memory_order_release);
        anyPending.store (true, std::memory_order_release);
    }
}

void ParameterHandOff::deliverPending()
{
    // Cleared before the scan, not after it: a change stored in a slot the scan has already passed
    // sets the flag again and goes out at the next tick.
    if (! anyPending.exchange (false, std::memory_order_acq_rel))
        return;

    for (auto* block = first.get(); block != nullptr; block = block->next.load (std::memory_order_acquire))
    {
        const int used = block->used.load (std::memory_order_acquire);
        for (int i = 0; i < used; ++i)
        {
            auto& slot = block->slots[(size_t) i];
            if (slot.pending.exchange (false, std::memory_order_acq_rel))
                handler (slot.parameterIndex, slot.value.load (std::memory_order_relaxed));
        }
    }
}

void ParameterHandOff::deliverAllPending()
{
    if (auto* ticker = Ticker::getIfRunning())
        ticker->tick();
}
} // namespace quarn
