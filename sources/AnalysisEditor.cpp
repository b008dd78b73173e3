/*
 * Keeps one loaded sample and shows it with its markers. Loading goes through setSample, which
 * fills the thumbnail, sets the visible range and runs each position through its setter. The
 * setters limit a position, store it in both the marker and the sample, and move the matching
 * rectangles. Positions are counted in samples and the view in seconds, with timeToX and markerX
 * turning them into pixels. One timer serves the spinner, the recording limit and the play cursor,
 * while workers report back through handleMessage, which drops results that no longer fit the
 * current sample and run.
 */
#include "sources/AnalysisEditor.h"

#include "core/ApproxEqual.h"
#include "core/Mp3AudioFormat.h"
#include "core/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/LookAndFeel.h"

namespace quarn
{
LiveScrollingAudioDisplay::LiveScrollingAudioDisplay() : juce::AudioVisualiserComponent (1)
{
    // One level is kept per 256 input samples and 1024 levels are held, so the display spans
    // 262144 samples, about 5.9 s at 44.1 kHz.
    setSamplesPerBlock (256);
    setBufferSize (1024);
}

V2AnalysisEditor::V2AnalysisEditor (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    recipientReference = static_cast<juce::MessageListener*> (this);
    accentColour = getThemeColour ("waveform");

    registerProgramAudioFormats (formatManager);
    thumbnail.addChangeListener (this);

    liveDisplay.setColours (getThemeColour ("matrixBackground"), accentColour);
    // Lies behind the waveform area, which paints nothing itself, so the display shows through
    // while the mouse events still go to the area.
    addChildComponent (liveDisplay);
    addAndMakeVisible (waveformArea);
    waveformArea.addMouseListener (this, false);

    for (auto* slider : { &horizontalZoomSlider, &verticalZoomSlider })
    {
        slider->setRange (0.0, 1.0);
        slider->setSliderStyle (juce::Slider::LinearVertical);
        slider->addListener (this);
        slider->setSkewFactor (1.0);
    }
    // Nothing to zoom yet: a notification arriving after the first file has been opened would
    // zoom it to 1 %.
    horizontalZoomSlider.setValue (1.0, juce::dontSendNotification);

    loopRegion.setFill (getThemeColour ("waveform").withAlpha (0.25f));
    loopRegion.setStrokeFill (getThemeColour ("loop"));
    loopRegion.setStrokeThickness (1.0f);
    loopStartHandle.setFill (getThemeColour ("loopStart"));
    loopEndHandle.setFill (getThemeColour ("loopEnd"));
    for (auto* piece : { &loopRegion, &loopStartHandle, &loopEndHandle })
        addAndMakeVisible (*piece);

    playCursor.setFill (getThemeColour ("text"));
    // A child of the waveform area, unlike the markers, so its position is relative to that area.
    waveformArea.addChildComponent (playCursor);

    // Added after the loop pieces so that the start and end markers are drawn on top of them.
    for (auto* piece : { &startLine, &startHandle, &endLine, &endHandle })
    {
        piece->setFill (getThemeColour ("buttonOn"));
        addAndMakeVisible (*piece);
    }

    addChildComponent (processingDialog);
    // No sample is loaded yet, so this hides the pieces just made visible.
    setMarkersVisible (false);

    if (editor != nullptr)
    {
        // The dialogs belong to the plugin editor rather than to this component, so they can cover
        // more than this page.
        editor->addChildComponent (alertDialog);
        editor->addChildComponent (nameDialog);
    }
}

V2AnalysisEditor::~V2AnalysisEditor()
{
    // The player may still be reading the sample this object owns, so it has to let go before the
    // members are destroyed. The threads follow, because both hold a reference to this editor.
    stopPreview();
    thumbnail.removeChangeListener (this);
    processingDialog.thread = nullptr;
    findLoopThread.reset();
    encodingThread.reset();
    // A recording of this editor's stops with it; its unnamed file goes.
    if (isRecording())
    {
        processor->getRecorder().stop();
        recordingFile.deleteFile();
    }
    waveformArea.removeMouseListener (this);
}

void V2AnalysisEditor::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2AnalysisEditor::removeListener (Listener* listener) { listeners.remove (listener); }

//==============================================================================
void V2AnalysisEditor::onOneShot() { setLoopTypeAndEncode (0); }
void V2AnalysisEditor::onLoopForward() { setLoopTypeAndEncode (1); }
void V2AnalysisEditor::onLoopReverse() { setLoopTypeAndEncode (2); }

// Type 0 is a one-shot without a loop, 1 loops forward and 2 loops in reverse. The type is stored
// before the encoding starts because the job copies it from the sample.
void V2AnalysisEditor::setLoopTypeAndEncode (int loopType)
{
    if (sample == nullptr)
        return;
    setLoopType (loopType);
    startEncoding();
}

// Starts no encoding, unlike the two toggles below: snapping is not part of what an encoding job
// reads.
void V2AnalysisEditor::onZeroSnap() { zeroSnap = ! zeroSnap; }

void V2AnalysisEditor::onNormalize()
{
    normalize = ! normalize;
    startEncoding();
}

void V2AnalysisEditor::onAutoPitch()
{
    autoPitch = ! autoPitch;
    startEncoding();
}

//==============================================================================
void V2AnalysisEditor::stopPreview()
{
    if (processor == nullptr)
        return;
    // The audio callback runs under this lock. Once the source is cleared here, no callback is
    // still reading the old sample and it may be deleted.
    const juce::ScopedLock guard (processor->getCallbackLock());
    processor->getPreviewPlayer().setSource (nullptr);
}

bool V2AnalysisEditor::isPreviewing() const { return processor != nullptr && processor->getPreviewPlayer().hasSource(); }

bool V2AnalysisEditor::isEncoding() const
{
    // The two parts differ after setSample: it clears the pending flag at once, while the worker
    // of the replaced sample may still be running.
    return encodingPending || (encodingThread != nullptr && encodingThread->isThreadRunning());
}

bool V2AnalysisEditor::isRecording() const { return processor != nullptr && processor->getRecorder().isRecording(); }

void V2AnalysisEditor::updateTimer()
{
    if (encodingPending || isPreviewing() || isRecording())
    {
        // Starting a running timer would begin its interval again, so frequent calls could keep
        // delaying the next tick.
        if (! isTimerRunning())
            startTimer (timerIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void V2AnalysisEditor::setSample (std::unique_ptr<AnalysisSample> newSample)
{
    // The preview may be playing the sample about to be deleted.
    stopPreview();

    // A report still to come is about the sample being replaced, and will be dropped.
    encodingPending = false;
    updateTimer();

    if (newSample == nullptr)
    {
        // Dropped before the listeners are told, so that a listener asking for the sample already
        // gets null.
        sample.reset();
        listeners.call ([] (Listener& l) { l.sampleNameChanged ({}); });
        setMarkersVisible (false);
        setLoopType (0);
        thumbnail.clear();
        return;
    }

    sample = std::move (newSample);
    auto& s = *sample;

    startMarker = s.startPosition;
    // The end is applied below, once the start has been checked against the whole sample.
    endMarker = s.length;
    // Both points at 0 mean that no loop is set. The default spans 20 % to 80 %: for 44100
    // samples, 8820 to 35280. The loop type is left alone, so a one-shot still shows no loop.
    if (s.loopStart == 0 && s.loopEnd == 0)
    {
        s.loopStart = (int) ((float) s.length * 0.2f);
        s.loopEnd = (int) ((float) s.length * 0.8f);
    }
    // Must come before setViewRange: that call reaches placeLoopPieces, which writes these markers
    // back into the sample. Values left from the previous sample would overwrite the new loop.
    loopStartMarker = s.loopStart;
    loopEndMarker = s.loopEnd;

    setMarkersVisible (true);
    // Needed before the markers are placed, since markerX divides by it.
    sampleRate = s.sampleRate;

    thumbnail.reset (s.numChannels, sampleRate, s.length);
    thumbnail.addBlock (0, s.buffer, 0, s.length);
    // Shows the whole sample: 88200 samples at 44100 Hz give a view from 0 to 2 s.
    setViewRange (0.0, juce::jmax (thumbnail.getTotalLength(), 0.0));

    // A copy, because a listener may close or replace the sample during the call. For the same
    // reason the sample is checked again afterwards and s is no longer used.
    const auto path = s.filePath;
    listeners.call ([&path] (Listener& l) { l.sampleNameChanged (path); });
    if (sample == nullptr)
        return;

    setStartPosition (sample->startPosition);
    setEndPosition (sample->endPosition);
    setLoopStart (sample->loopStart);
    setLoopEnd (sample->loopEnd);
    setLoopType (sample->loopType);
    setRootNote (sample->rootNote);
    // setLoopType shows the loop pieces by type alone; this hides the start handle again if it
    // lies left of the view.
    placeLoopPieces();
}

void V2AnalysisEditor::closeSample()
{
    setSample (nullptr);
    // setSample (nullptr) alone leaves the recording's file on disk, which is why onCropConfirmed
    // calls that instead of this method.
    if (recordingFile != juce::File())
        recordingFile.deleteFile();
}

void V2AnalysisEditor::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    playCursor.setVisible (false);
    stopPreview();

    // Shown or hidden for something else: the recording is dropped without a name prompt.
    if (isRecording())
        stopRecording (false);

    if (! shouldBeVisible)
        stopEncoding (false);

    // Follows the end of the recording, so that the file is no longer being written when it is
    // deleted.
    closeSample();
    updateTimer();
}

void V2AnalysisEditor::setMarkersVisible (bool shouldBeVisible)
{
    for (auto* piece : { &startLine, &startHandle, &endLine, &endHandle })
        piece->setVisible (shouldBeVisible);

    // Showing the markers of a one-shot leaves its loop pieces hidden.
    const bool loops = shouldBeVisible && sample != nullptr && sample->loopType != 0;
    for (auto* piece : { &loopRegion, &loopStartHandle, &loopEndHandle })
        piece->setVisible (loops);
}

//==============================================================================
void V2AnalysisEditor::setSampleName (const juce::String& name)
{
    if (sample == nullptr)
        return;
    sample->filePath = name;
    listeners.call ([&name] (Listener& l) { l.sampleNameChanged (name); });
}

void V2AnalysisEditor::setStartPosition (double position)
{
    // Written as a negated comparison so that NaN is refused too, as is a start equal to the end.
    if (sample == nullptr || ! (position < (double) endMarker))
        return;
    startMarker = sample->startPosition = (int) juce::jlimit (0.0, (double) juce::jmax (0, sample->length - 1), position);
    placeStartMarker();
}

void V2AnalysisEditor::setEndPosition (double position)
{
    if (sample == nullptr || ! (position > (double) startMarker))
        return;
    // The end is exclusive and may equal the length. The lower limit matters for fractions: with
    // the start at 100, a position of 100.4 passes the test above but would be cut to 100, an
    // empty range; it becomes 101.
    endMarker = sample->endPosition = (int) juce::jlimit ((double) startMarker + 1.0, (double) sample->length, position);
    placeEndMarker();
}

void V2AnalysisEditor::setLoopStart (double position)
{
    if (sample == nullptr || std::isnan (position))
        return;
    // Limited to the sample alone; the order of loop start and loop end is not checked here.
    loopStartMarker = sample->loopStart = (int) juce::jlimit (0.0, (double) juce::jmax (0, sample->length - 1), position);
    placeLoopPieces();
}

void V2AnalysisEditor::setLoopEnd (double position)
{
    if (sample == nullptr || std::isnan (position))
        return;
    // Stops one short of what the end marker may reach: in a sample of 1000, a loop end of 1000
    // becomes 999.
    loopEndMarker = sample->loopEnd = (int) juce::jlimit (0.0, (double) juce::jmax (0, sample->length - 1), position);
    placeLoopPieces();
}

void V2AnalysisEditor::setLoopType (int loopType)
{
    // Also called without a sample: setSample (nullptr) passes 0 to hide the pieces.
    if (sample != nullptr)
        sample->loopType = loopType;

    for (auto* piece : { &loopRegion, &loopStartHandle, &loopEndHandle })
        piece->setVisible (loopType != 0);
}

void V2AnalysisEditor::setRootNote (int note)
{
    // Changes the sample's note and not the editor's own rootNote, which getLastEncodedNote
    // returns.
    if (sample != nullptr)
        sample->rootNote = note;
}

//==============================================================================
double V2AnalysisEditor::duration() const { return sample != nullptr ? thumbnail.getTotalLength() : 0.0; }

float V2AnalysisEditor::timeToX (double seconds) const
{
    // With a view from 1 s to 3 s and a width of 800, 2 s lands at 400. Times before the view give
    // negative values, which the marker placement relies on. An empty view would divide by zero,
    // so it yields 0.
    const double visible = viewEnd - viewStart;
    if (approximatelyEqual (visible, 0.0))
        return 0.0f;
    return (float) ((seconds - viewStart) / visible) * (float) waveformArea.getWidth();
}

double V2AnalysisEditor::xToTime (float x) const
{
    // The inverse of timeToX: in a view from 1 s to 3 s, 800 wide, x = 200 is 1.5 s.
    return viewStart + (viewEnd - viewStart) * ((double) x / (double) waveformArea.getWidth());
}

// The shift puts a marker at the very start of the view at -0.75, so the visibility tests below
// compare with -0.75 instead of 0.
float V2AnalysisEditor::markerX (int position) const { return timeToX ((double) position / sampleRate) - 0.75f; }

void V2AnalysisEditor::setViewRange (double start, double end)
{
    if (sample == nullptr)
        return;

    // The range is in seconds and is taken as given, without limits. Every change of it has to
    // move all the markers, as their pixels depend on it.
    viewStart = start;
    viewEnd = end;
    placeStartMarker();
    placeEndMarker();
    placeLoopPieces();
    repaint();
}

namespace
{
void place (juce::DrawableRectangle& piece, float x, float y, float w, float h)
{
    piece.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (x, y, w, h)));
}
} // namespace

void V2AnalysisEditor::placeStartMarker()
{
    const float p = markerX (startMarker);
    // The clamped value places the pieces and the unclamped one decides whether they show; a start
    // left of the view is hidden, not pinned to the edge.
    const float c = juce::jmax (p, 0.0f);
    const auto h = (float) waveformArea.getHeight();
    place (startLine, c - 1.0f, 0.0f, 1.0f, h);
    place (startHandle, c, 26.0f, 25.0f, 18.0f);
    startLine.setVisible (p >= -0.75f);
    startHandle.setVisible (p >= -0.75f);
}

void V2AnalysisEditor::placeEndMarker()
{
    const float p = markerX (endMarker);
    const auto h = (float) waveformArea.getHeight();
    place (endLine, p, 0.0f, 1.0f, h);
    // Hangs to the left of its line, while the start handle lies to the right of its own, so both
    // sit inside the selected range. Starting at y = 20 keeps it below the loop handles, which end
    // at 18.
    place (endHandle, p - 25.0f, 20.0f, 25.0f, 18.0f);
    endLine.setVisible (p >= -0.75f);
    endHandle.setVisible (p >= -0.75f);
}

void V2AnalysisEditor::placeLoopPieces()
{
    if (loopStartMarker == 0 && loopEndMarker == 0)
        return;

    const float ps = markerX (loopStartMarker);
    const float s = juce::jmax (ps, 0.0f);
    // Clamping both edges lets a loop that begins before the view fill it from the left edge. An
    // end handle clamped to 0 lies from -25 to 0, out of sight, so it needs no test of its own.
    const float e = juce::jmax (markerX (loopEndMarker), 0.0f);
    const bool loops = sample != nullptr && sample->loopType != 0;

    loopStartHandle.setVisible (loops && ps >= -0.75f);
    loopEndHandle.setVisible (loops);

    const auto h = (float) waveformArea.getHeight();
    place (loopRegion, s, 0.0f, e - s, h);
    place (loopStartHandle, s, 0.0f, 25.0f, 18.0f);
    place (loopEndHandle, e - 25.0f, 0.0f, 25.0f, 18.0f);

    // The markers are the source here and the sample follows them. Code that changes the sample's
    // loop has to change the markers as well, or the next placement undoes it.
    if (sample != nullptr)
    {
        sample->loopStart = loopStartMarker;
        sample->loopEnd = loopEndMarker;
    }
}

void V2AnalysisEditor::placePlayCursor (double seconds)
{
    place (playCursor, timeToX (seconds) - 0.75f, 0.0f, 1.0f, (float) waveformArea.getHeight());
}

//==============================================================================
void V2AnalysisEditor::paint (juce::Graphics& g)
{
    paintBackground (g, getHeight());

    const auto area = waveformArea.getBounds();
    g.setColour (getThemeColour ("matrixBackground"));
    g.fillRect (area);

    if (sample != nullptr && thumbnail.getTotalLength() > 0.0)
    {
        g.setColour (accentColour);
        // Vertical zoom 0 to 1 becomes a factor of 1 to 5; the initial 0.03 gives 1.12. A volume
        // other than 0 adds a fixed 3 whatever its size, which changes the drawing and not the
        // samples.
        auto zoom = (float) (verticalZoom * 4.0 + 1.0);
        if (! approximatelyEqual (volume, 0.0f))
            zoom += 3.0f;
        thumbnail.drawChannels (g, area, viewStart, viewEnd, zoom);
    }
    else
    {
        g.setColour (getThemeColour ("text"));
        g.setFont (getSharedFont (22.0f));
        g.drawFittedText ("Lumivane 2 Sample Editor", area, juce::Justification::centred, 2);
    }

    if (encodingPending)
        getLookAndFeel().drawSpinningWaitAnimation (g, getThemeColour ("text"), 4, getHeight() - 44, 44, 44);
}

void V2AnalysisEditor::resized()
{
    updateLayoutMetrics();
    processingDialog.setBounds (getLocalBounds());
    waveformArea.setBounds (getLocalBounds());
    liveDisplay.setBounds (getLocalBounds());
    // The same range again, to place the markers for the new size; it must follow setBounds, as
    // the placement reads the area's width and height.
    setViewRange (viewStart, viewEnd);
    alertDialog.resized();
    nameDialog.resized();
}

void V2AnalysisEditor::setAccentColour (juce::Colour colour)
{
    V2ComponentHelper::setAccentColour (colour);
    liveDisplay.setColours (getThemeColour ("matrixBackground"), colour);
    repaint();
}

// Sent by the thumbnail when its data has changed.
void V2AnalysisEditor::changeListenerCallback (juce::ChangeBroadcaster*) { repaint(); }

void V2AnalysisEditor::timerCallback()
{
    if (encodingPending)
        repaint();

    if (processor == nullptr)
        return;

    if (isRecording())
    {
        // Counts ticks, not audio: at 60 ms each, 30000 is reached after 500 ticks. This ends the
        // recording even if the recorder's own length is still below its maximum.
        recordingElapsedMs += timerIntervalMs;
        const auto& recorder = processor->getRecorder();
        if (recorder.getLengthSeconds() >= AudioRecorder::maxRecordingSeconds || recordingElapsedMs >= 30000)
            stopRecording();
        pushRecordedBlock();
        return;
    }

    auto& player = processor->getPreviewPlayer();
    if (player.hasSource() && sampleRate > 0.0)
    {
        // In Optimal2x the position advances two steps per sample. At 44100 Hz, position 88200 is
        // then 1 s, and 2 s otherwise.
        const double factor = player.getInterpolation() == PreviewInterpolation::Optimal2x ? 2.0 : 1.0;
        placePlayCursor (player.getPlayPosition() / factor / sampleRate);
    }
}

void V2AnalysisEditor::handleMessage (const juce::Message& message)
{
    // Handled before the check for a loaded sample, so a search result reaches onLoopsFound even
    // after the sample was closed.
    if (const auto* loops = dynamic_cast<const AsyncLoopsMessage*> (&message))
    {
        onLoopsFound (*loops);
        return;
    }

    if (editor == nullptr || sample == nullptr)
        return;

    const auto* report = dynamic_cast<const AsyncEncodingMessage*> (&message);
    if (report == nullptr)
        return;

    // The run gave the recording's file up: a later file of that name (a crop) is not the recording.
    if (recordingSampleId.isNotEmpty() && report->sampleId == recordingSampleId && ! recordingFile.existsAsFile())
    {
        // Done before outdated reports are dropped below, since an earlier run may be the one that
        // removed the file.
        recordingFile = juce::File();
        recordingSampleId = {};
    }

    // The id rules out reports about a replaced sample, the run number those of an earlier run on
    // the same one.
    if (report->sampleId != sample->id || report->run != encodingRun)
        return;

    processingDialog.setVisible (false);
    // Cleared before updateTimer, which would otherwise keep the timer going. A cancelled run ends
    // here too, with neither handler called.
    encodingPending = false;
    updateTimer();
    repaint();

    // Last: a listener may close the page, and this editor with it.
    if (report->status == AsyncEncodingMessage::written)
        onEncodingFinished (report->volume, report->midiNote);
    else if (report->status == AsyncEncodingMessage::failed)
        onEncodingFailed();
}

void V2AnalysisEditor::showError (const juce::String& message)
{
    // The dialog is shared with the crop question; a handler left from an earlier use could
    // otherwise run when the error is dismissed.
    alertDialog.onCancel = nullptr;
    alertDialog.tell ("Error", message, juce::Colours::palevioletred, editor);
}
} // namespace quarn
