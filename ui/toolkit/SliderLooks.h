#pragma once

#include "ui/toolkit/LookAndFeel.h"

namespace quarn::LookAndFeel
{
// The slider colour ids that the program adds to the framework's.
enum SliderColourIds
{
    arcFillColourId = 0x1001317, // ring background
    modFillColourId = 0x1001318, // value fill and modulation band
};

// Draws the rotary knob: an outer ring that can carry a modulation band, an inner value ring and a
// cap with a pointer, as the style flags choose. Colours are read through the slider, so colours
// set on the slider win over the look's.
class V2LFSlider : public V2LookAndFeel
{
public:
    enum StyleFlags
    {
        ModRing = 1,     // the outer ring
        ModActive = 2,   // the modulation band on the outer ring (with ModRing only); set by the knob
        ValueRing = 4,   // the inner value ring
        CapOnly = 8,     // cap and pointer even without rings
        Unipolar = 16,   // no effect on drawing
        Bipolar = 32,    // the value ring fills from the middle of the sweep
        CapAlways = 256, // cap and pointer

        // The knobs' set-ups: a parameter the matrix can modulate (with its ring) or not.
        Modulatable = ModRing | ValueRing | Unipolar,
        Plain = ValueRing | Unipolar,
        ModulatableBipolar = ModRing | ValueRing | Bipolar,
        PlainBipolar = ValueRing | Bipolar,
    };

    explicit V2LFSlider (int styleFlags);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    // Written directly by the owning knob.
    int styleFlags;
    float modulationAmount = 0.5f; // routed intensity 0..1; 0.5 is none
};

// The knob slider's own text box, which hides itself whenever it is set: the knob shows values in
// its caption label instead.
class SliderV2Label : public juce::Label
{
public:
    SliderV2Label() : juce::Label ({}, {}) {}

protected:
    void textWasChanged() override { setVisible (false); }
    void editorAboutToBeHidden (juce::TextEditor*) override { setVisible (false); }
};

// Draws the arpeggiator's vertical step bars: from the bottom (LinearVertical) or from the middle
// up or down (LinearBarVertical), in a vertical gradient topped by a thin line.
class V2ArpSlider : public V2LookAndFeel
{
public:
    V2ArpSlider();

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
};
} // namespace quarn::LookAndFeel
