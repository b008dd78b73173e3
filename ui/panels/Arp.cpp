/*
 * Builds the arpeggiator page and keeps its step sliders, its step parameters and the playing-step
 * light in agreement. A drag runs through start, value change and end, which open a gesture, write
 * the parameter of the layer on show and close the gesture. Changes from elsewhere travel the
 * other way: the parameter callback gives them to the hand-off, and handleMessage puts them on the
 * sliders without a notification, so they are not written back. The current layer decides which
 * parameter a slider stands for, so it takes part in both directions. The light follows a separate
 * path, counted from marker messages in the incoming MIDI.
 */
#include "ui/panels/Arp.h"

#include "core/ApproxEqual.h"
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "modulation/Arpeggiator.h"
#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterRange.h"
#include "ui/toolkit/RangeControl.h"

namespace quarn
{
namespace
{
    // The per-step parameter groups, in the order of the page's parameter table; groups 1 to 6
    // are the slider layers 0 to 5.
    const char* const groupWords[] = { "State", "Velocity", "Pitch", "Duration", "CC1", "CC2", "Expr" };
    // The index here is the layer number, one less than the group index above: layer 1, "Tune", is
    // group 2, "Pitch".
    const char* const layerNames[] = { "Velocity", "Tune", "Duration", "Mod Wheel CC1", "Slide CC74", "Expr" };
    // The order is relied on in resized(), which fetches each caption by its index.
    const char* const captionTexts[] = { "Direction", "Octave", "Division", "Length", "Ratchet" };

    // These two layers need their own handling: tune has another slider range, and duration stores
    // a division index where its slider runs from 0 to 1.
    constexpr int tuneLayer = 1;
    constexpr int durationLayer = 2;

