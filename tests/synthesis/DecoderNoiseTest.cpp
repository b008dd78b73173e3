/*
 * Plays a made-up model, one 440 Hz partial under loud noise bands, through LiveDecoder and shows
 * that no noise comes out. ModelSource hands the model's frames to the decoder, which renders two
 * seconds chunk by chunk. The noise buffer is inspected after each chunk, and a windowed transform
 * of the collected output then compares the power far from the partial with the strongest bin.
 */
#include "SynthesisMeasure.h"

#include "spectral/LiveDecoder.h"
#include "spectral/MorphKit.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VedudIzura;

namespace
{
// Serves the frames of one model as they stand.
class ModelSource : public LiveDecoderSource
{
public:
    // Takes ownership: the model is deleted with this source, so the caller must not free it.
    explicit ModelSource (Audio* served) : model (served) {}

    void set_mix_freq (float) override {}
    void retrigger (int, float, int, std::uint8_t) override {}
    Audio* audio() override { return model.get(); }
    bool get_frame (std::uint64_t index, RenderFrame& frame) override
    {
        // With 400 frames, index 399 is the last one served; past it the frame is left untouched.
        if (index >= model->contents.size())
            return false;
        const auto& f = model->contents[std::size_t (index)];
        frame.freqs.assign (f.freqs.data(), f.freqs.size());
        frame.mags.assign (f.mags.data(), f.mags.size());
        frame.noise.assign (f.noise.data(), f.noise.size());
        return true;
    }

private:
    std::unique_ptr<Audio> model;
};
} // namespace

TEST (DecoderNoiseStage, NoiseBufferStaysZeroAndTheOutputIsTheSinesAlone)
{
    // Every frame carries loud noise bands; the decoder keeps its noise stage switched off, so
    // none of it may reach the buffer or the output.
    lumivane::fixtures::Wave wave;
    wave.fundamental = 440;
    wave.partials = { { 1.0, 0.5 } };
    wave.noise_level = 1.0;
    wave.frames = 400;
    wave.looped = true;
    wave.loop_start = 10;
    wave.loop_end = 390;
    ModelSource source (lumivane::fixtures::make_model (wave));

    const float rate = 48000;
    LiveDecoder decoder (rate);
    decoder.set_source (&source);
    decoder.set_mix_freq (rate);
    decoder.retrigger (0, 440, 100, 0);
    RenderArea area;

    // 96000 samples are exactly 375 chunks of 256, so the last call fills out to its end and
    // writes nothing beyond it.
    const std::size_t total = 48000 * 2, chunk = 256;
    std::vector<float> out (total);
    for (std::size_t pos = 0; pos < total; pos += chunk)
    {
        decoder.process (area, chunk, nullptr, out.data() + pos);
        const float* noise = decoder.noise_buffer();
        ASSERT_NE (noise, nullptr);
        for (std::size_t i = 0; i < decoder.get_block_size(); i++)
            ASSERT_EQ (noise[i], 0.0f) << "noise buffer at " << i << " after " << pos + chunk << " samples";
    }

    // Away from the partial, the output spectrum holds nothing that noise of that level would fill.
    const int n = 1 << 15;
    // Skips the first 85 ms, where the voice starts; 4096 + 32768 = 36864 samples fit in the 96000
    // rendered.
    const std::size_t begin = 4096;
    FFT fft;
    float* in = fft_new_array (n);
    float* spectrum = fft_new_array (n);
    for (int i = 0; i < n; i++)
    {
        const double t = 2 * synthesis_test::pi * i / n;
        in[i] = float ((0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t)) * out[begin + std::size_t (i)]);
    }
    float* scratch = nullptr;
    int scratch_size = 0;
    scratch = fft_forward_real (fft, n, in, spectrum, scratch, scratch_size);
    double peak = 0, far = 0;
    for (int k = 1; k < n / 2; k++)
    {
        // Bins lie 48000 / 32768 = 1.46 Hz apart, so the sum below starts at bin 1366.
        const double hz = double (k) * rate / n;
        const double power = double (spectrum[2 * k]) * spectrum[2 * k] + double (spectrum[2 * k + 1]) * spectrum[2 * k + 1];
        peak = std::max (peak, power);
        if (hz > 2000 && hz < 20000)
            far += power;
    }
    fft_free_array (scratch);
    fft_free_array (in);
    fft_free_array (spectrum);
    EXPECT_GT (peak, 0.0);
    // The summed power of some 12000 bins must stay 80 dB under the strongest single bin.
    EXPECT_LT (far / peak, 1e-8);
}
