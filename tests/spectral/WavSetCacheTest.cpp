/*
 * Checks how a cache of loaded sample sets keeps, evicts, reloads and shares them, using real
 * files in a temporary folder. The fixture points the global sources folders at that folder and
 * writes six set files whose names carry their path and version. Tests fill the cache, rewrite the
 * files on disk and look up again: the old pointer means a hit, a name ending in v2 means a fresh
 * load. The remaining tests cover cached failures, key spelling, the lifetime of evicted sets and
 * concurrent use.
 */
#include "SpectralFixtures.h"

#include "spectral/Utils.h"
#include "spectral/WavSetCache.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

using namespace VedudIzura;
using namespace spectral_test;

namespace
{
// A factory folder with sets P1..P6, each named after itself and its version.
class SampleSetCache : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folders are process-wide settings, so TearDown has to clear them before root and its
        // files go away.
        set_factory_sources_folder (root.file ("factory/"));
        set_user_sources_folder (root.file ("user/"));
        for (int i = 1; i <= 6; i++)
            write_set (path (i), "v1");
    }
    void TearDown() override
    {
        set_factory_sources_folder ("");
        set_user_sources_folder ("");
    }

    static std::string path (int i) { return "/Synth/P" + std::to_string (i) + ".smset"; }
    // source_path starts with a slash, so path (1) gives factory/Synth/P1.smset under root, inside
    // the factory folder set above.
    std::string file_of (const std::string& source_path) const { return root.file ("factory" + source_path); }

    // ASSERT_EQ needs a void function and leaves only this one when it fails; the calling test
    // goes on.
    void write_set (const std::string& source_path, const std::string& version)
    {
        WavSet set;
        fill_encoder_style_set (set, source_path + " " + version, 60, single_partial_model (1, 1.0));
        juce::File (file_of (source_path)).getParentDirectory().createDirectory();
        ASSERT_EQ (set.save (file_of (source_path), true).code, 0);
    }

    // A null set becomes text, so a failed load shows up as a mismatch instead of a crash.
    static std::string name_of (const std::shared_ptr<const WavSet>& set) { return set != nullptr ? set->name : "<none>"; }

    TempFolder root;
};
class SampleSetCacheConcurrency : public SampleSetCache {};
} // namespace

// The expectations fix the capacity at four. After the hits the order is P1 P2 P3 P4, oldest
// first; P5 makes it P2 P3 P4 P5, the hit on P2 makes it P3 P4 P5 P2, and loading P1 makes it P4
// P5 P2 P1. So P4 is still the old set and P3 has to be read again.
TEST_F (SampleSetCache, FifthPathEvictsTheLeastRecentlyUsed)
{
    WavSetCache cache;
    // Holding the first sets keeps their addresses in use, so a later load cannot land on the same
    // address and pass for a hit.
    std::vector<std::shared_ptr<const WavSet>> first;
    for (int i = 1; i <= 4; i++)
        first.push_back (cache.get (path (i)));
    for (int i = 1; i <= 4; i++)
        EXPECT_EQ (cache.get (path (i)), first[size_t (i - 1)]) << "hit " << i;   // hits keep the order P1..P4

    for (int i = 1; i <= 6; i++)
        write_set (path (i), "v2");   // what reaches the cache from now on is a fresh load

    EXPECT_EQ (name_of (cache.get (path (5))), path (5) + " v2");   // evicts P1
    EXPECT_EQ (cache.get (path (2)), first[1]);                      // P2 still held (now most recent)
    const auto p1 = cache.get (path (1));                           // loaded again, evicts P3
    EXPECT_EQ (name_of (p1), path (1) + " v2");
    EXPECT_NE (p1, first[0]);
    EXPECT_EQ (cache.get (path (4)), first[3]);
    EXPECT_EQ (name_of (cache.get (path (3))), path (3) + " v2");   // P3 had gone
}

