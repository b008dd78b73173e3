#pragma once

#include "core/NoteStateTable.h"
#include "modulation/ArpStep.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace quarn
{
class ModulationMatrix;

// The 16-step arpeggiator. While enabled it takes the block's notes into its held-note table,
// runs a 96-ticks-per-beat clock over the block and, at the step marks of a 16-beat timeline,
// writes the notes of its pattern back into the block's MIDI, with a one-byte marker (0xFD) per
// step for the panel's step display.
//
// Threads: parameter changes arrive on any thread and only store values and raise requests;
// the audio thread picks both up at the start of each block (timeline rebuild, held-note
// clearing, voice release), so the block never sees half a change.
class Arpeggiator : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numSteps = 16;
    static constexpr int numLanes = 7;
    static constexpr int numGlobalParameters = 10;
    static constexpr int numParameters = numGlobalParameters + numSteps * numLanes; // 122
    static constexpr int ticksPerBeat = 96;
    static constexpr int timelineLength = 16 * ticksPerBeat; // 1536 marks, 16 beats
    static constexpr std::uint8_t stepMarker = 0xFD;

    // Step spacing and note lengths in ticks, one row per entry of arpDivisionChoices.
    static constexpr std::array<std::uint16_t, 15> arpDivisionTicks { 3, 4, 6, 8, 12, 16, 24, 32, 36, 48, 64, 72, 96, 144, 192 };

    // Timeline marks: low byte 144 starts notes, 128 is an off mark; high byte 1 is a ratchet repeat.
    enum Mark : std::int16_t
    {
        noMark = 0,
        stepOffMark = 128,
        stepOnMark = 144,
        ratchetOffMark = 256 + 128,
        ratchetOnMark = 256 + 144
    };

    enum Direction
    {
        directionUp = 1,
        directionDown,
        directionUpDown,
        directionRandom,
        directionPlayed,
        directionChord
    };

    // Lane numbers of setStepLane.
    enum Lane
    {
        velocityLane = 0,
        pitchLane,
        durationLane,
        cc1Lane,
        expressionLane,
        cc2Lane
    };

    // The values the parameters have set.
    struct Settings
    {
        bool enabled = false;
        int directionMode = 0;
        int octaveIndex = 0;
        int octaveCount = 1;
        int lengthSteps = 4;
        int lengthTicks = 4 * ticksPerBeat;
        int divisionIndex = 9;
        bool latched = false;
        double swing = 0.0; // stored only
        int track = 0;      // stored only
        int ratchetCount = 0;
        double chance = 0.0;
    };

    // What the arpeggiator needs of the synthesiser that owns it.
    class Owner
    {
    public:
        // Audio thread: ends every sounding voice at once.
        virtual void releaseAllVoices() = 0;

    protected:
        ~Owner() = default;
    };

    explicit Arpeggiator (Owner& owner);
    ~Arpeggiator() override;

    //==============================================================================
    // Parameters (message thread for registration; changes on any thread).
    // Creates the 122 parameters unless the tree has them, reports each one's current value to
    // the engine, then listens to all of them.
    void init_parameters (juce::AudioProcessorValueTreeState& tree);
    void parameterChanged (const juce::String& id, float value) override;

    void setStepState (int step, bool on);
    void setStepLane (int lane, int step, float value);
    void setLatch (double value);

    // Requests a timeline rebuild with this division; the next block (or refreshState) builds it.
    void buildTimeline (int divisionIndex);

    // Any thread: stores a changed tempo and asks for a timeline rebuild.
    void setTempo (double bpm);
    double getTempo() const { return shared.bpm.load(); }

    bool isEnabled() const { return shared.enabled.load(); }
    bool isRunning() const { return running.load (std::memory_order_relaxed); }

    //==============================================================================
    // Engine (audio thread, or with the audio thread stopped).
    void setSampleRate (double newSampleRate);
    void clearHeldNotes();
    void refreshState();
    void setModulationSource (ModulationMatrix* matrix) { modulationSource = matrix; }

    void processBlock (int numSamples, juce::MidiBuffer& midi);

    template <typename Sample>
    void processBlock (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
    {
        processBlock (buffer.getNumSamples(), midi);
    }

    // Held-note intake of the MIDI pass; both answer whether the arpeggiator is enabled.
    bool noteOn (int channel, int note, int velocity);
    bool noteOff (int channel, int note);

    // The process-wide 16-bit random state (a Galois shift register, taps 0xB400), shared with
    // other engine code; every draw is one atomic read-modify-write.
    static std::uint16_t nextRandom();
    static void setRandomState (std::uint16_t state);

    //==============================================================================
    // Inspection.
    Settings getSettings() const;
    ArpStep getStep (int step) const;                   // as the parameters have set it
    std::int16_t getTimelineMark (int tick) const;      // the timeline the engine plays
    const NoteStateTable& getHeldNotes() const { return heldNotes; }
    int getNumPendingEvents() const { return (int) pendingNoteOffs.size(); }
    int getStepCursor() const { return stepCursor; }
    std::int64_t getSampleCounter() const { return sampleCounter; }
    ModulationMatrix* getModulationSource() const { return modulationSource; }
    const juce::StringArray& getParameterIds() const { return parameterIds; }

private:
    struct SharedSettings
    {
        std::atomic<bool> enabled { false };
        std::atomic<int> directionMode { 0 };
        std::atomic<int> octaveIndex { 0 };
        std::atomic<int> lengthSteps { 4 };
        std::atomic<int> divisionIndex { 9 };
        std::atomic<bool> latched { false };
        std::atomic<double> swing { 0.0 };
        std::atomic<int> track { 0 };
        std::atomic<int> ratchetCount { 0 };
        std::atomic<double> chance { 0.0 };
        std::atomic<double> bpm { 120.0 };
        std::array<std::array<std::atomic<std::uint8_t>, numLanes>, numSteps> steps {};
    };

    // A scheduled note-off at an absolute sample-counter position.
    struct PendingNoteOff
    {
        std::int64_t position;
        std::uint8_t bytes[3];
    };

    // One played note: what a ratchet repeat plays again.
    struct LastNote
    {
        int note = 0, velocity = 0, channel = 0;
        int cc1 = 0, cc74 = 0, cc11 = 0;
    };

    void handleParameterChange (const juce::String& id, float value);
    void storeStep (int step, const ArpStep& values);
    void requestTimeline();

    void applyPendingChanges();
    void syncSettings();
    void buildTimelineNow (int divisionIndex);
    void releaseVoices();

    void startPattern();
    void resetPosition();
    void advancePosition();
    void playTick (std::int64_t p, int t);
    void playArpStep (std::int64_t p, int t, bool repeat);
    void playChordStep (std::int64_t p, int t, bool repeat);
    int noteLength (int t, const ArpStep& step) const;
    std::int64_t noteOffPosition (std::int64_t p, int length) const;
    void advanceStepCursor();
    void drawRatchetGate();

    void emit (std::int64_t p, std::uint8_t status, int data1, int data2);
    void emitMarker (std::int64_t p);
    void scheduleNoteOff (std::int64_t position, int channel, int note, int velocity);
    void deliverPending (std::int64_t upTo);
    void flushPendingToCounter();

    Owner& owner;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::StringArray parameterIds; // the ten globals, then step by step in lane order
    bool listening = false;

    SharedSettings shared;
    std::atomic<bool> clearHeldRequested { false };
    std::atomic<bool> releaseVoicesRequested { false };
    std::atomic<bool> timelineRequested { false };
    std::atomic<int> timelineDivision { 9 };

    // Audio side: the settings and steps as of the start of the block.
    Settings settings;
    std::array<ArpStep, numSteps> steps;
    double bpm = 120.0;

    double sampleRate = 0.0;
    ModulationMatrix* modulationSource = nullptr;
    NoteStateTable heldNotes;
    std::vector<PendingNoteOff> pendingNoteOffs;
    juce::MidiBuffer passThrough;
    std::array<std::int16_t, timelineLength> timeline {};
    int lastOffMarkTick = -1;

    std::atomic<bool> running { false };
    std::int64_t sampleCounter = 0;
    std::int64_t currentTick = 0;
    std::int64_t lastTick = -1;
    int stepDirection = 0;
    int octavePosition = 0;
    int notePosition = 0;
    LastNote lastNote;
    bool ratchetGate = false;
    int stepCursor = 0;
    int repeatedStep = 0; // the step the current ratchet repeats belong to

    // The block being processed.
    juce::MidiBuffer* output = nullptr;
    std::int64_t blockStart = 0;

    JUCE_DECLARE_NON_COPYABLE (Arpeggiator)
};
} // namespace quarn
