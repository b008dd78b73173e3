#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace quarn
{
class ModulationMatrix;
class MidiControllerMap;

// Interim form shared by the five rack effects: every entry point the hub drives, with the
// audio passed through unchanged until each effect's DSP lands.
class PassThroughEffect
{
public:
    void init_parameters (juce::AudioProcessorValueTreeState*, MidiControllerMap&, const juce::String&) {}

    void prepare (double, int) {}
    void reset() {}
    void suspend() {}
    void resume() {}

    template <typename Sample>
    void processMono (const Sample* source, Sample* destination, int count)
    {
        copyThrough (source, destination, count);
    }

    template <typename Sample>
    void processStereo (const Sample* leftSource, const Sample* rightSource,
                        Sample* leftDestination, Sample* rightDestination, int count)
    {
        copyThrough (leftSource, leftDestination, count);
        copyThrough (rightSource, rightDestination, count);
    }

    // Set by the hub before every sub-block; never owned.
    ModulationMatrix* modulationSource = nullptr;

private:
    template <typename Sample>
    static void copyThrough (const Sample* source, Sample* destination, int count)
    {
        if (count > 0 && source != destination)
            std::copy (source, source + count, destination);
    }
};
} // namespace quarn
