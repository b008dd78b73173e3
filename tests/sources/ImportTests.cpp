/*
 * Checks what the sample editor reads from audio files: root note, start and end, loop, format and
 * the samples themselves. Fixtures reach it as files on disk, through open, openAudio, loadAudio
 * or the file chooser, or as a reader handed straight to readSample, which needs no file. Files
 * that cannot be read must raise the error dialog and leave the sample already loaded in place.
 * Most checks go through the sample from getSample, which a successful load replaces, so tests
 * that compare across loads copy what they need first.
 */
#include "SampleEditorRig.h"

#include "support/HostileAudioFiles.h"
#include "support/SamplerChunkFiles.h"
#include "support/ScriptedFileChooser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace lumivane::test;

namespace
{
// The default loop points in Expected, 200 and 800, are 20 % and 80 % of this length; change them
// together.
constexpr int fixtureLength = 1000;
constexpr double fixtureRate = 8000.0;

// A sine rather than a straight ramp: at 0.05 radians a sample one cycle takes about 126 samples,
// so the fixture holds nearly eight cycles.
std::vector<float> ramp (int length, float scale = 0.5f)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = scale * std::sin ((float) i * 0.05f);
    return x;
}

// A reader of samples in memory with any metadata at all, for keys no framework writer writes.
class FixtureReader : public juce::AudioFormatReader
{
public:
    // The base class gets no stream, as the samples come from memory. The format fields are filled
    // in here because code using a reader takes them from it directly.
    FixtureReader (std::vector<float> s, const juce::StringPairArray& metadata)
        : juce::AudioFormatReader (nullptr, "Fixture"), samples (std::move (s))
    {
        sampleRate = fixtureRate;
        bitsPerSample = 32;
        // Tells the caller that the int buffers passed to readSamples hold floats, which is what
        // makes the cast there right.
        usesFloatingPointData = true;
        numChannels = 1;
        // Taken from the member: the parameter s has already been moved from.
        lengthInSamples = (juce::int64) samples.size();
        metadataValues = metadata;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        // A null channel pointer means the caller does not want that channel. Every other channel
        // gets the same mono samples, and positions past the end are filled with silence.
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* d = reinterpret_cast<float*> (destChannels[c]))
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto index = startSampleInFile + i;
                    d[startOffsetInDestBuffer + i] = index < (juce::int64) samples.size() ? samples[(size_t) index] : 0.0f;
                }
        return true;
    }

private:
    std::vector<float> samples;
};

juce::StringPairArray metadataOf (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    juce::StringPairArray m;
    for (const auto& [key, value] : pairs)
        m.set (key, value);
    return m;
}

// The defaults are what a file without metadata or a note in its name gives. A case lists values
// only up to the last one that differs: { 61 } changes the root note alone, and { 69, 12,
// fixtureLength } the start.
struct Expected
{
    int rootNote = 69;
    int start = 0;
    int end = fixtureLength;
    int loopStart = 200;
    int loopEnd = 800;
    int loopType = 2;
};

struct ImportCase
{
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* what;
    // Loads the fixture into the editor; false when it was refused.
    std::function<bool (SampleEditorRig&)> load;
    Expected expected;
};

// A WAV fixture of the ramp named name, with the framework's own metadata.
std::function<bool (SampleEditorRig&)> wavFile (const char* name, const juce::StringPairArray& metadata = {})
{
    // The metadata is copied into the lambda, but name is kept as a bare pointer, so it has to be
    // a string literal or something else that outlives the case.
    return [name, metadata] (SampleEditorRig& rig) {
        return rig.open (writeMonoWav (rig.scratchFile (name), ramp (fixtureLength), fixtureRate, 16, metadata));
    };
}

