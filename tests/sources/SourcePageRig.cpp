/*
 * Sets up the real editor on its source page with an empty user sources folder, and removes the
 * folders and the listener again at the end.
 */
#include "SourcePageRig.h"

#include "content/ContentFolders.h"

#include <gtest/gtest.h>

namespace lumivane::test
{
SourcePageRig::SourcePageRig (double rate, int block)
    : h (EditorHarness::waitForContent, rate, block),
      scratch (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("source-page-" + juce::Uuid().toString()))
{
    scratch.createDirectory();
    quarn::ContentFolders::getUserSourcesFolder().deleteRecursively();
    quarn::ContentFolders::getUserSourcesFolder().createDirectory();
    // Runs after the folder was emptied, so sources left by an earlier run are not listed.
    processor().refreshSourceModels();

    content = dynamic_cast<quarn::V2PluginComponent*> (h.editor->getContent());
    EXPECT_NE (content, nullptr);
    ui = std::make_unique<UiDriver> (*h.editor);
    content->sourceManagerRequested (true, &slot ("model1"));
    sampleEditor().addListener (&events);
    processor().getUndoManager().clearUndoHistory();
}

SourcePageRig::~SourcePageRig()
{
    // The events member is destroyed before the harness that owns the editor, so it has to be
    // unregistered first.
    sampleEditor().removeListener (&events);
    ui.reset();
    scratch.deleteRecursively();
    quarn::ContentFolders::getUserSourcesFolder().deleteRecursively();
}

void SourcePageRig::answer (quarn::V2AlertDialog& dialog, const juce::String& text)
{
    EXPECT_TRUE (dialog.isVisible());
    if (dialog.getTextField().isVisible())
        dialog.getTextField().setText (text, false);
    click (dialog.getOkButton());
}

// The timeout applies to each wait in turn, so the default of 60000 can take up to two minutes.
bool SourcePageRig::waitForEncodings (size_t count, int timeoutMilliseconds)
{
    return UiDriver::pumpUntil ([&] { return events.encoded.size() >= count; }, timeoutMilliseconds)
           && UiDriver::pumpUntil ([&] { return ! sampleEditor().isEncoding(); }, timeoutMilliseconds);
}
} // namespace lumivane::test
