#include "core/AnalysisSample.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using lumivane::test::ProcessorHarness;

// The loop is added after the engine's master stage on the synthesis path; the preview replaces
// the whole block and is mono on both sides.
TEST (PlayersInProcessor, LoopIsAddedToTheSynthesisPathAndPreviewReplacesTheBlock)
{
    ProcessorHarness h (48000.0, 256);
    const int outputs = h.processor->getTotalNumOutputChannels();
    ASSERT_EQ (outputs, 2);

    auto loop = std::make_shared<juce::AudioBuffer<float>> (1, 100);
    for (int i = 0; i < 100; ++i)
        loop->setSample (0, i, 0.25f);

    auto& player = h.processor->getLoopPlayer();
    player.setLoopBuffer (loop, 48000.0, h.processor->getCallbackLock());
    player.start();
    const float gain = player.getGain();
    ASSERT_GT (gain, 0.0f);

    // No notes: the engine is silent, the block is the loop at the "loop level" gain.
    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> buffer (h.numChannels(), 256);
        buffer.clear();
        h.process (buffer);
        for (int c = 0; c < outputs; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR (buffer.getSample (c, i), 0.25f * gain, 1e-6f) << block << " " << c << " " << i;
    }

    quarn::AnalysisSample sample;
    sample.sampleRate = 48000.0f;
    sample.buffer.setSize (1, 2000);
    for (int i = 0; i < 2000; ++i)
        sample.buffer.setSample (0, i, (float) (i % 10) * 0.05f);
    sample.startPosition = 100;
    sample.endPosition = 1999;
    {
        const juce::ScopedLock guard (h.processor->getCallbackLock());
        h.processor->getPreviewPlayer().setInterpolation (PreviewInterpolation::Linear);
        h.processor->getPreviewPlayer().setSource (&sample);
    }

    juce::AudioBuffer<float> buffer (h.numChannels(), 256);
    buffer.clear();
    h.process (buffer);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), sample.buffer.getSample (0, 100 + i)) << "no loop in the preview";
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
    }

    {
        const juce::ScopedLock guard (h.processor->getCallbackLock());
        h.processor->getPreviewPlayer().setSource (nullptr);
    }
    player.stop();
}
