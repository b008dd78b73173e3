#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace quarn
{
// One parameter change on its way to the message thread: the index and the normalised value that
// the parameter reported. Each class that follows parameters names its own message type
// (using AsyncCreateMessage = ParameterChangeMessage<ThatClass>), and acts only on that type.
template <typename Receiver>
struct ParameterChangeMessage : public juce::Message
{
    ParameterChangeMessage (int index, float value) : parameterIndex (index), newValue (value) {}
    int parameterIndex;
    float newValue;
};

// Carries the parameter changes a control or panel hears onto the message thread.
//
// A change reported on the message thread is handed to the handler at once. One reported on any
// other thread (host automation arrives on the audio thread) is only stored: each watched
// parameter has one atomic slot, which keeps the latest value, so nothing is allocated, locked or
// posted there, and no parameter's change is lost when several arrive between two ticks. A timer
// on the message thread, shared by every hand-off of the process, passes the stored changes to
// the handlers at its next tick.
//
// Use: construct with the handler, watch() every parameter before registering as its listener
// (message thread), and call parameterChanged() from parameterValueChanged().
class ParameterHandOff
{
public:
    using Handler = std::function<void (int parameterIndex, float newValue)>;

    explicit ParameterHandOff (Handler handler);
    ~ParameterHandOff();

    // Message thread. Gives the parameter of that index a slot; watching one twice does nothing.
    void watch (int parameterIndex);

    // Any thread.
    void parameterChanged (int parameterIndex, float newValue) noexcept;

    // Message thread: hands every stored change to the handler, in watch order.
    void deliverPending();

    // Message thread: one tick of the shared timer now, for every hand-off of the process.
    static void deliverAllPending();

    static constexpr int ticksPerSecond = 60;

    // True when called on the message thread (or when there is no message manager).
    static bool isMessageThread() noexcept;

private:
    struct Slot
    {
        int parameterIndex = -1;
        std::atomic<float> value { 0.0f };
        std::atomic<bool> pending { false };
    };

    // Slots live in fixed blocks that are only ever appended, so another thread can search them
    // while the message thread adds more.
    struct Block
    {
        static constexpr int size = 16;
        std::array<Slot, size> slots;
        std::atomic<int> used { 0 };
        std::atomic<Block*> next { nullptr };
    };

    Slot* find (int parameterIndex) const noexcept;

    Handler handler;
    std::unique_ptr<Block> first;
    Block* last = nullptr;
    std::atomic<bool> anyPending { false };

    class Ticker;
    std::shared_ptr<Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE (ParameterHandOff)
};
} // namespace quarn
