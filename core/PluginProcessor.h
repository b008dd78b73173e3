#pragma once

#include "core/AudioRecorder.h"
#include "core/LoopPlayer.h"
#include "core/MidiMonitorQueue.h"
#include "core/SamplePreviewPlayer.h"
#include "modulation/ModulationMatrix.h"
#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace quarn
{
class Synth;
class PresetManager;
} // namespace quarn

class ScopeFeed;
class TavorineAudioProcessorEditor;

// The plug-in's audio input is an auxiliary bus, not a main input.
class VST3Extensions : public juce::VST3ClientExtensions
{
public:
    bool getPluginHasMainInput() const override { return false; }
};

juce::String getVersionString();

// The audio processor of both deliverables: owns every long-lived object and routes each block
// down the recording, preview or synthesis path.
class TavorineAudioProcessor : public juce::AudioProcessor,
                               // JUCE 7's VST3 wrapper finds its extensions on the processor itself.
                               public juce::VST3ClientExtensions
{
public:
    explicit TavorineAudioProcessor (int pluginTypeCode = 0);
    ~TavorineAudioProcessor() override;

    const juce::String getName() const override { return "Lumivane Studio"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool supportsMPE() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool canAddBus (bool) const override { return true; }
    bool canRemoveBus (bool) const override { return true; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool getPluginHasMainInput() const override { return false; }
    juce::VST3ClientExtensions* getVST3ClientExtensions() { return &vst3Extensions; }

    // Operations for the editor's panels and the engine.
    juce::AudioProcessorValueTreeState& getValueTreeState() { return *valueTreeState; }
    void setProcessingSuspended (bool shouldBeSuspended) { suspendProcessing (shouldBeSuspended); }
    void resetSynth();
    void allNotesOff();
    // The content library's sources changed: rebuilds the source lists, which every instance's
    // slots follow by source, and has the engine read its sources again. Message thread.
    void refreshSourceModels();
    // The same after a source moved from one entry ("/sources/Old") to another: the slots of
    // every instance that played it play it under its new entry.
    void refreshSourceModelsAfterRename (const juce::String& oldEntry, const juce::String& newEntry);
    void loadStateFromXml (const juce::XmlElement& document);

    void setEnvelopeCurve (int envelope, const quarn::MultiSegmentEnvelopeGenerator::SegmentList& segments, int flag, double sampleRate);
    void setLfoCurve (int lfo, const quarn::MultiSegmentEnvelopeGenerator::SegmentList& segments);
    void setTransformCurve (int row, const quarn::MultiSegmentEnvelopeGenerator::SegmentList& segments);
    void setModulationSources (const quarn::ModulationMatrix::SourceTable& table);
    void resetModulationMatrix();
    quarn::ModulationMatrix::SourceTable getModulationSources() const;
    quarn::MultiSegmentEnvelopeGenerator::SegmentList getTransformCurve (int row) const;
    quarn::MultiSegmentEnvelopeGenerator::SegmentList getEnvelopeCurve (int index) const;
    quarn::MultiSegmentEnvelopeGenerator::SegmentList getLfoCurve (int index) const;

    std::unique_ptr<juce::XmlElement> createStateDocument();

    quarn::Synth& getSynth() { return *synth; }
    quarn::PresetManager& getPresetManager() { return *presetManager; }
    AudioRecorder& getRecorder() { return *recorder; }
    SamplePreviewPlayer& getPreviewPlayer() { return previewPlayer; }
    LoopPlayer& getLoopPlayer() { return loopPlayer; }
    MidiMonitorQueue& getMidiMonitorQueue() { return midiMonitorQueue; }
    ScopeFeed* getAnalyser() { return analyser.get(); }
    juce::UndoManager& getUndoManager() { return undoManager; }
    // Begins an undo step of its own. The tree files parameter values into its undo state on a
    // timer, so what is still pending goes into the step before first. Message thread only.
    void beginUndoStep();
    double getCurrentSampleRate() const { return currentSampleRate; }
    int getCurrentBlockSize() const { return currentBlockSize; }

    // True once a sound (a preset, a host state, INIT) has been applied since construction.
    bool hasAppliedDocument() const { return documentsApplied.load() > 0; }

    std::atomic<bool> audioEngineRan { false };
    // Set while a preset document is applied; parameter listeners on other threads read it.
    std::atomic<bool> loadingPreset { false };
    bool keepKeyboardSettings = false;

private:
    static BusesProperties makeBusesProperties();

    // After the source lists were rebuilt: every slot whose engine path is not the one its index
    // names now loads that one. Message thread.
    void followSourceSlots();

    enum class BlockPath { synthesis, recording, preview };
    void enterPath (BlockPath path);

    MidiMonitorQueue midiMonitorQueue;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    juce::UndoManager undoManager { 30000, 30 };
    std::unique_ptr<quarn::Synth> synth;
    std::unique_ptr<ScopeFeed> analyser;
    std::unique_ptr<AudioRecorder> recorder;
    TavorineAudioProcessorEditor* editor = nullptr;
    double currentSampleRate = 44100.0;
    int currentBlockSize = 0;
    std::unique_ptr<quarn::PresetManager> presetManager;
    SamplePreviewPlayer previewPlayer;
    LoopPlayer loopPlayer;
    VST3Extensions vst3Extensions;

    juce::MidiBuffer localMidi;
    std::atomic<int> documentsApplied { 0 };
    BlockPath lastPath = BlockPath::synthesis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavorineAudioProcessor)
};
