// The recordings the factory sources are encoded from: plucked and bowed strings, brass, sung
// vowels, mallets and bells, keys, breath and noise textures, and synthesiser waves.
//
// Sustained sounds hold still over their loop: every vibrato, beating and shimmer inside the loop
// runs a whole number of cycles over it, so the loop's end meets its start.

#include "Sounds.h"

namespace lumivane::sounds
{
namespace
{
    // A whole number of cycles of roughly `hz` over the loop.
    double loopRate (double hz, double loopSeconds)
    {
        return std::max (1.0, std::round (hz * loopSeconds)) / loopSeconds;
    }

    // Harmonic additive synthesis: pitch(t) in Hz, amp(k, t, partialHz) the amplitude of harmonic
    // k; partials above 0.45 x rate are left out.
    template <typename Pitch, typename Amplitude>
    Signal harmonics (double rate, double seconds, int count, Pitch&& pitch, Amplitude&& amp)
    {
        const int n = (int) std::lround (seconds * rate);
        Signal out ((size_t) n, 0.0f);
        std::vector<double> phase ((size_t) count + 1, 0.0);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const double hz = pitch (t);
            double v = 0.0;
            for (int k = 1; k <= count; ++k)
            {
                const double f = hz * k;
                if (f < rate * 0.45)
                    v += amp (k, t, f) * std::sin (phase[(size_t) k]);
                phase[(size_t) k] += twoPi * f / rate;
                if (phase[(size_t) k] > twoPi)
                    phase[(size_t) k] -= twoPi;
            }
            out[(size_t) i] = (float) v;
        }
        return out;
    }

    // Decaying modes at fixed ratios of the fundamental: bars, bells, struck and plucked things.
    struct Mode
    {
        double ratio, amplitude, decaySeconds;
    };

    Signal modes (double rate, double seconds, double hz, const std::vector<Mode>& list, double attack = 0.001)
    {
        const int n = (int) std::lround (seconds * rate);
        Signal out ((size_t) n, 0.0f);
        for (const auto& m : list)
        {
            const double f = hz * m.ratio;
            if (f >= rate * 0.45)
                continue;
            for (int i = 0; i < n; ++i)
            {
                const double t = i / rate;
                out[(size_t) i] += (float) (m.amplitude * std::exp (-t / m.decaySeconds) * attackRamp (t, attack) * std::sin (twoPi * f * t));
            }
        }
        return out;
    }

    // Filtered noise with an envelope, added in place.
    template <typename Envelope>
    void addNoise (Signal& x, double rate, std::uint64_t seed, Biquad filter, double gain, Envelope&& envelope)
    {
        Noise noise (seed);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += (float) (gain * envelope (i / rate) * filter.process (noise.next()));
    }

    double vibrato (double t, double hz, double cents, double delay, double fadeIn)
    {
        const double depth = cents * std::clamp ((t - delay) / fadeIn, 0.0, 1.0);
        return centsToRatio (depth * std::sin (twoPi * hz * t));
    }

    //==============================================================================
    // Strings
    Signal pluck (double rate, double seconds, double hz, double brightness, double decay, double position, std::uint64_t seed)
    {
        // Modes of a plucked string: the pluck position shapes the spectrum, higher modes die sooner.
        std::vector<Mode> list;
        for (int k = 1; k <= 60; ++k)
        {
            const double shape = std::abs (std::sin (k * pi * position)) / std::pow ((double) k, 1.5 - brightness);
            list.push_back ({ (double) k, shape, decay / (1.0 + 0.02 * k * k * (1.2 - brightness)) });
        }
        auto x = modes (rate, seconds, hz, list, 0.0008);
        addNoise (x, rate, seed, Biquad::bandPass (rate, hz * 6.0, 1.2), 0.25, [] (double t) { return std::exp (-t / 0.008); });
        return x;
    }

