// Note starts that arrive together are spread over the stream's 64-sample windows, four to a
// window; everything else keeps its place and its order.
#include "core/NoteStartPacer.h"

#include "support/ProcessorHarness.h"

#include "core/SynthInstrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quarn::NoteStartPacer;

namespace
{
// One MIDI event as plain data. The defaulted comparison covers position and bytes, so comparing
// two lists also checks the order of events that share a position.
struct Applied
{
    int position;
    std::vector<juce::uint8> bytes;
    bool operator== (const Applied&) const = default;
};

// Leaves out events at or past count, so only what falls inside the block is compared. The bytes
// are copied because the iterator points into the buffer.
std::vector<Applied> eventsOf (const juce::MidiBuffer& b, int count)
{
    std::vector<Applied> out;
    for (const auto e : b)
        if (e.samplePosition < count)
            out.push_back ({ e.samplePosition, { e.data, e.data + e.numBytes } });
    return out;
}

Applied on (int position, int note, int velocity = 100) { return { position, { 0x90, (juce::uint8) note, (juce::uint8) velocity } }; }
Applied off (int position, int note) { return { position, { 0x80, (juce::uint8) note, 0 } }; }
Applied cc (int position, int value) { return { position, { 0xB0, 1, (juce::uint8) value } }; }

// addEvent() puts an event behind those already at the same position, so the list's order
// survives.
juce::MidiBuffer bufferOf (const std::vector<Applied>& events)
{
    juce::MidiBuffer b;
    for (const auto& e : events)
        b.addEvent (e.bytes.data(), (int) e.bytes.size(), e.position);
    return b;
}
} // namespace

TEST (NoteStartPacer, SpreadsClustersAndKeepsOrder)
{
    // In the second case the fifth start moves from 3 to 64, the next window. The controller at 5
    // moves there as well, or it would overtake that note, while the events at 70 are already late
    // enough to stay.
    const struct
    {
        const char* what;
        // With a start of 96, position 10 is stream sample 106 in window 64 to 127, and position
        // 40 is 136 in the next window. Counted from the block, all five would share one window
        // and the last would move.
        std::int64_t streamStart;
        std::vector<Applied> in;
        // Sixteen starts at 100 fill window 64 to 127 with four; the others land at 128, 192 and
        // 256, which are 0 and 64 of the second block and 0 of the third. The note-off from 120
        // follows them to 256.
        std::vector<std::vector<Applied>> blocks; // what each block of 128 applies, from the first
    } cases[] = {
        { "a chord of four stays", 0, { on (10, 60), on (10, 64), on (10, 67), on (12, 72), off (100, 60) },
          { { on (10, 60), on (10, 64), on (10, 67), on (12, 72), off (100, 60) } } },
        { "the fifth start of a window waits for the next, and so does what follows it", 0,
          { on (3, 60), on (3, 61), on (3, 62), on (3, 63), on (3, 64), cc (5, 9), on (70, 65), off (70, 64) },
          { { on (3, 60), on (3, 61), on (3, 62), on (3, 63), on (64, 64), cc (64, 9), on (70, 65), off (70, 64) } } },
        { "windows count from the stream's start, not the block's", 96,
          { on (10, 60), on (10, 61), on (10, 62), on (10, 63), on (40, 64) },
          { { on (10, 60), on (10, 61), on (10, 62), on (10, 63), on (40, 64) } } },
        { "sixteen at once: four windows, the last ones in the next block", 0,
          { on (100, 40), on (100, 41), on (100, 42), on (100, 43), on (100, 44), on (100, 45), on (100, 46), on (100, 47),
            on (100, 48), on (100, 49), on (100, 50), on (100, 51), on (100, 52), on (100, 53), on (100, 54), on (100, 55),
            off (120, 41) },
          { { on (100, 40), on (100, 41), on (100, 42), on (100, 43) },
            { on (0, 44), on (0, 45), on (0, 46), on (0, 47), on (64, 48), on (64, 49), on (64, 50), on (64, 51) },
            { on (0, 52), on (0, 53), on (0, 54), on (0, 55), off (0, 41) } } },
        { "velocity 0 is a note-off and costs nothing", 0,
          { on (1, 60), on (1, 61), on (1, 62), on (1, 63), on (2, 60, 0), on (2, 61, 0) },
          { { on (1, 60), on (1, 61), on (1, 62), on (1, 63), on (2, 60, 0), on (2, 61, 0) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NoteStartPacer pacer;
        const auto first = bufferOf (c.in);
        std::int64_t stream = c.streamStart;
        // Runs one block more than the case lists and expects it to be empty, so nothing may be
        // left over or repeated. Only the first block has input; the later ones receive what the
        // pacer held back.
        for (size_t block = 0; block < c.blocks.size() + 1; ++block)
        {
            const juce::MidiBuffer none;
            const auto& applied = pacer.pace (block == 0 ? first : none, 128, stream);
            const auto expected = block < c.blocks.size() ? c.blocks[block] : std::vector<Applied> {};
            EXPECT_EQ (eventsOf (applied, 128), expected) << "block " << block;
            stream += 128;
        }
    }
}

// Through the processor: sixteen notes played in one block start four per 64 samples, and all
// of them sound within four windows.
TEST (NoteStartPacer, SixteenNotesInOneBlockStartInFourWindows)
{
    // Blocks of 64 samples make each block exactly one window, so the voice count after each block
    // shows that window's starts.
    lumivane::test::ProcessorHarness h (48000.0, 64);
    juce::MidiBuffer chord;
    for (int i = 0; i < 16; ++i)
        chord.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), 5);

    std::vector<int> sounding;
    for (int block = 0; block < 6; ++block)
    {
        h.process (64, block == 0 ? chord : juce::MidiBuffer());
        sounding.push_back (h.processor->getSynth().getInstrument().getNumSoundingVoices());
    }
    // The last two blocks must stay at 16: no voice is lost and no start is played twice.
    EXPECT_EQ (sounding, (std::vector<int> { 4, 8, 12, 16, 16, 16 }));
}
