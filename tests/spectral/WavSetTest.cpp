/*
 * Exercises saving, loading and path lookup of sample sets with real files in temporary folders.
 * Files are either written by WavSet::save or assembled tag by tag with ByteBuilder, which gives
 * an independent statement of the format and lets tests build damaged files. Loads are judged by
 * status code, by the waves kept and by the number of live Audio objects, which exposes leaks.
 * Saves that must fail for lack of rights or space run in a forked child, so the test process
 * keeps its own privileges and limits. The path tests set the global sources folders and clear
 * them again at the end.
 */
#include "SpectralFixtures.h"

#include "spectral/Sha256.h"
#include "spectral/TaggedFile.h"
#include "spectral/Utils.h"
#include "spectral/WavSet.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace VedudIzura;
using namespace spectral_test;
using Event = TaggedFileReader::Event;

namespace
{
// The count covers the whole process, including models a test holds in local variables, so tests
// compare it with a value taken earlier instead of with zero.
std::int64_t models_alive()
{
    return instance_counts ("VedudIzura::Audio").alive();
}

// Kinds of the events of a file, in order.
std::vector<Event> event_kinds (const std::string& filename)
{
    TaggedFileReader reader (filename);
    std::vector<Event> events;
    // The reader already stands on the first event, so the loop starts with event() and only then
    // advances. An error ends the list just as the end does; callers see the events before it.
    for (Event e = reader.event(); e != Event::End && e != Event::Error; e = reader.next_event())
        events.push_back (e);
    return events;
}

size_t count_of (const std::vector<Event>& events, Event kind)
{
    return size_t (std::count (events.begin(), events.end(), kind));
}

// Type name, version 140 and the two names, in the order save writes them. The loader refuses
// version 141, see OpenAndFormatFailures.
Bytes set_header (const std::string& name)
{
    return ByteBuilder().header ("VedudIzura::WavSet", 140).s ("name", name).s ("short_name", name).bytes;
}

// Opens a wave section and leaves it open, so the caller can add audio before end_section(). The
// field order matters: the round trip test compares the result byte for byte with a saved file.
// Returns the builder it was given, for chaining.
ByteBuilder& wave_fields (ByteBuilder& b, int note)
{
    return b.begin ("wave").i ("midi_note", note).i ("channel", 0).i ("velocity_range_min", 0)
        .i ("velocity_range_max", 127).s ("path", "");
}

// Holds only the header so far; the caller adds sections and finishes a complete file with z().
ByteBuilder set_builder (const std::string& name)
{
    ByteBuilder b;
    b.bytes = set_header (name);
    return b;
}

// Blobs are keyed by the SHA-256 of their content. Identical models therefore get the same key,
// which is what lets a later wave refer to a blob stored earlier.
std::string key_of (const Bytes& data)
{
    return sha256_hex (data.data(), data.size());
}

// Runs body in a child process, as an unprivileged user when asked and the tests run as root,
// optionally with a limit on file sizes; returns the child's exit code (-1 when it did not exit).
int run_in_child (const std::function<int()>& body, bool unprivileged, rlim_t file_size_limit = 0)
{
    // Flushed before the fork; otherwise text still buffered here would be copied into the child
    // and printed a second time by its own flush.
    std::fflush (nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        std::freopen ("/dev/null", "w", stderr);   // the save's own message is expected
        // The group goes first, because after setuid the process would no longer have the right to
        // change it. Exit code 99 tells the caller that the setup failed and not the body.
        if (unprivileged && geteuid() == 0 && (setgid (65534) != 0 || setuid (65534) != 0))
            _exit (99);
        if (file_size_limit != 0)
        {
            // By default this signal ends the process at the limit. Ignored, it lets the write
            // fail with an error, so the save's own error handling runs.
            std::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit { file_size_limit, file_size_limit };
            if (setrlimit (RLIMIT_FSIZE, &limit) != 0)
                _exit (98);
        }
        const int code = body();
        std::fflush (nullptr);
        // _exit skips destructors and exit handlers. A normal return would carry on with the test
        // in the child and let its copy of the TempFolder delete files the parent still needs.
        _exit (code);
    }
    int status = 0;
    // A child ended by a signal counts as not exited, so a crash gives -1 and is not mistaken for
    // a status code.
    if (pid < 0 || waitpid (pid, &status, 0) != pid || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}

// Sets the two sources folders to subfolders of a temporary folder for one test.
struct SourcesFolders
{
    // The folders are process-wide, so only one object of this type may be in use at a time. root
    // is already constructed when this body runs, although it is declared last.
    SourcesFolders()
    {
        set_factory_sources_folder (root.file ("factory/sources/"));
        set_user_sources_folder (root.file ("user/sources/"));
    }
    // Runs before root is destroyed, so the settings do not outlive the folders they name.
    ~SourcesFolders()
    {
        set_factory_sources_folder ("");
        set_user_sources_folder ("");
    }
    std::string factory (const std::string& relative) const { return root.file ("factory/sources/" + relative); }
    std::string user (const std::string& relative) const { return root.file ("user/sources/" + relative); }
    TempFolder root;
};

// Gives the set a recognisable name, so that a test can tell from a loaded set which file it came
// from. The parent folder is created first because save does not create missing folders.
void save_named_set (const std::string& filename, const std::string& name)
{
    WavSet set;
    fill_encoder_style_set (set, name, 60, single_partial_model (1, 1.0));
    juce::File (filename).getParentDirectory().createDirectory();
    ASSERT_EQ (set.save (filename, true).code, 0) << filename;
}
} // namespace

// ---------------------------------------------------------------- save and load

TEST (SampleSet, EncoderStyleSetRoundTripsByteForByte)
{
    TempFolder folder;
    const auto model = looped_model (5, 1, 3);
    const std::string name = folder.file ("Bass C2.smset");
    {
        WavSet set;
        fill_encoder_style_set (set, "Bass C2", 36, model);
        ASSERT_EQ (set.save (name, true).code, 0);
    }
    const Bytes bytes = read_file (name);
    // Checked separately from the full comparison below, so a wrong type or version is easy to
    // tell from a difference further on.
    const Bytes header = ByteBuilder().header ("VedudIzura::WavSet", 140).bytes;
    ASSERT_GT (bytes.size(), header.size());
    EXPECT_TRUE (std::equal (header.begin(), header.end(), bytes.begin()));
    EXPECT_EQ (bytes.back(), 'Z');

    // The whole file, assembled by hand around the model's own bytes.
    const Bytes model_data = model_bytes (model);
    ByteBuilder expected = set_builder ("Bass C2");
    // One wave whose audio blob holds the model's own bytes under their hash, then the end of the
    // section and the closing tag, the 'Z' checked above.
    wave_fields (expected, 36).blob ("audio", key_of (model_data), model_data).end_section().z();
    EXPECT_EQ (bytes, expected.bytes);

    WavSet loaded;
    ASSERT_EQ (loaded.load_file (name).code, 0);
    EXPECT_EQ (loaded.name, "Bass C2");
    EXPECT_EQ (loaded.short_name, "Bass C2");
    ASSERT_EQ (loaded.waves.size(), 1u);
    const auto& wave = loaded.waves[0];
    EXPECT_EQ (wave.midi_note, 36);
    EXPECT_EQ (wave.channel, 0);
    EXPECT_EQ (wave.velocity_range_min, 0);
    EXPECT_EQ (wave.velocity_range_max, 127);
    EXPECT_EQ (wave.path, "");
    ASSERT_NE (wave.audio, nullptr);
    expect_models_equal (model, *wave.audio);

    const std::string again = folder.file ("again.smset");
    // The flag is false here and the bytes still match: a model that is in memory is written
    // either way. The flag matters for waves that have only a path, see
    // EntriesWithoutModelAreNeverEmbeddedFromDisk.
    ASSERT_EQ (loaded.save (again, false).code, 0);
    EXPECT_EQ (read_file (again), bytes);
}

TEST (SampleSet, IdenticalModelsAreStoredOnceAndShared)
{
    TempFolder folder;
    const std::string name = folder.file ("dup.smset");
    const auto model = harmonic_model (3, 4);
    // Taken after the local model was made, so that one is part of the baseline.
    const std::int64_t alive_at_start = models_alive();
    {
        WavSet set;
        set.name = set.short_name = "dup";
        for (int note : { 48, 60 })
        {
            WavSetEntry e;
            e.midi_note = note;
            // The set takes ownership of the raw pointer; there is no delete in this test.
            e.audio = new Audio (model);   // two objects, identical bytes
            set.waves.push_back (e);
        }
        // Copying an entry copies the pointer, not the model, so two entries now name one object
        // and the set must delete it only once.
        WavSetEntry shared = set.waves[1];   // a third entry pointing to the second object
        shared.midi_note = 72;
        set.waves.push_back (shared);
        ASSERT_EQ (set.save (name, true).code, 0);
    }
    EXPECT_EQ (models_alive(), alive_at_start);   // the shared object was deleted once

    const auto events = event_kinds (name);
    // Three waves, one content: the first carries the blob and the other two refer to it by key.
    // Sharing is decided by the bytes, since the first two waves had separate objects.
    EXPECT_EQ (count_of (events, Event::Blob), 1u);
    EXPECT_EQ (count_of (events, Event::BlobRef), 2u);

    WavSet loaded;
    ASSERT_EQ (loaded.load_file (name).code, 0);
    ASSERT_EQ (loaded.waves.size(), 3u);
    EXPECT_EQ (loaded.waves[0].audio, loaded.waves[1].audio);
    EXPECT_EQ (loaded.waves[0].audio, loaded.waves[2].audio);
    // One blob becomes one object for all three waves, so the count rises by 1 and not by 3.
    EXPECT_EQ (models_alive(), alive_at_start + 1);
    // clear() drops the waves and frees their models but keeps the set's name.
    loaded.clear();
    EXPECT_TRUE (loaded.waves.empty());
    EXPECT_EQ (loaded.name, "dup");
    EXPECT_EQ (models_alive(), alive_at_start);
}

TEST (SampleSet, DifferentModelsCarryTheirOwnBlobs)
{
    TempFolder folder;
    const std::string name = folder.file ("two.smset");
    {
        WavSet set;
        fill_encoder_style_set (set, "two", 40, harmonic_model (2, 3));
        // The helper appends a wave with each call, so the set ends up with two.
        fill_encoder_style_set (set, "two", 52, harmonic_model (2, 4));
        ASSERT_EQ (set.save (name, true).code, 0);
    }
    EXPECT_EQ (count_of (event_kinds (name), Event::Blob), 2u);
    WavSet loaded;
    ASSERT_EQ (loaded.load_file (name).code, 0);
    ASSERT_EQ (loaded.waves.size(), 2u);
    ASSERT_NE (loaded.waves[0].audio, loaded.waves[1].audio);
    // The second model was made with four partials and the first with three, so this also shows
    // that the blobs were not swapped.
    EXPECT_EQ (loaded.waves[1].audio->contents[0].freqs.size(), 4u);
}

// A wave may name a file by path without having a model in memory. Saving must store the path as
// text and must not pull that file's content into the set, whichever way the flag is set.
TEST (SampleSet, EntriesWithoutModelAreNeverEmbeddedFromDisk)
{
    TempFolder folder;
    const std::string secret = folder.file ("secret.txt");
    write_file (secret, Bytes { 's', 'e', 'c', 'r', 'e', 't' });

    WavSet set;
    set.name = set.short_name = "paths";
    WavSetEntry e;
    e.midi_note = 50;
    e.path = secret;
    set.waves.push_back (e);

    const std::string plain = folder.file ("plain.smset");
    ASSERT_EQ (set.save (plain, false).code, 0);
    WavSet loaded;
    ASSERT_EQ (loaded.load_file (plain).code, 0);
    ASSERT_EQ (loaded.waves.size(), 1u);
    EXPECT_EQ (loaded.waves[0].audio, nullptr);
    EXPECT_EQ (loaded.waves[0].path, secret);
    EXPECT_EQ (count_of (event_kinds (plain), Event::Blob), 0u);

    // Asked to embed, the wave has nothing in memory: the save fails and the older set stays.
    const Bytes older = read_file (plain);
    testing::internal::CaptureStderr();
    EXPECT_NE (set.save (plain, true).code, 0);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "wavset save: missing model: " + secret + "\n");
    EXPECT_EQ (read_file (plain), older);
    // The two entries are secret.txt and plain.smset.
    EXPECT_EQ (folder_entries (folder.path()).size(), 2u);   // no temporary file left
}

