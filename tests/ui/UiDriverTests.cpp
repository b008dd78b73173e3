/*
 * Checks the test driver itself: simulated mouse, pen, key and file-drop input must arrive at the
 * right component, in that component's coordinates. Each test drives a small scene whose recording
 * child logs what it receives, and compares the log with exact strings or numbers. The child sits
 * away from the scene's origin, so a missing coordinate conversion would show in the results.
 */
#include "support/UiDriver.h"

#include <gtest/gtest.h>

using lumivane::test::UiDriver;

namespace
{
// Records what reaches it, as a component or as another component's mouse listener.
struct Recorder : juce::Component, juce::FileDragAndDropTarget
{
    void mouseDown (const juce::MouseEvent& e) override { log.add ("down " + describe (e)); }
    // Moves are counted instead of logged, which keeps the log to presses, releases and double
    // clicks however many moves a gesture has.
    void mouseDrag (const juce::MouseEvent& e) override { ++drags; lastDrag = e.position; }
    void mouseUp (const juce::MouseEvent& e) override { log.add ("up " + describe (e)); }
    void mouseDoubleClick (const juce::MouseEvent&) override { log.add ("double"); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w) override { wheel += w.deltaY; }
    void mouseMagnify (const juce::MouseEvent&, float scale) override { magnified = scale; }
    // JUCE offers a drop only to targets that declare an interest.
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& files, int x, int y) override
    {
        dropped = files;
        dropPoint = { x, y };
    }

    // Gives pointer type, whole-pixel position and held modifiers, such as "mouse 50,40 right".
    // The comparisons below depend on this exact format.
    static juce::String describe (const juce::MouseEvent& e)
    {
        return juce::String (e.source.isPen() ? "pen" : e.source.isTouch() ? "touch" : "mouse") + " " + juce::String (e.getPosition().x) + ","
             + juce::String (e.getPosition().y)
             + (e.mods.isAltDown() ? " alt" : "") + (e.mods.isRightButtonDown() ? " right" : "");
    }

    juce::StringArray log, dropped;
    int drags = 0;
    float wheel = 0.0f, magnified = 0.0f;
    juce::Point<float> lastDrag;
    juce::Point<int> dropPoint;
};

struct Scene : juce::Component
{
    Scene()
    {
        setSize (400, 300);
        // Scene points minus (50, 60) are the child's own, so (60, 70) becomes 10,10.
        inner.setBounds (50, 60, 200, 100);
        addAndMakeVisible (inner);
        // The false limits the listener to events of the child itself, leaving out any nested
        // children.
        inner.addMouseListener (&outerListener, false);
        text.setBounds (10, 200, 200, 30);
        addAndMakeVisible (text);
    }

    Recorder inner, outerListener;
    juce::TextEditor text;
};
} // namespace

