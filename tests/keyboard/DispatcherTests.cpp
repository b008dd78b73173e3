/*
 * Follows touches from pointer identities to engine fingers. The dispatcher maps a pointer to one
 * of sixteen slots, keeps the widget the slot was pressed on, and passes the slot number to the
 * controller as the finger. A down (0) has to come before the moves (1) and the up of the same
 * pointer; an event for a slot with no widget prints a message and resets everything. The tests
 * read the printed text, the engine's fingers and the MIDI taken from it.
 */
#include "KeyboardEngineRig.h"

#include "keyboard/TouchDispatcher.h"

#include <array>

using namespace keyboard_test;

namespace
{
// The controller lives in the base, so it exists before the dispatcher that is built on it.
// Building the dispatcher already sends MIDI, and the constructor body takes that away so that a
// test starts with an empty stream.
struct DispatchRig : KeyboardRig
{
    DispatchRig()
    {
        controller.setNoteMode (2);
        take (engine); // the dispatcher's own reset
    }

    // Only the address matters: an element of identities stands for one pointer, and its value is
    // not read here. i must be 0 to 19.
    TouchPointer pointer (int i) const { return &identities[(std::size_t) i]; }

    TouchDispatcher dispatcher { controller };
    std::array<int, 20> identities {};
};
} // namespace

TEST (TouchMapping, NewPointersTakeTheLowestEmptySlot)
{
    TouchMapping mapping;
    TouchMapping_reset (mapping);
    int a = 0, b = 0, c = 0;

    EXPECT_EQ (TouchMapping_mapFinger (mapping, &a), 0);
    EXPECT_EQ (TouchMapping_mapFinger (mapping, &b), 1);
    EXPECT_EQ (TouchMapping_mapFinger (mapping, &a), 0);
    TouchMapping_unmapFinger (mapping, &a);
    // a gave up slot 0, so c gets it, while b keeps slot 1: slots do not move up when one empties.
    EXPECT_EQ (TouchMapping_mapFinger (mapping, &c), 0);
    EXPECT_EQ (TouchMapping_mapFinger (mapping, &b), 1);

    // Unmapping a pointer that holds no slot empties them all.
    const auto printed = printedBy ([&] { TouchMapping_unmapFinger (mapping, &a); });
    EXPECT_EQ (printed, "TouchMapping_unmapFinger tried to unmap an unmapped pointer\n");
    EXPECT_EQ (TouchMapping_mapFinger (mapping, &b), 0);
}

TEST (WidgetTree, HitsTheTopmostEnabledWidgetOrTheRoot)
{
    WidgetTree tree (4);
    tree.widgets[1] = { 0.0f, 0.0f, 0.5f, 0.5f, 1 };
    tree.widgets[2] = { 0.25f, 0.25f, 1.0f, 1.0f, 1 };
    tree.widgets[3] = { 0.0f, 0.0f, 1.0f, 1.0f, 0 }; // disabled

    struct Case
    {
        float x, y;
        int widget;
    };
    // Widgets 1 and 2 both cover (0.4, 0.4), and the higher index wins; (1, 1) shows that the far
    // edge belongs to a widget. Widget 3 also covers (0.1, 0.9), but it is disabled, so that point
    // falls through to the root, 0.
    for (const auto& c : { Case { 0.1f, 0.1f, 1 }, Case { 0.4f, 0.4f, 2 }, Case { 0.5f, 0.5f, 2 }, Case { 0.1f, 0.9f, 0 },
                           Case { 1.0f, 1.0f, 2 }, Case { 1.5f, 0.5f, 0 } })
        EXPECT_EQ (tree.hitTest (c.x, c.y), c.widget) << c.x << ", " << c.y;

    EXPECT_EQ (WidgetTree (256).hitTest (0.5f, 0.5f), 0);
}

TEST (TouchDispatcher, PointersBecomeFingersBySlot)
{
    DispatchRig rig;
    rig.dispatcher.touchesDown (rig.pointer (0), 0, 0.1f, 0.5f);
    rig.dispatcher.touchesDown (rig.pointer (1), 0, 0.5f, 0.5f);
    rig.dispatcher.touchesUp (rig.pointer (0));
    rig.dispatcher.touchesDown (rig.pointer (2), 0, 0.9f, 0.5f);

    EXPECT_EQ (rig.engine.fingers[0].isOn, 1);
    EXPECT_EQ (rig.engine.fingers[0].note, 70); // the third pointer took slot 0
    EXPECT_EQ (rig.engine.fingers[1].note, 65);
    EXPECT_EQ (rig.engine.fingers[2].isOn, 0);

    rig.dispatcher.touchesDown (rig.pointer (1), 1, 0.52f, 0.5f);
    EXPECT_GT (rig.model.getFinger (1).x, 0.51f);
    rig.dispatcher.touchesUp (rig.pointer (1));
    rig.dispatcher.touchesUp (rig.pointer (2));
    rig.dispatcher.drainMidi();
    EXPECT_EQ (rig.engine.fingersDownCount, 0);
}

