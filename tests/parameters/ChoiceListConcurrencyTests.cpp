/*
 * Checks that parameter texts stay valid while another thread replaces the lists behind them. Two
 * reader threads poll one parameter each and count texts outside their allowed set, while the test
 * thread switches the source library and rebuilds 2000 times. The readers share just the stop flag
 * and the counter, both atomic.
 */
#include "tests/parameters/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace quarn
{
// Host threads ask for parameter texts while the message thread rebuilds the run-time lists.
TEST (ChoiceListConcurrency, TextsStayWholeWhileTheListsAreRebuilt)
{
    // Two libraries of different length, so the slot's index falls in and out of the list.
    const auto root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("lumivane-concurrency");
    juce::Array<juce::File> shortLibrary { root.getChildFile ("Synth").getChildFile ("Sine.smset") };
    juce::Array<juce::File> longLibrary;
    for (int i = 0; i < 40; ++i)
        longLibrary.add (root.getChildFile ("sources").getChildFile ("Source " + juce::String (i) + ".smset"));

    std::atomic<bool> useLong { false };
    ParameterChoices::setSourceFileProvider ([&] (bool) { return useLong.load() ? longLibrary : shortLibrary; });
    ParameterChoices::rebuildDynamicChoiceLists();

    test::TreeHost host;
    test::declareSourceSlots (host.tree);
    declareParameter (host.tree, { .id = "fretless scale", .name = "Fretless Scale",
                                   .range = choiceRange (ParameterChoices::fretlessScaleChoices), .defaultValue = 0.0f,
                                   .text = TextConversions::choice (ParameterChoices::fretlessScaleChoices) });
    // Index 20 lies past the end of the one-entry library but inside the 40-entry one, so both
    // allowed texts can occur.
    host.set ("model1", 20.0f);
    host.set ("fretless scale", 89.0f);

    std::set<std::string> allowed { "empty", "/sources/Source 20" };
    std::atomic<bool> stop { false };
    std::atomic<int> unexpected { 0 };

    auto reader = [&] (const char* id, std::set<std::string> expected) {
        auto& p = host.parameter (id);
        // Read once, so the loop exercises the text lookup with a fixed value.
        const auto normalised = p.getValue();
        while (! stop.load())
            if (expected.count (p.getText (normalised, 1024).toStdString()) == 0)
                ++unexpected;
    };

    std::thread sourceReader (reader, "model1", allowed);
    // Index 89 is the last scale; rebuilding must not change its text.
    std::thread scaleReader (reader, "fretless scale", std::set<std::string> { "six tone symmetric" });

    for (int i = 0; i < 2000; ++i)
    {
        useLong.store ((i & 1) != 0);
        ParameterChoices::rebuildDynamicChoiceLists();
    }

    // The readers loop until this is set, so joining first would hang.
    stop.store (true);
    sourceReader.join();
    scaleReader.join();

    EXPECT_EQ (unexpected.load(), 0);

    // The provider refers to locals of this test and must be replaced before they go out of scope.
    ParameterChoices::setSourceFileProvider ({});
    ParameterChoices::rebuildDynamicChoiceLists();
}
} // namespace quarn
