#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>

namespace quarn
{
// One undo step over a whole value that is not a parameter (a curve's segment list, a marker
// position): the value before and after the change and the two functions that apply a value.
// Whole values are swapped; nothing is diffed or merged, so consecutive actions never coalesce.
//
// The functions outlive whatever made the action: the processor's undo history survives the
// editor window, so they must reach only what lives as long as the undo manager (the processor)
// and anything shorter-lived only through a weak reference.
//
//     using MarkerAction = quarn::V2UndoableAction<int>;
//     undoManager.perform (new MarkerAction (markerId, newPosition, oldPosition, apply, apply));
template <typename T>
class V2UndoableAction : public juce::UndoableAction
{
public:
    using Function = std::function<void (int actionId, T value)>;

    V2UndoableAction (int id, T newValueToApply, T oldValueToRestore, Function perform, Function undo)
        : actionId (id),
          newValue (std::move (newValueToApply)),
          oldValue (std::move (oldValueToRestore)),
          performFunction (std::move (perform)),
          undoFunction (std::move (undo))
    {
    }

    // Each call hands the function a fresh copy, so what it does with the value never changes
    // what a later redo or undo applies. An action without its function answers false, which
    // makes the undo manager drop it.
    bool perform() override { return apply (performFunction, newValue); }
    bool undo() override { return apply (undoFunction, oldValue); }

    int getSizeInUnits() override { return (int) sizeof (*this); }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    const int actionId;
    const T newValue;
    const T oldValue;
    const Function performFunction;
    const Function undoFunction;

private:
    bool apply (const Function& function, const T& value) const
    {
        if (! function)
            return false;
        function (actionId, T (value));
        return true;
    }

    JUCE_DECLARE_NON_COPYABLE (V2UndoableAction)
};

// The same step over two values applied together (a loop's start and end): the pair before and
// after the change and the two functions that apply a pair.
template <typename T>
class V2UndoableAction2 : public V2UndoableAction<std::pair<T, T>>
{
public:
    using Function = std::function<void (T first, T second)>;

    V2UndoableAction2 (T newFirst, T newSecond, T oldFirst, T oldSecond, Function perform, Function undo)
        : V2UndoableAction<std::pair<T, T>> (0, { std::move (newFirst), std::move (newSecond) },
                                             { std::move (oldFirst), std::move (oldSecond) },
                                             applyingPair (std::move (perform)), applyingPair (std::move (undo)))
    {
    }

private:
    static typename V2UndoableAction<std::pair<T, T>>::Function applyingPair (Function function)
    {
        if (! function)
            return {};
        return [function = std::move (function)] (int, std::pair<T, T> pair) { function (std::move (pair.first), std::move (pair.second)); };
    }
};
} // namespace quarn
