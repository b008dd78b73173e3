#include "sources/AnalysisEditor.h"

#include "core/PluginProcessor.h"
#include "ui/toolkit/UndoableAction.h"

#include <new>

namespace quarn
{
AsyncLoopsMessage::AsyncLoopsMessage (bool f, int start, int end, juce::String id)
    : found (f), loopStart (start), loopEnd (end), sampleId (std::move (id))
{
}

FindLoopThread::FindLoopThread (V2AnalysisEditor& e, LoopSearchJob j) : juce::Thread ("FindLoopThread"), editor (e), job (std::move (j)) {}

FindLoopThread::~FindLoopThread()
{
    // The framework's own destructor would find the thread still running and this object gone.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void FindLoopThread::run()
{
    FoundLoop best;
    const bool found = V2AnalysisEditor::runLoopFinder (job, best);
    editor.postMessage (new AsyncLoopsMessage (found, best.start, best.end, job.sampleId));
}

bool V2AnalysisEditor::isSearchingLoops() const { return findLoopThread != nullptr && findLoopThread->isThreadRunning(); }

// In 64 bits: a marker times 100 leaves the range of int beyond 21,474,836 samples.
int V2AnalysisEditor::searchPercentOf (int position, int length)
{
    if (length <= 0)
        return 0;
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100, (juce::int64) position * 100 / (juce::int64) length);
}

void V2AnalysisEditor::onFindLoop()
{
    if (sample == nullptr)
        return;

    playCursor.setVisible (false);

    // The shortest loop is a quarter of the sample.
    loopFinder.setLoopsToReturn (1);
    loopFinder.setCandidateMultiple (10);
    loopFinder.setMinLoopSeconds ((double) ((float) sample->length / sample->sampleRate * 0.25f));
    searchStartPercent = searchPercentOf (sample->loopStart, sample->length);
    searchEndPercent = searchPercentOf (sample->loopEnd, sample->length);

    LoopSearchJob job;
    try
    {
        job.samples.assign (sample->buffer.getReadPointer (0), sample->buffer.getReadPointer (0) + sample->length);
    }
    catch (const std::bad_alloc&)
    {
        showError ("Failed to find loops");
        return;
    }
    job.sampleId = sample->id;
    job.sampleRate = (int) sample->sampleRate;
    job.startPercent = searchStartPercent;
    job.endPercent = searchEndPercent;
    job.finder = loopFinder;

    processingDialog.setStatusText ("Finding Loops...");
    processingDialog.setVisible (true);
    processingDialog.toFront (false);

    // A search still running is stopped and waited for; its result still arrives.
    processingDialog.thread = nullptr;
    findLoopThread = std::make_unique<FindLoopThread> (*this, std::move (job));
    findLoopThread->startThread();
    processingDialog.thread = findLoopThread.get();
}

bool V2AnalysisEditor::runLoopFinder (const LoopSearchJob& job, FoundLoop& best)
{
    std::vector<double> x;
    try
    {
        x.assign (job.samples.begin(), job.samples.end());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    std::vector<FoundLoop> results;
    const std::vector<LoopBounds> existing;
    if (! job.finder.findLoops (x.data(), (int) x.size(), 1, job.sampleRate, results, false, job.startPercent, job.endPercent, existing)
        || results.empty())
        return false;

    best = results.front();
    return true;
}

void V2AnalysisEditor::onLoopsFound (const AsyncLoopsMessage& result)
{
    // Whatever it found, the search is over.
    processingDialog.setVisible (false);

    if (editor == nullptr || sample == nullptr || result.sampleId != sample->id)
        return;

    foundLoops.clear();
    if (result.found)
    {
        foundLoops.push_back ({ result.loopStart, result.loopEnd, 0.0 });
        applyLoopPoints (result.loopStart, result.loopEnd);
    }
    else
    {
        // Nothing found, or cancelled: the loop points move to the nearest zero crossings, whatever
        // the Zero Snap setting.
        applyLoopPoints (snapToZeroCrossing (sample->buffer, loopStartMarker), snapToZeroCrossing (sample->buffer, loopEndMarker));
    }
}

void V2AnalysisEditor::applyLoopPoints (int newStart, int newEnd)
{
    if (processor == nullptr || sample == nullptr)
        return;

    // Like the marker steps, the action applies its pair only to the sample it was made for,
    // while this editor still shows it.
    const juce::Component::SafePointer<V2AnalysisEditor> self (this);
    const auto id = sample->id;
    const auto shows = [self, id] { return self != nullptr && self->sample != nullptr && self->sample->id == id; };

    const auto perform = [self, shows] (int first, int second) {
        if (! shows())
            return;
        self->setLoopStart (first);
        self->setLoopEnd (second);
        self->startEncoding();
        self->placeLoopPieces();
        self->setLoopType (2);
        self->listeners.call ([] (Listener& l) { l.loopPointsApplied(); });
        // Encoded again with the loop type the source keeps.
        if (shows())
            self->startEncoding();
    };
    const auto undo = [self, shows] (int first, int second) {
        if (! shows())
            return;
        self->setLoopStart (first);
        self->setLoopEnd (second);
        self->startEncoding();
        self->placeLoopPieces();
        self->startEncoding();
    };

    // Joins the current transaction, as the marker steps do.
    processor->getUndoManager().perform (new V2UndoableAction2<int> (newStart, newEnd, loopStartMarker, loopEndMarker, perform, undo));
}
} // namespace quarn
