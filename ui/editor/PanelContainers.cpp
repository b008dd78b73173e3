/*
 * Groups the editor's panels into tabbed containers, for a layout with separate bands and for one
 * band that holds everything. A click on a tab goes from V2TabColumn to the container's
 * tabClicked, which shows or hides panels by a table of tab bits; resized then gives them their
 * places. Containers pass referenceHeight down before they set a panel's bounds, since a panel may
 * read it while laying itself out. V2MainPanelsBand owns the shared panels but no tabs until a
 * derived constructor calls addTabs, and its paint relies on them.
 */
#include "ui/editor/PanelContainers.h"

#include "keyboard/KeyboardSettingsPanel.h"
#include "ui/editor/FilterPanel.h"
#include "ui/editor/MasterPanel.h"
#include "ui/editor/MorphPanel.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/ScopePanel.h"
#include "ui/editor/SourcesPanel.h"
#include "ui/editor/VoicesPanel.h"
#include "ui/panels/Arp.h"
#include "ui/panels/EffectsPanels.h"
#include "ui/panels/LoopPlayer.h"
#include "ui/panels/ModMatrix.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
namespace
{
    // One id serves all the columns: JUCE groups radio buttons among children of the same parent,
    // and each column's tabs have a parent of their own.
    constexpr int tabRadioGroup = 1;
    constexpr int onTop = juce::Button::ConnectedOnTop;
    constexpr int onTopAndBottom = juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;

    // Creates a panel and adds it to the parent, which only refers to it: the returned pointer is
    // the owner. With visible false the panel stays hidden until a tab shows it.
    template <typename Panel>
    std::unique_ptr<Panel> addPanel (juce::Component& parent, TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor,
                                     bool visible = true)
    {
        auto panel = std::make_unique<Panel> (editor, processor);
        if (visible)
            parent.addAndMakeVisible (*panel);
        else
            parent.addChildComponent (*panel);
        return panel;
    }

    // The tab width and the tab height for a container of height h, a tab being at most 40 high.
    int tabWidth (int w) { return (int) ((double) (w / 2) * 0.12); }
    // With a divisor of 7, a container 210 high gives tabs of 30, and one 350 high gives 50, cut
    // to 40.
    int tabHeight (int h, int divisor) { return juce::jmin (h / divisor, 40); }

    // The dark line between a tab column and the panels beside it.
    void paintTabSeparator (juce::Graphics& g, int x, int h)
    {
        g.setColour (getThemeColour ("black"));
        // The line is two pixels thick and centred on x, so it covers one pixel to each side.
        g.drawLine ((float) x, 0.0f, (float) x, (float) h, 2.0f);
    }

    // Sets each panel's visibility to (on and the panel belongs to the tab); belongs holds a
    // bit per tab.
    void showPanelsOfTab (std::initializer_list<std::pair<juce::Component*, int>> panels, int tab, bool on)
    {
        // A panel with the bits 1 << 2 shows for tab 2, as 4 & 4 is not 0, and hides for tab 1, as
        // 4 & 2 is. With on false the whole list is hidden. Panels that this layout did not create
        // are null and skipped.
        for (const auto& [panel, belongs] : panels)
            if (panel != nullptr)
                panel->setVisible (on && (belongs & (1 << tab)) != 0);
    }
} // namespace

//==============================================================================
void V2SimplePanel::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

//==============================================================================
V2TabColumn::V2TabColumn (const juce::StringArray& names, V2ComponentHelper& owner, juce::Component& parent, int laterEdges,
                          std::function<void (int)> onTabClicked)
    : look (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    for (int i = 0; i < names.size(); ++i)
    {
        auto tab = std::make_unique<juce::TextButton> (names[i]);
        tab->setLookAndFeel (&look);
        tab->setButtonText (names[i]);
        tab->setClickingTogglesState (true);
        tab->setToggleState (i == 0, juce::dontSendNotification);
        // In a JUCE radio group the tab that goes off reports a click as well, before the one that
        // goes on. That is why tabClicked asks isOn: the first call hides the old tab's panels,
        // the second shows the new ones, including those the two tabs share.
        tab->onClick = [onTabClicked, i] { onTabClicked (i); };
        parent.addAndMakeVisible (*tab);
        tabs.push_back (std::move (tab));
    }

    // The first tab is joined only to the one below it. The edges of the later ones are the
    // owner's choice.
    for (size_t i = 0; i < tabs.size(); ++i)
        owner.configureToggleButton (*tabs[i], tabRadioGroup, i == 0, i == 0 ? juce::Button::ConnectedOnBottom : laterEdges);
}

