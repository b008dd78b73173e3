#pragma once

#include "spectral/LiveDecoder.h"
#include "spectral/MorphOperatorModule.h"

#include <cstdint>

namespace VedudIzura
{

// The voice's sound: its decoder plays the source of the module in the output's channel 0.
class MorphOutputModule : public MorphOperatorModule
{
public:
    explicit MorphOutputModule (MorphPlanVoice* voice);

    void set_config (const MorphOperatorConfig* config) override;
    void set_mix_freq (float mix_freq) override;

    void note_on (int channel, float freq, int midi_velocity, std::uint8_t flag);
    // Renders n samples into outputs[0] following freqs (n values in Hz); the area is lent to
    // the modules for the length of the call only.
    void process (RenderArea* area, std::size_t n, float** outputs, const float* freqs);

    RenderArea* current_render_area() const { return area; }
    const LiveDecoder& live_decoder() const { return decoder; }

private:
    LiveDecoder decoder;
    RenderArea* area = nullptr;
};

} // namespace VedudIzura
