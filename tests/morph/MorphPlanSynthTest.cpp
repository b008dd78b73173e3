/*
 * Checks how edits to a project's plan reach the 16 voices of its synth. An update is either full,
 * which makes new modules, or configs only, which keeps the modules and gives them new configs;
 * comparing module pointers before and after tells the two apart. prepare_update and apply_update
 * are called separately in one test, while the others use try_update_synth. The control table, the
 * mix rate and an output without a source are covered as well.
 */
#include "MorphTestSupport.h"

#include "spectral/MorphKit.h"

#include "spectral/MorphGridModule.h"
#include "spectral/MorphOutputModule.h"
#include "spectral/Project.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace VedudIzura;

namespace
{
// Copies the pointers in the voice's own order, so they can still be compared after an update has
// changed the voice.
std::vector<MorphOperatorModule*> modules_of (const MorphPlanVoice& voice)
{
    std::vector<MorphOperatorModule*> r;
    for (const auto& e : voice.modules())
        r.push_back (e.module);
    return r;
}

std::vector<MorphOperator*> identities_of (const MorphPlanVoice& voice)
{
    std::vector<MorphOperator*> r;
    for (const auto& e : voice.modules())
        r.push_back (e.identity);
    return r;
}

// A type the module factory does not know.
class SourceOperator : public MorphOperator
{
public:
    using MorphOperator::MorphOperator;
    const char* type_name() const override { return "VedudIzura::MorphSource"; }
    int insert_rank() const override { return 0; }
    MorphOperatorConfig* make_config() override { return new MorphOperatorConfig; }
};

// Renders n samples of voice 0 at 440 Hz and returns the peak.
float render_peak (MorphPlanVoice& voice, std::size_t n = 4096)
{
    static RenderArea area;
    // The buffer starts at 1.0, so a silent voice has to write zeros; samples left untouched would
    // give a peak of 1.
    std::vector<float> out (n, 1.0f), freqs (n, 440.0f);
    float* outputs[] = { out.data() };
    voice.output_module()->process (&area, n, outputs, freqs.data());
    float peak = 0;
    for (float s : out)
        peak = std::max (peak, std::abs (s));
    return peak;
}
} // namespace

// Even without operators the first update is full and carries one module list per voice. A voice
// without modules has a null output module, and indexes outside 0 to 15 give a null voice.
TEST (MorphPlanSynth, FirstUpdateOfAnEmptyPlanIsFullAndLeavesVoicesEmpty)
{
    Project project;
    auto update = project.synth()->prepare_update (*project.morph_plan());
    EXPECT_FALSE (update->configs_only);
    ASSERT_EQ (update->voice_module_lists.size(), 16u);
    project.synth()->apply_update (update);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_TRUE (project.synth()->voice (i)->modules().empty());
        EXPECT_EQ (project.synth()->voice (i)->output_module(), nullptr);
    }
    EXPECT_EQ (project.synth()->voice (16), nullptr);
    EXPECT_EQ (project.synth()->voice (-1), nullptr);
}

TEST (MorphPlanSynth, NodeChangeKeepsModulesWhileAddingAnOperatorReplacesThem)
{
    Project project;
    auto ops = morph_test::build_grid_and_output (project);
    auto* voice = project.synth()->voice (5);
    const auto before = modules_of (*voice);
    ASSERT_EQ (before.size(), 2u);
    // This is a copy, because the synth's own list changes with the next update.
    const auto configs_before = project.synth()->active_configs();

    // Editing a node changes only configs: the modules must stay the same, in the same order, and
    // point into the new config list.
    MorphGridNode node;
    node.smset = "";
    ops.grid->set_input_node (1, 0, node);
    project.try_update_synth();
    EXPECT_EQ (modules_of (*voice), before);
    EXPECT_NE (project.synth()->active_configs(), configs_before);
    for (const auto& e : voice->modules())
        EXPECT_NE (std::find (project.synth()->active_configs().begin(), project.synth()->active_configs().end(), e.config),
                   project.synth()->active_configs().end());

    // A new operator makes the update full, so even the two operators that were there before get
    // new modules.
    auto* grid2 = create_operator ("VedudIzura::MorphGrid", project.morph_plan());
    project.morph_plan()->add_operator (grid2, true);
    project.try_update_synth();
    const auto after = modules_of (*voice);
    ASSERT_EQ (after.size(), 3u);
    for (auto* m : before)
        EXPECT_EQ (std::find (after.begin(), after.end(), m), after.end());
}

// Both insertion orders are tried, since with one alone the addresses could happen to agree with
// it. std::less orders pointers to unrelated objects, which a plain < does not guarantee.
TEST (MorphPlanSynth, ModuleOrderFollowsOperatorAddressesNotInsertionOrder)
{
    for (const bool grid_first : { true, false })
    {
        SCOPED_TRACE (grid_first);
        Project project;
        morph_test::build_grid_and_output (project, grid_first);
        for (int i = 0; i < 16; ++i)
        {
            const auto ids = identities_of (*project.synth()->voice (i));
            ASSERT_EQ (ids.size(), 2u);
            EXPECT_TRUE (std::is_sorted (ids.begin(), ids.end(), std::less<MorphOperator*>()));
            // Every module holds the config of its own operator type.
            for (const auto& e : project.synth()->voice (i)->modules())
            {
                if (std::strcmp (e.identity->type_name(), "VedudIzura::MorphGrid") == 0)
                    EXPECT_NE (dynamic_cast<const MorphGrid::Config*> (e.config), nullptr);
                else
                    EXPECT_NE (dynamic_cast<const MorphOutput::Config*> (e.config), nullptr);
            }
        }
    }
}

