#pragma once

#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <string>
#include <vector>

namespace quarn
{
class V2ParameterButton;
class V2ParameterKnob;
class V2RangeControl;

// One modulation source's tile on the modulation page: its short name, a bar along the top while
// the page shows the source's panel, a dot while it has routes, and a frame in its colour while
// the pointer is on it. A click on the upper half asks for the source's routes, one on the lower
// half selects the source. The tiles of the four controller sources name their controller number.
class V2ModSource : public V2ComponentHelper, public juce::AudioProcessorParameter::Listener, public juce::MessageListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sourceHighlighted (int source, bool on) = 0;
        virtual void sourceSelected (int source) = 0;
        virtual void sourceDestinationsRequested (int source) = 0;
    };

    V2ModSource (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int source, const std::string& shortName,
                 const juce::String& colourName);
    ~V2ModSource() override;

    int getSource() const { return source; }
    const juce::String& getColourName() const { return colourName; }
    juce::String getLabelText() const { return titleLabel->getText(); }

    // No repaint: the page repaints the tiles after marking them.
    void setShown (bool shown);
    bool isShown() const { return shown; }
    void setHasRoutes (bool hasRoutes);
    bool hasRoutes() const { return routes; }
    bool isHighlighted() const { return highlighted; }

    // A null or already registered listener is ignored.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

private:
    int source;
    bool highlighted = false;
    juce::String colourName;
    bool shown = false;
    bool routes = false;
    juce::RangedAudioParameter* controller = nullptr; // "MM0 cc" to "MM3 cc", controller sources only
    juce::ListenerList<Listener> listeners;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ModSource)
};

// One route in the destination overlay: the destination's name and the route's intensity knob
// and, for routes the user added, an enable switch and a remove button. Row n edits route n
// through the parameters "MM" + n + " intensity" and " enable".
class V2ModDestination : public V2ComponentHelper
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void removeClicked (V2ModDestination* row, Destinations destination) = 0;
    };

    V2ModDestination (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* const processor, int row, Destinations destination,
                      bool editable, const juce::Colour& sourceColour);
    ~V2ModDestination() override;

    int getRow() const { return row; }
    Destinations getDestination() const { return destination; }
    bool isEditable() const { return removeButton != nullptr; }
    const juce::Colour& getSourceColour() const { return sourceColour; }
    V2ParameterKnob* getKnob() const { return knob; }
    V2ParameterButton* getEnableButton() const { return enableButton; }
    juce::TextButton* getRemoveButton() const { return removeButton.get(); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int row;
    Destinations destination;
    juce::Colour sourceColour;
    LookAndFeel::V2Button buttonLook;
    std::unique_ptr<juce::TextButton> removeButton;
    V2ParameterButton* enableButton = nullptr; // in ownedComponents
    V2ParameterKnob* knob = nullptr;           // in ownedComponents
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ModDestination)
};

// Lies over the row of tiles and lists one source's routes, at most five, where routes are added
// ("Add Dest", while the source has fewer than five) and removed, and from where the page is
// closed again (the back arrow).
class V2ModDestinationOverlay : public V2ComponentHelper, public V2ModDestination::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void overlayClosed (int source) = 0;
        virtual void destinationAdded (Sources source, Destinations destination) = 0;
        // route: the removed row's position in the source's route list.
        virtual void destinationRemoved (Sources source, Destinations destination, int route) = 0;
    };

    static constexpr int maxRows = ModulationMatrix::numRoutesPerPage;

    V2ModDestinationOverlay (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* const processor);
    ~V2ModDestinationOverlay() override;

    void setSource (int source);
    int getSource() const { return source; }
    void setSourceColour (juce::Colour colour);
    // Shows the first five routes; rows that already show the same routes stay as they are.
    void setRoutes (std::vector<ModulationMatrix::ModRoute> routes);

    const juce::OwnedArray<V2ModDestination>& getRows() const { return rows; }
    juce::TextButton& getBackButton() { return *backButton; }
    V2RangeControl& getAddSelector() { return *addSelector; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void removeClicked (V2ModDestination* row, Destinations destination) override;

private:
    void removeRow (V2ModDestination* row, Destinations destination);

    juce::Colour sourceColour;
    LookAndFeel::V2Button buttonLook;
    std::unique_ptr<juce::TextButton> backButton;
    std::unique_ptr<V2RangeControl> addSelector;
    int source = 4;
    juce::OwnedArray<V2ModDestination> rows;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ModDestinationOverlay)
};
} // namespace quarn
