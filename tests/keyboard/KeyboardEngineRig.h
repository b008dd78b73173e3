#pragma once

#include "support/KeyboardMidi.h"

#include "keyboard/FretboardModel.h"
#include "keyboard/Fretless.h"
#include "keyboard/FretlessController.h"
#include "keyboard/FretlessScale.h"

#include <functional>

namespace keyboard_test
{
// The engine as the hub configures it (channels 1 to 15, range 48), booted, set-up taken.
struct EngineRig
{
    EngineRig()
    {
        Fretless_init (engine);
        Fretless_setChannelBase (engine, 1);
        Fretless_setChannelSpan (engine, 15);
        Fretless_setBendRange (engine, 48);
        Fretless_boot (engine);
        take (engine);
    }
    ~EngineRig() { Fretless_destroy (engine); }

    // A finger down with the controller's arguments: velocity 1, legato mode 2.
    void down (int finger, float pitch, int group, float expression = 0.5f, int legatoMode = 2)
    {
        Fretless_beginDown (engine, finger);
        Fretless_down (engine, finger, pitch, group, 1.0f, expression, legatoMode);
    }

    Fretless_state engine;
};

// The four keyboard objects in the hub's order, with the settings the hub applies from the
// keyboard parameters' defaults (chromatic, 1 row, width 13, base note 59, snap on, legato 2).
struct KeyboardRig
{
    KeyboardRig()
    {
        controller.setLegato (2);
        model.setBaseNote (47);
        model.storeBaseNote (59);
        model.setSnap (1);
        model.setAutoOctave (0);
        model.setRoundingRate (32.0f / 127.0f);
        model.setSpan (13.0f);
        model.setRows (1.0f);
        take (engine);
    }
    ~KeyboardRig() { Fretless_destroy (engine); }

    static bool configure (Fretless_state& e)
    {
        Fretless_init (e);
        Fretless_setChannelBase (e, 1);
        Fretless_setChannelSpan (e, 15);
        Fretless_setBendRange (e, 48);
        return true;
    }

    std::vector<int> octaveCalls;
    FretboardModel model { [this] (int baseNote) { octaveCalls.push_back (baseNote); } };
    Fretless_state engine;
    bool configured = configure (engine);
    FretlessScale scale { model };
    FretlessController controller { model, engine };
};
} // namespace keyboard_test