TEST (MorphPlanSynth, UnknownOperatorTypeIsReportedPerVoiceAndTheUpdateStillApplies)
{
    Project project;
    auto* plan = project.morph_plan();
    auto* grid = create_operator ("VedudIzura::MorphGrid", plan);
    plan->add_operator (grid, true);

    // The capture starts after the grid was added and ends before try_update_synth, so it holds
    // only what the second insertion prints.
    testing::internal::CaptureStdout();
    plan->add_operator (new SourceOperator (plan), true);   // the insertion's update is full
    const std::string printed = testing::internal::GetCapturedStdout();

    std::string expected;
    for (int i = 0; i < 16; ++i)
        expected += "operator type VedudIzura::MorphSource lacks MorphOperatorModule\n";
    EXPECT_EQ (printed, expected);

    project.try_update_synth();
    // The unknown operator gets no module, while the grid beside it keeps its own.
    EXPECT_EQ (project.synth()->voice (0)->modules().size(), 1u);
    EXPECT_EQ (project.synth()->voice (0)->find_module (grid)->identity(), grid);
}

// Types 2 and 3 read inputs 0 and 1, and types 5 to 8 read inputs 2 to 5, so type 6 gives 10 + 3 =
// 13. Type 1 returns the value passed in, here 0.7. The other types tried give 0.
TEST (MorphPlanVoice, ControlInputTable)
{
    Project project;
    auto* voice = project.synth()->voice (0);
    for (int i = 0; i < 6; ++i)
        voice->set_control_input (i, 10.0 + i);
    voice->set_control_input (8, 99.0);   // out of range: ignored

    const struct { int type; double expected; } cases[] = {
        { 1, 0.7 }, { 2, 10.0 }, { 3, 11.0 }, { 4, 0.0 }, { 5, 12.0 }, { 6, 13.0 },
        { 7, 14.0 }, { 8, 15.0 }, { 0, 0.0 }, { 9, 0.0 }, { -1, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (voice->control_input (0.7, c.type), c.expected) << c.type;

    // Reading an output beyond the range gives 0.
    voice->set_control_output (3, 0.25);
    EXPECT_EQ (voice->control_output (3), 0.25);
    EXPECT_EQ (voice->control_output (8), 0.0);
}

// First come the decoders that already exist, then those made by a later full update: the synth
// has to keep the rate and pass it to new modules.
TEST (MorphPlanSynth, MixFreqReachesEveryDecoderAndLaterFullUpdatesStartAtIt)
{
    Project project;
    morph_test::build_grid_and_output (project);
    project.synth()->set_mix_freq (44100.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (project.synth()->voice (i)->output_module()->live_decoder().mix_freq(), 44100.0f);

    project.morph_plan()->add_operator (create_operator ("VedudIzura::MorphGrid", project.morph_plan()), true);
    project.try_update_synth();
    EXPECT_EQ (project.synth()->voice (15)->output_module()->live_decoder().mix_freq(), 44100.0f);
}

TEST (MorphPlanSynth, OutputWithoutChannelZeroIsSilentAndTakesTheGridSourceOnceSet)
{
    morph_test::use_test_sources_folders();
    morph_test::write_fixture_set (morph_test::factory_sources_folder() + "Synth/Plain.smset", "Plain");

    Project project;
    auto ops = morph_test::build_grid_and_output (project);
    MorphGridNode node;
    node.smset = "/Synth/Plain.smset";
    ops.grid->set_input_node (0, 0, node);
    // With no operator on channel 0 the decoder has no source, and note_on and process must still
    // work and write silence.
    ops.output->set_channel_op (0, nullptr);
    project.try_update_synth();

    auto* voice = project.synth()->voice (0);
    EXPECT_EQ (voice->output_module()->live_decoder().source(), nullptr);
    voice->output_module()->note_on (0, 440.0f, 100, 0);
    EXPECT_EQ (render_peak (*voice), 0.0f);

    ops.output->set_channel_op (0, ops.grid);
    project.try_update_synth();
    auto* grid_module = voice->find_module (ops.grid);
    ASSERT_NE (grid_module, nullptr);
    EXPECT_EQ (voice->output_module()->live_decoder().source(), grid_module->source());

    // note_on on the output module leaves the control inputs alone, unlike note_on of
    // MorphVoiceControl, which sets the position back to 0. So the position can be set first here.
    voice->set_control_input (0, -1.0);   // x, y at node (0, 0), gains 0 dB
    voice->set_control_input (1, -1.0);
    voice->output_module()->note_on (0, 440.0f, 100, 0);
    EXPECT_GT (render_peak (*voice), 0.5f);
    // Node (0, 0) at full weight: the RMS of the fixture's four partials (1, 1/2, 1/4, 1/8).
    EXPECT_NEAR (voice->control_output (3), std::sqrt ((1.0 + 0.25 + 0.0625 + 0.015625) / 4), 2e-3);
}
