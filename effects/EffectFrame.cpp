/*
 * Connects an effect's parameter table to the host and keeps its smoothers in step.
 * init_parameters turns each table row into an id, a range and a conversion cache slot under one
 * shared index; parameterChanged maps an id back to that index for changeParameter, and the
 * conversion helpers use the same index. Smoothers are registered with watch, placed at their
 * targets by prepareSmoothers, and then queried by controlsSettled and modulationAtRest so the
 * audio loop knows when stepping can stop. Watching must therefore come before preparing, and
 * registration before any conversion.
 */
#include "effects/EffectFrame.h"

#include <cmath>
#include <limits>

namespace quarn
{
// The registrar wants its tree at construction, while the rack's effects are built before the
// tree is known; this link is made at registration and hands every change to its effect.
class EffectFrame::Listener final : public ParameterRegistrar
{
public:
    Listener (juce::AudioProcessorValueTreeState& parameterTree, EffectFrame& effect) : ParameterRegistrar (parameterTree), owner (effect) {}

    void declare (const std::vector<ParameterSpec>& specs) { registerParameters (specs, Creation::always); }
    void detach() { stopListening(); }

    void parameterChanged (const juce::String& id, float value) override { owner.parameterChanged (id, value); }

private:
    EffectFrame& owner;
};

ParameterSpec EffectParameter::toSpec (const juce::String& prefix) const
{
    return makeSpec (prefix + suffix, prefix + displaySuffix, label, range, defaultValue, text);
}

EffectFrame::EffectFrame() = default;

EffectFrame::~EffectFrame()
{
    // The derived part is already gone here, so a change arriving now would end in the pure
    // virtual changeParameter. Derived destructors detach earlier; this repeats it, so detaching
    // twice has to be harmless.
    stopListening();
}

void EffectFrame::stopListening()
{
    // There is no listener before registration or when the effect was set up without a tree.
    if (listener != nullptr)
        listener->detach();
}

void EffectFrame::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap&, const juce::String& prefix)
{
    jassert (ids.isEmpty()); // once per effect

    const auto table = parameterTable();

    std::vector<ParameterSpec> specs;
    specs.reserve (table.size());
    for (const auto& row : table)
    {
        specs.push_back (row.toSpec (prefix));

        // Ids and ranges have to be complete before either branch below pushes a value, because
        // parameterChanged finds the row through ids.
        ids.add (specs.back().id);
        ranges.push_back (row.range);
    }

    parameters.assign (specs.size(), nullptr);
    // NaN compares unequal to every number, so the first conversion of each parameter is computed
    // and not taken from the empty cache.
    convertedFrom.assign (specs.size(), std::numeric_limits<float>::quiet_NaN());
    converted.assign (specs.size(), 0.0);

    // Without a tree the effect still receives its defaults, while getParameter keeps returning
    // null for each index.
    if (tree == nullptr)
    {
        for (const auto& spec : specs)
            parameterChanged (spec.id, spec.initialEngineValue());
        return;
    }

    listener = std::make_unique<Listener> (*tree, *this);
    listener->declare (specs);

    // Looked up by id: a parameter registered before us is the one the host drives.
    for (size_t i = 0; i < specs.size(); ++i)
        parameters[i] = dynamic_cast<juce::RangedAudioParameter*> (tree->getParameter (specs[i].id));
}

void EffectFrame::parameterChanged (const juce::String& id, float value)
{
    const int index = ids.indexOf (id);
    if (index >= 0)
        changeParameter (index, value);
}

juce::RangedAudioParameter* EffectFrame::getParameter (int index) const noexcept
{
    return index >= 0 && index < (int) parameters.size() ? parameters[(size_t) index] : nullptr;
}

int EffectFrame::rampLengthFor (double sampleRate, int blockSize) noexcept
{
    // The negated comparison also catches a NaN rate. A length of 0 makes the smoothers jump to
    // their targets.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || blockSize <= 0)
        return 0;

    return (int) std::floor (((double) blockSize / sampleRate) * sampleRate);
}

