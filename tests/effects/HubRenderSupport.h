#pragma once

#include "core/PluginProcessor.h"
#include "core/Synth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <vector>

namespace fxtest
{
// The processor's hub alone on the stereo signal (left, right) in host blocks of `block`, with
// controller events that split the blocks into sub-blocks at fixed positions of the stream.
inline std::array<std::vector<float>, 2> renderThroughHub (TavorineAudioProcessor& p, const std::vector<float>& left,
                                                           const std::vector<float>& right, int block)
{
    auto& synth = p.getSynth();
    const int length = (int) left.size();
    std::array<std::vector<float>, 2> out { std::vector<float> (left.size()), std::vector<float> (right.size()) };

    juce::AudioBuffer<float> buffer (2, block);
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, left[(size_t) (start + i)]);
            buffer.setSample (1, i, right[(size_t) (start + i)]);
        }

        juce::MidiBuffer midi;
        for (int position = 0; position < n; ++position)
            if ((start + position) % 700 == 350)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), position);

        synth.render (buffer, midi, 0, n);
        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, out[(size_t) c].begin() + start);
    }
    return out;
}
} // namespace fxtest
