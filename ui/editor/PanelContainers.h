#pragma once

#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/ParameterRange.h"

#include <functional>
#include <memory>
#include <vector>

namespace quarn
{
class V2Arp;
class V2EffectsPanel1;
class V2EffectsPanel2;
class V2EffectsRack;
class V2Filter;
class V2Fretless;
class V2LoopPlayer;
class V2Master;
class V2ModMatrix;
class V2Morph;
class V2Scope;
class V2Sources;
class V2Voices;

// A plain opaque background: the parent of a container's tab buttons.
class V2SimplePanel : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

// The tab buttons of one container: radio group 1, the first tab on and connected below, the
// others connected as the container asks. Each click runs the container's handler with the tab's
// index; the handler reads the tab's own state, so a tab that is turned off hides its panels
// before the newly selected one shows its own.
class V2TabColumn
{
public:
    // The tabs are added to parent and configured through owner.
    V2TabColumn (const juce::StringArray& names, V2ComponentHelper& owner, juce::Component& parent, int connectedEdgesOfLaterTabs,
                 std::function<void (int index)> onTabClicked);
    ~V2TabColumn();

    int size() const { return (int) tabs.size(); }
    juce::TextButton& operator[] (int index) const { return *tabs[(size_t) index]; }
    bool isOn (int index) const { return tabs[(size_t) index]->getToggleState(); }

    // Tab 0 at (x, y, width, height), each further tab 2 pixels under the one before.
    void place (int x, int y, int width, int height);

private:
    LookAndFeel::V2Button look;
    std::vector<std::unique_ptr<juce::TextButton>> tabs;

    JUCE_DECLARE_NON_COPYABLE (V2TabColumn)
};

// The main panels that the top panel and the combined panel share, beside their tab column: the
// sources, filter, master, voices, morph and voice-scope panels. The column has a dark line at its
// right; the band draws its bottom, left and right edges over its panels.
class V2MainPanelsBand : public V2ComponentHelper
{
public:
    ~V2MainPanelsBand() override;

    // The sources panel's four source selectors.
    void addSourcesRangeListener (V2SourcesRange::Listener* listener);
    void removeSourcesRangeListener (V2SourcesRange::Listener* listener);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    V2SimplePanel& getTabColumn() const { return *tabColumn; }
    V2Sources& getSources() const { return *sources; }
    V2Filter& getFilter() const { return *filter; }
    V2Master& getMaster() const { return *master; }
    V2Voices& getVoices() const { return *voices; }
    V2Morph& getMorph() const { return *morph; }
    V2Scope& getScope() const { return *scope; }

protected:
    // Makes the panels, the morph panel hidden.
    V2MainPanelsBand (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    // The tab column with its tabs, made after every panel so that it lies above them.
    void addTabs (const juce::StringArray& names, int connectedEdgesOfLaterTabs);
    virtual void tabClicked (int index) = 0;

    std::unique_ptr<V2Sources> sources;
    std::unique_ptr<V2Filter> filter;
    std::unique_ptr<V2Master> master;
    std::unique_ptr<V2Voices> voices;
    std::unique_ptr<V2Morph> morph;
    std::unique_ptr<V2Scope> scope;
    std::unique_ptr<V2SimplePanel> tabColumn;
    std::unique_ptr<V2TabColumn> tabs;

    JUCE_DECLARE_NON_COPYABLE (V2MainPanelsBand)
};

// The upper band of the plug-in layout: the tabs "MAIN" and "MORPH" beside the sources panel,
// and on the right half either the filter, master, voice scope and voices panels or the morph
// panel.
class V2TopPanel : public V2MainPanelsBand
{
public:
    static const juce::StringArray tabNames;
    enum Tab
    {
        mainTab,
        morphTab
    };

    V2TopPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    void resized() override;

    juce::TextButton& getTab (Tab tab) const { return (*tabs)[tab]; }

private:
    void tabClicked (int index) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2TopPanel)
};

// The band of the arpeggiator and the effects: "ARP" and "EFFECTS" (the scrolling rack) in the
// plug-in layout, "ARP", "FX 1" and "FX 2" (two pages of two effects) in the keyboard layout.
class V2SubPanel : public V2ComponentHelper
{
public:
    V2SubPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2SubPanel() override;

    // Also shows or hides the arpeggiator page, whichever tab is selected.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    const std::vector<juce::String>& getTabNames() const { return tabNames; }
    juce::TextButton& getTab (int index) const { return (*tabs)[index]; }
    int getNumTabs() const { return tabs->size(); }
    V2Arp& getArp() const { return *arp; }
    // Null in the keyboard layout.
    V2EffectsRack* getEffectsRack() const { return effectsRack.get(); }
    // Null outside the keyboard layout.
    V2EffectsPanel1* getEffectsPanel1() const { return effectsPanel1.get(); }
    V2EffectsPanel2* getEffectsPanel2() const { return effectsPanel2.get(); }

private:
    void tabClicked (int index);

    std::unique_ptr<V2TabColumn> tabs;
    std::unique_ptr<V2Arp> arp;
    std::unique_ptr<V2EffectsRack> effectsRack;
    std::unique_ptr<V2EffectsPanel1> effectsPanel1;
    std::unique_ptr<V2EffectsPanel2> effectsPanel2;
    std::vector<juce::String> tabNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2SubPanel)
};

// The frame of the modulation-matrix page.
class V2BottomPanel : public V2ComponentHelper
{
public:
    V2BottomPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2BottomPanel() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    V2ModMatrix& getModMatrix() const { return *modMatrix; }

private:
    std::unique_ptr<V2ModMatrix> modMatrix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2BottomPanel)
};

// The one band of the keyboard layout: the tabs "MAIN", "MORPH", "MOD", "ARP/FX" and "NOTES"
// switch between the main panels, the morph panel, the modulation page, the arpeggiator and
// effects pages, and the keyboard settings with the loop player (standalone program only).
//
// Where the sources panel's selectors need more than the left half (a tall band), the sources
// panel and the keyboard settings widen to fit them and the right-hand panels move over: the
// voice scope and the loop player's column give way, and "MORPH" takes everything right of the
// tabs.
class V2CombinedTopPanel : public V2MainPanelsBand
{
public:
    static const juce::StringArray tabNames;
    enum Tab
    {
        mainTab,
        morphTab,
        modTab,
        arpFxTab,
        notesTab
    };

    V2CombinedTopPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2CombinedTopPanel() override;

    void resized() override;

    // True when the last layout widened the sources panel.
    bool isWidened() const { return widened; }

    juce::TextButton& getTab (Tab tab) const { return (*tabs)[tab]; }
    // Null unless the program runs as the standalone application.
    V2LoopPlayer* getLoopPlayer() const { return loopPlayer.get(); }
    V2BottomPanel& getBottomPanel() const { return *bottomPanel; }
    V2SubPanel& getSubPanel() const { return *subPanel; }
    V2Fretless& getKeyboardSettings() const { return *keyboardSettings; }

private:
    void tabClicked (int index) override;

    std::unique_ptr<V2LoopPlayer> loopPlayer;
    std::unique_ptr<V2BottomPanel> bottomPanel;
    std::unique_ptr<V2SubPanel> subPanel;
    std::unique_ptr<V2Fretless> keyboardSettings;
    bool widened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2CombinedTopPanel)
};
} // namespace quarn
