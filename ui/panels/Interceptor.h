#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A transparent overlay that takes the mouse events of the area of another component (its
// target) that it covers and hands each to the target's child under the pointer. A drag that
// moves onto another child releases the one pressed and presses the new one, and the path between
// two drag events is walked a pixel at a time along its longer axis, so that every child the line
// crosses is pressed on the way: one stroke sets every slider it passes.
//
// The owner adds it to the target's parent after the target, with the position and size of the
// area it covers, so that its coordinates are the target's.
class Interceptor : public juce::Component
{
public:
    explicit Interceptor (juce::Component* target);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    juce::Component* getHoverComponent() const { return hover; }
    juce::Component* getPressedComponent() const { return pressed; }
    juce::Point<int> getLastPoint() const { return { lastX, lastY }; }

private:
    // Stops intercepting while a handler forwards, so the receivers' own hit tests see the target.
    struct Forwarding
    {
        explicit Forwarding (Interceptor& i) : owner (i) { owner.setInterceptsMouseClicks (false, false); }
        ~Forwarding() { owner.setInterceptsMouseClicks (true, true); }
        Interceptor& owner;
    };

    // The visible child of the target under a point of this overlay, the target itself where no
    // child is, null outside the target.
    juce::Component* componentAt (juce::Point<float> point) const;
    void track (const juce::MouseEvent& e);

    juce::Component* target;
    juce::Component* hover = nullptr;
    juce::Component* pressed = nullptr;
    int lastX = 0, lastY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Interceptor)
};
