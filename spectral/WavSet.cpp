/*
 * Reads and writes a sample set as one tagged file and turns source paths into file names below
 * the factory or user folder. A load by path runs through resolve_source_path to load_from, which
 * walks the reader's events, builds one wave at a time and trims a model with limit_frames before
 * a wave may point at it. Waves hold raw pointers and may share a model, so the set owns them all:
 * clear() has to run before a load appends and when the set dies. The installation flag is shared
 * by the whole process and silences load_wav_set for factory files still to come.
 */
#include "spectral/WavSet.h"

#include "spectral/GenericIO.h"
#include "spectral/SafeSave.h"
#include "spectral/TaggedFile.h"
#include "spectral/Utils.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace VedudIzura
{

namespace
{
// Written into the header by save and compared for equality by load_from, so changing either value
// makes existing files unreadable here.
const char* const wav_set_type = "VedudIzura::WavSet";
constexpr int wav_set_version = 140;

bool starts_with (const std::string& text, const char* prefix)
{
    return text.rfind (prefix, 0) == 0;
}

bool is_path_separator (char c)
{
    return c == '/' || c == '\\';   // both, so a name means the same on every platform
}

// Every component non-empty and neither "." nor "..", and no drive or root at the start.
bool tail_is_relative_and_plain (const std::string& tail)
{
    if (tail.empty() || is_path_separator (tail.front()))
        return false;
    // A drive such as "C:" is refused on every platform, even with no separator after it.
    if (tail.size() >= 2 && std::isalpha ((unsigned char) tail[0]) && tail[1] == ':')
        return false;
    size_t begin = 0;
    for (;;)
    {
        size_t end = begin;
        while (end < tail.size() && ! is_path_separator (tail[end]))
            end++;
        const std::string component = tail.substr (begin, end - begin);
        // "a//b" and "a/" are refused too: after the separator in "a/", begin and end are both 2,
        // which makes an empty component. A tail that passes therefore ends in a name.
        if (component.empty() || component == "." || component == "..")
            return false;
        if (end == tail.size())
            return true;
        begin = end + 1;
    }
}

juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str(), int (std::min<size_t> (text.size(), INT_MAX)));
}

std::atomic<bool> factory_installation_pending { false };

// A factory source path whose file the pending installation has yet to unpack.
bool is_awaiting_installation (const std::string& path)
{
    if (! factory_installation_pending.load() || starts_with (path, "/sources/") || starts_with (path, "sources/"))
        return false;
    std::string filename;
    return resolve_source_path (path, filename) && ! juce::File (utf8 (filename)).exists();
}
} // namespace

// ---------------------------------------------------------------- path resolution

bool resolve_source_path (const std::string& path, std::string& resolved)
{
    // Cleared first, so a refusal leaves an empty result. For the same reason path and resolved
    // must not be the same string.
    resolved.clear();
    // std::string keeps an embedded null but the c_str() conversions stop at it, so the name
    // checked and the name opened could differ.
    if (path.find ('\0') != std::string::npos)
        return false;

    int kind = 0;
    std::string tail;
    // Both user prefixes give the same tail: "/sources/a/b" loses 9 characters and "sources/a/b"
    // loses 8, leaving "a/b" either way.
    if (starts_with (path, "/sources/"))
    {
        kind = 1;
        tail = path.substr (9);
    }
    else if (starts_with (path, "sources/"))
    {
        kind = 1;
        tail = path.substr (8);
    }
    else
    {
        // One leading slash is dropped and no more: "/a" becomes "a", while "//a" becomes "/a" and
        // is refused below.
        tail = ! path.empty() && path.front() == '/' ? path.substr (1) : path;
    }
    if (! tail_is_relative_and_plain (tail))
        return false;
    if (! juce::CharPointer_UTF8::isValidString (tail.c_str(), int (std::min<size_t> (tail.size(), INT_MAX))))
        return false;

    std::string folder = sources_folder (kind);
    if (folder.empty() || ! juce::File::isAbsolutePath (utf8 (folder)))
        return false;
    // Without a separator the folder "x/lib" and the tail "a" would join to "x/liba", a sibling of
    // the folder.
    if (! is_path_separator (folder.back()))
        folder += '/';

    const std::string candidate = folder + tail;
    if (! juce::File (utf8 (candidate)).isAChildOf (juce::File (utf8 (folder))))
        return false;
    resolved = candidate;
    return true;
}

// ---------------------------------------------------------------- set

WavSet::~WavSet()
{
    clear();
}

void WavSet::clear()
{
    // Waves may share a model through blob references, so the pointers are gathered in a set;
    // deleting wave by wave would free a shared model twice.
    std::set<Audio*> models;
    for (auto& wave : waves)
    {
        if (wave.audio != nullptr)
            models.insert (wave.audio);
        wave.audio = nullptr;
    }
    for (Audio* model : models)
        delete model;
    waves.clear();
}

