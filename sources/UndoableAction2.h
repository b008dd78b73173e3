#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>

namespace quarn
{
// One undo step over two values applied together (a loop start and a loop end): the pair before
// and after the change and the two functions that apply a pair. Like V2UndoableAction, the
// functions may outlive whatever made the action and must check what they reach.
template <typename T>
class V2UndoableAction2 : public juce::UndoableAction
{
public:
    using Function = std::function<void (T first, T second)>;

    V2UndoableAction2 (T newFirstValue, T newSecondValue, T oldFirstValue, T oldSecondValue, Function perform, Function undo)
        : newFirst (std::move (newFirstValue)),
          newSecond (std::move (newSecondValue)),
          oldFirst (std::move (oldFirstValue)),
          oldSecond (std::move (oldSecondValue)),
          performFunction (std::move (perform)),
          undoFunction (std::move (undo))
    {
    }

    // An action without its function answers false, which makes the undo manager drop it.
    bool perform() override { return apply (performFunction, newFirst, newSecond); }
    bool undo() override { return apply (undoFunction, oldFirst, oldSecond); }

    int getSizeInUnits() override { return (int) sizeof (*this); }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    const T newFirst;
    const T newSecond;
    const T oldFirst;
    const T oldSecond;
    const Function performFunction;
    const Function undoFunction;

private:
    static bool apply (const Function& function, const T& first, const T& second)
    {
        if (! function)
            return false;
        function (T (first), T (second));
        return true;
    }

    JUCE_DECLARE_NON_COPYABLE (V2UndoableAction2)
};
} // namespace quarn
