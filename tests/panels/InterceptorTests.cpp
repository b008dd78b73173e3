/*
 * Checks an overlay that takes the mouse for a target and hands the events on to whichever of the
 * target's children lies under the pointer. Recorders stand in for the target and its children and
 * write to one shared log, so the order of events across components can be compared. Hovering
 * picks the component, a press goes to the one hovered, and a drag is walked point by point so
 * that children crossed between two mouse events are pressed and released too. Most tests call the
 * overlay's handlers directly, and the last sends real input through the page.
 */
#include "support/UiDriver.h"
#include "ui/panels/Interceptor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumivane::test;

namespace
{
// A component that writes down every mouse event it gets, in the order it gets them.
struct Recorder : juce::Component
{
    struct Event
    {
        juce::String kind;
        juce::Component* who;
        juce::Point<float> at;
    };

    Recorder (std::vector<Event>& l) : log (l) {}

    void mouseEnter (const juce::MouseEvent& e) override { note ("enter", e); }
    void mouseExit (const juce::MouseEvent& e) override { note ("exit", e); }
    void mouseMove (const juce::MouseEvent& e) override { note ("move", e); }
    void mouseDown (const juce::MouseEvent& e) override { note ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { note ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { note ("up", e); }

    void note (const char* kind, const juce::MouseEvent& e)
    {
        // A forwarded event has to be addressed anew to its receiver, with its position in the
        // receiver's own coordinates.
        EXPECT_EQ (e.eventComponent, this);
        log.push_back ({ kind, this, e.position });
    }

    // Shared by reference between recorders, so the log must outlive them. The fixture declares it
    // first for that reason.
    std::vector<Event>& log;
};

// A target 100 x 100 with two children: a left column (x 0..19) and a block at x 40 and up, or at
// y 30 and down. The overlay lies over the whole target, one level up.
struct Intercepting : ::testing::Test
{
    std::vector<Recorder::Event> log;
    juce::Component page;
    Recorder target { log }, left { log }, right { log }, bottom { log };
    Interceptor overlay { &target };

    Intercepting()
    {
        page.setSize (200, 200);
        target.setBounds (20, 10, 100, 100);
        left.setBounds (0, 0, 20, 100);
        right.setBounds (40, 0, 60, 30);
        bottom.setBounds (20, 30, 20, 70);
        // Together they leave two gaps where the target itself lies bare: x 20 to 39 above y 30,
        // and x 40 and up from y 30 down.
        for (auto* child : { &left, &right, &bottom })
            target.addAndMakeVisible (child);
        page.addAndMakeVisible (target);
        // Added after the target, so it lies in front and gets the mouse first.
        page.addAndMakeVisible (overlay);
        // With equal bounds, a point in the overlay has the same coordinates in the target.
        overlay.setBounds (target.getBounds());
    }

    // Builds an event in the overlay's coordinates with the left button held. downAt is where the
    // press began.
    juce::MouseEvent at (float x, float y, juce::Point<float> downAt = {})
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys::leftButtonModifier,
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay, juce::Time::getCurrentTime(), downAt,
                                 juce::Time::getCurrentTime(), 1, false);
    }

    // Picks out one component's events of one kind, keeping their order.
    std::vector<Recorder::Event> eventsOf (juce::Component* who, const juce::String& kind) const
    {
        std::vector<Recorder::Event> found;
        for (const auto& e : log)
            if (e.who == who && e.kind == kind)
                found.push_back (e);
        return found;
    }

    // Turns the log into strings such as "down@left", so a whole sequence can be compared at once.
    juce::StringArray kinds() const
    {
        juce::StringArray k;
        for (const auto& e : log)
            k.add (e.kind + (e.who == &target ? "@target" : e.who == &left ? "@left" : e.who == &right ? "@right" : "@bottom"));
        return k;
    }
};
} // namespace

