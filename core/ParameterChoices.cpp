#include "core/ParameterChoices.h"

#include "core/ParameterRegistration.h"
#include "keyboard/FretlessScale.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>

namespace quarn
{
ChoiceSnapshot DynamicChoiceList::snapshot() const
{
    if (auto list = std::atomic_load (&current))
        return list;

    static const ChoiceList none;
    return ChoiceSnapshot (ChoiceSnapshot(), &none);
}

void DynamicChoiceList::publish (ChoiceList entries)
{
    std::atomic_store (&current, ChoiceSnapshot (std::make_shared<const ChoiceList> (std::move (entries))));
}

ChoiceSnapshot ChoiceListRef::snapshot() const
{
    if (fixed != nullptr)
        return ChoiceSnapshot (ChoiceSnapshot(), fixed);

    return dynamic->snapshot();
}

namespace ParameterChoices
{
    const ChoiceList polyphonyChoices {
        "mono", "poly"
    };

    const ChoiceList midiModeChoices {
        "MIDI", "MPE"
    };

    const ChoiceList normalCrossChoices {
        "Normal", "Cross"
    };

    const ChoiceList delaySyncChoices {
        "1/16.", "1/16", "1/8.", "1/16T", "1/8", "1/4.", "1/8T", "1/4", "1/2.", "1/4T", "1/2", "1/1.",
        "1/2T", "1/1", "2/1.", "1/1T", "2/1", "2/1T"
    };

    const ChoiceList rateSyncChoices {
        "2/1T", "2/1", "1/1T", "2/1.", "1/1", "1/2T", "1/1.", "1/2", "1/4T", "1/2.", "1/4", "1/8T",
        "1/4.", "1/8", "1/16T", "1/8.", "1/16", "1/16."
    };

    const ChoiceList arpDirectionChoices {
        "Up", "Down", "Up/Down", "Random", "Played", "Chord"
    };

    const ChoiceList arpOctaveChoices {
        "1 OCT", "2 OCT", "3 OCT", "4 OCT"
    };

    const ChoiceList scaleNameChoices {
        "Chromatic", "Ionian", "Dorian", "Phryigan", "Lydian", "Mixolydian", "Aeolian", "Locrian",
        "Blues major", "Blues minor", "Pentatonic major", "Pentatonic minor", "Bhairav", "Shri",
        "Rupavati", "Todi", "Rageshri", "Kaafi", "Megh", "Malkauns", "Deepak", "Folk", "Japanese",
        "Gamelan", "Whole tone"
    };

    const ChoiceList arpDivisionChoices {
        "1/32", "1/24", "1/16", "1/12", "1/8", "1/6", "1/4", "1/3", "3/8", "1/2", "2/3", "3/4", "1/1",
        "3/2", "2/1"
    };

    const ChoiceList arpRatchetChoices {
        "0", "2", "3", "4", "5", "6", "7", "8"
    };

    const ChoiceList latchChoices {
        "Lat Off", "Lat On"
    };

    const ChoiceList distortionModeChoices {
        "Soft Clip", "Digital", "Distortion 1", "Distortion 2", "Hack", "Decimate", "Bit Saturator",
        "WS Arctan", "WS Asym", "WS Asym2", "WS Pow", "WS Pow2", "WS Sine", "WS Quantize", "WS Zigzag",
        "WS Limiter", "WS Up Lim", "WS Low Lim", "WS Inv Lim", "WS Clip", "WS Sigmoid"
    };

    const ChoiceList bitDepthChoices {
        "2bit", "3bit", "4bit", "6bit", "8bit", "12bit", "16bit"
    };

    const ChoiceList sampleRateChoices {
        "4K", "8K", "16K", "24K", "32K", "48K", "96K"
    };

    const ChoiceList offOnChoices {
        "Off", "On"
    };

    const ChoiceList morphModeChoices {
        "Off", "On", "TwoWay", "Single"
    };

    namespace
    {
        DynamicChoiceList scaleList;
        DynamicChoiceList sourceList;

        std::mutex providerLock;
        SourceFileProvider sourceProvider;
    } // namespace

    const DynamicChoiceList& fretlessScaleChoices = scaleList;

    const ChoiceList noteNameChoices {
        "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"
    };

    const ChoiceList modSourceNames {
        "LFO1", "LFO2", "LFO3", "LFO4", "EG1", "EG2", "EG3", "EG4", "Random", "MIDI Note", "Velocity",
        "Release Velocity", "Channel Pressure", "Aftertouch", "Mod Wheel CC1", "Volume CC7",
        "Expression CC11", "Slide CC74", "CC1", "CC2", "CC3", "CC4", "Pitch Bend"
    };

    const ChoiceList modSourceShortNames {
        "LFO 1", "LFO 2", "LFO 3", "LFO 4", "EG 1", "EG 2", "EG 3", "EG 4", "RAND", "NOTE", "VEL",
        "R.VEL", "PRES", "AT", "MW", "VOL", "EXPR", "SLIDE", "CC14", "CC15", "CC16", "CC17", "PB"
    };

