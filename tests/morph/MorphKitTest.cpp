/*
 * Tests MorphKit and what it drives: the slot and mode tables, the default plan, source loading,
 * voice control, the render scratch area and the limits applied when a set file is loaded. Setters
 * such as set_source change the plan at once, and a later try_update carries the change into the
 * modules of the 16 voices. Fixture sets are real files in the test's content folders, so they
 * must be written before the update that loads them.
 */
#include "MorphTestSupport.h"

#include "spectral/MorphGridModule.h"
#include "spectral/MorphKit.h"
#include "spectral/MorphOutputModule.h"
#include "spectral/Project.h"
#include "spectral/Utils.h"
#include "spectral/WavSet.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

using namespace VedudIzura;

namespace
{
// Every test's host reads its sources from the test's content roots; the default source exists.
class KitTest : public testing::Test
{
protected:
    // Runs once, before the first fixture object exists. The kit member is built with each test
    // object, so the folders and the default source must be ready by then.
    static void SetUpTestSuite()
    {
        morph_test::use_test_sources_folders();
        morph_test::write_fixture_set (morph_test::factory_sources_folder() + "Synth/Sine.smset", "Sine");
    }

    MorphKit kit { morph_test::factory_sources_folder(), morph_test::user_sources_folder() };

    // Relies on the default grid being the first operator, since the static_cast checks nothing.
    // It stays first when a test adds a second grid.
    MorphGrid* grid() const { return static_cast<MorphGrid*> (kit.get_plan()->operators().front()); }

    const MorphGridModule* grid_module (int voice) const
    {
        return dynamic_cast<const MorphGridModule*> (kit.get_project()->synth()->voice (voice)->find_module (grid()));
    }
};

// Counts from construction on, so a test creates it after its setup edits, or sets count back to 0
// before the calls it measures.
struct EmissionCounter : SignalReceiver
{
    int count = 0;
    explicit EmissionCounter (MorphPlan& plan) { connect (plan.signal_plan_changed, this, &EmissionCounter::on_change); }
    void on_change() { ++count; }
};
} // namespace

// Slots go through the left column first, y = 1 before y = 0: slot 2 is node (0, 0), slot 3 is
// node (1, 1). Numbers outside 1 to 4 return false.
TEST (MorphKitTables, SlotsMapToGridNodes)
{
    const struct { int slot; bool ok; int x, y; } cases[] = {
        { 1, true, 0, 1 }, { 2, true, 0, 0 }, { 3, true, 1, 1 }, { 4, true, 1, 0 }, { 0, false, 0, 0 }, { 5, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        int x = -1, y = -1;
        EXPECT_EQ (MorphKit::slot_node (c.slot, x, y), c.ok) << c.slot;
        if (c.ok)
        {
            EXPECT_EQ (x, c.x) << c.slot;
            EXPECT_EQ (y, c.y) << c.slot;
        }
    }
}

// The mode is read in ranges: below 2 gives 2 x 2, 2 itself gives 1 x 2, and 2.1 upwards gives 1 x
// 1. The smallest float above 2.0 still counts as 2. NaN must also end at 1 x 1, although ordinary
// comparisons with it are false.
TEST (MorphKitTables, MorphModesGiveGridSizes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float mode; int width, height; } cases[] = {
        { 0.0f, 2, 2 }, { 1.0f, 2, 2 }, { 1.9f, 2, 2 }, { -inf, 2, 2 },
        { 2.0f, 1, 2 }, { std::nextafter (2.0f, 3.0f), 1, 2 },
        { 2.1f, 1, 1 }, { 3.0f, 1, 1 }, { inf, 1, 1 }, { std::nanf (""), 1, 1 },
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        MorphKit::grid_size_for_mode (c.mode, w, h);
        EXPECT_EQ (w, c.width) << c.mode;
        EXPECT_EQ (h, c.height) << c.mode;
    }
}

