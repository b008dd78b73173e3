/*
 * Checks an undo action that holds two pairs of ints and two callbacks, one for performing and one
 * for undoing. The first test goes through juce::UndoManager and records the pairs the callback
 * receives. The second also calls perform and undo directly, with one or both callbacks left null.
 */
#include "ui/toolkit/UndoableAction.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Pair = quarn::V2UndoableAction2<int>;

TEST (UndoableAction2, PerformAppliesTheNewPairAndUndoTheOldOneInTheirOrder)
{
    std::vector<std::pair<int, int>> applied;
    const auto apply = [&applied] (int first, int second) { applied.emplace_back (first, second); };

    juce::UndoManager undo;
    undo.beginNewTransaction();
    EXPECT_TRUE (undo.perform (new Pair (300, 700, 200, 800, apply, apply)));
    undo.perform (new Pair (310, 710, 300, 700, apply, apply)); // never merged with the one before
    ASSERT_EQ (applied, (std::vector<std::pair<int, int>> { { 300, 700 }, { 310, 710 } }));

    applied.clear();
    // Both actions share one transaction, so a single undo reverts both, last first: the second
    // hands over its old pair 300, 700, then the first 200, 800.
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (applied, (std::vector<std::pair<int, int>> { { 300, 700 }, { 200, 800 } }));

    applied.clear();
    EXPECT_TRUE (undo.redo());
    EXPECT_EQ (applied, (std::vector<std::pair<int, int>> { { 300, 700 }, { 310, 710 } }));
}

TEST (UndoableAction2, AnActionWithoutItsFunctionsIsDropped)
{
    int calls = 0;
    Pair noPerform (1, 2, 3, 4, nullptr, [&calls] (int, int) { ++calls; });
    EXPECT_FALSE (noPerform.perform());
    EXPECT_TRUE (noPerform.undo());
    Pair noUndo (1, 2, 3, 4, [&calls] (int, int) { ++calls; }, nullptr);
    EXPECT_TRUE (noUndo.perform());
    EXPECT_FALSE (noUndo.undo());
    // One call comes from noPerform.undo(), the other from noUndo.perform().
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (noUndo.getSizeInUnits(), (int) sizeof (Pair));
    EXPECT_EQ (noUndo.createCoalescedAction (&noPerform), nullptr);

    juce::UndoManager undo;
    undo.beginNewTransaction();
    // The manager takes ownership of the action and deletes it when perform returns false, so no
    // undo step remains.
    EXPECT_FALSE (undo.perform (new Pair (1, 2, 3, 4, nullptr, nullptr)));
    EXPECT_FALSE (undo.canUndo());
}
