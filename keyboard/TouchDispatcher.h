#pragma once

#include <array>
#include <cstddef>
#include <vector>

class FretlessController;

// Opaque identity of one mouse or touch source while it is down.
using TouchPointer = const void*;

// Gives each pointer identity one of the 16 finger slots while it is down; the slot index is the
// finger index.
struct TouchMapping
{
    std::array<TouchPointer, 16> slots {};
};

void TouchMapping_reset (TouchMapping& mapping);
// The pointer's slot; a new pointer takes the lowest empty slot; -1 when all 16 are taken.
int TouchMapping_mapFinger (TouchMapping& mapping, TouchPointer pointer);
void TouchMapping_unmapFinger (TouchMapping& mapping, TouchPointer pointer);

// An ordered list of rectangles in normalised coordinates; entry 0 is the root.
class WidgetTree
{
public:
    struct Widget
    {
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        int enabled = 0;
    };

    explicit WidgetTree (int count) : widgets ((std::size_t) count) {}

    // The topmost enabled widget containing the point (bounds included), else the root.
    int hitTest (float x, float y) const;

    std::vector<Widget> widgets;
};

// Maps pointer events of the keyboard surface to finger slots and passes them to the
// controller. Message thread only.
class TouchDispatcher
{
public:
    explicit TouchDispatcher (FretlessController& controller);

    // Empties the slots and resets the controller (model fingers, engine boot).
    void reset();

    // A pointer goes down (moving 0) or moves (moving 1) at x, y in 0..1.
    void touchesDown (TouchPointer pointer, int moving, float x, float y);
    void touchesUp (TouchPointer pointer);

    void drainMidi();
    void refresh();

private:
    static constexpr int noWidget = -1;

    TouchMapping mapping;
    FretlessController& controller;
    WidgetTree widgetTree { 256 };
    std::array<int, 16> currentWidget {};
};
