#include "effects/Shimmer_processor.h"

#include "core/ParameterChoices.h"
#include "effects/ReverbRegistration.h"

namespace quarn
{
namespace
{
    // Order of the engine controls in controlValues.
    enum Control
    {
        position = 0,
        size,
        pitch,
        density,
        texture,
        blend,
        spread,
        feedback,
        reverb
    };
} // namespace

Shimmer_processor::Shimmer_processor()
    : engine (std::make_unique<GranularEngine>()),
      largeBuffer (std::make_unique<std::uint32_t[]> (largeBufferBytes / sizeof (std::uint32_t))),
      smallBuffer (std::make_unique<std::uint32_t[]> (smallBufferBytes / sizeof (std::uint32_t)))
{
    // The modulation smoother keeps a ramp of 0 and is not prepared with the others.
    watch (mix);
    watch (enable);

    engine->init (largeBuffer.get(), largeBufferBytes, smallBuffer.get(), smallBufferBytes);
    engine->setMode (0);
    engine->setChannelCount (1);

    auto& c = engine->controls;
    c.freeze = false;
    c.trigger = true;
    c.gate = true;
    c.reverse = false;

    const float defaults[] = { 0.0f, 0.5f, 0.0f, 0.99f, 0.7f, 0.5f, 0.0f, 0.0f, 0.5f };
    for (size_t i = 0; i < controlValues.size(); ++i)
        controlValues[i].store (defaults[i]);
    pushControls();

    engine->prepare (44100.0f);
    effectiveMix = 0.0;
}

Shimmer_processor::~Shimmer_processor()
{
    stopListening();
}

std::vector<EffectParameter> Shimmer_processor::parameterTable() const
{
    using namespace TextConversions;
    const auto& offOn = ParameterChoices::offOnChoices;
    const juce::NormalisableRange<float> unit { 0.0f, 1.0f, 0.0078125f, 1.0f };

    return {
        { " mix", " Mix", unit, 0.5f, "%", twoDecimal() },
        { " position", " Position", unit, 0.0f, "%", twoDecimal() },
        { " size", " Size", unit, 0.5f, "%", twoDecimal() },
        { " pitch", " Pitch", { -48.0f, 48.0f, 1.0f, 1.0f }, 0.0f, "", twoDecimal() },
        { " density", " Density", unit, 0.99f, "%", twoDecimal() },
        { " texture", " Texture", unit, 0.7f, "%", twoDecimal() },
        { " feedback", " Feedback", unit, 0.0f, "%", twoDecimal() },
        { " blend", " Blend", unit, 0.5f, "%", twoDecimal() },
        { " enable", " Enable", { 0.0f, 1.0f, 1.0f, 1.0f }, 0.0f, "", choice (offOn) },
        { " spread", " Spread", unit, 0.0f, "%", twoDecimal() },
        { " reverb", " Reverb", unit, 0.5f, "%", twoDecimal() },
    };
}

void Shimmer_processor::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers, const juce::String& prefix)
{
    if (tree != nullptr)
    {
        std::vector<ReverbParameterFlags> flags (11);
        flags[enableIndex] = { true, false };
        declareReverbParameters (*tree, prefix, parameterTable(), flags);
    }

    EffectFrame::init_parameters (tree, controllers, prefix);
}

void Shimmer_processor::changeParameter (int index, float value)
{
    const auto control = [this, value] (Control c) { controlValues[(size_t) c].store (value, std::memory_order_relaxed); };

    switch (index)
    {
        case mixIndex: mix.requestTarget (value); break;
        case positionIndex: control (position); break;
        case sizeIndex: control (size); break;
        case pitchIndex: control (pitch); break;
        case densityIndex: control (density); break;
        case textureIndex: control (texture); break;
        case feedbackIndex: control (feedback); break;
        case blendIndex: control (blend); break;
        case enableIndex:
            enabled.store (value >= 0.5f);
            enable.requestTarget (value >= 0.5f ? 1.0 : 0.0);
            break;
        case spreadIndex: control (spread); break;
        case reverbIndex: control (reverb); break;
        default: break;
    }
}

void Shimmer_processor::pushControls() noexcept
{
    auto& c = engine->controls;
    const auto get = [this] (Control k) { return controlValues[(size_t) k].load (std::memory_order_relaxed); };
    c.position = get (position);
    c.size = get (size);
    c.pitch = get (pitch);
    c.density = get (density);
    c.texture = get (texture);
    c.blend = get (blend);
    c.spread = get (spread);
    c.feedback = get (feedback);
    c.reverb = get (reverb);
}

void Shimmer_processor::prepare (double sampleRate, int blockSize)
{
    prepareSmoothers (sampleRate, blockSize);
    engine->prepare ((float) sampleRate);
}

void Shimmer_processor::reset()
{
    engine->reset();
}

void Shimmer_processor::suspend()
{
    enable.requestTarget (0.0);
}

void Shimmer_processor::resume()
{
    engine->reset();
    enable.requestTarget (enabled.load() ? 1.0 : 0.0);
}

void Shimmer_processor::modulationStep() noexcept
{
    double m = mix.getNextValue();
    if (modulationSource != nullptr)
    {
        mixModulation.setTargetValue (modulationSource->destinations[(size_t) mixDestination]);
        m = addedModulation (m, mixModulation.getNextValue());
    }
    effectiveMix = m;
}
} // namespace quarn
