/*
 * Turns pointer events into finger events for the controller. Each pointer occupies one of 16
 * slots from its first event until its release, and the slot index is the finger number the
 * controller sees. currentWidget records per finger what a press hit; the code only tests whether
 * it is set, to tell a move or release that belongs to a press from one that does not. An event
 * out of sequence resets the slots, the widgets and the controller together.
 */
#include "keyboard/TouchDispatcher.h"

#include "keyboard/FretlessController.h"

#include <cstdio>

void TouchMapping_reset (TouchMapping& mapping)
{
    mapping.slots.fill (nullptr);
}

int TouchMapping_mapFinger (TouchMapping& mapping, TouchPointer pointer)
{
    // Known pointers are searched for first, or a moving finger would take a second slot. A
    // pointer must not be null, because null marks a free slot.
    for (int slot = 0; slot < (int) mapping.slots.size(); ++slot)
        if (mapping.slots[(std::size_t) slot] == pointer)
            return slot;

    for (int slot = 0; slot < (int) mapping.slots.size(); ++slot)
        if (mapping.slots[(std::size_t) slot] == nullptr)
        {
            mapping.slots[(std::size_t) slot] = pointer;
            return slot;
        }

    std::printf ("TouchMapping_mapFinger ran out of slots!\n");
    return -1;
}

void TouchMapping_unmapFinger (TouchMapping& mapping, TouchPointer pointer)
{
    for (auto& slot : mapping.slots)
        if (slot == pointer)
        {
            slot = nullptr;
            return;
        }

    std::printf ("TouchMapping_unmapFinger tried to unmap an unmapped pointer\n");
    // An unknown pointer means the table no longer matches the events, so every slot is emptied,
    // not just one.
    TouchMapping_reset (mapping);
}

int WidgetTree::hitTest (float x, float y) const
{
    // Runs from the last entry to the first, so a later widget covers an earlier one where they
    // overlap. A disabled widget lets the search go on to those below.
    for (int i = (int) widgets.size() - 1; i >= 0; --i)
    {
        const auto& w = widgets[(std::size_t) i];
        if (w.enabled != 0 && w.x0 <= x && x <= w.x1 && w.y0 <= y && y <= w.y1)
            return i;
    }
    return 0;
}

// The controller is kept by reference and reset during construction, so it must be usable already
// and must outlive the dispatcher.
TouchDispatcher::TouchDispatcher (FretlessController& c) : controller (c)
{
    TouchMapping_reset (mapping);
    reset();
}

void TouchDispatcher::reset()
{
    currentWidget.fill (noWidget);
    TouchMapping_reset (mapping);
    controller.reset();
}

void TouchDispatcher::touchesDown (TouchPointer pointer, int moving, float x, float y)
{
    const int finger = TouchMapping_mapFinger (mapping, pointer);
    if (finger < 0)
    {
        // A 17th pointer: the controller and engine know fingers 0 to 15 only.
        std::printf ("impossible state: finger is invalid: %d\n", finger);
        return;
    }

    if (moving == 0)
    {
        // Recorded on the press only: a later move keeps this widget even when it leaves the
        // rectangle.
        currentWidget[(std::size_t) finger] = widgetTree.hitTest (x, y);
        controller.touch (finger, 0, x, y);
    }
    else if (currentWidget[(std::size_t) finger] != noWidget)
    {
        controller.touch (finger, 1, x, y);
    }
    else
    {
        std::printf ("impossible state touchesDown: currentWidget for finger %d is not set.\n", finger);
        // A move without a press drops all fingers, not only this one.
        reset();
    }
}

void TouchDispatcher::touchesUp (TouchPointer pointer)
{
    const int finger = TouchMapping_mapFinger (mapping, pointer);
    if (finger < 0)
    {
        std::printf ("impossible state: finger is invalid: %d\n", finger);
        return;
    }

    if (currentWidget[(std::size_t) finger] != noWidget)
    {
        controller.touchUp (finger);
    }
    else
    {
        std::printf ("impossible state touchesUp: currentWidget for finger %d is not set.\n", finger);
        reset();
    }

    // Freed only after the controller has been told, so the finger number stays taken until its
    // release is handled.
    TouchMapping_unmapFinger (mapping, pointer);
}

void TouchDispatcher::drainMidi() { controller.drainMidi(); }

void TouchDispatcher::refresh() { controller.refresh(); }
