/*
 * Plays an attack, decay, sustain and release curve one sample at a time, or in runs, and hands
 * the level to the modulation matrix as a source. Setters and parameter callbacks store times in
 * atomics and levels in a locked shared list, then mark a change bit; the audio side picks these
 * up in applyChanges and plays from its own list. Notes move the state between idle, running and
 * fading, where fading is a short ramp to 0 after the curve ends or a kill is requested. Once
 * nothing can alter the level the envelope parks, and process repeats the level until an input
 * differs. Call prepare before rendering, since segment lengths depend on the sample rate.
 */
#include "modulation/Envelope_generator.h"

#include "core/ParameterChoices.h"
#include "core/ParameterRegistration.h"
#include "modulation/ModulationMatrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace quarn
{
namespace
{
    using Segment = MultiSegmentEnvelopeGenerator::SegmentDescriptor;

    constexpr float timeSkew = 0.20379505f; // puts 1000 ms at the middle of the knob's travel
    constexpr float editorShare = 0.245f;   // of the editor's width, the most a time segment takes

    // The skew is an exponent on the proportion: (1000 / 30000) ^ 0.2038 is 0.5, so a normalised
    // 0.5 converts back to about 1000 ms.
    juce::NormalisableRange<float> timeRange() { return { 0.0f, 30000.0f, 0.0f, timeSkew }; }

    // The framework's default double tolerance.
    bool nearlyEqual (double a, double b) noexcept
    {
        // Infinities and NaN have no usable tolerance, so they compare exactly; a NaN therefore
        // equals nothing, itself included.
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;
        const double diff = std::abs (a - b);
        return diff <= std::numeric_limits<double>::min()
            || diff <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    // Negative, infinite and NaN times all become 0, so the stored times are finite and at least
    // 0.
    double finiteTime (double ms) noexcept { return std::isfinite (ms) ? std::max (0.0, ms) : 0.0; }
} // namespace

Envelope_generator::Envelope_generator (int n) : number (n)
{
    // The three positive lengths last until prepare computes real ones from the times. The
    // negative sustain length marks a segment without an end, which isSteady tests for.
    segments = { { 0.0f, 1.0f, 0.0f, 71.0f }, { 1.0f, 1.0f, 0.0f, 39.0f }, { 1.0f, 1.0f, 0.0f, -1.0f }, { 1.0f, 0.0f, 0.0f, 56.0f } };
    shared = segments;
    // The generator keeps the address of this list, and rebindIfRunning compares against it, so
    // the list must stay the member it is.
    generator.setSegments (&segments, 0);
}

Envelope_generator::~Envelope_generator()
{
    // The pointer is set only by init_parameters, so an envelope without parameters has no
    // listeners to remove. The tree has to outlive this object.
    if (parameters != nullptr)
        for (const auto* id : { &attackId, &decayId, &sustainId, &releaseId, &legatoId })
            parameters->removeParameterListener (*id, this);
}

void Envelope_generator::setDestinations (int attack, int decay, int sustain, int release) noexcept
{
    // Destination 0 means unmodulated, and negative or too large indices fall back to it, so the
    // matrix can be indexed later without another range check.
    const auto valid = [] (int d) { return juce::isPositiveAndBelow (d, ModulationMatrix::numDestinations) ? d : 0; };
    attackDestination = valid (attack);
    decayDestination = valid (decay);
    sustainDestination = valid (sustain);
    releaseDestination = valid (release);
}

//==============================================================================
void Envelope_generator::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap*, const juce::String& prefix, int)
{
    // A second call does nothing, which keeps the listeners from being added twice and the ids
    // from changing under them.
    if (tree == nullptr || parameters != nullptr)
        return;

    parameters = tree;
    attackId = prefix + " attack";
    decayId = prefix + " decay";
    sustainId = prefix + " sustain";
    releaseId = prefix + " release";
    legatoId = prefix + " legato";

    // The attack parameter stands for all five: if the tree has it, none of them is declared here.
    if (tree->getParameter (attackId) == nullptr)
    {
        const auto make = [&prefix] (const juce::String& id, const char* name, const char* label, juce::NormalisableRange<float> range,
                                     float defaultValue, ValueTextConversion text) {
            ParameterSpec s;
            s.id = id;
            s.name = prefix + name;
            s.label = label;
            s.range = range;
            s.defaultValue = defaultValue;
            s.text = std::move (text);
            return s;
        };

        declareParameter (*tree, make (attackId, " Attack", "ms", timeRange(), 0.0f, TextConversions::rounded()));
        declareParameter (*tree, make (decayId, " Decay", "ms", timeRange(), 0.0f, TextConversions::rounded()));
        declareParameter (*tree, make (sustainId, " Sustain", "%", { 0.0f, 1.0f, 0.0078125f }, 1.0f, TextConversions::twoDecimal()));
        declareParameter (*tree, make (releaseId, " Release", "ms", timeRange(), 100.0f, TextConversions::rounded()));

        auto legatoSpec = make (legatoId, " Legato", "", choiceRange (ParameterChoices::offOnChoices), 0.0f,
                                TextConversions::choice (ParameterChoices::offOnChoices));
        legatoSpec.isMetaParameter = true;
        declareParameter (*tree, legatoSpec);
    }

    // Kept so that setSegments can write a curve back to the knobs. Legato is not part of a curve
    // and needs no pointer.
    attackParameter = tree->getParameter (attackId);
    decayParameter = tree->getParameter (decayId);
    sustainParameter = tree->getParameter (sustainId);
    releaseParameter = tree->getParameter (releaseId);

    // Start from what the parameters show: a fresh instance that no state ever reaches would
    // otherwise play a release of 0 under a knob that reads 100 ms, and its saved state would
    // sound different once loaded.
    for (const auto* id : { &attackId, &decayId, &sustainId, &releaseId, &legatoId })
        if (auto* parameter = tree->getParameter (*id))
            parameterChanged (*id, parameter->convertFrom0to1 (parameter->getValue()));

    // Listening starts after the initial values were passed on by hand above, so each is applied
    // once during set-up.
    for (const auto* id : { &attackId, &decayId, &sustainId, &releaseId, &legatoId })
        tree->addParameterListener (*id, this);
}

void Envelope_generator::parameterChanged (const juce::String& parameterID, float newValue)
{
    handleParameterChange (parameterID.toStdString(), newValue);
}

void Envelope_generator::handleParameterChange (const std::string& id, float value)
{
    // Empty ids mean init_parameters has not run, and an empty incoming id would otherwise match
    // the attack.
    if (attackId.isEmpty())
        return;

    if (id == attackId.toStdString())
        setAttack ((double) value);
    else if (id == decayId.toStdString())
        setDecay ((double) value);
    else if (id == sustainId.toStdString())
        setSustain ((double) value);
    else if (id == releaseId.toStdString())
        setRelease ((double) value);
    else if (id == legatoId.toStdString())
        legato.store (value >= 0.5f, std::memory_order_relaxed);
}

//==============================================================================
float Envelope_generator::timeLength (double ms, double factor) const noexcept
{
    // At 48000 Hz, 100 ms with factor 1 gives 4800 samples, and with factor 0.5 gives 2400. A
    // modulation above 1 makes the factor negative, and the check below turns that into length 0.
    auto length = (float) (ms * factor / 1000.0 * sampleRate);
    if (! std::isfinite (length) || length < 0.0f)
        length = 0.0f;
    if ((double) length > longestSegmentSeconds * sampleRate)
        length = (float) (longestSegmentSeconds * sampleRate);
    return length;
}

// Audio thread. A running segment that is only re-timed keeps its levels and its position; the
// rest of it plays over the rest of the new length.
void Envelope_generator::rebindIfRunning (int segment)
{
    // Does nothing unless the generator is playing this very segment of this list; other segments
    // take their new values from the list when they are entered.
    if (generator.getSegmentIndex() != segment || generator.getSegmentList() != &segments)
        return;
    const auto& s = segments[(size_t) segment];
    // The levels come from the generator, not from the list, because they can differ: an attack
    // restarted at 0.4 has to keep 0.4 as its start although the list says 0.
    generator.startSegment (generator.getStartLevel(), generator.getEndLevel(), s.curvature, s.lengthSamples);
}

// A time segment's length from its time and its modulation factor.
float Envelope_generator::segmentLength (int segment) const noexcept
{
    // Whatever is neither attack nor decay counts as release, so call this with one of the three
    // time segments and not with the sustain.
    const auto& time = segment == attackSegment ? attackTime : segment == decaySegment ? decayTime : releaseTime;
    const auto& factor = segment == attackSegment ? attackFactor : segment == decaySegment ? decayFactor : releaseFactor;
    return timeLength (time.load (std::memory_order_relaxed), factor.load (std::memory_order_relaxed));
}

// Audio thread: a time segment takes its length, and the running one goes on over it.
void Envelope_generator::applyTime (int segment) noexcept
{
    segments[(size_t) segment].lengthSamples = segmentLength (segment);
    rebindIfRunning (segment);
}

void Envelope_generator::applyChanges() noexcept
{
    // A plain read keeps the usual sample, with nothing changed, free of an atomic exchange.
    if (changes.load (std::memory_order_relaxed) == 0)
        return;

    // The bits are cleared before the values are read. A setter that stores in between marks its
    // bit again, so its value is picked up at the next call at the latest.
    unsigned pending = changes.exchange (0, std::memory_order_acquire);
    constexpr unsigned shapeChanges = levelsChanged | curveChanged;
    if ((pending & shapeChanges) != 0)
    {
        // The audio thread only tries the lock and never waits for a writer.
        if (lock.tryEnter())
        {
            for (size_t k = 0; k < (size_t) numSegments; ++k)
            {
                // Lengths are left out on purpose of the copy: they belong to the audio side,
                // which derives them from the times and modulation factors.
                segments[k].initialValue = shared[k].initialValue;
                segments[k].finalValue = shared[k].finalValue;
                segments[k].curvature = shared[k].curvature;
            }
            lock.exit();
            segments[sustainSegment].lengthSamples = -1.0f;
        }
        else
        {
            // A writer is copying in: the levels and the curve wait for the next sample.
            mark (pending & shapeChanges);
            // Dropping the bits here also stops the rebind at the end, which would otherwise
            // restart the segment with the old curvature.
            pending &= ~shapeChanges;
        }
    }

    // In this method the name is the index of the segment being played and hides the state value
    // called running.
    const int running = generator.getSegmentIndex();
    bool retimed = false;
    // Each changed time updates its list entry whether or not that segment plays. The running one
    // is rebound once at the end, even if its time and the curve changed together. A change of
    // levels alone rebinds nothing.
    const std::pair<unsigned, int> times[] = { { attackChanged, attackSegment }, { decayChanged, decaySegment }, { releaseChanged, releaseSegment } };
    for (const auto& [change, segment] : times)
        if ((pending & change) != 0)
        {
            segments[(size_t) segment].lengthSamples = segmentLength (segment);
            retimed = retimed || running == segment;
        }

    if (retimed || (pending & curveChanged) != 0)
        rebindIfRunning (running);
}

void Envelope_generator::setAttack (double ms)
{
    // Only the attack has a lower limit above 0. The time is stored before the bit is raised, so
    // whoever sees the bit finds the new time.
    attackTime.store (std::max (minimumAttackMs, finiteTime (ms)), std::memory_order_relaxed);
    mark (attackChanged);
}

void Envelope_generator::setDecay (double ms)
{
    decayTime.store (finiteTime (ms), std::memory_order_relaxed);
    mark (decayChanged);
}

void Envelope_generator::setRelease (double ms)
{
    releaseTime.store (finiteTime (ms), std::memory_order_relaxed);
    mark (releaseChanged);
}

void Envelope_generator::setSustain (double newLevel)
{
    // Unlike a time, a level that is not finite is ignored and the previous sustain stays.
    if (! std::isfinite (newLevel))
        return;
    const auto l = (float) newLevel;
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        // The sustain level appears four times in the curve: the end of the decay, both ends of
        // the sustain and the start of the release. All four change under one lock so the audio
        // side cannot copy a mixture.
        shared[decaySegment].finalValue = l;
        shared[sustainSegment].initialValue = l;
        shared[sustainSegment].finalValue = l;
        shared[releaseSegment].initialValue = l;
    }
    // The smoother follows this target in process, so a held note glides to the new level instead
    // of jumping.
    sustainTarget.store (newLevel, std::memory_order_relaxed);
    mark (levelsChanged);
}

