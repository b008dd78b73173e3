/*
 * Makes a chorus by reading two delay lines at distances swept in opposite directions by a pair of
 * sine oscillators. Parameter changes arrive as smoother targets and an atomic flag;
 * modulationStep gathers the smoothed and modulated values, writes them into the engine and calls
 * update, which hands them to the voices and cross-feed filters. Samples then pass through the
 * voices, whose delayed signals are negated, high-passed and added to the opposite channel. The
 * sample rate must be set before processing, since that allocates the delay rings and starts the
 * oscillators.
 */
#include "effects/ChorusProcessor.h"

#include "core/ParameterChoices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

//==============================================================================
LfoWavetable::LfoWavetable()
{
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < tableSize; ++i)
        table[(size_t) i] = (float) std::sin (twoPi * i / tableSize);
}

void LfoWavetable::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    phase = 0.0f;
    updateIncrement();
}

void LfoWavetable::setRate (float hz) noexcept
{
    rate = hz;
    updateIncrement();
}

// Table entries per sample: 0.7 Hz at 44100 Hz gives 0.7 * 1024 / 44100, about 0.0163. With no
// sample rate yet the phase stands still.
void LfoWavetable::updateIncrement() noexcept
{
    increment = sampleRate > 0.0f ? rate * (float) tableSize / sampleRate : 0.0f;
}

float LfoWavetable::nextValue() noexcept
{
    if (! running)
        return 0.0f;

    const int index = (int) phase;
    const float fraction = phase - (float) index;
    const float a = table[(size_t) (index & (tableSize - 1))];
    // The mask wraps the neighbour and needs a power-of-two table: at phase 1023.25 the entries
    // are 1023 and 0, weighted 0.75 and 0.25.
    const float b = table[(size_t) ((index + 1) & (tableSize - 1))];
    float value = a + fraction * (b - a);

    phase += increment;
    if (phase >= (float) tableSize)
        phase -= (float) tableSize;

    if (invert)
        value = -value;

    // Inverting before the shift to 0..1 makes an inverted oscillator one minus the plain one: a
    // table value of 0.6 gives 0.8, or 0.2 inverted.
    return unipolar ? 0.5f * value + 0.5f : value;
}

void LfoWavetable::skip (int values) noexcept
{
    if (! running)
        return;
    // Adding step by step rounds the phase just as nextValue does; one multiplication could land
    // slightly elsewhere.
    for (int i = 0; i < values; ++i)
    {
        phase += increment;
        if (phase >= (float) tableSize)
            phase -= (float) tableSize;
    }
}

//==============================================================================
void ChorusVoice::setSampleRate (int newSampleRate)
{
    sampleRate = newSampleRate;
    lfo.setSampleRate ((float) newSampleRate);
    line.prepare (newSampleRate);
    lfo.unipolar = true;
    minimumDelayMs = 5.0f;
    maximumDelayMs = 30.0f;
    applyRate();
    applyDelaySettings();
    lfo.running = true;
    lastDelayed = 0.0f;
}

void ChorusVoice::applyRate() noexcept
{
    lfo.setRate (rateHz);
}

// A new percentage reaches the sound only through updateSettings, which limits it and derives the
// factor that the line's step uses.
void ChorusVoice::applyDelaySettings() noexcept
{
    line.feedbackPercent = feedbackPercent;
    line.mixPercent = levelPercent;
    line.updateSettings();
}

float ChorusVoice::process (float x) noexcept
{
    const float v = lfo.nextValue();
    // Depth scales the 25 ms span upward from the minimum: at 13 % the delay runs between 5 and
    // 8.25 ms. updateSettings must follow, as it places the read index for this delay.
    line.delayMs = minimumDelayMs + (maximumDelayMs - minimumDelayMs) * v * depthPercent / 100.0f;
    line.updateSettings();

    float y = 0.0f;
    line.process (&x, &y);
    lastDelayed = line.lastDelayed;
    return y;
}

