// The encoder and the engine together: a sound encoded the way the sample editor encodes it,
// played back through the processor.
#include "sound/SoundTestSupport.h"
#include "sources/encoder/EncodeSample.h"
#include "spectral/FFT.h"
#include "spectral/LiveDecoder.h"
#include "spectral/NoiseSynth.h"
#include "support/EncoderSignals.h"
#include "support/ProcessorHarness.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace signals = lumivane::signals;
using sound_test::amplitude_at;

namespace
{
constexpr double rate = 48000.0;
constexpr int note = 57;   // 220 Hz
constexpr double f0 = 220.0;
constexpr int harmonics = 20;

// Mean power of the component estimates between harmonics 1 to 10, in dB.
double powerBetweenPartials (const std::vector<float>& x, int from, int to)
{
    double power = 0;
    int count = 0;
    for (int k = 1; k < 10; ++k)
        for (double offset = 0.3; offset <= 0.701; offset += 0.04)
        {
            const double a = amplitude_at (x, from, to, (k + offset) * f0, rate);
            power += a * a;
            ++count;
        }
    return 10 * std::log10 (power / count);
}

// The test sound, and the set it encodes to in the user sources folder (once per program).
struct EncodedSaw
{
    std::vector<float> input;
    std::string path;
    int note = -1;

    static const EncodedSaw& get()
    {
        static const EncodedSaw saw;
        return saw;
    }

private:
    EncodedSaw()
    {
        input = signals::sawtooth (f0, harmonics, 0.5, 3.0, rate);
        signals::add (input, signals::noise (signals::rms (input) * 0.01, input.size(), 11));
        const auto folder = lumivane::fixtures::user_sources_folder();
        juce::File (folder).createDirectory();
        path = folder + "Encoded Saw.smset";
        float volume = 0;
        testing::internal::CaptureStdout();
        if (VedudIzura::encode_sample (input, 1, (float) rate, 16, 0, (int) input.size(), 1, (int) input.size() / 5,
                                       (int) input.size() * 4 / 5, false, volume, true, "Encoded Saw", path, note, {})
            != VedudIzura::EncodeResult::Written)
            path.clear();
        testing::internal::GetCapturedStdout();
    }
};
} // namespace

// A 220 Hz sawtooth (20 partials at 0.5 / k, white noise 40 dB below) encoded at 48 kHz with
// Auto Pitch and played at key 57 as the only source, the filter open: the pitch and the
// partials' levels come back.
TEST (EncodedSource, SawtoothRoundTrip)
{
    const auto& saw = EncodedSaw::get();
    ASSERT_FALSE (saw.path.empty());
    ASSERT_EQ (saw.note, note);

    lumivane::test::ProcessorHarness h (rate, 512);
    auto& p = *h.processor;
    lumivane::test::switchEffectsOff (p);
    lumivane::test::setPlain (p, "FLT1 cutoff", 1.0f);
    p.refreshSourceModels();
    for (int slot = 1; slot <= 4; ++slot)
    {
        auto& model = lumivane::test::param (p, "model" + juce::String (slot));
        model.setValueNotifyingHost (model.getValueForText ("/sources/Encoded Saw"));
        ASSERT_EQ (model.getCurrentValueAsText(), "/sources/Encoded Saw");
    }

    const auto out = h.holdNote (note, (int) rate * 2);
    const int from = (int) rate / 2, to = (int) rate * 3 / 2;
    ASSERT_GT (sound_test::rms (out, from, to), 1e-3) << "the note must sound";

    const double pitch = sound_test::peak_frequency (out, from, to, f0 - 5, f0 + 5, rate);
    EXPECT_NEAR (1200 * std::log2 (pitch / f0), 0.0, 2.0) << pitch;

    const double first = amplitude_at (out, from, to, f0, rate);
    for (int k = 2; k <= 10; ++k)
    {
        const double level = 20 * std::log10 (amplitude_at (out, from, to, k * f0, rate) / first);
        EXPECT_NEAR (level, -20 * std::log10 ((double) k), 1.0) << "partial " << k;
    }
}

// The model's noise envelope, played by the engine's noise synthesiser as its decoder does with
// the noise stage on (overlap-added blocks at half a block), gives the noise between the
// partials. (The decoder keeps that stage off, so a voice plays no noise.) Between these
// harmonics every bin's residual is the analysed magnitude less that of the partials' own
// leakage, which outweighs the noise there: half the bins clip to 0 and the rest keep about the
// noise's projection, a quarter of its power (6 dB below the input's).
TEST (EncodedSource, NoiseEnvelopeMatchesTheInput)
{
    const auto& saw = EncodedSaw::get();
    ASSERT_FALSE (saw.path.empty());
    const auto set = VedudIzura::load_wav_set_file (saw.path);
    ASSERT_NE (set, nullptr);
    const auto& model = *set->waves.at (0).audio;

    const auto b = VedudIzura::LiveDecoder::block_size_for (rate);
    const auto h = b / 2;
    VedudIzura::NoiseSynth synth (rate, b);
    VedudIzura::FFT fft;
    std::vector<float> spectrum (b + 2), block (b), noise (b, 0.0f), out;
    const size_t firstFrame = model.contents.size() / 5, lastFrame = model.contents.size() * 4 / 5;
    for (size_t step = 0; out.size() < (size_t) rate * 2; ++step)
    {
        const auto& frame = model.contents[firstFrame + step % (lastFrame - firstFrame)];
        ASSERT_EQ (frame.noise.size(), 32u);
        synth.process (frame.noise.data(), spectrum.data());
        VedudIzura::fft_inverse_real (fft, (int) b, spectrum.data(), block.data(), nullptr);
        for (size_t i = 0; i < h; ++i)
        {
            noise[i] = noise[h + i] + block[h + i];
            noise[h + i] = block[i];
        }
        out.insert (out.end(), noise.begin(), noise.begin() + (std::ptrdiff_t) h);
    }

    const int from = (int) rate / 2, to = (int) rate * 3 / 2;
    const double in = powerBetweenPartials (saw.input, from, to);
    const double played = powerBetweenPartials (out, from, to);
    EXPECT_NEAR (played, in - 6.02, 3.0) << "input " << in << " dB, played " << played << " dB";
}
