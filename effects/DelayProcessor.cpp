/*
 * Turns parameter values, tempo and modulation into settings for two delay lines and drives both.
 * Parameter and tempo changes store atomics or request smoother targets; an audio call first picks
 * up the enabled state and the synced times, then steps the controls sample by sample and hands
 * the results to the engine. The engine keeps its own copy of the settings to tell when the lines
 * need an update. Preparation has to come before processing, as it gives the lines their buffers
 * and the smoothers their rate.
 */
#include "effects/DelayProcessor.h"

#include "core/ParameterChoices.h"

#include <cmath>

//==============================================================================
DelayEngine::DelayEngine()
{
    for (auto* line : { &left, &right })
    {
        line->feedbackPercent = feedbackPercent;
        line->mixPercent = mixPercent;
    }
    left.delayMs = leftMs;
    right.delayMs = rightMs;
}

void DelayEngine::prepare (int newSampleRate)
{
    sampleRate = newSampleRate;
    // The lines take the new rate before the settings go in, because a time in ms becomes a length
    // in samples.
    left.prepare (newSampleRate);
    right.prepare (newSampleRate);
    applySettings();
}

// Copies from the engine's own values, since updateSettings writes limited values back into the
// lines. The engine keeps what was asked for, so the setters compare like with like: a feedback of
// 100 stays 100 here while the lines hold their maximum of 95.
void DelayEngine::applySettings() noexcept
{
    left.delayMs = leftMs;
    right.delayMs = rightMs;
    for (auto* line : { &left, &right })
    {
        line->feedbackPercent = feedbackPercent;
        line->mixPercent = mixPercent;
        line->updateSettings();
    }
    applied = true;
}

// The setters run once per sample: the lines are updated only when a setting moved or the
// lines were cleared since (a clear also resets the read position the update derives).
void DelayEngine::setTimes (float newLeftMs, float newRightMs) noexcept
{
    if (applied && newLeftMs == leftMs && newRightMs == rightMs)
        return;
    leftMs = newLeftMs;
    rightMs = newRightMs;
    left.delayMs = leftMs;
    right.delayMs = rightMs;
    left.updateSettings();
    right.updateSettings();
    // updateSettings applies all three fields of a line, so whichever setter runs first after a
    // clear renews the other settings too and can mark everything as applied.
    applied = true;
}

void DelayEngine::setFeedback (float percent) noexcept
{
    if (applied && percent == feedbackPercent)
        return;
    feedbackPercent = percent;
    left.feedbackPercent = percent;
    right.feedbackPercent = percent;
    left.updateSettings();
    right.updateSettings();
    applied = true;
}

void DelayEngine::setMix (float percent) noexcept
{
    if (applied && percent == mixPercent)
        return;
    mixPercent = percent;
    left.mixPercent = percent;
    right.mixPercent = percent;
    left.updateSettings();
    right.updateSettings();
    applied = true;
}

void DelayEngine::clear() noexcept
{
    left.clear();
    right.clear();
    applied = false;
}

void DelayEngine::fadeOut() noexcept
{
    left.fadeOut();
    right.fadeOut();
}

void DelayEngine::restart() noexcept
{
    left.restart();
    right.restart();
    applied = false;
}

void DelayEngine::setEnabled (bool shouldBeEnabled) noexcept
{
    left.setEnabled (shouldBeEnabled);
    right.setEnabled (shouldBeEnabled);
}

void DelayEngine::process (const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int count) noexcept
{
    left.process (leftIn, leftOut, count);
    if (rightIn != nullptr)
        right.process (rightIn, rightOut, count);
}

void DelayEngine::process (const float* in, float* out, int numInputs, int numOutputs) noexcept
{
    left.process (&in[0], &out[0]);

    // The copy leaves the right line unrun, so its positions do not move along with the left
    // line's.
    if (numInputs == 1 && numOutputs == 2)
        out[1] = out[0];
    else if (numInputs == 2 && numOutputs == 2)
        right.process (&in[1], &out[1]);
}

