#pragma once

#include "effects/DelayLine.h"
#include "effects/EffectFrame.h"

#include <algorithm>
#include <array>
#include <cmath>

// Two delay lines, one per channel, with shared feedback and mix settings.
class DelayEngine
{
public:
    DelayEngine();

    void prepare (int newSampleRate);
    void applySettings() noexcept;
    void setTimes (float leftMs, float rightMs) noexcept;
    void setFeedback (float percent) noexcept;
    void setMix (float percent) noexcept;

    void clear() noexcept;
    void fadeOut() noexcept;
    void restart() noexcept;
    void setEnabled (bool shouldBeEnabled) noexcept;

    // Left line: input 0 into output 0. One input, two outputs: output 1 copies output 0.
    // Two in, two out: the right line runs input 1 into output 1.
    void process (const float* in, float* out, int numInputs, int numOutputs) noexcept;

    // count samples of each channel through its line; right null runs the left line alone.
    void process (const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int count) noexcept;

    // The lines that run for that many channels pass their input through unchanged.
    bool passesThrough (int numChannels) const noexcept
    {
        return left.passesThrough() && (numChannels < 2 || right.passesThrough());
    }

    bool fadesSettled() const noexcept { return ! left.getFade().isSmoothing() && ! right.getFade().isSmoothing(); }

    const DelayLine& getLine (int channel) const noexcept { return channel == 0 ? left : right; }
    int getSampleRate() const noexcept { return sampleRate; }

private:
    int sampleRate = 0;
    DelayLine left, right;
    float leftMs = 500.0f, rightMs = 500.0f, feedbackPercent = 30.0f, mixPercent = 50.0f;
    bool applied = false; // the lines hold the settings above, from their current read position
};

namespace quarn
{
// Third slot of the rack: stereo delay with free or tempo-synced times. It has no enable
// cross-fade of its own: switching it off fades the lines to pass-through over 25 ms.
class DelayProcessor final : public EffectFrame
{
public:
    enum ParameterIndex
    {
        mixIndex = 0,
        delayLeftIndex,
        delayLeftSyncIndex,
        delayRightIndex,
        delayRightSyncIndex,
        feedbackIndex,
        syncLeftIndex,
        syncRightIndex,
        enableIndex
    };

    enum Destination
    {
        mixDestination = 51,
        leftTimeDestination = 52,
        rightTimeDestination = 53,
        feedbackDestination = 54
    };

    DelayProcessor();
    ~DelayProcessor() override;

    void prepare (double sampleRate, int blockSize);
    void reset();
    void suspend();
    void resume();

    // Silent input through a silent delay (see the hub's rack): nothing moves with the samples
    // but the lines' positions, which a clear starts over; clearAudio forgets the signal.
    bool canSkipSilence() const noexcept { return controlsSettled() && engine.fadesSettled(); }
    void skipSilence (int) noexcept {}
    void clearAudio() noexcept { engine.clear(); }

    // Any thread. A tempo approximately equal to the stored one changes nothing.
    void setTempo (double bpm);
    double getTempo() const noexcept { return tempo.load(); }

    // Sample by sample while the controls or the lines' fades move; once they rest, the rest of
    // the call runs through the lines in blocks.
    template <typename Sample>
    void processStereo (const Sample* leftIn, const Sample* rightIn, Sample* leftOut, Sample* rightOut, int count) noexcept
    {
        if (count <= 0)
            return;

        beginCall();

        bool resting = false;
        double m = 0.0;
        int i = 0;
        for (; i < count; ++i)
        {
            if (! resting)
            {
                m = stepControls (true);
                resting = modulationAtRest();
            }
            if (resting && engine.fadesSettled())
                break; // this sample's step is taken

            const Sample l = finiteOrZero (leftIn[i]), r = finiteOrZero (rightIn[i]);
            const float in[2] { (float) l, (float) r };
            float wet[2] { 0.0f, 0.0f };
            engine.process (in, wet, 2, 2);
            mixSample (l, wet[0], m, 2, leftOut[i]);
            mixSample (r, wet[1], m, 2, rightOut[i]);
        }

        runSettled (leftIn + i, rightIn + i, leftOut + i, rightOut + i, count - i, m);
    }

