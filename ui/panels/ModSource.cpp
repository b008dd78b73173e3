/*
 * Draws the modulation source tiles and, laid over them, the strip that lists one source's routes.
 * A tile turns pointer events into listener calls that carry its source number; a controller tile
 * also follows its parameter and rewrites its caption. The strip is loaded through setSource(),
 * setSourceColour() and setRoutes(), with the colour set before the routes because setRoutes()
 * builds its rows with it. Clicks travel upward: a row tells the strip, and the strip drops the
 * row and tells its own listeners which route went.
 */
#include "ui/panels/ModSource.h"

#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/panels/MatrixRoutes.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/RangeControl.h"

#include <cmath>

namespace quarn
{
namespace
{
    // The controller sources are taken as one unbroken run, so subtracting the first gives the
    // slot number used in the parameter ids: the third source of the run has slot 2 and the id
    // "MM2 cc".
    constexpr int firstControllerSource = Sources::cc1;
    constexpr int lastControllerSource = Sources::cc4;

    // Whole numbers lose their decimals and others keep them: 7.0 gives CC7, while 7.5 gives
    // CC7.5.
    juce::String controllerText (float number)
    {
        const auto whole = std::floor (number);
        return "CC" + (whole == number ? juce::String ((int) whole) : juce::String (number));
    }
} // namespace

V2ModSource::V2ModSource (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int s, const std::string& shortName,
                          const juce::String& colour)
    : V2ComponentHelper (e, p),
      source (s),
      colourName (colour),
      handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    titleLabel.reset (createCentredLabel (shortName));
    titleLabel->setJustificationType (juce::Justification::centred);
    // The label lies over the tile; without this it would swallow the clicks and hover events that
    // the tile itself has to receive.
    titleLabel->setInterceptsMouseClicks (false, false);

    if (source >= firstControllerSource && source <= lastControllerSource && processor != nullptr)
    {
        const auto id = "MM" + juce::String (source - firstControllerSource) + " cc";
        controller = processor->getValueTreeState().getParameter (id);
        if (controller != nullptr)
        {
            handOff.watch (controller->getParameterIndex());
            controller->addListener (this);
        }
    }
}

V2ModSource::~V2ModSource()
{
    // The parameter is not owned here and keeps a raw pointer to this tile, so the tile must sign
    // off before it goes.
    if (controller != nullptr)
        controller->removeListener (this);
}

void V2ModSource::setShown (bool s) { shown = s; }

void V2ModSource::setHasRoutes (bool r)
{
    routes = r;
    repaint();
}

void V2ModSource::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2ModSource::removeListener (Listener* listener) { listeners.remove (listener); }

void V2ModSource::mouseEnter (const juce::MouseEvent&)
{
    highlighted = true;
    repaint();
    listeners.call ([this] (Listener& l) { l.sourceHighlighted (source, true); });
}

void V2ModSource::mouseExit (const juce::MouseEvent&)
{
    highlighted = false;
    repaint();
    listeners.call ([this] (Listener& l) { l.sourceHighlighted (source, false); });
}

void V2ModSource::mouseDown (const juce::MouseEvent&)
{
    highlighted = true;
    repaint();
}

void V2ModSource::mouseUp (const juce::MouseEvent& e)
{
    // The event's y counts from the tile's top and the halving drops a remainder: at height 41 the
    // pixel rows 0 to 19 ask for the routes, and from 20 down the source is selected.
    if (e.y < getHeight() / 2)
        listeners.call ([this] (Listener& l) { l.sourceDestinationsRequested (source); });
    else
        listeners.call ([this] (Listener& l) { l.sourceSelected (source); });
}