    // The division index that a duration slider's top stands for.
    float lastDivision() { return (float) (ParameterChoices::arpDivisionChoices.size() - 1); }
} // namespace

//==============================================================================
void ArpComponent::paint (juce::Graphics& g)
{
    // The end marker fields are in this component's own coordinates, because the sliders they are
    // taken from are its children.
    const int w = getWidth(), h = getHeight();
    g.fillAll (getThemeColour ("matrixBackground"));
    // The gradient runs sideways, so the chevron goes from the separator colour on the left to the
    // background colour at its tip.
    g.setGradientFill (juce::ColourGradient (getThemeColour ("componentBackground"), (float) w, 0.0f, getThemeColour ("separator"), 0.0f,
                                             0.0f, false));
    g.drawLine ((float) endMarkerX, (float) endMarkerTop, (float) w, (float) (h / 2), 2.0f);
    g.drawLine ((float) endMarkerX, (float) endMarkerBottom, (float) w, (float) (h / 2), 2.0f);
}

//==============================================================================
V2Arp::V2Arp (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    auto& tree = processor->getValueTreeState();
    const auto on = getThemeColour ("buttonOn"), off = getThemeColour ("buttonOff");

    titleLabel = createGreyLabel ("ARPEGGIATOR");
    accentColour = getThemeColour ("source1");
    processor->getPresetManager().addListener (this);

    // The parent is a parameter because the step switches belong in the step area, while the other
    // controls sit on the page itself.
    const auto addOwned = [this] (juce::Component* c, juce::Component& parent) {
        ownedComponents.add (c);
        parent.addAndMakeVisible (c);
    };
    // The switch takes its first state from the parameter without a notification, so building the
    // page does not count as a click.
    const auto makeSwitch = [&] (const juce::String& text, const juce::String& id, juce::Component& parent) {
        auto* button = createParameterButton (text, id, -1, on, off);
        button->setClickingTogglesState (true);
        button->setToggleState ((int) getParameterValue ({}, id) != 0, juce::dontSendNotification);
        addOwned (button, parent);
        return button;
    };

    enableSwitch = makeSwitch (LookAndFeel::Marker::power(), "ARP enabled", *this);

    for (size_t i = 0; i < captions.size(); ++i)
        captions[i].reset (createCentredLabel (captionTexts[i]));

    const auto makeRange = [&] (const char* id) {
        auto* range = new V2ParameterRange (editor, processor, id, V2ParameterRange::withArrows, accentColour, true, this, {});
        addOwned (range, *this);
        return range;
    };
    directionRange = makeRange ("ARP direction");
    octaveRange = makeRange ("ARP octave");
    divisionRange = makeRange ("ARP division");
    lengthRange = makeRange ("ARP length");
    ratchetRange = makeRange ("ARP ratchet");

    latchSwitch = makeSwitch ("Latch", "ARP latch", *this);

    const int unipolarRing = LookAndFeel::V2LFSlider::Plain;
    swingKnob = new V2ParameterKnob (editor, processor, "ARP swing", Destinations::none, unipolarRing, "Swing", on);
    addOwned (swingKnob, *this);
    chanceKnob = new V2ParameterKnob (editor, processor, "ARP chance", Destinations::none, unipolarRing, "Chance", on);
    addOwned (chanceKnob, *this);

    // Has to exist before the loop below, which puts the switches and sliders into it, and before
    // the interceptor, which is built on it.
    stepArea = new ArpComponent();
    addOwned (stepArea, *this);

    for (int n = 0; n < numSteps; ++n)
    {
        switches[(size_t) n] = makeSwitch (LookAndFeel::Marker::power(), "ARP State " + juce::String (n), *stepArea);

        auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider->setLookAndFeel (&stepLook);
        // The slider callbacks receive only a slider pointer; stepOf() reads the step number back
        // from this ID.
        slider->setComponentID (juce::String (n));
        slider->setRange (0.0, 1.0, 1.0 / 128.0);
        slider->addListener (this);
        stepArea->addAndMakeVisible (*slider);
        sliders[(size_t) n] = std::move (slider);
    }

    // Added after the step area, so it lies in front of it and gets the mouse before the sliders
    // do.
    interceptor = std::make_unique<Interceptor> (stepArea);
    addAndMakeVisible (*interceptor);

    juce::StringArray layers;
    for (const char* name : layerNames)
        layers.add (name);
    layerSelector = std::make_unique<V2RangeControl> (editor, layers, juce::String(), on);
    layerSelector->onChange = [this] (float index) { setLayer ((int) index); };
    addAndMakeVisible (*layerSelector);

    enableParameter = tree.getParameter ("ARP enabled");
    lengthParameter = tree.getParameter ("ARP length");
    // Seven groups of sixteen, hence <= numLayers: "ARP Velocity 3" is group 1, step 3, and lands
    // at 1 * 16 + 3 = 19.
    for (int group = 0; group <= numLayers; ++group)
        for (int n = 0; n < numSteps; ++n)
            stepParameters[(size_t) (group * numSteps + n)] = tree.getParameter ("ARP " + juce::String (groupWords[group]) + " " + juce::String (n));

    for (auto* parameter : stepParameters)
        jassert (parameter != nullptr);
    for (auto* parameter : { enableParameter, lengthParameter })
        jassert (parameter != nullptr);

    // The index is made known to the hand-off before the listener is added, so that a change
    // arriving at once finds it watched. A parameter that was not found is skipped.
    const auto listen = [this] (juce::RangedAudioParameter* parameter) {
        if (parameter == nullptr)
            return;
        handOff.watch (parameter->getParameterIndex());
        parameter->addListener (this);
    };
    listen (enableParameter);
    listen (lengthParameter);
    for (auto* parameter : stepParameters)
        listen (parameter);

    for (int n = 0; n < numSteps; ++n)
    {
        // The label comes first because the call-out box keeps a reference to it as its content.
        valueLabels[(size_t) n].reset (createCentredLabel ("0%"));
        bubbles[(size_t) n] = std::make_unique<juce::CallOutBox> (*valueLabels[(size_t) n], juce::Rectangle<int>(), this);
        // It shows over the sliders while one is dragged; the drag stays the interceptor's.
        bubbles[(size_t) n]->setInterceptsMouseClicks (false, false);
        // A call-out box given a parent makes itself visible when built, so it is hidden here
        // until a drag starts.
        bubbles[(size_t) n]->setVisible (false);
    }

    // Needs the sliders, the switches and the length parameter, all of which are set by now.
    showPatternLength();

    if (editor != nullptr)
        editor->addListener (this);

    // Elsewhere tempoRange and tempoCaption stay null, which resized() checks before placing them
    // and callers of getTempoRange() must expect.
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        tempoCaption.reset (createCentredLabel ("Tempo"));
        tempoRange = new V2ParameterRange (editor, processor, "bpm", V2ParameterRange::withArrows, accentColour, false, nullptr, {});
        addOwned (tempoRange, *this);
    }
}