    const ChoiceList modDestinationChoices {
        "None", "LFO1 Rate", "LFO1 PW", "LFO1 Shape", "LFO2 Rate", "LFO2 PW", "LFO2 Shape",
        "LFO3 Rate", "LFO3 PW", "LFO3 Shape", "LFO4 Rate", "LFO4 PW", "LFO4 Shape", "EG1 Attack",
        "EG1 Decay", "EG1 Sustain", "EG1 Release", "EG2 Attack", "EG2 Decay", "EG2 Sustain",
        "EG2 Release", "EG3 Attack", "EG3 Decay", "EG3 Sustain", "EG3 Release", "EG4 Attack",
        "EG4 Decay", "EG4 Sustain", "EG4 Release", "Morph Vector X", "Morph Vector Y", "Pitch",
        "Source A Vol", "Source D Vol", "Source B Vol", "Source C Vol", "Filter Multi",
        "Filter Cutoff", "Filter Resonance", "VCA Lev", "VCA Pan", "Dist Mix", "Dist Overdrive",
        "Dist Saturation", "Dist Gain", "Chorus Mix", "Chorus Rate", "Chorus Depth",
        "Chorus Cross Mix", "Chorus Hi Cut", "Chorus Level", "Delay Mix", "Delay Left, Time",
        "Delay Right Time", "Delay Feedback", "Reverb Mix", "Reverb Low Cut", "Reverb Width",
        "Arp Tune", "Arp Velocity", "Arp Mod Wheel", "Arp Slide", "Arp Expr"
    };

    const DynamicChoiceList& sourceModelChoices = sourceList;

    float clampFloat (float value, float lower, float upper) noexcept
    {
        return value < lower ? lower : (upper < value ? upper : value);
    }

    juce::String decibelsToText (float valueDb, int decimals, float floor, bool withSuffix, const juce::String& floorText)
    {
        juce::String text;
        if (valueDb <= floor)
            text = floorText.isNotEmpty() ? floorText : juce::String ("-INF");
        else
            text = (valueDb >= 0.0f ? "+" : "") + (decimals <= 0 ? juce::String (juce::roundToInt (valueDb)) : juce::String (valueDb, decimals));
        return withSuffix ? text + " dB" : text;
    }

    std::int64_t indexOfChoice (const ChoiceList& list, const std::string& text)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == text)
                return static_cast<std::int64_t> (i);