void Envelope_generator::updateSegmentTimes()
{
    // Storing each time again changes no value but marks it, which makes applyChanges compute the
    // lengths anew, for example after a new sample rate.
    setAttack (attackTime.load (std::memory_order_relaxed));
    setDecay (decayTime.load (std::memory_order_relaxed));
    setRelease (releaseTime.load (std::memory_order_relaxed));
}

void Envelope_generator::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    parked = false;

    // The sustain smoothers ramp over one block: 512 samples at 48000 Hz take about 10.7 ms.
    // Without a sample rate the ramp is 0.
    const double rampSeconds = sampleRate > 0.0 ? blockSize / sampleRate : 0.0;
    sustainLevel.reset (sampleRate, rampSeconds);
    sustainLevel.setCurrentAndTargetValue (sustainTarget.load (std::memory_order_relaxed));
    sustainModulation.reset (sampleRate, rampSeconds);
    sustainModulation.setCurrentAndTargetValue (sustainModulation.getTargetValue());

    // About 25 ms, rounded down to whole samples: 1200 at 48000 Hz and 1102 at 44100 Hz.
    killFadeSteps = (int) std::floor (sampleRate * 0.02500000037252903);
    killFade.reset (killFadeSteps);
    killFade.setCurrentAndTargetValue (0.0f);

    updateSegmentTimes();
    applyChanges(); // no render runs during prepare
}

