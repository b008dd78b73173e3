/*
 * Checks the behaviour that the effects share: fading in and out on enable, ramping of settings,
 * equal results in place and out of place, float against double, and mono against stereo. A table
 * of factories builds wet effects behind one virtual interface, so most tests loop over the table
 * and take fresh instances whenever two runs must start from the same state. Tests that need exact
 * gains or the refresh calls use a distortion directly. The last test compares the parameter lists
 * of two reverb slots.
 */
#include "EffectTestSupport.h"
#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace fxtest;

namespace
{
// One effect behind a common face, set up audibly wet.
struct Runner
{
    // The factories return unique_ptr<Runner>, so deleting a RunnerFor goes through this
    // destructor and it has to be virtual.
    virtual ~Runner() = default;
    virtual void set (const char* suffix, float value) = 0;
    virtual void stereo (const float* l, const float* r, float* ol, float* orr, int n) = 0;
    virtual void stereo (const double* l, const double* r, double* ol, double* orr, int n) = 0;
    virtual void mono (const float* in, float* out, int n) = 0;
    virtual void mono (const double* in, double* out, int n) = 0;
};

// Forwards each virtual call to the concrete effect. Overloads on the sample type stand in for the
// effect's templates or overloads, since a virtual function cannot be a template.
template <typename Effect>
struct RunnerFor final : Runner
{
    RunnerFor (const char* p, std::initializer_list<std::pair<const char*, float>> settings) : prefix (p)
    {
        // Runs in the body because both prefix and fx must exist first. The block size of 256
        // fixes the ramp length that the tests below count on.
        setUp (fx, prefix, settings, 48000.0, 256);
    }

    void set (const char* suffix, float value) override { fx.parameterChanged (juce::String (prefix) + suffix, value); }
    void stereo (const float* l, const float* r, float* ol, float* orr, int n) override { fx.processStereo (l, r, ol, orr, n); }
    void stereo (const double* l, const double* r, double* ol, double* orr, int n) override { fx.processStereo (l, r, ol, orr, n); }
    void mono (const float* in, float* out, int n) override { fx.processMono (in, out, n); }
    void mono (const double* in, double* out, int n) override { fx.processMono (in, out, n); }

    // Only the pointer is kept and later set calls read it again, so the text must outlive the
    // runner. The string literals in the table do.
    const char* prefix;
    Effect fx;
};

// One row of the table. Each call of make yields a new, fully prepared effect, so no state passes
// from one test or comparison to another.
struct EffectCase
{
    const char* name;
    std::function<std::unique_ptr<Runner>()> make;
    // At 48000 Hz and blocks of 256, one ramp is 256 samples, which is the whole fade for
    // distortion and chorus. The delay is given 1200 samples.
    int fadeSamples; // after switching off, until the output is the input
};

const std::vector<EffectCase>& effects()
{
    // Built once, on first use. The distortion must stay first, because the refresh test takes
    // entry 0 and casts it to that type.
    static const std::vector<EffectCase> cases {
        { "distortion",
          [] { return std::make_unique<RunnerFor<quarn::DistortionProcessor>> ("MFX_DS", std::initializer_list<std::pair<const char*, float>> { { " mix", 0.8f }, { " mode", 1.0f }, { " overdrive", 0.7f }, { " gain", 6.0f } }); },
          256 },
        { "chorus",
          [] { return std::make_unique<RunnerFor<quarn::ChorusProcessor>> ("MFX_CHR", std::initializer_list<std::pair<const char*, float>> { { " mix", 0.6f }, { " level", 70.0f }, { " depth", 40.0f }, { " crossmix", 150.0f }, { " hicut", 2000.0f } }); },
          256 },
        { "delay",
          [] { return std::make_unique<RunnerFor<quarn::DelayProcessor>> ("MFX_DLY", std::initializer_list<std::pair<const char*, float>> { { " mix", 0.6f }, { " feedback", 50.0f }, { " delay left", 2.3f }, { " delay right", 4.1f } }); },
          1200 },
    };
    return cases;
}

template <typename Sample>
std::vector<Sample> converted (const std::vector<float>& v)
{
    return std::vector<Sample> (v.begin(), v.end());
}
} // namespace

TEST (EffectFrame, RampIsOneBlockOrOneLessWhereTheQuotientFallsShort)
{
    // A 256-sample block at 48000 Hz gives a ramp of 256, while 480 samples at 44100 Hz gives 479.
    // Code that counts on a ramp being over should therefore not assume it always equals the block
    // length. A zero rate or block gives a length of 0.
    EXPECT_EQ (quarn::EffectFrame::rampLengthFor (48000.0, 256), 256);
    EXPECT_EQ (quarn::EffectFrame::rampLengthFor (44100.0, 512), 512);
    EXPECT_EQ (quarn::EffectFrame::rampLengthFor (44100.0, 480), 479);
    EXPECT_EQ (quarn::EffectFrame::rampLengthFor (0.0, 512), 0);
    EXPECT_EQ (quarn::EffectFrame::rampLengthFor (44100.0, 0), 0);
}

