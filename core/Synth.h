#pragma once

#include "core/MidiControllerMap.h"
#include "core/NoteStartPacer.h"
#include "core/SynthInstrument.h"
#include "core/SynthParams.h"
#include "core/VoiceDisplay.h"
#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"
#include "effects/OutputFilterBank.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"
#include "effects/SilentStages.h"
#include "keyboard/FretboardModel.h"
#include "keyboard/Fretless.h"
#include "keyboard/FretlessController.h"
#include "keyboard/FretlessScale.h"
#include "modulation/Arpeggiator.h"
#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <functional>
#include <mutex>

class TavorineAudioProcessor;

namespace quarn
{
// The engine behind the processor: registers every parameter, cuts each block at its MIDI
// events, renders the voices, then the effect rack and the master stage.
class Synth : public Arpeggiator::Owner
{
public:
    // Voices, rack and master stage render in control blocks of this many samples, counted from
    // the stream's start (the latest prepare): every block-rate tick of a voice (pitch, morph
    // position, source gains, filter targets) happens at the same sample whatever the host's
    // block size, and a render call never crosses a control block. 64 samples: 1.3 ms at 48 kHz,
    // below any audible step of a modulated pitch or morph.
    static constexpr int controlBlockSize = 64;

    // The processor that owns it and the tree of its parameters. What the parts need of the
    // processor (its preset-loading flag, programs, loop player, reset) is handed to them here.
    Synth (juce::AudioProcessorValueTreeState* tree, TavorineAudioProcessor& owner);
    ~Synth();

    void initialise();

    void prepare (double newSampleRate, int newBlockSize);
    void reset();
    void resetAll();
    void reloadSources();