TEST_F (SampleSetCache, RecentHitIsNotEvicted)
{
    WavSetCache cache;
    std::vector<std::shared_ptr<const WavSet>> first;
    for (int i = 1; i <= 4; i++)
        first.push_back (cache.get (path (i)));
    // The extra hit changes the order to P2 P3 P4 P1.
    EXPECT_EQ (cache.get (path (1)), first[0]);
    for (int i = 1; i <= 6; i++)
        write_set (path (i), "v2");

    cache.get (path (5));                         // evicts P2, not P1
    EXPECT_EQ (cache.get (path (1)), first[0]);
    EXPECT_EQ (cache.get (path (3)), first[2]);
    EXPECT_EQ (cache.get (path (4)), first[3]);
    // Looked up last because loading P2 pushes out another set; right after P5 that would have
    // been P3.
    EXPECT_EQ (name_of (cache.get (path (2))), path (2) + " v2");
}

TEST_F (SampleSetCache, MissingFileIsReportedOnceAndFoundAfterReload)
{
    WavSetCache cache;
    const std::string missing = "/Synth/Later.smset";

    testing::internal::CaptureStdout();
    EXPECT_EQ (cache.get (missing), nullptr);
    const std::string first = testing::internal::GetCapturedStdout();
    EXPECT_NE (first.find ("failed to read: /Synth/Later.smset\n"), std::string::npos) << first;

    testing::internal::CaptureStdout();
    EXPECT_EQ (cache.get (missing), nullptr);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");   // the failure is cached

    const auto held = cache.get (path (1));
    write_set (missing, "v1");
    // Without the reload the remembered failure would still answer for this path, although the
    // file now exists.
    cache.reload();
    EXPECT_EQ (name_of (cache.get (missing)), missing + " v1");
    const auto reloaded = cache.get (path (1));
    EXPECT_NE (reloaded, held);                  // a fresh load replaced the cached set
    EXPECT_EQ (reloaded->name, held->name);
}

TEST_F (SampleSetCache, KeysAreExactText)
{
    WavSetCache cache;
    const auto upper = cache.get (path (1));
    ASSERT_NE (upper, nullptr);
    // Captured only to keep the expected failure message out of the test output.
    testing::internal::CaptureStdout();
    EXPECT_EQ (cache.get ("/synth/p1.smset"), nullptr);   // another key, another (missing) file
    testing::internal::GetCapturedStdout();
    const auto again = cache.get (path (1));
    EXPECT_EQ (again, upper);
}

TEST_F (SampleSetCache, EvictedSetStaysValidForItsHolder)
{
    // Once the cache is destroyed, exactly one model above this count may remain: the one in held.
    const std::int64_t before = instance_counts ("VedudIzura::Audio").alive();
    std::shared_ptr<const WavSet> held;
    {
        WavSetCache cache;
        held = cache.get (path (1));
        ASSERT_NE (held, nullptr);
        // With P1 that makes six paths for four places, so P5 pushes out P1 and P6 pushes out P2.
        for (int i = 2; i <= 6; i++)
            cache.get (path (i));   // P1 is evicted
        cache.reload();

        const auto fresh = cache.get (path (1));
        EXPECT_NE (fresh, held);
    }
    // The cache is gone; the holder's set and its model are intact until it lets go.
    ASSERT_EQ (held->waves.size(), 1u);
    ASSERT_NE (held->waves[0].audio, nullptr);
    EXPECT_EQ (held->waves[0].audio->contents.size(), 1u);
    EXPECT_EQ (held->name, path (1) + " v1");
    EXPECT_EQ (instance_counts ("VedudIzura::Audio").alive(), before + 1);
    held.reset();
    EXPECT_EQ (instance_counts ("VedudIzura::Audio").alive(), before);
}

// Plan changes on several threads share one cache; sets handed out stay readable while
// other threads evict and reload.
TEST_F (SampleSetCacheConcurrency, LookupsAndReloads)
{
    WavSetCache cache;
    std::atomic<int> bad { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back ([&, t] {
            for (int round = 0; round < 30; round++)
            {
                // Six paths compete for four places and the threads start one path apart, so
                // lookups keep evicting; t = 3 in round 4 asks for path 1 + 7 % 6 = 2.
                const auto set = cache.get (path (1 + (t + round) % 6));
                if (set == nullptr || set->waves.size() != 1 || set->waves[0].audio == nullptr)
                    bad++;
                // Happens in rounds 0, 10 and 20, while other threads may be reading sets they
                // were given.
                if (t == 0 && round % 10 == 0)
                    cache.reload();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (bad.load(), 0);
}
