#pragma once

#include "content/ContentFolders.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <initializer_list>

namespace lumivane::test
{
// A preset document naming one parameter, so that a load can be observed.
inline juce::String presetText (const juce::String& masterLevel = "+0.00 dB")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumivane2_preset version=\"1.0\" name=\"stored\" category=\"Synth\">"
           "<param id=\"MASTER level\" value=\""
         + masterLevel + "\"/></lumivane2_preset>\n";
}

// Writes root/<relative path>, creating its folders.
inline juce::File writeFile (const juce::File& root, const juce::String& relativePath, const juce::String& text = presetText())
{
    const auto file = root.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

inline juce::File factoryPresets() { return quarn::ContentFolders::getFactoryPresetsFolder(); }
inline juce::File userPresets() { return quarn::ContentFolders::getUserPresetsFolder(); }

// <bank>/<category>/<name>.lumivane2preset in a presets folder.
inline juce::File writePreset (const juce::File& presets, const juce::String& bank, const juce::String& category,
                               const juce::String& name, const juce::String& text = presetText())
{
    return writeFile (presets, bank + "/" + category + "/" + name + quarn::ContentFolders::presetExtension, text);
}

// A symbolic link whose target is written as given (absolute or relative to the link's folder).
inline void makeLink (const juce::File& link, const juce::String& nativeTarget)
{
    ASSERT_TRUE (juce::File::createSymbolicLink (link, nativeTarget, true)) << link.getFullPathName();
}

// Every test starts and ends with both content roots absent.
class ContentTest : public ::testing::Test
{
protected:
    void SetUp() override { clearRoots(); }
    void TearDown() override { clearRoots(); }

    static void clearRoots()
    {
        quarn::ContentFolders::getFactoryRoot().deleteRecursively (false);
        quarn::ContentFolders::getUserRoot().deleteRecursively (false);
    }
};

inline juce::StringArray names (std::initializer_list<const char*> list)
{
    juce::StringArray result;
    for (const auto* s : list)
        result.add (s);
    return result;
}
} // namespace lumivane::test
