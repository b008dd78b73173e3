// Runs a test program's GoogleTest tests inside a running juce::JUCEApplication, on its message
// thread, with an X server of its own (XvfbDisplay.h): what top-level windows, menus and dialogs
// need (a console program dies at its first X error, BadAtom). Header only, for the VST3 host
// test too.
//
//   int main (int argc, char** argv) { return lumivane::test::runTestsInApplication (argc, argv); }
//
// Tests run one after another on the message thread as the application starts; they pump its
// loop themselves (UiDriver::pump). Listing the tests (test discovery at build time) needs no X server.
#pragma once

#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumivane::test
{
class GTestApplication : public juce::JUCEApplication
{
public:
    static inline std::function<void()> beforeTests;

    const juce::String getApplicationName() override { return "Lumivane Studio tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    // The tests run here, before the application's own loop starts: they pump the loop
    // themselves, never from inside a message callback.
    void initialise (const juce::String&) override
    {
        if (beforeTests)
            beforeTests();
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
    void systemRequestedQuit() override {}
};

inline int runTestsInApplication (int argc, char** argv, std::function<void()> beforeTests = {})
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    const XvfbDisplay display;
    if (! display.isRunning())
        return 1;

    GTestApplication::beforeTests = std::move (beforeTests);
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new GTestApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
} // namespace lumivane::test
