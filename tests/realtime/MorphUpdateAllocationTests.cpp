/*
 * Edits a morph plan in four ways and checks that taking over each edit, starting a note and
 * rendering 512 samples touch no heap. Edits go through the grid, output and plan pointers, and
 * try_update_synth carries them to the synth. The test needs no second thread, because the counter
 * follows whichever thread creates it.
 */
#include "AllocationCounter.h"

#include "spectral/MorphGrid.h"
#include "spectral/MorphOutput.h"
#include "spectral/MorphOutputModule.h"
#include "spectral/Project.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using lumivane::test::CountAllocations;
using namespace VedudIzura;

// Applying prepared plan changes on the audio side neither allocates nor frees: configs-only
// updates (node and size changes) and a full one (a new operator) alike.
TEST (RealTime, ApplyingMorphPlanUpdatesNeitherAllocatesNorFrees)
{
    Project project;
    auto* plan = project.morph_plan();
    auto* grid = static_cast<MorphGrid*> (create_operator ("VedudIzura::MorphGrid", plan));
    auto* output = static_cast<MorphOutput*> (create_operator ("VedudIzura::MorphOutput", plan));
    plan->add_operator (grid, true);
    plan->add_operator (output, true);
    output->set_channel_op (0, grid);
    // The initial plan is applied uncounted, so the cases below measure changes to a synth that
    // has already been updated once.
    project.try_update_synth();

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    // The cases share one project and run in order, so each starts from the plan the previous one
    // left: "operator" adds its grid after "size" has resized the first. "channel" clears the
    // channel and sets the same grid again, ending where it began.
    const std::vector<Case> cases {
        { "node", [&] { grid->set_input_node (0, 0, MorphGridNode {}); } },
        { "size", [&] { grid->set_height (2); grid->set_width (1); } },
        { "operator", [&] { plan->add_operator (create_operator ("VedudIzura::MorphGrid", plan), true); } },
        { "channel", [&] { output->set_channel_op (0, nullptr); output->set_channel_op (0, grid); } },
    };

    // Allocated before the loop, so the buffers never enter a count.
    std::vector<float> out (512), freqs (512, 220.0f);
    float* outputs[] = { out.data() };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The edit may allocate, so it has to run before the counter is created.
        c.change();
        const CountAllocations counter;
        project.try_update_synth();
        // The voice is looked up again after each update, so the note plays on the synth as it
        // stands now.
        auto* voice = project.synth()->voice (0);
        voice->output_module()->note_on (0, 220.0f, 100, 1);
        voice->output_module()->process (nullptr, out.size(), outputs, freqs.data());
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_EQ (counter.freeCount(), 0u);
    }
}
