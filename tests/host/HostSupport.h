// What every host test needs: the built bundle, a host that creates instances of it, and the
// plug-in's own state block inside the host's state.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace lumivane::host
{
inline juce::File bundle() { return juce::File (LUMIVANE_VST3_BUNDLE); }

struct Host
{
    Host()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        if (! found.isEmpty())
            description = *found.getFirst();
        descriptionCount = found.size();
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double rate = 44100.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    int descriptionCount = 0;
};

// The plug-in's own state block, as the component wrote it into the host's state.
inline juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

inline void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

inline std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& component)
{
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}
} // namespace lumivane::host