TEST (EffectFrame, SwitchingOffFadesAndThenPassesBitForBit)
{
    for (const auto& c : effects())
    {
        SCOPED_TRACE (c.name);
        auto fx = c.make();
        std::vector<float> ol (2048), orr (2048);
        const auto warmL = noise (2048, 11), warmR = noise (2048, 12);
        // Eight blocks, 2048 samples, fill the delay lines and filters before the switch, so the
        // fade starts from a running effect and not from silence.
        for (int b = 0; b < 8; ++b)
            fx->stereo (warmL.data() + b * 256, warmR.data() + b * 256, ol.data() + b * 256, orr.data() + b * 256, 256);

        fx->set (" enable", 0.0f);
        const auto l = noise (4096, 13), r = noise (4096, 14);
        std::vector<float> yl (l.size()), yr (r.size());
        for (size_t start = 0; start < l.size(); start += 256)
            fx->stereo (l.data() + start, r.data() + start, yl.data() + start, yr.data() + start, 256);

        EXPECT_NE (yl[0], l[0]); // still processed as the fade begins
        // The bound is a sample index and need not fall on a block edge: 1200 lies inside the
        // fifth block, samples 1024 to 1279. From there on the comparison is exact, so even a
        // multiplication that rounds would fail.
        for (size_t i = (size_t) c.fadeSamples; i < l.size(); ++i)
        {
            ASSERT_EQ (yl[i], l[i]) << i;
            ASSERT_EQ (yr[i], r[i]) << i;
        }

        // Once the fade is over, the bypass must also hold for double samples, for mono, and for a
        // single call of 4096 samples, sixteen times the prepared block.
        std::vector<double> dl = converted<double> (l), dm (dl.size());
        fx->mono (dl.data(), dm.data(), (int) dl.size());
        EXPECT_EQ (dm, dl);
    }
}

TEST (EffectFrame, SwitchingBackOnFadesInOverOneBlock)
{
    for (const auto& c : effects())
    {
        SCOPED_TRACE (c.name);
        auto fx = c.make();
        fx->set (" enable", 0.0f);
        std::vector<float> silence (4096, 0.0f), out (4096);
        // Silence lets the fade-out finish and leaves the effect fully off before it is enabled
        // again.
        fx->mono (silence.data(), out.data(), 4096);

        fx->set (" enable", 1.0f);
        const auto x = noise (4096, 21);
        std::vector<float> y (x.size());
        for (size_t start = 0; start < x.size(); start += 256)
            fx->mono (x.data() + start, y.data() + start, 256);
        // The wet share has barely begun to rise at the first sample, so the output must still lie
        // close to the input.
        EXPECT_NEAR (y[0], x[0], 0.05f);
        int differing = 0;
        for (size_t i = 2048; i < x.size(); ++i)
            differing += y[i] != x[i];
        // Of the 2048 samples counted, more than 1000 must differ. Single samples may happen to
        // match the input, so full inequality is not asked for.
        EXPECT_GT (differing, 1000);
    }
}

TEST (EffectFrame, InPlaceEqualsSeparateBuffersForFloatAndDouble)
{
    for (const auto& c : effects())
    {
        SCOPED_TRACE (c.name);
        const auto l = noise (3000, 31), r = noise (3000, 32);

        auto separate = c.make(), inPlace = c.make();
        std::vector<float> ol (l.size()), orr (r.size());
        auto il = l, ir = r;
        // Calls of 300 samples exceed the prepared 256, so this also covers a call longer than the
        // prepared block.
        for (size_t start = 0; start < l.size(); start += 300)
        {
            separate->stereo (l.data() + start, r.data() + start, ol.data() + start, orr.data() + start, 300);
            inPlace->stereo (il.data() + start, ir.data() + start, il.data() + start, ir.data() + start, 300);
        }
        EXPECT_EQ (ol, il);
        EXPECT_EQ (orr, ir);
        // Without this, an effect that merely copied its input would pass both equality checks
        // above.
        EXPECT_NE (ol, l);

        auto separateD = c.make(), inPlaceD = c.make();
        const auto dl = converted<double> (l);
        std::vector<double> od (dl.size());
        auto id = dl;
        separateD->mono (dl.data(), od.data(), (int) dl.size());
        inPlaceD->mono (id.data(), id.data(), (int) id.size());
        EXPECT_EQ (od, id);

        // The double variants compute what the float ones do.
        auto floatMono = c.make();
        std::vector<float> of (l.size());
        floatMono->mono (l.data(), of.data(), (int) l.size());
        // Only a tolerance is possible here, as the two sample types round differently.
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_NEAR (od[i], of[i], 1e-5) << i;
    }
}

TEST (EffectFrame, MonoIsTheLeftChannelOfStereoWithEqualChannels)
{
    for (const auto& c : effects())
    {
        SCOPED_TRACE (c.name);
        const auto x = noise (2000, 41);
        auto stereo = c.make(), mono = c.make();
        std::vector<float> ol (x.size()), orr (x.size()), om (x.size());
        // Both runners are new and take the same 2000 samples in one call, so the channels can be
        // compared exactly. Any offset between left and right processing must leave the left one
        // equal to mono.
        stereo->stereo (x.data(), x.data(), ol.data(), orr.data(), (int) x.size());
        mono->mono (x.data(), om.data(), (int) x.size());
        EXPECT_EQ (om, ol);
    }
}

