#pragma once

#include "ui/toolkit/ComponentHelper.h"

#include <memory>

namespace quarn
{
class V2Filter;
class V2Master;
class V2Morph;
class V2PresetRange;
class V2Scope;
class V2Sources;
class V2Voices;

// The content of both layouts: a strip with the program's name and the preset selector over two
// bands of panels, the sources, filter, master, voice scope and voices panels in the upper band
// and the morph panel in the lower one.
class V2ContentPanel : public V2ComponentHelper
{
public:
    V2ContentPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2ContentPanel() override;

    void setPresetEditorVisible (bool) {}
    void openSourceFile (const juce::URL&) {}

    V2PresetRange& getPresetSelector() { return *presetSelector; }
    V2Sources& getSources() { return *sources; }
    V2Filter& getFilter() { return *filter; }
    V2Master& getMaster() { return *master; }
    V2Scope& getScope() { return *scope; }
    V2Voices& getVoices() { return *voices; }
    V2Morph& getMorph() { return *morph; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<V2PresetRange> presetSelector;
    std::unique_ptr<V2Sources> sources;
    std::unique_ptr<V2Filter> filter;
    std::unique_ptr<V2Master> master;
    std::unique_ptr<V2Voices> voices;
    std::unique_ptr<V2Morph> morph;
    std::unique_ptr<V2Scope> scope;
};

// The standalone program's keyboard layout.
class V2StandaloneComponent : public V2ContentPanel
{
public:
    using V2ContentPanel::V2ContentPanel;

    void setKeyboardRenderingActive (bool) {}
};

// The plug-in's layout, also the standalone program's when started with "--no-keyboard".
class V2PluginComponent : public V2ContentPanel
{
public:
    using V2ContentPanel::V2ContentPanel;
};
} // namespace quarn
