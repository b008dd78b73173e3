/*
 * Turns test actions into the mouse, pen, wheel, key and file-drop events that a component peer
 * delivers. The constructor picks the peer: the target's own when it is on the desktop, otherwise
 * a HeadlessPeer under a HeadlessWindow that adopts the target's top-level component. Button and
 * move events go through send(), which converts the point, sets the global modifiers and stamps
 * the event from the driver's own clock. That clock moves only by advance(), so click spacing does
 * not depend on how fast the test runs. isLive() guards each dispatch, since an event can close
 * the component it reaches.
 */
#include "support/UiDriver.h"

#include "support/MessageLoop.h"

namespace lumivane::test
{
namespace
{
    // A desktop peer with no platform window behind it: the framework's event dispatch, focus and
    // hit-testing work as on screen, nothing is shown.
    class HeadlessPeer : public juce::ComponentPeer
    {
    public:
        HeadlessPeer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags), bounds (c.getBounds()) {}

        using juce::ComponentPeer::globalToLocal;
        using juce::ComponentPeer::localToGlobal;

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        // The point is local, so it is tested against a rectangle at the origin: in a 100 by 50
        // window (99, 49) is inside and (100, 50) is not.
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return true; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        // The framework asks this when a component grabs keyboard focus; false would leave typed
        // keys without a focused receiver.
        bool isFocused() const override { return true; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> bounds;
    };
} // namespace

// Holds the driven component on a headless peer, at its own size, and passes it the keys that
// nothing focused takes.
class UiDriver::HeadlessWindow : public juce::Component, private juce::ComponentListener
{
public:
    explicit HeadlessWindow (juce::Component& c) : content (c)
    {
        // At least 1 by 1, so a target not yet sized, at 0 by 0, still gets a window with an area.
        setBounds (0, 0, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()));
        addAndMakeVisible (content);
        content.setTopLeftPosition (0, 0);
        // From here the window follows the content's size through componentMovedOrResized, so
        // parts that appear when it grows can still be hit.
        content.addComponentListener (this);
        addToDesktop (0);
        setVisible (true);
    }

    ~HeadlessWindow() override
    {
        // The window does not own the content, so it is detached before the window goes;
        // removeFromDesktop then deletes the peer.
        content.removeComponentListener (this);
        removeChildComponent (&content);
        removeFromDesktop();
    }

    // addToDesktop gets its peer from here and the framework owns the result, so no platform
    // window is opened.
    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new HeadlessPeer (*this, flags); }

    bool keyPressed (const juce::KeyPress& key) override { return content.keyPressed (key); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        setSize (juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight()));
    }

    juce::Component& content;
};

UiDriver::UiDriver (juce::Component& c) : target (c), liveTarget (&c), now (juce::Time::currentTimeMillis())
{
    peer = target.getPeer();
    realWindow = peer != nullptr;
    if (! realWindow)
    {
        // A target nested in an off-desktop parent brings its whole tree along; toPeer() accounts
        // for its offset in the window.
        window = std::make_unique<HeadlessWindow> (*target.getTopLevelComponent());
        peer = window->getPeer();
    }
    jassert (peer != nullptr);
}

UiDriver::~UiDriver()
{
    // The framework keeps pointer state for the whole process, so buttons still down are released
    // while the peer exists; otherwise the next driver could begin with a button held.
    secondUp();
    if (pressed)
        release();
    juce::ModifierKeys::currentModifiers = {};
    window.reset();
}

juce::Point<float> UiDriver::pointIn (const juce::Component& child, juce::Point<float> local) const
{
    return target.getLocalPoint (&child, local);
}

juce::Point<float> UiDriver::centreOf (const juce::Component& child) const
{
    return pointIn (child, child.getLocalBounds().toFloat().getCentre());
}

juce::Point<float> UiDriver::toPeer (juce::Point<float> point) const { return peer->getComponent().getLocalPoint (&target, point); }

juce::Component* UiDriver::componentAt (juce::Point<float> point) const
{
    return isLive() ? peer->getComponent().getComponentAt (toPeer (point)) : nullptr;
}

void UiDriver::send (juce::MouseInputSource::InputSourceType type, int index, juce::Point<float> point, juce::ModifierKeys mods)
{
    if (! isLive())
        return;
    const auto position = toPeer (point);
    // In a real window the system pointer moves along, so code that asks the desktop for the mouse
    // position gets the event's point. The pen leaves it alone.
    if (realWindow && type == juce::MouseInputSource::InputSourceType::mouse)
        juce::Desktop::setMousePosition (peer->localToGlobal (position).roundToInt());

    // Handlers may read the global modifiers instead of the event's, so both must agree before
    // dispatch.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (type, position, mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now,
                            {}, index);
    // Each event takes 16 ms of the driver's clock, so successive ones never share a time stamp.
    advance (16);
}

void UiDriver::settle() { pump (5); }

//==============================================================================
void UiDriver::press (juce::Point<float> point, juce::ModifierKeys mods)
{
    if (! mods.isAnyMouseButtonDown())
        mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

    // The pointer first arrives without a button, so the component under it gets its enter before
    // the button goes down. During a held press this is skipped, as it would read as a release.
    if (! pressed)
        send (juce::MouseInputSource::InputSourceType::mouse, 0, point, mods.withoutMouseButtons());

    pressedMods = mods;
    pressed = true;
    pointer = point;
    send (juce::MouseInputSource::InputSourceType::mouse, 0, point, mods);
}