// A reader fixture of the ramp read as the file of that name.
std::function<bool (SampleEditorRig&)> readerWith (const char* name, const juce::StringPairArray& metadata)
{
    return [name, metadata] (SampleEditorRig& rig) {
        // The reader lives only for this call. No file is written: the path just supplies the name
        // that the note search looks at.
        FixtureReader reader (ramp (fixtureLength), metadata);
        return rig.sampleEditor->readSample (reader, rig.scratchFile (name));
    };
}
} // namespace

// Names count C3 as 60, so a note is 12 x (octave + 2) plus its semitone: C#3 gives 60 + 1 = 61,
// a4 gives 72 + 9 = 81, and G-1, with its minus read as a sign, gives 12 + 7 = 19. Names without
// such a note, like plain.wav, keep 69.
TEST (SampleImport, MetadataNoteNamesAndLoopsOfEachFixture)
{
    SampleEditorRig rig;

    // Numbers in metadata are read leniently and then held in range. " +640xyz" counts as 640 and
    // "abc" as 0, and a unity note of 300 becomes 127. A start of 5000 becomes 999, the last
    // sample, and an end of 100 before a start of 400 becomes 401, so one sample is always left.
    // Loop points stay within 0 and 999. A unity note, even an unreadable one, wins over the name:
    // Piano_C#3 with "abc" gives 0, not 61.
    const ImportCase cases[] = {
        { "no metadata: 20 % and 80 %, type 2", wavFile ("plain.wav"), {} },
        { "sharp", wavFile ("Piano_C#3.wav"), { 61 } },
        { "s for sharp", wavFile ("Cs3.wav"), { 61 } },
        { "lower case", wavFile ("violin a4.wav"), { 81 } },
        { "negative octave", wavFile ("pad-G-1.wav"), { 19 } },
        { "the last of two names", wavFile ("C3 to E4.wav"), { 76 } },
        { "the framework's sampler chunk",
          wavFile ("Piano_C#3 looped.wav", metadataOf ({ { "MidiUnityNote", "50" }, { "NumSampleLoops", "1" }, { "Loop0Start", "100" }, { "Loop0End", "900" } })),
          { 50, 0, fixtureLength, 100, 900 } },
        { "Loop0 beats a lone LoopStart", readerWith ("a.wav", metadataOf ({ { "LoopStart", "10" }, { "Loop0Start", "300" }, { "Loop0End", "700" } })),
          { 69, 0, fixtureLength, 300, 700 } },
        { "cue points", readerWith ("a.wav", metadataOf ({ { "Cue1Offset", "150" }, { "Cue2Offset", "650" } })), { 69, 0, fixtureLength, 150, 650 } },
        { "End 0 is the length", readerWith ("a.wav", metadataOf ({ { "End", "0" }, { "Start", "12" } })), { 69, 12, fixtureLength } },
        { "End inside", readerWith ("a.wav", metadataOf ({ { "End", " +640xyz" } })), { 69, 0, 640 } },
        { "text unity note: 0, no name search", readerWith ("Piano_C#3.wav", metadataOf ({ { "MidiUnityNote", "abc" } })), { 0 } },
        { "unity note above 127", readerWith ("a.wav", metadataOf ({ { "MidiUnityNote", "300" } })), { 127 } },
        { "Start beyond the end", readerWith ("a.wav", metadataOf ({ { "Start", "5000" } })), { 69, fixtureLength - 1, fixtureLength } },
        { "End before Start", readerWith ("a.wav", metadataOf ({ { "Start", "400" }, { "End", "100" } })), { 69, 400, 401 } },
        { "loop beyond the sample", readerWith ("a.wav", metadataOf ({ { "LoopStart", "-50" }, { "LoopEnd", "99999999999" } })),
          { 69, 0, fixtureLength, 0, fixtureLength - 1 } },
    };

    // One editor serves all the cases, so a value left over from the case before would show up as
    // a failure here.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.load (rig));
        const auto* s = rig.sampleEditor->getSample();
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->rootNote, c.expected.rootNote);
        EXPECT_EQ (s->startPosition, c.expected.start);
        EXPECT_EQ (s->endPosition, c.expected.end);
        EXPECT_EQ (s->loopStart, c.expected.loopStart);
        EXPECT_EQ (s->loopEnd, c.expected.loopEnd);
        EXPECT_EQ (s->loopType, c.expected.loopType);
        EXPECT_EQ (s->length, fixtureLength);
        EXPECT_EQ (s->numChannels, 1);
        // The markers in the editor must agree with the fields of the sample, not just with each
        // other.
        EXPECT_EQ (rig.sampleEditor->getStartMarker(), c.expected.start);
        EXPECT_EQ (rig.sampleEditor->getEndMarker(), c.expected.end);
        EXPECT_EQ (s->id.length(), 32);
        EXPECT_FALSE (rig.sampleEditor->getAlertDialog().isVisible());
        // Lets any encoding the load started finish before the next case replaces the sample.
        ASSERT_TRUE (rig.waitUntilIdle());
    }
}