// The name starts after the last forward slash and ends at its first dot, so a/b.c.d gives b. A
// backslash is an ordinary character here, and a dot in first position is kept.
TEST (MorphKitNames, FileBaseNameAndParentFolderSegment)
{
    const struct { const char* path; const char* base; } names[] = {
        { "/Synth/Sine.smset", "Sine" }, { "a/b.c.d", "b" }, { "plain", "plain" }, { "/x/.hidden", ".hidden" },
        { "Synth.dir\\Sine.smset", "Synth" }, { "sources/My Voice.smset", "My Voice" }, { "trailing/", "" },
    };
    for (const auto& n : names)
        EXPECT_EQ (getFileBaseName (n.path), juce::String (n.base)) << n.path;

    const auto sep = juce::File::getSeparatorString();
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Normally the parent's name comes back between two separators; for a folder directly under
    // the root only a single separator does.
    EXPECT_EQ (getParentFolderSegment (root.getChildFile ("any/folders/Synth/Sine.smset")), sep + "Synth" + sep);
    EXPECT_EQ (getParentFolderSegment (juce::File (sep + "Synth" + sep + "Sine.smset")), sep);
}

// No try_update is called here, so the modules found in the voices were put there by the kit's
// construction.
TEST_F (KitTest, DefaultPlanIsOneTwoByTwoGridOnTheSineFeedingTheOutput)
{
    const auto& ops = kit.get_plan()->operators();
    ASSERT_EQ (ops.size(), 2u);
    EXPECT_EQ (ops[0]->name(), "Grid #1");
    EXPECT_STREQ (ops[1]->type_name(), "VedudIzura::MorphOutput");
    EXPECT_EQ (static_cast<MorphOutput*> (ops[1])->channel_op (0), ops[0]);
    EXPECT_EQ (grid()->width(), 2);
    EXPECT_EQ (grid()->height(), 2);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ (grid()->input_node (x, y).smset, "/Synth/Sine.smset");

    // The voices hold the plan's modules before any render.
    for (int v = 0; v < 16; ++v)
    {
        auto* voice = kit.get_project()->synth()->voice (v);
        ASSERT_NE (voice->output_module(), nullptr);
        ASSERT_NE (grid_module (v), nullptr);
        EXPECT_EQ (voice->output_module()->live_decoder().source(), voice->find_module (grid())->source());
        EXPECT_NE (grid_module (v)->node_slot (1, 1).wav_set, nullptr);
    }
}

// Each edited node announces itself and the call then announces once more, so two grids give 2 + 1
// = 3.
TEST_F (KitTest, SetSourceChangesItsSlotsNodeInEveryGridAndAnnouncesOnceMore)
{
    auto* second = static_cast<MorphGrid*> (create_operator ("VedudIzura::MorphGrid", kit.get_plan()));
    kit.get_plan()->add_operator (second, true);
    // Slot 1 maps to node (0, 1), so the second grid needs a row y = 1 to receive the source.
    second->set_height (2);

    EmissionCounter counter (*kit.get_plan());
    kit.set_source (1, "/Synth/Other.smset");
    EXPECT_EQ (counter.count, 3);
    for (auto* g : { grid(), second })
    {
        EXPECT_EQ (g->input_node (0, 1).smset, "/Synth/Other.smset");
        EXPECT_EQ (g->input_node (0, 0).smset, g == grid() ? "/Synth/Sine.smset" : "");
    }

    // A 1 x 2 grid has no column x = 1, so slots 3 and 4, at (1, 1) and (1, 0), have no node to
    // edit. Each call makes only its closing announcement, 2 in total.
    kit.set_morph_mode (2.0f);
    EXPECT_EQ (grid()->width(), 1);
    EXPECT_EQ (grid()->height(), 2);
    counter.count = 0;
    kit.set_source (3, "/Synth/Other.smset");
    kit.set_source (4, "/Synth/Other.smset");
    EXPECT_EQ (counter.count, 2);

    counter.count = 0;
    kit.set_source (0, "/Synth/Other.smset");
    EXPECT_EQ (counter.count, 0);
}

// The voice keeps its old set until try_update. An empty path then gives the node a null set,
// while node (1, 0) keeps its own.
TEST_F (KitTest, SetSourceIsAppliedOnlyByTheNextTryUpdate)
{
    kit.set_source (2, "");
    EXPECT_NE (grid_module (0)->node_slot (0, 0).wav_set, nullptr);
    kit.try_update();
    EXPECT_EQ (grid_module (0)->node_slot (0, 0).wav_set, nullptr);
    EXPECT_NE (grid_module (0)->node_slot (1, 0).wav_set, nullptr);
}