// The look is a member of this column, so the tabs let go of it before they are deleted, last tab
// first.
V2TabColumn::~V2TabColumn()
{
    for (auto& tab : tabs)
        tab->setLookAndFeel (nullptr);
    while (! tabs.empty())
        tabs.pop_back();
}

void V2TabColumn::place (int x, int y, int width, int height)
{
    for (auto& tab : tabs)
    {
        tab->setBounds (x, y, width, height);
        // Two pixels of gap: a tab at y = 4 and 40 high puts the next one at 46.
        y = tab->getBottom() + 2;
    }
}

//==============================================================================
V2MainPanelsBand::V2MainPanelsBand (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    sources = addPanel<V2Sources> (*this, editor, processor);
    filter = addPanel<V2Filter> (*this, editor, processor);
    master = addPanel<V2Master> (*this, editor, processor);
    voices = addPanel<V2Voices> (*this, editor, processor);
    morph = addPanel<V2Morph> (*this, editor, processor);
    // MAIN is the tab that starts lit, so the morph panel starts hidden.
    morph->setVisible (false);
    scope = addPanel<V2Scope> (*this, editor, processor);
}

V2MainPanelsBand::~V2MainPanelsBand()
{
    // The panels go before the tabs, and the tabs before the column component that is their
    // parent.
    scope.reset();
    morph.reset();
    voices.reset();
    master.reset();
    filter.reset();
    sources.reset();
    tabs.reset();
    tabColumn.reset();
}

// Called once from the derived constructor, which knows the tab names. The tabs report to
// tabClicked, which each derived band answers with its own table, and paint and resized use the
// column without a null check.
void V2MainPanelsBand::addTabs (const juce::StringArray& names, int connectedEdgesOfLaterTabs)
{
    tabColumn = std::make_unique<V2SimplePanel>();
    tabColumn->setOpaque (true);
    addAndMakeVisible (*tabColumn);
    tabs = std::make_unique<V2TabColumn> (names, *this, *tabColumn, connectedEdgesOfLaterTabs, [this] (int i) { tabClicked (i); });
}

void V2MainPanelsBand::addSourcesRangeListener (V2SourcesRange::Listener* listener) { sources->addSourcesRangeListener (listener); }
void V2MainPanelsBand::removeSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    sources->removeSourcesRangeListener (listener);
}

void V2MainPanelsBand::paint (juce::Graphics& g)
{
    g.fillAll (getThemeColour ("componentBackground"));
    paintTabSeparator (g, tabColumn->getRight(), panelHeight);
}

// Drawn after the children, because the panels would otherwise cover the edges.
void V2MainPanelsBand::paintOverChildren (juce::Graphics& g) { paintEdges (g, bottomEdge | leftEdge | rightEdge); }

//==============================================================================
const juce::StringArray V2TopPanel::tabNames { "MAIN", "MORPH" };

V2TopPanel::V2TopPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2MainPanelsBand (e, p)
{
    scope->toFront (false);
    addTabs (tabNames, onTop);
}

void V2TopPanel::tabClicked (int index)
{
    // One bit per tab. The sources belong to both tabs, so only the right half changes.
    constexpr int main = 1 << mainTab, morphing = 1 << morphTab;
    showPanelsOfTab ({ { sources.get(), main | morphing },
                       { filter.get(), main },
                       { master.get(), main },
                       { voices.get(), main },
                       { scope.get(), main },
                       { morph.get(), morphing } },
                     index, tabs->isOn (index));
    // The false raises the scope above its siblings without giving it the keyboard focus.
    scope->toFront (false);
}