// Listeners are removed before any component is deleted, so no callback reaches a page that is
// half gone.
V2Arp::~V2Arp()
{
    enableSwitch->removeListener (this);
    latchSwitch->removeListener (this);
    for (auto* button : switches)
        button->removeListener (this);
    for (auto& slider : sliders)
    {
        slider->removeListener (this);
        // A look-and-feel must not be in use when it is destroyed, and stepLook is a member of
        // this page.
        slider->setLookAndFeel (nullptr);
    }

    for (auto* parameter : { enableParameter, lengthParameter })
        if (parameter != nullptr)
            parameter->removeListener (this);
    for (auto* parameter : stepParameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
    processor->getPresetManager().removeListener (this);
    if (editor != nullptr)
        editor->removeListener (this);

    // Each box refers to its label, so the boxes go first. Left to member order, the labels,
    // declared after the boxes, would be destroyed before them.
    for (auto& bubble : bubbles)
        bubble.reset();
    for (auto& label : valueLabels)
        label.reset();
    for (auto& caption : captions)
        caption.reset();
    layerSelector.reset();
    for (auto& slider : sliders)
        slider.reset();
    interceptor.reset();
    tempoCaption.reset();
}

//==============================================================================
juce::RangedAudioParameter* V2Arp::stepParameter (int layer, int step) const
{
    // The added 1 skips the State group: layer 2, step 5 is at (2 + 1) * 16 + 5 = 53.
    return stepParameters[(size_t) ((layer + 1) * numSteps + step)];
}

// The answer depends on the layer on show, so the same slider gives another parameter after
// setLayer(). An ID outside 0 to 15 gives null, which callers check.
juce::RangedAudioParameter* V2Arp::parameterForSlider (juce::Slider& slider) const
{
    const int step = stepOf (slider);
    return step >= 0 && step < numSteps ? stepParameter (currentLayer, step) : nullptr;
}

float V2Arp::shownValue (int layer, float plainValue) const
{
    // A duration is an index into the divisions, scaled so that the last one is at the top: with
    // 21 divisions, index 5 shows at 5 / 20 = 0.25. sliderValueChanged() does the reverse.
    return layer == durationLayer ? plainValue / lastDivision() : plainValue;
}

int V2Arp::patternLength() const
{
    // At least 1, so that length - 1 is a valid step. There is no upper limit here; callers that
    // index with it cap it at numSteps. Without the parameter all steps count as used.
    return lengthParameter != nullptr ? juce::jmax (1, (int) lengthParameter->convertFrom0to1 (lengthParameter->getValue())) : numSteps;
}

// Each change of visibility also reloads the sliders from the parameters of the selected layer.
void V2Arp::setVisible (bool visible)
{
    juce::Component::setVisible (visible);
    for (auto* range : { directionRange, octaveRange, divisionRange, lengthRange, ratchetRange })
        range->setVisible (visible);
    setLayer (layerSelector->getSelectedIndex());
}

void V2Arp::setLayer (int layer)
{
    // Clamped because the layer is used to index stepParameters.
    currentLayer = juce::jlimit (0, numLayers - 1, layer);

    for (int n = 0; n < numSteps; ++n)
    {
        auto& slider = *sliders[(size_t) n];
        // The range is set before the value because a slider clamps a value to its range: 12
        // semitones would become 1 on a range of 0 to 1.
        if (currentLayer == tuneLayer)
        {
            slider.setRange (-48.0, 48.0, 0.0);
            slider.setSliderStyle (juce::Slider::LinearBarVertical);
        }
        else
        {
            slider.setRange (0.0, 1.0, 1.0 / 128.0);
            slider.setSliderStyle (juce::Slider::LinearVertical);
        }

        // Shown without a notification: showing a layer writes nothing, so a value the slider
        // cannot show exactly (a duration of 15) stays as it is.
        auto* parameter = stepParameter (currentLayer, n);
        // The parameter holds a normalised value; it is turned into its plain value first, then
        // into a slider position.
        slider.setValue (shownValue (currentLayer, parameter->convertFrom0to1 (parameter->getValue())), juce::dontSendNotification);
        slider.repaint();
    }
}

void V2Arp::refreshStepColours()
{
    // Unlighting all the steps saves having to know which one is lit, and picks up the theme's
    // present colours.
    for (int n = 0; n < numSteps; ++n)
        light (n, false);
}

void V2Arp::light (int step, bool on)
{
    auto& slider = *sliders[(size_t) step];
    slider.setColour (juce::Slider::trackColourId, getThemeColour (on ? "highlight" : "waveform"));
    slider.repaint();

    auto& button = *switches[(size_t) step];
    // Both button colours change, so the lit step looks the same whether its switch is on or off.
    button.setColour (juce::TextButton::buttonColourId, getThemeColour (on ? "highlight" : "buttonOff"));
    button.setColour (juce::TextButton::buttonOnColourId, getThemeColour (on ? "highlight" : "buttonOn"));
    button.repaint();
}

//==============================================================================
void V2Arp::showPatternLength()
{
    // A length of 5 shows steps 0 to 4; a length above 16 shows them all.
    const int length = patternLength();
    for (int n = 0; n < numSteps; ++n)
    {
        sliders[(size_t) n]->setVisible (n < length);
        switches[(size_t) n]->setVisible (n < length);
    }
}

// Reads the bounds of the last slider in use, so it is right only once the sliders are laid out.
// It stores numbers and draws nothing; a caller outside a resize must repaint the step area.
void V2Arp::placeEndMarker()
{
    // For a length of 5 this is slider 4; the cap keeps the index within the sixteen sliders.
    const auto& last = *sliders[(size_t) (juce::jmin (patternLength(), numSteps) - 1)];
    stepArea->endMarkerX = last.getRight();
    stepArea->endMarkerTop = spacingY + last.getY();
    stepArea->endMarkerBottom = last.getBottom() - spacingY;
}

void V2Arp::paint (juce::Graphics& g)
{
    const auto background = getThemeColour ("componentBackground");
    g.fillAll (background);
    g.setGradientFill (juce::ColourGradient (accentColour.withAlpha (0.25f), 0.0f, 0.0f, background.withAlpha (0.1f), 0.0f,
                                             (float) getHeight(), false));
    // The tint ends where the layer selector begins, which is also the left edge of the step area.
    g.fillRect (0, 0, layerSelector->getX(), getHeight());

    g.setColour (getThemeColour ("black"));
    // The dividing line is worked out with the same sum as the step area's left edge in resized(),
    // which adds 1 to start just right of it. Change both together.
    const auto x = (float) (ratchetRange->getRight() + 4 * spacingX);
    g.drawLine (x, 0.0f, x, (float) getHeight(), 2.0f);
}

void V2Arp::resized()
{
    // Comes before the metrics are copied below, so that the layout uses values for the present
    // size.
    updateLayoutMetrics();
    const int px = spacingX, py = spacingY, f = fontSize, k = knobSize, w = panelWidth, h = panelHeight;

    enableSwitch->setBounds (px, py, f, f);
    titleLabel->setBounds (enableSwitch->getRight() + 4, py, w, f);
    const int t = titleLabel->getBottom() + 4;
    contentTop = t;

    // A column is five text heights wide, at most 100: 70 for a font size of 14, 100 for 24.
    const int c = juce::jmin (5 * f, 100);
    auto& direction = *captions[0];
    auto& octave = *captions[1];
    auto& division = *captions[2];
    auto& length = *captions[3];
    auto& ratchet = *captions[4];

    // Controls are placed from the edges of those already placed, so this order matters: the
    // second column starts from the direction range, the third from the division range.
    direction.setBounds (px, t + f, c, f);
    directionRange->setBounds (direction.getX(), direction.getBottom(), c, f);
    octave.setBounds (px, directionRange->getBottom() + 4, c, f);
    octaveRange->setBounds (octave.getX(), octave.getBottom(), c, f);
    latchSwitch->setBounds (px, octaveRange->getBottom() + f, octaveRange->getWidth(), f);

    division.setBounds (directionRange->getRight() + 4, t + f, c, f);
    divisionRange->setBounds (division.getX(), division.getBottom(), c, f);
    // Centres the knob under its range: with a range 70 wide and a knob of 40, it starts 35 - 20 =
    // 15 to the right of the range's left edge.
    swingKnob->setBounds (divisionRange->getX() + divisionRange->getWidth() / 2 - k / 2, divisionRange->getBottom() + 4, k, k);
    if (tempoRange != nullptr)
    {
        tempoCaption->setBounds (division.getX(), swingKnob->getBottom() + 4, c, f);
        tempoRange->setBounds (tempoCaption->getX(), tempoCaption->getBottom(), c, f);
    }

    length.setBounds (divisionRange->getRight() + 4, t + f, c, f);
    lengthRange->setBounds (length.getX(), length.getBottom(), c, f);
    // Takes its height from the octave caption, so the two rows line up across the columns.
    ratchet.setBounds (divisionRange->getRight() + 4, octave.getY(), c, f);
    ratchetRange->setBounds (ratchet.getX(), octaveRange->getY(), c, f);
    chanceKnob->setBounds (ratchetRange->getX() + ratchetRange->getWidth() / 2 - k / 2, ratchetRange->getBottom() + 4, k, k);

    const int i = ratchetRange->getRight() + 4 * px + 1;
    stepArea->setBounds (i, t + 4, w - i, h - t - py);
    layerSelector->setBounds (i, py, 6 * f, f);

    // Whole pixels per step: 500 across gives 31, and the remainder is left over at the right.
    const auto d = (float) ((w - i) / numSteps);
    auto x = (float) px;
    // The switches' row, 4 above the bottom edge: in an area 150 high with a font size of 14, it
    // starts at 132, and the sliders fill the height above it.
    const int y = stepArea->getHeight() - f - 4;
    for (int n = 0; n < numSteps; ++n)
    {
        switches[(size_t) n]->setBounds ((int) x, y, f, f);
        sliders[(size_t) n]->setBounds ((int) x, 0, f, switches[(size_t) n]->getY());
        x = (float) (int) (x + d);
    }

    // Only now do the sliders have the bounds that the marker is taken from.
    placeEndMarker();
    // Ends at the top of the switches' row, so strokes are caught over the sliders while the
    // switches still get their clicks. The bounds are in page coordinates, as the interceptor is a
    // child of the page.
    interceptor->setBounds (stepArea->getX(), stepArea->getY(), stepArea->getWidth(), stepArea->getHeight() - f - 4);

    for (int n = 0; n < numSteps; ++n)
    {
        valueLabels[(size_t) n]->setBounds (0, 0, 2 * f, f);
        bubbles[(size_t) n]->setBounds (0, 0, 2 * f, f);
        bubbles[(size_t) n]->setArrowSize (0.0f);
    }
}

//==============================================================================
void V2Arp::sliderDragStarted (juce::Slider* slider)
{
    const int n = stepOf (*slider);
    if (n < 0 || n >= numSteps)
        return;
    bubbles[(size_t) n]->setVisible (true);
    bubbles[(size_t) n]->toFront (false);

    // The undo step is opened before the gesture and its first write, so that the whole drag falls
    // into it.
    processor->beginUndoStep();
    if (auto* parameter = parameterForSlider (*slider))
        parameter->beginChangeGesture();
    // Fills the bubble even if the press does not change the value.
    showValue (*slider);
}

void V2Arp::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = parameterForSlider (*slider);
    if (parameter == nullptr)
        return;

    const auto b = (float) slider->getValue();
    // A duration is rounded to a whole index: with 21 divisions, 0.296875 * 20 = 5.94 becomes 6.
    const float a = currentLayer == durationLayer ? (float) juce::roundToInt (b * lastDivision()) : b;
    const float x = parameter->convertTo0to1 (a);
    // Several slider positions round to the same division, so the host hears only of real changes.
    if (! approximatelyEqual (x, parameter->getValue()))
    {
        // The write calls parameterValueChanged() before it returns, and this flag makes that call
        // drop out. Otherwise the echo could move a duration slider to its rounded division in the
        // middle of a drag. The flag is restored at the end of the block.
        const juce::ScopedValueSetter<bool> writing (writingStep, true);
        parameter->setValueNotifyingHost (x);
    }
    showValue (*slider);
}

