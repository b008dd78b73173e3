#include "spectral/MorphOutputModule.h"

#include "spectral/MorphGridModule.h"
#include "spectral/MorphOutput.h"
#include "spectral/MorphPlanVoice.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <cmath>

namespace VedudIzura
{

// --- MorphOperatorModule

void MorphOperatorModule::set_mix_freq (float mix_freq)
{
    if (auto* s = source())
        s->set_mix_freq (mix_freq);
}

RenderArea* MorphOperatorModule::render_area() const
{
    const auto* output = module_voice != nullptr ? module_voice->output_module() : nullptr;
    return output != nullptr ? output->current_render_area() : nullptr;
}

// --- MorphOutputModule

// The decoder is prepared for the voice's rate right here, off the audio thread: a module made by
// a full update after the last rate change would otherwise never get its rate.
MorphOutputModule::MorphOutputModule (MorphPlanVoice* voice)
    : MorphOperatorModule (voice), decoder (voice->mix_freq())
{
    decoder.set_mix_freq (voice->mix_freq());
}

void MorphOutputModule::set_config (const MorphOperatorConfig* config)
{
    const auto* output = dynamic_cast<const MorphOutput::Config*> (config);
    if (output == nullptr)
        return;

    MorphOperatorModule* module = voice()->find_module (output->channel_ops[0]);
    decoder.set_source (module != nullptr ? module->source() : nullptr);
}

void MorphOutputModule::set_mix_freq (float mix_freq)
{
    decoder.set_mix_freq (mix_freq);
}

void MorphOutputModule::note_on (int channel, float freq, int midi_velocity, std::uint8_t flag)
{
    decoder.retrigger (channel, freq, midi_velocity, flag);
}

void MorphOutputModule::process (RenderArea* render_area, std::size_t n, float** outputs, const float* freqs)
{
    area = render_area;
    decoder.process (render_area, n, freqs, outputs[0]);
    area = nullptr;
}

// --- MorphGridModule (interim)

MorphGridModule::MorphGridModule (MorphPlanVoice* voice) : MorphOperatorModule (voice), my_source (*this)
{
    audio.fundamental_freq = 440;
    audio.mix_freq = 48000;
    audio.frame_size_ms = 1;
    audio.frame_step_ms = 1;
    audio.zeropad = 4;
    audio.loop_type = Audio::None;
}

void MorphGridModule::set_config (const MorphOperatorConfig* new_config)
{
    config = dynamic_cast<const MorphGrid::Config*> (new_config);
    if (config == nullptr || config->width <= 0 || config->height <= 0)
        return;

    for (int x = 0; x < std::min (config->width, max_size); ++x)
    {
        for (int y = 0; y < std::min (config->height, max_size); ++y)
        {
            const auto& node = config->input_node[(std::size_t) x][(std::size_t) y];
            auto& slot = slots[y * max_size + x];
            slot.module = voice()->find_module (node.op);
            slot.has_wav_set = node.wav_set != nullptr;
            slot.names_source = ! node.smset.empty() || node.op != nullptr;
            slot.wav_set = node.wav_set.get();
        }
    }
}

void MorphGridModule::MySource::retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag)
{
    const auto* config = module.config;
    if (config == nullptr)
        return;
    for (int x = 0; x < std::min (config->width, max_size); ++x)
        for (int y = 0; y < std::min (config->height, max_size); ++y)
            if (auto* m = module.node_slot (x, y).module; m != nullptr && m->source() != nullptr)
                m->source()->retrigger (channel, freq, midi_velocity, flag);
}

double MorphGridModule::node_level (int x, int y, double weight, double gain_db) const
{
    const auto& slot = node_slot (x, y);
    if (! (slot.has_wav_set || slot.names_source) || gain_db <= -12.0)
        return 0;
    return weight * db_to_factor (gain_db);
}

bool MorphGridModule::MySource::get_frame (std::uint64_t, RenderFrame& frame)
{
    frame.size = 0;
    const auto* config = module.config;
    if (config == nullptr || config->width <= 0 || config->height <= 0)
        return false;

    auto* v = module.voice();
    const double x = std::clamp ((v->control_input (0, 2) + 1) * 0.5, 0.0, 1.0);
    const double y = std::clamp ((v->control_input (0, 3) + 1) * 0.5, 0.0, 1.0);
    const double g1 = v->control_input (0, 5), g2 = v->control_input (0, 6);
    const double g3 = v->control_input (0, 7), g4 = v->control_input (0, 8);

    double levels[4] {};   // nodes (0, 1), (1, 1), (1, 0), (0, 0)
    if (config->width == 1 && config->height == 1)
    {
        levels[3] = module.node_level (0, 0, 1, g2);
    }
    else if (config->width == 1)
    {
        levels[0] = module.node_level (0, 1, y, g1);
        levels[3] = module.node_level (0, 0, 1 - y, g2);
    }
    else
    {
        levels[0] = module.node_level (0, 1, (1 - x) * y, g1);
        levels[1] = module.node_level (1, 1, x * y, g3);
        levels[2] = module.node_level (1, 0, x * (1 - y), g4);
        levels[3] = module.node_level (0, 0, (1 - x) * (1 - y), g2);
    }

    double sum = 0;
    for (int k = 0; k < 4; ++k)
    {
        v->set_control_output (k, levels[k]);
        sum += levels[k];
    }

    if (sum > 0)
    {
        frame.freqs[0] = (std::uint16_t) freq_to_ifreq (1.0);
        frame.mags[0] = factor_to_idb (sum);
        frame.size = 1;
    }
    return true;
}

} // namespace VedudIzura
