#pragma once

// The built factory archive, installed as the program installs it, and the renders the factory
// tests measure.

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "sound/SoundTestSupport.h"
#include "support/LogCapture.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivane::factory_test
{
inline juce::File archive() { return juce::File (LUMIVANE_FACTORY_ARCHIVE); }

// The archive's entries below folder ("presets/", "sources/"), by stored name, in archive order.
inline std::vector<std::string> archiveEntries (const juce::String& folder, const juce::String& extension)
{
    std::vector<std::string> names;
    juce::ZipFile zip (archive());
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* e = zip.getEntry (i); e != nullptr && e->filename.startsWith (folder) && e->filename.endsWith (extension))
            names.push_back (e->filename.toStdString());
    return names;
}

// A test name from an entry: letters and digits, everything else '_'.
inline std::string testName (const std::string& entry)
{
    std::string name;
    for (char c : entry.substr (entry.find ('/') + 1))
        name += std::isalnum ((unsigned char) c) ? c : '_';
    return name;
}

// Where the installation finds an archive that the installer left: the factory tree's parent.
inline juce::File installedArchivePlace()
{
    return quarn::ContentFolders::getFactoryRoot().getParentDirectory().getChildFile ("Lumivane Studio.zip");
}

// Empties both content roots and installs the archive as a first run does.
inline void installAfresh (TavorineAudioProcessor& processor)
{
    quarn::ContentFolders::getFactoryRoot().deleteRecursively();
    quarn::ContentFolders::getUserRoot().deleteRecursively();
    installedArchivePlace().getParentDirectory().createDirectory();
    ASSERT_TRUE (archive().copyFileTo (installedArchivePlace())) << archive().getFullPathName();
    processor.getPresetManager().createDefaults (false);
    installedArchivePlace().deleteFile();
}

// Installs the archive once for the whole test program.
inline void ensureInstalled()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    lumivane::test::ProcessorHarness h;
    installAfresh (*h.processor);
}

inline juce::File factoryPreset (const std::string& entry)
{
    return quarn::ContentFolders::getFactoryRoot().getChildFile (juce::String (entry));
}

struct Render
{
    std::vector<float> left, right;
    double rate = 44100.0;

    double peak() const { return std::max (sound_test::peak (left, 0, (int) left.size()), sound_test::peak (right, 0, (int) right.size())); }

    bool finite() const
    {
        for (const auto* channel : { &left, &right })
            for (float v : *channel)
                if (! std::isfinite (v))
                    return false;
        return true;
    }
};

// Renders the harness's current sound: notes held from the start until `holdSeconds`, then
// `tailSeconds` more. Each block runs `perBlock` before it is processed (for read-outs).
template <typename PerBlock>
Render renderHeld (lumivane::test::ProcessorHarness& h, const std::vector<int>& notes, double holdSeconds, double tailSeconds,
                   PerBlock&& perBlock)
{
    Render r;
    r.rate = h.sampleRate;
    const int total = (int) ((holdSeconds + tailSeconds) * h.sampleRate);
    const int release = (int) (holdSeconds * h.sampleRate);
    juce::AudioBuffer<float> buffer (h.numChannels(), h.blockSize);

    for (int position = 0; position < total; position += h.blockSize)
    {
        const int n = std::min (h.blockSize, total - position);
        buffer.setSize (h.numChannels(), n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        for (int note : notes)
        {
            if (position == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (release >= position && release < position + n)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), release - position);
        }
        perBlock (position);
        h.process (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            r.left.push_back (buffer.getSample (0, i));
            r.right.push_back (buffer.getSample (buffer.getNumChannels() > 1 ? 1 : 0, i));
        }
    }
    return r;
}

inline Render renderHeld (lumivane::test::ProcessorHarness& h, const std::vector<int>& notes, double holdSeconds, double tailSeconds)
{
    return renderHeld (h, notes, holdSeconds, tailSeconds, [] (int) {});
}

// The lines of the log and of both standard streams while it lives: what a load or a render
// reported. Take them before checking anything, so failures are not swallowed.
class Reports
{
public:
    Reports()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }

    ~Reports()
    {
        if (! taken)
            take();
    }

    juce::StringArray take()
    {
        taken = true;
        auto lines = log.take();
        lines.addLines (juce::String (testing::internal::GetCapturedStdout()));
        lines.addLines (juce::String (testing::internal::GetCapturedStderr()));
        lines.removeEmptyStrings();
        return lines;
    }

private:
    lumivane::test::LogCapture log;
    bool taken = false;
};
} // namespace lumivane::factory_test
