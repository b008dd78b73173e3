#pragma once

#include "core/AnalysisSample.h"
#include "sources/AnalysisSettings.h"
#include "sources/encoder/EncodeSample.h"
#include "sources/encoder/LoopPointFinder.h"
#include "ui/toolkit/AlertDialog.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/FileChooser.h"
#include "ui/toolkit/ProcessingDialog.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn
{
class V2AnalysisEditor;

// Everything one encoding run reads, copied from the editor when the run starts: the worker never
// touches the editor's sample, which the message thread may replace or delete meanwhile.
struct EncodingJob
{
    juce::String sampleId;
    int run = 0;
    std::vector<float> samples; // channel 0
    int numChannels = 1;
    float sampleRate = 44100.0f;
    int bitsPerSample = 16;
    int startPosition = 0;
    int endPosition = 0;
    int loopType = 0;
    int loopStart = 0;
    int loopEnd = 0;
    bool normalize = false;
    bool autoPitch = true;
    int rootNote = 69;   // the note the encoder assumes without Auto Pitch
    std::string name;    // the source's name (UTF-8)
    std::string path;    // the sample set to write
    juce::File sourcesFolder;
    juce::File recordingFile; // deleted once the audio is a source
    VedudIzura::EncodingReuse* reuse = nullptr; // the editor's, used by one run at a time
};

// The one report of an encoding run, posted to the editor when the run has ended.
class AsyncEncodingMessage : public juce::Message
{
public:
    enum Status : juce::uint8
    {
        failed = 0,
        written = 1,
        cancelled = 2
    };

    AsyncEncodingMessage (juce::uint8 status, float volume, int midiNote, juce::String sampleId, int run);

    const juce::uint8 status;
    const float volume;   // normalisation level in dB, 0 when not normalised
    const int midiNote;   // the wave's note; -1 when the pitch detection failed
    const juce::String sampleId;
    const int run;
};

// Runs one encoding job and posts its report to the editor. Deleting it stops the run and waits
// for it.
class EncodingThread : public juce::Thread
{
public:
    EncodingThread (V2AnalysisEditor& editor, EncodingJob job);
    ~EncodingThread() override;

    void run() override;

private:
    V2AnalysisEditor& editor;
    const EncodingJob job;

    JUCE_DECLARE_NON_COPYABLE (EncodingThread)
};

// Everything one loop search reads, copied from the editor when the search starts: the worker
// never touches the editor's sample.
struct LoopSearchJob
{
    juce::String sampleId;
    std::vector<float> samples; // channel 0
    int sampleRate = 44100;
    int startPercent = 20;
    int endPercent = 80;
    LoopPointFinder finder; // the editor's settings
};

// The result of one loop search, posted to the editor when the search has ended.
class AsyncLoopsMessage : public juce::Message
{
public:
    AsyncLoopsMessage (bool found, int loopStart, int loopEnd, juce::String sampleId);

    const bool found;
    const int loopStart; // the best loop, when found
    const int loopEnd;
    const juce::String sampleId;
};

// Runs one loop search and posts its result to the editor. Deleting it stops the search and waits
// for it.
class FindLoopThread : public juce::Thread
{
public:
    FindLoopThread (V2AnalysisEditor& editor, LoopSearchJob job);
    ~FindLoopThread() override;

    void run() override;

private:
    V2AnalysisEditor& editor;
    const LoopSearchJob job;

    JUCE_DECLARE_NON_COPYABLE (FindLoopThread)
};

// The level display shown while the audio input is recorded.
class LiveScrollingAudioDisplay : public juce::AudioVisualiserComponent
{
public:
    LiveScrollingAudioDisplay();
};

// The sample editor: shows the loaded sample as a waveform with its start, end and loop markers,
// auditions it, and encodes it into a source in the user sources folder after every change that
// affects the source. It owns the sample; its listeners (the source manager page) hear what
// happened. Message thread only, apart from the encoding worker.
class V2AnalysisEditor : public V2ComponentHelper,
                         public juce::ChangeListener,
                         public juce::Slider::Listener,
                         public juce::MessageListener,
                         public V2AnalysisSettings::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A sample was loaded (its path) or closed (empty), or renamed.
        virtual void sampleNameChanged (const juce::String& /*name*/) {}
        // The "Audio Files" chooser returned a file, which is opened next.
        virtual void audioFileChosen() {}
        virtual void loopPointsApplied() {}
        // An encoding was written: the source's key ("/sources/" + name) and the wave's note.
        virtual void sourceEncoded (const juce::String& /*sourceKey*/, int /*midiNote*/) {}
        virtual void editingCancelled() {}
        // A recording ended, for whatever reason, or could not start; askingForName while the
        // "Source Name" prompt for it shows.
        virtual void recordingStopped (bool /*askingForName*/) {}
    };

    V2AnalysisEditor (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2AnalysisEditor() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Records the processor's audio input into a new file in the common data folder; the "Error"
    // dialog when no recording can start (no device rate, no file or writer).
    void startRecording();
    // Ends the recording and, with askForName, asks for the new source's name; without, the
    // recording is only stopped (closeSample then deletes its file).
    void stopRecording (bool askForName = true);
    bool isRecording() const;
    // True while one of the editor's dialogs (the name prompt of a recording, its overwrite
    // question, an error) is open.
    bool isDialogOpen() const { return nameDialog.isVisible() || alertDialog.isVisible(); }

    // The "Audio Files" chooser; returns at once.
    void openFile();
    // Reads a local audio file into the editor and encodes it; false, with the "Error" dialog and
    // the loaded sample kept, when it cannot be read.
    bool openAudio (const juce::URL& url);
    // The same without the encoding.
    bool loadAudio (const juce::URL& url);
    // A new sample from an open reader, loaded into the editor; false when the reader's audio
    // cannot be taken (no samples, more than the file can hold, no memory).
    bool readSample (juce::AudioFormatReader& reader, const juce::File& file);
    void closeSample();

    void setSampleName (const juce::String& name);
    // Each applies only with a sample loaded and keeps its marker inside the sample; the start
    // stays before the end.
    void setStartPosition (double position);
    void setEndPosition (double position);
    void setLoopStart (double position);
    void setLoopEnd (double position);
    void setLoopType (int loopType);
    void setRootNote (int note);
    void setNormalize (bool shouldNormalize) { normalize = shouldNormalize; }
    void setVolume (float decibels) { volume = decibels; }

    // The "Error" dialog with that message.
    void showError (const juce::String& message);

    // Encodes the loaded sample anew, after stopping and waiting for a running encoding.
    void startEncoding();

    // The MIDI note of a note name such as "C#3" or "G-1" (C3 is 60), limited to 0..127.
    static int noteNumberFromName (const juce::String& text);
    // The note of the last note name in a file name without its extension; none without one.
    static std::optional<int> noteInFileName (const juce::String& name);
    // The name of the source a sample of that path becomes: its base name without leading dots,
    // as one legal file name; empty when nothing is left.
    static juce::String sourceNameOf (const juce::String& filePath);

    // Loop search: the best loop of the loaded sample's loop region (false when none is found or
    // the search was stopped); on the worker thread.
    static bool runLoopFinder (const LoopSearchJob& job, FoundLoop& best);
    // A loop marker as a whole percentage of the sample's length, limited to 0..100.
    static int searchPercentOf (int position, int length);

    // The crop question's answer.
    void onCropConfirmed (const juce::String& unused);
    // The name prompt after a recording: name as the dialog made it a legal file name, and the
    // recording's own name.
    void onSourceNameEntered (const juce::String& name, const juce::String& defaultName);
    void onReplaceConfirmed (const juce::String& name);
    void onNamePromptDismissed();

    // The zero crossings nearest to a position, searched without limit (see the .cpp).
    static int snapToZeroCrossing (const juce::AudioBuffer<float>& buffer, int position);
    static int zeroCrossingBefore (const juce::AudioBuffer<float>& buffer, int position);
    static int zeroCrossingAfter (const juce::AudioBuffer<float>& buffer, int position);

    // The report of one encoding run, on the worker thread.
    static AsyncEncodingMessage* runEncoder (const EncodingJob& job, const std::function<bool()>& cancelCheck);

    // State for the page and for tests.
    const AnalysisSample* getSample() const { return sample.get(); }
    int getStartMarker() const { return startMarker; }
    int getEndMarker() const { return endMarker; }
    int getLoopStartMarker() const { return loopStartMarker; }
    int getLoopEndMarker() const { return loopEndMarker; }
    double getViewStart() const { return viewStart; }
    double getViewEnd() const { return viewEnd; }
    // A run is going, or the report of the current one has not been taken yet.
    bool isEncoding() const;
    bool getZeroSnap() const { return zeroSnap; }
    bool getNormalize() const { return normalize; }
    bool getAutoPitch() const { return autoPitch; }
    float getVolume() const { return volume; }
    const juce::File& getRecordingFile() const { return recordingFile; }
    bool isSearchingLoops() const;
    V2AlertDialog& getNameDialog() { return nameDialog; }
    V2ProcessingDialogComponent& getProcessingDialog() { return processingDialog; }
    LiveScrollingAudioDisplay& getLiveDisplay() { return liveDisplay; }
    int getLastEncodedNote() const { return rootNote; }
    V2AlertDialog& getAlertDialog() { return alertDialog; }
    juce::Component& getWaveformArea() { return waveformArea; }
    juce::DrawableRectangle& getStartLine() { return startLine; }
    juce::DrawableRectangle& getEndLine() { return endLine; }
    juce::DrawableRectangle& getLoopRegion() { return loopRegion; }
    juce::DrawableRectangle& getPlayCursor() { return playCursor; }

    // Component.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    // Showing or hiding always ends with no sample loaded and the recording file deleted.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void setAccentColour (juce::Colour colour) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void handleMessage (const juce::Message& message) override;

    // The settings bar.
    void onFindLoop() override;
    void onOneShot() override;
    void onLoopForward() override;
    void onLoopReverse() override;
    void onZeroSnap() override;
    void onCrop() override;
    void onNormalize() override;
    void onAutoPitch() override;

    static constexpr int timerIntervalMs = 60;

private:
    enum class Marker
    {
        none,
        start,
        end,
        loopStart,
        loopEnd
    };

    void setSample (std::unique_ptr<AnalysisSample> newSample);
    void setMarkersVisible (bool shouldBeVisible);
    void setViewRange (double start, double end);
    void placeStartMarker();
    void placeEndMarker();
    void placeLoopPieces();
    void placePlayCursor (double seconds);
    float timeToX (double seconds) const;
    double xToTime (float x) const;
    float markerX (int position) const;
    double duration() const;
    Marker hitTestMarkers (juce::Point<float> position) const;
    void applyMarker (Marker marker, int position);
    int markerValue (Marker marker) const;
    void recordMarkerStep (Marker marker, int newValue, int oldValue);
    void setHorizontalZoom (double value);
    void setVerticalZoom (double value);
    void setLoopTypeAndEncode (int loopType);

    void onAudioFileChosen (const juce::Array<juce::File>& chosen);
    void onEncodingFinished (float reportedVolume, int midiNote);
    void onEncodingFailed();
    void onLoopsFound (const AsyncLoopsMessage& result);
    void applyLoopPoints (int newStart, int newEnd);
    void promptForSourceName (const juce::String& defaultName);
    void openRecordingAs (const juce::String& name);
    void pushRecordedBlock();
    void stopEncoding (bool wait);
    void stopPreview();
    bool isPreviewing() const;
    void updateTimer();
    juce::String sourceNameOfSample() const;

    std::unique_ptr<AnalysisSample> sample;
    LoopPointFinder loopFinder;
    std::vector<FoundLoop> foundLoops;
    std::vector<LoopBounds> existingLoops;
    int searchStartPercent = 20;
    int searchEndPercent = 80;
    double sampleRate = 44100.0;
    juce::AudioThumbnailCache thumbnailCache { 10 };
    juce::AudioFormatManager formatManager;
    juce::DrawableRectangle playCursor;
    juce::File recordingFile;
    LiveScrollingAudioDisplay liveDisplay;
    int rootNote = 69;
    juce::DrawableRectangle startLine, startHandle;
    int startMarker = 0, startMarkerBefore = 0;
    bool draggingStart = false;
    juce::DrawableRectangle endLine, endHandle;
    int endMarker = 0, endMarkerBefore = 0;
    bool draggingEnd = false;
    juce::DrawableRectangle loopRegion, loopStartHandle, loopEndHandle;
    int loopStartMarker = 0, loopStartMarkerBefore = 0, loopEndMarker = 0, loopEndMarkerBefore = 0;
    bool draggingLoopStart = false, draggingLoopEnd = false;
    juce::AudioThumbnail thumbnail { 1, formatManager, thumbnailCache };
    double viewStart = 0.0, viewEnd = 0.0;
    double verticalZoom = (double) 0.03f;
    float volume = 0.0f;
    int mouseDownX = 0;
    bool zeroSnap = true, normalize = false, autoPitch = true;
    // The editor listens to its mouse events; the wheel and pinches are not passed on to the
    // editor a second time.
    struct WaveformArea : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
        void mouseMagnify (const juce::MouseEvent&, float) override {}
    } waveformArea;
    juce::Slider horizontalZoomSlider, verticalZoomSlider;
    V2ProcessingDialogComponent processingDialog;
    std::unique_ptr<FindLoopThread> findLoopThread;
    VedudIzura::EncodingReuse encodingReuse; // what the last run leaves for the next one of the same sample
    std::unique_ptr<EncodingThread> encodingThread;
    V2FileChooser fileChooser;
    std::unique_ptr<juce::AudioFormatWriter> cropWriter;
    int recordingElapsedMs = 0;
    V2AlertDialog alertDialog, nameDialog;
    juce::ListenerList<Listener> listeners;

    // The sample read from the recording file, whose first encoding deletes that file.
    juce::String recordingSampleId;
    // The recorder's last block, copied under its lock for the live display.
    juce::AudioBuffer<float> displayBlock;

    // The run whose report counts; reports of earlier runs are dropped.
    int encodingRun = 0;
    // From the start of a run until its report: the spinner turns.
    bool encodingPending = false;
    // Made here on the message thread, so that the worker's posts only share it.
    juce::WeakReference<juce::MessageListener> recipientReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AnalysisEditor)
};
} // namespace quarn
