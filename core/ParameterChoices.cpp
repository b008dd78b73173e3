#include "core/ParameterChoices.h"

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

    void rebuildDynamicChoiceLists()
    {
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
    }

    namespace
    {
        // The slot's source index as the engine takes it: the plain value truncated.
        std::int64_t slotIndex (const juce::RangedAudioParameter& slot)
        {
            return static_cast<std::int64_t> (slot.convertFrom0to1 (slot.getValue()));
        }
    } // namespace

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
        {
            if (! texts[slot].has_value())
                continue;

            auto* parameter = tree.getParameter (sourceSlotIds[slot]);
            if (parameter == nullptr)
                continue;

            // A source that is gone must not leave the slot on whatever now sits at its old index.
            const auto& range = parameter->getNormalisableRange();
            auto target = static_cast<std::int64_t> (range.end);

            const auto found = std::find (list->begin(), list->end(), *texts[slot]);
            if (found != list->end())
                target = std::min (target, static_cast<std::int64_t> (found - list->begin()));

            if (slotIndex (*parameter) != target)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (target)));
        }
    }

    void rebuildDynamicChoiceListsKeepingSourceSlots (juce::AudioProcessorValueTreeState& tree)
    {
        const auto texts = rememberSourceSlots (tree);
        rebuildDynamicChoiceLists();
        restoreSourceSlots (tree, texts);
    }
} // namespace ParameterChoices
} // namespace quarn
