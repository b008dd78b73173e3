// The plug-in's editor as a host opens it: in a window of the host's, next to the host's own
// crash handling.

#include "HostSupport.h"
#include "support/MessageLoop.h"

#include <csignal>

using namespace lumivane::host;
using lumivane::test::pump;
using lumivane::test::pumpUntil;

namespace
{
void hostCrashHandler (int) {}
} // namespace

TEST (Vst3HostEditor, OpensInAWindowAtTheDesignSizeKeepsItsProportionsAndLeavesTheHostsSignalHandlersAlone)
{
    // The host's own crash handling, as a host installs it before loading plug-ins.
    struct sigaction hostAction {}, previous {};
    hostAction.sa_handler = hostCrashHandler;
    sigemptyset (&hostAction.sa_mask);
    sigaction (SIGSEGV, &hostAction, &previous);

    Host host;
    auto instance = host.create();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr);

        juce::DocumentWindow window ("Host", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }, 5000));
        pump (300);

        EXPECT_EQ (editor->getWidth(), 1150);
        EXPECT_EQ (editor->getHeight(), 740);

        // A host resize comes back at the design's aspect ratio.
        editor->setSize (600, 500);
        pump (200);
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1.554054, 0.006);

        struct sigaction now {};
        sigaction (SIGSEGV, nullptr, &now);
        EXPECT_EQ (now.sa_handler, &hostCrashHandler);

        window.clearContentComponent();
    }
    instance.reset();
    sigaction (SIGSEGV, &previous, nullptr);
}
