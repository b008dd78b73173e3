/*
 * Checks the parameters of the plate (MFX_RVB) and the Vuzo reverb (MFX_SHM), the mirror that
 * writes the plate's mix and enable into the Vuzo's, and the sound of both inside the rack. The
 * mirror tests go from bare effects on a parameter tree to the whole processor and preset loading.
 * The render tests compare block sizes through the hub, then play held notes through the full
 * rack. Because of the mirror, order counts: a Vuzo mix set before the plate's is overwritten.
 */
#include "EffectTestSupport.h"
#include "HubRenderSupport.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"
#include "support/ParameterTreeRig.h"
#include "support/ProcessorHarness.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace fxtest;
using lumivane::test::midiOf;
using lumivane::test::param;
using lumivane::test::ProcessorHarness;
using lumivane::test::setPlain;

namespace
{
// The counterpart of setPlain: reads the stored 0..1 value and converts it to the parameter's own
// units, after rounding to its steps.
float plain (TavorineAudioProcessor& p, const char* id)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}


// Builds a preset document from id and text pairs in the order given. Values are texts as a preset
// stores them ("0.30", "Off"). Nothing is escaped, so ids and values must be free of XML's special
// characters.
std::unique_ptr<juce::XmlElement> presetWith (std::initializer_list<std::pair<const char*, const char*>> params)
{
    juce::String text = "<lumivane2_preset version=\"1.0\" name=\"reverbs\">";
    for (const auto& [id, value] : params)
        text << "<param id=\"" << id << "\" value=\"" << value << "\"/>";
    text << "</lumivane2_preset>";
    return juce::parseXML (text);
}
} // namespace

TEST (ReverbParameters, TextsLabelsAndFlags)
{
    ProcessorHarness h;
    auto& p = *h.processor;

    struct Case
    {
        const char* id;
        const char* name;
        const char* label;
        const char* text;
        // Meta marks a parameter that may change others: here the plate's mix, which writes into
        // the Vuzo's, and both enables.
        bool meta, automatable;
    };
    const Case cases[] = {
        { "MFX_SHM mix", "MFX_SHM Mix", "%", "0.10", false, true },
        { "MFX_SHM pitch", "MFX_SHM Pitch", "", "0.00", false, true },
        { "MFX_SHM density", "MFX_SHM Density", "%", "0.99", false, true },
        { "MFX_SHM enable", "MFX_SHM Enable", "", "On", true, false },
        { "MFX_SHM reverb", "MFX_SHM Reverb", "%", "0.50", false, true },
        { "MFX_RVB mix", "MFX_RVB Mix", "%", "0.10", true, true },
        { "MFX_RVB decay", "MFX_RVB Decay", "%", "0.70", false, true },
        { "MFX_RVB predelay", "MFX_RVB Pre Delay", "%", "0.00", false, true },
        { "MFX_RVB lowcut", "MFX_RVB Low Cut", "%", "1.00", false, true },
        { "MFX_RVB width", "MFX_RVB Width", "%", "0.50", false, true },
        { "MFX_RVB enable", "MFX_RVB Enable", "", "On", true, true },
    };
    for (const auto& c : cases)
    {
        auto& parameter = param (p, c.id);
        EXPECT_EQ (parameter.getName (64), c.name) << c.id;
        EXPECT_EQ (parameter.getLabel(), c.label) << c.id;
        EXPECT_EQ (parameter.getCurrentValueAsText(), c.text) << c.id;
        EXPECT_EQ (parameter.isMetaParameter(), c.meta) << c.id;
        EXPECT_EQ (parameter.isAutomatable(), c.automatable) << c.id;
    }

    // The processor's empty state, set after registration, puts every parameter back to its
    // default; the plate then writes its mix and enable into the Vuzo reverb's again.
    EXPECT_EQ (plain (p, "MFX_SHM mix"), 0.1015625f);
    EXPECT_EQ (plain (p, "MFX_SHM enable"), 1.0f);
    // The Vuzo's own defaults are 0.5 and off, so the 0.1015625 and "on" above can't be its
    // defaults and must come from the plate.
    EXPECT_EQ (param (p, "MFX_SHM mix").getDefaultValue(), 0.5f);
    EXPECT_EQ (param (p, "MFX_SHM enable").getDefaultValue(), 0.0f);
    EXPECT_EQ (param (p, "MFX_SHM pitch").getText (0.0f, 64), "-48.00");
    EXPECT_EQ (param (p, "MFX_SHM pitch").getNormalisableRange().interval, 1.0f);
}