void V2Arp::showValue (juce::Slider& slider)
{
    const int n = stepOf (slider);
    const auto b = (float) slider.getValue();
    juce::String text;
    // Shows the name of the division that the slider rounds to; the other layers show whole
    // semitones or percent, so 7.4 reads "7st" and 0.5 reads "50%".
    if (currentLayer == durationLayer)
        text = ParameterChoices::arpDivisionChoices[(size_t) juce::jlimit (0, (int) lastDivision(), juce::roundToInt (b * lastDivision()))];
    else if (currentLayer == tuneLayer)
        text = juce::String (juce::roundToInt (b)) + "st";
    else
        text = juce::String (juce::roundToInt (b * 100.0f)) + "%";
    valueLabels[(size_t) n]->setText (text, juce::dontSendNotification);

    const int f = fontSize;
    // The bubble is a child of the page and the slider a child of the step area, so the area's
    // offset is added. With the area at 300, a slider at 40 and both slider width and font size
    // 14, q is 340 - 42 = 298.
    const int q = stepArea->getX() + slider.getX() - (slider.getWidth() + 2 * f);
    bubbles[(size_t) n]->updatePosition ({ q, 0, slider.getWidth(), slider.getHeight() },
                                         { (int) ((double) q + 1.5 * f), -(f / 2), 2 * f, f });
}

