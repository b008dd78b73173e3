/*
 * Runs two reverbs on one thread while a second thread changes their shared parameter tree, and
 * expects finite output throughout. An atomic flag, set after the last change, ends the
 * processing.
 */
#include "EffectTestSupport.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"
#include "support/ParameterTreeRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace fxtest;

// Both reverbs run on the audio thread while another thread changes their parameters through
// the tree, the plate's mirror writing on into the Vuzo reverb on that thread.
TEST (ReverbParameterConcurrency, ChangesFromAnotherThreadWhileProcessing)
{
    lumivane::test::TreeHost host (lumivane::test::TreeHost::Undo::none);
    auto vuzo = std::make_unique<quarn::Shimmer_processor>();
    auto plate = std::make_unique<quarn::Reverb_processor>();
    // The Vuzo reverb registers first, because the plate writes its mix and enable into the
    // MFX_SHM parameters as soon as it registers.
    vuzo->init_parameters (&host.tree, controllerMap(), "MFX_SHM");
    plate->init_parameters (&host.tree, controllerMap(), "MFX_RVB");
    vuzo->prepare (48000.0, 128);
    plate->prepare (48000.0, 128);

    auto set = [&] (const char* id, float plainValue) { host.set (id, plainValue); };

    std::atomic<bool> done { false };
    std::thread listener ([&] {
        juce::Random random (5);
        for (int i = 0; i < 3000; ++i)
        {
            const float v = random.nextFloat();
            set ("MFX_RVB mix", v);
            set ("MFX_RVB decay", 1.0f - v);
            set ("MFX_RVB lowcut", 0.5f * v);
            // Off in every fifth round, so the switch keeps flipping while the mix and decay move.
            set ("MFX_RVB enable", (float) (i % 5 != 0));
            set ("MFX_SHM pitch", (float) (i % 25) - 12.0f);
            set ("MFX_SHM size", v);
            set ("MFX_SHM density", 1.0f - v);
            set ("MFX_SHM texture", v);
        }
        done = true;
    });

    const bool finite = processUntilDone (done, *plate, *vuzo);
    // Joined before the check, since the thread uses host and done by reference and must end
    // before they do.
    listener.join();
    EXPECT_TRUE (finite);
}
