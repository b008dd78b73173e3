#include "SoundTestSupport.h"

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace sound_test;
namespace fixtures = lumivane::fixtures;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int note = 57;   // 220 Hz

// Four sources of one partial each, at harmonic numbers 1 to 4 of 220 Hz: slot k sounds at k x 220 Hz.
void write_slot_sources()
{
    static bool written = false;
    if (written)
        return;
    const auto folder = fixtures::factory_sources_folder();
    ASSERT_FALSE (folder.empty());
    ASSERT_TRUE (fixtures::install_factory_sine());
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE (fixtures::write_set (folder + "Sound/Harmonic " + std::to_string (k) + ".smset", "Harmonic " + std::to_string (k),
                                          { fixtures::single_harmonic (k, 0.25) }));
    ASSERT_TRUE (fixtures::write_set (folder + "Sound/Series.smset", "Series", { fixtures::harmonic_series (6, 0.6) }));
    written = true;
}

// A processor with the effect rack out of the way and sources in the four slots.
struct SoundProcessor
{
    SoundProcessor()
    {
        write_slot_sources();
        harness = std::make_unique<lumivane::test::ProcessorHarness> (rate, block);
        auto& p = processor();
        p.refreshSourceModels();   // the source lists pick the fixture files up
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            {
                const auto id = ranged->getParameterID();
                if (id.startsWith ("MFX_") && (id.endsWith (" enable") || id.endsWith (" mix")))
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (0.0f));
            }
        for (int k = 1; k <= 4; ++k)
            set_source (k, "/Sound/Harmonic " + juce::String (k));
        set ("morph linear", 0.0f);   // x and y straight from the vector parameters, 2 x 2 grid
    }

    TavorineAudioProcessor& processor() { return *harness->processor; }

    void set (const juce::String& id, float plain) { lumivane::test::setPlain (processor(), id, plain); }

    void set_source (int slot, const juce::String& name)
    {
        auto& param = lumivane::test::param (processor(), "model" + juce::String (slot));
        const float value = param.getValueForText (name);
        param.setValueNotifyingHost (value);
        ASSERT_EQ (param.getCurrentValueAsText(), name);
    }

    // Position in the grid's terms, -1 to 1.
    void position (double x, double y)
    {
        set ("vector x", (float) (x + 1) / 2);
        set ("vector y", (float) (y + 1) / 2);
    }

    // Renders n samples (channel 0); a note-on at the first sample when asked.
    std::vector<float> play (int n, bool note_on = false)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (harness->numChannels(), block);
        for (int done = 0; done < n; done += block)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            if (note_on && done == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            harness->process (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        return out;
    }

    // Amplitude of each slot's partial over the window.
    std::array<double, 4> slot_levels (const std::vector<float>& out, int from, int to) const
    {
        std::array<double, 4> levels {};
        for (int k = 0; k < 4; ++k)
            levels[(size_t) k] = amplitude_at (out, from, to, 220.0 * (k + 1), rate);
        return levels;
    }

    std::unique_ptr<lumivane::test::ProcessorHarness> harness;
};

// The levels of the four slots a note sounds with at a grid position.
std::array<double, 4> levels_at (double x, double y, const std::map<juce::String, float>& settings = {})
{
    SoundProcessor s;
    s.position (x, y);
    for (const auto& [id, value] : settings)
        s.set (id, value);
    const auto out = s.play (24576, true);
    return s.slot_levels (out, 8192, 24576);
}
} // namespace

