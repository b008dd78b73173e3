// The render tool, run as a user runs it: a sound whose sources do not load is refused with a
// message naming the source, and no silent file is written.

#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
// The exit code stays -1 when the tool could not be started, so that case never looks like
// success.
struct Run
{
    int exitCode = -1;
    juce::String output;
};

// Runs the tool to its end and collects its output. Without a state file the option is left out
// altogether.
Run render (const juce::File& out, const juce::File& state = {})
{
    juce::StringArray args { LUMIVANE_RENDER_TOOL, "--out", out.getFullPathName(), "--seconds", "0.5", "--note", "0:0.3:69:100" };
    if (state != juce::File())
        args.addArray ({ "--state", state.getFullPathName() });

    juce::ChildProcess process;
    Run run;
    if (! process.start (args))
        return run;
    // Read before waiting: a child that fills an unread pipe would stall and never exit.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

// Every call writes the same file name in the folder, so a second call replaces the first state.
juce::File stateFile (const juce::File& folder, const juce::String& slots)
{
    const auto file = folder.getChildFile ("state.lumivane2preset");
    file.replaceWithText ("<lumivane2_preset version=\"1.0\" name=\"t\">" + slots + "</lumivane2_preset>");
    return file;
}

// The source goes into the XML unescaped, so it must not contain quotes, ampersands or angle
// brackets.
juce::String slot (int n, const juce::String& source)
{
    return "<param id=\"model" + juce::String (n) + "\" value=\"" + source + "\"/>";
}

// Gives each test a new, unused folder and removes it afterwards. The output file is only named
// here, not created, so its existence later shows that the tool wrote it.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("render-tool", "");
        folder.createDirectory();
        out = folder.getChildFile ("out.wav");
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, out;
};
} // namespace

TEST_F (RenderTool, RendersASoundWhoseSourcesLoad)
{
    // All four slots are set explicitly, so one loading source beside three empty ones is enough
    // for a render.
    const auto run = render (out, stateFile (folder, slot (1, "/Synth/Sine") + slot (2, "empty") + slot (3, "empty") + slot (4, "empty")));
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (out.existsAsFile());
}

TEST_F (RenderTool, NamesTheMissingSourceAndFails)
{
    // Slot 1 is valid, which shows that a single missing source is enough to refuse the sound.
    const auto run = render (out, stateFile (folder, slot (1, "/Synth/Sine") + slot (3, "/Pads/Not There")));
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("Source C (model3): source '/Pads/Not There' is not in the source library")) << run.output;
    EXPECT_FALSE (out.exists());
}

TEST_F (RenderTool, NamesASourceFileThatDoesNotLoadAndFails)
{
    // The file exists under the name the state uses, folder and file name without extension, so
    // the failure comes from loading and not from the lookup.
    const auto broken = juce::File (lumivane::fixtures::factory_sources_folder()).getChildFile ("Broken/Garbage.smset");
    broken.getParentDirectory().createDirectory();
    broken.replaceWithText ("not a sample set");

    const auto run = render (out, stateFile (folder, slot (1, "/Synth/Sine") + slot (2, "/Broken/Garbage")));
    // Removed before the checks, so the broken set does not stay in the shared source folder
    // whatever they find.
    broken.getParentDirectory().deleteRecursively();

    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("Source B (model2): source '/Broken/Garbage' does not load")) << run.output;
    EXPECT_FALSE (out.exists());
}

TEST_F (RenderTool, ASoundWithNoSourceAtAllFails)
{
    // Nothing here is missing or broken; the tool must refuse because every slot is empty.
    const auto run = render (out, stateFile (folder, slot (1, "empty") + slot (2, "empty") + slot (3, "empty") + slot (4, "empty")));
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("no source")) << run.output;
    EXPECT_FALSE (out.exists());
}