    // A bowed string: a sawtooth-like drive, the body's resonances fixed in frequency so that the
    // vibrato moves the harmonics through them, and a little bow noise.
    Signal bowed (double rate, double seconds, double hz, double loopSeconds, const std::vector<Mode>& body, double vibratoCents,
                  double attackSeconds, std::uint64_t seed)
    {
        const double vibratoHz = loopRate (5.6, loopSeconds);
        auto x = harmonics (
            rate, seconds, 60, [&] (double t) { return hz * vibrato (t, vibratoHz, vibratoCents, 0.25, 0.5); },
            [&] (int k, double t, double f) {
                double shape = 0.15;
                for (const auto& b : body)
                    shape += b.amplitude * resonance (f, b.ratio, b.decaySeconds);
                // Higher harmonics arrive later in the attack.
                const double build = std::clamp (t / (attackSeconds * (1.0 + 0.05 * k)), 0.0, 1.0);
                return shape * build / k;
            });
        addNoise (x, rate, seed, Biquad::bandPass (rate, 2500.0, 0.6), 0.012, [&] (double t) { return attackRamp (t, attackSeconds); });
        return x;
    }

    //==============================================================================
    // Brass: brighter as it gets louder, with a short overshoot at the start.
    Signal brass (double rate, double seconds, double hz, double loopSeconds, double formantHz, double darkness, double vibratoCents)
    {
        const double vibratoHz = loopRate (5.0, loopSeconds);
        const auto level = [] (double t) {
            const double rise = 1.0 - std::exp (-t / 0.025);
            return rise * (1.0 + 0.25 * std::exp (-t / 0.08));
        };
        return harmonics (
            rate, seconds, 50, [&] (double t) { return hz * vibrato (t, vibratoHz, vibratoCents, 0.6, 0.6); },
            [&] (int k, double t, double f) {
                const double l = level (t);
                const double bright = std::exp (-(k - 1) / (1.0 + 7.0 * l / darkness));
                return l * bright * (0.6 + 0.8 * resonance (f, formantHz, formantHz * 0.9));
            });
    }

    //==============================================================================
    // Sung vowels: a glottal drive through four formants, with vibrato and breath.
    struct Vowel
    {
        double f[4];
        double b[4];
    };

    constexpr Vowel ah { { 730, 1090, 2440, 3400 }, { 90, 110, 140, 180 } };
    constexpr Vowel ee { { 290, 2250, 3000, 3600 }, { 60, 100, 140, 180 } };
    constexpr Vowel oo { { 320, 800, 2240, 3300 }, { 70, 90, 130, 170 } };
    constexpr Vowel oh { { 540, 840, 2410, 3300 }, { 80, 90, 130, 170 } };

    double vowelResponse (const Vowel& v, double f)
    {
        const double gains[4] = { 1.0, 0.7, 0.35, 0.2 };
        double r = 0.0;
        for (int i = 0; i < 4; ++i)
            r += gains[i] * resonance (f, v.f[i], v.b[i]);
        return r;
    }

    // A choir's many voices blur each harmonic: `shimmer` lets every harmonic swell and fade at
    // its own whole number of cycles per loop, as the voices drift against each other, while the
    // pitch stays one.
    Signal sing (double rate, double seconds, double hz, double loopSeconds, const Vowel& vowel, std::uint64_t seed, double shimmer = 0.0)
    {
        const double vibratoHz = loopRate (5.2, loopSeconds);
        const double vibratoCents = 22.0 * (1.0 - 0.6 * shimmer);
        auto x = harmonics (
            rate, seconds, 70,
            [&] (double t) { return hz * vibrato (t, vibratoHz, vibratoCents, 0.3, 0.5); },
            [&] (int k, double t, double f) {
                const double blur = 1.0 - shimmer * 0.4 * (1.0 + std::cos (twoPi * (1 + k % 5) / loopSeconds * t + 1.3 * k));
                return attackRamp (t, 0.12) * blur * vowelResponse (vowel, f) / std::pow ((double) k, 0.6);
            });
        for (int i = 0; i < 3; ++i)
            addNoise (x, rate, seed + (std::uint64_t) i, Biquad::bandPass (rate, vowel.f[i], vowel.f[i] / vowel.b[i] * 0.5),
                      (0.05 + 0.05 * shimmer) / (i + 1), [] (double t) { return attackRamp (t, 0.15); });
        return x;
    }

