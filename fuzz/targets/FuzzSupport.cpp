/*
 * Gives the fuzz targets a private home folder, long-lived engines to play through and checks on
 * what an input did. setUpProcess() has to run first, because home(), and with it the scratch
 * folder and the file watch, depends on the HOME it sets. The processor and the morph host are
 * built on first use and then reused, so freshProcessor() undoes the previous input's changes on
 * each call. LogCount and FileWatch take a baseline when constructed and report the difference
 * later. The play functions pass each rendered block to nonFiniteSample() and return its text as
 * the fault, with an empty string for none.
 */
#include "FuzzSupport.h"

#include "content/ContentFolders.h"
#include "content/LogFile.h"
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"
#include "spectral/MorphKit.h"
#include "spectral/Utils.h"
#include "support/SampleSetFixtures.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace lumivane::fuzz
{
namespace
{
    // Takes over from the log file: the targets count lines, and a fuzz run would fill a disk.
    struct CountingLogger : juce::Logger
    {
        // Messages may come from several threads, hence the atomic. Relaxed order is enough
        // because the count guards no other data.
        void logMessage (const juce::String&) override { count.fetch_add (1, std::memory_order_relaxed); }
        std::atomic<int> count { 0 };
    };

    CountingLogger& countingLogger()
    {
        // The static initialiser runs once, even with concurrent callers. JUCE does not own the
        // current logger, and this one is never deleted, so it stays valid through process exit.
        static CountingLogger* logger = [] {
            quarn::LogFile::getInstance(); // made now, so it never becomes the logger again
            auto* l = new CountingLogger();
            juce::Logger::setCurrentLogger (l);
            return l;
        }();
        return *logger;
    }

    juce::File home() { return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }
} // namespace

void setUpProcess()
{
    // The process id keeps parallel fuzzing processes apart: process 4321 works in
    // /tmp/lumivane-fuzz-4321.
    const auto folder = std::string ("/tmp/lumivane-fuzz-") + std::to_string (getpid());
    // The variables are set before JUCE starts and before anything asks for a content folder, so
    // no path is worked out from the real home. The final 1 replaces values already set.
    setenv ("HOME", folder.c_str(), 1);
    setenv ("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
    setenv ("LUMIVANE_FACTORY_ROOT", (folder + "/factory").c_str(), 1);
    setenv ("LUMIVANE_USER_ROOT", (folder + "/user").c_str(), 1);
    juce::File (folder).createDirectory();
    // Runs on exit() but not on abort(), so the folder of a run that ended in a fault remains for
    // inspection.
    std::atexit ([] { home().deleteRecursively(); });

    // Initialised for the life of the process and never shut down: the fuzzer ends with exit().
    juce::initialiseJuce_GUI();
    VedudIzura::init_tables();
    fixtures::install_factory_sine();
    countingLogger();
}

//==============================================================================
TavorineAudioProcessor& freshProcessor()
{
    // No inputs, two outputs: playNote() renders with a buffer of this channel count and block
    // size.
    static TavorineAudioProcessor* processor = [] {
        countingLogger();
        auto* p = new TavorineAudioProcessor();
        p->setPlayConfigDetails (0, 2, 48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        return p;
    }();

    // The folders a target may write exist before any watch starts.
    for (const auto& folder : { quarn::ContentFolders::getUserSourcesFolder(), quarn::ContentFolders::getUserPresetsFolder(),
                                quarn::ContentFolders::getUserCurvesFolder() })
        folder.createDirectory();

    // The sources go first, so the initial document is loaded with none of the previous input's
    // files in place.
    clearUserSources();
    if (auto init = PresetDocument::parse (PresetDocument::initDocumentText()))
        processor->loadStateFromXml (*init);
    // Loading replaces the settings; reset() is JUCE's call for dropping voices and tails still
    // sounding.
    processor->reset();
    return *processor;
}

VedudIzura::MorphKit& morphHost()
{
    static VedudIzura::MorphKit* kit = [] {
        auto* k = new VedudIzura::MorphKit (quarn::ContentFolders::withTrailingSeparator (quarn::ContentFolders::getFactorySourcesFolder()).toStdString(),
                                            quarn::ContentFolders::withTrailingSeparator (quarn::ContentFolders::getUserSourcesFolder()).toStdString());
        k->set_mix_freq (48000.0);
        return k;
    }();
    return *kit;
}

//==============================================================================
LogCount::LogCount() : start (countingLogger().count.load()) {}

// The shared counter is never set back, so counts may overlap. One started at 120 returns 3 once
// the counter reaches 123.
int LogCount::lines() const { return countingLogger().count.load() - start; }

//==============================================================================
FileWatch::FileWatch (juce::Array<juce::File> mayChange) : allowed (std::move (mayChange))
{
    // Must precede the snapshot, which filters by this list. Otherwise the log folder would be in
    // the baseline but not in later snapshots, and would be reported as gone.
    allowed.add (quarn::LogFile::getLogFile().getParentDirectory());
    before = snapshot();
}

std::map<juce::String, juce::int64> FileWatch::snapshot() const
{
    std::map<juce::String, juce::int64> files;
    for (const auto& entry : juce::RangedDirectoryIterator (home(), true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto& file = entry.getFile();
        bool inAllowed = false;
        for (const auto& folder : allowed)
            inAllowed = inAllowed || file == folder || file.isAChildOf (folder);
        // Directories are stored as -1, a size no file has, so a folder replaced by an empty file
        // shows as a change. An allowed folder is left out along with its contents, so creating or
        // deleting it is no change either.
        if (! inAllowed)
            files[file.getFullPathName()] = entry.isDirectory() ? -1 : entry.getFileSize();
    }
    return files;
}

juce::String FileWatch::firstChange() const
{
    const auto after = snapshot();
    // The first pass finds new paths and different sizes, the second finds paths that went. The
    // map is sorted, so the same set of changes gives the same answer.
    for (const auto& [path, size] : after)
        if (const auto found = before.find (path); found == before.end() || found->second != size)
            return path;
    for (const auto& [path, size] : before)
        if (after.find (path) == after.end())
            return path;
    return {};
}

juce::File scratchFolder()
{
    const auto folder = home().getChildFile ("scratch");
    // Each call wipes what an earlier one held, so a second call for the same input removes the
    // first one's files.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

void clearUserSources()
{
    const auto sources = quarn::ContentFolders::getUserSourcesFolder();
    if (! sources.isDirectory())
        return;

    bool any = false;
    // The deletion stands left of the || so that it is always carried out; the other way round, it
    // would be skipped after the first success.
    for (const auto& entry : juce::RangedDirectoryIterator (sources, false, "*", juce::File::findFilesAndDirectories))
        any = entry.getFile().deleteRecursively() || any;
    if (any)
        quarn::ParameterChoices::rebuildDynamicChoiceLists();
}

std::string nonFiniteSample (const juce::AudioBuffer<float>& buffer, const char* where)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return std::string ("a sample that is not finite ") + where + ", channel " + std::to_string (c) + ", sample " + std::to_string (i);
    return {};
}

//==============================================================================
std::string playSource (const std::string& sourcePath)
{
    auto& kit = morphHost();
    // All four slots get the same source, so the whole grid plays the input's file.
    for (int slot = 1; slot <= 4; ++slot)
        kit.set_source (slot, sourcePath);
    kit.reload_sources(); // the file may have changed under the same name
    kit.try_update();

    MorphVoiceControl control (&kit, &kit.render_area);
    control.attach (0);

    struct Note
    {
        float frequency;
        double x, y;
    };
    static constexpr Note notes[] = { { 440.0f, -1.0, -1.0 }, { 55.0f, 0.3, -0.7 }, { 3520.0f, 1.0, 1.0 } };

    juce::AudioBuffer<float> buffer (1, 256);
    for (const auto& note : notes)
    {
        // Low, middle and high pitches are paired with two opposite corners and a point between
        // them. Each note gets six blocks.
        control.note_on (note.frequency, 100, 1);
        control.set_controls (note.x, note.y, 0.0, -3.0, 0.0, 0.0);
        for (int block = 0; block < 6; ++block)
        {
            // render_add_float() adds to the buffer, so without this the previous block would be
            // summed in.
            buffer.clear();
            // A glide within the note, so the decoder re-renders at a new pitch too.
            const double frequency = note.frequency * (block < 3 ? 1.0 : 1.5);
            // For the 440 Hz note, blocks 0 to 2 are rendered at 440 and blocks 3 to 5 at 660.
            control.render_add_float (frequency, buffer.getWritePointer (0), buffer.getNumSamples());
            if (auto fault = nonFiniteSample (buffer, "from the morph host"); ! fault.empty())
                return fault;
        }
    }

    // Points the shared kit back at the factory sine, so it does not stay on a file the caller is
    // about to delete.
    for (int slot = 1; slot <= 4; ++slot)
        kit.set_source (slot, "/Synth/Sine.smset");
    kit.try_update();
    return {};
}

std::string playNote (TavorineAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; block < blocks; ++block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        // With the default of 12 blocks the note starts at sample 3 of block 0 and ends at the
        // start of block 6, which leaves six blocks for the release. At least two blocks are
        // needed for the end to follow the start.
        if (block == blocks / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        processor.processBlock (buffer, midi);
        if (auto fault = nonFiniteSample (buffer, "from the processor"); ! fault.empty())
            return fault;
    }
    return {};
}
} // namespace lumivane::fuzz
