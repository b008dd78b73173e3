#include "spectral/MorphOutputModule.h"

#include "spectral/MorphOutput.h"
#include "spectral/MorphPlanVoice.h"

#include <algorithm>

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
    if (render_area == nullptr)
    {
        std::fill (outputs[0], outputs[0] + n, 0.0f);
        return;
    }
    area = render_area;
    decoder.process (*render_area, n, freqs, outputs[0]);
    area = nullptr;
}

} // namespace VedudIzura