TEST_F (Intercepting, APressWithNothingUnderThePointerDoesNothing)
{
    // No enter or move came before, so no component is hovered. The press doesn't look one up at
    // its own point, although the target lies there, and it leaves the last point as it was.
    overlay.mouseDown (at (50, 50));
    EXPECT_EQ (overlay.getPressedComponent(), nullptr);
    EXPECT_EQ (overlay.getLastPoint(), juce::Point<int> (0, 0));
    EXPECT_TRUE (log.empty());
    bool self = false, children = false;
    overlay.getInterceptsMouseClicks (self, children);
    // The overlay must take clicks itself, or the mouse would go past it to the components behind.
    EXPECT_TRUE (self && children);
}

TEST_F (Intercepting, HoveringEntersAndLeavesTheChildUnderThePointer)
{
    overlay.mouseEnter (at (5, 50));
    overlay.mouseMove (at (6, 50));
    // Crossing to another component gives an exit and an enter but no move: (30, 50) lies in the
    // bottom block, which starts at x 20 and y 30.
    overlay.mouseMove (at (30, 50));
    overlay.mouseMove (at (30, 20)); // between the children: the target itself
    overlay.mouseExit (at (30, 20));
    EXPECT_EQ (kinds(), juce::StringArray ({ "enter@left", "move@left", "exit@left", "enter@bottom", "exit@bottom", "enter@target", "exit@target" }));
    EXPECT_EQ (overlay.getHoverComponent(), nullptr);
}

TEST_F (Intercepting, TheWalkCoversTheLastPointAndThoseBeforeTheNewOne)
{
    // A target without children but a one-pixel block at the new point: every walked point is a drag
    // of the target, which was pressed.
    struct Walk
    {
        juce::Point<float> from, to;
        int count;
        float stepX, stepY;
    };
    // The number of points is the longer of the two distances, and the other axis moves by a
    // fraction. From (10, 10) to (13, 30) that is 20 points, with x growing by 3 / 20 = 0.15 each
    // time.
    for (const auto& w : { Walk { { 10, 50 }, { 40, 20 }, 30, 1.0f, -1.0f }, Walk { { 10, 10 }, { 13, 30 }, 20, 0.15f, 1.0f },
                           Walk { { 60, 10 }, { 20, 20 }, 40, -1.0f, 0.25f }, Walk { { 50, 50 }, { 50, 70 }, 20, 0.0f, 1.0f },
                           Walk { { 50, 50 }, { 30, 50 }, 20, -1.0f, 0.0f } })
    {
        std::vector<Recorder::Event> walked;
        juce::Component holder;
        Recorder area { walked }, end { walked };
        holder.setSize (100, 100);
        area.setBounds (0, 0, 100, 100);
        // Puts another component under the new point. Without it the drag would stay on the area
        // and arrive as one event, with no walk.
        end.setBounds ((int) w.to.x, (int) w.to.y, 1, 1);
        area.addAndMakeVisible (end);
        holder.addAndMakeVisible (area);
        Interceptor over (&area);
        holder.addAndMakeVisible (over);
        over.setBounds (area.getBounds());

        const auto event = [&over, &w] (juce::Point<float> p) {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, &over, &over, juce::Time::getCurrentTime(), w.from,
                                     juce::Time::getCurrentTime(), 1, false);
        };
        // The enter makes the area the hovered component, which the press needs.
        over.mouseEnter (event (w.from));
        over.mouseDown (event (w.from));
        // Drops the enter and the press, leaving only what the drag produces.
        walked.clear();
        over.mouseDrag (event (w.to));

        // Stops here on a wrong number, since the loop below would read past the end of the log.
        ASSERT_EQ ((int) walked.size(), w.count) << w.from.toString() << " to " << w.to.toString();
        for (int i = 0; i < w.count; ++i)
        {
            const auto& e = walked[(size_t) i];
            EXPECT_EQ (e.who, &area);
            EXPECT_EQ (e.kind, "drag");
            // Positions keep their fractions. The walk starts on the old point at i = 0 and ends
            // one step short of the new one.
            EXPECT_NEAR (e.at.x, w.from.x + (float) i * w.stepX, 1.0e-3f) << i;
            EXPECT_NEAR (e.at.y, w.from.y + (float) i * w.stepY, 1.0e-3f) << i;
        }
        EXPECT_EQ (over.getPressedComponent(), &area) << "the new point itself is the next drag's";
        // The next drag starts its walk here, so the point left out now is handled then and none
        // is visited twice.
        EXPECT_EQ (over.getLastPoint(), w.to.toInt());
    }
}