    // Audio thread, per block, in this order.
    void beginBlock (bool offline) { params->beginBlock (offline); }
    void flushKeyboardMidi (juce::MidiBuffer& buffer, int start, int count);
    void setTempo (double bpm);
    void processArpeggiator (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processArpeggiator (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start, int count);
    void render (juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& midi, int start, int count);

    // Releases every voice and forgets the arpeggiator's held notes: a block path that takes
    // no MIDI would otherwise leave them hanging.
    void releaseHeldNotes();

    // Asks the next render to reset the whole engine, once.
    void requestReset() { resetRequested.store (true); }
    // The arpeggiator's: every voice ends at once.
    void releaseAllVoices() override;

    // The plate reverb writes its mix and enable into the Vuzo reverb's again: a new tree state
    // puts every parameter back to its default, the Vuzo reverb's shared ones included.
    void mirrorSharedReverbSettings() { plateReverb.mirrorSharedSettings(); }

    MultiSegmentEnvelopeGenerator::SegmentList getTransformCurve (int row) const;
    MultiSegmentEnvelopeGenerator::SegmentList getEnvelopeCurve (int index) const;
    MultiSegmentEnvelopeGenerator::SegmentList getLfoCurve (int index) const;

    FretboardModel& getFretboardModel() { return *fretboardModel; }
    FretlessController& getFretlessController() { return *fretlessController; }
    FretlessScale& getFretlessScale() { return *fretlessScale; }
    Fretless_state& getFretlessEngine() { return *fretlessEngine; }

    // Setters of the core parameter listener (plain values).
    void setMasterLevel (float decibels);
    void setMasterPan (float pan);
    void setTranspose (float semitones);
    void setFineTune (float cents);
    void setBendUp (float semitones);
    void setBendDown (float semitones);
    void setPolyphony (float mode);
    void setMidiMode (float mode);
    void setFretlessOctave (float octave);
    void setFretlessSnap (float value);
    void setFretlessPitchLock (float value);
    void setFretlessAutoOctave (float value);
    void setFretlessScale (float index);
    void setFretlessRootNote (float note);
    void setFretlessBaseNote (float note);
    void setFretlessSpeed (float value);
    void setFretlessWidth (float value);
    void setFretlessHeight (float value);
    void setModelLevel (float value, int slot);
    void setModelSolo (float value, int slot);
    void setPortamento (float value);
    void setPortamentoControl (float value);
    void setVoiceMorphMode (float value);
    void setVectorX (float value);
    void setVectorY (float value);

    void onFretlessOctaveChanged (int newBaseNote);

    // The spectral host's side of the source slots and the morph grid.
    void setSourcePath (int slot, const std::string& path);
    void setSpectralMorphMode (float value);
    std::string getSourcePath (int slot) const;

    SynthInstrument& getInstrument() { return *instrument; }
    // The sounding voices as the editor's panels show them.
    VoiceDisplayExchange& getVoiceDisplay() { return voiceDisplay; }
    SynthParams& getParams() { return *params; }
    Arpeggiator& getArpeggiator() { return arpeggiator; }
    MidiControllerMap& getControllerMap() { return controllerMap; }
    double getSampleRate() const { return sampleRate; }
    int getBlockSize() const { return blockSize; }
    double getTempo() const { return tempo; }
    int getBendUp() const { return bendUp; }
    int getBendDown() const { return bendDown; }
    double getMasterGainTarget() const { return masterGain.getTargetValue(); }
    double getMasterPanTarget() const { return masterPan.getTargetValue(); }
    const float* getLimiterEnvelope() const { return limiterEnvelope; }
    SilentStages& getSilentStages() { return silentStages; }

private:
    template <typename Sample>
    void renderBlock (juce::AudioBuffer<Sample>& buffer, const juce::MidiBuffer& midi, int start, int count);
    template <typename Sample>
    void renderSubBlock (juce::AudioBuffer<Sample>& buffer, int start, int count);
    template <typename Sample>
    void renderControlBlock (juce::AudioBuffer<Sample>& buffer, int start, int count, bool continuesBlock);
    template <typename Sample>
    void runEffectsStereo (Sample* left, Sample* right, int count);
    template <typename Sample>
    void runEffectsMono (Sample* samples, int count);
    void setModulationSources (ModulationMatrix* matrix);
    void updateRoundingRate();

    TavorineAudioProcessor& processor;
    juce::AudioProcessorValueTreeState* valueTreeState;
    MidiControllerMap controllerMap;
    MidiControllerMap voiceControllerMap;
    std::unique_ptr<SynthInstrument> instrument;
    std::unique_ptr<SynthParams> params;
    double sampleRate = 0.0;
    int blockSize = 0;
    double tempo = 120.0;
    std::unique_ptr<FretboardModel> fretboardModel;
    std::unique_ptr<Fretless_state> fretlessEngine;
    std::unique_ptr<FretlessScale> fretlessScale;
    std::unique_ptr<FretlessController> fretlessController;
    Arpeggiator arpeggiator;
    int polyphony = 0, bendUp = 0, bendDown = 0;
    int fretlessOctave = 4;
    int fretlessWidth = 0;
    float fretlessRoundingSpeed = 0.0f;
    bool fretlessPitchLocked = false;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> masterGain { 0.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> masterPan { 0.0 };
    OutputFilterBank outputFilter;
    DistortionProcessor distortion;
    ChorusProcessor chorus;
    DelayProcessor delay;
    Reverb_processor plateReverb;
    Shimmer_processor vuzoReverb;
    float limiterEnvelope[2] { 0.5f, 0.5f };
    SilentStages silentStages;
    NoteStartPacer noteStarts;
    std::int64_t streamPosition = 0; // samples rendered since prepare
    std::int64_t blockStreamStart = 0;
    int blockStart = 0;
    // Held by render and prepare. Taken before the spectral host's plan lock and the engine's queue
    // mutex (see VedudIzura::MorphKit); the render only try-locks the queue.
    juce::CriticalSection renderLock;
    int minimumSubBlockSize = 32;
    bool subBlockSubdivisionIsStrict = false;
    std::function<void (int)> octaveCallback;
    std::atomic<bool> resetRequested { false };
    mutable std::mutex sourcePathLock; // the source change thread writes, any thread reads
    std::array<std::string, 4> sourcePaths;
    VoiceDisplayExchange voiceDisplay;

    JUCE_DECLARE_NON_COPYABLE (Synth)
};
} // namespace quarn
