/*
 * Passes mouse events on to the children of another component, keeping two pointers: hover, set
 * while the mouse moves, and pressed, set while a button is down. A press goes to the hovered
 * child, so an enter or move has to come first. A drag follows the pointer by itself and changes
 * pressed without touching hover. Every handler holds a Forwarding object for its whole length,
 * since both the lookup and the receivers depend on it.
 */
#include "ui/panels/Interceptor.h"

#include <cmath>

namespace
{
using Handler = void (juce::Component::*) (const juce::MouseEvent&);

// The event, in the receiver's coordinates, to the receiver's handler of that kind.
void forward (juce::Component* receiver, Handler handler, const juce::MouseEvent& e)
{
    // A null receiver is skipped, so callers may pass hover or pressed without a test.
    if (receiver != nullptr)
        (receiver->*handler) (e.getEventRelativeTo (receiver));
}

const Handler onEnter = &juce::Component::mouseEnter, onExit = &juce::Component::mouseExit, onMove = &juce::Component::mouseMove,
              onDown = &juce::Component::mouseDown, onDrag = &juce::Component::mouseDrag, onUp = &juce::Component::mouseUp;
} // namespace

Interceptor::Interceptor (juce::Component* t) : target (t) { setInterceptsMouseClicks (true, true); }

juce::Component* Interceptor::componentAt (juce::Point<float> point) const
{
    if (target == nullptr)
        return nullptr;
    const auto p = target->getLocalPoint (this, point.toInt());
    return target->getComponentAt (p);
}

void Interceptor::track (const juce::MouseEvent& e)
{
    auto* under = componentAt (e.position);
    // The old child gets its exit before the new one gets its enter; a plain move is sent only
    // while the child stays the same.
    if (under != hover)
    {
        forward (hover, onExit, e);
        hover = under;
        forward (hover, onEnter, e);
    }
    else
    {
        forward (hover, onMove, e);
    }
}

void Interceptor::mouseMove (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);
    track (e);
}

void Interceptor::mouseEnter (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);
    track (e);
}

void Interceptor::mouseExit (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);
    // Leaving the overlay ends a stroke: the pressed child is released before the hovered one is
    // left. The exchange clears each field before the receiver's handler runs.
    forward (std::exchange (pressed, nullptr), onUp, e);
    forward (std::exchange (hover, nullptr), onExit, e);
}

void Interceptor::mouseDown (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);
    if (hover == nullptr)
        return;

    pressed = hover;
    forward (pressed, onDown, e);
    lastX = e.x;
    lastY = e.y;
}

void Interceptor::mouseDrag (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);

    auto* under = componentAt (e.position);
    if (under == pressed)
    {
        forward (pressed, onDrag, e);
    }
    else
    {
        const int dx = e.x - lastX, dy = e.y - lastY;
        const double sx = e.x > lastX ? 1.0 : -1.0, sy = e.y > lastY ? 1.0 : -1.0;
        double stepX = 0.0, stepY = 0.0;
        int count = 0;

        if (dx == 0)
        {
            stepY = sy;
            count = std::abs (dy);
        }
        else if (dy == 0)
        {
            stepX = sx;
            count = std::abs (dx);
        }
        else if (std::abs (dx) > std::abs (dy))
        {
            // The longer axis advances one pixel per step and the other a fraction. From (10, 10)
            // to (14, 12) the steps are 1 and 0.5 with count 4, visiting (10, 10), (11, 10.5),
            // (12, 11) and (13, 11.5). Equal distances take the branch below, with a full pixel on
            // both axes.
            stepX = sx;
            stepY = (double) dy / std::abs (dx);
            count = std::abs (dx);
        }
        else
        {
            stepX = (double) dx / std::abs (dy);
            stepY = sy;
            count = std::abs (dy);
        }

        // The last point and those before the new one; the new one itself is the next drag's.
        double x = lastX, y = lastY;
        for (int i = 0; i < count; ++i)
        {
            const auto at = e.withNewPosition (juce::Point<float> ((float) x, (float) y));
            auto* v = componentAt (juce::Point<float> ((float) juce::roundToInt (x), (float) juce::roundToInt (y)));
            // Up and exit go to the old child before enter and down go to the new one. Over a gap
            // outside the target v is null, so the old child is released and nothing is pressed
            // until the line meets another.
            if (v != pressed)
            {
                forward (pressed, onUp, at);
                forward (pressed, onExit, at);
                pressed = v;
                forward (pressed, onEnter, at);
                forward (pressed, onDown, at);
            }
            else
            {
                forward (pressed, onDrag, at);
            }
            x += stepX;
            y += stepY;
        }
    }

    // Kept in both branches, so that the next walk starts where this event ended.
    lastX = e.x;
    lastY = e.y;
}

void Interceptor::mouseUp (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);
    forward (std::exchange (pressed, nullptr), onUp, e);
}
