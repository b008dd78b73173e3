// A host that saves a fresh instance's state, restores it into another fresh instance and saves
// again gets the same bytes: nothing of a fresh instance changes by being saved and restored.

#include "HostSupport.h"

using namespace lumivane::host;

namespace
{
juce::MemoryBlock hostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}
} // namespace

TEST (Vst3HostFreshState, SaveRestoreSaveGivesIdenticalBytes)
{
    Host host;
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto first = host.create (rate, 512);
        auto second = host.create (rate, 512);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);

        const auto saved = hostState (*first);
        const auto component = componentState (*first);
        ASSERT_NE (documentOf (component), nullptr);

        second->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (componentState (*second) == component);
        EXPECT_TRUE (hostState (*second) == saved);
    }
}