void V2TopPanel::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight;
    const int bw = tabWidth (w), bh = tabHeight (h, 7);

    // These four are half as high as the band but get its full height as their reference. It is
    // set before setBounds, which can run a panel's own resized at once.
    for (auto* panel : { static_cast<V2ComponentHelper*> (filter.get()), static_cast<V2ComponentHelper*> (master.get()),
                         static_cast<V2ComponentHelper*> (scope.get()), static_cast<V2ComponentHelper*> (voices.get()) })
        panel->referenceHeight = h;

    tabColumn->setBounds (0, 0, bw + 2 * spacingX, h);
    tabs->place (spacingX, spacingY, bw, bh);
    // With w = 1000 and spacingX = 10 a tab is 500 * 0.12 = 60 wide and ends at 70, the column
    // ends at 80 and the panels start at 90.
    const int x0 = (*tabs)[mainTab].getRight() + 2 * spacingX;

    // The sources fill the left half beside the tabs. The right half is a grid of four quarters,
    // filter and master above scope and voices, and the morph panel covers that whole grid when
    // its tab is on.
    sources->setBounds (x0, 0, w / 2 - x0, h);
    filter->setBounds (w / 2, 0, w / 4, h / 2);
    master->setBounds (w / 2 + w / 4, 0, w / 4, h / 2);
    scope->setBounds (w / 2, h / 2, w / 4, h / 2);
    voices->setBounds (w / 2 + w / 4, h / 2, w / 4, h / 2);
    morph->setBounds (w / 2, 0, w / 2, h);
}

//==============================================================================
V2SubPanel::V2SubPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    arp = addPanel<V2Arp> (*this, editor, processor);

    // The keyboard layout splits the effects over two tabs, the other keeps them in one rack. The
    // pointers of the variant not made stay null, so code that walks over the pages has to check.
    // No editor means the rack.
    const bool keyboardLayout = editor != nullptr && editor->hasKeyboardLayout();
    if (keyboardLayout)
    {
        tabNames = { "ARP", "FX 1", "FX 2" };
        effectsPanel1 = addPanel<V2EffectsPanel1> (*this, editor, processor, false);
        effectsPanel2 = addPanel<V2EffectsPanel2> (*this, editor, processor, false);
    }
    else
    {
        tabNames = { "ARP", "EFFECTS" };
        effectsRack = addPanel<V2EffectsRack> (*this, editor, processor, false);
    }

    juce::StringArray names;
    for (const auto& name : tabNames)
        names.add (name);
    // The tabs are children of the sub panel itself, without a column component as in the main
    // bands.
    tabs = std::make_unique<V2TabColumn> (names, *this, *this, keyboardLayout ? onTopAndBottom : onTop, [this] (int i) { tabClicked (i); });
}

V2SubPanel::~V2SubPanel()
{
    effectsPanel2.reset();
    effectsPanel1.reset();
    effectsRack.reset();
    arp.reset();
    tabs.reset();
    tabNames.clear();
}

void V2SubPanel::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    arp->setVisible (shouldBeVisible);
}

void V2SubPanel::tabClicked (int index)
{
    // The rack and the first effects panel share a bit, as just one of them exists in a given
    // layout.
    showPanelsOfTab ({ { arp.get(), 1 << 0 }, { effectsRack.get(), 1 << 1 }, { effectsPanel1.get(), 1 << 1 }, { effectsPanel2.get(), 1 << 2 } },
                     index, tabs->isOn (index));
}

void V2SubPanel::paint (juce::Graphics& g)
{
    g.fillAll (getThemeColour ("componentBackground"));
    paintTabSeparator (g, (*tabs)[0].getRight() + spacingX, panelHeight);
}

void V2SubPanel::paintOverChildren (juce::Graphics& g) { paintEdges (g, bottomEdge | rightEdge); }