// Status 1 stands for a file that cannot be opened, in load as well as in save; status 2 for a
// header with another type name or another version.
TEST (SampleSet, OpenAndFormatFailures)
{
    TempFolder folder;
    WavSet set;
    testing::internal::CaptureStdout();
    EXPECT_EQ (set.load_file (folder.file ("missing.smset")).code, 1);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "failed to open: " + folder.file ("missing.smset") + "\n");

    const std::string model_file = folder.file ("model.sm");
    write_file (model_file, model_bytes (harmonic_model (1, 1)));
    EXPECT_EQ (set.load_file (model_file).code, 2);
    write_file (model_file, ByteBuilder().header ("VedudIzura::WavSet", 141).z().bytes);
    EXPECT_EQ (set.load_file (model_file).code, 2);

    testing::internal::CaptureStderr();
    // The parent folder does not exist, and save reports that instead of creating it.
    EXPECT_EQ (set.save (folder.file ("no/folder/x.smset"), true).code, 1);
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "error: can't open output file '" + folder.file ("no/folder/x.smset") + "'.\n");
}

// ---------------------------------------------------------------- loader rules

TEST (SampleSet, MessagesAndIgnoredEvents)
{
    TempFolder folder;
    const Bytes data = model_bytes (single_partial_model (1, 1.0));
    ByteBuilder b = set_builder ("msgs");
    b.s ("colour", "red");
    // Inside a wave, unknown integers, strings and blobs are reported, a blob in the same words as
    // a string, while booleans and floats pass silently. None of them stops the load.
    wave_fields (b, 60)
        .b ("loud", 1)                 // ignored
        .f ("gain", 2.0f)              // ignored
        .i ("octave", 3)
        .s ("label", "x")
        .blob ("picture", "kp", { 1, 2 })
        .blob ("audio", key_of (data), data)
        .end_section()
        .begin ("other")
        .s ("path", "ignored")         // strings in other sections are ignored silently
        .i ("midi_note", 1)
        .end_section()
        .z();
    const std::string name = folder.file ("msgs.smset");
    write_file (name, b.bytes);

    WavSet set;
    testing::internal::CaptureStdout();
    ASSERT_EQ (set.load_file (name).code, 0);
    // Exact comparison: it fixes the order of the messages and also proves that the ignored events
    // printed nothing.
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "unhandled global string colour\nunhandled int wave octave\nunhandled string wave label\n"
               "unhandled string wave picture\n");
    ASSERT_EQ (set.waves.size(), 1u);
    // Still 60, so the midi_note of 1 in the other section did not reach the wave.
    EXPECT_EQ (set.waves[0].midi_note, 60);
    EXPECT_NE (set.waves[0].audio, nullptr);
}