// Each corner of the 2 x 2 grid sounds its own slot alone; the centre sounds all four, each at a
// quarter (-12.04 dB) of its level alone.
TEST (ProcessorSound, GridCornersAndCentre)
{
    const struct
    {
        double x, y;
        int slot;
    } corners[] = { { -1, -1, 2 }, { 1, 1, 3 }, { -1, 1, 1 }, { 1, -1, 4 } };

    std::array<double, 4> solo {};
    for (const auto& c : corners)
    {
        const auto levels = levels_at (c.x, c.y);
        const double own = levels[(size_t) (c.slot - 1)];
        EXPECT_GT (own, 0.01) << "slot " << c.slot;
        for (int k = 1; k <= 4; ++k)
        {
            if (k != c.slot)
            {
                EXPECT_LT (db (levels[(size_t) (k - 1)] / own), -60.0) << "slot " << k << " at the corner of slot " << c.slot;
            }
        }
        solo[(size_t) (c.slot - 1)] = own;
    }

    const auto centre = levels_at (0, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (db (centre[(size_t) k] / solo[(size_t) k]), -12.04, 0.1) << "slot " << k + 1;
}

// In a 1 x 2 grid y runs from slot 2 (y = -1) to slot 1 (y = +1).
TEST (ProcessorSound, OneByTwoGridFollowsY)
{
    for (const auto& [y, slot] : { std::pair { -1.0, 2 }, std::pair { 1.0, 1 } })
    {
        const auto levels = levels_at (0, y, { { "morph linear", 2.0f } });
        const double own = levels[(size_t) (slot - 1)];
        EXPECT_GT (own, 0.01) << y;
        for (int k = 1; k <= 4; ++k)
        {
            if (k != slot)
            {
                EXPECT_LT (db (levels[(size_t) (k - 1)] / own), -60.0) << "slot " << k << " at y " << y;
            }
        }
    }
}

// A node gain of -12 dB silences its node; the others sound on.
TEST (ProcessorSound, NodeGainOfMinusTwelveSilencesTheNode)
{
    const auto open = levels_at (0, 0);
    const auto muted = levels_at (0, 0, { { "model2_amp", -1.0f } });
    EXPECT_LT (muted[1], open[1] * 1e-4);
    for (int k : { 0, 2, 3 })
        EXPECT_NEAR (db (muted[(size_t) k] / open[(size_t) k]), 0.0, 0.1) << "slot " << k + 1;
}

// The four levels reach the display: each node's level follows its own weight.
TEST (ProcessorSound, DisplayLevelsFollowTheirOwnNodes)
{
    SoundProcessor s;
    s.position (-1, -1);   // slot 2, node (0, 0), alone; every other node silenced
    for (const char* id : { "model1_amp", "model3_amp", "model4_amp" })
        s.set (id, -1.0f);
    s.play (8192, true);
    auto& voice = s.processor().getSynth().getInstrument().getVoiceManager();
    float levels[4] {};
    bool found = false;
    for (int v = 0; v < 16 && ! found; ++v)
    {
        auto* synthVoice = &voice.getVoice (v);
        if (synthVoice->getNodeLevel (3) <= 0)
            continue;
        for (int k = 0; k < 4; ++k)
            levels[k] = synthVoice->getNodeLevel (k);
        found = true;
    }
    ASSERT_TRUE (found);
    EXPECT_NEAR (levels[3], 0.25f, 0.01f) << "node (0, 0): its own RMS with its own weight";
    EXPECT_EQ (levels[0], 0.0f);
    EXPECT_EQ (levels[1], 0.0f);
    EXPECT_EQ (levels[2], 0.0f);
}

// A held note sounds on across a source change on another slot, a morph-mode change and a reload
// of the sources: none of them restarts or silences it.
TEST (ProcessorSound, HeldNoteSurvivesSourceModeAndReloadChanges)
{
    SoundProcessor s;
    s.position (-1, -1);   // slot 2 sounds at 440 Hz
    const auto start = s.play (12288, true);
    const double before = amplitude_at (start, 4096, 12288, 440.0, rate);
    ASSERT_GT (before, 0.01);

    const std::function<void()> changes[] = {
        [&] { s.set_source (1, "/Sound/Series"); },
        [&] { s.set ("morph linear", 2.0f); },   // 1 x 2: y = -1 is still slot 2
        [&] { s.processor().refreshSourceModels(); },
        [&] { s.set ("morph linear", 0.0f); },
        [&] { s.set_source (2, "/Sound/Harmonic 2"); },   // the same set again
    };
    int step = 0;
    for (const auto& change : changes)
    {
        change();
        const auto out = s.play (8192);
        for (int from = 0; from + 1024 <= 8192; from += 1024)
            EXPECT_GT (rms (out, from, from + 1024), 0.5 * before / std::sqrt (2.0)) << "change " << step << " window " << from;
        EXPECT_NEAR (db (amplitude_at (out, 2048, 8192, 440.0, rate) / before), 0.0, 0.5) << "change " << step;
        ++step;
    }
}
