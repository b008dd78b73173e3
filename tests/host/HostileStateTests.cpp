// Host states that once crashed or hung the program, restored through the built VST3: a carried
// user model with a frame step of 1e-30 ms, a processing instruction, an archive entry whose name
// is not UTF-8. Each restore returns, and a note played afterwards gives finite samples only.

#include "HostSupport.h"
#include "support/RawZip.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace lumivane::host;

namespace
{
// The engine's tagged layout, written by hand: this program does not link the engine.
struct Tagged
{
    std::string bytes;

    Tagged& str (const std::string& s) { bytes += s; bytes += '\0'; return *this; }
    Tagged& i32 (std::int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            bytes += (char) ((std::uint32_t) v >> (8 * k) & 0xff);
        return *this;
    }
    Tagged& header (const std::string& type) { bytes += 'T'; str (type); bytes += 'V'; return i32 (140); }
    Tagged& begin (const std::string& name) { bytes += 'B'; return str (name); }
    Tagged& end() { bytes += 'E'; return *this; }
    Tagged& f (const std::string& name, float v)
    {
        std::int32_t bits;
        std::memcpy (&bits, &v, 4);
        bytes += 'f';
        return str (name).i32 (bits);
    }
    Tagged& i (const std::string& name, std::int32_t v) { bytes += 'i'; return str (name).i32 (v); }
    Tagged& s (const std::string& name, const std::string& v) { bytes += 's'; return str (name).str (v); }
    Tagged& u16 (const std::string& name, const std::vector<std::uint16_t>& values)
    {
        bytes += '6';
        str (name).i32 ((std::int32_t) values.size());
        for (auto v : values)
            bytes += (char) (v & 0xff), bytes += (char) (v >> 8);
        return *this;
    }
    Tagged& blob (const std::string& name, const std::string& data)
    {
        bytes += 'O';
        str (name).i32 ((std::int32_t) data.size()).str ("key-" + std::to_string (data.size()));
        bytes += data;
        return *this;
    }
    std::string z() { return bytes + 'Z'; }
};

// A set of one looped wave: one partial at 440 Hz, half scale, frames frameStepMs apart.
std::string sampleSet (float frameStepMs)
{
    Tagged model;
    model.header ("VedudIzura::Audio").begin ("header").f ("mix_freq", 48000.0f).f ("frame_size_ms", 40.0f).f ("frame_step_ms", frameStepMs)
        .f ("fundamental_freq", 440.0f).i ("zeropad", 4).i ("end", 39).i ("loop_type", 1).i ("loop_start", 1).i ("loop_end", 38)
        .i ("frame_count", 40).i ("sample_count", 19200).end();
    for (int frame = 0; frame < 40; ++frame)
        model.begin ("frame").u16 ("noise", std::vector<std::uint16_t> (32, 0)).u16 ("freqs", { 18000 }).u16 ("mags", { 32382 }).u16 ("phases", {}).end();

    Tagged set;
    set.header ("VedudIzura::WavSet").s ("name", "Carried").s ("short_name", "Carried").begin ("wave").i ("midi_note", 69).i ("channel", 0)
        .i ("velocity_range_min", 0).i ("velocity_range_max", 127).s ("path", "").blob ("audio", model.z()).end();
    return set.z();
}

juce::String userModelText (const std::string& entryName, const std::string& data)
{
    return lumivane::fixtures::rawZip ({ { entryName, data } }).toBase64Encoding();
}

// The plug-in's state block around a document text.
juce::MemoryBlock stateOf (const juce::String& document)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) document.getNumBytesAsUTF8() + 1);
    out.write (document.toRawUTF8(), document.getNumBytesAsUTF8() + 1);
    return out.getMemoryBlock();
}

juce::String carrying (const juce::String& sourceName, const juce::String& modelText)
{
    return "<lumivane2_preset version=\"1.0\" name=\"Carried\"><param id=\"model1\" value=\"/sources/" + sourceName + "\"/>"
           "<param id=\"model2\" value=\"/sources/" + sourceName + "\"/><param id=\"model3\" value=\"/sources/" + sourceName + "\"/>"
           "<param id=\"model4\" value=\"/sources/" + sourceName + "\"/><models><user_model name=\"" + sourceName + "\">" + modelText
           + "</user_model></models></lumivane2_preset>";
}

// Idles half a second at real-time pace, as a host does between restoring a state and playing
// (the sources a state names reach the voices a little later), then plays a note for a while;
// the loudest sample, or NaN when one was not finite.
float playNote (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 256);
    float peak = 0.0f;
    for (int block = -94; block < 60; ++block)
    {
        if (block < 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        buffer.clear();
        juce::MidiBuffer midi;
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 0);
        if (block == 50)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);
        instance.processBlock (buffer, midi);
        for (int c = 0; c < instance.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float s = buffer.getSample (c, i);
                if (! std::isfinite (s))
                    return std::numeric_limits<float>::quiet_NaN();
                peak = std::max (peak, std::abs (s));
            }
    }
    instance.releaseResources();
    return peak;
}
} // namespace

TEST (Vst3HostHostileState, RestoresBrokenStatesWithoutCrashHangOrNonFiniteSamples)
{
    Host host;
    const std::string brokenName = std::string ("Broken") + '\xF0';  // a lead byte at the end
    const struct
    {
        const char* what;
        juce::String document;
    } cases[] = {
        { "a carried model with a frame step of 1e-30 ms", carrying ("Tiny Step", userModelText ("Tiny Step.smset", sampleSet (1e-30f))) },
        { "a processing instruction", "<lumivane2_preset version=\"1.0\"><param id=\"MASTER level\" value=\"-3.00 dB\"/><?p?>x</lumivane2_preset>" },
        { "an archive entry whose name is not UTF-8",
          carrying ("Broken", userModelText (brokenName, sampleSet (10.0f))) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = host.create (48000.0, 256);
        ASSERT_NE (instance, nullptr);
        setComponentState (*instance, stateOf (c.document));
        const float peak = playNote (*instance);
        EXPECT_TRUE (std::isfinite (peak));
    }
}

// The same road with a model that is fine: the carried source is unpacked and played.
TEST (Vst3HostHostileState, ACarriedModelThatIsFinePlays)
{
    Host host;
    auto instance = host.create (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    setComponentState (*instance, stateOf (carrying ("Fine Step", userModelText ("Fine Step.smset", sampleSet (10.0f)))));
    EXPECT_GT (playNote (*instance), 0.01f);
}
