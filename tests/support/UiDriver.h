// Synthetic user input for UI tests: one driver for offscreen tests and for windows under Xvfb.
//
//   EditorHarness h;                     // real processor + editor, content installed (EditorHarness.h)
//   UiDriver ui (*h.editor);             // or UiDriver ui (anyPanel); sizes come from the component
//   auto knob = ui.centreOf (someChild); // points are in the driven component's coordinates
//   ui.drag (knob, knob.translated (0, -60));
//   ui.doubleClick (knob);  ui.click (knob, juce::ModifierKeys::altModifier);
//   ui.wheel (knob, 0.5f);  ui.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
//   ui.click (ui.centreOf (label)); ui.type ("-6\n");
//   ui.dropFiles (point, { file.getFullPathName() });
//   ui.secondDown (p); ui.secondMove (q); ui.secondUp();         // a second pointer source
//   ui.pinch (centre, 40.0f, 120.0f);   ui.magnify (centre, 1.5f);
//   writeSnapshot (*h.editor, "editor");                          // PNG in <build>/ui-snapshots (UiSnapshot.h)
//
// Every event goes through a component peer, as the platform's own events do: the framework finds
// the deepest child under the pointer, sends enter/exit, drags, click counts, mouse listeners and
// keyboard focus exactly as for a user. A component that is not on the desktop is put, for the
// driver's lifetime, into a window of its own on a headless peer (no X server needed); one that is
// already in a real window (the window tests run under Xvfb) is driven through that window's peer.
// Each action ends by running the message loop briefly, so posted work (label editors, timers of
// the parameter hand-off) has happened when it returns; pump() runs it longer.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lumivane::test
{
class UiDriver
{
public:
    explicit UiDriver (juce::Component& target);
    ~UiDriver();

    juce::Component& getTarget() const { return target; }
    juce::ComponentPeer& getPeer() const { return *peer; }

    // Points, in the target's coordinates.
    juce::Point<float> centreOf (const juce::Component& child) const;
    juce::Point<float> pointIn (const juce::Component& child, juce::Point<float> local) const;
    juce::Component* componentAt (juce::Point<float> point) const;

    // The primary pointer (a mouse). Buttons and keys come from mods; without a button the left one.
    void press (juce::Point<float> point, juce::ModifierKeys mods = {});
    void moveTo (juce::Point<float> point, int steps = 1); // drags while pressed
    void release();
    void hover (juce::Point<float> point);

    void click (juce::Point<float> point, juce::ModifierKeys mods = {});
    void doubleClick (juce::Point<float> point, juce::ModifierKeys mods = {});
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8, juce::ModifierKeys mods = {});
    void wheel (juce::Point<float> point, float deltaY, float deltaX = 0.0f);
    void magnify (juce::Point<float> point, float scaleFactor);

    // A second pointer source beside the mouse, pressed, moved and released on its own. It is the
    // framework's pen source: on Linux the framework makes no touch sources (multi-finger code is
    // tested by driving its own touch handling directly).
    void secondDown (juce::Point<float> point);
    void secondMove (juce::Point<float> point);
    void secondUp();
    // The mouse and the second pointer about centre, from one distance apart to another.
    void pinch (juce::Point<float> centre, float fromDistance, float toDistance, int steps = 8);

    // To the focused component (the target when none has focus); true when one used it.
    bool key (const juce::KeyPress& key);
    // Each character as a key press; '\n' is Return.
    void type (const juce::String& text);

    // The files dropped at point on the file-drop target there; true when one took them.
    bool dropFiles (juce::Point<float> point, const juce::StringArray& files);

    // Runs the message loop for that long.
    static void pump (int milliseconds = 20);
    // Runs the message loop until the condition holds (true) or the time is up (false).
    static bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

    // Time between two actions that must not count as one double-click.
    static constexpr int separateClicksMs = 1000;

private:
    class HeadlessWindow;

    juce::Point<float> toPeer (juce::Point<float> point) const;
    void send (juce::MouseInputSource::InputSourceType type, int index, juce::Point<float> point, juce::ModifierKeys mods);
    void advance (int milliseconds) { now += milliseconds; }
    static void settle();
    // False once the driven component or its window has gone (a menu that closed itself).
    bool isLive() const { return liveTarget != nullptr && juce::ComponentPeer::isValidPeer (peer); }

    juce::Component& target;
    juce::Component::SafePointer<juce::Component> liveTarget;
    std::unique_ptr<HeadlessWindow> window;
    juce::ComponentPeer* peer = nullptr;
    bool realWindow = false;

    juce::int64 now;
    juce::ModifierKeys pressedMods;
    juce::Point<float> pointer;
    bool pressed = false;
    juce::Point<float> secondPointer;
    bool secondPressed = false;
};
} // namespace lumivane::test