// Registered as the hub registers them, the plate's initial mix and enable reach the Vuzo
// reverb at once (no ramp before the first preparation).
TEST (ReverbParameters, RegistrationMirrorsThePlatesDefaultsIntoTheVuzoReverb)
{
    lumivane::test::TreeHost host (lumivane::test::TreeHost::Undo::none);
    auto& tree = host.tree;
    quarn::Shimmer_processor vuzo;
    quarn::Reverb_processor plate;
    // The order matters: the plate's registration writes into the MFX_SHM parameters, so they have
    // to exist by then.
    vuzo.init_parameters (&tree, controllerMap(), "MFX_SHM");
    plate.init_parameters (&tree, controllerMap(), "MFX_RVB");

    auto* mix = tree.getParameter ("MFX_SHM mix");
    auto* enable = tree.getParameter ("MFX_SHM enable");
    ASSERT_TRUE (mix != nullptr && enable != nullptr);
    EXPECT_EQ (mix->convertFrom0to1 (mix->getValue()), 0.1015625f);
    EXPECT_EQ (enable->getCurrentValueAsText(), "On");
    EXPECT_TRUE (vuzo.isEnabled());

    vuzo.prepare (48000.0, 256);
    // No sample has been processed, so the ramps must already stand at the mirrored values right
    // after prepare.
    EXPECT_EQ (vuzo.getMixRamp().getCurrentValue(), (double) 0.1015625f);
    EXPECT_EQ (vuzo.getEnableRamp().getCurrentValue(), 1.0);
}

// The mirror reaches the Vuzo reverb itself, not only its parameter's stored value.
TEST (ReverbParameters, ThePlatesEnableSwitchesTheVuzoReverb)
{
    lumivane::test::TreeHost host (lumivane::test::TreeHost::Undo::none);
    auto& tree = host.tree;
    quarn::Shimmer_processor vuzo;
    quarn::Reverb_processor plate;
    vuzo.init_parameters (&tree, controllerMap(), "MFX_SHM");
    plate.init_parameters (&tree, controllerMap(), "MFX_RVB");
    ASSERT_TRUE (vuzo.isEnabled());

    tree.getParameter ("MFX_RVB enable")->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (vuzo.isEnabled());
    tree.getParameter ("MFX_RVB enable")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (vuzo.isEnabled());
}

TEST (ReverbParameters, ThePlateWritesItsMixAndEnableOntoTheVuzoReverb)
{
    ProcessorHarness h;
    auto& p = *h.processor;

    // 0.5, and 0.25 and 0.125 further on, are whole multiples of 1/128, so the mirrored values can
    // be compared exactly.
    setPlain (p, "MFX_RVB mix", 0.5f);
    EXPECT_EQ (plain (p, "MFX_SHM mix"), 0.5f);

    // The mirror works one way: a change to the Vuzo's mix leaves the plate's at 0.5.
    setPlain (p, "MFX_SHM mix", 0.25f);
    EXPECT_EQ (plain (p, "MFX_RVB mix"), 0.5f);

    setPlain (p, "MFX_RVB enable", 0.0f);
    EXPECT_EQ (plain (p, "MFX_SHM enable"), 0.0f);
    // Switching the plate off switches the Vuzo off too, but does not select it: the reverb type
    // stays below 0.5.
    EXPECT_FALSE (p.getSynth().getParams().getReverbType() >= 0.5f);
    setPlain (p, "MFX_RVB enable", 1.0f);
    EXPECT_EQ (plain (p, "MFX_SHM enable"), 1.0f);
}