TEST (SampleImport, StereoBecomesTheMeanAndMonoKeepsItsSamples)
{
    SampleEditorRig rig;
    std::vector<float> left ((size_t) fixtureLength), right ((size_t) fixtureLength);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.6f * std::sin ((float) i * 0.03f);
        // The right channel differs from the left in shape and level, so neither picking one
        // channel nor adding both can pass. At i = 0 the left is 0 and the right 0.25, which must
        // give 0.125.
        right[i] = i % 2 == 0 ? 0.25f : -0.125f;
    }

    const auto stereo = rig.scratchFile ("stereo.wav");
    // Written with 32 bits, as rounding to 16 would exceed the few units in the last place that
    // ASSERT_FLOAT_EQ allows.
    ASSERT_TRUE (writeWavFile (stereo, { left, right }, fixtureRate, 32));
    ASSERT_TRUE (rig.open (stereo));
    const auto* s = rig.sampleEditor->getSample();
    ASSERT_NE (s, nullptr);
    ASSERT_EQ (s->buffer.getNumChannels(), 1);
    ASSERT_EQ (s->buffer.getNumSamples(), fixtureLength);
    for (int i = 0; i < fixtureLength; ++i)
        ASSERT_FLOAT_EQ (s->buffer.getSample (0, i), (left[(size_t) i] + right[(size_t) i]) * 0.5f) << i;
    EXPECT_EQ (s->filePath, stereo.getFullPathName());
    EXPECT_EQ (s->sampleRate, (float) fixtureRate);
    EXPECT_EQ (s->bitsPerSample, 32);

    ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile ("mono.wav"), left, fixtureRate, 32)));
    // A mono file must come through unscaled. The sample is fetched again, since s was taken
    // before this file was opened.
    for (int i = 0; i < fixtureLength; ++i)
        ASSERT_FLOAT_EQ (rig.sampleEditor->getSample()->buffer.getSample (0, i), left[(size_t) i]) << i;
    ASSERT_TRUE (rig.waitUntilIdle());
}

