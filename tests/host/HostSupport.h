// What every host test needs: the built bundle, a host that creates instances of it, and the
// plug-in's own state block inside the host's state.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumivane::host
{
inline juce::File bundle() { return juce::File (LUMIVANE_VST3_BUNDLE); }

// Gives the plug-in a home and content roots of its own below home, with the factory archive the
// bundle ships unpacked into the factory root, as its installer leaves a machine: fresh instances
// then sound with the sources their default plan names. Call before the first instance.
inline bool useOwnContentRoots (const juce::File& home)
{
    home.deleteRecursively();
    if (! home.createDirectory())
        return false;

    const auto set = [&home] (const char* name, const juce::String& below) {
        setenv (name, home.getChildFile (below).getFullPathName().toRawUTF8(), 1);
    };
    set ("HOME", {});
    set ("XDG_DATA_HOME", ".local/share");
    set ("XDG_CONFIG_HOME", ".config");
    set ("LUMIVANE_FACTORY_ROOT", "factory");
    set ("LUMIVANE_USER_ROOT", "user");

    juce::ZipFile archive (bundle().getChildFile ("Contents/Resources/Lumivane Studio.zip"));
    return archive.getNumEntries() > 0 && archive.uncompressTo (home.getChildFile ("factory"), false).wasOk();
}

// The plug-in's factory content root (the host test's main points it into the build tree).
inline juce::File factoryRoot() { return juce::File (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_FACTORY_ROOT", {})); }

// Unpacks the factory sources of the archive shipped in the bundle into the factory root, as the
// plug-in's installer does; with names given, only those files ("Sine.smset"), after removing
// the sources already there. False when the archive is missing or an entry does not unpack.
inline bool installFactorySources (const juce::StringArray& only = {})
{
    const auto sources = factoryRoot().getChildFile ("sources");
    sources.deleteRecursively();

    juce::ZipFile zip (bundle().getChildFile ("Contents/Resources/Lumivane Studio.zip"));
    int installed = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto name = zip.getEntry (i)->filename;
        if (! name.startsWith ("sources/") || (! only.isEmpty() && ! only.contains (name.fromLastOccurrenceOf ("/", false, false))))
            continue;
        if (zip.uncompressEntry (i, factoryRoot(), true).failed())
            return false;
        ++installed;
    }
    return installed > 0 && (only.isEmpty() || installed == only.size());
}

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

// The instance's parameter of that name, as a host's generic editor lists it; fails the test
// when there is none.
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// The text the instance's saved state stores for the parameter id; empty when it stores none.
inline juce::String stateValue (juce::AudioPluginInstance& instance, const char* id)
{
    if (auto document = documentOf (componentState (instance)))
        for (auto* param : document->getChildWithTagNameIterator ("param"))
            if (param->getStringAttribute ("id") == id)
                return param->getStringAttribute ("value");
    return {};
}

// The instance's state block with some parameters' texts replaced; empty when it has none.
inline juce::MemoryBlock stateWith (juce::AudioPluginInstance& instance, std::initializer_list<std::pair<const char*, const char*>> values)
{
    auto document = documentOf (componentState (instance));
    if (document == nullptr)
        return {};
    for (auto* param : document->getChildWithTagNameIterator ("param"))
        for (const auto& [id, text] : values)
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", text);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*document, state);
    return state;
}
} // namespace lumivane::host
