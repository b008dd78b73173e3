#include "MorphTestSupport.h"

#include "spectral/MorphGridModule.h"
#include "spectral/MorphKit.h"
#include "spectral/Project.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace VedudIzura;

// 1,000 "model1" changes from a plan-changing thread while an audio thread renders sub-blocks:
// four distinct sources (five with the default) cycle through the four-entry cache, so sets are
// evicted while configs in use still point to them. Each change is in the voices within two
// sub-blocks of its post. Meant for ThreadSanitizer and ASan as much as for the plain build.
TEST (MorphKitConcurrency, ThousandModelChangesWhileBlocksRender)
{
    morph_test::use_test_sources_folders();
    const std::vector<std::string> paths { "/Synth/Cycle A.smset", "/Synth/Cycle B.smset", "sources/Cycle C.smset",
                                           "sources/Cycle D.smset" };
    morph_test::write_fixture_set (morph_test::factory_sources_folder() + "Synth/Sine.smset", "Sine");
    morph_test::write_fixture_set (morph_test::factory_sources_folder() + "Synth/Cycle A.smset", "Cycle A");
    morph_test::write_fixture_set (morph_test::factory_sources_folder() + "Synth/Cycle B.smset", "Cycle B");
    morph_test::write_fixture_set (morph_test::user_sources_folder() + "Cycle C.smset", "Cycle C");
    morph_test::write_fixture_set (morph_test::user_sources_folder() + "Cycle D.smset", "Cycle D");

    MorphKit kit (morph_test::factory_sources_folder(), morph_test::user_sources_folder());
    kit.set_mix_freq (48000.0);
    auto* grid = kit.get_plan()->operators().front();

    std::vector<MorphVoiceControl> controls;
    for (int v = 0; v < 4; ++v)
    {
        controls.emplace_back (&kit, &kit.render_area);
        controls.back().attach (v);
    }

    const std::vector<std::string> names { "Cycle A", "Cycle B", "Cycle C", "Cycle D" };
    constexpr int changes = 1000;
    std::atomic<int> wanted { -1 };        // the change the audio side looks out for
    std::atomic<int> seen { -1 };          // the last change it found in voice 0
    std::atomic<long> seen_at { -1 };      // the sub-block where it found it
    std::atomic<long> sub_blocks { 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> wrong_sets { 0 };

    std::thread audio ([&] {
        std::vector<float> block (256);
        for (long n = 0; ! stop.load(); ++n)
        {
            kit.try_update();
            for (std::size_t v = 0; v < controls.size(); ++v)
            {
                if ((n + (long) v) % 50 == 0)
                    controls[v].note_on (220.0f * (float) (v + 1), 100, 1);
                controls[v].set_controls (-0.5, 0.5, 0, 0, 0, 0);
                controls[v].render_add_float (220.0 * (double) (v + 1), block.data(), (int) block.size());
                float l[4];
                controls[v].get_levels (l[0], l[1], l[2], l[3]);
            }

            const int w = wanted.load();
            if (w > seen.load())
            {
                const auto* module = dynamic_cast<const MorphGridModule*> (kit.get_project()->synth()->voice (0)->find_module (grid));
                const auto* config = module != nullptr ? module->grid_config() : nullptr;
                const auto k = (std::size_t) w % paths.size();
                if (config != nullptr && config->input_node[0][1].smset == paths[k])
                {
                    const auto* set = config->input_node[0][1].wav_set.get();
                    if (set == nullptr || set->name != names[k])
                        ++wrong_sets;
                    seen_at = n;
                    seen = w;
                }
            }
            sub_blocks = n + 1;
        }
    });

    long worst = 0;
    for (int i = 0; i < changes; ++i)
    {
        wanted = i;   // consecutive changes differ, so the old path never matches
        kit.set_source (1, paths[(std::size_t) i % paths.size()]);
        const long posted_at = sub_blocks.load();   // the sub-block that starts next, or a later one
        while (seen.load() < i)
            std::this_thread::yield();
        worst = std::max (worst, seen_at.load() - posted_at);
    }
    stop = true;
    audio.join();

    // Applied by the next sub-block's try, or the one after when a post held the queue just then.
    EXPECT_LE (worst, 2);
    EXPECT_EQ (wrong_sets.load(), 0);
}