//==============================================================================
namespace quarn
{
namespace
{
    // Sixty times the beats of a division label: "1/4" is one beat, "2/1" eight, a dot adds a
    // half, a "T" takes two thirds.
    float sixtyTimesBeats (const std::string& label)
    {
        // Sixty is built in so that dividing by the tempo gives seconds. "1/8T" is 4 * 1 / 8 = 0.5
        // beats, two thirds of that is a third, so the result is 20; at 120 beats per minute that
        // makes 20 / 120 s, about 167 ms.
        const auto slash = label.find ('/');
        if (slash == std::string::npos)
            return 60.0f;

        const auto numerator = std::atof (label.substr (0, slash).c_str());
        const auto denominator = std::atof (label.substr (slash + 1).c_str());
        // atof yields 0 where it finds no number. Such a label counts as one beat, which also
        // keeps a zero out of the division below.
        if (! (numerator > 0.0) || ! (denominator > 0.0))
            return 60.0f;

        double beats = 4.0 * numerator / denominator;
        if (label.back() == '.')
            beats *= 1.5;
        else if (label.back() == 'T')
            beats *= 2.0 / 3.0;

        return (float) (60.0 * beats);
    }
} // namespace

DelayProcessor::DelayProcessor()
{
    watch (leftTime);
    watch (rightTime);
    watch (feedback);
    watch (mix);
    watch (mixModulation, mixDestination);
    watch (leftTimeModulation, leftTimeDestination);
    watch (rightTimeModulation, rightTimeDestination);
    watch (feedbackModulation, feedbackDestination);

    // The table has a fixed size: entries beyond the list of labels count as one beat, and labels
    // beyond the table are left out.
    const auto& labels = ParameterChoices::delaySyncChoices;
    for (size_t i = 0; i < syncBeatTable.size(); ++i)
        syncBeatTable[i] = i < labels.size() ? sixtyTimesBeats (labels[i]) : 60.0f;

    // The processor mixes wet and dry itself; the lines deliver only the delayed signal.
    engine.setMix (100.0f);
}

DelayProcessor::~DelayProcessor()
{
    // Listening stops while this class's members and its changeParameter still exist; the base
    // destructor would run after both are gone.
    stopListening();
}

// The rows stand in the order of ParameterIndex, which changeParameter switches on, so a row and
// its enum entry have to move together.
std::vector<EffectParameter> DelayProcessor::parameterTable() const
{
    using namespace TextConversions;
    const auto& divisions = ParameterChoices::delaySyncChoices;
    const auto& offOn = ParameterChoices::offOnChoices;

    return {
        { " mix", " Mix", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f, "%", twoDecimal() },
        { " delay left", " Delay Left", { 0.0f, 2000.0f, 0.0f, 1.0f }, 500.0f, "ms", integer() },
        { " delay left sync", " Delay Left Sync", choiceRange (divisions), 0.0f, "", choice (divisions) },
        { " delay right", " Delay Right", { 0.0f, 2000.0f, 0.0f, 1.0f }, 500.0f, "ms", integer() },
        { " delay right sync", " Delay Right Sync", choiceRange (divisions), 0.0f, "", choice (divisions) },
        { " feedback", " Feedback", { 0.0f, 100.0f, 0.0f, 1.0f }, 30.0f, "%", integer() },
        { " sync left", " Sync Left", { 0.0f, 1.0f, 1.0f, 1.0f }, 0.0f, "", choice (offOn) },
        { " sync right", " Sync Right", { 0.0f, 1.0f, 1.0f, 1.0f }, 0.0f, "", choice (offOn) },
        { " enable", " Enable", { 0.0f, 1.0f, 1.0f, 1.0f }, 1.0f, "", choice (offOn) },
    };
}

// Leaves the lines alone: it stores atomics or requests targets, which the audio calls pick up
// later. Switches count as on from 0.5 upwards.
void DelayProcessor::changeParameter (int index, float value)
{
    switch (index)
    {
        case mixIndex: mix.requestTarget (value); break;
        case delayLeftIndex: leftTime.requestTarget (value); break;
        case delayLeftSyncIndex: syncChoice[0].store (value); break;
        case delayRightIndex: rightTime.requestTarget (value); break;
        case delayRightSyncIndex: syncChoice[1].store (value); break;
        case feedbackIndex: feedback.requestTarget (value); break;
        case syncLeftIndex: sync[0].store (value >= 0.5f); break;
        case syncRightIndex: sync[1].store (value >= 0.5f); break;
        case enableIndex: enabled.store (value >= 0.5f); break;
        default: break;
    }
}

float DelayProcessor::getSyncedTime (int channel) const noexcept
{
    const auto choice = syncChoice[(size_t) channel].load();
    // Rounds the stored choice to the nearest entry and limits it to the table. An entry of 60 at
    // a tempo of 120 gives 60 / 120 * 1000 = 500 ms.
    const int index = juce::jlimit (0, (int) syncBeatTable.size() - 1, (int) std::lround (choice));
    return syncBeatTable[(size_t) index] / tempo.load() * 1000.0f;
}

void DelayProcessor::setTempo (double bpm)
{
    if (approximatelyEqual (bpm, (double) tempo.load()))
        return;

    tempo.store ((float) bpm);
}

void DelayProcessor::updateSyncTimes() noexcept
{
    // Runs once per call, so a new tempo or division takes hold at the start of the next call and
    // jumps there without smoothing. A channel without sync keeps its last synced time.
    for (int channel = 0; channel < 2; ++channel)
        if (sync[(size_t) channel].load())
            syncedTime[(size_t) channel] = getSyncedTime (channel);
}

// The enabled state crosses from the listener as one flag; the lines' fade follows it here,
// on the audio thread.
void DelayProcessor::applyEnabled() noexcept
{
    const bool on = enabled.load();
    // appliedEnabled starts at -1, which equals neither state, so the first call hands the state
    // over whatever it is; later calls do so only on a change.
    if ((int) on != appliedEnabled)
    {
        appliedEnabled = (int) on;
        engine.setEnabled (on);
    }
}

void DelayProcessor::prepare (double sampleRate, int blockSize)
{
    // The enabled state reaches the lines before they restart, both here and in resume.
    applyEnabled();
    engine.prepare ((int) sampleRate);
    prepareSmoothers (sampleRate, blockSize);
    resume();
}

void DelayProcessor::reset()
{
    engine.clear();
}

void DelayProcessor::suspend()
{
    // Only starts the fade; the lines reach pass-through as further samples are processed, and
    // resume restarts them.
    engine.fadeOut();
}

void DelayProcessor::resume()
{
    applyEnabled();
    engine.restart();
    updateSyncTimes();
}

void DelayProcessor::beginCall() noexcept
{
    applyEnabled();
    updateSyncTimes();
}

double DelayProcessor::nextMix() noexcept
{
    // The modulation smoother runs every sample, with or without a source. The sum is limited:
    // past 1 the delay would subtract the dry signal.
    return juce::jlimit (0.0, 1.0, mix.getNextValue() + mixModulation.getNextValue());
}

double DelayProcessor::stepControls (bool stereo) noexcept
{
    double fb = feedback.getNextValue();
    // A synced channel does not step its free-time smoother, which stays where it stood until sync
    // is off again. In mono the right smoothers rest in the same way.
    double left = sync[0].load (std::memory_order_relaxed) ? (double) syncedTime[0] : leftTime.getNextValue();
    double right = 0.0;
    if (stereo)
        right = sync[1].load (std::memory_order_relaxed) ? (double) syncedTime[1] : rightTime.getNextValue();

    // Modulation is added to synced times as well as free ones. The mix modulation only gets its
    // target here, because nextMix steps that smoother and would otherwise advance it twice per
    // sample.
    if (modulationSource != nullptr)
    {
        left += stepModulation (leftTimeModulation, leftTimeDestination);
        if (stereo)
            right += stepModulation (rightTimeModulation, rightTimeDestination);
        fb += stepModulation (feedbackModulation, feedbackDestination);
        mixModulation.setTargetValue (modulationSource->destinations[(size_t) mixDestination]);
    }

    // One channel: both lines take the left time.
    engine.setTimes ((float) left, stereo ? (float) right : (float) left);
    // The sums go in unlimited, as the lines limit them: 90 percent plus a modulation of 30 ends
    // at 95.
    engine.setFeedback ((float) fb);

    return nextMix();
}
} // namespace quarn