void ChorusVoice::process (const float* x, float* y, float* delayed, int count) noexcept
{
    // Holds maxBlock values, so callers split longer runs as ChorusProcessor::processFrames does.
    float ms[maxBlock];
    for (int i = 0; i < count; ++i)
    {
        const float v = lfo.nextValue();
        ms[i] = minimumDelayMs + (maximumDelayMs - minimumDelayMs) * v * depthPercent / 100.0f;
    }
    line.processModulated (x, ms, y, delayed, count);
    lastDelayed = line.lastDelayed;
}

//==============================================================================
ChorusEngine::ChorusEngine()
{
    for (auto& section : crossFeed)
        section = Biquad (Biquad::highpass, hiCutHz / sampleRate, 0.707, 0.0);
}

void ChorusEngine::setSampleRate (double newSampleRate)
{
    // The sample rate is not among the settings update compares; without this, unchanged settings
    // would leave the filters designed for the old rate.
    settingsApplied = false;
    sampleRate = newSampleRate;
    for (auto& voice : voices)
        voice.setSampleRate ((int) newSampleRate);
    for (auto& section : crossFeed)
        section.clearState();
    update();
}

void ChorusEngine::update() noexcept
{
    const std::array<float, 5> settings { rateHz, depthPercent, levelPercent, crossMixPercent, hiCutHz };
    if (settingsApplied && std::memcmp (settings.data(), appliedSettings.data(), sizeof (settings)) == 0)
        return;
    appliedSettings = settings;
    settingsApplied = true;

    // Modulation can carry the hi-cut past half the rate, where the design is no longer a
    // high-pass: the frequency stays just below it.
    const double fc = sampleRate > 0.0 ? juce::jmin ((double) hiCutHz / sampleRate, 0.49) : 0.49;
    // A 500 Hz hi-cut at 44100 Hz gives about 0.0113; 10000 Hz at 16000 Hz would give 0.625 and is
    // held at 0.49. The filters are not redesigned when only other settings moved.
    for (auto& section : crossFeed)
        if (section.getFc() != fc)
            section.setFc (fc);

    // Both oscillators share rate and phase, so inverting one sets the delays against each other:
    // at full depth 5 + 25 v and 30 - 25 v ms.
    voices[0].setInverted (false);
    voices[1].setInverted (true);

    for (auto& voice : voices)
    {
        voice.depthPercent = depthPercent;
        voice.rateHz = rateHz;
        voice.feedbackPercent = 0.0f;
        voice.levelPercent = levelPercent;
        voice.applyRate();
        voice.applyDelaySettings();
    }
}

void ChorusEngine::process (const float* in, float* out, int numInputs, int numOutputs) noexcept
{
    // Both inputs are read before an output is written, so in and out may be the same array. With
    // one output the second voice still runs, because its delayed signal feeds the left.
    const float l = in[0];
    const float r = numInputs >= 2 ? in[1] : l;

    const float leftOut = voices[0].process (l);
    const float rightOut = voices[1].process (r);

    // Taken before the level mix, so the level does not scale the cross-feed. f goes from the left
    // voice to the right output, g the other way; at 300 % a filtered 0.1 adds 0.3.
    const double f = crossFeed[0].process (-(double) voices[0].getLastDelayed());
    const double g = crossFeed[1].process (-(double) voices[1].getLastDelayed());

    out[0] = (float) (leftOut + g * crossMixPercent / 100.0);
    if (numOutputs >= 2)
        out[1] = (float) (rightOut + f * crossMixPercent / 100.0);
}

// An output may share the array of its own input, but leftOut must not overlap right, which is
// read after leftOut is written. The settings hold for the whole block.
void ChorusEngine::process (const float* left, const float* right, float* leftOut, float* rightOut, int count) noexcept
{
    float delayedLeft[ChorusVoice::maxBlock], delayedRight[ChorusVoice::maxBlock];
    voices[0].process (left, leftOut, delayedLeft, count);
    voices[1].process (right, rightOut, delayedRight, count);

    double f[ChorusVoice::maxBlock], g[ChorusVoice::maxBlock];
    for (int i = 0; i < count; ++i)
    {
        f[i] = -(double) delayedLeft[i];
        g[i] = -(double) delayedRight[i];
    }
    Biquad::processPair (crossFeed[0], crossFeed[1], f, g, count);

    for (int i = 0; i < count; ++i)
    {
        leftOut[i] = (float) (leftOut[i] + g[i] * crossMixPercent / 100.0);
        rightOut[i] = (float) (rightOut[i] + f[i] * crossMixPercent / 100.0);
    }
}

