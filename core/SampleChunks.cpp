/*
 * Collects loop, cue, pitch and tempo details from the chunks of WAV and AIFF files as text pairs,
 * and reports whether the chunks can hold what they declare. readWav and readAiff each pass a
 * visitor to walk, which steps from one chunk header to the next. The visitor identifies the chunk
 * and asks for a limited part of its body, which it reads through Body's bounds-checked getters. A
 * false answer ends the walk and becomes the result, but pairs stored by then stay in metadata.
 * The stream is put back where it started.
 */
#include "core/SampleChunks.h"

#include <cstring>

namespace SampleChunks
{
namespace
{
// The first bytes of a chunk's body, as many as lie inside the file and at most wanted.
struct Body
{
    juce::MemoryBlock bytes;

    // Reading past the loaded bytes gives 0, which looks the same as a stored zero; callers that
    // must tell them apart ask has() first. With 6 bytes loaded, le32 (4) is 0 while le16 (4)
    // still reads the last two.
    juce::uint32 le32 (size_t at) const { return at + 4 <= bytes.getSize() ? juce::ByteOrder::littleEndianInt (ptr (at)) : 0; }
    juce::uint16 le16 (size_t at) const { return at + 2 <= bytes.getSize() ? juce::ByteOrder::littleEndianShort (ptr (at)) : 0; }
    juce::uint32 be32 (size_t at) const { return at + 4 <= bytes.getSize() ? juce::ByteOrder::bigEndianInt (ptr (at)) : 0; }
    juce::uint16 be16 (size_t at) const { return at + 2 <= bytes.getSize() ? juce::ByteOrder::bigEndianShort (ptr (at)) : 0; }
    // The cast to int8 fixes the sign whatever plain char is on the platform: byte 0xff reads as
    // -1.
    int s8 (size_t at) const { return at < bytes.getSize() ? (int) (juce::int8) ptr (at)[0] : 0; }
    float leFloat (size_t at) const
    {
        const auto bits = le32 (at);
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }
    bool has (size_t n) const { return bytes.getSize() >= n; }

private:
    // Does no check of its own; the getters test the range before using it.
    const char* ptr (size_t at) const { return static_cast<const char*> (bytes.getData()) + at; }
};

struct Chunk
{
    // Four raw bytes without a terminator, so they are compared with memcmp and not as a C string.
    char id[4];
    juce::int64 start = 0; // of the body
    juce::int64 size = 0;
};

bool is (const Chunk& c, const char* id) { return std::memcmp (c.id, id, 4) == 0; }

// Walks the chunks of the RIFF or FORM at the stream's position and hands each to visit, which
// answers false for a chunk that cannot hold what it declares. Only the samples' chunk may run
// past the end of the file (a recording cut short), and ends the walk. What follows the form (an
// appended tag) is not looked at.
template <typename Visit>
bool walk (juce::InputStream& stream, bool bigEndian, Visit&& visit)
{
    const auto origin = stream.getPosition();
    const auto end = stream.getTotalLength();
    char form[8];
    if (stream.read (form, 8) != 8)
    {
        stream.setPosition (origin);
        return false;
    }
    // The 32-bit size is unsigned and widened to 64 bits, so 0xffffffff compares as 4294967295 and
    // not as -1.
    const juce::int64 formSize = bigEndian ? juce::ByteOrder::bigEndianInt (form + 4) : juce::ByteOrder::littleEndianInt (form + 4);
    // RF64 and unfinished recordings leave the form's size at 0xffffffff or 0.
    const auto formEnd = formSize == 0 || formSize == 0xffffffff ? end : juce::jmin (end, origin + 8 + formSize);
    auto at = origin + 12;
    juce::uint64 rf64DataSize = 0;
    bool plausible = true;

    // A step moves on by at least the 8 header bytes, so the loop ends by itself; the count limits
    // the work on a large file made of empty chunks.
    for (int count = 0; count < 100000 && at + 8 <= formEnd; ++count)
    {
        char header[8];
        if (! stream.setPosition (at) || stream.read (header, 8) != 8)
            break;

        Chunk chunk;
        std::memcpy (chunk.id, header, 4);
        chunk.start = at + 8;
        chunk.size = bigEndian ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4);
        // RF64 keeps the real size in "ds64", which therefore has to come before "data". Taking
        // the minimum while still unsigned keeps a huge 64-bit value from turning negative in the
        // cast and sending the walk backwards.
        if (! bigEndian && chunk.size == 0xffffffff && std::memcmp (chunk.id, "data", 4) == 0)
            chunk.size = (juce::int64) juce::jmin (rf64DataSize, (juce::uint64) end);

        // Measured against the end of the file, not formEnd: a chunk that overruns just the form's
        // declared size is still visited.
        if (chunk.start + chunk.size > end)
        {
            plausible = is (chunk, bigEndian ? "SSND" : "data");
            break;
        }

        // Moves the stream, which is harmless because the loop seeks to an absolute position for
        // the next header. It refers to the current chunk, so a visitor must not keep it for
        // later.
        auto body = [&stream, &chunk] (juce::int64 wanted) {
            Body b;
            const auto n = juce::jmin (wanted, chunk.size);
            if (n > 0 && stream.setPosition (chunk.start))
                stream.readIntoMemoryBlock (b.bytes, (ssize_t) n);
            return b;
        };

        if (! bigEndian && std::memcmp (chunk.id, "ds64", 4) == 0)
        {
            // The 64-bit data size sits at offset 8, low word first: a low word of 0 and a high
            // word of 1 make 4294967296 bytes.
            const auto b = body (16);
            rf64DataSize = (juce::uint64) b.le32 (8) | ((juce::uint64) b.le32 (12) << 32);
        }
        else if (! visit (chunk, body))
        {
            plausible = false;
            break;
        }
        // Chunks start at even distances, and the padding byte is not part of the declared size:
        // after a body of 7 bytes the next header is 8 bytes on.
        at = chunk.start + chunk.size + (chunk.size & 1);
    }
    stream.setPosition (origin);
    return plausible;
}

// Whether a chunk of size bytes can hold count entries of at least entrySize bytes after fixed.
bool holds (const Chunk& c, juce::int64 fixed, juce::int64 count, juce::int64 entrySize) { return fixed + count * entrySize <= c.size; }

void set (juce::StringPairArray& m, const juce::String& key, juce::int64 value) { m.set (key, juce::String (value)); }
} // namespace

