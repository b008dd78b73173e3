#pragma once

#include <cstdint>

namespace quarn
{
// The held notes, at most 128, kept in two orders at once: sorted by note number (`order`) and as
// a chain from the newest note to the oldest (`newest`, then `next`). Plain value, no heap memory:
// walkers read the fields directly. Slot 0 never holds a note; index 0 is "none" in every link.
struct NoteStateTable
{
    static constexpr std::uint8_t freeNote = 255;
    static constexpr int numSlots = 129;

    struct Slot
    {
        std::uint8_t channel;
        std::uint8_t note;
        std::uint8_t velocity;
        std::uint8_t cc1;
        std::uint8_t cc74;
        std::uint8_t cc11;
        float value;
        std::int32_t tag;
        std::uint8_t next;
    };

    NoteStateTable();

    void clear();
    void noteOn (std::uint8_t channel, std::uint8_t note, std::uint8_t velocity);
    void noteOff (std::uint8_t channel, std::uint8_t note);
    void setChannelController (std::uint8_t channel, std::uint8_t controller, std::uint8_t value);
    void setNoteValue (std::uint8_t channel, std::uint8_t note, float value, std::int32_t tag);

    std::uint8_t activeCount;
    Slot slots[numSlots];
    std::uint8_t newest;
    std::uint8_t order[128];
};

// Node of the voice manager's intrusive doubly linked voice lists. A list runs between a head and
// a tail sentinel (voice -1); it is empty when the head's next is the tail.
struct VoiceNode
{
    static constexpr std::uint8_t noNote = 255;

    VoiceNode* prev = nullptr;
    VoiceNode* next = nullptr;
    std::int8_t voice = -1;
    std::uint8_t note = noNote;
    std::uint8_t channel = 0;
    std::uint8_t groupPosition = 0;
    std::uint8_t stackPosition = 0;

    // Initialises node and links it directly before position.
    static void insertBefore (VoiceNode* node, VoiceNode* position, std::uint8_t voice, std::uint8_t groupPosition,
                              std::uint8_t stackPosition);

    // Moves the chain first..last out of its list to directly after position (which must not lie
    // inside the chain), keeping its inner order.
    static void spliceAfter (VoiceNode* first, VoiceNode* position, VoiceNode* last);
};
} // namespace quarn
