// The factory loop: one cycle of an eight-beat tabla pattern, synthesised from struck membranes.
//
// The treble drum's loaded membrane rings in near-harmonic modes; the bass drum's pitch glides up
// after the stroke as the heel presses the skin. Every stroke is a few decaying modes plus a short
// burst of filtered noise for the strike itself.

#include "Sounds.h"

namespace lumivane::sounds
{
namespace
{
    struct Mode
    {
        double ratio, amplitude, decaySeconds;
    };

    struct Stroke
    {
        double hz;                // fundamental of the modes
        std::vector<Mode> modes;
        double glide = 0.0;       // relative pitch change the glide reaches
        double glideSeconds = 0.1;
        double noiseAmplitude = 0.0, noiseSeconds = 0.005, noiseHz = 3000.0, noiseQ = 0.8;
        double pan = 0.0;         // -1 left .. 1 right
    };

    constexpr double dayanHz = 293.66; // D4
    constexpr double bayanHz = 98.0;   // G2

    Stroke na()
    {
        return { dayanHz, { { 1, 1.0, 0.30 }, { 2, 0.55, 0.22 }, { 3, 0.35, 0.15 }, { 4, 0.22, 0.10 }, { 5, 0.12, 0.08 }, { 2.93, 0.10, 0.05 } },
                 0.0, 0.1, 0.35, 0.006, 4500.0, 0.8, 0.25 };
    }

    Stroke tin()
    {
        return { dayanHz, { { 1, 1.0, 0.90 }, { 2, 0.40, 0.50 }, { 3, 0.25, 0.35 }, { 4, 0.12, 0.25 }, { 5, 0.06, 0.20 } },
                 0.0, 0.1, 0.20, 0.004, 3000.0, 0.8, 0.25 };
    }

    Stroke ti (double strength = 1.0)
    {
        return { dayanHz, { { 1, 0.5 * strength, 0.05 }, { 2, 0.3 * strength, 0.04 }, { 3, 0.2 * strength, 0.03 } },
                 0.0, 0.1, 0.6 * strength, 0.012, 2500.0, 0.9, 0.3 };
    }

    Stroke ge (double glide = 0.12)
    {
        return { bayanHz, { { 1, 1.0, 0.55 }, { 2.02, 0.25, 0.30 }, { 3.1, 0.08, 0.20 } },
                 glide, 0.15, 0.30, 0.010, 300.0, 0.7, -0.25 };
    }

    Stroke ke()
    {
        return { bayanHz, { { 1.3, 0.3, 0.04 } }, 0.0, 0.1, 0.8, 0.025, 700.0, 1.0, -0.25 };
    }

    void addStroke (Stereo& out, double rate, double startSeconds, double gain, const Stroke& s, Noise& noise)
    {
        const int start = (int) std::lround (startSeconds * rate);
        const int length = (int) out[0].size();
        const double left = gain * std::cos ((s.pan + 1.0) * pi * 0.25);
        const double right = gain * std::sin ((s.pan + 1.0) * pi * 0.25);

        for (const auto& m : s.modes)
        {
            double phase = 0.0;
            const int count = std::min (length - start, (int) (m.decaySeconds * 12.0 * rate));
            for (int i = 0; i < count; ++i)
            {
                const double t = i / rate;
                const double hz = s.hz * m.ratio * (1.0 + s.glide * (1.0 - std::exp (-t / s.glideSeconds)));
                const double v = m.amplitude * std::exp (-t / m.decaySeconds) * attackRamp (t, 0.0015) * std::sin (phase);
                phase += twoPi * hz / rate;
                out[0][(size_t) (start + i)] += (float) (v * left);
                out[1][(size_t) (start + i)] += (float) (v * right);
            }
        }

        auto band = Biquad::bandPass (rate, s.noiseHz, s.noiseQ);
        const int count = std::min (length - start, (int) (s.noiseSeconds * 12.0 * rate));
        for (int i = 0; i < count; ++i)
        {
            const double t = i / rate;
            const double v = s.noiseAmplitude * band.process (noise.next()) * std::exp (-t / s.noiseSeconds) * attackRamp (t, 0.0005) * 3.0;
            out[0][(size_t) (start + i)] += (float) (v * left);
            out[1][(size_t) (start + i)] += (float) (v * right);
        }
    }
} // namespace

Stereo renderTabla (double rate)
{
    // Eight beats of 24 MP3 frames each (about 96 beats a minute), so the cycle is a whole number
    // of frames long.
    const int beat = 24 * 1152 * (int) std::lround (rate) / 44100;
    const int length = 8 * beat;
    const double beatSeconds = beat / rate;

    Stereo out (2, Signal ((size_t) length, 0.0f));
    Noise noise (7);
    Noise feel (11);

    struct Hit
    {
        double beat;
        double gain;
        std::vector<Stroke> strokes;
    };

    // Dha Ge Na Ti | Na Ke Dhi Na, with ghost strokes between the beats.
    const Hit pattern[] = {
        { 0.0, 1.00, { na(), ge() } },
        { 1.0, 0.75, { ge() } },
        { 1.5, 0.35, { ge (-0.04) } },
        { 2.0, 0.85, { na() } },
        { 3.0, 0.60, { ti() } },
        { 3.5, 0.45, { ti (0.7) } },
        { 3.75, 0.30, { ti (0.5) } },
        { 4.0, 0.80, { na() } },
        { 5.0, 0.70, { ke() } },
        { 5.5, 0.35, { ti (0.8) } },
        { 6.0, 0.95, { tin(), ge (0.2) } },
        { 7.0, 0.70, { na() } },
        { 7.5, 0.35, { ti (0.6) } },
    };

    for (const auto& hit : pattern)
    {
        // A player's small deviations, the same every build: the downbeat stays exactly on time.
        const double late = hit.beat == 0.0 ? 0.0 : feel.next() * 0.003;
        const double gain = hit.gain * (1.0 + 0.05 * feel.next());
        for (const auto& stroke : hit.strokes)
            addStroke (out, rate, hit.beat * beatSeconds + std::max (0.0, late), gain, stroke, noise);
    }

    // A small room: a few early reflections, alternating sides.
    const double taps[][3] = { { 0.007, 0.22, 0 }, { 0.013, 0.18, 1 }, { 0.019, 0.14, 0 }, { 0.026, 0.10, 1 }, { 0.031, 0.07, 0 } };
    Stereo dry = out;
    for (const auto& tap : taps)
    {
        const int delay = (int) std::lround (tap[0] * rate);
        const int from = (int) tap[2];
        for (int i = delay; i < length; ++i)
        {
            out[0][(size_t) i] += (float) (tap[1] * dry[(size_t) (1 - from)][(size_t) (i - delay)]);
            out[1][(size_t) i] += (float) (tap[1] * dry[(size_t) from][(size_t) (i - delay)]);
        }
    }

    // The cycle ends in silence, so it joins its own start without a step.
    const double total = length / rate;
    for (int i = 0; i < length; ++i)
    {
        const double g = fadeOut (i / rate, total - 0.09, 0.09);
        out[0][(size_t) i] = (float) (out[0][(size_t) i] * g);
        out[1][(size_t) i] = (float) (out[1][(size_t) i] * g);
    }

    scaleToPeak (out, dbToGain (-3.0));
    return out;
}
} // namespace lumivane::sounds