//==============================================================================
bool Envelope_generator::noteOn (bool reportRestart, bool& restarted)
{
    parked = false;
    // With legato, a note played while the curve is still before its release changes nothing and
    // the level carries on. A note during the release or a fade restarts the attack even with
    // legato on.
    if (legato.load (std::memory_order_relaxed) && getState() == running && generator.getSegmentIndex() != releaseSegment)
    {
        restarted = false;
        return true;
    }

    applyChanges();
    const float attackLength = timeLength (attackTime.load (std::memory_order_relaxed), attackFactor.load (std::memory_order_relaxed));
    const float decayLength = timeLength (decayTime.load (std::memory_order_relaxed), decayFactor.load (std::memory_order_relaxed));
    const float releaseLength = timeLength (releaseTime.load (std::memory_order_relaxed), releaseFactor.load (std::memory_order_relaxed));

    // A restart enters the attack at its beginning, from the level the envelope has reached:
    // no jump to 0 and no position carried over from the release.
    const float from = getState() == idle ? 0.0f : level;
    // The lengths are written before the segment starts, so the attack begins with the present
    // time and modulation factor.
    segments[attackSegment].lengthSamples = attackLength;
    segments[decaySegment].lengthSamples = decayLength;
    segments[releaseSegment].lengthSamples = releaseLength;
    generator.startSegmentFrom (attackSegment, from);

    level = from;
    // A kill requested before this note must not fade it out, so it is dropped.
    killRequest.store (false, std::memory_order_relaxed);
    state.store (running, std::memory_order_relaxed);
    // Without reportRestart the envelope restarts just the same, but the caller's flag is left
    // untouched and the result is false.
    if (reportRestart)
        restarted = true;
    return reportRestart;
}

