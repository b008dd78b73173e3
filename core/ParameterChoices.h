#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace quarn
{
using ChoiceList = std::vector<std::string>;

// A whole list as one reader sees it; a rebuild publishes a new list and never touches this one.
using ChoiceSnapshot = std::shared_ptr<const ChoiceList>;

// A list rebuilt at run time on the message thread while host threads convert parameter texts
// with it. Each rebuild publishes a complete immutable list; readers hold the snapshot they took.
class DynamicChoiceList
{
public:
    constexpr DynamicChoiceList() noexcept = default;

    // Never null: an empty list until the first publish.
    ChoiceSnapshot snapshot() const;
    size_t size() const { return snapshot()->size(); }

    // Message thread only.
    void publish (ChoiceList entries);

private:
    ChoiceSnapshot current;

    JUCE_DECLARE_NON_COPYABLE (DynamicChoiceList)
};

// Names the list a choice conversion reads at the time of each call: a fixed list or a run-time one.
class ChoiceListRef
{
public:
    ChoiceListRef (const ChoiceList& fixedList) noexcept : fixed (&fixedList) {}
    ChoiceListRef (const DynamicChoiceList& runTimeList) noexcept : dynamic (&runTimeList) {}
    ChoiceListRef (ChoiceList&&) = delete; // the list must outlive every conversion that reads it

    // For a fixed list a non-owning pointer (no allocation, no reference count).
    ChoiceSnapshot snapshot() const;
    size_t size() const { return fixed != nullptr ? fixed->size() : dynamic->size(); }

private:
    const ChoiceList* fixed = nullptr;
    const DynamicChoiceList* dynamic = nullptr;
};

namespace ParameterChoices
{
    // Fixed lists, built during static initialisation and never changed afterwards; any thread
    // may read them. Presets store these texts, so every entry stays exactly as it is, typos
    // included. Do not read them from other static initialisers.
    extern const ChoiceList polyphonyChoices;
    extern const ChoiceList midiModeChoices;
    extern const ChoiceList normalCrossChoices;
    extern const ChoiceList delaySyncChoices;
    extern const ChoiceList rateSyncChoices;
    extern const ChoiceList arpDirectionChoices;
    extern const ChoiceList arpOctaveChoices;
    extern const ChoiceList scaleNameChoices;
    extern const ChoiceList arpDivisionChoices;
    extern const ChoiceList arpRatchetChoices;
    extern const ChoiceList latchChoices;
    extern const ChoiceList distortionModeChoices;
    extern const ChoiceList bitDepthChoices;
    extern const ChoiceList sampleRateChoices;
    extern const ChoiceList offOnChoices;
    extern const ChoiceList morphModeChoices;
    extern const DynamicChoiceList& fretlessScaleChoices; // run-time: the keyboard's 90 scales
    extern const ChoiceList noteNameChoices;
    extern const ChoiceList modSourceNames;
    extern const ChoiceList modSourceShortNames;
    extern const ChoiceList modDestinationChoices;
    extern const DynamicChoiceList& sourceModelChoices; // run-time: every source file of the library

    // Index of the first entry equal to text (exact, case-sensitive), or -1 after writing
    // "value not found '<text>'" as one line to the standard error stream.
    std::int64_t indexOfChoice (const ChoiceList& list, const std::string& text);

    // value limited to lower..upper, in single precision.
    float clampFloat (float value, float lower, float upper) noexcept;

    // At or below floor the floor text ("-INF" when it is empty); otherwise "+" for values >= 0,
    // the value with the given decimals (a whole number when decimals <= 0), then " dB" when asked.
    juce::String decibelsToText (float valueDb, int decimals, float floor, bool withSuffix, const juce::String& floorText);

    // A source file that moved to another entry: the slots that played it follow it.
    struct SourceRename
    {
        std::string from, to; // "/sources/Old", "/sources/New"
    };

    // Refills fretlessScaleChoices and sourceModelChoices (the sources with a fresh scan). Shared
    // by every processor instance of the module; every tree registered below keeps each slot on
    // the source it plays (restoreSourceSlots), a renamed source's slots on its new entry. Off the
    // message thread the lists are refilled at once and the slots are set on the message thread.
    void rebuildDynamicChoiceLists (const std::optional<SourceRename>& renamed = std::nullopt);

    //==============================================================================
    // The content library's source files, in the library's order. The content library installs
    // its getAllSources here; until one is installed the library has no sources.
    using SourceFileProvider = std::function<juce::Array<juce::File> (bool rescan)>;

    // Message thread. An empty function removes the provider.
    void setSourceFileProvider (SourceFileProvider provider);

    // The provider's answer, or an empty list without one.
    juce::Array<juce::File> getSourceFiles (bool rescan);

    // The entry's index in sourceModelChoices now, or -1, without the line indexOfChoice writes.
    std::int64_t indexOfSource (const std::string& entry);

    // A source file's entry in sourceModelChoices: "/" + its folder's name + "/" + its name
    // without the last extension ("/Synth/Sine" for a factory source, "/sources/X" for a user one).
    std::string sourceChoiceText (const juce::File& sourceFile);

    //==============================================================================
    // A rebuild of the source list changes which source an index names. The source slots are
    // kept by text instead: remember each slot's text before the rebuild, restore after it.
    inline constexpr std::array<const char*, 4> sourceSlotIds { "model1", "model2", "model3", "model4" };

    // Per slot the source text it plays, or nothing when the slot is absent or names no source.
    using SourceSlotTexts = std::array<std::optional<std::string>, 4>;

    SourceSlotTexts rememberSourceSlots (const juce::AudioProcessorValueTreeState& tree);

    // Sets each remembered slot, with the host told but with no gesture and no undo step, to its
    // text's index in the current list. A slot whose source is gone goes to "/Synth/Sine", or to
    // the top of its range ("empty") when the list has no sine. Slots already at the right index
    // are not touched. Message thread.
    void restoreSourceSlots (juce::AudioProcessorValueTreeState& tree, const SourceSlotTexts& texts);

    // The trees whose slots every rebuild keeps: each processor's, from after its parameters are
    // declared until its destruction begins. Any thread. slotsRestored is called on the message
    // thread after each restore of the tree: a renamed source's slot may keep its index and so
    // tell its listeners nothing, while the path it names has changed.
    void addSourceSlotOwner (juce::AudioProcessorValueTreeState& tree, std::function<void()> slotsRestored = {});
    void removeSourceSlotOwner (juce::AudioProcessorValueTreeState& tree);
} // namespace ParameterChoices
} // namespace quarn