// Each case builds a set file in which some waves must not survive, and states which notes stay
// and how many models they hold. A model whose wave is dropped has to be freed, unless a kept wave
// uses it too.
TEST (SampleSet, DroppedWavesFreeTheirModels)
{
    TempFolder folder;
    const Bytes good = model_bytes (single_partial_model (2, 1.0));
    const Bytes other = model_bytes (single_partial_model (2, 2.0));
    auto damaged_model = single_partial_model (2, 1.5);
    damaged_model.frame_step_ms = 0;   // loads to the end but could not be played
    const Bytes damaged = model_bytes (damaged_model);
    // One byte short, but stored under the hash of the shortened data. The blob itself is well
    // formed, so only loading the model fails and the rest of the set can still be read.
    const Bytes truncated (good.begin(), good.end() - 1);

    struct Case { const char* what; Bytes bytes; std::vector<int> notes_kept; std::int64_t models; };
    std::vector<Case> cases;
    {
        // Wave 2 has an unplayable model, wave 3 refers to that same model and wave 4 has a cut
        // one, so all three go. Wave 5 shares the model of wave 1, which leaves two waves and one
        // model.
        ByteBuilder b = set_builder ("s");
        wave_fields (b, 1).blob ("audio", key_of (good), good).end_section();
        wave_fields (b, 2).blob ("audio", key_of (damaged), damaged).end_section();
        wave_fields (b, 3).blob_ref ("audio", key_of (damaged)).end_section();
        wave_fields (b, 4).blob ("audio", key_of (truncated), truncated).end_section();
        wave_fields (b, 5).blob_ref ("audio", key_of (good)).end_section();
        cases.push_back ({ "damaged models", b.z().bytes, { 1, 5 }, 1 });
    }
    {
        ByteBuilder b = set_builder ("s");
        wave_fields (b, 1).blob ("audio", key_of (good), good).end_section();
        wave_fields (b, 2).blob ("audio", key_of (other), other);   // unfinished wave, then the end
        cases.push_back ({ "unfinished wave", b.z().bytes, { 1 }, 1 });
    }
    {
        // A new wave section begins while the first is still open. The open wave is discarded with
        // its model and only the second is kept.
        ByteBuilder b = set_builder ("s");
        wave_fields (b, 1).blob ("audio", key_of (good), good);
        wave_fields (b, 2).blob ("audio", key_of (other), other).end_section();   // restarts the wave
        cases.push_back ({ "wave restarted", b.z().bytes, { 2 }, 1 });
    }
    {
        // The wave is kept with one model; the other must not leak. The case does not fix which of
        // the two stays.
        ByteBuilder b = set_builder ("s");
        wave_fields (b, 1).blob ("audio", key_of (good), good).blob ("audio", key_of (other), other).end_section();
        cases.push_back ({ "second audio blob", b.z().bytes, { 1 }, 1 });
    }
    {
        // The only case that expects an error, status 3. The wave completed before the bad tag
        // remains in the set.
        ByteBuilder b = set_builder ("s");
        wave_fields (b, 1).blob ("audio", key_of (good), good).end_section();
        wave_fields (b, 2).blob ("audio", key_of (other), other);
        b.byte ('q');   // a bad tag inside the unfinished wave
        cases.push_back ({ "error in a wave", b.bytes, { 1 }, 1 });
    }
    {
        // The first model must stay available after its wave is dropped, because the next wave
        // refers to it. wave_fields opens a section of its own, so the empty wave begun here is
        // dropped as well.
        ByteBuilder b = set_builder ("s");
        wave_fields (b, 1).blob ("audio", key_of (good), good);
        b.begin ("wave");   // drops the first, its model referenced by the next
        wave_fields (b, 2).blob_ref ("audio", key_of (good)).end_section();
        cases.push_back ({ "reference to a dropped wave's model", b.z().bytes, { 2 }, 1 });
    }

    for (const auto& c : cases)
    {
        const std::string name = folder.file ("set.smset");
        write_file (name, c.bytes);
        const std::int64_t before = models_alive();
        {
            WavSet set;
            const auto status = set.load_file (name);
            // The conversion to std::string makes this compare text; two plain char pointers would
            // compare addresses.
            EXPECT_EQ (status.code, c.what == std::string ("error in a wave") ? 3 : 0) << c.what;
            std::vector<int> notes;
            std::set<const Audio*> models;
            for (const auto& w : set.waves)
            {
                notes.push_back (w.midi_note);
                EXPECT_NE (w.audio, nullptr) << c.what;
                models.insert (w.audio);
            }
            EXPECT_EQ (notes, c.notes_kept) << c.what;
            // Compared with the number of distinct models the waves point to, checked next: a
            // model that is alive but belongs to no wave would make the two differ.
            EXPECT_EQ (models_alive() - before, c.models) << c.what;
            EXPECT_EQ (std::int64_t (models.size()), c.models) << c.what;
        }
        // The set has been destroyed, so anything above the earlier count is a leak.
        EXPECT_EQ (models_alive(), before) << c.what;
    }
}