void Envelope_generator::noteOff()
{
    parked = false;
    // Pending changes go in before the jump, so the release starts with its latest length. If the
    // envelope is idle or fading the jump is silent, because process steps the generator only
    // while running.
    applyChanges();
    generator.jumpToSegment (releaseSegment);
}

bool Envelope_generator::stillParked() noexcept
{
    // A waiting change or kill request ends the parking at once, since both need a full pass of
    // process.
    if (changes.load (std::memory_order_relaxed) != 0 || killRequest.load (std::memory_order_relaxed))
        return false;
    const double target = sustainTarget.load (std::memory_order_relaxed);
    // Bits are compared instead of values so that a NaN target counts as unchanged and the
    // envelope can stay parked.
    if (std::bit_cast<std::uint64_t> (target) != std::bit_cast<std::uint64_t> (parkedSustainTarget))
        return false;
    // An unchanged generation skips the four comparisons below, which keeps a parked sample cheap.
    if (matrix == nullptr || matrix->getEarlyGeneration() == parkedEarlyGeneration)
        return true;

    const auto* d = matrix->destinations.data();
    const int destinations[] = { attackDestination, decayDestination, sustainDestination, releaseDestination };
    for (size_t k = 0; k < 4; ++k)
        if (destinations[k] != 0 && std::bit_cast<std::uint64_t> (d[destinations[k]]) != std::bit_cast<std::uint64_t> (parkedDestinations[k]))
            return false;
    // The generation moved on but none of our destinations did; remembering it brings back the
    // short path for the next samples.
    parkedEarlyGeneration = matrix->getEarlyGeneration();
    return true;
}