TEST (TouchDispatcher, TheSeventeenthPointerIsTurnedAway)
{
    DispatchRig rig;
    for (int i = 0; i < 16; ++i)
        rig.dispatcher.touchesDown (rig.pointer (i), 0, 0.05f * (float) i, 0.5f);
    take (rig.engine);

    const auto before = countersOf (rig.engine);
    // The mapping answers -1 when no slot is free, and the dispatcher drops the event there. It
    // does not reset, so the sixteen held notes go on.
    const std::string refused = "TouchMapping_mapFinger ran out of slots!\nimpossible state: finger is invalid: -1\n";
    EXPECT_EQ (printedBy ([&] { rig.dispatcher.touchesDown (rig.pointer (16), 0, 0.5f, 0.5f); }), refused);
    EXPECT_EQ (printedBy ([&] { rig.dispatcher.touchesDown (rig.pointer (16), 1, 0.6f, 0.5f); }), refused);
    EXPECT_EQ (printedBy ([&] { rig.dispatcher.touchesUp (rig.pointer (16)); }), refused);
    EXPECT_EQ (countersOf (rig.engine), before);
    EXPECT_TRUE (take (rig.engine).empty());

    // Every finger lifts cleanly: sixteen note-offs and no panic.
    const auto printed = printedBy ([&] {
        for (int i = 0; i < 16; ++i)
            rig.dispatcher.touchesUp (rig.pointer (i));
    });
    EXPECT_EQ (printed, "");
    const auto lifted = take (rig.engine);
    // Sixteen fingers share fifteen channels, so fingers 0 and 15 are both on channel 1. They lie
    // nearly ten semitones apart (0.75 * 13), so each still ends a note of its own.
    EXPECT_EQ (lifted.size(), 16u);
    for (const auto& m : lifted)
        EXPECT_EQ (m[2], 0);
}

TEST (TouchDispatcher, EventsWithoutATouchResetEverything)
{
    {
        DispatchRig rig;
        const auto printed = printedBy ([&] { rig.dispatcher.touchesDown (rig.pointer (0), 1, 0.5f, 0.5f); });
        EXPECT_EQ (printed, "impossible state touchesDown: currentWidget for finger 0 is not set.\n");
        EXPECT_EQ (take (rig.engine), bendRangeSetup());
    }
    {
        DispatchRig rig;
        const auto printed = printedBy ([&] { rig.dispatcher.touchesUp (rig.pointer (0)); });
        // The up first gave the pointer slot 0. The reset then emptied the mapping, so the unmap
        // that follows finds no slot and prints the second line.
        EXPECT_EQ (printed, "impossible state touchesUp: currentWidget for finger 0 is not set.\n"
                            "TouchMapping_unmapFinger tried to unmap an unmapped pointer\n");
        EXPECT_EQ (take (rig.engine), bendRangeSetup());
    }
    {
        // The slot keeps the widget of its earlier touch: the up reaches the engine, which says the
        // finger is not on.
        DispatchRig rig;
        rig.dispatcher.touchesDown (rig.pointer (0), 0, 0.5f, 0.5f);
        rig.dispatcher.touchesUp (rig.pointer (0));
        take (rig.engine);
        const auto printed = printedBy ([&] { rig.dispatcher.touchesUp (rig.pointer (1)); });
        EXPECT_EQ (printed, "finger 0: Fretless_up && fsPtr->isOn == false\n");
        EXPECT_TRUE (take (rig.engine).empty());
    }
}

TEST (TouchDispatcher, AResetEndsTheHeldNotesBeforeTheNewSetUp)
{
    DispatchRig rig;
    rig.dispatcher.touchesDown (rig.pointer (0), 0, 0.1f, 0.5f);
    rig.dispatcher.touchesDown (rig.pointer (1), 0, 0.5f, 0.5f);
    rig.dispatcher.touchesDown (rig.pointer (2), 0, 0.9f, 0.5f);
    take (rig.engine);

    rig.dispatcher.reset();
    rig.dispatcher.drainMidi();
    EXPECT_EQ (take (rig.engine), noteOff (1, 60) + noteOff (2, 65) + noteOff (3, 70) + bendRangeSetup());

    // Lifting the old pointers after the reset: their slots are gone.
    const auto printed = printedBy ([&] { rig.dispatcher.touchesUp (rig.pointer (0)); });
    EXPECT_NE (printed.find ("impossible state touchesUp"), std::string::npos);
}
