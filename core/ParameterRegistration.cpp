#include "core/ParameterRegistration.h"

#include "core/NumberText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace quarn
{
namespace
{
    constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
} // namespace

float textToFloat (const juce::String& text)
{
    return static_cast<float> (readNumberOr (text, static_cast<double> (noValue)));
}

float textToDecibels (const juce::String& text, float minusInfinityLevel)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " ", "");

    if (tokens.size() == 2)
    {
        if (tokens[0] == "-INF")
            return minusInfinityLevel;

        const auto value = textToFloat (tokens[0]);
        return std::isfinite (value) ? value : noValue;
    }

    // Any other shape is a bare number, taken as a linear gain. Read as a float like every other
    // parameter text, so a text that overflows a float holds no value here either.
    const auto gain = textToFloat (text);
    if (! std::isfinite (gain))
        return noValue;

    if (gain > 0.0f)
        return static_cast<float> (std::max (20.0 * std::log10 (static_cast<double> (gain)), static_cast<double> (minusInfinityDb)));

    return minusInfinityDb;
}

namespace TextConversions
{
    juce::String decibelText (float value)
    {
        return juce::Decibels::toString (value, 2, minusInfinityDb, true, {});
    }

    juce::String choiceText (const ChoiceList& list, float value, ChoiceOverflow overflow)
    {
        if (list.empty())
            return "empty";

        // Half away from zero; a negative index counts as past the end, as an unsigned index would.
        const auto index = std::round (static_cast<double> (value));
        if (index >= 0.0 && index < static_cast<double> (list.size()))
            return fromUtf8 (list[static_cast<size_t> (index)]);

        return overflow == ChoiceOverflow::lastEntry ? fromUtf8 (list.back()) : juce::String ("empty");
    }

    float choiceValue (const ChoiceList& list, const juce::String& text)
    {
        const auto index = ParameterChoices::indexOfChoice (list, text.toStdString());

        // -1 would select the first entry; "nan" or "inf" typed into a choice keeps the choice.
        if (index < 0 && ! std::isfinite (textToFloat (text)))
            return noValue;

        return static_cast<float> (index);
    }

    juce::String twoDecimalText (float value) { return juce::String (value, 2); }

    juce::String plainNumberText (float value) { return juce::String (value); }

    juce::String integerText (float value) { return juce::String (static_cast<int> (value)); }

    // Adding 0 turns a rounded -0 into 0, so no "-0" appears.
    juce::String roundedText (float value) { return plainNumberText (std::round (value) + 0.0f); }

    float numberValue (const juce::String& text) { return textToFloat (text); }

    ValueTextConversion decibel()
    {
        return { decibelText, [] (const juce::String& text) { return textToDecibels (text, minusInfinityDb); } };
    }

    ValueTextConversion choice (ChoiceListRef list, ChoiceOverflow overflow)
    {
        return { [list, overflow] (float value) { return choiceText (*list.snapshot(), value, overflow); },
                 [list, overflow] (const juce::String& text) {
                     // "empty" is this choice's own text for no entry (a preset using fewer than
                     // four sources): it reads back as past the list, the framework clamping it to
                     // the top of the range.
                     if (overflow == ChoiceOverflow::empty && text == "empty")
                         return std::numeric_limits<float>::max();
                     return choiceValue (*list.snapshot(), text);
                 },
                 overflow == ChoiceOverflow::lastEntry };
    }

    ValueTextConversion twoDecimal() { return { twoDecimalText, numberValue }; }
    ValueTextConversion plainNumber() { return { plainNumberText, numberValue }; }
    ValueTextConversion integer() { return { integerText, numberValue }; }
    ValueTextConversion rounded() { return { roundedText, numberValue }; }
} // namespace TextConversions

juce::NormalisableRange<float> rangeWithCentre (float start, float end, float interval, float centre)
{
    juce::NormalisableRange<float> range (start, end, interval);
    range.setSkewForCentre (centre);
    return range;
}

juce::NormalisableRange<float> choiceRange (ChoiceListRef list)
{
    // A range needs two distinct ends; no list that a parameter uses is shorter than two entries.
    const auto size = list.size();
    jassert (size >= 2);
    const auto last = static_cast<float> (std::max<size_t> (size, 2) - 1);
    return { 0.0f, last, 1.0f };
}

namespace
{
    // The ids of parameters whose values are a choice list's entries. An id means the same
    // parameter in every instance, so the set only grows.
    struct ChoiceListIds
    {
        std::mutex lock;
        std::set<juce::String> ids;
    };

    ChoiceListIds& choiceListIds()
    {
        static ChoiceListIds registry;
        return registry;
    }
} // namespace