TEST (UiDriver, MouseEventsReachTheDeepestChildAndItsMouseListeners)
{
    Scene scene;
    UiDriver ui (scene);
    EXPECT_EQ (ui.componentAt ({ 60.0f, 70.0f }), &scene.inner);
    EXPECT_EQ (ui.centreOf (scene.inner), juce::Point<float> (150.0f, 110.0f));

    ui.click ({ 60.0f, 70.0f }, juce::ModifierKeys::altModifier);
    EXPECT_EQ (scene.inner.log, juce::StringArray ({ "down mouse 10,10 alt", "up mouse 10,10 alt" }));
    EXPECT_EQ (scene.outerListener.log, scene.inner.log);

    // Five steps give five drag events, the last one at (160, 90), which is 110,30 in the child.
    ui.drag ({ 60.0f, 70.0f }, { 160.0f, 90.0f }, 5);
    EXPECT_EQ (scene.inner.drags, 5);
    EXPECT_EQ (scene.inner.lastDrag, juce::Point<float> (110.0f, 30.0f));

    scene.inner.log.clear();
    ui.doubleClick ({ 100.0f, 100.0f });
    EXPECT_TRUE (scene.inner.log.contains ("double"));

    scene.inner.log.clear();
    ui.click ({ 100.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (scene.inner.log[0], "down mouse 50,40 right");
}

TEST (UiDriver, WheelMagnifyFurtherPointersAndPinches)
{
    Scene scene;
    UiDriver ui (scene);

    ui.wheel ({ 100.0f, 100.0f }, 0.25f);
    EXPECT_FLOAT_EQ (scene.inner.wheel, 0.25f);
    ui.magnify ({ 100.0f, 100.0f }, 1.5f);
    EXPECT_FLOAT_EQ (scene.inner.magnified, 1.5f);

    // Both pointers held at once: the mouse drags while the second pointer presses and moves.
    ui.press ({ 60.0f, 70.0f });
    ui.secondDown ({ 70.0f, 80.0f });
    ui.secondMove ({ 90.0f, 80.0f });
    ui.moveTo ({ 65.0f, 70.0f });
    ui.secondUp();
    ui.release();
    // The second pointer shows up as a pen. Each release reports where its own pointer moved to:
    // the pen at 40,20 and the mouse at 15,10.
    EXPECT_EQ (scene.inner.log, juce::StringArray ({ "down mouse 10,10", "down pen 20,20", "up pen 40,20", "up mouse 15,10" }));
    // The desktop is shared by all tests in the process, so a pointer left pressed would disturb
    // later ones.
    EXPECT_EQ (juce::Desktop::getInstance().getNumDraggingMouseSources(), 0);

    scene.inner.log.clear();
    // The centre is 100,50 in the child. A spread of 20 puts the pointers 10 to either side, at 90
    // and 110, and the final 80 puts them at 60 and 140.
    ui.pinch ({ 150.0f, 110.0f }, 20.0f, 80.0f, 4);
    EXPECT_EQ (scene.inner.log, juce::StringArray ({ "down mouse 90,50", "down pen 110,50", "up mouse 60,50", "up pen 140,50" }));
}

TEST (UiDriver, KeysAndTypedTextGoToTheFocusedComponent)
{
    Scene scene;
    UiDriver ui (scene);
    // The click gives the text field the focus; keys sent before it would not reach the field.
    ui.click (ui.centreOf (scene.text));
    EXPECT_TRUE (scene.text.hasKeyboardFocus (false));
    ui.type ("abc");
    // Backspace removes the "c", so the "d" typed next makes "abd".
    EXPECT_TRUE (ui.key (juce::KeyPress (juce::KeyPress::backspaceKey)));
    ui.type ("d");
    EXPECT_EQ (scene.text.getText(), "abd");
}

TEST (UiDriver, DroppedFilesGoToTheTargetUnderThePoint)
{
    Scene scene;
    UiDriver ui (scene);
    EXPECT_TRUE (ui.dropFiles ({ 60.0f, 70.0f }, { "/tmp/a.wav", "/tmp/b.mp3" }));
    EXPECT_EQ (scene.inner.dropped, juce::StringArray ({ "/tmp/a.wav", "/tmp/b.mp3" }));
    EXPECT_EQ (scene.inner.dropPoint, juce::Point<int> (10, 10));
    // This point lies outside the recording child, and the scene itself is no drop target, so the
    // drop is refused.
    EXPECT_FALSE (ui.dropFiles ({ 300.0f, 20.0f }, { "/tmp/c.wav" }));
}

TEST (UiDriver, AChildOfAnotherComponentIsDrivenInItsOwnCoordinates)
{
    Scene scene;
    // With the child as the driver's root no offset applies, and (5, 6) arrives unchanged.
    UiDriver ui (scene.inner);
    ui.click ({ 5.0f, 6.0f });
    EXPECT_EQ (scene.inner.log[0], "down mouse 5,6");
    EXPECT_EQ (scene.getParentComponent(), &ui.getPeer().getComponent()); // its top-level ancestor is on the headless peer
}
