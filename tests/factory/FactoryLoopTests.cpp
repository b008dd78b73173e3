// The factory loop decodes with the loop player's decoder and loops without a click.

#include "FactoryTestSupport.h"

#include "core/LoopPlayer.h"

using namespace lumivane::factory_test;

TEST (FactoryLoop, DecodesToAShortCycleThatJoinsItsStartWithoutAStep)
{
    juce::ZipFile zip (archive());
    const int index = zip.getIndexOfFileName ("loops/tabla.mp3");
    ASSERT_GE (index, 0);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tabla", ".mp3");
    {
        // The inner scope closes the output stream before decoding starts, so the decoder reads a
        // file whose buffered tail has already been flushed to disk.
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
        ASSERT_NE (in, nullptr);
        juce::FileOutputStream out (file);
        out.writeFromInputStream (*in, -1);
    }

    const auto loop = LoopPlayer::decodeLoopFile (file);
    // Deleted before the check below, which would otherwise leave the temporary file behind on a
    // failed decode.
    file.deleteFile();
    ASSERT_TRUE (loop.has_value());

    const auto& buffer = *loop->buffer;
    const double seconds = buffer.getNumSamples() / loop->sampleRate;
    EXPECT_GE (seconds, 1.0);
    EXPECT_LE (seconds, 8.0);

    const float peak = buffer.getMagnitude (0, buffer.getNumSamples());
    ASSERT_GT (peak, 0.1f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // The jump heard at the wrap, from last sample to first. Measured against the peak, -40 dB
        // is one hundredth: with a peak of 0.5 the step must stay under 0.005.
        const float step = std::abs (buffer.getSample (c, buffer.getNumSamples() - 1) - buffer.getSample (c, 0));
        EXPECT_LT (sound_test::db (step / peak), -40.0) << "channel " << c;
    }
}
