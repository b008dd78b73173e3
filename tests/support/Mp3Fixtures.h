// Real MP3 files for tests, made by the system's encoder ("lame") from tones written here.
#pragma once

#include <juce_core/juce_core.h>

namespace lumivane::test
{
// folder/tone.mp3: 440 Hz on the left and 660 Hz on the right (one channel: 440 Hz), half scale,
// at 44100 Hz. With burstSeconds above 0 the tone sounds only for that long at the start and the
// rest is silent. An invalid file when no encoder is installed.
juce::File encodedTone (const juce::File& folder, double seconds, int channels = 2, double burstSeconds = 0.0);
} // namespace lumivane::test