    //==============================================================================
    // Keys
    Signal electricPiano (double rate, double seconds, double hz)
    {
        auto x = modes (rate, seconds, hz, { { 1, 1.0, 2.8 }, { 2, 0.35, 1.1 }, { 3, 0.12, 0.6 }, { 4, 0.05, 0.4 }, { 7.02, 0.22, 0.15 }, { 13.1, 0.06, 0.05 } }, 0.002);
        // The pickup's lean: a touch of even distortion.
        for (auto& v : x)
            v = (float) (v + 0.15 * v * v);
        OnePoleLowPass dc (rate, 8.0);
        for (auto& v : x)
            v = (float) (v - dc.process (v));
        return x;
    }

    Signal organ (double rate, double seconds, double hz, std::uint64_t seed)
    {
        // Drawbars at 8', 4', 2 2/3', 2', 1 3/5', 1'; the third harmonic's percussion dies away.
        const double bars[] = { 0, 1.0, 0.7, 0.5, 0.45, 0.2, 0.0, 0.0, 0.25 };
        auto x = harmonics (rate, seconds, 8, [&] (double) { return hz; }, [&] (int k, double t, double) {
            const double percussion = k == 3 ? 0.6 * std::exp (-t / 0.4) : 0.0;
            return attackRamp (t, 0.004) * (bars[k] + percussion);
        });
        addNoise (x, rate, seed, Biquad::highPass (rate, 1500.0), 0.15, [] (double t) { return std::exp (-t / 0.004); });
        return x;
    }

    //==============================================================================
    // Breath and noise textures
    Signal flute (double rate, double seconds, double hz, double loopSeconds, std::uint64_t seed)
    {
        const double vibratoHz = loopRate (5.0, loopSeconds);
        auto x = harmonics (
            rate, seconds, 6, [&] (double t) { return hz * vibrato (t, vibratoHz, 12.0, 0.4, 0.5); },
            [&] (int k, double t, double) {
                const double levels[] = { 0, 1.0, 0.3, 0.12, 0.05, 0.03, 0.02 };
                return attackRamp (t, 0.06) * levels[k];
            });
        addNoise (x, rate, seed, Biquad::bandPass (rate, hz * 3.0, 0.7), 0.12, [] (double t) { return 0.5 + 1.5 * std::exp (-t / 0.05); });
        return x;
    }

    // Noise through a comb tuned to the note: a pitched wind, with slow gusts over the loop.
    Signal tunedNoise (double rate, double seconds, double hz, double loopSeconds, double feedback, double toneLevel, double tiltHz,
                       std::uint64_t seed)
    {
        const int n = (int) std::lround (seconds * rate);
        const double delay = rate / hz;
        const int whole = (int) delay;
        const double frac = delay - whole;
        std::vector<double> line ((size_t) whole + 2, 0.0);
        size_t write = 0;
        Noise noise (seed);
        auto colour = Biquad::lowPass (rate, tiltHz);
        const double gustHz = loopRate (0.5, loopSeconds);
        Signal out ((size_t) n, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            // Read `delay` samples back, between two stored values.
            const size_t size = line.size();
            const size_t a = (write + size - (size_t) whole) % size;
            const size_t b = (write + size - (size_t) whole - 1) % size;
            const double delayed = line[a] * (1.0 - frac) + line[b] * frac;
            const double gust = 0.75 + 0.25 * std::sin (twoPi * gustHz * t);
            const double y = colour.process (noise.next()) * (1.0 - feedback) * 4.0 * gust + feedback * delayed;
            line[write] = y;
            write = (write + 1) % size;
            out[(size_t) i] = (float) ((y + toneLevel * std::sin (twoPi * hz * t)) * attackRamp (t, 0.3));
        }
        return out;
    }
} // namespace