TEST_F (Intercepting, ADragThatStaysOnOneChildIsOneEventAtItsRealPosition)
{
    overlay.mouseMove (at (45, 10));
    overlay.mouseDown (at (45, 10));
    log.clear();
    overlay.mouseDrag (at (70, 20, { 45, 10 }));
    // A walk would have given 25 events for these 25 pixels.
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].who, &right);
    EXPECT_EQ (log[0].kind, "drag");
    // 70 - 40 = 30, while y stays at 20 because the block starts at the top.
    EXPECT_EQ (log[0].at, juce::Point<float> (30, 20)); // the right block starts at x 40
}

TEST_F (Intercepting, CrossingChildrenReleasesOneAndPressesTheNextWithEveryOneOnTheWayPressed)
{
    overlay.mouseMove (at (5, 50));
    overlay.mouseDown (at (5, 50));
    // The walk goes from x 5 to 29 at y 50, leaves the left column after x 19 and enters the
    // bottom block at x 20.
    overlay.mouseDrag (at (30, 50, { 5, 50 }));
    EXPECT_EQ (overlay.getPressedComponent(), &bottom);
    overlay.mouseUp (at (30, 50, { 5, 50 }));

    auto k = kinds();
    // The number of drags depends on the distance, so they are taken out and only the order of the
    // crossing is compared.
    k.removeString ("drag@left");
    k.removeString ("drag@bottom");
    EXPECT_EQ (k, juce::StringArray ({ "enter@left", "down@left", "up@left", "exit@left", "enter@bottom", "down@bottom", "up@bottom" }));
    // (20, 50) in the target is (0, 20) in the block, which starts at (20, 30).
    EXPECT_EQ (eventsOf (&bottom, "down").front().at, juce::Point<float> (0, 20)) << "pressed where the line enters it";
    EXPECT_EQ (overlay.getHoverComponent(), &left) << "a drag does not move the hover";
}

TEST_F (Intercepting, LeavingWhilePressedReleasesBeforeTheExit)
{
    overlay.mouseMove (at (45, 10));
    overlay.mouseDown (at (45, 10));
    log.clear();
    overlay.mouseExit (at (45, 10));
    // The child sees its button released before the pointer leaves, so it is not left in a pressed
    // state.
    EXPECT_EQ (kinds(), juce::StringArray ({ "up@right", "exit@right" }));
    EXPECT_EQ (overlay.getPressedComponent(), nullptr);
    EXPECT_EQ (overlay.getHoverComponent(), nullptr);
}

TEST_F (Intercepting, RealMouseInputReachesTheChildrenThroughTheOverlay)
{
    UiDriver ui (page);
    // In the target, which sits at (20, 10), this runs from (5, 50) in the left column to (55, 5)
    // in the right block. At x 20 the line is at y 36.5, inside the bottom block, so that child
    // must be pressed on the way although neither end touches it.
    ui.drag ({ 25, 60 }, { 75, 15 }, 1);
    EXPECT_FALSE (eventsOf (&left, "down").empty());
    EXPECT_FALSE (eventsOf (&bottom, "down").empty());
    EXPECT_FALSE (eventsOf (&right, "down").empty());
    EXPECT_FALSE (eventsOf (&right, "up").empty());
    EXPECT_EQ (overlay.getPressedComponent(), nullptr);
}