// Uses set, so a later chunk replaces an earlier value: "MidiUnityNote" from an "inst" chunk after
// "smpl" wins. readAiff does the reverse.
bool readWav (juce::InputStream& stream, juce::StringPairArray& metadata)
{
    return walk (stream, false, [&metadata] (const Chunk& chunk, auto&& body) {
        if (is (chunk, "smpl"))
        {
            constexpr size_t fixed = 36, loopSize = 24;
            const auto b = body ((juce::int64) (fixed + loopSize * maxEntries));
            // Two loops need 36 + 2 * 24 = 84 bytes. Even a count of 0xffffffff does not wrap, as
            // holds multiplies in 64 bits.
            if (! b.has (fixed) || ! holds (chunk, fixed, b.le32 (28), loopSize))
                return false;
            static const char* const fields[] = { "Manufacturer", "Product", "SamplePeriod", "MidiUnityNote", "MidiPitchFraction",
                                                  "SmpteFormat", "SmpteOffset", "NumSampleLoops", "SamplerData" };
            // Nine words from offset 0 to 32 fill the 36 fixed bytes. "NumSampleLoops", at offset
            // 28, is the declared count and can exceed the number of loops stored below.
            for (size_t i = 0; i < std::size (fields); ++i)
                set (metadata, fields[i], b.le32 (4 * i));

            static const char* const loopFields[] = { "Identifier", "Type", "Start", "End", "Fraction", "PlayCount" };
            // Counts just the whole entries that were loaded: 100 bytes give (100 - 36) / 24 = 2
            // loops. The has (fixed) test above keeps the unsigned subtraction from wrapping.
            const auto loops = juce::jmin ((juce::int64) b.le32 (28), (juce::int64) ((b.bytes.getSize() - fixed) / loopSize));
            for (int i = 0; i < (int) loops; ++i)
                for (size_t f = 0; f < std::size (loopFields); ++f)
                    set (metadata, "Loop" + juce::String (i) + loopFields[f], b.le32 (fixed + loopSize * (size_t) i + 4 * f));
        }
        else if (is (chunk, "inst") || is (chunk, "INST"))
        {
            const auto b = body (7);
            static const char* const fields[] = { "MidiUnityNote", "Detune", "Gain", "LowNote", "HighNote", "LowVelocity", "HighVelocity" };
            for (size_t i = 0; i < std::size (fields); ++i)
                set (metadata, fields[i], b.s8 (i));
        }
        else if (is (chunk, "cue "))
        {
            constexpr size_t cueSize = 24;
            const auto b = body ((juce::int64) (4 + cueSize * maxEntries));
            // Having 4 bytes is also what keeps getSize() - 4 below from wrapping.
            if (! b.has (4) || ! holds (chunk, 4, b.le32 (0), cueSize))
                return false;
            set (metadata, "NumCuePoints", b.le32 (0));
            static const char* const fields[] = { "Identifier", "Order", "ChunkID", "ChunkStart", "BlockStart", "Offset" };
            const auto cues = juce::jmin ((juce::int64) b.le32 (0), (juce::int64) ((b.bytes.getSize() - 4) / cueSize));
            for (int i = 0; i < (int) cues; ++i)
                for (size_t f = 0; f < std::size (fields); ++f)
                    set (metadata, "Cue" + juce::String (i) + fields[f], b.le32 (4 + cueSize * (size_t) i + 4 * f));
        }
        else if (is (chunk, "acid"))
        {
            const auto b = body (24);
            const auto flags = b.le32 (0);
            static const std::pair<const char*, juce::uint32> flagKeys[] = {
                { "acid one shot", 0x01 }, { "acid root set", 0x02 }, { "acid stretch", 0x04 }, { "acid disk based", 0x08 }, { "acidizer flag", 0x10 }
            };
            for (const auto& [key, mask] : flagKeys)
                metadata.set (key, (flags & mask) != 0 ? "1" : "0");
            // Without this flag the key is left out rather than set to 0. Flags of 0x06 give "1"
            // for root set and stretch, "0" for the other three, and a root note from offset 4.
            if ((flags & 0x02) != 0)
                set (metadata, "acid root note", b.le16 (4));
            set (metadata, "acid beats", b.le32 (12));
            set (metadata, "acid denominator", b.le16 (16));
            set (metadata, "acid numerator", b.le16 (18));
            metadata.set ("acid tempo", juce::String (b.leFloat (20)));
        }
        return true;
    });
}