    template <typename Sample>
    void processMono (const Sample* in, Sample* out, int count) noexcept
    {
        if (count <= 0)
            return;

        beginCall();

        bool resting = false;
        double m = 0.0;
        int i = 0;
        for (; i < count; ++i)
        {
            if (! resting)
            {
                m = stepControls (false);
                resting = modulationAtRest();
            }
            if (resting && engine.fadesSettled())
                break; // this sample's step is taken

            const Sample x = finiteOrZero (in[i]);
            const float input = (float) x;
            float wet = 0.0f;
            engine.process (&input, &wet, 1, 1);
            mixSample (x, wet, m, 1, out[i]);
        }

        runSettled (in + i, static_cast<const Sample*> (nullptr), out + i, static_cast<Sample*> (nullptr), count - i, m);
    }

    // The synced time of a channel in ms at the present tempo and division.
    float getSyncedTime (int channel) const noexcept;

    // Sixty times the length in beats of each entry of the sync-division list.
    const std::array<float, 18>& getSyncBeatTable() const noexcept { return syncBeatTable; }

    const DelayEngine& getEngine() const noexcept { return engine; }

private:
    // The lines take a sample that is not finite as silence; the dry share does the same, so
    // such a sample leaves the delay as 0.
    template <typename Sample>
    static Sample finiteOrZero (Sample x) noexcept
    {
        return std::isfinite (x) ? x : Sample (0);
    }

    std::vector<EffectParameter> parameterTable() const override;
    void changeParameter (int index, float value) override;

    void beginCall() noexcept;
    void applyEnabled() noexcept;
    void updateSyncTimes() noexcept;
    // One step of the times, the feedback and the mix, handed to the lines; returns the mix.
    double stepControls (bool stereo) noexcept;
    double nextMix() noexcept;

    template <typename Sample>
    static Sample mixed (Sample dry, float wet, double m, bool passesThrough) noexcept
    {
        return passesThrough ? dry : dry * (Sample) (1.0 - m) + (Sample) wet * (Sample) m;
    }

    template <typename Sample>
    void mixSample (Sample dry, float wet, double m, int channels, Sample& out) const noexcept
    {
        out = mixed (dry, wet, m, engine.passesThrough (channels));
    }

    // The rest of a call with the controls and the fades at rest: the lines' settings hold
    // still, so they run block by block. Right null: one channel.
    template <typename Sample>
    void runSettled (const Sample* leftIn, const Sample* rightIn, Sample* leftOut, Sample* rightOut, int count, double m) noexcept
    {
        constexpr int piece = 64;
        const int channels = rightIn != nullptr ? 2 : 1;
        const bool through = engine.passesThrough (channels); // the fades stand still
        for (int done = 0; done < count; done += piece)
        {
            const int n = std::min (piece, count - done);
            std::array<Sample, piece> dryL, dryR;
            std::array<float, piece> inL, inR, wetL, wetR;
            for (int i = 0; i < n; ++i)
            {
                dryL[(size_t) i] = finiteOrZero (leftIn[done + i]);
                inL[(size_t) i] = (float) dryL[(size_t) i];
                if (channels == 2)
                {
                    dryR[(size_t) i] = finiteOrZero (rightIn[done + i]);
                    inR[(size_t) i] = (float) dryR[(size_t) i];
                }
            }
            engine.process (inL.data(), channels == 2 ? inR.data() : nullptr, wetL.data(), wetR.data(), n);
            for (int i = 0; i < n; ++i)
            {
                leftOut[done + i] = mixed (dryL[(size_t) i], wetL[(size_t) i], m, through);
                if (channels == 2)
                    rightOut[done + i] = mixed (dryR[(size_t) i], wetR[(size_t) i], m, through);
            }
        }
    }

    TargetSmoother leftTime, rightTime, feedback, mix;
    LinearSmoother<double> mixModulation, leftTimeModulation, rightTimeModulation, feedbackModulation;

    std::array<std::atomic<bool>, 2> sync { { false, false } };
    std::array<std::atomic<float>, 2> syncChoice { { 0.0f, 0.0f } };
    std::atomic<float> tempo { 120.0f };
    std::atomic<bool> enabled { true };

    // Audio thread.
    std::array<float, 2> syncedTime { { 0.0f, 0.0f } };
    int appliedEnabled = -1; // not yet handed to the engine

    std::array<float, 18> syncBeatTable {};

    DelayEngine engine;
};
} // namespace quarn