void V2ModSource::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (getThemeColour ("componentBackground"));
    g.setColour (getThemeColour ("dialCap"));
    g.fillRect (0, 0, w, h / 2);
    g.setColour (getThemeColour ("black"));
    g.drawLine (0.0f, (float) (h / 2), (float) w, (float) (h / 2), 1.0f);

    const auto colour = getThemeColour (colourName);
    g.setColour (colour);
    if (routes)
    {
        // The dot sits in the middle of the lower half. At height 40, q is 10 and the dot spans 25
        // to 35, between the dividing line at 20 and the bottom edge.
        const int q = h / 4;
        g.fillEllipse ((float) (w / 2 - q / 2), (float) (h / 2 + q / 2), (float) q, (float) q);
    }

    g.setColour (highlighted ? colour : getThemeColour ("black"));
    g.drawRect (0, 0, w, h, 2);

    // Over the frame, which would hide it.
    if (shown)
    {
        g.setColour (colour);
        g.fillRect (0, 0, w, 2);
    }
}

void V2ModSource::resized()
{
    updateLayoutMetrics();
    titleLabel->setBounds (spacingX, getHeight() / 8 + spacingY, getWidth(), getHeight() / 4);
}

// JUCE may call this on the audio thread, so no component is touched here and the value is only
// passed on.
void V2ModSource::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2ModSource::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || controller == nullptr || change == nullptr)
        return;

    // The value arrives normalised, from 0 to 1, and has to become a controller number before it
    // is shown. With a range of 0 to 127 in steps of 1, 0.5 would convert to 63.5 and snap to 64,
    // which reads CC64.
    const auto& range = controller->getNormalisableRange();
    titleLabel->setText (controllerText (range.snapToLegalValue (range.convertFrom0to1 (change->newValue))), juce::dontSendNotification);
}

//==============================================================================
V2ModDestination::V2ModDestination (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* const p, int r, Destinations d,
                                    bool editable, const juce::Colour& colour)
    : V2ComponentHelper (e, p), row (r), destination (d), sourceColour (colour), buttonLook (juce::Colours::transparentBlack, juce::Colours::transparentBlack)
{
    // A destination from a preset file that has no name shows none.
    const auto& names = ParameterChoices::modDestinationChoices;
    // As size_t a negative number becomes huge and fails the size test, so names is indexed only
    // within its bounds.
    const bool named = MatrixRoutes::isKnownDestination (destination) && (size_t) destination < names.size();
    titleLabel.reset (createCentredLabel (named ? juce::String (names[(size_t) destination]) : juce::String()));
    titleLabel->setJustificationType (juce::Justification::topLeft);

    const auto intensityId = MatrixRoutes::routeParameterId (row, "intensity");
    if (processor->getValueTreeState().getParameter (intensityId) != nullptr)
    {
        knob = new V2ParameterKnob (editor, processor, intensityId, Destinations::none, LookAndFeel::V2LFSlider::ValueRing | LookAndFeel::V2LFSlider::Bipolar,
                                    "Intensity", getThemeColour ("buttonOn"));
        ownedComponents.add (knob);
        addAndMakeVisible (knob);
    }

    const auto enableId = MatrixRoutes::routeParameterId (row, "enable");
    // Both buttons are made together or not at all: resized() places removeButton on the strength
    // of enableButton alone, and isEditable() answers by removeButton.
    if (editable && processor->getValueTreeState().getParameter (enableId) != nullptr)
    {
        removeButton = std::make_unique<juce::TextButton> (LookAndFeel::Marker::remove());
        removeButton->setLookAndFeel (&buttonLook);
        // The click runs inside a handler this row owns, so a listener must not delete the row
        // before the call returns.
        removeButton->onClick = [this] { listeners.call ([this] (Listener& l) { l.removeClicked (this, destination); }); };
        addAndMakeVisible (*removeButton);

        enableButton = createParameterButton (LookAndFeel::Marker::power(), enableId, -1, getThemeColour ("buttonOn"), getThemeColour ("buttonOff"));
        enableButton->setToggleState ((int) getParameterValue ("MM" + juce::String (row), "enable") != 0, juce::dontSendNotification);
        ownedComponents.add (enableButton);
        addAndMakeVisible (enableButton);
    }
}

V2ModDestination::~V2ModDestination()
{
    // The look is a member of this row, so the button lets go of it before either is destroyed.
    if (removeButton != nullptr)
        removeButton->setLookAndFeel (nullptr);
}

void V2ModDestination::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2ModDestination::removeListener (Listener* listener) { listeners.remove (listener); }