FileStatus WavSet::save (const std::string& filename, bool embed_files) const
{
    SafeFileOutput file (filename);
    if (! file.is_open())
    {
        std::fprintf (stderr, "error: can't open output file '%s'.\n", filename.c_str());
        return FileStatus::no_such_file();
    }

    // A failure is noted and the loop goes on, so one save can report several missing models. The
    // writer sits in its own block so that it is destroyed before commit() is called on the file.
    bool complete = true;
    {
        TaggedFileWriter writer (file.output(), wav_set_type, wav_set_version);
        writer.write_string ("name", name);
        writer.write_string ("short_name", short_name);

        for (const auto& wave : waves)
        {
            writer.begin_section ("wave");
            writer.write_int ("midi_note", wave.midi_note);
            writer.write_int ("channel", wave.channel);
            writer.write_int ("velocity_range_min", wave.velocity_range_min);
            writer.write_int ("velocity_range_max", wave.velocity_range_max);
            writer.write_string ("path", wave.path);
            // Without a model and without embed_files, a wave is written with its path and no
            // blob, and a later load gives it a null model.
            if (wave.audio != nullptr)
            {
                // The model is serialised into memory first because a blob is written with its
                // size known. A model shared by two waves goes through here once for each of them.
                std::vector<char> data;
                MemOut memory (&data);
                if (! wave.audio->save_to (&memory).ok())
                    complete = false;
                writer.write_blob ("audio", data.data(), data.size());
            }
            else if (embed_files)
            {
                // Only models in memory are embedded: a path is never opened for this.
                std::fprintf (stderr, "wavset save: missing model: %s\n", wave.path.c_str());
                complete = false;
            }
            writer.end_section();
        }
        if (! writer.finish())
            complete = false;
    }
    if (! complete)
        return FileStatus::write_error();   // the temporary file goes, the target stays
    return file.commit();
}

FileStatus WavSet::load (const std::string& path)
{
    clear();
    std::string filename;
    if (! resolve_source_path (path, filename))
        return FileStatus::no_such_file();
    return load_from (filename);
}

FileStatus WavSet::load_file (const std::string& filename)
{
    clear();
    return load_from (filename);
}

// Appends to waves, so both callers clear the set first. On a parse error the waves finished up to
// then stay in the set and are owned by it; callers have to go by the returned status.
FileStatus WavSet::load_from (const std::string& filename)
{
    using Event = TaggedFileReader::Event;

    TaggedFileReader reader (filename);
    if (! reader.has_input())
        return FileStatus::no_such_file();
    if (reader.file_type() != wav_set_type || reader.file_version() != wav_set_version)
        return FileStatus::invalid_format();

    std::string section;
    std::optional<WavSetEntry> entry;
    bool entry_failed = false;   // its model did not load: the wave is dropped
    // These raw pointers stay valid for the whole load: a model is held by created until a wave
    // adopts it and by the set after that, and neither frees one before finish.
    std::map<std::string, Audio*> models_by_key;
    std::set<std::string> failed_keys;
    std::vector<std::unique_ptr<Audio>> created;

    // Models made by this load stay here until a finished wave takes them into the set;
    // whatever is left at the end (of a dropped wave, or replaced by a second blob) is freed.
    auto finish = [&] (FileStatus status) {
        created.clear();
        return status;
    };
    // Hands a model over from created to the set. Nothing is found for a null model or for one
    // that an earlier wave has adopted, so a shared model is released once.
    auto adopt = [&] (Audio* model) {
        for (auto it = created.begin(); it != created.end(); ++it)
            if (it->get() == model)
            {
                it->release();
                created.erase (it);
                return;
            }
    };

    for (;;)
    {
        const Event event = reader.event();
        const std::string& event_name = reader.event_name();

        switch (event)
        {
            case Event::End:
                return finish (FileStatus::success());

            case Event::Error:
            case Event::None:
                return finish (FileStatus::parse_error());

            case Event::SectionBegin:
                section = event_name;
                if (section == "wave")
                {
                    entry.emplace();
                    entry_failed = false;
                }
                break;

            case Event::SectionEnd:
                if (section == "wave" && entry.has_value())
                {
                    if (! entry_failed)
                    {
                        // Pushed before the model is adopted, so the model still has an owner if
                        // push_back throws.
                        waves.push_back (*entry);
                        adopt (entry->audio);
                    }
                    entry.reset();
                }
                section.clear();
                break;

            case Event::Int:
                if (section == "wave" && entry.has_value())
                {
                    const int v = reader.event_int();
                    if (event_name == "midi_note") entry->midi_note = v;
                    else if (event_name == "channel") entry->channel = v;
                    else if (event_name == "velocity_range_min") entry->velocity_range_min = v;
                    else if (event_name == "velocity_range_max") entry->velocity_range_max = v;
                    else
                        std::printf ("unhandled int %s %s\n", section.c_str(), event_name.c_str());
                }
                break;

            case Event::String:
                // An empty section name means the top level. A "name" inside an unknown section
                // matches neither branch and cannot replace the set's own.
                if (section.empty())
                {
                    if (event_name == "name") name = reader.event_string();
                    else if (event_name == "short_name") short_name = reader.event_string();
                    else
                        std::printf ("unhandled global string %s\n", event_name.c_str());
                }
                else if (section == "wave" && entry.has_value())
                {
                    if (event_name == "path")
                        entry->path = reader.event_string();
                    else
                        std::printf ("unhandled string %s %s\n", section.c_str(), event_name.c_str());
                }
                break;

            case Event::Blob:
                if (section == "wave" && entry.has_value())
                {
                    if (event_name != "audio")
                    {
                        std::printf ("unhandled string %s %s\n", section.c_str(), event_name.c_str());
                        break;
                    }
                    auto model = std::make_unique<Audio>();
                    FileStatus status = FileStatus::no_such_file();
                    if (auto window = reader.open_blob())
                        status = model->load (window.get());
                    if (status.ok())
                    {
                        if (limit_frames (*model))
                            std::printf ("frames limited to %zu partials: %s\n", max_frame_partials, filename.c_str());
                        entry->audio = model.get();
                        entry_failed = false;
                        models_by_key[reader.event_blob_key()] = model.get();
                        created.push_back (std::move (model));
                    }
                    else
                    {
                        entry->audio = nullptr;
                        entry_failed = true;
                        failed_keys.insert (reader.event_blob_key());
                    }
                }
                break;

            case Event::BlobRef:
                if (section == "wave" && entry.has_value())
                {
                    if (event_name != "audio")
                    {
                        std::printf ("unhandled string %s %s\n", section.c_str(), event_name.c_str());
                        break;
                    }
                    // Three outcomes: a key that loaded shares its model, a key that failed marks
                    // the wave to be dropped, and a key not seen before keeps the wave with a null
                    // model.
                    const auto it = models_by_key.find (reader.event_blob_key());
                    entry->audio = it != models_by_key.end() ? it->second : nullptr;
                    entry_failed = it == models_by_key.end() && failed_keys.count (reader.event_blob_key()) != 0;
                }
                break;

            case Event::Bool:
            case Event::Float:
            case Event::FloatBlock:
            case Event::Uint16Block:
                break;
        }
        // The reader starts on its first event, so the loop looks first and advances afterwards. A
        // break in the cases above leaves just the switch and ends up here.
        reader.next_event();
    }
}