TEST (SampleSet, EveryTruncationFailsWithoutLeaks)
{
    TempFolder folder;
    const std::string full = folder.file ("full.smset");
    {
        WavSet set;
        fill_encoder_style_set (set, "t", 60, harmonic_model (1, 2, false));
        WavSetEntry copy = set.waves[0];
        copy.midi_note = 61;
        set.waves.push_back (copy);   // shares the model: written as a reference
        ASSERT_EQ (set.save (full, true).code, 0);
    }
    const Bytes bytes = read_file (full);
    const std::string name = folder.file ("cut.smset");
    const std::int64_t before = models_alive();

    testing::internal::CaptureStdout();
    // Runs from an empty file up to one lacking just its last byte. Even that one must fail, since
    // the closing tag is required.
    for (size_t cut = 0; cut < bytes.size(); cut++)
    {
        write_file (name, Bytes (bytes.begin(), bytes.begin() + std::ptrdiff_t (cut)));
        // Created afresh for each cut, so models from a partial load are freed before the next one
        // and the single count after the loop covers all cuts.
        WavSet set;
        EXPECT_NE (set.load_file (name).code, 0) << "cut at " << cut;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (models_alive(), before);
}

// Overwrites one byte at a time with 0x00 and then 0xFF. A changed file may still load, for
// instance when the byte belongs to a name; what must hold is that each model handed out has a
// usable frame step and a loop end inside its contents.
TEST (SampleSet, MutationsFailOrLoadPlayableModels)
{
    TempFolder folder;
    const std::string full = folder.file ("full.smset");
    {
        WavSet set;
        fill_encoder_style_set (set, "m", 60, looped_model (2, 0, 1));
        ASSERT_EQ (set.save (full, true).code, 0);
    }
    const Bytes bytes = read_file (full);
    const std::string name = folder.file ("mut.smset");
    const std::int64_t before = models_alive();
    int failures = 0;

    testing::internal::CaptureStdout();
    for (size_t pos = 0; pos < bytes.size(); pos++)
        for (int r : { 0x00, 0xFF })
        {
            // The byte already has this value, so the file would be unchanged; a 0x00 byte is
            // tried with 0xFF only.
            if (bytes[pos] == r)
                continue;
            Bytes mutated = bytes;
            mutated[pos] = (unsigned char) r;
            write_file (name, mutated);
            WavSet set;
            const auto status = set.load_file (name);
            // A load that succeeds but keeps no wave counts as a failure too. The total only has
            // to be above zero, to show that damage is noticed at all.
            if (status.code != 0 || set.waves.empty())
                failures++;
            for (const auto& w : set.waves)
                if (w.audio != nullptr)
                {
                    EXPECT_TRUE (std::isfinite (w.audio->frame_step_ms) && w.audio->frame_step_ms != 0) << pos;
                    // The cast keeps the comparison signed. Without it a negative loop_end would
                    // turn into a huge unsigned number and fail the check.
                    EXPECT_TRUE (w.audio->loop_end < int (w.audio->contents.size())) << pos;
                }
        }
    testing::internal::GetCapturedStdout();
    EXPECT_GT (failures, 0);
    EXPECT_EQ (models_alive(), before);
}

// ---------------------------------------------------------------- safe saving

TEST (SampleSet, SaveIntoReadOnlyFolderFailsAndKeepsTheOlderFile)
{
    TempFolder folder;
    const std::string name = folder.file ("keep.smset");
    save_named_set (name, "older");
    const Bytes older = read_file (name);
    // Without write permission no file can be created or replaced in the folder. Root is not bound
    // by these bits, which is why the child gives up its privileges.
    ASSERT_EQ (chmod (folder.path().c_str(), 0555), 0);

    const int code = run_in_child ([&] {
        WavSet set;
        fill_encoder_style_set (set, "newer", 61, harmonic_model (2, 2));
        return set.save (name, true).code;
    }, true);
    // Restored before the assertions, because a failing ASSERT leaves the test at once and the
    // folder could then not be emptied.
    chmod (folder.path().c_str(), 0755);

    ASSERT_NE (code, 99) << "could not drop privileges";
    EXPECT_NE (code, 0);
    EXPECT_EQ (read_file (name), older);
    // The older file is the only entry, so the failed save left no temporary file behind.
    EXPECT_EQ (folder_entries (folder.path()), std::vector<std::string> { "keep.smset" });
}

TEST (SampleSet, SaveThatRunsOutOfSpaceKeepsTheOlderFile)
{
    TempFolder folder;
    const std::string name = folder.file ("keep.smset");
    save_named_set (name, "older");
    const Bytes older = read_file (name);

    // The same rules are checked for a set and for a model saved on its own, both over the same
    // older file.
    for (const bool model_too : { false, true })
    {
        const int code = run_in_child ([&] {
            WavSet set;
            // The data has to exceed the 512 bytes allowed below, or the save would succeed and
            // the test would prove nothing.
            fill_encoder_style_set (set, "newer", 61, harmonic_model (40, 20));
            if (model_too)
                return harmonic_model (40, 20).save (name).code;
            return set.save (name, true).code;
        }, false, 512);
        ASSERT_NE (code, 98) << "could not limit file sizes";
        EXPECT_NE (code, 0);
        EXPECT_EQ (read_file (name), older);
        EXPECT_EQ (folder_entries (folder.path()), std::vector<std::string> { "keep.smset" });
    }
}

TEST (SampleSet, SaveReplacesTheOlderFile)
{
    TempFolder folder;
    const std::string name = folder.file ("x.smset");
    save_named_set (name, "older");
    save_named_set (name, "newer");
    WavSet set;
    ASSERT_EQ (set.load_file (name).code, 0);
    EXPECT_EQ (set.name, "newer");
    // One entry: neither a temporary file nor a backup of the older one remains.
    EXPECT_EQ (folder_entries (folder.path()).size(), 1u);
}

// ---------------------------------------------------------------- path resolution

TEST (SourcePaths, ResolutionTable)
{
    SourcesFolders folders;
    // Each set's name tells which file was opened. Several files lie just where a looser lookup
    // would end up, so that a refused path is told apart from one that merely finds nothing.
    save_named_set (folders.factory ("Synth/X.smset"), "factory X");
    save_named_set (folders.user ("Y.smset"), "user Y");
    save_named_set (folders.factory ("Resources/Z.smset"), "factory Resources Z");
    save_named_set (folders.factory ("sourcesX.smset"), "factory sourcesX");
    save_named_set (folders.factory ("x.smset"), "factory x");
    save_named_set (folders.root.file ("factory/x.smset"), "outside");   // what "../x.smset" would reach

    struct Case { const char* path; const char* loads; };
    // One leading slash is optional, and a path starting with sources/ goes to the user folder;
    // the rest goes to the factory folder. Resources/ contains the same letters after "Re" and
    // sourcesX.smset lacks the slash, so both stay with the factory. Dot segments and doubled
    // slashes are refused even where the file exists: ./x.smset would otherwise open the set named
    // factory x.
    const Case cases[] = {
        { "/Synth/X.smset", "factory X" },
        { "Synth/X.smset", "factory X" },
        { "sources/Y.smset", "user Y" },
        { "/sources/Y.smset", "user Y" },
        { "Resources/Z.smset", "factory Resources Z" },
        { "/Resources/Z.smset", "factory Resources Z" },
        { "sourcesX.smset", "factory sourcesX" },
        { "/x.smset", "factory x" },
        { "../x.smset", nullptr },
        { "/../x.smset", nullptr },
        { "sources/../../factory/x.smset", nullptr },
        { "/Synth/../../x.smset", nullptr },
        { "Synth\\..\\..\\x.smset", nullptr },
        { "./x.smset", nullptr },
        { "Synth//X.smset", nullptr },
        { "//x.smset", nullptr },
        { "sources//Y.smset", nullptr },
        { "sources/", nullptr },
        { "", nullptr },
        { "/", nullptr },
        { ".", nullptr },
        { "C:/x.smset", nullptr },
        { "/Sources/Y.smset", nullptr },   // case-sensitive: looked for in the factory folder
        { "/Synth/x.smset", nullptr },
    };
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
    {
        WavSet set;
        const auto status = set.load (c.path);
        if (c.loads != nullptr)
        {
            EXPECT_EQ (status.code, 0) << c.path;
            EXPECT_EQ (set.name, c.loads) << c.path;
        }
        else
        {
            // Status 1 covers both kinds of failure: a path that is refused and one that resolves
            // to a file that is not there.
            EXPECT_EQ (status.code, 1) << c.path;
            EXPECT_TRUE (set.waves.empty()) << c.path;
        }
    }
    testing::internal::GetCapturedStdout();

    std::string resolved;
    // The leading slash and the sources/ part are removed and the remainder is appended to the
    // user folder.
    ASSERT_TRUE (resolve_source_path ("/sources/Y.smset", resolved));
    EXPECT_EQ (resolved, folders.user ("Y.smset"));
    ASSERT_TRUE (resolve_source_path ("/Synth/X.smset", resolved));
    EXPECT_EQ (resolved, folders.factory ("Synth/X.smset"));
    // The explicit length keeps the null character in the string. File functions that take C
    // strings would stop there and see only "a", so such a path is refused.
    EXPECT_FALSE (resolve_source_path (std::string ("a\0b", 3), resolved));
}

// While the factory content is about to be installed, a factory source not there yet is no
// failure; everything else is reported as always, and once the flag is down, so is it.
TEST (SourcePaths, AFactorySourceAwaitingTheInstallationIsNotReported)
{
    SourcesFolders folders;
    save_named_set (folders.factory ("Synth/X.smset"), "factory X");
    save_named_set (folders.user ("Y.smset"), "user Y");

    struct Case
    {
        bool pending;
        const char* path;
        const char* loads; // the set's name, or null
        bool reported;
    };
    // Only one combination is silent without a set: flag up, a valid factory path, no file. A
    // missing user file and a refused path are reported even while the flag is up.
    const Case cases[] = {
        { true, "/Synth/Missing.smset", nullptr, false },
        { true, "Synth/Missing.smset", nullptr, false },
        { true, "/Synth/X.smset", "factory X", false },
        { true, "/sources/Missing.smset", nullptr, true },
        { true, "/sources/Y.smset", "user Y", false },
        { true, "/../x.smset", nullptr, true },
        { false, "/Synth/Missing.smset", nullptr, true },
        { false, "/Synth/X.smset", "factory X", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.path) + (c.pending ? ", pending" : ""));
        // Process-wide as well, so it is set anew for each case and must be down when the test
        // ends.
        set_factory_installation_pending (c.pending);
        testing::internal::CaptureStdout();
        const auto set = load_wav_set (c.path);
        std::fflush (stdout);
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ (set != nullptr, c.loads != nullptr);
        if (set != nullptr && c.loads != nullptr)
            EXPECT_EQ (set->name, c.loads);
        EXPECT_EQ (printed.find ("failed to read: " + std::string (c.path)) != std::string::npos, c.reported) << printed;
        // Silent means no output at all, not just the absence of the one message.
        if (! c.reported)
            EXPECT_TRUE (printed.empty()) << printed;
    }
    EXPECT_FALSE (set_factory_installation_pending (false));
}