void V2ModDestination::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto background = getThemeColour ("componentBackground"), separator = getThemeColour ("separator");
    g.fillAll (background);

    g.setColour (sourceColour);
    g.drawLine (0.0f, 0.0f, w, 0.0f, 2.0f);
    g.drawLine (0.0f, h, w, h, 2.0f);

    const float x = w - 2.0f, middle = (float) (getHeight() / 2);
    // The divider fades in and out: at height 100 it runs from the background colour at 4 to the
    // full separator colour at 50 and back by 96.
    g.setGradientFill (juce::ColourGradient (background, x, 4.0f, separator, x, middle, false));
    g.drawLine (x, 4.0f, x, middle, 2.0f);
    g.setGradientFill (juce::ColourGradient (separator, x, middle, background, x, h - 4.0f, false));
    g.drawLine (x, middle, x, h - 4.0f, 2.0f);
}

void V2ModDestination::resized()
{
    updateLayoutMetrics();
    const int w = getWidth(), h = getHeight(), k = knobSize, f = fontSize;
    if (knob != nullptr)
        knob->setBounds (4, 2, k, k);
    // The text column starts past the knob's place even when the row has no knob, so titles line
    // up across rows.
    const int right = 4 + k;
    titleLabel->setBounds (right, 4, w - k - 4, 2 * f);
    if (enableButton != nullptr)
    {
        enableButton->setBounds (right, h - f - 4, f, f);
        removeButton->setBounds (enableButton->getRight() + 4, h - f - 4, f, f);
    }
}

//==============================================================================
V2ModDestinationOverlay::V2ModDestinationOverlay (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* const p)
    : V2ComponentHelper (e, p), sourceColour (0), buttonLook (juce::Colours::transparentBlack, juce::Colours::transparentBlack)
{
    titleLabel.reset (createCentredLabel ("DEST"));
    titleLabel->setJustificationType (juce::Justification::centred);

    // Entry i of the list stands for destination i + 1: "None" is not offered.
    juce::StringArray destinations;
    const auto& names = ParameterChoices::modDestinationChoices;
    for (size_t d = 1; d < names.size(); ++d)
        destinations.add (names[d]);
    addSelector = std::make_unique<V2RangeControl> (editor, destinations, "Add Dest", getThemeColour ("buttonOn"));
    addSelector->onChange = [this] (float index) {
        // Undoes the shift above: entry 2 arrives as 2.0 and means destination 3. The source is
        // read at the moment of the pick, so it is the one last given to setSource().
        const auto destination = (Destinations) ((int) index + 1);
        listeners.call ([this, destination] (Listener& l) { l.destinationAdded ((Sources) source, destination); });
    };
    addAndMakeVisible (*addSelector);

    backButton = std::make_unique<juce::TextButton> (LookAndFeel::Marker::back());
    backButton->setLookAndFeel (&buttonLook);
    backButton->onClick = [this] { listeners.call ([this] (Listener& l) { l.overlayClosed (source); }); };
    addAndMakeVisible (*backButton);

    setVisible (false);
}

V2ModDestinationOverlay::~V2ModDestinationOverlay()
{
    for (auto* row : rows)
        row->removeListener (this);
    rows.clear();
    backButton->setLookAndFeel (nullptr);
    addSelector.reset();
}

void V2ModDestinationOverlay::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2ModDestinationOverlay::removeListener (Listener* listener) { listeners.remove (listener); }

// Changes the title and the source named in later callbacks, not the rows, which still show the
// former routes until setRoutes() runs. A number outside both ranges gives an empty title.
void V2ModDestinationOverlay::setSource (int s)
{
    source = s;
    juce::String text;
    if (source >= firstControllerSource && source <= lastControllerSource)
        text = "CC" + juce::String ((int) getParameterValue ("MM" + juce::String (source - firstControllerSource), "cc"));
    else if (source >= 0 && (size_t) source < ParameterChoices::modSourceShortNames.size())
        text = ParameterChoices::modSourceShortNames[(size_t) source];
    titleLabel->setText (text, juce::dontSendNotification);
}