const std::vector<SourceRecipe>& sourceRecipes()
{
    static const std::vector<SourceRecipe> recipes {
        // Synthesiser waves. The plain Sine, Saw, Square and Triangle are exact models written
        // beside these, not recordings.
        { "Synth/Saw Lead", 57, 4.0, 1.5, 3.5, [] (double rate, double hz, double) {
              const double vibratoHz = loopRate (5.5, 2.0);
              return harmonics (rate, 4.0, 90, [&] (double t) { return hz * vibrato (t, vibratoHz, 7.0, 0.4, 0.5); },
                                [&] (int k, double t, double f) { return attackRamp (t, 0.005) / k * resonance (f, 1.0, 12000.0); });
          } },
        { "Synth/Thick Saws", 48, 4.0, 1.0, 3.0, [] (double rate, double hz, double) {
              // A stack of saws as it sounds when slightly detuned: every harmonic swells and fades
              // at its own rate, a whole number of times per loop, while staying exactly in tune.
              return harmonics (rate, 4.0, 120, [&] (double) { return hz; }, [] (int k, double t, double f) {
                  const double beat = 0.65 + 0.35 * std::cos (twoPi * 0.5 * k * t + 0.9 * k);
                  return attackRamp (t, 0.005) * beat / k * resonance (f, 1.0, 9000.0);
              });
          } },
        { "Synth/Sparkle", 72, 4.0, 1.0, 3.0, [] (double rate, double hz, double) {
              // Upper harmonics twinkling at their own whole numbers of cycles per loop.
              return harmonics (rate, 4.0, 24, [&] (double) { return hz; }, [] (int k, double t, double) {
                  const double twinkle = k < 4 ? 1.0 : 0.55 + 0.45 * std::sin (twoPi * (1.0 + (k * 7) % 5) / 2.0 * t + k * 1.3);
                  return attackRamp (t, 0.01) * twinkle / std::pow ((double) k, 0.8);
              });
          } },
        { "Synth/Hollow Pulse", 55, 4.0, 1.0, 3.0, [] (double rate, double hz, double) {
              // A narrow pulse: every fourth harmonic missing.
              return harmonics (rate, 4.0, 80, [&] (double) { return hz; }, [] (int k, double t, double f) {
                  return attackRamp (t, 0.005) * std::abs (std::sin (k * pi * 0.25)) / k * resonance (f, 1.0, 10000.0);
              });
          } },

        // Plucked strings: they ring once and die away.
        { "Plucked/Nylon", 52, 4.0, 0.0, 0.0, [] (double rate, double hz, double s) { return pluck (rate, s, hz, 0.35, 2.2, 0.18, 21); } },
        { "Plucked/Steel", 57, 4.0, 0.0, 0.0, [] (double rate, double hz, double s) { return pluck (rate, s, hz, 0.75, 3.0, 0.11, 22); } },
        { "Plucked/Harp", 60, 4.0, 0.0, 0.0, [] (double rate, double hz, double s) { return pluck (rate, s, hz, 0.45, 3.5, 0.5, 23); } },
        { "Plucked/Round Bass", 40, 3.0, 0.0, 0.0, [] (double rate, double hz, double s) { return pluck (rate, s, hz, 0.2, 1.6, 0.25, 24); } },

        // Bowed strings, held.
        { "Strings/Cello", 48, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) {
              return bowed (rate, s, hz, 2.0, { { 220, 0.9, 120 }, { 440, 0.7, 200 }, { 1000, 0.5, 500 }, { 2500, 0.25, 900 } }, 16.0, 0.18, 31);
          } },
        { "Strings/Violin", 67, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) {
              return bowed (rate, s, hz, 2.0, { { 480, 0.8, 150 }, { 1100, 0.6, 400 }, { 2900, 0.6, 900 }, { 4500, 0.3, 1200 } }, 18.0, 0.12, 32);
          } },
        { "Strings/Viola Section", 55, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) {
              Signal x ((size_t) std::lround (s * rate), 0.0f);
              int seed = 33;
              for (const double offset : { -0.5, 0.0, 0.5 })
              {
                  const auto voice = bowed (rate, s, hz + offset, 2.0, { { 350, 0.8, 150 }, { 800, 0.6, 300 }, { 2000, 0.4, 800 } }, 12.0, 0.3, (std::uint64_t) seed++);
                  for (size_t i = 0; i < x.size(); ++i)
                      x[i] += voice[i];
              }
              return x;
          } },

        // Brass, held.
        { "Brass/Trumpet", 60, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return brass (rate, s, hz, 2.0, 1300.0, 1.0, 10.0); } },
        { "Brass/Horn", 53, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return brass (rate, s, hz, 2.0, 500.0, 2.5, 6.0); } },
        { "Brass/Trombone", 46, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return brass (rate, s, hz, 2.0, 650.0, 1.6, 8.0); } },

        // Sung vowels, held.
        { "Vocal/Ah", 50, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return sing (rate, s, hz, 2.0, ah, 41); } },
        { "Vocal/Ee", 62, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return sing (rate, s, hz, 2.0, ee, 42); } },
        { "Vocal/Oo", 55, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return sing (rate, s, hz, 2.0, oo, 43); } },
        { "Vocal/Oh", 57, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return sing (rate, s, hz, 2.0, oh, 44); } },
        { "Vocal/Choir Ah", 57, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return sing (rate, s, hz, 2.0, ah, 45, 1.0); } },

        // Mallets, bars and bells: struck once.
        { "Mallets/Marimba", 60, 3.0, 0.0, 0.0, [] (double rate, double hz, double s) {
              auto x = modes (rate, s, hz, { { 1, 1.0, 0.9 }, { 3.99, 0.35, 0.22 }, { 9.86, 0.1, 0.06 } }, 0.0015);
              addNoise (x, rate, 51, Biquad::lowPass (rate, 800.0), 0.3, [] (double t) { return std::exp (-t / 0.006); });
              return x;
          } },
        { "Mallets/Vibraphone", 65, 4.0, 0.0, 0.0, [] (double rate, double hz, double s) {
              return modes (rate, s, hz, { { 1, 1.0, 3.0 }, { 4.0, 0.25, 0.9 }, { 10.0, 0.06, 0.25 } }, 0.001);
          } },
        { "Mallets/Glass Bell", 72, 4.0, 0.0, 0.0, [] (double rate, double hz, double s) {
              return modes (rate, s, hz, { { 1, 1.0, 2.5 }, { 2.76, 0.45, 1.4 }, { 5.40, 0.25, 0.7 }, { 8.93, 0.12, 0.35 } }, 0.0008);
          } },
        { "Mallets/Tubular Bell", 64, 4.0, 0.0, 0.0, [] (double rate, double hz, double s) {
              return modes (rate, s, hz, { { 1, 1.0, 3.5 }, { 2.0, 0.5, 2.5 }, { 3.0, 0.35, 1.8 }, { 4.2, 0.2, 1.0 }, { 5.4, 0.12, 0.6 } }, 0.0008);
          } },

        // Keys.
        { "Keys/Electric Piano", 60, 4.0, 0.0, 0.0, [] (double rate, double hz, double s) { return electricPiano (rate, s, hz); } },
        { "Keys/Organ", 60, 4.0, 1.0, 3.0, [] (double rate, double hz, double s) { return organ (rate, s, hz, 61); } },

        // Breath, held.
        { "Breath/Flute", 72, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) { return flute (rate, s, hz, 2.0, 71); } },
        { "Breath/Breathy Pad", 60, 4.0, 1.5, 3.5, [] (double rate, double hz, double s) {
              const double swayHz = loopRate (0.5, 2.0);
              auto x = harmonics (rate, s, 14, [&] (double) { return hz; }, [&] (int k, double t, double) {
                  const double sway = k % 2 == 0 ? 0.7 + 0.3 * std::sin (twoPi * swayHz * t) : 1.0;
                  return attackRamp (t, 0.4) * sway / (k * k);
              });
              addNoise (x, rate, 72, Biquad::lowPass (rate, 3000.0), 0.09, [] (double t) { return attackRamp (t, 0.4); });
              return x;
          } },

        // Noise textures, tuned so they still carry their note.
        { "Textures/Wind", 60, 4.0, 1.0, 3.0, [] (double rate, double hz, double s) { return tunedNoise (rate, s, hz, 2.0, 0.97, 0.05, 4000.0, 81); } },
        { "Textures/Air", 72, 4.0, 1.0, 3.0, [] (double rate, double hz, double s) { return tunedNoise (rate, s, hz, 2.0, 0.85, 0.25, 9000.0, 82); } },
    };
    return recipes;
}

Signal renderSource (const SourceRecipe& recipe, double rate)
{
    auto x = recipe.render (rate, noteHz (recipe.note), recipe.seconds);
    // A sound without a loop fades out at its very end instead of stopping on a step.
    if (recipe.loopEnd <= recipe.loopStart)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (x[i] * fadeOut (i / rate, recipe.seconds - 0.3, 0.3));
    scaleToPeak (x, dbToGain (-1.0));
    return x;
}
} // namespace lumivane::sounds