bool isChoiceListParameter (const juce::RangedAudioParameter& parameter)
{
    auto& registry = choiceListIds();
    const std::lock_guard<std::mutex> guard (registry.lock);
    return registry.ids.count (parameter.paramID) > 0;
}

std::unique_ptr<juce::AudioProcessorValueTreeState::Parameter> makeParameter (const ParameterSpec& spec)
{
    using Parameter = juce::AudioProcessorValueTreeState::Parameter;

    // The text-to-value function cannot know the current value on its own; it learns which
    // parameter it belongs to once that exists, and answers that parameter's value for a text
    // that holds no finite number.
    auto owner = std::make_shared<std::atomic<const Parameter*>> (nullptr);

    auto toValue = [convert = spec.text.toValue, owner, fallback = spec.defaultValue] (const juce::String& text)
    {
        const auto value = convert ? convert (text) : textToFloat (text);
        if (std::isfinite (value))
            return value;

        if (const auto* parameter = owner->load())
            return parameter->get();

        return fallback;
    };

    auto toText = [convert = spec.text.toText] (float value, int)
    {
        return convert ? convert (value) : juce::String (value);
    };

    const auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                                .withLabel (spec.label)
                                .withStringFromValueFunction (std::move (toText))
                                .withValueFromStringFunction (std::move (toValue))
                                .withMeta (spec.isMetaParameter)
                                .withAutomatable (spec.isAutomatable)
                                .withDiscrete (false)
                                .withCategory (juce::AudioProcessorParameter::genericParameter)
                                .withBoolean (false);

    if (spec.text.overChoiceList)
    {
        auto& registry = choiceListIds();
        const std::lock_guard<std::mutex> guard (registry.lock);
        registry.ids.insert (spec.id);
    }

    auto parameter = std::make_unique<Parameter> (juce::ParameterID (spec.id, 1), spec.name, spec.range,
                                                  spec.defaultValue, attributes);
    owner->store (parameter.get());
    return parameter;
}

ParameterSpec makeSpec (juce::String id, juce::String name, juce::String label, juce::NormalisableRange<float> range,
                        float defaultValue, ValueTextConversion text)
{
    ParameterSpec s;
    s.id = std::move (id);
    s.name = std::move (name);
    s.label = std::move (label);
    s.range = range;
    s.defaultValue = defaultValue;
    s.text = std::move (text);
    return s;
}

juce::RangedAudioParameter* declareParameter (juce::AudioProcessorValueTreeState& tree, const ParameterSpec& spec)
{
    return tree.createAndAddParameter (makeParameter (spec));
}

void declareUnlessPresent (juce::AudioProcessorValueTreeState& tree, const std::vector<ParameterSpec>& specs,
                           const juce::String& markerId)
{
    if (tree.getParameter (markerId) != nullptr)
        return;

    for (const auto& s : specs)
        declareParameter (tree, s);
}

//==============================================================================
ParameterRegistrar::ParameterRegistrar (juce::AudioProcessorValueTreeState& t) : tree (t) {}

ParameterRegistrar::~ParameterRegistrar()
{
    stopListening();
}

void ParameterRegistrar::registerParameters (const std::vector<ParameterSpec>& specs, Creation creation)
{
    jassert (ids.isEmpty()); // a registrar declares its list once

    for (const auto& spec : specs)
        ids.add (spec.id);

    // Per-voice modules: the first voice creates the parameters, the others only listen.
    const auto create = creation == Creation::always || specs.empty()
                     || tree.getParameter (specs.front().id) == nullptr;

    if (create)
        for (const auto& spec : specs)
            declareParameter (tree, spec);

    // The engine has its state before the tree ever reports a value.
    for (const auto& spec : specs)
        parameterChanged (spec.id, spec.initialEngineValue());

    for (const auto& id : ids)
        tree.addParameterListener (id, this);

    listening = true;
}

int ParameterRegistrar::indexOfId (const juce::String& id) const noexcept
{
    for (int i = 0; i < ids.size(); ++i)
        if (ids.getReference (i) == id)
            return i;

    return -1;
}

void ParameterRegistrar::stopListening()
{
    if (! listening)
        return;

    for (const auto& id : ids)
        tree.removeParameterListener (id, this);

    listening = false;
}
void keepOutOfHistory (juce::AudioProcessorValueTreeState& tree, const juce::RangedAudioParameter& parameter)
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    auto child = tree.state.getChildWithProperty (idProperty, parameter.paramID);
    if (child.isValid())
        child.setProperty (valueProperty, parameter.convertFrom0to1 (parameter.getValue()), nullptr);
}

} // namespace quarn
