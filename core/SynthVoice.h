#pragma once

#include "modulation/Envelope_generator.h"
#include "modulation/Filter.h"
#include "modulation/Lfo.h"
#include "modulation/ModulationMatrix.h"
#include "spectral/MorphKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace quarn
{
class MidiControllerMap;

// One of the sixteen voices: runs its modulation at audio rate, glides, places the morph position,
// has the spectral engine sound its sources at its pitch, filters, and adds the result scaled and
// panned into the output.
class SynthVoice
{
public:
    // Longest piece the spectral engine renders at once; longer renders go in pieces.
    static constexpr int maxChunk = 4096;
    static constexpr double lowestFrequency = 8.175799369812012;
    static constexpr double highestFrequency = 12543.853515625;

    SynthVoice (int index, juce::AudioProcessorValueTreeState* tree, VedudIzura::MorphKit* kit, VedudIzura::RenderArea* area);
    ~SynthVoice();

    void initParameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* mapA, MidiControllerMap* mapB);
    void prepare (double sampleRate, int blockSize);
    void reset();

    void attachSpectralVoice (int planVoice) { spectral->attach (planVoice); }

    void glideFrom (const SynthVoice* previous, double frequency);
    void startFresh (int channel, int note, int velocity, double frequency);
    void startLegato (int channel, int note, int velocity, double frequency);
    void retarget (int note, double frequency);
    void release (int releaseVelocity, bool keep);
    void releaseEnvelopes();
    void killEnvelopes();
    bool isActive() const noexcept;

    void renderFloat (juce::AudioBuffer<float>& buffer, int start, int count);
    void renderDouble (juce::AudioBuffer<double>& buffer, int start, int count);

    // A render of at most maxChunk samples in three steps, which the voice manager runs for all
    // voices in turn so that their filters run interleaved: beginChunk ticks the modulation
    // through the chunk and has the spectral engine render (false when no envelope runs and the
    // voice stays silent), filterChunks filters the begun voices, endChunk adds the voice,
    // scaled and panned, into the buffer. The same as a render of that many samples. A chunk
    // that continues a control block (see quarn::Synth) keeps the block's pitch, morph
    // position, source gains and filter targets instead of taking new ones.
    template <typename Sample>
    bool beginChunk (int count, bool continuesControlBlock);
    template <typename Sample>
    static void filterChunks (SynthVoice* const* voices, int numVoices, int count);
    template <typename Sample>
    void endChunk (juce::AudioBuffer<Sample>& buffer, int start, int count);

    // Plain stores from the thread that changes the parameter; read by the next render.
    void setModelAmp (int slot, double value);
    void setModelSolo (int slot, double value);
    void setGlideTime (double ms) { glideTime.store (ms, std::memory_order_relaxed); }
    void setGlideEnabled (double value) { glideEnabled.store (value >= 0.5, std::memory_order_relaxed); }
    void setMorphMode (double value) { morphMode.store ((int) value, std::memory_order_relaxed); }
    void setVectorX (double value) { vectorX.store (value, std::memory_order_relaxed); }
    void setVectorY (double value) { vectorY.store (value, std::memory_order_relaxed); }
    void setTempo (double bpm);

    int getIndex() const noexcept { return index; }
    int getChannel() const noexcept { return channel; }
    int getNote() const noexcept { return note; }
    int getVelocity() const noexcept { return velocity; }
    double getTargetFrequency() const noexcept { return targetFrequency; }
    double getCurrentFrequency() const noexcept { return currentFrequency; }
    // The frequency the spectral engine was last asked to sound.
    double getLastRenderedFrequency() const noexcept { return lastRenderedFrequency; }

    ModulationMatrix& getMatrix() noexcept { return *matrix; }
    const MorphVoiceControl& getSpectralControl() const noexcept { return *spectral; }
    Envelope_generator& getEnvelope (int k) noexcept { return *envelopes[(size_t) k]; }
    Lfo& getLfo (int k) noexcept { return *lfos[(size_t) k]; }
    Filter& getFilter() noexcept { return *filter; }

    // Display data for the editor's panels, written by the audio thread.
    const juce::AudioBuffer<float>& getScopeBuffer() const noexcept { return scope; }
    int getScopeLength() const noexcept { return scopeLength; }
    float getDisplayX() const noexcept { return displayX.load (std::memory_order_relaxed); }
    float getDisplayY() const noexcept { return displayY.load (std::memory_order_relaxed); }
    float getNodeLevel (int k) const noexcept { return nodeLevels[(size_t) k].load (std::memory_order_relaxed); }

    // Fast base-2 logarithm of the glide distance, in single precision.
    static float fastLog2 (float x) noexcept;

private:
    template <typename Sample>
    void render (juce::AudioBuffer<Sample>& buffer, int start, int count);
    template <typename Sample>
    Sample* workBuffer() noexcept;
    template <typename Sample>
    Sample* filteredBuffer() noexcept;
    void startNote (int channel, int note, int velocity, double frequency, int retrigger);
    // LFOs that a chunk's ticks after its first leave to step at its end (see Lfo::canStepLater).
    struct LaterLfos
    {
        std::array<Lfo*, 4> lfos {};
        int count = 0;
        unsigned mask = 0; // by LFO number
        std::uint32_t program = 0;

        void catchUp() noexcept { Lfo::catchUp (lfos.data(), count); }
    };

    // settled: the whole second pass, as read at a control block's start; otherwise only what
    // the chunk reads at every sample (the rest settles at the chunk's end).
    void tick (bool settled, LaterLfos* later = nullptr);
    bool ticksAreSteady (const LaterLfos& later) const noexcept;
    void runTicks (LaterLfos& later, int n);
    // The chunk's level from levelFrom on and its pan from panFrom on hold the values the
    // matrix holds now.
    void hold (int levelFrom, int panFrom) noexcept;
    double glidePosition (int count);
    void advanceGlide (int count);
    void takeBlockValues (int count);

    std::unique_ptr<ModulationMatrix> matrix;
    int index;
    juce::AudioBuffer<float> scope { 1, maxChunk };
    int scopePosition = 0, scopeLength = 0;
    std::atomic<float> displayX { 0.0f }, displayY { 0.0f };
    std::array<std::atomic<float>, 4> nodeLevels {};
    juce::AudioProcessorValueTreeState* tree;
    double sampleRate = 0.0;
    int blockSize = 0;
    std::int8_t channel = -1;
    std::int8_t note = 0;
    std::uint8_t velocity = 0;
    double targetFrequency = 0.0;
    std::unique_ptr<MorphVoiceControl> spectral;
    std::atomic<bool> glideEnabled { false };
    std::atomic<double> glideTime { 0.0 };
    double currentFrequency = 0.0;
    double glideStart = 440.0;
    double glideProgress = 0.0;
    double glideIncrement = 0.0; // progress per rendered sample
    double glideDistance = 1.0;
    std::array<std::atomic<double>, 4> modelAmp {};
    std::array<std::atomic<double>, 4> modelMute {};
    std::atomic<int> morphMode { 1 };
    std::atomic<double> vectorX { 0.0 }, vectorY { 0.0 };
    std::array<std::unique_ptr<Lfo>, 4> lfos;
    std::array<std::unique_ptr<Envelope_generator>, 4> envelopes;
    std::unique_ptr<Filter> filter;
    double lastRenderedFrequency = 0.0;

    // The chunk between its steps: the spectral engine's output, the filtered signal, and the
    // level and pan of every sample as the modulation ticks left them.
    std::unique_ptr<float[]> workFloat, filteredFloat;
    std::unique_ptr<double[]> workDouble, filteredDouble, chunkLevel, chunkPan;
    int levelHeldFrom = maxChunk, panHeldFrom = maxChunk; // the arrays hold the values before these
    double heldLevel = 0.0, heldPan = 0.0;
    double lastPan = std::numeric_limits<double>::quiet_NaN(), leftGain = 0.0, rightGain = 0.0;

    // What the first tick of the current control block set.
    struct BlockValues
    {
        double x = 0.0, y = 0.0, frequency = 0.0;
        std::array<double, 4> gains {};
    } blockValues;
    bool blockValuesValid = false;
    bool renderingBlock = false; // this voice rendered the current control block's start

    JUCE_DECLARE_NON_COPYABLE (SynthVoice)
};
} // namespace quarn
