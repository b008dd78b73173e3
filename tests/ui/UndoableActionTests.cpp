/*
 * Passes new and old values through V2UndoableAction, both by direct calls and through a
 * juce::UndoManager. Performing hands the id and new value to the first function; undoing hands
 * the id and old value to the second. The functions are lambdas that record or store what they
 * receive, so a test can compare it with what the constructor was given.
 */
#include "modulation/MultiSegmentEnvelopeGenerator.h"
#include "ui/toolkit/UndoableAction.h"

#include <gtest/gtest.h>

#include <vector>

using quarn::V2UndoableAction;
using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

namespace
{
// What the functions were handed, in order, as (id, value) pairs.
template <typename T>
struct Applied
{
    std::vector<std::pair<int, T>> calls;
    typename V2UndoableAction<T>::Function recorder()
    {
        // The lambda captures this, so the Applied object has to outlive every action that holds a
        // recorder.
        return [this] (int id, T value) { calls.emplace_back (id, std::move (value)); };
    }
};
} // namespace

TEST (UndoableAction, UndoManagerAppliesNewOldAndNewAgainForInts)
{
    juce::UndoManager manager;
    Applied<int> applied;
    int target = 0;
    // Serves as both the perform and the undo function, so only the value handed over shows which
    // way the step went.
    auto apply = [&] (int id, int value) { applied.recorder() (id, value); target = value; };

    manager.beginNewTransaction();
    ASSERT_TRUE (manager.perform (new V2UndoableAction<int> (7, 120, 40, apply, apply)));
    EXPECT_EQ (target, 120);
    ASSERT_TRUE (manager.undo());
    EXPECT_EQ (target, 40);
    ASSERT_TRUE (manager.redo());
    EXPECT_EQ (target, 120);

    const std::vector<std::pair<int, int>> expected { { 7, 120 }, { 7, 40 }, { 7, 120 } };
    EXPECT_EQ (applied.calls, expected);
}

TEST (UndoableAction, WithoutItsFunctionAnActionAnswersFalseAndIsDropped)
{
    Applied<int> applied;
    V2UndoableAction<int> noPerform (1, 2, 3, nullptr, applied.recorder());
    V2UndoableAction<int> noUndo (1, 2, 3, applied.recorder(), nullptr);
    EXPECT_FALSE (noPerform.perform());
    EXPECT_TRUE (noPerform.undo());
    EXPECT_TRUE (noUndo.perform());
    EXPECT_FALSE (noUndo.undo());

    juce::UndoManager manager;
    manager.beginNewTransaction();
    // The manager owns the action from here on. As perform() answers false, it deletes the action
    // and stores nothing, so there is nothing to undo.
    EXPECT_FALSE (manager.perform (new V2UndoableAction<int> (1, 2, 3, nullptr, applied.recorder())));
    EXPECT_FALSE (manager.canUndo());
}

TEST (UndoableAction, SegmentListsArriveAsFreshCopiesEveryTime)
{
    const SegmentList edited { { 0.0f, 1.0f, 0.5f, 200.0f }, { 1.0f, 0.0f, -0.5f, 200.0f } };
    const SegmentList before { { 0.5f, 0.5f, 0.0f, 400.0f } };

    // A function that spoils what it is handed must not change what the next call receives.
    std::vector<SegmentList> received;
    // The list comes by value and is recorded before it is cleared, so the clearing can only show
    // in a later call.
    auto spoil = [&] (int, SegmentList list) { received.push_back (list); list.clear(); };

    V2UndoableAction<SegmentList> action (3, edited, before, spoil, spoil);
    EXPECT_TRUE (action.perform());
    EXPECT_TRUE (action.perform());
    EXPECT_TRUE (action.undo());
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (received[0], edited);
    EXPECT_EQ (received[1], edited);
    EXPECT_EQ (received[2], before);
    EXPECT_EQ (action.newValue, edited);
    EXPECT_EQ (action.oldValue, before);
}

TEST (UndoableAction, NeverCoalescesAndCountsItsOwnSize)
{
    juce::UndoManager manager;
    int target = 0;
    auto apply = [&] (int, int value) { target = value; };

    // Two steps in one transaction stay two whole swaps: undo restores the first old value.
    manager.beginNewTransaction();
    manager.perform (new V2UndoableAction<int> (0, 1, 0, apply, apply));
    // The target goes 0, 1, 2. One undo() takes back the whole transaction in reverse, handing
    // over 1 and then 0.
    manager.perform (new V2UndoableAction<int> (0, 2, 1, apply, apply));
    EXPECT_EQ (manager.getNumActionsInCurrentTransaction(), 2);
    manager.undo();
    EXPECT_EQ (target, 0);

    V2UndoableAction<int> a (0, 1, 0, apply, apply), b (0, 2, 1, apply, apply);
    EXPECT_EQ (a.createCoalescedAction (&b), nullptr);
    EXPECT_EQ (a.getSizeInUnits(), (int) sizeof (V2UndoableAction<int>));
    // The 100 segments do not count: the size is that of the action type, whatever the list holds.
    V2UndoableAction<SegmentList> list (0, SegmentList (100), {}, nullptr, nullptr);
    EXPECT_EQ (list.getSizeInUnits(), (int) sizeof (V2UndoableAction<SegmentList>));
}