// ---------------------------------------------------------------- loading helpers

bool limit_frames (Audio& audio)
{
    bool limited = false;
    for (auto& frame : audio.contents)
    {
        if (frame.noise.size() > max_frame_noise_values)
        {
            frame.noise.resize (max_frame_noise_values);
            limited = true;
        }

        // The frame needs at least as many mags as freqs, since both are indexed with positions
        // below this count.
        const std::size_t count = frame.freqs.size();
        if (count <= max_frame_partials)
            continue;

        std::vector<std::size_t> order (count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = i;
        // Picks by magnitude, then goes back to the original order. With mags 5, 9, 5, 7 and room
        // for three, this sort gives positions 1, 3, 0, 2, the cut leaves 1, 3, 0 and the second
        // sort makes that 0, 1, 3. Being stable, this sort prefers the lower position among
        // equals.
        std::stable_sort (order.begin(), order.end(), [&] (std::size_t a, std::size_t b) { return frame.mags[a] > frame.mags[b]; });
        order.resize (max_frame_partials);
        std::sort (order.begin(), order.end());

        // Phases are carried along if there is one per partial; a list of another length cannot be
        // matched up and ends up empty.
        const bool with_phases = frame.phases.size() == count;
        std::vector<std::uint16_t> freqs, mags, phases;
        for (std::size_t i : order)
        {
            freqs.push_back (frame.freqs[i]);
            mags.push_back (frame.mags[i]);
            if (with_phases)
                phases.push_back (frame.phases[i]);
        }
        frame.freqs = std::move (freqs);
        frame.mags = std::move (mags);
        frame.phases = std::move (phases);
        limited = true;
    }
    return limited;
}

bool set_factory_installation_pending (bool pending)
{
    return factory_installation_pending.exchange (pending);
}

std::shared_ptr<WavSet> load_wav_set (const std::string& path)
{
    if (is_awaiting_installation (path))
        return nullptr;

    auto set = std::make_shared<WavSet>();
    // A set that failed half way is dropped with its waves and models, so the caller gets one that
    // was read to the end or null.
    if (! set->load (path).ok())
    {
        std::printf ("failed to read: %s\n", path.c_str());
        return nullptr;
    }
    return set;
}

std::shared_ptr<WavSet> load_wav_set_file (const std::string& filename)
{
    auto set = std::make_shared<WavSet>();
    if (! set->load_file (filename).ok())
    {
        std::printf ("failed to read: %s\n", filename.c_str());
        return nullptr;
    }
    return set;
}

} // namespace VedudIzura
