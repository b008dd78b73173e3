/*
 * Feeds setting and tempo changes to a distortion, a chorus and a delay from one thread while the
 * test's own thread runs them in series over noise. All three are fully set up before the second
 * thread starts, so registration and preparation never overlap with processing. The atomic flag is
 * the only link from the listener back to the processing loop, which stops after the flag is up
 * and reports whether the output stayed finite.
 */
#include "EffectTestSupport.h"
#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace fxtest;

// Parameter changes and tempo changes arrive on another thread while the audio thread runs the
// three effects; every hand-over is a single value, so the output stays finite and bounded.
TEST (EffectParameterConcurrency, ChangesFromAnotherThreadWhileProcessing)
{
    quarn::DistortionProcessor distortion;
    quarn::ChorusProcessor chorus;
    quarn::DelayProcessor delay;
    setUp (distortion, "MFX_DS", { { " mode", 2.0f } }, 48000.0, 128);
    setUp (chorus, "MFX_CHR", { { " mix", 0.5f } }, 48000.0, 128);
    setUp (delay, "MFX_DLY", { { " mix", 0.5f }, { " delay left", 20.0f } }, 48000.0, 128);

    std::atomic<bool> done { false };
    std::thread listener ([&] {
        juce::Random random (3);
        for (int i = 0; i < 4000; ++i)
        {
            const float v = random.nextFloat();
            distortion.parameterChanged ("MFX_DS overdrive", v);
            distortion.parameterChanged ("MFX_DS mode", (float) (i % 22));
            // The enable periods of 3, 5 and 7 rounds share no factor, so on and off combine
            // differently across the three effects until round 105.
            distortion.parameterChanged ("MFX_DS enable", (float) (i % 3 != 0));
            chorus.parameterChanged ("MFX_CHR rate", 0.01f + 9.0f * v);
            chorus.parameterChanged ("MFX_CHR hicut", 500.0f + 9500.0f * v);
            chorus.parameterChanged ("MFX_CHR enable", (float) (i % 5 != 0));
            delay.parameterChanged ("MFX_DLY delay right", 2000.0f * v);
            delay.parameterChanged ("MFX_DLY sync left", (float) (i % 2));
            delay.parameterChanged ("MFX_DLY delay left sync", (float) (i % 18));
            delay.parameterChanged ("MFX_DLY enable", (float) (i % 7 != 0));
            delay.setTempo (60.0 + (i % 120));
        }
        done = true;
    });

    const bool finite = processUntilDone (done, distortion, chorus, delay);
    // The lambda holds references to locals of this test, so the thread must end before they are
    // destroyed.
    listener.join();
    EXPECT_TRUE (finite);
}