// A preset carries both reverbs' values; the one loaded before must not decide the Vuzo's.
TEST (ReverbParameters, PresetLoadGivesTheStoredVuzoValuesWhateverCameBefore)
{
    // The Vuzo's entries come before the plate's and disagree with them. If the mirror ran during
    // the load, the plate's 0.70 and "On" would replace the 0.30 and "Off" just read.
    const auto document = presetWith ({ { "MFX_SHM mix", "0.30" }, { "MFX_SHM enable", "Off" },
                                        { "MFX_RVB mix", "0.70" }, { "MFX_RVB enable", "On" } });

    // The first pair makes the load change both plate values, which could set off the mirror. The
    // second already equals the preset's plate values, so the load changes neither. The Vuzo must
    // end up the same in both cases.
    for (const auto& [previousMix, previousEnable] : { std::pair { 0.2f, 0.0f }, std::pair { 0.7f, 1.0f } })
    {
        SCOPED_TRACE (previousMix);
        ProcessorHarness h;
        auto& p = *h.processor;
        setPlain (p, "MFX_RVB mix", previousMix);
        setPlain (p, "MFX_RVB enable", previousEnable);

        p.loadStateFromXml (*document);
        // One step of tolerance, since the stored value is rounded: 0.3 * 128 = 38.4 becomes 38,
        // and 38 / 128 = 0.296875.
        EXPECT_NEAR (plain (p, "MFX_SHM mix"), 0.3f, 1.0f / 128.0f);
        EXPECT_EQ (plain (p, "MFX_SHM enable"), 0.0f);
        EXPECT_NEAR (plain (p, "MFX_RVB mix"), 0.7f, 1.0f / 128.0f);
        EXPECT_EQ (plain (p, "MFX_RVB enable"), 1.0f);

        // After the load the mirror works again.
        setPlain (p, "MFX_RVB mix", 0.125f);
        EXPECT_EQ (plain (p, "MFX_SHM mix"), 0.125f);
    }
}

//==============================================================================
namespace
{
// The hub alone on a stereo signal in host blocks of `block`, with controller events that
// split the blocks at fixed positions of the stream, through the chosen reverb.
std::array<std::vector<float>, 2> renderReverb (int block, bool vuzo)
{
    ProcessorHarness h (48000.0, block);
    auto& p = *h.processor;
    setPlain (p, "MFX reverb type", vuzo ? 1.0f : 0.0f);
    setPlain (p, "MFX_RVB mix", 0.6f);
    setPlain (p, "MFX_RVB decay", 0.85f);
    setPlain (p, "MFX_RVB lowcut", 0.1f);
    setPlain (p, "MFX_RVB predelay", 0.05f);
    setPlain (p, "MFX_RVB width", 0.7f);
    // Set after the plate's mix, whose mirror would otherwise replace this 0.7 with 0.6.
    setPlain (p, "MFX_SHM mix", 0.7f);
    setPlain (p, "MFX_SHM texture", 0.9f);
    setPlain (p, "MFX_SHM spread", 0.6f);
    setPlain (p, "MFX_SHM pitch", 12.0f);
    setPlain (p, "MFX_DLY mix", 0.3f);
    setPlain (p, "MFX_DLY delay left", 30.0f);
    // A new preparation snaps every ramp to its target, whatever the block size.
    p.prepareToPlay (44100.0, block);
    // Goes back to the harness's own rate, so the render starts from a real change of rate, with
    // the settings above already in place.
    p.prepareToPlay (48000.0, block);

    const int length = 48000;
    return renderThroughHub (p, noise (length, 71, 0.3f), noise (length, 72, 0.3f), block);
}
} // namespace

