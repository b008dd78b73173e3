#include "keyboard/FretlessController.h"

#include "keyboard/FretboardModel.h"
#include "keyboard/Fretless.h"

#include <algorithm>
#include <cstdio>

namespace
{
bool validFinger (int finger) { return finger >= 0 && finger < CHANNELMAX; }
} // namespace

FretlessController::FretlessController (FretboardModel& m, Fretless_state& e) : model (m), engine (e)
{
    Fretless_setChannelBase (engine, 1);
    Fretless_setChannelSpan (engine, 15);
    Fretless_boot (engine);
}

void FretlessController::reset()
{
    Fretless_releaseSounding (engine);
    model.reset();
    Fretless_boot (engine);
}

void FretlessController::touch (int finger, int moving, float x, float y)
{
    if (! validFinger (finger))
    {
        std::printf ("touch did not map to a finger1\n");
        return;
    }

    // A second down of a finger that is on, or a move of one that is not, goes no further than
    // the engine's message: neither the model nor the engine's counters may change.
    const bool isOn = engine.fingers[finger].isOn != 0;
    if (moving == 0 && isOn)
    {
        Fretless_beginDown (engine, finger);
        return;
    }
    if (moving != 0 && ! isOn)
    {
        Fretless_move (engine, finger, 0.0f, velocity, 0.0f, 0);
        return;
    }

    const auto& record = model.touch (finger, moving, x, y);
    const int group = groupingMode == 2 ? finger : (groupingMode == 1 ? record.row : 0);
    model.setVelocity (finger, std::clamp (velocity, 0.0f, 1.0f));

    if (moving == 0)
    {
        Fretless_beginDown (engine, finger);
        Fretless_down (engine, finger, record.pitch, group, record.velocity, record.rowFraction, legato != 0 ? 2 : 0);
    }
    else
    {
        // Changing rows strikes the finger again; it keeps the poly group of its first touch.
        const int restrike = record.previousRow != record.row ? 1 : 0;
        Fretless_move (engine, finger, record.pitch, record.velocity, record.rowFraction, restrike);
    }
}

void FretlessController::touchUp (int finger)
{
    if (! validFinger (finger))
    {
        std::printf ("touch did not map to a finger1");
        return;
    }

    model.release (finger);
    Fretless_up (engine, finger, legato);
}

void FretlessController::refresh()
{
    for (int finger = 0; finger < CHANNELMAX; ++finger)
    {
        if (model.getFinger (finger).active == 0 || engine.fingers[finger].isOn == 0)
            continue;

        const auto stored = model.getFinger (finger);
        const auto& record = model.touch (finger, 1, stored.x, stored.y);
        Fretless_move (engine, finger, record.pitch, record.velocity, record.rowFraction, 0);
    }

    Fretless_drainFifo (engine);
    model.decayGlow();
}

void FretlessController::drainMidi()
{
    Fretless_drainFifo (engine);
}
