/*
 * Runs the built encoder tool as a child process and checks it from outside, by its exit code, its
 * printed text and the set file it leaves. Each test writes its input into the scratch folder,
 * calls runTool and, where a set is expected, loads it back with load_wav_set_file to compare the
 * model with the input. Exit code 0 goes with a written set, 1 with input or output that fails,
 * and 2 with wrong arguments. The tests share the scratch folder, so a check that no output exists
 * depends on nothing having left a file of that name there.
 */
#include "EncoderTestSupport.h"

#include "support/AudioFiles.h"
#include "support/EncoderSignals.h"
#include "support/HostileAudioFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

using namespace encoder_test;
namespace signals = lumivane::signals;

namespace
{
struct ToolRun
{
    // Stays -1 when the process cannot be started, which differs from the 0, 1 and 2 the tests
    // expect of the tool.
    int exitCode = -1;
    juce::String output;
};

// Runs the built lumivane_encode with these arguments.
ToolRun runTool (const juce::StringArray& arguments)
{
    // Each argument stays an element of its own, so paths with spaces such as "saw 220.wav" need
    // no quoting by the tests.
    juce::StringArray command { LUMIVANE_ENCODE_TOOL };
    command.addArray (arguments);
    juce::ChildProcess process;
    ToolRun run;
    // Both streams end up in one text, so error messages can be checked as well, and a test that
    // compares the whole output also rules out stray warnings.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // The output is read before the wait: a child that fills its pipe with nobody reading would
    // block and never finish.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

juce::File scratch (const juce::String& name) { return scratchFolder().getChildFile (name); }
} // namespace

// A WAV becomes a set that the engine reads: named after the output, the detected note, the
// volume of the normalisation, both printed.
TEST (EncodeTool, EncodesAWav)
{
    const auto input = scratch ("saw 220.wav");
    auto tone = signals::sawtooth (220, 20, 0.25, 1.0, 48000);
    signals::add (tone, signals::noise (0.002, tone.size()));
    ASSERT_TRUE (lumivane::test::writeWavFile (input, { tone }, 48000));
    // The test does not create the folder tool/out. The encoder itself fails on a missing folder,
    // so in a fresh scratch folder the tool has to make it first.
    const auto output = scratch ("tool/out/Saw Tone.smset");

    const auto run = runTool ({ "--auto-pitch", "--normalize", input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // 220 Hz is one octave below A4, so the note is 69 - 12 = 57. The line break in the text keeps
    // a longer number from matching.
    EXPECT_TRUE (run.output.contains ("note 57\n")) << run.output;
    EXPECT_TRUE (run.output.contains ("volume ")) << run.output;

    const auto set = VedudIzura::load_wav_set_file (output.getFullPathName().toStdString());
    ASSERT_NE (set, nullptr);
    // Without --name the set takes the output's file name without its extension.
    EXPECT_EQ (set->name, "Saw Tone");
    ASSERT_EQ (set->waves.size(), 1u);
    EXPECT_EQ (set->waves[0].midi_note, 57);
    const auto& model = modelOf (*set);
    EXPECT_EQ (model.mix_freq, 48000.0f);
    EXPECT_EQ (model.original_samples.size(), tone.size());
    // Without --end the end marker is the length of the input.
    EXPECT_EQ (model.original_end, (int) tone.size());
    // A run without --normalize leaves 0 here, so any other value shows that the option took
    // effect.
    EXPECT_NE (model.original_samples_norm_db, 0.0f);
    EXPECT_TRUE (run.output.contains ("volume " + juce::String (model.original_samples_norm_db, 2))) << run.output;
}

// Every option reaches the set; two channels are averaged.
TEST (EncodeTool, Options)
{
    const auto input = scratch ("stereo.wav");
    const auto left = signals::sine (261.63, 0.4, 0.5, 44100);
    const auto right = signals::sine (523.25, 0.2, 0.5, 44100);
    // With 24-bit samples one step is about 1.2e-7, which leaves room for the tolerance of 1e-6
    // below; 16-bit steps of about 3e-5 would not.
    ASSERT_TRUE (lumivane::test::writeWavFile (input, { left, right }, 44100, 24));
    const auto output = scratch ("options.smset");

    const auto run = runTool ({ "--note", "60", "--start", "100", "--end", "20000", "--loop-type", "2", "--loop-start", "1000",
                                "--loop-end", "15000", "--name", "My Set", input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The whole output is compared: the note is the one given, and the volume is 0.00 because
    // nothing was normalised.
    EXPECT_EQ (run.output, "note 60\nvolume 0.00\n");

    const auto set = VedudIzura::load_wav_set_file (output.getFullPathName().toStdString());
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->name, "My Set");
    EXPECT_EQ (set->waves[0].midi_note, 60);
    const auto& model = modelOf (*set);
    // The frequency comes from the note and not from the signal: 440 * 2^(-9/12) is about 261.63
    // for note 60.
    EXPECT_NEAR (model.fundamental_freq, 261.63, 0.01);
    EXPECT_EQ (model.loop_type, 2);
    // These fields keep the markers as sample positions, just as they were given; the model's
    // start, end and loop fields hold frame numbers instead.
    EXPECT_EQ (model.original_start, 100);
    EXPECT_EQ (model.original_end, 20000);
    EXPECT_EQ (model.original_loop_start, 1000);
    EXPECT_EQ (model.original_loop_end, 15000);
    ASSERT_EQ (model.original_samples.size(), left.size());
    for (size_t i = 0; i < left.size(); i += 1000)
        EXPECT_NEAR (model.original_samples[i], (left[i] + right[i]) * 0.5f, 1e-6) << i;
}

// No set and a non-zero exit: input that cannot be read or is refused, an output that cannot be
// written, and arguments that are wrong.
TEST (EncodeTool, Failures)
{
    const auto good = scratch ("good.wav");
    ASSERT_TRUE (lumivane::test::writeWavFile (good, { signals::sine (440, 0.3, 0.3, 44100) }, 44100));
    const auto lowRate = scratch ("low rate.wav");
    // This is a sound WAV file, but 4000 Hz lies below the 8000 Hz that the encoder takes as its
    // lowest rate.
    ASSERT_TRUE (lumivane::test::writeWavFile (lowRate, { signals::sine (440, 0.3, 0.3, 4000) }, 4000));
    const auto text = scratch ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    const auto readOnly = scratch ("read only.smset");
    ASSERT_TRUE (readOnly.replaceWithText ("older"));
    ASSERT_TRUE (readOnly.setReadOnly (true));

    // The cases share this output path, and each one checks that nothing exists there, so a set
    // written by mistake would also fail the cases after it.
    const auto out = scratch ("failed.smset").getFullPathName();
    const auto goodPath = good.getFullPathName();
    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
    };
    // Code 1 stands for files that fail and 2 for arguments. A start past the input counts as an
    // argument error although the file must be read to know it: good.wav has 0.3 * 44100 = 13230
    // samples, and 50000 is beyond them. 99999999999 does not fit a 32-bit int, and 128 is one
    // above the highest note.
    const Case cases[] = {
        { "not audio", { text.getFullPathName(), out }, 1 },
        { "no such input", { scratch ("missing.wav").getFullPathName(), out }, 1 },
        { "refused rate", { lowRate.getFullPathName(), out }, 1 },
        { "read-only output", { goodPath, readOnly.getFullPathName() }, 1 },
        { "no output", { goodPath }, 2 },
        { "three files", { goodPath, out, out }, 2 },
        { "unknown option", { "--fast", goodPath, out }, 2 },
        { "option without value", { goodPath, out, "--note" }, 2 },
        { "note out of range", { "--note", "128", goodPath, out }, 2 },
        { "not a number", { "--start", "12x", goodPath, out }, 2 },
        { "too large", { "--end", "99999999999", goodPath, out }, 2 },
        { "negative position", { "--start", "-5", goodPath, out }, 2 },
        { "end before start", { "--start", "500", "--end", "400", goodPath, out }, 2 },
        { "start past the input", { "--start", "50000", goodPath, out }, 2 },
        { "loop type alone", { "--loop-type", "1", goodPath, out }, 2 },
        { "loop type out of range", { "--loop-type", "3", "--loop-start", "0", "--loop-end", "10", goodPath, out }, 2 },
        { "loop reversed", { "--loop-type", "1", "--loop-start", "900", "--loop-end", "10", goodPath, out }, 2 },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.output;
        // A failure must also say something, whichever code it returns.
        EXPECT_TRUE (run.output.isNotEmpty()) << c.what;
        EXPECT_FALSE (juce::File (out).exists()) << c.what;
    }
    EXPECT_EQ (readOnly.loadFileAsString(), "older");
    // Takes the protection off again so that the scratch file can be replaced or deleted later.
    readOnly.setReadOnly (false);

    // "--" ends the options.
    const auto run = runTool ({ "--name", "After", "--", goodPath, out });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // The same input and output paths work once the arguments are right, so the argument errors
    // above were not caused by the paths.
    EXPECT_TRUE (juce::File (out).existsAsFile());
}

// Files that once hung the tool or made it ask for gigabytes: each is refused with a message that
// names it and nothing written, or encoded from no more samples than it holds.
TEST (EncodeTool, RefusesDamagedAndHostileFilesOrReadsWhatTheyHold)
{
    for (const auto& hostile : lumivane::test::hostileAudioFiles())
    {
        SCOPED_TRACE (hostile.what);
        const auto input = scratch (hostile.fileName);
        ASSERT_TRUE (input.replaceWithData (hostile.bytes.data(), hostile.bytes.size()));
        const auto out = scratch ("hostile.smset");
        // The output name is the same for every file, and an earlier one may have been encoded.
        // Its set has to go, or the check for a refused file would find it.
        out.deleteFile();

        const auto run = runTool ({ input.getFullPathName(), out.getFullPathName() });
        if (run.exitCode == 0)
        {
            const auto set = VedudIzura::load_wav_set_file (out.getFullPathName().toStdString());
            ASSERT_NE (set, nullptr);
            // A header can claim far more audio than follows it; the model may hold at most the
            // frames that are really there.
            EXPECT_LE (modelOf (*set).original_samples.size(), hostile.mostFrames);
            continue;
        }
        // Code 1 is asked for exactly, so a crash or an argument error does not pass as a refusal.
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (input.getFileName())) << run.output;
        EXPECT_FALSE (out.exists());
    }
}
