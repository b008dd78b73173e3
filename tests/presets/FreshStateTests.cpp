// A fresh instance's state, saved, restored into another fresh instance and saved again, comes
// back byte for byte: a factory preset written from a fresh instance is what that instance plays.

#include "core/PresetDocument.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock stateOf (TavorineAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The first differing line of two documents, for the failure message.
juce::String firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto lines = [] (const juce::MemoryBlock& block) {
        auto document = PresetDocument::fromBinary (block.getData(), (int) block.getSize());
        return juce::StringArray::fromLines (document != nullptr ? document->toString() : juce::String());
    };
    const auto left = lines (a), right = lines (b);
    for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
        if (left[i] != right[i])
            return "line " + juce::String (i + 1) + ": " + left[i].trim() + " | " + right[i].trim();
    return {};
}
} // namespace

TEST (FreshState, SaveRestoreSaveGivesTheSameBytes)
{
    for (const double rate : { 0.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        TavorineAudioProcessor first, second;
        if (rate > 0.0)
        {
            first.prepareToPlay (rate, 512);
            second.prepareToPlay (rate, 256);
        }

        const auto saved = stateOf (first);
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto again = stateOf (second);
        EXPECT_TRUE (saved == again) << firstDifference (saved, again).toStdString();
    }
}

TEST (FreshState, TransformCurvesAreFittedFromTheStart)
{
    TavorineAudioProcessor fresh;
    const auto table = fresh.getModulationSources();
    for (size_t row = 0; row < table.size(); ++row)
    {
        float total = 0.0f;
        for (const auto& s : table[row].segments)
            total += s.lengthSamples;
        EXPECT_EQ (total, 127.0f) << "row " << row;
    }
    // The slide row's three segments, as the built-in sound stores them.
    ASSERT_EQ (table[17].segments.size(), 3u);
    EXPECT_EQ (table[17].segments[0].lengthSamples, 19.0f);
    EXPECT_EQ (table[17].segments[1].lengthSamples, 87.0f);
    EXPECT_EQ (table[17].segments[2].lengthSamples, 21.0f);
}
