/*
 * Drives a V2ParameterXYPad with simulated mouse input, parameter changes and MIDI, then checks
 * where the handle stands, its colour, the values written and the gestures the host sees. Handle
 * coordinates run from 0 to 127 with y pointing down, so a "vector y" of 1 is at the top. Tests
 * that count host changes finish their set-up before they create the HostRecorder, so the set-up
 * is not taken for the pad's own writing. Changes from the audio side or another thread reach the
 * pad only once messages are pumped or pending values delivered.
 */
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterHandOff.h"
#include "ui/toolkit/ParameterXYPad.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivane::test;
using quarn::getThemeColour;
using quarn::V2ParameterXYPad;

namespace
{
struct XYPad : ::testing::Test
{
    EditorHarness h;

    juce::RangedAudioParameter& parameter (const juce::String& id) { return param (h.processor(), id); }
    // Gives the normalised value from 0 to 1, while set() takes plain units such as mode 3 or
    // controller 20.
    float value (const juce::String& id) { return parameter (id).getValue(); }
    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    void set (const juce::String& id, float plain)
    {
        setPlain (h.processor(), id, plain);
        UiDriver::pump (80); // filed into the tree before the next undo step
    }

    std::unique_ptr<V2ParameterXYPad> makePad (int w = 200, int h2 = 200) { return h.makePanel<V2ParameterXYPad> (w, h2); }

