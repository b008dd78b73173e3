#pragma once

#include <cstdint>

namespace quarn
{
// One step of the arpeggiator's 16-step table: the lanes that shape the note a step plays.
struct ArpStep
{
    std::uint8_t state = 1;       // 1 plays, 0 is silent (the marker is still sent)
    std::uint8_t velocity = 1;    // 0..127, scales the held note's velocity by value / 127
    std::int8_t pitch = 0;        // -48..48 semitones added to the arpeggiated note
    std::uint8_t duration = 9;    // 0..14, row of the division table: the note's length
    std::uint8_t expression = 63; // 0..127, added to the held controller 11, sent as controller 11
    std::uint8_t cc1 = 0;         // 0..127, added to the held controller 1
    std::uint8_t cc2 = 0;         // 0..127, added to the held controller 74

    bool operator== (const ArpStep& other) const noexcept
    {
        return state == other.state && velocity == other.velocity && pitch == other.pitch && duration == other.duration
            && expression == other.expression && cc1 == other.cc1 && cc2 == other.cc2;
    }
    bool operator!= (const ArpStep& other) const noexcept { return ! (*this == other); }
};

static_assert (sizeof (ArpStep) == 7, "a step is seven lane bytes");
} // namespace quarn
