/*
 * Encodes the edited sample into a source file on a background thread. startEncoding stops the
 * previous run, copies samples and settings into a job and starts an EncodingThread; runEncoder
 * works from that job alone and its outcome is posted back to the editor as an
 * AsyncEncodingMessage. onEncodingFinished then takes over the volume and note and has the
 * processor rebuild its sources. The run number travels through job and message, so the report of
 * a replaced run can be told from the current one.
 */
#include "sources/AnalysisEditor.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "content/SafePaths.h"
#include "core/PluginProcessor.h"
#include "sources/encoder/EncodeSample.h"
#include "ui/editor/PluginEditor.h"

#include <cstdio>
#include <filesystem>
#include <new>

namespace quarn
{
AsyncEncodingMessage::AsyncEncodingMessage (juce::uint8 s, float v, int note, juce::String id, int r)
    : status (s), volume (v), midiNote (note), sampleId (std::move (id)), run (r)
{
}

EncodingThread::EncodingThread (V2AnalysisEditor& e, EncodingJob j) : juce::Thread ("EncodingThread"), editor (e), job (std::move (j)) {}

EncodingThread::~EncodingThread()
{
    // The framework's own destructor would find the thread still running and this object gone.
    signalThreadShouldExit();
    // -1 waits without a time limit, so destruction lasts until the encoder next asks the cancel
    // check and returns.
    waitForThreadToExit (-1);
}

void EncodingThread::run()
{
    // Only the job is read on this thread, and the outcome is posted instead of written into the
    // editor. A cancelled or failed run posts a message too.
    editor.postMessage (V2AnalysisEditor::runEncoder (job, [this] { return threadShouldExit(); }));
}

// Without leading dots: a hidden ".name.smset" would never be listed, and the slot would name a
// missing source.
juce::String V2AnalysisEditor::sourceNameOf (const juce::String& filePath)
{
    // Without a separator the index is -1, and the substring from 0 keeps the whole text.
    const int slash = juce::jmax (filePath.lastIndexOfChar ('/'), filePath.lastIndexOfChar (juce::File::getSeparatorChar()));
    auto name = filePath.substring (slash + 1);
    // The search begins at index 1, so a leading dot does not end the name: ".kick.v2.wav" is cut
    // to ".kick" and becomes "kick" below. "kick.wav" and "kick.v2.wav" therefore give the same
    // source name.
    const int dot = name.indexOfChar (1, '.');
    if (dot > 0)
        name = name.substring (0, dot);
    return SafePaths::reduceToComponent (name.trimCharactersAtStart ("."));
}

namespace
{
// A folder that nobody may write into stays as it is, whoever runs the program.
bool acceptsNewFiles (const juce::File& folder)
{
    namespace fs = std::filesystem;
    // The overload with an error code does not throw for a failed query; a missing folder simply
    // counts as not writable.
    std::error_code ec;
    const auto status = fs::status (SafePaths::nativePath (folder), ec);
    if (ec || ! fs::is_directory (status))
        return false;
    // One write bit of the three is enough: mode 0755 passes, 0555 is refused even for a
    // superuser. The bit may belong to another user, so true does not promise that a write
    // succeeds.
    const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (status.permissions() & writable) != fs::perms::none;
}
} // namespace

juce::String V2AnalysisEditor::sourceNameOfSample() const { return sample != nullptr ? sourceNameOf (sample->filePath) : juce::String(); }

void V2AnalysisEditor::stopEncoding (bool wait)
{
    if (encodingThread == nullptr)
        return;

    // Without waiting this is only a request; the thread object stays and may still be running on
    // return.
    encodingThread->signalThreadShouldExit();
    if (wait)
        encodingThread->waitForThreadToExit (-1);
}

void V2AnalysisEditor::startEncoding()
{
    if (sample == nullptr)
        return;

    playCursor.setVisible (false);
    sample->category = "User";

    // A new run replaces the running one, whose report then no longer counts.
    stopEncoding (true);
    // Raised before the checks that can return early, so the stopped run's report is outdated even
    // when no new run starts.
    ++encodingRun;
    encodingPending = false;

    const auto name = sourceNameOfSample();
    if (name.isEmpty())
    {
        showError ("No source name in '" + sample->filePath + "'");
        updateTimer();
        return;
    }

    EncodingJob job;
    try
    {
        // The thread gets its own copy of channel 0, because the editor may replace the sample
        // while the encoder is still reading.
        job.samples.assign (sample->buffer.getReadPointer (0), sample->buffer.getReadPointer (0) + sample->length);
    }
    catch (const std::bad_alloc&)
    {
        showError ("Failed to encode");
        updateTimer();
        return;
    }

    const auto folder = ContentFolders::getUserSourcesFolder();
    // If the folder can't be created, runEncoder finds that out through acceptsNewFiles and
    // reports a failure.
    if (! folder.isDirectory())
        SafePaths::createFolderWithin (folder, ContentFolders::getUserRoot());

    job.sampleId = sample->id;
    job.run = encodingRun;
    job.numChannels = sample->numChannels;
    job.sampleRate = sample->sampleRate;
    job.bitsPerSample = sample->bitsPerSample;
    job.startPosition = sample->startPosition;
    job.endPosition = sample->endPosition;
    job.loopType = sample->loopType;
    job.loopStart = sample->loopStart;
    job.loopEnd = sample->loopEnd;
    job.normalize = normalize;
    job.autoPitch = autoPitch;
    job.rootNote = sample->rootNote;
    job.name = name.toStdString();
    job.path = (PresetManager::getUserSourcesFolder() + name + ContentFolders::sourceExtension).toStdString();
    job.sourcesFolder = folder;
    // Only the recording's own sample gives its file up; other samples leave a running recording
    // alone.
    if (sample->id == recordingSampleId)
        job.recordingFile = recordingFile;
    // This pointer is shared by successive runs, so two encoders must not overlap; the waiting
    // stop above ensures that.
    job.reuse = &encodingReuse;

    encodingPending = true;
    updateTimer();
    encodingThread = std::make_unique<EncodingThread> (*this, std::move (job));
    encodingThread->startThread();
    // Set again for each run, since the assignment above destroys any earlier thread.
    processingDialog.thread = encodingThread.get();
    repaint();
}

AsyncEncodingMessage* V2AnalysisEditor::runEncoder (const EncodingJob& job, const std::function<bool()>& cancelCheck)
{
    float reportedVolume = 0.0f;
    int note = job.rootNote;
    // Failed stands unless the encoder is reached; a refused folder is thus reported with volume 0
    // and the job's own root note.
    auto result = VedudIzura::EncodeResult::Failed;

    if (acceptsNewFiles (job.sourcesFolder))
        result = VedudIzura::encode_sample (job.samples, job.numChannels, job.sampleRate, job.bitsPerSample, job.startPosition,
                                            job.endPosition, job.loopType, job.loopStart, job.loopEnd, job.normalize, reportedVolume,
                                            job.autoPitch, job.name, job.path, note, cancelCheck, job.reuse);
    else
        std::fprintf (stderr, "error: can't write into the sources folder '%s'.\n", job.sourcesFolder.getFullPathName().toRawUTF8());

    // A recording that could not become a source is kept for another try.
    if (result != VedudIzura::EncodeResult::Failed && job.recordingFile != juce::File())
        job.recordingFile.deleteFile();

    const auto status = result == VedudIzura::EncodeResult::Written     ? AsyncEncodingMessage::written
                        : result == VedudIzura::EncodeResult::Cancelled ? AsyncEncodingMessage::cancelled
                                                                        : AsyncEncodingMessage::failed;
    return new AsyncEncodingMessage (status, reportedVolume, note, job.sampleId, job.run);
}

void V2AnalysisEditor::onEncodingFinished (float reportedVolume, int midiNote)
{
    setVolume (reportedVolume);
    rootNote = midiNote;

    // The engine is reset by the next block, never while one renders; the sources are rebuilt
    // with processing suspended.
    auto* p = processor;
    if (editor != nullptr)
        editor->resetProcessor();
    // Processing stays suspended until the listeners have been told, so what they do in response
    // also happens before the next block is rendered.
    p->setProcessingSuspended (true);
    p->refreshSourceModels();

    processingDialog.setVisible (false);
    const auto key = ContentFolders::userSourceKey (sourceNameOfSample());
    listeners.call ([&key, midiNote] (Listener& l) { l.sourceEncoded (key, midiNote); });

    p->setProcessingSuspended (false);
}

void V2AnalysisEditor::onEncodingFailed() { showError ("Failed to encode"); }
} // namespace quarn
