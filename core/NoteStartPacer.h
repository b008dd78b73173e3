#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quarn
{
// Spreads the starts of notes that arrive together. A note start costs a voice its first frames
// of spectral synthesis, and voices started together keep synthesising their frames in the same
// block for as long as they sound: sixteen of them at once overrun a short block. At most
// four note-ons per 48000 samples' worth of a 64-sample window (four up to 48 kHz, two at
// 96 kHz, where a frame costs twice as much of a window) take effect in one window, counted
// from the stream's start; a note-on beyond that, and every event after it (so that their
// order stays), moves to the start of the next window with room, into the next block when it
// must. Chords of up to four notes (two above 48 kHz) are never moved; a cluster of sixteen
// spreads over 5.3 ms.
class NoteStartPacer
{
public:
    static constexpr int windowSize = 64;

    NoteStartPacer() { prepare (48000.0); }

    static int startsPerWindowAt (double sampleRate) noexcept
    {
        return sampleRate > 0.0 ? std::max (1, (int) std::lround (4.0 * 48000.0 / std::max (sampleRate, 48000.0))) : 4;
    }

    // Off the audio thread: room for the events that wait, so that pacing never allocates.
    void prepare (double sampleRate)
    {
        startsPerWindow = startsPerWindowAt (sampleRate);
        carried.ensureSize (capacityBytes);
        paced.ensureSize (capacityBytes);
        next.ensureSize (capacityBytes);
        reset();
    }

    void reset() noexcept
    {
        carried.clear();
        countedWindow = -1;
        startsInWindow = 0;
    }

    // The events to apply for a block of count samples (positions from 0) whose first sample is
    // the stream's sample streamStart: the block's own MIDI when nothing waits or moves, else the paced
    // events (valid until the next call). Events at or after the block's end are dropped, as the
    // render loop drops them; only moved events carry over.
    const juce::MidiBuffer& pace (const juce::MidiBuffer& midi, int count, std::int64_t streamStart) noexcept
    {
        if (carried.isEmpty() && ! needsPacing (midi, count, streamStart))
        {
            countStarts (midi, count, streamStart);
            return midi;
        }

        paced.clear();
        next.clear();
        int floor = 0;
        const auto fits = [] (const juce::MidiBuffer& b, int bytes) { return b.data.size() + bytes + 8 <= capacityBytes; };
        // Carried events have their places (and were counted) already.
        const auto place = [&] (const juce::MidiMessageMetadata& event, int position, bool carriedOver) {
            position = std::max (position, floor);
            const bool counts = isNoteStart (event) && ! carriedOver;
            if (counts)
                while (! roomAt (streamStart + position))
                    position = (int) (nextWindowStart (streamStart + position) - streamStart);

            // Never allocated here: an event that cannot wait (no room is left) takes effect now.
            if (position >= count && ! fits (next, event.numBytes))
                position = count - 1;
            if (position < count && ! fits (paced, event.numBytes))
                return;

            floor = position;
            if (counts)
                countStart (streamStart + position);
            if (position < count)
                paced.addEvent (event.data, event.numBytes, position);
            else
                next.addEvent (event.data, event.numBytes, position - count);
        };

        for (const auto event : carried)
            place (event, event.samplePosition, true);
        for (const auto event : midi)
        {
            if (event.samplePosition >= count)
                break;
            place (event, event.samplePosition, false);
        }

        carried.swapWith (next);
        return paced;
    }

private:
    static constexpr int capacityBytes = 65536;

    static bool isNoteStart (const juce::MidiMessageMetadata& e) noexcept
    {
        return e.numBytes >= 3 && (e.data[0] & 0xF0) == 0x90 && e.data[2] != 0;
    }

    static std::int64_t windowOf (std::int64_t streamPosition) noexcept { return streamPosition / windowSize; }
    static std::int64_t nextWindowStart (std::int64_t streamPosition) noexcept { return (windowOf (streamPosition) + 1) * windowSize; }

    bool roomAt (std::int64_t streamPosition) const noexcept
    {
        return windowOf (streamPosition) != countedWindow || startsInWindow < startsPerWindow;
    }

    void countStart (std::int64_t streamPosition) noexcept
    {
        const auto w = windowOf (streamPosition);
        if (w != countedWindow)
        {
            countedWindow = w;
            startsInWindow = 0;
        }
        ++startsInWindow;
    }

    // Whether any note start of the block would find its window full.
    bool needsPacing (const juce::MidiBuffer& midi, int count, std::int64_t streamStart) const noexcept
    {
        auto window = countedWindow;
        int starts = startsInWindow;
        for (const auto event : midi)
        {
            if (event.samplePosition >= count)
                break;
            if (! isNoteStart (event))
                continue;
            const auto w = windowOf (streamStart + std::max (0, event.samplePosition));
            if (w != window)
            {
                window = w;
                starts = 0;
            }
            if (++starts > startsPerWindow)
                return true;
        }
        return false;
    }

    void countStarts (const juce::MidiBuffer& midi, int count, std::int64_t streamStart) noexcept
    {
        for (const auto event : midi)
        {
            if (event.samplePosition >= count)
                break;
            if (isNoteStart (event))
                countStart (streamStart + std::max (0, event.samplePosition));
        }
    }

    juce::MidiBuffer carried, paced, next;
    int startsPerWindow = 4;
    std::int64_t countedWindow = -1;
    int startsInWindow = 0;
};
} // namespace quarn