void V2SubPanel::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight;
    tabs->place (spacingX, spacingY, tabWidth (w), tabHeight (h, 7));
    const int x0 = (*tabs)[0].getRight() + 2 * spacingX;

    for (auto* page : { static_cast<V2ComponentHelper*> (arp.get()), static_cast<V2ComponentHelper*> (effectsRack.get()),
                        static_cast<V2ComponentHelper*> (effectsPanel1.get()), static_cast<V2ComponentHelper*> (effectsPanel2.get()) })
    {
        if (page == nullptr)
            continue;
        // Passes on the height this panel was given by its own parent, rather than its own height.
        page->referenceHeight = referenceHeight;
        page->setBounds (x0, 0, w - x0, h);
    }
}

//==============================================================================
V2BottomPanel::V2BottomPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    modMatrix = addPanel<V2ModMatrix> (*this, editor, processor);
}

V2BottomPanel::~V2BottomPanel() { modMatrix.reset(); }

void V2BottomPanel::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2BottomPanel::paintOverChildren (juce::Graphics& g) { paintEdges (g, bottomEdge | rightEdge); }

void V2BottomPanel::resized()
{
    updateLayoutMetrics();
    // Set first, so that the matrix finds it when setBounds lays it out.
    modMatrix->referenceHeight = referenceHeight;
    modMatrix->setBounds (0, 0, panelWidth, panelHeight);
}

//==============================================================================
const juce::StringArray V2CombinedTopPanel::tabNames { "MAIN", "MORPH", "MOD", "ARP/FX", "NOTES" };

V2CombinedTopPanel::V2CombinedTopPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2MainPanelsBand (e, p)
{
    // The loop player exists in the standalone program only, so its pointer is checked wherever it
    // is used.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        loopPlayer = addPanel<V2LoopPlayer> (*this, editor, processor);
    bottomPanel = addPanel<V2BottomPanel> (*this, editor, processor);
    bottomPanel->setVisible (false);
    subPanel = addPanel<V2SubPanel> (*this, editor, processor);
    subPanel->setVisible (false);
    keyboardSettings = addPanel<V2Fretless> (*this, editor, processor, false);
    addTabs (tabNames, onTopAndBottom);
}

V2CombinedTopPanel::~V2CombinedTopPanel()
{
    keyboardSettings.reset();
    subPanel.reset();
    bottomPanel.reset();
    loopPlayer.reset();
}

void V2CombinedTopPanel::tabClicked (int index)
{
    constexpr int main = 1 << mainTab, morphing = 1 << morphTab, mod = 1 << modTab, arpFx = 1 << arpFxTab, notes = 1 << notesTab;
    // The loop player is not in this table, and the scope's entry is not final: resized, called
    // below, decides on both, as they depend on the width as well as on the tab.
    showPanelsOfTab ({ { sources.get(), main | morphing },
                       { filter.get(), main },
                       { master.get(), main | notes },
                       { voices.get(), main | notes },
                       { scope.get(), main | notes },
                       { morph.get(), morphing },
                       { bottomPanel.get(), mod },
                       { subPanel.get(), arpFx },
                       { keyboardSettings.get(), notes } },
                     index, tabs->isOn (index));
    scope->toFront (false);
    // Places depend on the chosen tab here, so a click needs a new layout even though the size is
    // the same.
    resized();
}