void V2ModDestinationOverlay::setSourceColour (juce::Colour colour)
{
    // Existing rows keep their own copy of the colour; the next setRoutes() sees the difference
    // and rebuilds them.
    sourceColour = colour;
    repaint();
}

void V2ModDestinationOverlay::setRoutes (std::vector<ModulationMatrix::ModRoute> routes)
{
    // Presets may carry more routes than the five that have parameters: only those are shown.
    if (routes.size() > (size_t) maxRows)
        routes.resize ((size_t) maxRows);

    // The sizes are compared first because std::equal() takes its length from routes alone and
    // would run past the end of a shorter row list.
    const bool same = rows.size() == (int) routes.size()
                   && std::equal (routes.begin(), routes.end(), rows.begin(), [this] (const auto& route, const V2ModDestination* row) {
                          return row->getDestination() == route.destination_index && row->isEditable() == route.editable
                              && row->getSourceColour() == sourceColour;
                      });

    if (! same)
    {
        for (auto* row : rows)
            row->removeListener (this);
        rows.clear();

        for (size_t j = 0; j < routes.size(); ++j)
        {
            auto* row = rows.add (new V2ModDestination (editor, processor, (int) j, (Destinations) routes[j].destination_index,
                                                        routes[j].editable, sourceColour));
            addAndMakeVisible (row);
            row->addListener (this);
        }
    }

    addSelector->setVisible (routes.size() < (size_t) maxRows);
    // New rows have no bounds yet, and nothing else would lay them out while the strip's own size
    // stays the same.
    resized();
}

void V2ModDestinationOverlay::removeClicked (V2ModDestination* row, Destinations destination)
{
    // The row's own click is still running: it goes once that has returned.
    const juce::Component::SafePointer<V2ModDestinationOverlay> self (this);
    const juce::Component::SafePointer<V2ModDestination> clicked (row);
    // The strip or the row may be gone by the time the message runs, the row for instance through
    // a rebuild in setRoutes(); its pointer is then null and nothing is removed.
    juce::MessageManager::callAsync ([self, clicked, destination] {
        if (self != nullptr && clicked != nullptr)
            self->removeRow (clicked.getComponent(), destination);
    });
}

void V2ModDestinationOverlay::removeRow (V2ModDestination* row, Destinations destination)
{
    if (! rows.contains (row))
        return;

    // Read before removeObject(), which deletes the row.
    const int route = row->getRow();
    row->removeListener (this);
    removeChildComponent (row);
    rows.removeObject (row);

    // The row has already left the list, so a listener that calls setRoutes() from here finds only
    // the remaining ones.
    listeners.call ([this, destination, route] (Listener& l) { l.destinationRemoved ((Sources) source, destination, route); });
    resized();
}

void V2ModDestinationOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (getThemeColour ("componentBackground"));
    g.setColour (sourceColour);
    const auto x = (float) (titleLabel->getRight() + 4);
    g.drawLine (x, 0.0f, x, (float) h, 1.0f);
    g.drawRect (0, 0, w - 8, h, 1);
}

void V2ModDestinationOverlay::resized()
{
    updateLayoutMetrics();
    const int w = getWidth(), h = getHeight(), f = fontSize;

    backButton->setBounds (1, 1, h / 3 - 2, h - 2);
    titleLabel->setBounds (backButton->getRight(), 4, 5 * f, f);
    addSelector->setBounds (backButton->getRight() + 2, titleLabel->getBottom() + 4, 5 * f, f);

    const int x0 = titleLabel->getRight();
    // The width is shared among maxRows places, not among the rows present: with w 700, x0 100 and
    // five places, each is 120 wide and the third starts at 340.
    const int rowWidth = (w - x0) / maxRows;
    for (int j = 0; j < rows.size(); ++j)
    {
        // Set before the bounds, so that the row's resized(), which setBounds() can run at once,
        // finds the new value.
        rows[j]->referenceHeight = referenceHeight;
        rows[j]->setBounds (x0 + j * rowWidth, 0, rowWidth, h);
    }
}
} // namespace quarn