// Host blocks of 64 and 1024 agree through both reverbs: the RMS of the difference stays below
// 1e-5 of the output's RMS.
TEST (ReverbRack, HostBlockSizeKeepsTheOutputWithinTolerance)
{
    // Each reverb is compared only with itself at the other block size; 64 and 1024 differ by a
    // factor of 16.
    for (const bool vuzo : { false, true })
    {
        SCOPED_TRACE (vuzo ? "vuzo" : "plate");
        const auto small = renderReverb (64, vuzo);
        const auto large = renderReverb (1024, vuzo);
        for (size_t c = 0; c < 2; ++c)
        {
            double energy = 0.0, difference = 0.0;
            for (size_t i = 0; i < small[c].size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (small[c][i]) && std::isfinite (large[c][i])) << i;
                // Sums in double, because 48000 squared floats would lose small terms. Both sums
                // cover the same number of samples, so the square root of their ratio is already
                // the ratio of the RMS values.
                energy += (double) small[c][i] * small[c][i];
                const double d = (double) small[c][i] - large[c][i];
                difference += d * d;
            }
            // Keeps the division below meaningful and rules out two silent renders that agree.
            EXPECT_GT (energy, 1.0);
            EXPECT_LE (std::sqrt (difference / energy), 1e-5) << c;
        }
    }
}

// A held note through the whole rack, with each reverb and with the type switching under it.
TEST (ReverbRack, FullRackRenderStaysFiniteWithEitherReverbAndWhileTheTypeSwitches)
{
    // Left unscoped so that its values convert to int for the loop and the trace.
    enum Mode { plate, vuzo, switching };
    for (const int mode : { plate, vuzo, switching })
    {
        SCOPED_TRACE (mode);
        ASSERT_TRUE (lumivane::fixtures::install_factory_sine());
        ProcessorHarness h (48000.0, 512);
        auto& p = *h.processor;
        // The sine is installed before the processor is created, and the list is read again here
        // so that the text lookup below can find it.
        p.refreshSourceModels();
        auto& model = param (p, "model1");
        // getValueForText returns the 0..1 position, so it goes to the host call without another
        // conversion.
        model.setValueNotifyingHost (model.getValueForText ("/Synth/Sine"));
        setPlain (p, "MFX_DS enable", 1.0f);
        setPlain (p, "MFX_DS overdrive", 0.4f);
        setPlain (p, "MFX_CHR enable", 1.0f);
        setPlain (p, "MFX_CHR mix", 0.4f);
        setPlain (p, "MFX_DLY enable", 1.0f);
        setPlain (p, "MFX_DLY mix", 0.3f);
        setPlain (p, "MFX_RVB mix", 0.5f);
        setPlain (p, "MFX_RVB lowcut", 0.0f);
        // Decay, feedback and the Vuzo's reverb amount stand at 1 and the low cut is open, the
        // settings where a tail builds up the most.
        setPlain (p, "MFX_RVB decay", 1.0f);
        setPlain (p, "MFX_SHM feedback", 1.0f);
        setPlain (p, "MFX_SHM reverb", 1.0f);
        setPlain (p, "MFX reverb type", mode == vuzo ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (h.numChannels(), 512);
        double energy = 0.0;
        for (int block = 0; block < 300; ++block)
        {
            // Changes the type every 25 blocks, 12 times in 300: the Vuzo at block 0, the plate at
            // 25, the Vuzo again at 50, and the plate last at 275.
            if (mode == switching && block % 25 == 0)
                setPlain (p, "MFX reverb type", (block / 25) % 2 == 0 ? 1.0f : 0.0f);

            // The buffer is reused and still holds the last block's output, which must not go back
            // in as input.
            buffer.clear();
            // Both notes start in the first block, at samples 10 and 200, and get no note-off, so
            // they sound under each switch of the type.
            const auto midi = block == 0 ? midiOf ({ { juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), 10 },
                                                     { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 200 } })
                                         : juce::MidiBuffer {};
            h.process (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float v = buffer.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (v)) << block << " " << i;
                    energy += (double) v * v;
                }
        }
        // An output of zeros is finite too, so the energy shows that something was played.
        EXPECT_GT (energy, 0.0);
    }
}