void V2CombinedTopPanel::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight;
    const int bw = tabWidth (w), bh = tabHeight (h, 6);

    tabColumn->setBounds (0, 0, bw + 2 * spacingX, h);
    tabs->place (spacingX, spacingY, bw, bh);

    // Panels that can take the band's whole height get the reference handed down from outside; the
    // next group, meant for parts of the band, gets the band's own height.
    for (auto* panel : { static_cast<V2ComponentHelper*> (sources.get()), static_cast<V2ComponentHelper*> (morph.get()),
                         static_cast<V2ComponentHelper*> (bottomPanel.get()), static_cast<V2ComponentHelper*> (subPanel.get()),
                         static_cast<V2ComponentHelper*> (keyboardSettings.get()) })
        panel->referenceHeight = referenceHeight;
    for (auto* panel : { static_cast<V2ComponentHelper*> (filter.get()), static_cast<V2ComponentHelper*> (master.get()),
                         static_cast<V2ComponentHelper*> (voices.get()), static_cast<V2ComponentHelper*> (scope.get()),
                         static_cast<V2ComponentHelper*> (loopPlayer.get()) })
        if (panel != nullptr)
            panel->referenceHeight = h;

    const int x0 = (*tabs)[mainTab].getRight() + 2 * spacingX;
    // A first placing in the left half. It has to come before getContentBounds, whose answer
    // depends on the layout made by it.
    sources->setBounds (x0, 0, w / 2 - x0, h);
    keyboardSettings->setBounds (sources->getBounds());

    // The selectors of a tall band reach past the left half.
    const int cw = sources->getContentBounds().getWidth();
    // With w = 1000 and x0 = 90 the left half offers 410. Content 450 wide is too much, so the
    // sources get 458 and push everything else to the right; content of 400 leaves the regular
    // grid.
    widened = cw > w / 2 - x0;
    if (widened)
    {
        sources->setBounds (x0, 0, cw + 8, h);
        keyboardSettings->setBounds (sources->getBounds());
    }

    // A provisional width, needed to measure the filter's content. The widened layout below
    // replaces it with the measured width plus 8; the regular one keeps it.
    filter->setBounds (sources->getRight(), 0, w / 4, h / 2);
    const int fw = filter->getContentBounds().getWidth();
    const bool morphOn = tabs->isOn (morphTab), notesOn = tabs->isOn (notesTab);

    if (! widened)
    {
        // Overrides the table in tabClicked: in the regular grid the scope also shows on the morph
        // tab, on top of the morph panel's lower left quarter, and makes room on the notes tab.
        scope->setVisible (tabs->isOn (mainTab) || morphOn);
        if (loopPlayer != nullptr)
            loopPlayer->setVisible (notesOn);

        if (notesOn)
        {
            // On the notes tab the loop player takes the column that filter and scope share
            // otherwise, at full height.
            if (loopPlayer != nullptr)
                loopPlayer->setBounds (w / 2, 0, w / 4, h);
        }
        else
        {
            scope->setBounds (w / 2, h / 2, w / 4, h / 2);
        }
        scope->toFront (false);

        master->setBounds (w / 2 + w / 4, 0, w / 4, h / 2);
        voices->setBounds (w / 2 + w / 4, h / 2, w / 4, h / 2);
        morph->setBounds (w / 2, 0, w / 2, h);
    }
    else
    {
        // A widened band has no room for the scope. The loop player is hidden as well and comes
        // back below only for the notes tab.
        scope->setVisible (false);
        if (loopPlayer != nullptr)
            loopPlayer->setVisible (false);

        filter->setBounds (sources->getRight(), 0, fw + 8, h / 2);
        filter->toFront (false);

        if (morphOn)
        {
            // The morph panel needs the full width beside the tabs here, so the sources give way
            // to it. The table in tabClicked shows them again when MAIN is chosen.
            morph->setBounds (x0, 0, w - x0, h);
            sources->setVisible (false);
        }
        else if (notesOn && loopPlayer != nullptr)
        {
            loopPlayer->setBounds (filter->getX(), h / 2, filter->getWidth(), h);
            loopPlayer->setVisible (true);
            loopPlayer->toFront (true);
        }

        // Master takes all the width that the filter leaves over, and voices start half way down
        // in the filter's column.
        master->setBounds (filter->getRight(), 0, w - filter->getRight(), h);
        voices->setBounds (filter->getX(), h / 2, filter->getWidth(), h);
    }

    // These two fill everything beside the tabs in either layout. They are placed even while
    // hidden, so they are ready when their tab is clicked.
    bottomPanel->setBounds (x0, 0, w - x0, h);
    subPanel->setBounds (x0, 0, w - x0, h);
}
} // namespace quarn