TEST (SampleImport, UnreadableFilesFailToLoadAndKeepTheSample)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile ("good.wav"), ramp (fixtureLength), fixtureRate)));
    // Copied by value, to be compared after each refusal: an unchanged id shows that the sample
    // was not replaced.
    const auto id = rig.sampleEditor->getSample()->id;
    // With the first file's encoding finished, isEncoding being false below means that the refused
    // file started none.
    ASSERT_TRUE (rig.waitUntilIdle());

    const auto text = rig.scratchFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("These are not samples.\n"));
    const auto otherText = rig.scratchFile ("notes.txt");
    ASSERT_TRUE (otherText.replaceWithText ("Nor these.\n"));

    struct Refused
    {
        const char* what;
        juce::URL url;
    };
    // The cases fail for different reasons: contents that are not audio under a matching and a
    // foreign extension, no file at all, and a URL that does not name a local file. Its domain
    // ends in .invalid, which is reserved and belongs to no host.
    const Refused refused[] = {
        { "text named .wav", juce::URL (text) },
        { "text", juce::URL (otherText) },
        { "missing file", juce::URL (rig.scratchFile ("missing.wav")) },
        { "not a local file", juce::URL ("https://example.invalid/good.wav") },
    };

    auto& dialog = rig.sampleEditor->getAlertDialog();
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.what);
        EXPECT_FALSE (rig.sampleEditor->openAudio (r.url));
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getTitleLabel().getText(), "Error");
        EXPECT_EQ (dialog.getMessageLabel().getText(), "Failed to load");
        EXPECT_EQ (dialog.getDialogType(), 0);
        ASSERT_NE (rig.sampleEditor->getSample(), nullptr);
        EXPECT_EQ (rig.sampleEditor->getSample()->id, id);
        EXPECT_FALSE (rig.sampleEditor->isEncoding());
        // The dialog has to be closed here, or the next case would find it visible without having
        // raised it.
        rig.editorUi->click (rig.editorUi->centreOf (dialog.getOkButton()));
        EXPECT_FALSE (dialog.isVisible());
    }
}

// Every format and metadata chunk the editor took from the framework's own readers reads the same
// through the program's: the fields of the sample and its samples, for files the framework's
// writers wrote carrying each chunk.
TEST (SampleImport, EveryFormatAndChunkReadsAsTheFrameworksReadersRead)
{
    SampleEditorRig rig;
    for (const auto& c : samplerChunkFiles())
    {
        SCOPED_TRACE (c.name);
        const auto file = rig.scratchFile (c.name);
        ASSERT_TRUE (writeSamplerChunkFile (c, file));

        ASSERT_TRUE (rig.sampleEditor->loadAudio (juce::URL (file)));
        // A copy, because readSample below replaces the editor's sample. From here on read holds
        // the result of the program's own reader and before that of the framework's.
        const quarn::AnalysisSample read = *rig.sampleEditor->getSample();

        // The framework's reader opens the same file afresh and owns the released stream.
        std::unique_ptr<juce::AudioFormatReader> framework (frameworkFormat (c.format)->createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (framework, nullptr);
        ASSERT_TRUE (rig.sampleEditor->readSample (*framework, file));
        const auto& before = *rig.sampleEditor->getSample();

        // Checked against the known values first; otherwise two readers making the same mistake
        // would agree and pass.
        EXPECT_EQ (read.rootNote, c.rootNote);
        EXPECT_EQ (read.loopStart, c.loopStart);
        EXPECT_EQ (read.loopEnd, c.loopEnd);
        EXPECT_EQ (read.length, SamplerChunkFile::length);

        EXPECT_EQ (read.rootNote, before.rootNote);
        EXPECT_EQ (read.lowNote, before.lowNote);
        EXPECT_EQ (read.highNote, before.highNote);
        EXPECT_EQ (read.gain, before.gain);
        EXPECT_EQ (read.startPosition, before.startPosition);
        EXPECT_EQ (read.endPosition, before.endPosition);
        EXPECT_EQ (read.loopStart, before.loopStart);
        EXPECT_EQ (read.loopEnd, before.loopEnd);
        EXPECT_EQ (read.loopType, before.loopType);
        EXPECT_EQ (read.sampleRate, before.sampleRate);
        EXPECT_EQ (read.bitsPerSample, before.bitsPerSample);
        // Asserted, not just expected, because the loop indexes both buffers by this length.
        ASSERT_EQ (read.length, before.length);
        // Compared for exact equality: both readers decode the same stored samples, so not even a
        // rounding difference is accepted.
        for (int i = 0; i < read.length; ++i)
            ASSERT_EQ (read.buffer.getSample (0, i), before.buffer.getSample (0, i)) << i;
    }
}

// Real files a strict reader could turn away: a tag appended after the WAV's form, and a recording
// cut short in its samples, whose data chunk declares more than the file holds.
TEST (SampleImport, AnAppendedTagAndACutShortRecordingStillRead)
{
    SampleEditorRig rig;
    const auto sampler = samplerChunkFiles()[4];
    // The fixture is picked by position; this stops the test if the list is ever reordered.
    ASSERT_STREQ (sampler.name, "sampler.wav");

    const auto tagged = rig.scratchFile ("tagged.wav");
    ASSERT_TRUE (writeSamplerChunkFile (sampler, tagged));
    // 3 + 125 = 128 bytes, the size of an ID3v1 tag, which also begins with TAG. It is added
    // behind the finished file, so the sizes in the WAV's headers do not count it and the length
    // must not change.
    juce::MemoryBlock tag;
    tag.append ("TAG", 3);
    tag.append (std::string (125, 'A').data(), 125);
    ASSERT_TRUE (tagged.appendData (tag.getData(), tag.getSize()));
    ASSERT_TRUE (rig.sampleEditor->loadAudio (juce::URL (tagged)));
    EXPECT_EQ (rig.sampleEditor->getSample()->length, SamplerChunkFile::length);
    EXPECT_EQ (rig.sampleEditor->getSample()->rootNote, sampler.rootNote);
    EXPECT_EQ (rig.sampleEditor->getSample()->loopStart, sampler.loopStart);
    EXPECT_EQ (rig.sampleEditor->getSample()->loopEnd, sampler.loopEnd);

    // The framework's writer puts the sampler chunk before the samples; 300 16-bit samples go.
    const auto cut = rig.scratchFile ("cut short.wav");
    ASSERT_TRUE (writeSamplerChunkFile (sampler, cut));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cut.loadFileAsData (bytes));
    // Only the end of the file goes, 600 bytes or 300 mono samples of two bytes; the headers keep
    // the sizes they were written with. The reader has to go by the bytes that are there, giving
    // length - 300.
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() - 600));
    ASSERT_TRUE (rig.sampleEditor->loadAudio (juce::URL (cut)));
    EXPECT_EQ (rig.sampleEditor->getSample()->length, SamplerChunkFile::length - 300);
    EXPECT_EQ (rig.sampleEditor->getSample()->rootNote, sampler.rootNote);
}

