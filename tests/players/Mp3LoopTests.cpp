// A real MP3, made by the system's encoder from a tone written here, decodes through the program's
// MP3 reader and plays as a loop.

#include "core/LoopPlayer.h"
#include "core/Mp3AudioFormat.h"
#include "support/Mp3Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using lumivane::test::encodedTone;

namespace
{
// Cycles per second of one channel, from its rising zero crossings.
double frequencyOf (const juce::AudioBuffer<float>& buffer, int channel, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (channel, i - 1) < 0.0f && buffer.getSample (channel, i) >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
} // namespace

TEST (Mp3Loop, ATenSecondMp3DecodesWholeAndPlaysAsALoop)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto mp3 = encodedTone (folder.getFile(), 10.0);
    if (! mp3.existsAsFile())
        GTEST_SKIP() << "no MP3 encoder (lame) installed";

    const auto loop = LoopPlayer::decodeLoopFile (mp3);
    ASSERT_TRUE (loop.has_value());
    EXPECT_EQ (loop->sampleRate, 44100.0);
    ASSERT_EQ (loop->buffer->getNumChannels(), 2);
    // The encoder's delay and padding are taken off where its header says so: within a frame of 10 s.
    EXPECT_NEAR (loop->buffer->getNumSamples(), 441000, 1152);

    LoopPlayer player;
    const juce::CriticalSection callbackLock;
    player.prepare (48000.0, 512);
    player.setLevelDb (0.0f);
    player.setLoopBuffer (loop->buffer, loop->sampleRate, callbackLock);
    player.start();

    juce::AudioBuffer<float> out (2, 48000);
    out.clear();
    player.render (out);
    EXPECT_NEAR (frequencyOf (out, 0, 48000.0), 440.0, 1.0);
    EXPECT_NEAR (frequencyOf (out, 1, 48000.0), 660.0, 1.0);
    EXPECT_NEAR (out.getRMSLevel (0, 24000, 24000), 0.5f / std::sqrt (2.0f), 0.02f);
}

TEST (Mp3Loop, TheProgramsFormatsReadMp3AndTheBasicFormats)
{
    juce::AudioFormatManager manager;
    registerProgramAudioFormats (manager);
    for (const char* extension : { ".mp3", ".wav", ".aiff", ".flac", ".ogg" })
        EXPECT_NE (manager.findFormatForFileExtension (extension), nullptr) << extension;
    EXPECT_EQ (manager.findFormatForFileExtension (".mp3")->getFormatName(), "MP3 file");

    // Seeking reads give the same samples as reading through.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto mp3 = encodedTone (folder.getFile(), 1.0);
    if (! mp3.existsAsFile())
        GTEST_SKIP() << "no MP3 encoder (lame) installed";
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (mp3));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> whole (2, (int) reader->lengthInSamples), part (2, 1000);
    reader->read (&whole, 0, whole.getNumSamples(), 0, true, true);
    reader->read (&part, 0, 1000, 20000, true, true);
    for (int i = 0; i < 1000; i += 37)
        EXPECT_NEAR (part.getSample (0, i), whole.getSample (0, 20000 + i), 1e-6f) << i;
}