// Without usable folders a path must not resolve to something relative to the current directory. A
// relative folder is treated like an unset one.
TEST (SourcePaths, UnsetFoldersResolveNothing)
{
    set_factory_sources_folder ("");
    set_user_sources_folder ("relative/");
    std::string resolved;
    EXPECT_FALSE (resolve_source_path ("/Synth/Sine.smset", resolved));
    EXPECT_FALSE (resolve_source_path ("/sources/Y.smset", resolved));
    // Clears the setting by hand, as this test does not use SourcesFolders.
    set_user_sources_folder ("");
}

// The message shows the path as the caller gave it, not the full file name, and reads the same for
// a missing file and for a refused path.
TEST (SourcePaths, LoadWavSetReportsTheUnresolvedPath)
{
    SourcesFolders folders;
    save_named_set (folders.factory ("Synth/Sine.smset"), "Sine");

    auto set = load_wav_set ("/Synth/Sine.smset");
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->name, "Sine");

    testing::internal::CaptureStdout();
    EXPECT_EQ (load_wav_set ("/Synth/Saw.smset"), nullptr);
    EXPECT_EQ (load_wav_set ("../Synth/Sine.smset"), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE (out.find ("failed to read: /Synth/Saw.smset\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("failed to read: ../Synth/Sine.smset\n"), std::string::npos) << out;

    // A file named by its full path (as the sample editor reopens one) loads without resolution.
    auto direct = load_wav_set_file (folders.factory ("Synth/Sine.smset"));
    ASSERT_NE (direct, nullptr);
    EXPECT_EQ (direct->name, "Sine");
}
