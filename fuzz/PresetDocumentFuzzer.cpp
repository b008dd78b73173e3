// Feeds arbitrary bytes to the preset document's parser and loader, as a preset file and as a
// host state block, on one long-lived processor.

#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
TavorineAudioProcessor* processor = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Everything the loader may write stays in a throw-away folder.
    const auto home = std::string ("/tmp/lumivane-fuzz-") + std::to_string (getpid());
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("LUMIVANE_FACTORY_ROOT", (home + "/factory").c_str(), 1);
    setenv ("LUMIVANE_USER_ROOT", (home + "/user").c_str(), 1);

    // Initialised for the life of the process and never shut down: the fuzzer ends with exit().
    juce::initialiseJuce_GUI();
    processor = new TavorineAudioProcessor();
    processor->prepareToPlay (48000.0, 256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    if (auto document = PresetDocument::parse (text))
        processor->loadStateFromXml (*document);

    processor->setStateInformation (data, (int) size);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                abort();
    return 0;
}
