#pragma once

#include <juce_core/juce_core.h>

namespace quarn::FileSearch
{
// What juce::File::findChildFiles does, but a recursive search enters every real folder once:
// a symbolic link that leads to a folder already visited (an ancestor, a sibling reached through
// another link, whether its target is written absolute or relative) is not followed again, so a
// link cycle neither hangs a listing nor repeats its files. Results are in no particular order.
juce::Array<juce::File> findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive,
                                        const juce::String& wildcard);
} // namespace quarn::FileSearch