void V2Arp::sliderDragEnded (juce::Slider* slider)
{
    const int n = stepOf (*slider);
    if (n < 0 || n >= numSteps)
        return;
    bubbles[(size_t) n]->setVisible (false);
    // Closes the gesture opened in sliderDragStarted(). Both find the parameter through
    // currentLayer, so the pair matches only while the layer stays the same during the drag.
    if (auto* parameter = parameterForSlider (*slider))
        parameter->endChangeGesture();
}

//==============================================================================
void V2Arp::parameterValueChanged (int parameterIndex, float newValue)
{
    // The page's own step writes are already on the slider.
    if (ParameterHandOff::isMessageThread() && writingStep)
        return;
    // Hosts may call this on the audio thread, so no component is touched here; the hand-off leads
    // to handleMessage() through the lambda given in the constructor. The thread check above comes
    // first so that writingStep, a plain bool, is read on the message thread alone.
    handOff.parameterChanged (parameterIndex, newValue);
}

void V2Arp::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || change == nullptr)
        return;

    if (enableParameter != nullptr && change->parameterIndex == enableParameter->getParameterIndex())
    {
        // Turning the arpeggiator on or off clears the light in either case.
        refreshStepColours();
        return;
    }

    if (lengthParameter != nullptr && change->parameterIndex == lengthParameter->getParameterIndex())
    {
        // The marker depends on the new length, and storing it does not redraw the chevron, hence
        // the repaint at the end.
        showPatternLength();
        setLayer (currentLayer);
        placeEndMarker();
        stepArea->repaint();
        return;
    }

    // Only the layer on show is searched. A change in another layer needs no action, because
    // setLayer() reads the parameters afresh when that layer is shown.
    for (int n = 0; n < numSteps; ++n)
    {
        auto* parameter = stepParameter (currentLayer, n);
        if (parameter->getParameterIndex() == change->parameterIndex)
        {
            sliders[(size_t) n]->setValue (shownValue (currentLayer, parameter->convertFrom0to1 (change->newValue)), juce::dontSendNotification);
            return;
        }
    }
}