void Envelope_generator::parkIfSteady() noexcept
{
    const int current = getState();
    // Only silence and a settled sustain can park; the other segments and the fade move by
    // themselves.
    parked = (current == idle || (current == running && generator.getSegmentIndex() == sustainSegment)) && isSteady();
    if (! parked)
        return;
    parkedSustainTarget = sustainTarget.load (std::memory_order_relaxed);
    const auto* d = matrix != nullptr ? matrix->destinations.data() : nullptr;
    // One less than the current generation can't match, so the first check after parking compares
    // the destinations themselves once.
    parkedEarlyGeneration = matrix != nullptr ? matrix->getEarlyGeneration() - 1 : 0; // compared at the next sample
    const int destinations[] = { attackDestination, decayDestination, sustainDestination, releaseDestination };
    for (size_t k = 0; k < 4; ++k)
        parkedDestinations[k] = d != nullptr && destinations[k] != 0 ? d[destinations[k]] : 0.0;
}

void Envelope_generator::writeSource() noexcept
{
    // A slot outside the matrix's range means this envelope feeds no source.
    if (matrix != nullptr && juce::isPositiveAndBelow (sourceSlot, ModulationMatrix::numSources))
        matrix->sources[(size_t) sourceSlot] = (double) level;
}

void Envelope_generator::process()
{
    // A parked envelope still writes its level each sample but leaves the generator and smoothers
    // alone.
    if (parked && stillParked())
    {
        writeSource();
        return;
    }
    parked = false;

    const auto* d = matrix != nullptr ? matrix->destinations.data() : nullptr;

    const auto modulateTime = [d] (int destination, std::atomic<double>& factor) {
        if (d == nullptr || destination == 0)
            return false;
        // A destination value of 0.25 gives a factor of 0.75, so a 200 ms segment plays in 150 ms.
        // Differences within rounding are ignored, which avoids re-timing the running segment each
        // sample.
        const double f = 1.0 - d[destination];
        const double current = factor.load (std::memory_order_relaxed);
        if (f == current || nearlyEqual (f, current))
            return false;
        factor.store (f, std::memory_order_relaxed);
        return true;
    };

    applyChanges();

    if (modulateTime (attackDestination, attackFactor))
        applyTime (attackSegment);
    if (modulateTime (decayDestination, decayFactor))
        applyTime (decaySegment);

    // Sustain modulation is an offset added to the level, while the time destinations scale their
    // lengths.
    if (d != nullptr && sustainDestination != 0)
        sustainModulation.setTargetValue (d[sustainDestination]);

    sustainLevel.setTargetValue (sustainTarget.load (std::memory_order_relaxed));
    // Both smoothers advance in whatever state the envelope is, so they go on settling during
    // attack and decay and the sustain can start at its level.
    const double s = sustainLevel.getNextValue();
    const double m = sustainModulation.getNextValue();

    if (modulateTime (releaseDestination, releaseFactor))
        applyTime (releaseSegment);

    // The cheap read comes first; the exchange then takes the request so it starts just one fade.
    if (killRequest.load (std::memory_order_relaxed) && killRequest.exchange (false, std::memory_order_acquire))
    {
        state.store (fading, std::memory_order_relaxed);
        // The ramp starts from the fade's current value, which the running branch keeps equal to
        // the level. If the envelope was idle that value is 0 and the state returns to idle below.
        killFade.setTargetValue (0.0f);
    }

    int current = getState();
    if (current == running)
    {
        float out = level;
        const bool ended = generator.getNextSample (out);
        level = out;

        // In the sustain the generator's output is replaced by the smoothed level plus modulation:
        // 0.7 with an offset of -0.2 plays 0.5.
        if (generator.getSegmentIndex() == sustainSegment)
            level = (float) (s + m);

        // On the completing sample the fade still holds the previous sample's level and starts
        // from there. Changing current as well lets the block below produce this same sample from
        // the fade.
        if (ended)
        {
            state.store (fading, std::memory_order_relaxed);
            current = fading;
            killFade.setTargetValue (0.0f);
        }
        else
        {
            // Following the level while running means a later fade can begin at any sample without
            // a step.
            killFade.setCurrentAndTargetValue (level);
        }
    }

    if (current == fading)
    {
        // Reached when the fade begins at or below 0, which a negative sustain offset can cause;
        // there is nothing to ramp down.
        if (killFade.getCurrentValue() <= 0.0f)
        {
            state.store (idle, std::memory_order_relaxed);
            level = 0.0f;
        }
        else
        {
            level = killFade.getNextValue();
            // The fade's last step lands on 0: the envelope is idle from this sample on.
            if (level <= 0.0f)
            {
                level = 0.0f;
                state.store (idle, std::memory_order_relaxed);
            }
        }
    }

    writeSource();
    parkIfSteady();
}