    // The handle's pixel position as the pad grabs it.
    static juce::Point<float> handleOf (const V2ParameterXYPad& pad)
    {
        // Scales the 0 to 127 coordinate to pixels and cuts the fraction: in a 200 pixel pad the
        // column at 63 gives 200 / 127 * 63 = 99.2, so 99. A press has to be measured from this
        // point, as the reach around the handle is checked to the pixel.
        return { (float) (int) ((float) pad.getWidth() / 127.0f * pad.getHandleX()),
                 (float) (int) ((float) pad.getHeight() / 127.0f * pad.getHandleY()) };
    }
};

bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    // Each colour channel may differ by the tolerance on its own; alpha is not compared.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST_F (XYPad, ADragToTheTopWritesOneStepBelowOneAndIsOneUndoStepAndOneGesturePerVector)
{
    set ("morph linear", 0.0f);
    set ("vector x", 0.5f);
    set ("vector y", 0.5f);
    auto pad = makePad();
    // Drops the steps left by the set() calls, so that canUndo() at the end speaks for the drag
    // alone.
    h.processor().getUndoManager().clearUndoHistory();
    HostRecorder host (h.processor());

    UiDriver ui (*pad);
    const auto start = handleOf (*pad);
    ui.drag (start, { 150.0f, -20.0f }, 6);

    // The drag ends above the pad, where the handle stops at 1 and not at 0: (127 - 1) / 127 =
    // 0.992126.
    EXPECT_NEAR (value ("vector y"), 0.992126f, 1.0e-6f);
    // A drag writes whole steps: 127 / 200 * 150 = 95.25 is cut to 95, and 95 / 127 = 0.748.
    EXPECT_NEAR (value ("vector x"), (float) (int) (127.0f / 200.0f * 150.0f) / 127.0f, 1.0e-6f);
    EXPECT_NEAR (pad->getHandleY(), 1.0f, 1.0e-4f);
    EXPECT_FALSE (pad->isDragging());
    for (const auto* id : { "vector x", "vector y" })
    {
        EXPECT_EQ (host.gestureBegins (indexOf (id)), 1) << id;
        EXPECT_EQ (host.gestureEnds (indexOf (id)), 1) << id;
        EXPECT_GE (host.changes (indexOf (id)), 6) << id;
    }

    // Gives the last values time to be filed into the tree, or the undo could miss part of the
    // drag.
    UiDriver::pump (80);
    EXPECT_TRUE (h.undo());
    EXPECT_NEAR (value ("vector x"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (value ("vector y"), 0.5f, 1.0e-6f);
    EXPECT_FALSE (h.processor().getUndoManager().canUndo());
}

TEST_F (XYPad, OutsideTheXYModeASidewaysDragKeepsTheCentreColumn)
{
    for (const float mode : { 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (mode);
        set ("morph linear", mode);
        set ("vector x", 0.9f);
        set ("vector y", 0.5f);
        auto pad = makePad();
        // The handle stands in the centre column although "vector x" was just set to 0.9.
        EXPECT_EQ (pad->getHandleX(), 63.0f);

        UiDriver ui (*pad);
        ui.press (handleOf (*pad));
        for (const float x : { 20.0f, 180.0f, 60.0f })
        {
            ui.moveTo ({ x, 100.0f }, 2);
            // The column is step 63, and 63 / 127 = 0.496063. The drag writes that value over the
            // 0.9 wherever the mouse goes between 20 and 180.
            EXPECT_NEAR (value ("vector x"), 0.496063f, 1.0e-6f);
            EXPECT_EQ (pad->getHandleX(), 63.0f);
        }
        ui.release();
    }
}

TEST_F (XYPad, APressAwayFromTheHandleNeitherMovesNorWrites)
{
    set ("morph linear", 0.0f);
    set ("vector x", 0.5f);
    set ("vector y", 0.5f);
    auto pad = makePad();
    const float x = pad->getHandleX(), y = pad->getHandleY();
    HostRecorder host (h.processor());

    UiDriver ui (*pad);
    const auto handle = handleOf (*pad);
    // Both drags begin out of reach, 30 pixels to the right of the handle and 25 above it, and end
    // far away, so a pad that jumped to the mouse would be caught.
    ui.drag (handle.translated (30.0f, 0.0f), { 10.0f, 10.0f });
    ui.drag (handle.translated (0.0f, -25.0f), { 190.0f, 10.0f });
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
    EXPECT_EQ (pad->getHandleX(), x);
    EXPECT_EQ (pad->getHandleY(), y);

    // Just inside the reach on the left, outside it on the right.
    ui.press (handle.translated (-24.0f, 0.0f));
    EXPECT_TRUE (pad->isDragging());
    ui.release();
    ui.press (handle.translated (24.0f, 0.0f));
    EXPECT_FALSE (pad->isDragging());
    ui.release();
}

TEST_F (XYPad, ADoubleClickResetsBothVectorsInAGestureOfItsOwn)
{
    set ("morph linear", 0.0f);
    set ("vector x", 0.3f);
    set ("vector y", 0.8f);
    auto pad = makePad();
    HostRecorder host (h.processor());
    UiDriver ui (*pad);
    ui.doubleClick ({ 5.0f, 195.0f }); // away from the handle: only the double-click writes

    EXPECT_NEAR (value ("vector x"), parameter ("vector x").getDefaultValue(), 1.0e-6f);
    EXPECT_NEAR (value ("vector y"), parameter ("vector y").getDefaultValue(), 1.0e-6f);
    for (const auto* id : { "vector x", "vector y" })
    {
        EXPECT_EQ (host.gestureBegins (indexOf (id)), 1) << id;
        EXPECT_EQ (host.gestureEnds (indexOf (id)), 1) << id;
    }
}

TEST_F (XYPad, TheHandleFollowsTheParametersAndTheMode)
{
    set ("morph linear", 0.0f);
    set ("vector x", 0.25f);
    auto pad = makePad();
    // Following a parameter keeps the fraction, here 31.75, unlike a drag, which writes whole
    // steps.
    EXPECT_NEAR (pad->getHandleX(), 0.25f * 127.0f, 1.0e-4f);

    set ("morph linear", 1.0f);
    EXPECT_EQ (pad->getHandleX(), 63.0f);
    EXPECT_EQ (pad->getMorphMode(), 1.0f);

    // Back to XY: the handle stays in the column until "vector x" changes.
    set ("morph linear", 0.0f);
    EXPECT_EQ (pad->getHandleX(), 63.0f);
    set ("vector x", 1.0f);
    EXPECT_NEAR (pad->getHandleX(), 127.0f, 1.0e-4f);

    // From another thread, at the next tick.
    std::thread host ([&] { setPlain (h.processor(), "vector y", 0.0f); });
    host.join();
    // After the join the change is already waiting. Delivering it by hand takes the place of the
    // tick, so the test does not depend on timing.
    quarn::ParameterHandOff::deliverAllPending();
    EXPECT_NEAR (pad->getHandleY(), 127.0f, 1.0e-4f);
}

TEST_F (XYPad, AFortyPixelPadDrawsTheHandleBetweenTenAndThirty)
{
    set ("morph linear", 0.0f);
    auto pad = makePad (40, 40);
    struct Case
    {
        float x, y;
        juce::Point<int> centre;
    };
    // The centre stays ten pixels inside the edges. Scaled to 40 pixels, the corner cases would
    // land at 0 and 40 and are held at 10 and 30, while 0.5 gives 20 untouched.
    for (const auto& c : { Case { 0.5f, 0.5f, { 20, 20 } }, Case { 1.0f, 1.0f, { 30, 10 } }, Case { 0.0f, 0.0f, { 10, 30 } } })
    {
        set ("vector x", c.x);
        set ("vector y", c.y);
        EXPECT_EQ (pad->getHandleCentre(), c.centre) << c.x << " " << c.y;
    }

    // o = 8 * trunc (0.4) = 0: no cross arms, so the middle of the field is the background.
    const auto image = writeSnapshot (*pad, "xy-pad-40");
    EXPECT_EQ (image.getWidth(), 40);
    EXPECT_EQ (image.getHeight(), 40);
    EXPECT_FALSE (isUniform (image));
    // The last case left the handle at (10, 30), well away from both sampled points.
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 14), getThemeColour ("waveBackground")));
    EXPECT_TRUE (sameColour (image.getPixelAt (26, 20), getThemeColour ("waveBackground")));
}

TEST_F (XYPad, TheHandleColourBlendsTheSourceColoursByModeAndModels)
{
    auto pad = makePad (200, 200);

    // XY mode, corners.
    set ("morph linear", 0.0f);
    set ("vector x", 1.0f);
    set ("vector y", 0.0f);
    // With x at 1 and y at 0 the handle is in the bottom right corner, where source3 is unmixed.
    EXPECT_TRUE (sameColour (pad->getHandleColour(), getThemeColour ("source3")));

    // Down the column with four sources: A, B, C, D.
    set ("morph linear", 1.0f);
    set ("models", 4.0f);
    const auto atY = [&] (int centreY) {
        // Aims at the middle of the pixel row, so that rounding cannot land one row off: row 63
        // sets 1 - 63.5 / 200 = 0.6825, and the remaining 0.3175 * 200 = 63.5 is cut back to 63.
        set ("vector y", 1.0f - ((float) centreY + 0.5f) / 200.0f);
        EXPECT_EQ (pad->getHandleCentre().y, centreY);
        return pad->getHandleColour();
    };
    // The share of the way down is centre / 190, and each pair of sources spans 0.33 of it. Row 10
    // gives 0.053, which is 0.16 of the way from source1 to source2. Rows 63 and 126 give 0.332
    // and 0.663, just past a pure colour, hence their wider tolerance.
    EXPECT_TRUE (sameColour (atY (10), getThemeColour ("source1").interpolatedWith (getThemeColour ("source2"), 10.0f / 190.0f / 0.33f), 3));
    EXPECT_TRUE (sameColour (atY (63), getThemeColour ("source2"), 4));
    EXPECT_TRUE (sameColour (atY (126), getThemeColour ("source3"), 4));
    EXPECT_TRUE (sameColour (atY (190), getThemeColour ("source4")));

    // Three sources: A at the top to D at the bottom.
    set ("models", 3.0f);
    EXPECT_TRUE (sameColour (atY (190), getThemeColour ("source4")));
    // Row 95 is 95 / 190 = 0.5, an even mix of the two ends, with source2 and source3 left out.
    EXPECT_TRUE (sameColour (atY (95), getThemeColour ("source1").interpolatedWith (getThemeColour ("source4"), 0.5f), 3));

    // A pad of ten pixels or less has nowhere to blend: still a colour of the blend, no NaN.
    for (const int size : { 10, 5 })
    {
        // By the ratio used above, where 190 is 200 - 10, a size of 10 would divide by zero and a
        // size of 5 by a negative number.
        pad->setSize (size, size);
        const auto colour = pad->getHandleColour();
        EXPECT_EQ (colour.getAlpha(), 255) << size;
        const auto image = pad->createComponentSnapshot (pad->getLocalBounds());
        EXPECT_EQ (image.getWidth(), size);
    }
}

TEST_F (XYPad, EachModeDrawsItsMapAndSingleShowsTheEmptyField)
{
    auto pad = makePad (200, 160);
    for (const float mode : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (mode);
        set ("morph linear", mode);
        const auto image = writeSnapshot (*pad, "xy-pad-mode-" + juce::String ((int) mode));
        // The letter "C" is drawn in the colour of source3, so counting pixels near that colour
        // tells whether the map has its letters.
        const int letters = countPixels (image, getThemeColour ("source3"), 20);
        if (mode == 0.0f || mode == 1.0f)
            EXPECT_GT (letters, 5); // "C"
        else
            EXPECT_LT (letters, 5);
        // The rectangle leaves out 12 pixels on each side (200 - 24 by 160 - 24), so the pad's
        // edge may look different from the field.
        if (mode == 3.0f)
            EXPECT_TRUE (isUniform (image, { 12, 12, 176, 136 }));
    }
}

TEST_F (XYPad, PlayedControllersMoveTheHandleAlongTheirRoutesWithoutWriting)
{
    set ("morph linear", 1.0f);
    set ("vector y", 0.0f);

    // Controller 1 drives the mod wheel, routed to "Morph Vector Y"; "CC2" (controller 1 on
    // "MM1 cc") is routed to "Morph Vector X" and must not react to it.
    auto table = h.processor().getModulationSources();
    // The table is a copy, so the new routes count only once setModulationSources() has handed it
    // back.
    table[quarn::Sources::modWheel].routes = { { quarn::Destinations::morphVectorY, 1.0, true, true } };
    table[quarn::Sources::cc2].routes = { { quarn::Destinations::morphVectorX, 1.0, true, true } };
    h.processor().setModulationSources (table);
    set ("MM1 cc", 1.0f);

    auto pad = makePad();
    ASSERT_NEAR (pad->getHandleY(), 127.0f, 1.0e-4f);
    HostRecorder host (h.processor());

    h.host.process (512, midiOf ({ { juce::MidiMessage::controllerEvent (1, 1, 100), 0 } }));
    // The generator's lookup turns controller value 100 into an amount t. As "vector y" is 0, the
    // handle starts at 127 and rises by t * 127.
    const float t = h.processor().getModulationSources()[quarn::Sources::modWheel].generator.lookup[100];
    // The pad learns of the played controller through the message loop, so the test pumps until
    // the handle arrives or the time limit ends the wait.
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return std::abs (pad->getHandleY() - (127.0f - t * 127.0f)) < 1.0e-3f; }, 2000));
    EXPECT_EQ (pad->getHandleX(), 63.0f);
    // The parameters stay as they were: modulation moves only the handle, and the host must not
    // record it as automation.
    EXPECT_EQ (host.changesOfAnyParameter(), 0);

    // A controller that matches "MM1 cc" moves the handle sideways.
    set ("MM1 cc", 20.0f);
    h.host.process (512, midiOf ({ { juce::MidiMessage::controllerEvent (1, 20, 127), 0 } }));
    // Mode 1 holds the handle at 63 against drags and "vector x", yet a played route still takes
    // it past 100.
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return pad->getHandleX() > 100.0f; }, 2000));
}