void UiDriver::moveTo (juce::Point<float> point, int steps)
{
    // Steps are measured from the fixed start, so rounding does not add up: from y 0 to -60 in 8
    // steps the pointer passes -7.5 and -15 and ends at -60.
    const auto from = pointer;
    const auto mods = pressed ? pressedMods : juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    for (int i = 1; i <= juce::jmax (1, steps); ++i)
    {
        pointer = from + (point - from) * ((float) i / (float) juce::jmax (1, steps));
        send (juce::MouseInputSource::InputSourceType::mouse, 0, pointer, mods);
    }
}

void UiDriver::release()
{
    // Keys held with the press, such as Alt, stay in the mouse-up event and are dropped only
    // afterwards.
    send (juce::MouseInputSource::InputSourceType::mouse, 0, pointer, pressedMods.withoutMouseButtons());
    pressed = false;
    pressedMods = {};
    juce::ModifierKeys::currentModifiers = {};
}

void UiDriver::hover (juce::Point<float> point)
{
    pointer = point;
    send (juce::MouseInputSource::InputSourceType::mouse, 0, point, {});
    settle();
}

void UiDriver::click (juce::Point<float> point, juce::ModifierKeys mods)
{
    advance (separateClicksMs);
    press (point, mods);
    release();
    settle();
}

void UiDriver::doubleClick (juce::Point<float> point, juce::ModifierKeys mods)
{
    advance (separateClicksMs);
    press (point, mods);
    release();
    // With 16 ms per event, the two button-downs lie 98 ms apart, close enough for a double-click;
    // the 1000 ms before the first keeps earlier clicks out of the count.
    advance (50);
    press (point, mods);
    release();
    settle();
}

void UiDriver::drag (juce::Point<float> from, juce::Point<float> to, int steps, juce::ModifierKeys mods)
{
    advance (separateClicksMs);
    press (from, mods);
    moveTo (to, steps);
    release();
    settle();
}

void UiDriver::wheel (juce::Point<float> point, float deltaY, float deltaX)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    if (! isLive())
        return;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, toPeer (point), now, details);
    advance (16);
    settle();
}

void UiDriver::magnify (juce::Point<float> point, float scaleFactor)
{
    if (! isLive())
        return;
    peer->handleMagnifyGesture (juce::MouseInputSource::InputSourceType::mouse, toPeer (point), now, scaleFactor);
    advance (16);
    settle();
}

//==============================================================================
void UiDriver::secondDown (juce::Point<float> point)
{
    secondPointer = point;
    secondPressed = true;
    send (juce::MouseInputSource::InputSourceType::pen, 0, point, {});
    send (juce::MouseInputSource::InputSourceType::pen, 0, point, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

void UiDriver::secondMove (juce::Point<float> point)
{
    secondPointer = point;
    send (juce::MouseInputSource::InputSourceType::pen, 0, point,
          secondPressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys());
}

void UiDriver::secondUp()
{
    if (! secondPressed)
        return;
    secondPressed = false;
    send (juce::MouseInputSource::InputSourceType::pen, 0, secondPointer, {});
    settle();
}

void UiDriver::pinch (juce::Point<float> centre, float fromDistance, float toDistance, int steps)
{
    const auto offset = [] (float distance) { return juce::Point<float> (distance / 2.0f, 0.0f); };
    advance (separateClicksMs);
    press (centre - offset (fromDistance));
    secondDown (centre + offset (fromDistance));
    for (int i = 1; i <= juce::jmax (1, steps); ++i)
    {
        // Each pointer takes half of d: from 40 to 120 in 8 steps, d is 50 after the first, so the
        // pointers stand 25 either side of centre, and 60 at the end.
        const float d = fromDistance + (toDistance - fromDistance) * (float) i / (float) juce::jmax (1, steps);
        // Kept current because release() sends the mouse-up at pointer.
        pointer = centre - offset (d);
        send (juce::MouseInputSource::InputSourceType::mouse, 0, pointer, pressedMods);
        secondMove (centre + offset (d));
    }
    release();
    secondUp();
}

//==============================================================================
bool UiDriver::key (const juce::KeyPress& keyPress)
{
    if (! isLive())
        return false;
    juce::ModifierKeys::currentModifiers = keyPress.getModifiers();
    const bool used = peer->handleKeyPress (keyPress);
    juce::ModifierKeys::currentModifiers = {};
    settle();
    return used;
}

void UiDriver::type (const juce::String& text)
{
    for (auto c : text)
    {
        // Checked for each character, because a key such as Return can close the component being
        // typed into.
        if (! isLive())
            break;
        if (c == '\n')
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        else
            peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }
    settle();
}

bool UiDriver::dropFiles (juce::Point<float> point, const juce::StringArray& files)
{
    if (! isLive())
        return false;
    juce::ComponentPeer::DragInfo info;
    info.files = files;
    info.position = toPeer (point).roundToInt();
    // The move comes first, so the target under the point sees the files arrive before they are
    // dropped.
    peer->handleDragMove (info);
    const bool taken = peer->handleDragDrop (info);
    settle();
    return taken;
}

//==============================================================================
void UiDriver::pump (int milliseconds) { lumivane::test::pump (milliseconds); }

bool UiDriver::pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return lumivane::test::pumpUntil (condition, timeoutMilliseconds);
}
} // namespace lumivane::test
