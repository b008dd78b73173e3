#pragma once

#include "core/SynthInstrumentNotes.h"
#include "core/VoiceManager.h"
#include "modulation/ModulationMatrix.h"
#include "spectral/MorphKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class TavorineAudioProcessor;

namespace quarn
{
class MidiControllerMap;

// Stands between the block's MIDI and the voices: the MPE instrument tracks notes and per-note
// expression (MPE lower zone or legacy MIDI), its note callbacks and the remaining channel
// messages become voice-manager calls. Serves controller 123 (engine reset), program change and
// bank select, NRPN 1223 (legato marker) and mapped controllers itself.
class SynthInstrument : public juce::MPEInstrument::Listener
{
public:
    SynthInstrument();
    ~SynthInstrument() override;

    // owner: the processor whose programs, banks and reset the MIDI controls; null leaves them alone.
    void initialise (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* controllers, MidiControllerMap* voiceControllers,
                     TavorineAudioProcessor* owner);

    void prepare (double newSampleRate, int blockSize);
    void allNotesOff();
    void resetVoices();

    // Called from the thread that changes the parameter. They rebuild engine state that the audio
    // thread uses in the middle of a note-on, so they are stored as requests and applied by the
    // audio thread before its next MIDI event or sub-block.
    void setPitchbendRange (int channel, int down, int up);
    void setPolyphony (int mode);
    void setMidiMode (bool mpe);

    void setTempo (double bpm);

    // Audio thread, inside the render lock.
    void renderVoices (juce::AudioBuffer<float>& buffer, int start, int count, bool continuesControlBlock = false);
    void renderVoices (juce::AudioBuffer<double>& buffer, int start, int count, bool continuesControlBlock = false);
    void processMidiMessage (const juce::MidiMessage& message);
    void handleProgramChange (const juce::MidiMessage& message);
    void applyPendingChanges();

    // The matrix the effects and the arpeggiator read for the current sub-block.
    ModulationMatrix* getEffectsModulationMatrix() { return voiceManager->getEffectsModulationMatrix(); }

    VoiceManager& getVoiceManager() { return *voiceManager; }
    // Null before initialise.
    VoiceManager* findVoiceManager() { return voiceManager.get(); }
    VedudIzura::MorphKit& getMorphKit() { return *morphKit; }
    // Notes whose key is down or held by the pedal.
    int getNumHeldNotes() const { return voiceManager != nullptr ? voiceManager->countHeldNotes() : 0; }
    // Voices with a running envelope.
    int getNumSoundingVoices() const { return voiceManager != nullptr ? voiceManager->countActiveVoices() : 0; }
    double getSampleRate() const { return sampleRate; }
    bool isMpeMode() const { return ! mpeInstrument.isLegacyModeEnabled(); }
    bool hasLegatoMarker() const { return legatoMarker; }
    // Engine resets asked for by controller 123.
    std::uint64_t getNumControllerResets() const { return controllerResets; }
    juce::MPEZoneLayout getZoneLayout() const { return mpeInstrument.getZoneLayout(); }

    // MPEInstrument::Listener
    void noteAdded (juce::MPENote note) override;
    void notePressureChanged (juce::MPENote note) override;
    void notePitchbendChanged (juce::MPENote note) override;
    void noteTimbreChanged (juce::MPENote note) override;
    void noteKeyStateChanged (juce::MPENote note) override;
    void noteReleased (juce::MPENote note) override;

private:
    template <typename Sample>
    void render (juce::AudioBuffer<Sample>& buffer, int start, int count, bool continuesControlBlock);
    void applyPitchbendRange (int down, int up);
    void applyMidiMode (bool mpe);
    static juce::MPEZoneLayout defaultLayout (int perNoteRange);
    // The zone layout in MPE mode, none in legacy mode.
    const juce::MPEZoneLayout* currentLayout();
    void handleController (const juce::MidiMessage& message);
    void resetEngineOncePerBlock (const juce::MidiMessage& message);

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    MidiControllerMap* controllerMap = nullptr;
    MidiControllerMap* voiceControllerMap = nullptr;
    std::unique_ptr<VoiceManager> voiceManager;
    double sampleRate = 44100.0;
    juce::MidiRPNDetector rpnDetector;
    // A completed NRPN counts once: 7.0.5's detector completes it again on a lone data entry.
    std::array<bool, 16> parameterNumberFresh {};
    bool legatoMarker = false;
    RealtimeMpeInstrument mpeInstrument;
    int bendUp = 2, bendDown = 2;
    std::unique_ptr<VedudIzura::MorphKit> morphKit;
    TavorineAudioProcessor* processor = nullptr;
    juce::MPEZoneLayout layoutScratch;

    static constexpr int noRequest = -1;
    std::atomic<bool> changesPending { false };
    std::atomic<int> requestedBendDown { noRequest }, requestedBendUp { noRequest };
    std::atomic<int> requestedMidiMode { noRequest };
    std::atomic<int> requestedPolyphony { noRequest };

    // Controller 123 on many channels at once resets the engine once: the reset counts per block,
    // a block beginning with the render that starts at sample 0.
    std::uint64_t blocksRendered = 0;
    std::uint64_t lastResetBlock = ~std::uint64_t (0);
    std::uint64_t controllerResets = 0;

    JUCE_DECLARE_NON_COPYABLE (SynthInstrument)
};
} // namespace quarn
