#pragma once

#include "effects/EffectFrame.h"

namespace quarn
{
// The granular Vuzo reverb, the rack's last slot while "MFX reverb type" is 0.5 or more.
// Until its DSP lands it registers nothing and stays bypassed: its input passes unchanged.
class Shimmer_processor final : public CrossFadedEffect<Shimmer_processor>
{
public:
    ~Shimmer_processor() override { stopListening(); }

    void prepare (double sampleRate, int blockSize) { prepareSmoothers (sampleRate, blockSize); }
    void reset() {}
    void suspend() {}
    void resume() {}

private:
    friend class CrossFadedEffect<Shimmer_processor>;

    std::vector<EffectParameter> parameterTable() const override { return {}; }
    void changeParameter (int, float) override {}

    void modulationStep() noexcept {}
    void feedBypassed (double, double, bool) noexcept {}
    void beginCall() noexcept {}
    void processFrame (double inL, double inR, double& wetL, double& wetR) noexcept
    {
        wetL = inL;
        wetR = inR;
    }
    void processFrameMono (double in, double& wet) noexcept { wet = in; }
    double mixForSample() noexcept { return 0.0; }
};
} // namespace quarn
