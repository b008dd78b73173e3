#include "ui/panels/Interceptor.h"

#include <cmath>

namespace
{
void forwardEnter (juce::Component* c, const juce::MouseEvent& e)
{
    if (c != nullptr)
        c->mouseEnter (e.getEventRelativeTo (c));
}
void forwardExit (juce::Component* c, const juce::MouseEvent& e)
{
    if (c != nullptr)
        c->mouseExit (e.getEventRelativeTo (c));
}
void forwardMove (juce::Component* c, const juce::MouseEvent& e)
{
    if (c != nullptr)
        c->mouseMove (e.getEventRelativeTo (c));
}
void forwardDown (juce::Component* c, const juce::MouseEvent& e)
{
    if (c != nullptr)
        c->mouseDown (e.getEventRelativeTo (c));
}
void forwardDrag (juce::Component* c, const juce::MouseEvent& e)
{
    if (c != nullptr)
        c->mouseDrag (e.getEventRelativeTo (c));
}
void forwardUp (juce::Component* c, const juce::MouseEvent& e)
{
    if (c != nullptr)
        c->mouseUp (e.getEventRelativeTo (c));
}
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
    if (under != hover)
    {
        forwardExit (hover, e);
        hover = under;
        forwardEnter (hover, e);
    }
    else
    {
        forwardMove (hover, e);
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
    forwardUp (std::exchange (pressed, nullptr), e);
    forwardExit (std::exchange (hover, nullptr), e);
}

void Interceptor::mouseDown (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);
    if (hover == nullptr)
        return;

    pressed = hover;
    forwardDown (pressed, e);
    lastX = e.x;
    lastY = e.y;
}

void Interceptor::mouseDrag (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);

    auto* under = componentAt (e.position);
    if (under == pressed)
    {
        forwardDrag (pressed, e);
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
            if (v != pressed)
            {
                forwardUp (pressed, at);
                forwardExit (pressed, at);
                pressed = v;
                forwardEnter (pressed, at);
                forwardDown (pressed, at);
            }
            else
            {
                forwardDrag (pressed, at);
            }
            x += stepX;
            y += stepY;
        }
    }

    lastX = e.x;
    lastY = e.y;
}

void Interceptor::mouseUp (const juce::MouseEvent& e)
{
    const Forwarding forwarding (*this);
    forwardUp (std::exchange (pressed, nullptr), e);
}