// Files that once hung the editor, exhausted its memory or reached undefined behaviour in the
// framework's readers: each fails to load with the sample kept, or reads no more samples than its
// bytes hold.
TEST (SampleImport, DamagedAndHostileFilesFailToLoadOrReadWhatTheyHold)
{
    SampleEditorRig rig;
    // Gives the editor a sample to keep, so that the first refused file already has an id to
    // compare with.
    ASSERT_TRUE (rig.sampleEditor->loadAudio (juce::URL (writeMonoWav (rig.scratchFile ("good.wav"), ramp (fixtureLength), fixtureRate))));

    auto files = hostileAudioFiles();
    {
        // A 100-byte WAV whose data chunk claims two billion 16-bit samples: the 28 it holds.
        AudioBytes b;
        hostile_audio::pcmFormat (b, 1, 8000);
        // The header claims 4000000000 bytes while 56 follow, which is 56 / 2 = 28 samples. With
        // 12 bytes of RIFF header, 24 of format chunk and 8 of data header the file comes to 100
        // bytes.
        hostile_audio::data (b, 4000000000u, 56);
        files.push_back ({ "100-byte WAV declaring 4 GB", "huge.wav", hostile_audio::riff (b) });
    }

    auto& dialog = rig.sampleEditor->getAlertDialog();
    for (const auto& hostile : files)
    {
        SCOPED_TRACE (hostile.what);
        const auto file = rig.scratchFile (hostile.fileName);
        ASSERT_TRUE (file.replaceWithData (hostile.bytes.data(), hostile.bytes.size()));
        // Taken anew for each file, since one that did load has replaced the sample and its id.
        const auto before = rig.sampleEditor->getSample()->id;

        // Both outcomes are allowed. A file that loads may not report more frames than its bytes
        // can hold and must not raise the dialog; one that fails must raise it and keep the
        // sample.
        if (rig.sampleEditor->loadAudio (juce::URL (file)))
        {
            EXPECT_LE ((size_t) rig.sampleEditor->getSample()->length, hostile.mostFrames);
            EXPECT_FALSE (dialog.isVisible());
            continue;
        }
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getMessageLabel().getText(), "Failed to load");
        EXPECT_EQ (rig.sampleEditor->getSample()->id, before);
        // Closed again, so that the check for a hidden dialog after the next file that loads is
        // meaningful.
        rig.editorUi->click (rig.editorUi->centreOf (dialog.getOkButton()));
    }

    // The loop would also accept a refusal of this file; here it must load, with exactly the
    // samples it holds. It was the last one written, so its bytes are still on disk under this
    // name.
    const auto huge = rig.scratchFile ("huge.wav");
    ASSERT_TRUE (rig.sampleEditor->loadAudio (juce::URL (huge)));
    EXPECT_EQ (rig.sampleEditor->getSample()->length, 28);
}

