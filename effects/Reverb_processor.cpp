#include "effects/Reverb_processor.h"

#include "core/ParameterChoices.h"
#include "effects/ReverbRegistration.h"

namespace quarn
{
Reverb_processor::Reverb_processor()
{
    for (auto* s : { &mix, &lowCut, &width, &enable })
        watch (*s);
    watch (mixModulation, mixDestination);
    watch (lowCutModulation, lowCutDestination);
    watch (widthModulation, widthDestination);
}

Reverb_processor::~Reverb_processor()
{
    stopListening();
}

std::vector<EffectParameter> Reverb_processor::parameterTable() const
{
    using namespace TextConversions;
    const auto& offOn = ParameterChoices::offOnChoices;
    const juce::NormalisableRange<float> unit { 0.0f, 1.0f, 0.0078125f, 1.0f };

    return {
        { " mix", " Mix", unit, 0.1f, "%", twoDecimal() },
        { " decay", " Decay", unit, 0.7f, "%", twoDecimal() },
        { " predelay", " Pre Delay", unit, 0.0f, "%", twoDecimal() },
        { " lowcut", " Low Cut", unit, 1.0f, "%", twoDecimal() },
        { " width", " Width", unit, 0.5f, "%", twoDecimal() },
        { " enable", " Enable", { 0.0f, 1.0f, 1.0f, 1.0f }, 1.0f, "", choice (offOn) },
    };
}

void Reverb_processor::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers, const juce::String& prefix)
{
    parameterTree = tree;

    if (tree != nullptr)
        declareReverbParameters (*tree, prefix, parameterTable(),
                                 { { true, true }, {}, {}, {}, {}, { true, true } });

    EffectFrame::init_parameters (tree, controllers, prefix);
}

void Reverb_processor::mirror (const char* id, float value)
{
    if (parameterTree == nullptr)
        return;

    if (loadingPreset != nullptr && loadingPreset->load())
        return;

    if (auto* parameter = parameterTree->getParameter (id))
        parameter->setValue (value);
}

void Reverb_processor::mirrorSharedSettings()
{
    if (auto* p = getParameter (mixIndex))
        mirror ("MFX_SHM mix", p->convertFrom0to1 (p->getValue()));
    if (auto* p = getParameter (enableIndex))
        mirror ("MFX_SHM enable", p->convertFrom0to1 (p->getValue()));
}

void Reverb_processor::changeParameter (int index, float value)
{
    switch (index)
    {
        case mixIndex:
            mix.requestTarget (value);
            mirror ("MFX_SHM mix", value);
            break;
        case decayIndex: decayValue.store (value); break;
        case predelayIndex: predelayValue.store (value); break;
        case lowCutIndex: lowCut.requestTarget (value); break;
        case widthIndex: width.requestTarget (value); break;
        case enableIndex:
            enable.requestTarget (value);
            enabled.store (value >= 0.5f);
            mirror ("MFX_SHM enable", value);
            break;
        default: break;
    }
}

void Reverb_processor::applyEnabled() noexcept
{
    const bool on = enabled.load();
    if ((int) on != appliedEnabled)
    {
        appliedEnabled = (int) on;
        network.setEnabled (on);
    }
}

void Reverb_processor::prepare (double sampleRate, int blockSize)
{
    applyEnabled();
    network.prepare (sampleRate);
    prepareSmoothers (sampleRate, blockSize);
}

void Reverb_processor::reset()
{
    network.clear();
}

void Reverb_processor::suspend()
{
    network.clear();
}

void Reverb_processor::resume()
{
    applyEnabled();
    network.restart();
    applyNetworkSettings (decayValue.load(), predelayValue.load(), lowCut.getNextValue());
}

void Reverb_processor::applyNetworkSettings (double decay, double predelay, double lowCutValue) noexcept
{
    if (! (decay == appliedDecay))
        network.setDecay (appliedDecay = decay);
    if (! (predelay == appliedPredelay))
        network.setPredelay (appliedPredelay = predelay);
    if (! (lowCutValue == appliedLowCut))
        network.setLowCut (appliedLowCut = lowCutValue);
}

void Reverb_processor::modulationStep() noexcept
{
    double m = mix.getNextValue();
    double c = lowCut.getNextValue();
    double w = width.getNextValue();

    if (modulationSource != nullptr)
    {
        // Each destination modulates the setting it is named after.
        m = addedModulation (m, stepModulation (mixModulation, mixDestination));
        c = addedModulation (c, stepModulation (lowCutModulation, lowCutDestination));
        w = addedModulation (w, stepModulation (widthModulation, widthDestination));
    }

    effectiveMix = m;
    effectiveLowCut = c;
    effectiveWidth = w;

    applyNetworkSettings (decayValue.load (std::memory_order_relaxed), predelayValue.load (std::memory_order_relaxed), effectiveLowCut);
}
} // namespace quarn