// Equal skips keep the two oscillators in step, and so the sweeps opposite.
void ChorusEngine::skipLfos (int samples) noexcept
{
    for (auto& voice : voices)
        voice.skipLfo (samples);
}

bool ChorusEngine::fadesSettled() const noexcept
{
    for (const auto& voice : voices)
        if (voice.getLine().getFade().isSmoothing())
            return false;
    return true;
}

void ChorusEngine::reset() noexcept
{
    settingsApplied = false;
    for (auto& voice : voices)
        voice.reset();
    for (auto& section : crossFeed)
        section.clearState();
}

void ChorusEngine::fadeOut() noexcept
{
    settingsApplied = false;
    for (auto& voice : voices)
        voice.fadeOut();
}

// Goes further than reset: the lines also aim their fades at the enabled state again. The
// oscillator phases carry on in both.
void ChorusEngine::restart() noexcept
{
    settingsApplied = false;
    for (auto& voice : voices)
        voice.restart();
    for (auto& section : crossFeed)
        section.clearState();
}

void ChorusEngine::setEnabled (bool shouldBeEnabled) noexcept
{
    settingsApplied = false;
    for (auto& voice : voices)
        voice.setEnabled (shouldBeEnabled);
}

//==============================================================================
namespace quarn
{
ChorusProcessor::ChorusProcessor()
{
    for (auto* s : { &rate, &depth, &crossMix, &hiCut, &level, &mix })
        watch (*s);
    watch (rateModulation, rateDestination);
    watch (depthModulation, depthDestination);
    watch (crossMixModulation, crossMixDestination);
    watch (hiCutModulation, hiCutDestination);
    watch (levelModulation, levelDestination);
    watch (mixModulation, mixDestination);
}

ChorusProcessor::~ChorusProcessor()
{
    // Done while the smoothers and the flag that changeParameter writes still exist.
    stopListening();
}

std::vector<EffectParameter> ChorusProcessor::parameterTable() const
{
    using namespace TextConversions;
    const auto& offOn = ParameterChoices::offOnChoices;

    // The rows follow the order of ParameterIndex, which changeParameter switches on; move a row
    // and its enumerator together.
    return {
        { " mix", " Mix", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f, "%", twoDecimal() },
        { " rate", " Rate", { 0.01f, 10.0f, 0.0f, 0.2998515f }, 0.7f, "Hz", twoDecimal() },
        { " depth", " Depth", { 0.0f, 100.0f, 0.0f, 1.0f }, 13.0f, "%", integer() },
        { " crossmix", " Cross Mix", { 0.0f, 500.0f, 0.0f, 1.0f }, 300.0f, "%", integer() },
        { " hicut", " Hi Cut", { 500.0f, 10000.0f, 0.0f, 1.0f }, 500.0f, "Hz", integer() },
        { " level", " Intensity", { 0.0f, 100.0f, 0.0f, 1.0f }, 8.0f, "%", integer() },
        { " enable", " Enable", { 0.0f, 1.0f, 1.0f, 1.0f }, 1.0f, "", choice (offOn) },
    };
}

void ChorusProcessor::changeParameter (int index, float value)
{
    switch (index)
    {
        case mixIndex: mix.requestTarget (value); break;
        case rateIndex: rate.requestTarget (value); break;
        case depthIndex: depth.requestTarget (value); break;
        case crossMixIndex: crossMix.requestTarget (value); break;
        case hiCutIndex: hiCut.requestTarget (value); break;
        case levelIndex: level.requestTarget (value); break;
        case enableIndex:
            enable.requestTarget (value);
            enabled.store (value >= 0.5f);
            break;
        default: break;
    }
}

// The listener hands over only targets and this flag; the engine belongs to the audio thread.
void ChorusProcessor::applyEnabled() noexcept
{
    const bool on = enabled.load();
    // appliedEnabled starts at -1, equal to neither 0 nor 1, so the first call reaches the engine;
    // later ones do so only on a change.
    if ((int) on != appliedEnabled)
    {
        appliedEnabled = (int) on;
        engine.setEnabled (on);
    }
}

void ChorusProcessor::prepare (double sampleRate, int blockSize)
{
    prepareSmoothers (sampleRate, blockSize);
    // The flag goes first because DelayLine::prepare jumps its fade to the target then in force;
    // handed over later, a changed state would be ramped to instead.
    applyEnabled();
    engine.setSampleRate (sampleRate);
}

void ChorusProcessor::reset()
{
    engine.reset();
}

void ChorusProcessor::suspend()
{
    engine.fadeOut();
}

void ChorusProcessor::resume()
{
    applyEnabled();
    engine.restart();
}

void ChorusProcessor::modulationStep() noexcept
{
    // The smoothers advance with or without a modulation source, so their ramps keep time. mix is
    // absent because mixForSample steps it.
    double r = rate.getNextValue();
    double d = depth.getNextValue();
    double c = crossMix.getNextValue();
    double h = hiCut.getNextValue();
    double l = level.getNextValue();

    if (modulationSource != nullptr)
    {
        r = convertedModulation (rateIndex, r, stepModulation (rateModulation, rateDestination));
        d = convertedModulation (depthIndex, d, stepModulation (depthModulation, depthDestination));
        c = convertedModulation (crossMixIndex, c, stepModulation (crossMixModulation, crossMixDestination));
        h = convertedModulation (hiCutIndex, h, stepModulation (hiCutModulation, hiCutDestination));
        l = convertedModulation (levelIndex, l, stepModulation (levelModulation, levelDestination));
    }

    engine.rateHz = (float) r;
    engine.depthPercent = (float) d;
    engine.crossMixPercent = (float) c;
    engine.hiCutHz = (float) h;
    engine.levelPercent = (float) l;
    engine.update();
}

void ChorusProcessor::skipSilence (int samples) noexcept
{
    // Bypassed, the oscillators stand still.
    if (! isBypassed())
        engine.skipLfos (samples);
}

void ChorusProcessor::beginCall() noexcept
{
    applyEnabled();
    // Read once per call and smoothed by mixForSample; without a source the offset returns to 0.
    mixModulation.setTargetValue (modulationSource != nullptr ? modulationSource->destinations[(size_t) mixDestination] : 0.0);
}

void ChorusProcessor::processFrame (double inL, double inR, double& wetL, double& wetR) noexcept
{
    const float in[2] { (float) inL, (float) inR };
    float out[2] { 0.0f, 0.0f };
    engine.process (in, out, 2, 2);
    wetL = out[0];
    wetR = out[1];
}

void ChorusProcessor::processFrames (const double* inL, const double* inR, double* wetL, double* wetR, int count) noexcept
{
    // Split to fit the voices' arrays: 150 frames go as 64, 64 and 22.
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, ChorusVoice::maxBlock);
        float l[ChorusVoice::maxBlock], r[ChorusVoice::maxBlock];
        for (int i = 0; i < n; ++i)
        {
            l[i] = (float) inL[done + i];
            r[i] = (float) inR[done + i];
        }
        engine.process (l, r, l, r, n);
        for (int i = 0; i < n; ++i)
        {
            wetL[done + i] = l[i];
            wetR[done + i] = r[i];
        }
        done += n;
    }
}

// The result is the left voice plus the cross-feed of the second, which hears the same input but
// sweeps the other way.
void ChorusProcessor::processFrameMono (double in, double& wet) noexcept
{
    const float x = (float) in;
    float out = 0.0f;
    engine.process (&x, &out, 1, 1);
    wet = out;
}
} // namespace quarn