// A factory source named with a leading slash and a user source named "sources/..." reach the
// right nodes, and nothing fails to load.
TEST_F (KitTest, SourcesFromBothFoldersReachTheirNodes)
{
    morph_test::write_fixture_set (morph_test::factory_sources_folder() + "Synth/Factory X.smset", "Factory X");
    morph_test::write_fixture_set (morph_test::user_sources_folder() + "User Y.smset", "User Y");

    testing::internal::CaptureStdout();
    kit.set_source (1, "/Synth/Factory X.smset");
    kit.set_source (4, "sources/User Y.smset");
    kit.try_update();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ (printed.find ("failed to read"), std::string::npos) << printed;

    for (int v : { 0, 15 })
    {
        const auto* module = grid_module (v);
        ASSERT_NE (module->node_slot (0, 1).wav_set, nullptr);
        EXPECT_EQ (module->node_slot (0, 1).wav_set->name, "Factory X");
        ASSERT_NE (module->node_slot (1, 0).wav_set, nullptr);
        EXPECT_EQ (module->node_slot (1, 0).wav_set->name, "User Y");
        EXPECT_EQ (module->node_slot (0, 0).wav_set->name, "Sine");
    }
}

// The plan keeps the path even when the file cannot be read, and the node gets a null set. Once
// the file exists, reload_sources and try_update are therefore enough, without a second
// set_source.
TEST_F (KitTest, MissingSourceIsReportedSilentAndPickedUpByAReload)
{
    const std::string file = morph_test::user_sources_folder() + "Later.smset";
    testing::internal::CaptureStdout();
    kit.set_source (2, "sources/Later.smset");
    kit.try_update();
    EXPECT_NE (testing::internal::GetCapturedStdout().find ("failed to read: sources/Later.smset"), std::string::npos);
    EXPECT_EQ (grid_module (0)->node_slot (0, 0).wav_set, nullptr);

    morph_test::write_fixture_set (file, "Later");
    kit.reload_sources();
    kit.try_update();
    ASSERT_NE (grid_module (0)->node_slot (0, 0).wav_set, nullptr);
    EXPECT_EQ (grid_module (0)->node_slot (0, 0).wav_set->name, "Later");
    juce::File (file).deleteFile();
}

// A mode change replaces the configs but keeps the module objects, so the pointer taken first must
// stay valid. The cases build on each other: the last check needs the shrink to 1 x 1 before the
// growth to 2 x 2.
TEST_F (KitTest, MorphModeResizesEveryGridAndKeepsTheModules)
{
    auto* before = kit.get_project()->synth()->voice (2)->find_module (grid());
    const struct { float mode; int width, height; } cases[] = { { 3.0f, 1, 1 }, { 2.0f, 1, 2 }, { 0.0f, 2, 2 } };
    for (const auto& c : cases)
    {
        kit.set_morph_mode (c.mode);
        kit.try_update();
        EXPECT_EQ (grid_module (2)->grid_config()->width, c.width);
        EXPECT_EQ (grid_module (2)->grid_config()->height, c.height);
        EXPECT_EQ (kit.get_project()->synth()->voice (2)->find_module (grid()), before);
    }
    // Shrinking dropped the nodes beyond 1 x 1; growing back gives them empty.
    EXPECT_EQ (grid()->input_node (1, 1).smset, "");
}

// The rate reaches the decoders within the call itself, without a try_update.
TEST_F (KitTest, SetMixFreqReachesTheVoicesDecoders)
{
    kit.set_mix_freq (96000.0);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ (kit.get_project()->synth()->voice (v)->output_module()->live_decoder().mix_freq(), 96000.0f);
    EXPECT_NE (grid_module (0), nullptr);
}

