// A stop requested right after any cancel check of a stage ends that stage within 100 ms (in a
// normal build), on one thread and on eight: the sample editor's encoding thread then ends as soon. Each stage is run
// as the encoder runs it, after the stages before it, with a check that answers true from the
// call after the one where the request is made.
#include "sources/encoder/Encoder.h"
#include "sources/encoder/EncoderPool.h"
#include "sources/encoder/PitchDetection.h"
#include "support/EncoderSignals.h"
#include "support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

using namespace VedudIzura;
namespace signals = lumivane::signals;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr float rate = 48000.0f;

const std::vector<float>& tone()
{
    static const auto x = signals::vibrato_tone (220, 20, 0.25, 5.5, 0.01, 40, 4.0, rate);
    return x;
}

enum Stage
{
    detect,
    analyse,
    peaks,
    tracks,
    refine,
    residual,
    noise,
    stages
};

const char* const stageNames[] = { "detect", "analyse", "peaks", "tracks", "refine", "residual", "noise" };

// Counts the checks; from the call after `request` on it answers true, and the request's time
// is kept.
struct Check
{
    size_t request = 0;   // 0: never
    size_t calls = 0;
    std::optional<Clock::time_point> requested;

    bool operator()()
    {
        ++calls;
        if (calls == request)
            requested = Clock::now();
        return request > 0 && calls > request;
    }
};

// Runs the stages before `stage` unchecked, then `stage` with the check; the time it returned.
Clock::time_point runStage (Stage stage, int threads, Check& check)
{
    const SampleData input (tone(), 1, rate, 16);
    EncoderPool pool (threads);
    auto ask = [&check] { return check(); };
    if (stage == detect)
    {
        detect_pitch (input, ask, &pool);
        return Clock::now();
    }

    EncoderSettings settings;
    settings.setup (input, 220.0);
    Encoder encoder (settings);
    encoder.pool = &pool;
    const std::function<void()> run[] = {
        [] {},
        [&] { encoder.analyse_frames (input, 0); },
        [&] { encoder.find_peaks(); },
        [&] {
            encoder.connect_peaks();
            encoder.collect_tracks();
        },
        [&] { encoder.refine_partials (1); },
        [&] { encoder.subtract_partials(); },
        [&] { encoder.measure_noise(); },
    };
    for (int s = analyse; s < stage; ++s)
        run[s]();
    encoder.settings.set_cancel_function (ask);
    run[stage]();
    return Clock::now();
}
} // namespace

TEST (EncoderCancel, EveryStageEndsSoonAfterARequest)
{
    for (const int threads : { 1, 8 })
        for (int s = detect; s < stages; ++s)
        {
            const auto stage = (Stage) s;
            SCOPED_TRACE (testing::Message() << stageNames[s] << ", " << threads << " threads");
            Check counted;
            runStage (stage, threads, counted);
            ASSERT_GT (counted.calls, 2u);

            for (const size_t request : { (size_t) 1, counted.calls / 2, counted.calls - 2 })
            {
                Check check;
                check.request = request;
                const auto returned = runStage (stage, threads, check);
                ASSERT_TRUE (check.requested.has_value()) << request;
                EXPECT_EQ (check.calls, request + 1) << "the first true answer ends the stage";
                EXPECT_LT (returned - *check.requested, std::chrono::milliseconds (100 * lumivane::test::sanitizer_slowdown))
                    << "request at check " << request;
            }
        }
}
