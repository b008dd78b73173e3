/*
 * Checks the effect parameters as a processor registers them, and that the distortion, chorus and
 * delay chain does not depend on the host's block size. The parameter test compares ids and their
 * order with a stored list, then names, labels, texts and ranges, and converts some texts back to
 * values. The block size test renders the same noise twice through renderRack, which sets the
 * parameters first and prepares afterwards so that no ramp is still moving.
 */
#include "EffectTestSupport.h"
#include "HubRenderSupport.h"
#include "support/GoldenParameterIds.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fxtest;
using lumivane::test::ProcessorHarness;

namespace
{
// Throws with the id when the parameter does not exist, so a mistyped id fails the test by name
// instead of through a null pointer.
juce::RangedAudioParameter& parameter (TavorineAudioProcessor& p, const juce::String& id)
{
    auto* found = p.getValueTreeState().getParameter (id);
    if (found == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *found;
}

// Takes a value in the parameter's own units, such as 30 ms, and converts it to the 0..1 form that
// the host notification expects.
void setPlain (TavorineAudioProcessor& p, const juce::String& id, float value)
{
    auto& found = parameter (p, id);
    found.setValueNotifyingHost (found.convertTo0to1 (value));
}
} // namespace

TEST (EffectParameters, RegisteredInRackOrderWithTheirNamesLabelsAndTexts)
{
    TavorineAudioProcessor processor;

    std::vector<std::string> effectIds;
    for (auto* p : processor.getParameters())
    {
        // The underscore in the test below matters: "MFX reverb type" has a space there and is not
        // collected.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        if (id.startsWith ("MFX_"))
            effectIds.push_back (id.toStdString());
    }
    const auto& golden = lumivane::test::goldenParameterIds();
    // The expected ids are the stored list from "MFX_DS mix" to its end, so the effects must stay
    // its last group, in the same order.
    const auto firstEffect = std::find (golden.begin(), golden.end(), std::string ("MFX_DS mix"));
    const std::vector<std::string> expected (firstEffect, golden.end());
    EXPECT_EQ (effectIds, expected);

    struct Case
    {
        const char* id;
        const char* name;
        const char* label;
        const char* text;
    };
    // The texts are those of a new processor with nothing set, so a changed default fails here as
    // well as a changed format.
    const Case cases[] = {
        { "MFX_DS mix", "MFX_DS Mix", "%", "0.50" },
        { "MFX_DS mode", "MFX_DS Mode", "", "Soft Clip" },
        { "MFX_DS overdrive", "MFX_DS Overdrive", "%", "0.00" },
        { "MFX_DS gain", "MFX_DS Gain", "", "+0.00 dB" },
        { "MFX_DS enable", "MFX_DS Enable", "", "On" },
        { "MFX_CHR rate", "MFX_CHR Rate", "Hz", "0.70" },
        { "MFX_CHR depth", "MFX_CHR Depth", "%", "13" },
        { "MFX_CHR crossmix", "MFX_CHR Cross Mix", "%", "300" },
        { "MFX_CHR hicut", "MFX_CHR Hi Cut", "Hz", "500" },
        { "MFX_CHR level", "MFX_CHR Intensity", "%", "8" },
        { "MFX_DLY mix", "MFX_DLY Mix", "%", "0.00" },
        { "MFX_DLY delay left", "MFX_DLY Delay Left", "ms", "500" },
        { "MFX_DLY delay left sync", "MFX_DLY Delay Left Sync", "", "1/16." },
        { "MFX_DLY delay right sync", "MFX_DLY Delay Right Sync", "", "1/16." },
        { "MFX_DLY feedback", "MFX_DLY Feedback", "%", "30" },
        { "MFX_DLY sync right", "MFX_DLY Sync Right", "", "Off" },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        EXPECT_EQ (p.getName (64), c.name) << c.id;
        EXPECT_EQ (p.getLabel(), c.label) << c.id;
        EXPECT_EQ (p.getCurrentValueAsText(), c.text) << c.id;
    }

    // Ranges that the texts and presets depend on.
    EXPECT_EQ (parameter (processor, "MFX_DS mode").getNormalisableRange().end, 21.0f);
    // getText takes the 0..1 position, not the plain value: 1.0 is the last mode, 21, and 0.5 on
    // the gain is +12 dB.
    EXPECT_EQ (parameter (processor, "MFX_DS mode").getText (1.0f, 64), "WS Sigmoid");
    EXPECT_EQ (parameter (processor, "MFX_DLY delay right sync").getNormalisableRange().end, 17.0f);
    EXPECT_EQ (parameter (processor, "MFX_DS gain").getText (0.5f, 64), "+12.00 dB");
    EXPECT_NEAR (parameter (processor, "MFX_CHR rate").convertFrom0to1 (0.5f), 1.0f, 0.01f);

    // Texts read back through the parameters' own conversions, as a preset is applied.
    auto& division = parameter (processor, "MFX_DLY delay left sync");
    // getValueForText also answers in 0..1, so it is converted back before the comparison: "1/4"
    // is entry 7 of the divisions.
    EXPECT_EQ (division.convertFrom0to1 (division.getValueForText ("1/4")), 7.0f);
    auto& gain = parameter (processor, "MFX_DS gain");
    EXPECT_NEAR (gain.convertFrom0to1 (gain.getValueForText ("+6.00 dB")), 6.0f, 0.01f);
    auto& mode = parameter (processor, "MFX_DS mode");
    EXPECT_EQ (mode.convertFrom0to1 (mode.getValueForText ("Hack")), 4.0f);
}

namespace
{
// Distortion, chorus and delay through the hub alone, in host blocks of `block`, after a stretch
// of silence that is cut from the result.
std::array<std::vector<float>, 2> renderRack (int block)
{
    ProcessorHarness h (48000.0, block);
    auto& p = *h.processor;
    setPlain (p, "MFX_DS mode", 5.0f); // decimation: its pattern must not follow the blocks
    setPlain (p, "MFX_DS overdrive", 0.5f);
    setPlain (p, "MFX_DS gain", 3.0f);
    setPlain (p, "MFX_CHR mix", 0.5f);
    setPlain (p, "MFX_CHR level", 60.0f);
    setPlain (p, "MFX_CHR crossmix", 100.0f);
    setPlain (p, "MFX_DLY mix", 0.4f);
    setPlain (p, "MFX_DLY delay left", 30.0f);
    setPlain (p, "MFX_DLY delay right", 45.0f);
    setPlain (p, "MFX_DLY feedback", 50.0f);
    // A new preparation snaps every ramp to its target, whatever the block size.
    p.prepareToPlay (44100.0, block);
    // The harness already stands at 48000 Hz; going through 44100 Hz first makes this a real
    // change of rate.
    p.prepareToPlay (48000.0, block);

    // 2048 samples are 32 blocks of 64 or 2 blocks of 1024, so the noise starts on a block edge in
    // both runs.
    const int settle = 2048, length = 24000;
    auto l = noise (settle + length, 61, 0.3f), r = noise (settle + length, 62, 0.3f);
    // Silence first: the delay and chorus lines hold the same zeros in both runs.
    std::fill (l.begin(), l.begin() + settle, 0.0f);
    std::fill (r.begin(), r.begin() + settle, 0.0f);

    auto out = renderThroughHub (p, l, r, block);
    for (auto& channel : out)
        channel.erase (channel.begin(), channel.begin() + settle);
    return out;
}
} // namespace

TEST (EffectRack, HostBlockSizeDoesNotChangeTheOutput)
{
    const auto small = renderRack (64);
    const auto large = renderRack (1024);
    for (size_t c = 0; c < 2; ++c)
    {
        float peak = 0.0f;
        for (size_t i = 0; i < small[c].size(); ++i)
        {
            ASSERT_NEAR (small[c][i], large[c][i], 1e-6f) << c << " " << i;
            peak = std::max (peak, std::abs (small[c][i]));
        }
        // Two silent renders would agree as well; the peak shows that there was a signal to
        // compare.
        EXPECT_GT (peak, 0.05f);
    }
}
