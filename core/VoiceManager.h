#pragma once

#include "core/NoteStateTable.h"
#include "core/SynthVoice.h"
#include "core/Tunings.h"
#include "modulation/ModulationMatrix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quarn
{
// Turns note, controller, pressure and bend events into voice starts, releases and modulation
// source values; keeps the per-channel controller state a new voice inherits; sustain, poly and
// mono allocation with stealing and last-note priority; fans settings out to all voices.
// Note and controller calls come from the audio thread inside the engine's render lock.
class VoiceManager
{
public:
    static constexpr int numVoices = 16;
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;

    enum StartKind
    {
        fresh = 0,
        legato = 1,
        retargetVoice = 2
    };

    struct NoteEntry
    {
        std::uint8_t held = 0;
        std::uint8_t note = 0;
        std::uint8_t channel = 0;
        int voiceCount = 0;
        VoiceNode* firstVoice = nullptr;
        NoteEntry* prev = nullptr;
        NoteEntry* next = nullptr;
    };

    VoiceManager (juce::AudioProcessorValueTreeState* tree, VedudIzura::MorphKit* kit, VedudIzura::RenderArea* area);
    ~VoiceManager();

    void prepare (double sampleRate, int blockSize);

    void noteOn (int channel, int note, int velocity, int kind);
    void noteOff (int channel, int note, int releaseVelocity, bool keep);
    void controllerChanged (int channel, int controller, int value, const juce::MPEZoneLayout* layout);
    void pitchBendChanged (int channel, int bend, const juce::MPEZoneLayout* layout);
    void channelPressureChanged (int channel, int value);
    void polyAftertouchChanged (int channel, int note, int value);
    void setSustain (int channel, bool on);
    void allNotesOff (int channel);
    void releaseOldestVoice();

    void setBendRange (int channel, int down, int up);
    void setPolyphony (int mode);
    void reset();

    void setCoarse (float semitones) { coarse.store (semitones, std::memory_order_relaxed); }
    void setFine (float cents) { fine.store (cents, std::memory_order_relaxed); }
    void setModelAmp (int slot, double value);
    void setModelSolo (int slot, double value);
    void setGlideTime (double ms);
    void setGlideEnabled (double value);
    void setMorphMode (double value);
    void setVectorX (double value);
    void setVectorY (double value);
    void setTempo (double bpm);

    void setModulationSources (const ModulationMatrix::SourceTable& table);
    ModulationMatrix::SourceTable getModulationSources() const;
    void setTransformCurve (int row, const MultiSegmentEnvelopeGenerator::SegmentList& segments);
    MultiSegmentEnvelopeGenerator::SegmentList getTransformCurve (int row) const;
    void setEnvelopeCurve (int index, const MultiSegmentEnvelopeGenerator::SegmentList& segments, int flag, double value);
    MultiSegmentEnvelopeGenerator::SegmentList getEnvelopeCurve (int index) const;
    void setLfoCurve (int index, const MultiSegmentEnvelopeGenerator::SegmentList& segments);
    MultiSegmentEnvelopeGenerator::SegmentList getLfoCurve (int index) const;

    ModulationMatrix* getEffectsModulationMatrix();
    int countActiveVoices() const;
    std::vector<SynthVoice*> getActiveVoices() const;

    // Voices 15 down to 0 add their output into the buffer over the range: each voice ticks and
    // has the spectral engine render in turn, then the filters of all of them run together, then
    // each adds its output, in the same order.
    // continuesControlBlock: the range goes on with a control block a render before began
    // (see SynthVoice::beginChunk).
    template <typename Sample>
    void renderVoices (juce::AudioBuffer<Sample>& buffer, int start, int count, bool continuesControlBlock = false)
    {
        start = std::max (start, 0);
        count = std::min (count, buffer.getNumSamples() - start);
        for (int done = 0; done < count;)
        {
            const int n = std::min (SynthVoice::maxChunk, count - done);
            std::array<SynthVoice*, numVoices> begun {};
            int numBegun = 0;
            for (int i = numVoices; --i >= 0;)
                if (voices[(size_t) i]->template beginChunk<Sample> (n, continuesControlBlock || done > 0))
                    begun[(size_t) numBegun++] = voices[(size_t) i].get();
            SynthVoice::filterChunks<Sample> (begun.data(), numBegun, n);
            for (int k = 0; k < numBegun; ++k)
                begun[(size_t) k]->endChunk (buffer, start + done, n);
            done += n;
        }
    }

    // Inspection, for the tests and the editor.
    SynthVoice& getVoice (int i) { return *voices[(size_t) i]; }
    const TuningTable& getTuning() const { return *tuning; }
    double frequencyFor (int note) const;
    int countHeldNotes() const;
    bool isPoly() const { return poly; }
    bool isSustained (int channel) const { return sustain[(size_t) channel]; }
    double getChannelBend (int channel) const { return bend[(size_t) channel]; }
    // Voice indices of a list, front to back.
    std::vector<int> activeVoiceOrder() const;
    std::vector<int> freeVoiceOrder() const;
    // Held notes, newest first, as (channel, note, key down).
    struct HeldNote
    {
        int channel, note;
        bool keyDown;
    };
    std::vector<HeldNote> heldNoteOrder() const;
    // The voice the note entry holds, or -1.
    int voiceOfNote (int channel, int note) const;

private:
    void rebuildAllocation();
    void startVoice (VoiceNode& node, int channel, int note, int velocity, int kind, double frequency);
    void releaseNoteVoices (NoteEntry& entry, int releaseVelocity, bool keep);
    void applyBend (int channel, double semitones);
    void moveToFrontOfHeld (NoteEntry& entry);
    void moveToFrontOfIdle (NoteEntry& entry);
    static void unlink (NoteEntry& entry);
    static void linkAfter (NoteEntry& entry, NoteEntry& position);
    static int sourceForController (int controller);

    std::unique_ptr<TuningTable> tuning;
    juce::AudioProcessorValueTreeState* tree;
    VedudIzura::MorphKit* kit;
    VedudIzura::RenderArea* area;
    int polyphonyMode = 1;
    std::atomic<float> coarse { 0.0f }, fine { 0.0f };
    std::atomic<int> bendRangeDown { 2 }, bendRangeUp { 2 };
    std::array<std::unique_ptr<SynthVoice>, numVoices> voices;
    SynthVoice* lastStartedVoice = nullptr;
    bool poly = true;
    std::array<bool, numChannels> sustain {};
    std::array<VoiceNode, numVoices> nodes {};
    VoiceNode activeHead, activeTail, freeHead, freeTail;
    std::unique_ptr<std::array<std::array<NoteEntry, numNotes>, numChannels>> noteTable;
    NoteEntry heldHead, heldTail, idleHead, idleTail;
    std::array<double, numChannels> bend {};
    // Bends as received, normalised -1..1: a member channel's pitch is its own range times its
    // bend plus the master range times its zone master's bend.
    std::array<double, numChannels> normalisedBend {};
    std::array<std::array<double, numNotes>, numChannels> controllers {};
    std::array<double, numChannels> pressure {};
    std::array<std::array<double, numNotes>, numChannels> polyAftertouch {};
};
} // namespace quarn
