/*
 * Synthesises a sine tone into a 16-bit WAV, then runs the external lame program to encode it as
 * an MP3 beside it. A failed write, a failed start, a timeout or a non-zero exit code gives an
 * invalid File, so callers must check the result.
 */
#include "support/Mp3Fixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace lumivane::test
{
juce::File encodedTone (const juce::File& folder, double seconds, int channels, double burstSeconds)
{
    const auto wav = folder.getChildFile ("tone.wav"), mp3 = folder.getChildFile ("tone.mp3");
    const int length = (int) (seconds * 44100.0);
    // burstSeconds must not exceed seconds, as the loop writes this many samples into the buffer:
    // 2 s with a 0.5 s burst fills 22050 of 88200.
    const int sounding = burstSeconds > 0.0 ? (int) (burstSeconds * 44100.0) : length;
    juce::AudioBuffer<float> tone (channels, length);
    tone.clear();
    for (int i = 0; i < sounding; ++i)
    {
        const auto t = (float) i / 44100.0f;
        for (int c = 0; c < channels; ++c)
            tone.setSample (c, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (c == 0 ? 440.0f : 660.0f) * t));
    }
    {
        // Leaving this scope destroys the writer, which completes the WAV before lame opens it.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, (unsigned int) channels, 16, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (tone, 0, length))
            return {};
    }
    juce::ChildProcess lame;
    if (! lame.start (juce::StringArray { "lame", "--quiet", "-m", channels > 1 ? "s" : "m", "-b", "128", wav.getFullPathName(),
                                          mp3.getFullPathName() })
        || ! lame.waitForProcessToFinish (60000) || lame.getExitCode() != 0)
        return {};
    return mp3;
}
} // namespace lumivane::test