// The samples of a segment up to its end, as process plays them with the sustain smoothers at
// rest: the sample that enters the sustain takes the sustain level, and the one that completes
// the list starts the fade.
int Envelope_generator::runSegment (float* out, int n) noexcept
{
    // Needs n of at least 1, a running state and a segment other than the sustain. The count
    // returned may be less than n, because the run stops where the segment ends.
    bool ended = false;
    const int k = generator.getNextSamples (out, n, ended);
    const int last = k - 1;
    // With k of 1 there is no earlier sample in this run, and the fade already holds the preceding
    // level from the last call.
    if (ended)
    {
        // The fade starts from the level before the completing sample.
        if (k >= 2)
            killFade.setCurrentAndTargetValue (out[last - 1]);
        setState (fading);
        killFade.setTargetValue (0.0f);
        level = out[last];
        // The completing sample is overwritten by the first fade sample, just as process falls
        // through from running to fading.
        runFade (out + last, 1);
    }
    else
    {
        level = out[last];
        // Only the last sample can be the one that enters the sustain. Targets stand in for the
        // smoothed values here, since the caller checked that neither smoother is moving.
        if (generator.getSegmentIndex() == sustainSegment)
            out[last] = level = (float) (sustainLevel.getTargetValue() + sustainModulation.getTargetValue());
        killFade.setCurrentAndTargetValue (level);
    }
    return k;
}

// Fade samples up to the one that reaches idle.
int Envelope_generator::runFade (float* out, int n) noexcept
{
    int k = 0;
    while (k < n)
    {
        // A fade already at 0 writes one sample of 0 and goes idle; otherwise the sample that
        // reaches 0 is written as 0 and ends the run.
        bool done = killFade.getCurrentValue() <= 0.0f;
        if (! done)
        {
            level = killFade.getNextValue();
            done = level <= 0.0f;
        }
        if (done)
            level = 0.0f;
        out[k++] = level;
        if (done)
        {
            setState (idle);
            break;
        }
    }
    return k;
}