void V2Arp::presetLoaded()
{
    layerSelector->setSelectedIndex (0);
    // Called directly so that the sliders take the preset's values even if layer 0 was already
    // selected.
    setLayer (0);
}

void V2Arp::midiMessagesReceived (std::vector<juce::MidiMessage> messages)
{
    // Once the arpeggiator has stopped, the counters go back to 0, so the next run lights from the
    // first step.
    if (! processor->getSynth().getArpeggiator().isRunning())
    {
        refreshStepColours();
        nextStep = 0;
        litStep = 0;
        return;
    }

    for (const auto& message : messages)
    {
        // The marker is a single byte without a step number, so the page counts the steps itself.
        if (message.getRawDataSize() == 1 && message.getRawData()[0] == Arpeggiator::stepMarker)
        {
            // Off before on: when both are the same step, as at the first marker or with a length
            // of 1, it ends up lit.
            light (litStep, false);
            light (nextStep, true);
            litStep = nextStep;
            // With a length of 4 the light goes 0, 1, 2, 3, 0. The >= also brings the counter back
            // when the length has been cut to below it.
            if (++nextStep >= juce::jmin (patternLength(), numSteps))
                nextStep = 0;
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            // Clears the light but keeps the count, so the next marker goes on from the following
            // step.
            refreshStepColours();
        }
    }
}
} // namespace quarn
