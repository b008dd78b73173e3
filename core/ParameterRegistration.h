#pragma once

#include "core/ParameterChoices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quarn
{
// The floor of every decibel parameter: at or below it the level is silence and reads "-INF dB".
inline constexpr float minusInfinityDb = -100.0f;

// The number at the start of a parameter text as a float; NaN when it holds no finite number
// (which a parameter takes as "keep the current value"), 0 when it starts with no number.
float textToFloat (const juce::String& text);

// Reads a decibel text back: "-6.00 dB" and "-INF dB" as written, a bare number as a linear gain
// ("0.5" is -6.0206 dB). NaN when the number in the text is not finite ("nan dB", "inf", "1e999"),
// which a parameter takes as "keep the current value".
float textToDecibels (const juce::String& text, float minusInfinityLevel);

// The two directions of a parameter's value text. Text-to-value answers a plain value; the
// framework clamps it into the range. A non-finite answer means the text holds no usable value:
// the parameter then keeps its current value instead of passing NaN or infinity to the engine.
struct ValueTextConversion
{
    std::function<juce::String (float)> toText;
    std::function<float (const juce::String&)> toValue;
    // The values are the entries of a choice list, its last entry being the range end.
    bool overChoiceList = false;
};

// What a choice text shows for an index past the end of its list.
enum class ChoiceOverflow
{
    lastEntry, // the last entry (choices whose range follows their list)
    empty      // "empty", as with no entries (source slots, whose range outlives the list)
};

namespace TextConversions
{
    // "+0.00 dB", "-6.00 dB", "-INF dB" at or below the floor.
    juce::String decibelText (float value);

    // The entry at the value rounded half away from zero; "empty" for an empty list.
    juce::String choiceText (const ChoiceList& list, float value, ChoiceOverflow overflow = ChoiceOverflow::lastEntry);
    // The index of the entry equal to text, or -1 (reported by indexOfChoice); NaN for a text
    // that names no entry and reads as a non-finite number.
    float choiceValue (const ChoiceList& list, const juce::String& text);

    juce::String twoDecimalText (float value);  // "0.25", "-1.00"
    juce::String plainNumberText (float value); // "48", "-7"
    juce::String integerText (float value);     // truncated toward zero: 120.9 is "120"
    juce::String roundedText (float value);     // half away from zero: 499.5 is "500"
    float numberValue (const juce::String& text); // leading number, 0 when there is none

    ValueTextConversion decibel();
    ValueTextConversion choice (ChoiceListRef list, ChoiceOverflow overflow = ChoiceOverflow::lastEntry);
    ValueTextConversion twoDecimal();
    ValueTextConversion plainNumber();
    ValueTextConversion integer();
    ValueTextConversion rounded();
} // namespace TextConversions

// Linear range with the skew that puts centre at the middle of the normalised travel.
juce::NormalisableRange<float> rangeWithCentre (float start, float end, float interval, float centre);

// 0 .. size - 1 in steps of 1, the size taken now; a later change of the list keeps the range.
juce::NormalisableRange<float> choiceRange (ChoiceListRef list);

// One parameter as a registrar declares it.
struct ParameterSpec
{
    juce::String id {};    // key in the tree and in preset files
    juce::String name {};  // shown by hosts
    juce::String label {}; // unit shown by hosts, mostly empty
    juce::NormalisableRange<float> range {};
    float defaultValue = 0.0f; // plain value
    ValueTextConversion text {};
    bool isAutomatable = true;
    bool isMetaParameter = false;
    // The engine value pushed before listening starts; the default when not given.
    std::optional<float> initialValue {};

    float initialEngineValue() const { return initialValue.value_or (defaultValue); }
};

// A spec with the usual fields; automatable, not meta, and starting the engine at its default.
ParameterSpec makeSpec (juce::String id, juce::String name, juce::String label, juce::NormalisableRange<float> range,
                        float defaultValue, ValueTextConversion text);

// The parameter object for spec (version hint 1, not discrete, not boolean, generic category).
// A text that yields no finite value leaves the parameter at its current value.
std::unique_ptr<juce::AudioProcessorValueTreeState::Parameter> makeParameter (const ParameterSpec& spec);

// True for a parameter made from a spec whose values are the entries of a choice list (a range
// 0 .. size - 1): stepping controls then reach the range end itself.
bool isChoiceListParameter (const juce::RangedAudioParameter& parameter);

// Adds the parameter to the tree; null when the id is registered already (the first one stays).
juce::RangedAudioParameter* declareParameter (juce::AudioProcessorValueTreeState& tree, const ParameterSpec& spec);

// Makes the tree's undo-managed copy of the parameter agree with its value now, so that the
// tree's next flush records nothing for it: a change made for the user, not by them.
void keepOutOfHistory (juce::AudioProcessorValueTreeState& tree, const juce::RangedAudioParameter& parameter);

// Declares every spec in order unless the tree already has markerId: the first instance of a
// per-voice module creates the parameters, the others only listen.
void declareUnlessPresent (juce::AudioProcessorValueTreeState& tree, const std::vector<ParameterSpec>& specs,
                           const juce::String& markerId);

// Base of every module that owns parameters. The module hands its declaration list to
// registerParameters once; the registrar keeps the ids, creates the parameters in list order
// (the host's order), pushes each initial engine value through the module's own
// parameterChanged, then listens to every id until it is destroyed.
//
//   class Lfo : public ParameterRegistrar
//   {
//       void init_parameters() { registerParameters (specsFor (prefix), Creation::unlessFirstIdPresent); }
//       void parameterChanged (const juce::String& id, float value) override
//       {
//           switch (indexOfId (id)) { case rateIndex: ...; }
//       }
//   };
class ParameterRegistrar : public juce::AudioProcessorValueTreeState::Listener
{
public:
    enum class Creation
    {
        always,              // modules that exist once (core, effects)
        unlessFirstIdPresent // per-voice modules and the arpeggiator: the first instance creates
    };

    ~ParameterRegistrar() override;

    const juce::StringArray& getIds() const noexcept { return ids; }

protected:
    explicit ParameterRegistrar (juce::AudioProcessorValueTreeState& tree);

    // Once per registrar, on the message thread.
    void registerParameters (const std::vector<ParameterSpec>& specs, Creation creation);

    // Position of the first stored id equal to id (declaration order), or -1.
    int indexOfId (const juce::String& id) const noexcept;

    // Removes every listener. The destructor does it too, but a module whose handler touches its
    // own members should call it first in its own destructor, before those members go.
    void stopListening();

    juce::AudioProcessorValueTreeState& tree;

private:
    juce::StringArray ids;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (ParameterRegistrar)
};
} // namespace quarn
