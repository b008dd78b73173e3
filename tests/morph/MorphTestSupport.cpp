#include "MorphTestSupport.h"

#include "spectral/Utils.h"
#include "spectral/WavSet.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>

namespace morph_test
{

namespace
{
class TablesEnvironment : public testing::Environment
{
public:
    void SetUp() override { VedudIzura::init_tables(); }
};

[[maybe_unused]] testing::Environment* const tables_environment =
    testing::AddGlobalTestEnvironment (new TablesEnvironment);

std::string root (const char* variable)
{
    const char* value = std::getenv (variable);
    return value != nullptr ? std::string (value) : std::string();
}
} // namespace

std::string factory_sources_folder() { return root ("LUMIVANE_FACTORY_ROOT") + "/sources/"; }
std::string user_sources_folder() { return root ("LUMIVANE_USER_ROOT") + "/sources/"; }

void use_test_sources_folders()
{
    static std::once_flag once;
    std::call_once (once, [] {
        VedudIzura::set_factory_sources_folder (factory_sources_folder());
        VedudIzura::set_user_sources_folder (user_sources_folder());
    });
}

void write_fixture_set (const std::string& filename, const std::string& name)
{
    auto* audio = new VedudIzura::Audio;
    audio->fundamental_freq = 220.0f;
    audio->mix_freq = 48000.0f;
    audio->frame_size_ms = 40.0f;
    audio->frame_step_ms = 10.0f;
    audio->zeropad = 4;
    audio->zero_values_at_start = 96;
    const int frames = 8;
    audio->end = frames - 1;
    audio->sample_count = frames * 480;
    audio->original_end = audio->sample_count;
    audio->contents.resize ((std::size_t) frames);
    for (auto& frame : audio->contents)
    {
        for (int k = 1; k <= 4; ++k)
        {
            frame.freqs.push_back ((std::uint16_t) VedudIzura::freq_to_ifreq (k));
            frame.mags.push_back (VedudIzura::factor_to_idb (std::pow (0.5, k - 1)));
        }
        for (int band = 0; band < 32; ++band)
            frame.noise.push_back (VedudIzura::factor_to_idb (0.001));
    }

    VedudIzura::WavSet set;
    set.name = name;
    set.short_name = name;
    VedudIzura::WavSetEntry entry;
    entry.midi_note = 57;
    entry.audio = audio;
    set.waves.push_back (entry);

    juce::File (filename).getParentDirectory().createDirectory();
    const auto status = set.save (filename, true);
    ASSERT_TRUE (status.ok()) << filename << ": " << status.message;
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
    r.output->set_channel_op (0, r.grid);
    project.try_update_synth();
    return r;
}

} // namespace morph_test