// The limits of the rule 12 x (octave + 2) + semitone: G8 is 120 + 7 = 127, the highest note, and
// B9 would be 143 and is held at 127. A missing octave counts as 0, so C alone gives 24. A letter
// that is no note adds nothing, so x4 gives 72. Sharps may be written # or s, in either case, and
// Db3 equals C#3.
TEST (SampleImport, NoteNumbersFromNames)
{
    const std::pair<const char*, int> names[] = { { "C3", 60 }, { "A3", 69 }, { "C-2", 0 }, { "G8", 127 }, { "C#3", 61 }, { "cs3", 61 },
                                                  { "Db3", 61 }, { "G-1", 19 }, { "B9", 127 }, { "C", 24 }, { "x4", 72 }, { "", 0 } };
    for (const auto& [name, note] : names)
        EXPECT_EQ (quarn::V2AnalysisEditor::noteNumberFromName (name), note) << name;
}

TEST (SampleImport, TheChooserOpensTheChosenFileAndACancelChangesNothing)
{
    SampleEditorRig rig;
    // Has to exist before openFile is called, as it stands in for the system's file dialog and
    // records what was asked for.
    ScriptedFileChooser chooser;

    rig.sampleEditor->openFile();
    ASSERT_TRUE (chooser.isOpen());
    EXPECT_EQ (chooser.last().title, "Audio Files");
    EXPECT_EQ (chooser.last().initialFile, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_TRUE (chooser.last().patterns.contains ("*.wav"));
    EXPECT_TRUE (chooser.last().patterns.contains ("*.mp3"));
    // Cancelled while no sample is loaded yet, so getSample must still be null and no chosen file
    // reported.
    ASSERT_TRUE (chooser.cancel());
    EXPECT_EQ (rig.events.filesChosen, 0);
    EXPECT_EQ (rig.sampleEditor->getSample(), nullptr);

    const auto file = writeMonoWav (rig.scratchFile ("Organ D3.wav"), ramp (fixtureLength), fixtureRate);
    rig.sampleEditor->openFile();
    ASSERT_TRUE (chooser.choose (file));
    EXPECT_EQ (rig.events.filesChosen, 1);
    ASSERT_NE (rig.sampleEditor->getSample(), nullptr);
    // D3 is 60 + 2 = 62, read from the name, as the file was written without metadata.
    EXPECT_EQ (rig.sampleEditor->getSample()->rootNote, 62);
    // The event carries the full path, while the bar shows the name without folder or extension.
    EXPECT_EQ (rig.events.names.strings.getLast(), file.getFullPathName());
    EXPECT_EQ (rig.bar->getFileNameLabel().getText(), "Organ D3");
    ASSERT_TRUE (rig.waitUntilIdle());
}
