#pragma once

#include "core/ParameterChoices.h"
#include "core/ParameterRegistration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace quarn::test
{
// The smallest processor a parameter tree can be built on.
class TreeHostProcessor final : public juce::AudioProcessor
{
public:
    TreeHostProcessor() : juce::AudioProcessor (BusesProperties()) {}

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "parameter test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// A processor with its undo manager and parameter tree, as the real processor holds them.
struct TreeHost
{
    TreeHostProcessor processor;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree { processor, &undoManager };

    // Host order of the registered ids.
    juce::StringArray registeredIds() const
    {
        juce::StringArray ids;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->paramID);
        return ids;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        auto* p = tree.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *p;
    }

    // Sets a plain value the way a control or host does.
    void set (const juce::String& id, float plainValue) const
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float plainValue (const juce::String& id) const
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }
};

// The four source slots with the range and text the core gives them.
inline void declareSourceSlots (juce::AudioProcessorValueTreeState& tree)
{
    const char* names[] = { "Source A", "Source B", "Source C", "Source D" };
    for (size_t slot = 0; slot < ParameterChoices::sourceSlotIds.size(); ++slot)
        declareParameter (tree, { .id = ParameterChoices::sourceSlotIds[slot],
                                  .name = names[slot],
                                  .range = { 0.0f, 65535.0f, 1.0f },
                                  .defaultValue = 0.0f,
                                  .text = TextConversions::choice (ParameterChoices::sourceModelChoices, ChoiceOverflow::empty),
                                  .isAutomatable = false });
}

// A content library in a temporary folder (under the test home): factory category folders under "factory/sources",
// the user's own sources in "user/sources". Installed as the source provider while it lives.
class TemporaryContentLibrary
{
public:
    TemporaryContentLibrary()
        : root (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                    .getNonexistentChildFile ("lumivane-parameters", {}, false))
    {
        factorySources().createDirectory();
        userSources().createDirectory();
        ParameterChoices::setSourceFileProvider ([this] (bool) { return scan(); });
    }

    ~TemporaryContentLibrary()
    {
        ParameterChoices::setSourceFileProvider ({});
        ParameterChoices::rebuildDynamicChoiceLists();
        root.deleteRecursively();
    }

    juce::File factorySources() const { return root.getChildFile ("factory").getChildFile ("sources"); }
    juce::File userSources() const { return root.getChildFile ("user").getChildFile ("sources"); }

    juce::File addFactorySource (const juce::String& category, const juce::String& fileName) const
    {
        auto file = factorySources().getChildFile (category).getChildFile (fileName);
        file.create();
        return file;
    }

    juce::File addUserSource (const juce::String& fileName) const
    {
        auto file = userSources().getChildFile (fileName);
        file.create();
        return file;
    }

    // The library's order: factory categories sorted, then the user folder; files sorted naturally.
    juce::Array<juce::File> scan() const
    {
        juce::Array<juce::File> result;
        auto categories = factorySources().findChildFiles (juce::File::findDirectories, false);
        sortNaturally (categories);
        for (const auto& category : categories)
            addSourcesIn (category, result);
        addSourcesIn (userSources(), result);
        return result;
    }

private:
    static void sortNaturally (juce::Array<juce::File>& files)
    {
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    }

    static void addSourcesIn (const juce::File& folder, juce::Array<juce::File>& result)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.smset");
        sortNaturally (files);
        result.addArray (files);
    }

    juce::File root;
};
} // namespace quarn::test
