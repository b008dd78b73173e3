#pragma once

// Every parser that takes a file, a state or a reply from outside, as one function each: the
// libFuzzer programs call them with generated inputs, the hostile-input tests with the inputs
// that once broke them. Each target reports what it saw; a fault is anything that must never
// happen whatever the input (a sample that is not finite, a write outside the target's folder,
// more memory than the input can justify).

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivane::fuzz
{
struct Verdict
{
    bool refused = false;  // the input as a whole was turned away
    int logLines = 0;      // lines the program logged while it ran
    std::string fault;     // empty unless something went wrong that no input may cause
};

// For the fuzz programs: HOME and both content roots in a folder of this process (removed at
// exit), the framework initialised on this thread, which becomes the message thread, and the
// factory source the default sound plays. Test programs set up the same themselves.
void setUpProcess();

// A preset document, as document text and as the host's state block, loaded into a processor
// that then plays a note.
Verdict presetDocument (const std::uint8_t* data, std::size_t size);
// A ".smset" sample set, loaded and played through the morph host and a plan voice.
Verdict sampleSet (const std::uint8_t* data, std::size_t size);
// One embedded ".sm" model, loaded, put in a set of its own and played the same way.
Verdict spectralModel (const std::uint8_t* data, std::size_t size);
// A ".lumivane2bank" archive imported into the user presets folder.
Verdict bankImport (const std::uint8_t* data, std::size_t size);
// A zip archive carried as a preset's "user_model", unpacked into the user sources folder.
Verdict userModel (const std::uint8_t* data, std::size_t size);
// A ".lumivane2curve" file imported, loaded and played as envelope, LFO and transform curve.
Verdict curveFile (const std::uint8_t* data, std::size_t size);
// Scala scale text turned into a tuning table.
Verdict scalaText (const std::uint8_t* data, std::size_t size);
// A MIDI file read and rendered the way the render tool does.
Verdict midiFile (const std::uint8_t* data, std::size_t size);
// An ".mp3" loop decoded by the loop player's decoder and played.
Verdict mp3Loop (const std::uint8_t* data, std::size_t size);
// Bytes as a user's WAV, AIFF, FLAC or Ogg file through the program's reading path (the sample
// editor's and the encoder tool's), then a short encode.
Verdict audioFile (const std::uint8_t* data, std::size_t size);
// The update server's reply to the version check.
Verdict versionReply (const std::uint8_t* data, std::size_t size);
} // namespace lumivane::fuzz
