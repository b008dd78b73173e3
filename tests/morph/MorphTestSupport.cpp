/*
 * Supplies the morph tests with source folders taken from the environment, a small sample set on
 * disk and a ready plan. The folders must be set before the engine resolves paths against them,
 * and the environment variables before that, because their values are read only at the first setup
 * call.
 */
#include "MorphTestSupport.h"

#include "spectral/Utils.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace morph_test
{

namespace
{
std::string root (const char* variable)
{
    const char* value = std::getenv (variable);
    // Building a std::string from a null pointer is undefined, so an unset variable becomes an
    // empty root and the folder "/sources/".
    return value != nullptr ? std::string (value) : std::string();
}
} // namespace

std::string factory_sources_folder() { return root ("LUMIVANE_FACTORY_ROOT") + "/sources/"; }
std::string user_sources_folder() { return root ("LUMIVANE_USER_ROOT") + "/sources/"; }

void use_test_sources_folders()
{
    static std::once_flag once;
    // Later calls do nothing, even if the environment has changed since.
    std::call_once (once, [] {
        VedudIzura::set_factory_sources_folder (factory_sources_folder());
        VedudIzura::set_user_sources_folder (user_sources_folder());
    });
}

void write_fixture_set (const std::string& filename, const std::string& name)
{
    auto wave = lumivane::fixtures::harmonic_series (4, 0.5, 220.0f, 1.0);
    wave.frames = 8;
    wave.looped = false;
    wave.zero_values_at_start = 96;
    wave.midi_note = 57;
    // A failed ASSERT only leaves this helper; the calling test carries on unless it checks for
    // the failure itself.
    ASSERT_TRUE (lumivane::fixtures::write_set (filename, name, { wave })) << filename;
}

GridAndOutput build_grid_and_output (VedudIzura::Project& project, bool grid_first)
{
    auto* plan = project.morph_plan();
    GridAndOutput r;
    r.grid = static_cast<VedudIzura::MorphGrid*> (VedudIzura::create_operator ("VedudIzura::MorphGrid", plan));
    r.output = static_cast<VedudIzura::MorphOutput*> (VedudIzura::create_operator ("VedudIzura::MorphOutput", plan));
    if (grid_first)
    {
        plan->add_operator (r.grid, true);
        plan->add_operator (r.output, true);
    }
    else
    {
        plan->add_operator (r.output, true);
        plan->add_operator (r.grid, true);
    }
    // Needs both operators in the plan, so it follows either order of adding.
    r.output->set_channel_op (0, r.grid);
    // Applies the queued plan changes on the calling thread, so the caller starts with a synth
    // that already matches the plan.
    project.try_update_synth();
    return r;
}

} // namespace morph_test
