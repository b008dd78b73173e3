#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quarn
{
// Walks a block's MIDI from `start`, rendering up to each event before applying it, but only
// splits when the event lies at least `minimumSubBlockSize` samples after the current sub-block's
// start (1 sample while the sub-block still starts at the block start, unless `strict`). Events at
// or after the block end are not applied.
template <typename RenderFn, typename ApplyFn>
void splitAtMidiEvents (const juce::MidiBuffer& midi, int start, int count, int minimumSubBlockSize, bool strict,
                        RenderFn&& renderSubBlock, ApplyFn&& applyEvent)
{
    const int end = start + count;
    int current = start;

    for (auto it = midi.findNextSamplePosition (start); it != midi.cend(); ++it)
    {
        const auto event = *it;
        const int position = event.samplePosition;

        if (position >= end)
            break;

        const int threshold = (current == start && ! strict) ? 1 : minimumSubBlockSize;

        if (position >= current + threshold)
        {
            renderSubBlock (current, position - current);
            current = position;
        }

        applyEvent (event);
    }

    if (current < end)
        renderSubBlock (current, end - current);
}
} // namespace quarn