TEST (EffectFrame, ZeroOrNegativeCountsProcessNothing)
{
    for (const auto& c : effects())
    {
        auto fx = c.make();
        // The output starts at a value that the input of 0.5 does not suggest, so a single write
        // to it would show.
        float in = 0.5f, out = -7.0f;
        fx->mono (&in, &out, 0);
        fx->stereo (&in, &in, &out, &out, -3);
        EXPECT_EQ (out, -7.0f) << c.name;
    }
}

TEST (EffectFrame, ParameterChangesRampOverOneBlock)
{
    // Mode 21 passes the gained input: at +6.02 dB the wet signal is twice the dry, so DC of 1
    // comes out as 1 + mix.
    quarn::DistortionProcessor fx;
    // The settings go in before preparation, so mix is 0 from the first sample and the first block
    // ends at exactly the dry value.
    setUp (fx, "MFX_DS", { { " mode", 21.0f }, { " mix", 0.0f }, { " gain", 6.0206f } }, 48000.0, 256);
    const std::vector<float> ones (256, 1.0f);
    auto y = processMono (fx, ones, 256);
    EXPECT_FLOAT_EQ (y.back(), 1.0f);

    set (fx, "MFX_DS", " mix", 1.0f);
    y = processMono (fx, ones, 64); // the ramp runs across calls
    // With the ramp at (i + 1) / 256, sample 0 is 1.0039, sample 63, the last of the first call,
    // is 1.25, and sample 255 reaches 2. A ramp restarted by each call of 64 would leave this
    // line.
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], 1.0 + (double) (i + 1) / 256.0, 1e-4) << i;
    EXPECT_NEAR (y.back(), 2.0f, 1e-4f);
    y = processMono (fx, ones, 256);
    EXPECT_NEAR (y.front(), 2.0f, 1e-4f);
}

TEST (EffectFrame, UnpreparedEffectsTakeTheirSettingsAtOnce)
{
    quarn::DistortionProcessor fx;
    fx.init_parameters (nullptr, controllerMap(), "MFX_DS");
    set (fx, "MFX_DS", " mix", 0.0f);
    const auto x = noise (64);
    // Before prepare there is no ramp to wait for, so mix 0 must give the dry input from the first
    // sample, with exact equality.
    EXPECT_EQ (processMono (fx, x, 64), x);
}

TEST (EffectFrame, RefreshLeavesEnabledEffectsRunning)
{
    // The distortion's refresh only moves its enable target: out and straight back in.
    const auto& distortion = effects()[0];
    auto plain = distortion.make(), refreshed = distortion.make();
    // The common interface has no suspend or resume, so the concrete effect is reached by a cast
    // that holds only while entry 0 is the distortion.
    auto& fx = static_cast<RunnerFor<quarn::DistortionProcessor>&> (*refreshed).fx;
    fx.suspend();
    fx.resume();

    const auto x = noise (1024, 51);
    std::vector<float> a (x.size()), b (x.size());
    plain->mono (x.data(), a.data(), (int) x.size());
    refreshed->mono (x.data(), b.data(), (int) x.size());
    EXPECT_EQ (a, b);

    // Switched off by the user, a refresh keeps it off.
    quarn::DistortionProcessor off;
    // Full overdrive makes an effect that was wrongly switched back on visible in the output.
    setUp (off, "MFX_DS", { { " enable", 0.0f }, { " overdrive", 1.0f } });
    off.suspend();
    off.resume();
    const auto y = noise (256, 52);
    EXPECT_EQ (processMono (off, y, 256), y);
}

TEST (EffectFrame, ReverbSlotsRegisterTheirTablesInOrder)
{
    quarn::Reverb_processor plate;
    quarn::Shimmer_processor vuzo;
    vuzo.init_parameters (nullptr, controllerMap(), "MFX_SHM");
    plate.init_parameters (nullptr, controllerMap(), "MFX_RVB");

    const juce::StringArray plateIds { "MFX_RVB mix", "MFX_RVB decay", "MFX_RVB predelay", "MFX_RVB lowcut", "MFX_RVB width", "MFX_RVB enable" };
    const juce::StringArray vuzoIds { "MFX_SHM mix", "MFX_SHM position", "MFX_SHM size", "MFX_SHM pitch", "MFX_SHM density", "MFX_SHM texture",
                                      "MFX_SHM feedback", "MFX_SHM blend", "MFX_SHM enable", "MFX_SHM spread", "MFX_SHM reverb" };
    // StringArray equality compares order as well as content, so moving an entry fails here. In
    // the second list, enable comes before spread and reverb.
    EXPECT_EQ (plate.getParameterIds(), plateIds);
    EXPECT_EQ (vuzo.getParameterIds(), vuzoIds);
}