        std::cerr << "value not found '" << text << "'" << std::endl;
        return -1;
    }

    void setSourceFileProvider (SourceFileProvider provider)
    {
        const std::lock_guard<std::mutex> guard (providerLock);
        sourceProvider = std::move (provider);
    }

    juce::Array<juce::File> getSourceFiles (bool rescan)
    {
        SourceFileProvider provider;
        {
            const std::lock_guard<std::mutex> guard (providerLock);
            provider = sourceProvider;
        }
        return provider ? provider (rescan) : juce::Array<juce::File>();
    }

    std::string sourceChoiceText (const juce::File& sourceFile)
    {
        // Built with '/' directly rather than from the platform's path text, so the entry is the
        // same on every platform, as the presets that store it expect.
        const auto folder = sourceFile.getParentDirectory().getFileName();
        const auto segment = folder.isEmpty() ? juce::String ("/") : "/" + folder + "/";
        return (segment + sourceFile.getFileNameWithoutExtension()).toStdString();
    }

    namespace
    {
        // The slot's source index as the engine takes it: the plain value truncated.
        std::int64_t slotIndex (const juce::RangedAudioParameter& slot)
        {
            return static_cast<std::int64_t> (slot.convertFrom0to1 (slot.getValue()));
        }

        std::int64_t indexIn (const ChoiceList& list, const std::string& text)
        {
            const auto found = std::find (list.begin(), list.end(), text);
            return found == list.end() ? -1 : static_cast<std::int64_t> (found - list.begin());
        }

        void restoreSlot (juce::AudioProcessorValueTreeState& tree, juce::RangedAudioParameter& parameter, const ChoiceList& list,
                          const std::string& text)
        {
            // A source that is gone must not leave the slot on whatever now sits at its old index.
            const auto top = static_cast<std::int64_t> (parameter.getNormalisableRange().end);
            auto target = indexIn (list, text);
            if (target < 0)
                target = indexIn (list, "/Synth/Sine");
            const auto index = target < 0 ? top : std::min (target, top);

            if (slotIndex (parameter) == index)
                return;

            parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (index)));
            keepOutOfHistory (tree, parameter);
        }

        // A registered tree and, between a rebuild and the restore that follows it, its slots'
        // sources and the indices they had when they were remembered.
        struct SlotOwner
        {
            juce::AudioProcessorValueTreeState* tree = nullptr;
            std::function<void()> slotsRestored;
            SourceSlotTexts kept;
            std::array<std::int64_t, 4> keptIndex {};
            bool pending = false;
        };

        // Recursive: a restore tells the tree's listeners, which may ask for another rebuild.
        juce::CriticalSection ownersLock;
        std::vector<SlotOwner> owners;
        bool restorePosted = false;

        bool onMessageThread()
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            return mm == nullptr || mm->isThisTheMessageThread();
        }

        // Under ownersLock, before the list changes. A slot still pending from a rebuild whose
        // restore has not run yet keeps what it was remembered as then: the list it was read
        // with is gone.
        void keepSlots (SlotOwner& owner, const std::optional<SourceRename>& renamed)
        {
            const auto now = rememberSourceSlots (*owner.tree);
            for (size_t slot = 0; slot < sourceSlotIds.size(); ++slot)
            {
                auto* parameter = owner.tree->getParameter (sourceSlotIds[slot]);
                if (parameter == nullptr)
                    continue;

                const auto index = slotIndex (*parameter);
                if (! owner.pending || owner.keptIndex[slot] != index)
                {
                    owner.kept[slot] = now[slot];
                    owner.keptIndex[slot] = index;
                }

                if (renamed.has_value() && owner.kept[slot] == renamed->from)
                    owner.kept[slot] = renamed->to;
            }
            owner.pending = true;
        }

        // Under ownersLock, on the message thread. A slot set since it was remembered (a state
        // restored meanwhile) holds what it was set to.
        void restoreOwners()
        {
            const auto list = sourceList.snapshot();
            for (auto& owner : owners)
            {
                if (! owner.pending)
                    continue;
                owner.pending = false;

                for (size_t slot = 0; slot < sourceSlotIds.size(); ++slot)
                    if (auto* parameter = owner.tree->getParameter (sourceSlotIds[slot]))
                        if (owner.kept[slot].has_value() && slotIndex (*parameter) == owner.keptIndex[slot])
                            restoreSlot (*owner.tree, *parameter, *list, *owner.kept[slot]);

                if (owner.slotsRestored)
                    owner.slotsRestored();
            }
        }
    } // namespace

    void rebuildDynamicChoiceLists (const std::optional<SourceRename>& renamed)
    {
        // Remembering, refilling and restoring are one step for every other rebuild: a slot read
        // with a list must be remembered before that list is replaced.
        const juce::ScopedLock guard (ownersLock);
        for (auto& owner : owners)
            keepSlots (owner, renamed);

        ChoiceList scales;
        const auto scaleCount = FretlessScale::getScaleCount();
        scales.reserve (static_cast<size_t> (std::max (scaleCount, 0)));
        for (int i = 0; i < scaleCount; ++i)
            scales.push_back (FretlessScale::getScaleName (i));
        scaleList.publish (std::move (scales));

        const auto files = getSourceFiles (true);
        ChoiceList sources;
        sources.reserve (static_cast<size_t> (files.size()));
        for (const auto& file : files)
            sources.push_back (sourceChoiceText (file));
        sourceList.publish (std::move (sources));

        if (onMessageThread())
        {
            restoreOwners();
        }
        else if (! restorePosted)
        {
            restorePosted = true;
            juce::MessageManager::callAsync ([] {
                const juce::ScopedLock later (ownersLock);
                restorePosted = false;
                restoreOwners();
            });
        }
    }

    std::int64_t indexOfSource (const std::string& entry) { return indexIn (*sourceList.snapshot(), entry); }

    void addSourceSlotOwner (juce::AudioProcessorValueTreeState& tree, std::function<void()> slotsRestored)
    {
        const juce::ScopedLock guard (ownersLock);
        SlotOwner owner;
        owner.tree = &tree;
        owner.slotsRestored = std::move (slotsRestored);
        owners.push_back (std::move (owner));
    }

    void removeSourceSlotOwner (juce::AudioProcessorValueTreeState& tree)
    {
        const juce::ScopedLock guard (ownersLock);
        owners.erase (std::remove_if (owners.begin(), owners.end(), [&tree] (const SlotOwner& o) { return o.tree == &tree; }), owners.end());
    }

    SourceSlotTexts rememberSourceSlots (const juce::AudioProcessorValueTreeState& tree)
    {
        SourceSlotTexts texts;
        const auto list = sourceList.snapshot();

        for (size_t slot = 0; slot < sourceSlotIds.size(); ++slot)
        {
            if (auto* parameter = tree.getParameter (sourceSlotIds[slot]))
            {
                const auto index = slotIndex (*parameter);
                if (index >= 0 && index < static_cast<std::int64_t> (list->size()))
                    texts[slot] = (*list)[static_cast<size_t> (index)];
            }
        }
        return texts;
    }

    void restoreSourceSlots (juce::AudioProcessorValueTreeState& tree, const SourceSlotTexts& texts)
    {
        const auto list = sourceList.snapshot();
        for (size_t slot = 0; slot < sourceSlotIds.size(); ++slot)
            if (auto* parameter = tree.getParameter (sourceSlotIds[slot]); parameter != nullptr && texts[slot].has_value())
                restoreSlot (tree, *parameter, *list, *texts[slot]);
    }
} // namespace ParameterChoices
} // namespace quarn
