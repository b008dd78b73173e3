#pragma once

#include <juce_core/juce_core.h>

namespace lumivane::test
{
// Points HOME, the XDG folders and both content roots into a fresh folder of the build tree for
// this process (parallel test runs never share files) and returns it.
juce::File prepareTestHome();

// With a message manager running: the engine's numeric tables, the factory source that default
// plans name, and the engine's process-wide source folders pinned to the test roots.
void prepareEngine (const juce::File& home);
} // namespace lumivane::test