bool Envelope_generator::processRun (float* out, int n) noexcept
{
    // A result of true means the level held for the whole run and the buffer past its first sample
    // was not filled; false means all n samples were written.
    if (n <= 0)
        return true;
    // The first sample takes the full path, so changes, modulation and kill requests are applied
    // before any tight loop. Those loops don't read the destinations, so a value that changes
    // within the run is not seen by them.
    process();
    out[0] = level;
    // Parked from the start: the caller reads the level from the source, the run stays unwritten.
    const bool parkedFromStart = parked;
    if (parkedFromStart && (n == 1 || stillParked()))
        return true;

    for (int i = 1; i < n;)
    {
        if (parked && stillParked())
        {
            // Nothing moves a parked level, so the rest is one value; a change that arrives during
            // the fill is taken up by the next call.
            std::fill (out + i, out + n, level);
            break;
        }
        // Stretches the smoothers and other threads leave alone go in tight loops; anything
        // else takes the sample by sample path.
        const int current = getState();
        // The tight loops neither advance the smoothers nor look at changes, so each of these must
        // be at rest first.
        const bool quiet = ! parked && ! sustainLevel.isSmoothing() && ! sustainModulation.isSmoothing()
                        && changes.load (std::memory_order_relaxed) == 0 && ! killRequest.load (std::memory_order_relaxed);
        if (quiet && current == running && generator.getSegmentIndex() != sustainSegment)
            i += runSegment (out + i, n - i);
        else if (quiet && current == fading)
            i += runFade (out + i, n - i);
        else
        {
            process();
            out[i++] = level;
            continue;
        }
        // process parks by itself, hence the continue above; after a tight loop it has to be done
        // here.
        parkIfSteady();
    }
    // The tight loops skip the matrix, so the source gets the level of the run's last sample here.
    writeSource();
    return false;
}

bool Envelope_generator::isSteady() const noexcept
{
    if (changes.load (std::memory_order_relaxed) != 0 || killRequest.load (std::memory_order_relaxed))
        return false;
    if (sustainLevel.isSmoothing() || sustainModulation.isSmoothing()
        || sustainTarget.load (std::memory_order_relaxed) != sustainLevel.getTargetValue())
        return false;

    if (const auto* d = matrix != nullptr ? matrix->destinations.data() : nullptr)
    {
        // This must use the same test as modulateTime in process: a factor that process would
        // still update must keep the envelope from parking.
        const auto timeStays = [d] (int destination, const std::atomic<double>& factor) {
            if (destination == 0)
                return true;
            const double f = 1.0 - d[destination];
            const double current = factor.load (std::memory_order_relaxed);
            return f == current || nearlyEqual (f, current);
        };
        if (! timeStays (attackDestination, attackFactor) || ! timeStays (decayDestination, decayFactor)
            || ! timeStays (releaseDestination, releaseFactor))
            return false;
        if (sustainDestination != 0 && d[sustainDestination] != sustainModulation.getTargetValue())
            return false;
    }

    const int current = getState();
    if (current == idle)
        return true;
    // The level must already equal what the next sample would compute, so parking repeats exactly
    // what process would have produced.
    return current == running && generator.getSegmentIndex() == sustainSegment && generator.getLength() < 0.0f
        && level == (float) (sustainLevel.getTargetValue() + sustainModulation.getTargetValue());
}

//==============================================================================
Envelope_generator::SegmentList Envelope_generator::getSegments() const
{
    SegmentList copy;
    copy.reserve ((size_t) numSegments); // allocate before the lock, not under it
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        copy.assign (shared.begin(), shared.end());
    }
    // The time setters don't touch the shared list's lengths, so the copy gets them from the
    // current times, in samples.
    copy[attackSegment].lengthSamples = segmentLength (attackSegment);
    copy[decaySegment].lengthSamples = segmentLength (decaySegment);
    copy[sustainSegment].lengthSamples = -1.0f;
    copy[releaseSegment].lengthSamples = segmentLength (releaseSegment);
    return copy;
}

void Envelope_generator::setParameter (juce::RangedAudioParameter* parameter, float normalised)
{
    // A NaN or infinite position becomes 0 and the rest is clamped to 0 to 1. A changed value
    // comes back through parameterChanged, which stores it in the engine.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, std::isfinite (normalised) ? normalised : 0.0f));
}