// Voices are numbered 0 to 15, so these indexes do not attach. Later calls must then change
// nothing: the buffer keeps its 0.25 and the levels keep their 7, 4 x 7 = 28.
TEST_F (KitTest, UnattachedVoiceControlDoesNothing)
{
    for (int index : { -1, 16, 100 })
    {
        MorphVoiceControl control (&kit, &kit.render_area);
        control.attach (index);
        EXPECT_FALSE (control.isAttached()) << index;
        control.note_on (440.0f, 100, 1);
        control.set_controls (0.5, 0.5, 0, 0, 0, 0);
        float buffer[64];
        std::fill (std::begin (buffer), std::end (buffer), 0.25f);
        control.render_add_float (440.0, buffer, 64);
        for (float s : buffer)
            EXPECT_EQ (s, 0.25f);
        float l1 = 7, l2 = 7, l3 = 7, l4 = 7;
        control.get_levels (l1, l2, l3, l4);
        EXPECT_EQ (l1 + l2 + l3 + l4, 28.0f);
    }
}

TEST_F (KitTest, VoiceControlDrivesItsPlanVoice)
{
    MorphVoiceControl control (kit.get_plan(), &kit.render_area);
    control.attach (4);
    ASSERT_TRUE (control.isAttached());
    auto* voice = kit.get_project()->synth()->voice (4);
    EXPECT_EQ (control.getPlanVoice(), voice);

    // The six arguments go to control types 2, 3, 5, 6, 7 and 8 in that order, skipping 4. Six
    // different values make a swapped pair show up.
    control.set_controls (0.3, -0.4, -1, -2, -3, -4);
    const double expected[6] = { 0.3, -0.4, -1, -2, -3, -4 };
    const int types[6] = { 2, 3, 5, 6, 7, 8 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (voice->control_input (0, types[i]), expected[i]);

    // Starting a note puts both position inputs back to 0, the centre, so a caller has to send the
    // position after note_on, as done below.
    control.note_on (220.0f, 90, 1);
    EXPECT_EQ (voice->control_input (0, 2), 0.0);
    EXPECT_EQ (voice->control_input (0, 3), 0.0);

    // At node (0, 0) (slot 2) with every gain 0 dB the sine sounds, and level 3 reports the node.
    control.set_controls (-1, -1, 0, 0, 0, 0);
    // Rendering adds to the buffer's contents, so a peak above 0.5 over zeros corresponds to a
    // maximum above 1.5 over ones.
    std::vector<float> f (1024, 0.0f);
    std::vector<double> d (1024, 1.0);
    control.render_add_float (220.0, f.data(), 1024);
    control.render_add_double (220.0, d.data(), 1024);
    float peak = 0;
    for (float s : f)
        peak = std::max (peak, std::abs (s));
    EXPECT_GT (peak, 0.5f);
    EXPECT_GT (*std::max_element (d.begin(), d.end()), 1.5);
    float l1 = 0, l2 = 0, l3 = 0, l4 = 0;
    control.get_levels (l1, l2, l3, l4);
    // The squares add up to 1.328125; a quarter of that is 0.332, and its root is about 0.576.
    EXPECT_NEAR (l4, std::sqrt ((1.0 + 0.25 + 0.0625 + 0.015625) / 4), 2e-3);   // the fixture's RMS
    EXPECT_FLOAT_EQ (l1 + l2 + l3, 0.0f);

    std::vector<float> untouched (16, 0.5f);
    control.render_add_float (220.0, untouched.data(), 0);
    EXPECT_EQ (untouched, std::vector<float> (16, 0.5f));
}

// Requests that do not fit the buffer are served from overflow blocks. The buffer itself grows
// only in reserve, to the peak demand seen, 1.5 times the initial size, plus 32768 bytes. The same
// demand then fits.
TEST (RenderArea, OversizedFrameStepOverflowsOnceAndFitsAfterThePrepareGrowth)
{
    RenderArea area;
    const std::size_t frame_step = RenderArea::initial_size + RenderArea::initial_size / 2;
    // Writes the last byte of each piece, so a piece must be usable to its full length, whether it
    // comes from the buffer or an overflow block.
    auto take = [&] {
        for (std::size_t done = 0; done < frame_step; done += 4096)
            static_cast<std::uint8_t*> (area.allocate (4096))[4095] = 1;
    };

    take();
    EXPECT_GT (area.overflow_count, 0u);
    EXPECT_EQ (area.used, frame_step);
    area.reset();
    EXPECT_EQ (area.used, 0u);
    EXPECT_TRUE (area.overflow_blocks.empty());
    EXPECT_EQ (area.buffer.size(), RenderArea::initial_size);   // no growth on the audio thread

    area.reserve();   // prepare
    EXPECT_EQ (area.buffer.size(), frame_step + 32768);
    const auto overflows = area.overflow_count;
    take();
    area.reset();
    EXPECT_EQ (area.overflow_count, overflows);

    // Requests are rounded up to multiples of 64, so one byte uses 64. The 4096-byte pieces above
    // are multiples already and count exactly.
    EXPECT_EQ (area.allocate (1), area.buffer.data());
    EXPECT_EQ (area.used, 64u);
}

namespace
{
// A one-wave set whose frames sit at the loader's caps: max_frame_partials partials spaced by
// spacing from offset (relative frequencies) and max_frame_noise_values noise values.
void write_capped_set (const std::string& filename, const std::string& name, double offset, double spacing)
{
    lumivane::fixtures::Wave wave;
    wave.fundamental = 220.0f;
    wave.frames = 4;
    wave.looped = false;
    wave.midi_note = 57;
    wave.noise_values = (int) max_frame_noise_values;
    wave.partials.clear();
    // With offset and spacing both 1.3 the partials lie at 1.3, 2.6, 3.9 and so on, with
    // amplitudes 0.01, 0.005, 0.0033.
    for (std::size_t k = 0; k < max_frame_partials; ++k)
        wave.partials.push_back ({ offset + spacing * (double) k, 0.01 / (1.0 + (double) k) });
    ASSERT_TRUE (lumivane::fixtures::write_set (filename, name, { wave }));
}
} // namespace

// Four sources at the loader's caps on a 2 x 2 grid, played at the centre so every frame step
// morphs all four nodes: the area the host sized holds every frame step without an overflow
// block, at the rate of construction and after a prepare alike.
TEST (RenderArea, HostSizesTheAreaForFrameStepsOfCappedSources)
{
    morph_test::use_test_sources_folders();
    MorphKit kit (morph_test::factory_sources_folder(), morph_test::user_sources_folder());
    // The buffer is large enough before the capped sources are in the plan, so its size cannot
    // depend on having loaded them.
    EXPECT_GE (kit.render_area.buffer.size(), MorphKit::frame_step_bytes());

    for (int slot = 1; slot <= 4; ++slot)
    {
        const std::string name = "Capped " + std::to_string (slot);
        // The offsets are 1.3, 1.6, 1.9 and 2.2. With a spacing of 1.3, partials of different
        // nodes do not fall on the same frequency.
        write_capped_set (morph_test::factory_sources_folder() + "Synth/" + name + ".smset", name, 1.0 + 0.3 * slot, 1.3);
        kit.set_source (slot, "/Synth/" + name + ".smset");
    }

    for (double rate : { 48000.0, 44100.0 })
    {
        // The first pass leaves the area as the constructor sized it; only the second goes through
        // set_mix_freq.
        if (rate != 48000.0)
            kit.set_mix_freq (rate);
        kit.try_update();
        MorphVoiceControl control (&kit, &kit.render_area);
        control.attach (3);
        control.note_on (110.0f, 100, 1);
        std::vector<float> out (4096);
        for (int block = 0; block < 3; ++block)
        {
            control.set_controls (0.0, 0.0, 0, 0, 0, 0);
            control.render_add_float (110.0, out.data(), (int) out.size());
        }
        EXPECT_EQ (kit.render_area.overflow_count, 0u) << rate;
        // The bound is 16 bytes per capped partial, 4 for each of the four nodes. Without it, a
        // render that read nothing would pass too.
        EXPECT_GT (kit.render_area.high_water, 4 * 2 * 2 * max_frame_partials) << rate;   // the nodes were read
        EXPECT_LE (kit.render_area.high_water, MorphKit::frame_step_bytes()) << rate;
    }
}

// Frames beyond the loader's caps keep their loudest partials in frequency order (phases along)
// and lose the noise values beyond the cap; frames inside the caps come back as they were saved.
TEST (WavSetCaps, OversizedFramesAreLimitedAtLoad)
{
    morph_test::use_test_sources_folders();
    const std::size_t over = max_frame_partials + 500;

    auto* audio = new Audio;
    audio->fundamental_freq = 110.0f;
    audio->mix_freq = 48000.0f;
    audio->frame_size_ms = 40.0f;
    audio->frame_step_ms = 10.0f;
    audio->zeropad = 4;
    audio->contents.resize (2);
    // Multiples of 3 get 0.5, the others climb from 0.001 to nearly 0.002 with k. So the expected
    // choice is known: all multiples of 3, then the rest from the highest k down.
    for (std::size_t k = 0; k < over; ++k)   // frame 0: every third partial loud
    {
        audio->contents[0].freqs.push_back ((std::uint16_t) freq_to_ifreq (1.0 + (double) k * 0.01));
        audio->contents[0].mags.push_back (factor_to_idb (k % 3 == 0 ? 0.5 : 0.001 * (1.0 + (double) k / (double) over)));
        // The phase doubles as a label with the original index k, which lets the checks after
        // loading tell which partials were kept.
        audio->contents[0].phases.push_back ((std::uint16_t) k);
    }
    audio->contents[0].noise.assign (max_frame_noise_values + 7, factor_to_idb (0.01));
    for (int k = 1; k <= 8; ++k)
    {
        audio->contents[1].freqs.push_back ((std::uint16_t) freq_to_ifreq (k));
        audio->contents[1].mags.push_back (factor_to_idb (1.0 / k));
    }
    audio->contents[1].noise.assign (32, factor_to_idb (0.01));
    audio->end = 1;
    // Two frames at a step of 10 ms last 20 ms, which is 960 samples at 48000 Hz.
    audio->sample_count = 960;
    audio->original_end = 960;

    WavSet set;
    set.name = "Wide";
    WavSetEntry entry;
    entry.midi_note = 45;
    entry.audio = audio;
    set.waves.push_back (entry);
    const std::string file = morph_test::user_sources_folder() + "Wide.smset";
    juce::File (file).getParentDirectory().createDirectory();
    ASSERT_TRUE (set.save (file, true).ok());

    const auto loaded = load_wav_set_file (file);
    ASSERT_NE (loaded, nullptr);
    ASSERT_EQ (loaded->waves.size(), 1u);
    const auto& frames = loaded->waves[0].audio->contents;
    ASSERT_EQ (frames.size(), 2u);

    const auto& wide = frames[0];
    ASSERT_EQ (wide.freqs.size(), max_frame_partials);
    ASSERT_EQ (wide.mags.size(), max_frame_partials);
    ASSERT_EQ (wide.phases.size(), max_frame_partials);
    EXPECT_EQ (wide.noise.size(), max_frame_noise_values);
    EXPECT_TRUE (std::is_sorted (wide.freqs.begin(), wide.freqs.end()));
    // All loud partials stayed, then the loudest of the quiet ones (the highest, by construction).
    const auto loud = (std::size_t) std::count (wide.mags.begin(), wide.mags.end(), factor_to_idb (0.5));
    // Counts the multiples of 3 below over by rounding up: for over = 4 they are 0 and 3, and (4 +
    // 2) / 3 = 2.
    EXPECT_EQ (loud, (over + 2) / 3);
    const auto quietest_kept = *std::min_element (wide.mags.begin(), wide.mags.end());
    const auto& saved = audio->contents[0];
    for (std::size_t k = 0; k < over; ++k)
    {
        // Searches for label k among the loaded phases. A dropped partial may tie with the
        // quietest kept one but must not be louder.
        const bool kept = std::find (wide.phases.begin(), wide.phases.end(), (std::uint16_t) k) != wide.phases.end();
        if (! kept)
            EXPECT_LE (saved.mags[k], quietest_kept) << k;
    }
    // The loaded phase is the index into the saved frame, so a match shows that frequency and
    // phase were moved together.
    for (std::size_t i = 0; i < wide.freqs.size(); ++i)
        EXPECT_EQ (wide.freqs[i], saved.freqs[wide.phases[i]]) << i;

    EXPECT_EQ (frames[1].freqs, audio->contents[1].freqs);
    EXPECT_EQ (frames[1].mags, audio->contents[1].mags);
    EXPECT_EQ (frames[1].noise, audio->contents[1].noise);
    juce::File (file).deleteFile();
}