void EffectFrame::watch (TargetSmoother& smoother)
{
    // Only the address is kept, so a watched smoother must stay in place as long as the frame uses
    // it.
    jassert (numTargetSmoothers < (int) targetSmoothers.size());
    targetSmoothers[(size_t) numTargetSmoothers++] = &smoother;
}

void EffectFrame::watch (LinearSmoother<double>& smoother, int destination)
{
    jassert (numModulationSmoothers < (int) modulationSmoothers.size());
    // Smoother and destination share one index; modulationAtRest relies on that pairing.
    modulationDestinations[(size_t) numModulationSmoothers] = destination;
    modulationSmoothers[(size_t) numModulationSmoothers++] = &smoother;
}

bool EffectFrame::controlsSettled() const noexcept
{
    for (int i = 0; i < numTargetSmoothers; ++i)
    {
        const auto* t = targetSmoothers[(size_t) i];
        // A request from another thread may not have reached the ramp yet, so an idle ramp alone
        // does not prove that the control is settled.
        if (t->getRamp().isSmoothing() || ! approximatelyEqual (t->getRequestedTarget(), t->getRamp().getTargetValue()))
            return false;
    }
    for (int i = 0; i < numModulationSmoothers; ++i)
        if (modulationSmoothers[(size_t) i]->isSmoothing())
            return false;
    return true;
}

bool EffectFrame::modulationAtRest() const noexcept
{
    // The same tests as the smoothers' own: a target approximately equal to the present one is
    // ignored.
    if (! controlsSettled())
        return false;
    if (modulationSource == nullptr)
        return true;
    for (int i = 0; i < numModulationSmoothers; ++i)
        if (! approximatelyEqual (modulationSource->destinations[(size_t) modulationDestinations[(size_t) i]],
                                  modulationSmoothers[(size_t) i]->getTargetValue()))
            return false;
    return true;
}

void EffectFrame::prepareSmoothers (double sampleRate, int blockSize) noexcept
{
    const int ramp = rampLengthFor (sampleRate, blockSize);

    for (int i = 0; i < numTargetSmoothers; ++i)
        targetSmoothers[(size_t) i]->prepare (ramp);

    for (int i = 0; i < numModulationSmoothers; ++i)
    {
        auto& s = *modulationSmoothers[(size_t) i];
        s.setRampLength (ramp);
        // Changing the ramp length leaves a ramp in progress running at its old step, so it is cut
        // short by jumping to its target.
        s.setCurrentAndTargetValue (s.getTargetValue());
    }
}

double EffectFrame::convertedModulation (int parameterIndex, double value, double modulation) const noexcept
{
    const auto& range = ranges[(size_t) parameterIndex];
    const auto m = juce::jlimit (0.0f, 1.0f, (float) modulation);
    auto& from = convertedFrom[(size_t) parameterIndex];
    auto& to = converted[(size_t) parameterIndex];
    // An unchanged modulation reuses the last result. In a linear range 0..10 with interval 1, a
    // modulation of 0.26 maps to 2.6 and snaps to 3, so a value of 4 becomes 7. The cache is
    // written from a const method, so two threads must not convert the same parameter at once.
    if (m != from)
    {
        from = m;
        to = (double) range.snapToLegalValue (range.convertFrom0to1 (m));
    }
    return value + to;
}

double EffectFrame::convertedModulationLimited (int parameterIndex, double value, double modulation) const noexcept
{
    const auto& range = ranges[(size_t) parameterIndex];
    const auto sum = convertedModulation (parameterIndex, value, modulation);
    // The sum can pass the range even though both parts lie inside it: in 0..10, 8 plus a
    // converted 3 gives 11 and is held at 10.
    return juce::jlimit ((double) range.start, (double) std::max (range.end, range.start), sum);
}
} // namespace quarn