bool Envelope_generator::setSegments (const SegmentList& list, int editorWidth, double curveSampleRate)
{
    // The setters write entries 0 to 3, and presets and curve files reach here: short lists and
    // non-finite values keep the curve as it is.
    if (list.size() < (size_t) numSegments || ! MultiSegmentEnvelopeGenerator::isPlayable (list))
        return false;

    // Prepared outside the lock: the first four segments, with the lengths and levels the current
    // settings give, so the audio thread never plays pixel or foreign-rate lengths.
    SegmentList next (list.begin(), list.begin() + numSegments);
    // The list's own sustain is saved before the current one overwrites it in the copy; it reaches
    // the engine later through setSustain.
    const float sustain = next[sustainSegment].initialValue;
    next[attackSegment].lengthSamples = timeLength (attackTime.load(), attackFactor.load());
    next[decaySegment].lengthSamples = timeLength (decayTime.load(), decayFactor.load());
    next[releaseSegment].lengthSamples = timeLength (releaseTime.load(), releaseFactor.load());
    const float currentSustain = (float) sustainTarget.load();
    next[decaySegment].finalValue = currentSustain;
    next[sustainSegment].initialValue = next[sustainSegment].finalValue = currentSustain;
    next[sustainSegment].lengthSamples = -1.0f;
    next[releaseSegment].initialValue = currentSustain;

    float attackValue = 0.0f, decayValue = 0.0f, sustainValue = sustain, releaseValue = 0.0f;
    if (editorWidth >= 1)
    {
        // From an editor the lengths are pixels: at a width of 400 the full share is 98 pixels, so
        // a 49 pixel attack sets its knob to 0.5.
        const float w = (float) editorWidth * editorShare;
        attackValue = list[attackSegment].lengthSamples / w;
        decayValue = list[decaySegment].lengthSamples / w;
        releaseValue = list[releaseSegment].lengthSamples / w;
    }
    else
    {
        // Without an editor the lengths are samples at the curve's rate, or at the current rate if
        // that one is unusable: 4800 samples at 48000 Hz become 100 ms.
        const double rate = curveSampleRate > 0.0 && std::isfinite (curveSampleRate) ? curveSampleRate : sampleRate;
        const auto toValue = [rate] (juce::RangedAudioParameter* p, float samples) {
            const float ms = (float) (samples / rate * 1000.0);
            return p != nullptr ? p->convertTo0to1 (ms) : timeRange().convertTo0to1 (juce::jlimit (0.0f, 30000.0f, ms));
        };
        attackValue = toValue (attackParameter, list[attackSegment].lengthSamples);
        decayValue = toValue (decayParameter, list[decaySegment].lengthSamples);
        releaseValue = toValue (releaseParameter, list[releaseSegment].lengthSamples);
    }

    {
        // Both lists hold four entries, so this copies in place and the lock is held only briefly;
        // meanwhile the audio thread puts its update off to the next sample.
        const juce::SpinLock::ScopedLockType guard (lock);
        std::copy (next.begin(), next.end(), shared.begin());
    }
    // The running segment goes on with the levels it started with, in the new shape.
    mark (curveChanged);

    if (editorWidth >= 1)
        setSustain ((double) sustainValue);

    setParameter (attackParameter, attackValue);
    setParameter (decayParameter, decayValue);
    setParameter (sustainParameter, sustainParameter != nullptr ? sustainParameter->convertTo0to1 (sustainValue) : 0.0f);
    setParameter (releaseParameter, releaseValue);

    // A parameter that already had its value reports no change: the times and levels are
    // applied here as well, so the list always ends up as the parameters dictate.
    const auto msOf = [] (juce::RangedAudioParameter* p, float v) {
        return (double) (p != nullptr ? p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)) : timeRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)));
    };
    // Without parameters no callback delivers the times, so they are set here, limited to 30000 ms
    // by the clamp.
    if (attackParameter == nullptr)
    {
        setAttack (msOf (nullptr, attackValue));
        setDecay (msOf (nullptr, decayValue));
        setRelease (msOf (nullptr, releaseValue));
    }
    else
    {
        updateSegmentTimes();
    }
    // The level is read back from the parameter because it may have been snapped: with the step of
    // 1/128 declared above, 0.7 becomes 90/128, or 0.703125, and the engine then matches the knob.
    setSustain (sustainParameter != nullptr ? (double) sustainParameter->convertFrom0to1 (sustainParameter->getValue()) : (double) sustainValue);
    return true;
}
} // namespace quarn