bool readAiff (juce::InputStream& stream, juce::StringPairArray& metadata)
{
    // The first of two chunks of a kind counts, as with the framework's reader.
    const auto add = [&metadata] (const juce::String& key, const juce::String& value) {
        if (! metadata.containsKey (key))
            metadata.set (key, value);
    };

    return walk (stream, true, [&add] (const Chunk& chunk, auto&& body) {
        // Nothing from the comments is stored; their count is merely checked against the chunk's
        // size.
        if (is (chunk, "COMT"))
        {
            // Comments of at least a time stamp, a marker and a length.
            return holds (chunk, 2, body (2).be16 (0), 8);
        }
        if (is (chunk, "MARK"))
        {
            // Markers of 2 + 4 bytes and a Pascal string padded to an even length.
            const auto b = body ((juce::int64) (2 + (6 + 256) * maxEntries));
            // The smallest marker takes 8 bytes: identifier 2, offset 4, length byte 1, padding 1.
            // The largest takes 6 + 256, as a 255-byte name and its length byte are already even.
            const int declared = b.be16 (0);
            if (! holds (chunk, 2, declared, 8))
                return false;
            size_t at = 2;
            int count = 0;
            juce::StringPairArray marks;
            for (; count < juce::jmin (declared, maxEntries) && b.has (at + 7); ++count)
            {
                const auto identifier = b.be16 (at);
                const auto offset = b.be32 (at + 2);
                // Through a signed char, a length above 127 would turn negative and then into a
                // huge size_t.
                const size_t textLength = (unsigned char) static_cast<const char*> (b.bytes.getData())[at + 6];
                if (! b.has (at + 7 + textLength))
                    break;
                const auto text = juce::String::fromUTF8 (static_cast<const char*> (b.bytes.getData()) + at + 7, (int) textLength);
                // The length byte and text together are padded to even: 3 characters advance by
                // 10, 4 characters by 12.
                at += 7 + textLength + ((textLength & 1) == 0 ? 1 : 0);

                const auto cue = "Cue" + juce::String (count), label = "CueLabel" + juce::String (count);
                marks.set (cue + "Identifier", juce::String (identifier));
                marks.set (cue + "Offset", juce::String (offset));
                marks.set (label + "Identifier", juce::String (identifier));
                marks.set (label + "Text", text);
            }
            // The number of markers read in full, not the declared one as in readWav.
            add ("NumCuePoints", juce::String (count));
            add ("NumCueLabels", juce::String (count));
            for (int i = 0; i < marks.size(); ++i)
                add (marks.getAllKeys()[i], marks.getAllValues()[i]);
        }
        else if (is (chunk, "INST"))
        {
            const auto b = body (20);
            add ("MidiUnityNote", juce::String (b.s8 (0)));
            add ("Detune", juce::String (b.s8 (1)));
            add ("LowNote", juce::String (b.s8 (2)));
            add ("HighNote", juce::String (b.s8 (3)));
            add ("LowVelocity", juce::String (b.s8 (4)));
            add ("HighVelocity", juce::String (b.s8 (5)));
            // The cast restores the sign: 0xfffa is -6, where be16 alone gives 65530.
            add ("Gain", juce::String ((juce::int16) b.be16 (6)));
            // An AIFF instrument chunk has exactly two loop slots, so both are written even when
            // unused. They name markers by identifier, to be matched with the "Cue" identifiers
            // from "MARK", and not by sample position.
            add ("NumSampleLoops", "2");
            for (int loop = 0; loop < 2; ++loop)
            {
                const auto prefix = "Loop" + juce::String (loop);
                // The slots start at offsets 8 and 14 with 6 bytes each, which ends at the 20
                // bytes requested.
                const size_t at = 8 + 6 * (size_t) loop;
                add (prefix + "Type", juce::String (b.be16 (at)));
                add (prefix + "StartIdentifier", juce::String (b.be16 (at + 2)));
                add (prefix + "EndIdentifier", juce::String (b.be16 (at + 4)));
            }
        }
        return true;
    });
}
} // namespace SampleChunks
