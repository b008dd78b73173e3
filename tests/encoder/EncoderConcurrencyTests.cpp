/*
 * Runs encodings and a loop search on threads of their own and checks what they return from the
 * test's thread. One test compares files written in parallel with a file written beforehand; the
 * other two stop work already under way, one through the encoder's cancel callback, the other
 * through the exit flag of a juce::Thread. Results are read only after the worker has ended.
 */
#include "EncoderTestSupport.h"

#include "sources/encoder/LoopPointFinder.h"
#include "support/EncoderSignals.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace encoder_test;
namespace signals = lumivane::signals;

// Encodings on several threads at once (each with its own plan caches, all reading the shared
// code tables) write what one encoding alone writes.
TEST (EncoderConcurrency, ParallelEncodingsMatchOneAlone)
{
    auto tone = signals::sawtooth (330, 12, 0.3, 0.6, 44100);
    Encoding alone;
    alone.samples = tone;
    alone.autoPitch = true;
    alone.normalize = true;
    alone.path = scratchPath ("alone.smset");
    testing::internal::CaptureStdout();
    ASSERT_EQ (alone.run(), VedudIzura::EncodeResult::Written);

    constexpr int threads = 4;
    std::vector<Encoding> encodings (threads, alone);
    std::vector<VedudIzura::EncodeResult> results (threads, VedudIzura::EncodeResult::Failed);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        // The copies hold alone's path, so each needs its own before its thread starts, or it
        // would overwrite the file it is compared with. A path already set also keeps run() off
        // its unguarded static counter.
        encodings[(size_t) t].path = scratchPath ("parallel " + juce::String (t) + ".smset");
        // t is captured by value because the loop changes it; the vectors keep their size, so each
        // thread writes only its own elements.
        workers.emplace_back ([&, t] { results[(size_t) t] = encodings[(size_t) t].run(); });
    }
    for (auto& w : workers)
        w.join();
    testing::internal::GetCapturedStdout();

    for (int t = 0; t < threads; ++t)
    {
        ASSERT_EQ (results[(size_t) t], VedudIzura::EncodeResult::Written) << t;
        EXPECT_EQ (bytesOf (encodings[(size_t) t].path), bytesOf (alone.path)) << t;
        EXPECT_EQ (encodings[(size_t) t].note, alone.note);
    }
}

// A stop asked for by another thread while the encoder runs ends it without a file.
TEST (EncoderConcurrency, CancelFromAnotherThread)
{
    std::atomic<bool> stop { false };
    std::atomic<int> checks { 0 };
    Encoding e;
    e.samples = signals::sawtooth (220, 20, 0.3, 20.0, 44100);
    e.cancel = [&] { ++checks; return stop.load(); };
    VedudIzura::EncodeResult result = VedudIzura::EncodeResult::Written;
    std::thread worker ([&] { result = e.run(); });
    // Five calls of cancel show that the encoding is under way; with fewer, this wait would not
    // end.
    while (checks.load() < 5)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_EQ (result, VedudIzura::EncodeResult::Cancelled);
    EXPECT_FALSE (juce::File (e.path).exists());
}

// A search that would take seconds ends soon after its thread is asked to stop.
TEST (EncoderConcurrency, LoopSearchStopsWhenAsked)
{
    const auto noise = signals::noise (0.3, 30 * 48000, 7);
    const std::vector<double> x (noise.begin(), noise.end());

    // The finder notices a stop request only on a juce::Thread, so a std::thread would not do
    // here.
    struct Search : juce::Thread
    {
        explicit Search (const std::vector<double>& s) : juce::Thread ("FindLoopThread"), samples (s) {}
        void run() override
        {
            started = true;
            const LoopPointFinder finder;
            result = finder.findLoops (samples.data(), (int) samples.size(), 1, 48000, loops, false, 20, 80, {});
        }
        const std::vector<double>& samples;
        std::vector<FoundLoop> loops;
        std::atomic<bool> started { false };
        // Starts true, so false can only come from findLoops.
        std::atomic<bool> result { true };
    } search (x);

    search.startThread();
    while (! search.started)
        std::this_thread::yield();
    // started is set before findLoops is entered, so this pause lets the search get going.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto asked = std::chrono::steady_clock::now();
    search.signalThreadShouldExit();
    ASSERT_TRUE (search.waitForThreadToExit (5000));
    EXPECT_LT (std::chrono::steady_clock::now() - asked, std::chrono::milliseconds (500));
    EXPECT_FALSE (search.result);
}
