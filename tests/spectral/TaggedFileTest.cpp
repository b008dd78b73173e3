/*
 * Checks the tagged format from both sides, along with the byte streams beneath it. Writer tests
 * collect output in memory and compare it with bytes assembled by hand, so a mistake in the writer
 * cannot hide behind a matching one in the reader. Reader tests take hand-made bytes through the
 * InputKind fixture, which runs them once from memory and once from a file. The remaining tests
 * cover failing outputs, windows into a file, a missing file and the counting of stream instances.
 */
#include "SpectralFixtures.h"

#include "spectral/GenericIO.h"
#include "spectral/Sha256.h"
#include "spectral/TaggedFile.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VedudIzura;
using namespace spectral_test;
using Event = TaggedFileReader::Event;

namespace
{
// Runs body against a writer on a memory sink and returns the finished image, header included. The
// default type and version must match the ones passed to without_header.
Bytes written (const std::function<void (TaggedFileWriter&)>& body, const std::string& type = "T1", int version = 7)
{
    std::vector<char> data;
    {
        // The inner scope ends the writer before data is copied: body never calls finish, yet the
        // expected images end in 'Z', so the end mark depends on this destruction. The sink is
        // declared first so that it outlives the writer.
        MemOut out (&data);
        TaggedFileWriter writer (&out, type, version);
        body (writer);
    }
    return Bytes (data.begin(), data.end());
}

Bytes header_bytes (const std::string& type, int version)
{
    return ByteBuilder().header (type, version).bytes;
}

// Cuts by length alone: "T1" with version 7 removes 9 bytes whatever they hold. The header's
// content is checked separately, in the worked examples.
Bytes without_header (const Bytes& all, const std::string& type, int version)
{
    const size_t h = header_bytes (type, version).size();
    return Bytes (all.begin() + std::ptrdiff_t (h), all.end());
}

// The same bytes read from memory and from a file, so both inputs meet every case.
class InputKind : public testing::TestWithParam<bool>
{
protected:
    // The returned input may depend on the fixture's own members, so finish with one input before
    // asking for the next: a second call replaces the memory copy and overwrites input.bin.
    std::unique_ptr<GenericIn> input_for (const Bytes& bytes)
    {
        if (! GetParam())
        {
            // The input holds bare pointers, so the bytes are kept in a member that lives as long
            // as the test. Callers often pass temporaries.
            memory = bytes;
            return std::make_unique<MMapIn> (memory.data(), memory.data() + memory.size());
        }
        const std::string name = folder.file ("input.bin");
        write_file (name, bytes);
        return GenericIn::open (name);
    }

    TempFolder folder;
    Bytes memory;
};

std::string kind_name (const testing::TestParamInfo<bool>& info)
{
    return info.param ? "File" : "Memory";
}

// Collects events up to and including the first End or Error. The reader already stands on its
// first event after construction, hence event() for the start and next_event() afterwards.
std::vector<Event> all_events (GenericIn* in)
{
    TaggedFileReader reader (in);
    std::vector<Event> events;
    for (Event e = reader.event();; e = reader.next_event())
    {
        events.push_back (e);
        // The size limit stops after 101 events, so a reader that never reaches an end fails the
        // test instead of hanging it.
        if (e == Event::End || e == Event::Error || events.size() > 100)
            break;
    }
    return events;
}

// A sink that takes `budget` bytes and then fails.
class FailingOut : public GenericOut
{
public:
    explicit FailingOut (size_t bytes) : budget (bytes) {}
    int write_byte (int byte) override
    {
        if (budget == 0)
            return -1;
        budget--;
        // Masking keeps a successful result within 0..255, so writing 0xFF is never mistaken for
        // the -1 of a failure.
        return byte & 0xFF;
    }
    size_t write_bytes (const char*, size_t length) override
    {
        // A block may be taken in part, as on a full disk: with a budget of 3, a block of 5
        // returns 3, and the next byte fails.
        const size_t n = std::min (budget, length);
        budget -= n;
        return n;
    }
    size_t budget;
};
} // namespace

// ---------------------------------------------------------------- writer: worked examples

TEST (TaggedFileWriter, WorkedExamplesAreByteExact)
{
    // Version 140 is 0x8C. With no events at all, the image is just the header and the end mark.
    EXPECT_EQ (written ([] (TaggedFileWriter&) {}, "VedudIzura::WavSet", 140),
               ByteBuilder().raw ({ 'T' }).str ("VedudIzura::WavSet").raw ({ 'V', 0x8C, 0, 0, 0, 'Z' }).bytes);

    const Bytes zeropad = without_header (written ([] (TaggedFileWriter& w) { w.write_int ("zeropad", 4); }), "T1", 7);
    // Spelled out as plain numbers, independent of ByteBuilder: tag 'i', the name with its NUL,
    // then 4 with the low byte first.
    EXPECT_EQ (zeropad, (Bytes { 0x69, 0x7A, 0x65, 0x72, 0x6F, 0x70, 0x61, 0x64, 0x00, 0x04, 0x00, 0x00, 0x00, 'Z' }));

    const Bytes tenth = without_header (written ([] (TaggedFileWriter& w) { w.write_float ("x", 0.1); }), "T1", 7);
    // The double 0.1 is stored as the nearest float, 0x3DCCCCCD, low byte first.
    EXPECT_EQ (tenth, (Bytes { 'f', 'x', 0, 0xCD, 0xCC, 0xCC, 0x3D, 'Z' }));

    const Bytes events = without_header (written ([] (TaggedFileWriter& w) {
        w.begin_section ("s");
        w.write_bool ("on", true);
        // The last byte, 0xE9, is not valid UTF-8 on its own. Strings must pass through byte for
        // byte, without checking or converting the text.
        w.write_string ("n", "\xC3\xA9t\xE9");
        w.write_int ("neg", -2);
        w.write_uint16_block ("u", { 0x0102, 0xFFFF });
        w.write_float_block ("fl", { 1.0f });
        w.write_uint16_block ("empty", {});
        w.end_section();
    }), "T1", 7);
    EXPECT_EQ (events, ByteBuilder()
                           .begin ("s")
                           .b ("on", 1)
                           .s ("n", "\xC3\xA9t\xE9")
                           .i ("neg", -2)
                           .u16 ("u", { 0x0102, 0xFFFF })
                           .floats ("fl", { 1.0f })
                           .u16 ("empty", {})
                           .end_section()
                           .z()
                           .bytes);
}

TEST (TaggedFileWriter, IdenticalBlobsAreWrittenOnceThenReferenced)
{
    const Bytes data_a { 1, 2, 3, 0, 255 };
    // Differs from data_a in the last byte only, and all three blobs share one name, so reuse has
    // to follow the content. The zero inside both arrays shows that the length, not a NUL, bounds
    // the data.
    const Bytes data_b { 1, 2, 3, 0, 254 };
    const Bytes bytes = without_header (written ([&] (TaggedFileWriter& w) {
        w.write_blob ("audio", data_a.data(), data_a.size());
        w.write_blob ("audio", data_a.data(), data_a.size());
        w.write_blob ("audio", data_b.data(), data_b.size());
    }), "T1", 7);

    const std::string key_a = sha256_hex (data_a.data(), data_a.size());
    const std::string key_b = sha256_hex (data_b.data(), data_b.size());
    EXPECT_NE (key_a, key_b);
    EXPECT_EQ (bytes, ByteBuilder()
                          .blob ("audio", key_a, data_a)
                          .raw ({ 0x4F, 0x61, 0x75, 0x64, 0x69, 0x6F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF })
                          .str (key_a)
                          .blob ("audio", key_b, data_b)
                          .z()
                          .bytes);
    // The keys above come from the same function the expectation uses, so a known SHA-256 test
    // value pins down the hash itself.
    EXPECT_EQ (sha256_hex ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST (TaggedFileWriter, FailedWritesAreReported)
{
    // The header takes 24 bytes: 'T', 17 characters and a NUL, 'V' and a 4-byte version. These
    // budgets run out at the first byte, twice within the name and just before the version. The
    // failure happens early, yet it must still be reported by finish() after a later write_int.
    for (size_t budget : { size_t (0), size_t (3), size_t (12), size_t (20) })
    {
        FailingOut out (budget);
        TaggedFileWriter writer (&out, "VedudIzura::Audio", 140);
        writer.write_int ("zeropad", 4);
        EXPECT_FALSE (writer.finish()) << "budget " << budget;
    }
    // The full image needs 38 bytes: 24 for the header, 13 for the integer and one for 'Z'.
    FailingOut enough (1000);
    TaggedFileWriter writer (&enough, "VedudIzura::Audio", 140);
    writer.write_int ("zeropad", 4);
    EXPECT_TRUE (writer.finish());

    TaggedFileWriter unopened (static_cast<GenericOut*> (nullptr), "x", 1);
    EXPECT_FALSE (unopened.is_open());
    EXPECT_FALSE (unopened.finish());
}

TEST (TaggedFileWriter, FullDeviceFailsTheClose)
{
    // Small writes sit in the stdio buffer; the failure shows when it is flushed.
    auto out = StdioOut::open ("/dev/full");
    if (out == nullptr)
        GTEST_SKIP() << "/dev/full not available";
    EXPECT_EQ (out->write_byte ('T'), 'T');
    EXPECT_FALSE (out->close());
}

// ---------------------------------------------------------------- reader

TEST_P (InputKind, HeaderOfEmptyOrForeignInputIsUnknown)
{
    for (const Bytes& bytes : { Bytes {}, Bytes { 'X', 'a', 0, 'V', 1, 0, 0, 0 }, Bytes { 'T', 'a', 0, 'V', 1, 0 },
                                Bytes { 'T', 'a', 'b' } })
    {
        auto in = input_for (bytes);
        TaggedFileReader reader (in.get());
        EXPECT_EQ (reader.file_type(), "unknown");
        EXPECT_EQ (reader.file_version(), 0);
    }
    auto in = input_for (header_bytes ("VedudIzura::Audio", 140));
    TaggedFileReader reader (in.get());
    EXPECT_EQ (reader.file_type(), "VedudIzura::Audio");
    EXPECT_EQ (reader.file_version(), 140);

    // A null input must behave like an unreadable one, not crash, and its first event is already
    // an error.
    TaggedFileReader none (static_cast<GenericIn*> (nullptr));
    EXPECT_EQ (none.file_type(), "unknown");
    EXPECT_EQ (none.event(), Event::Error);
}

// Walks one image that holds all the event kinds, so a reader that consumes too many or too few
// bytes for one kind goes wrong at the next.
TEST_P (InputKind, ReadsEveryEventKindBack)
{
    const Bytes key_data { 9, 8, 7 };
    const Bytes bytes = ByteBuilder()
                            .header ("T1", 7)
                            .s ("name", "Caf\xC3\xA9 \xFF")
                            .begin ("wave")
                            .i ("n", -5)
                            .f ("g", 0.25f)
                            .b ("flag", 1)
                            .u16 ("codes", { 0, 0xFFFF, 0x00FF })
                            .floats ("xs", { -1.5f, 2.0f })
                            .u16 ("none", {})
                            .blob ("audio", "k1", key_data)
                            .blob_ref ("audio", "k1")
                            .end_section()
                            .z()
                            .bytes;
    auto in = input_for (bytes);
    TaggedFileReader r (in.get());
    ASSERT_EQ (r.file_type(), "T1");

    ASSERT_EQ (r.event(), Event::String);
    EXPECT_EQ (r.event_name(), "name");
    EXPECT_EQ (r.event_string(), "Caf\xC3\xA9 \xFF");
    ASSERT_EQ (r.next_event(), Event::SectionBegin);
    EXPECT_EQ (r.event_name(), "wave");
    ASSERT_EQ (r.next_event(), Event::Int);
    EXPECT_EQ (r.event_int(), -5);
    ASSERT_EQ (r.next_event(), Event::Float);
    EXPECT_EQ (r.event_float(), 0.25f);
    ASSERT_EQ (r.next_event(), Event::Bool);
    EXPECT_TRUE (r.event_bool());
    ASSERT_EQ (r.next_event(), Event::Uint16Block);
    // 0x00FF would come back as 0xFF00 if the two bytes were swapped; 0 and 0xFFFF test the ends
    // of the range.
    EXPECT_EQ (r.event_uint16_block(), (std::vector<std::uint16_t> { 0, 0xFFFF, 0x00FF }));
    ASSERT_EQ (r.next_event(), Event::FloatBlock);
    EXPECT_EQ (r.event_float_block(), (std::vector<float> { -1.5f, 2.0f }));
    ASSERT_EQ (r.next_event(), Event::Uint16Block);
    EXPECT_TRUE (r.event_uint16_block().empty());
    EXPECT_EQ (r.event_int(), -5);   // fields of other kinds keep their values
    ASSERT_EQ (r.next_event(), Event::Blob);
    EXPECT_EQ (r.event_blob_key(), "k1");
    {
        auto window = r.open_blob();
        // The window starts at the blob's data, just after the key, and holds exactly its three
        // bytes.
        ASSERT_NE (window, nullptr);
        Bytes got (3);
        EXPECT_EQ (window->read_bytes (got.data(), 3), 3);
        EXPECT_EQ (got, key_data);
        EXPECT_EQ (window->read_byte(), -1);   // never past the blob
    }
    // Reading through the window must not disturb the reader, which still has to find the next
    // event behind the blob's data.
    ASSERT_EQ (r.next_event(), Event::BlobRef);
    EXPECT_EQ (r.event_blob_key(), "k1");
    EXPECT_EQ (r.next_event(), Event::SectionEnd);
    EXPECT_EQ (r.next_event(), Event::End);
}

// Only the last event is checked, because valid events may come first: "end without Z" gives an
// Int and then the error.
TEST_P (InputKind, MalformedEventsAreErrors)
{
    struct Case { const char* what; Bytes events; };
    // The counts are chosen around the limits. Three uint16 values need 6 bytes while 5 are left,
    // counting the 'Z'. 0x7FFFFFFF floats need 8589934588 bytes, which wraps to -4 in 32 bits, so
    // a size check must use wider arithmetic before any memory is reserved. For blob lengths, -1
    // is the only negative value with a meaning, so -2 is an error.
    const Case cases[] = {
        { "end without Z", ByteBuilder().i ("a", 1).bytes },
        { "byte after Z", ByteBuilder().z().byte (0).bytes },
        { "bool byte 2", ByteBuilder().b ("x", 2).bytes },
        { "unknown tag", ByteBuilder().byte ('q').z().bytes },
        { "truncated int", ByteBuilder().byte ('i').str ("a").raw ({ 1, 2 }).bytes },
        { "name without NUL", ByteBuilder().byte ('i').raw ({ 'a', 'b' }).bytes },
        { "negative block count", ByteBuilder().byte ('6').str ("u").int32 (-1).z().bytes },
        { "block count beyond input", ByteBuilder().byte ('6').str ("u").int32 (3).raw ({ 1, 2, 3, 4 }).z().bytes },
        { "huge block count", ByteBuilder().byte ('F').str ("f").int32 (0x7FFFFFFF).z().bytes },
        { "huge uint16 count", ByteBuilder().byte ('6').str ("u").int32 (0x7FFFFFFF).z().bytes },
        { "blob length -2", ByteBuilder().byte ('O').str ("audio").int32 (-2).str ("k").z().bytes },
        { "blob beyond input", ByteBuilder().byte ('O').str ("audio").int32 (100).str ("k").raw ({ 1, 2 }).z().bytes },
        { "huge blob", ByteBuilder().byte ('O').str ("audio").int32 (0x7FFFFFFF).str ("k").z().bytes },
    };
    for (const auto& c : cases)
    {
        Bytes bytes = header_bytes ("T1", 7);
        bytes.insert (bytes.end(), c.events.begin(), c.events.end());
        auto in = input_for (bytes);
        const auto events = all_events (in.get());
        EXPECT_EQ (events.back(), Event::Error) << c.what;
    }
}

TEST_P (InputKind, ExhaustedInputSaysSo)
{
    const Bytes bytes { 'a', 0xFF, 'c' };
    auto in = input_for (bytes);
    EXPECT_EQ (in->remaining(), 3u);
    EXPECT_EQ (in->read_byte(), 'a');
    EXPECT_EQ (in->read_byte(), 0xFF);   // a data byte 0xFF is not the end
    // Only one byte is left, so skipping two fails as a whole and the position stays at 2.
    EXPECT_FALSE (in->skip_bytes (2));
    EXPECT_EQ (in->position(), 2u);
    EXPECT_TRUE (in->skip_bytes (1));
    EXPECT_EQ (in->read_byte(), -1);
    EXPECT_EQ (in->read_byte(), -1);
    EXPECT_FALSE (in->skip_bytes (1));
    char c;
    // Accepts 0 or -1, so the test does not depend on which of them an input returns at its end.
    EXPECT_LE (in->read_bytes (&c, 1), 0);
    EXPECT_EQ (in->remaining(), 0u);
}

// false selects memory and true the file; kind_name turns them into the endings "Memory" and
// "File" of the test names.
INSTANTIATE_TEST_SUITE_P (TaggedFileReader, InputKind, testing::Values (false, true), kind_name);

TEST (TaggedFileReader, FileWindowStopsAtItsEnd)
{
    TempFolder folder;
    const std::string name = folder.file ("w.bin");
    write_file (name, Bytes { 0, 1, 2, 3, 4, 5, 6, 7 });
    auto file = GenericIn::open (name);
    ASSERT_NE (file, nullptr);

    // Offset 2 and length 3 cover the bytes 2, 3 and 4. Offsets count from the start of the file,
    // whose bytes equal their own positions here.
    auto window = file->open_window (2, 3);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->read_byte(), 2);
    EXPECT_EQ (file->read_byte(), 0);   // the parent keeps its own position
    unsigned char buf[8] = {};
    EXPECT_EQ (window->read_bytes (buf, 8), 2);   // at most what the window holds
    EXPECT_EQ (buf[0], 3);
    EXPECT_EQ (buf[1], 4);
    EXPECT_EQ (window->read_byte(), -1);
    EXPECT_EQ (window->read_bytes (buf, 1), -1);
    EXPECT_FALSE (window->skip_bytes (1));
    // Windows do not nest: asking a window for another one gives null even for a range that was
    // inside it.
    EXPECT_EQ (window->open_window (0, 1), nullptr);

    // 6 + 3 = 9 goes beyond the 8 bytes and is refused as a whole, not shortened. An empty window
    // exactly at the end is still allowed.
    EXPECT_EQ (file->open_window (6, 3), nullptr);   // a window past the file's end
    EXPECT_NE (file->open_window (8, 0), nullptr);
}

TEST (TaggedFileReader, MissingFilePrintsAndReadsAsUnknown)
{
    // Capture has to start before the reader is built, because the constructor opens the file and
    // prints the message.
    testing::internal::CaptureStdout();
    TaggedFileReader reader (std::string ("/nonexistent/folder/x.smset"));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "failed to open: /nonexistent/folder/x.smset\n");
    EXPECT_FALSE (reader.has_input());
    EXPECT_EQ (reader.file_type(), "unknown");
    EXPECT_EQ (reader.file_version(), 0);
}

// The counters are shared with other tests in the same program, so values from before and after
// are compared instead of absolute numbers.
TEST (StreamInstances, EveryStreamIsCountedAndFreed)
{
    const char* names[] = { "VedudIzura::MemOut", "VedudIzura::StdioOut", "VedudIzura::MMapIn",
                            "VedudIzura::StdioIn", "VedudIzura::StdioSubIn" };
    std::vector<InstanceCounts> before;
    for (auto* n : names)
        before.push_back (instance_counts (n));

    TempFolder folder;
    const std::string file = folder.file ("f.bin");
    {
        std::vector<char> v;
        MemOut m (&v);
        auto out = StdioOut::open (file);
        ASSERT_NE (out, nullptr);
        out->write_bytes ("0123456789", 10);
        // Closing flushes the ten buffered bytes; without it the input opened below might find the
        // file too short for its window.
        ASSERT_TRUE (out->close());
        const unsigned char mem[4] = {};
        MMapIn mm (mem, mem + 4);
        auto in = GenericIn::open (file);
        // The inner block builds exactly one stream of each listed class: the opened file is the
        // StdioIn and its window the StdioSubIn. All of them are gone at the closing brace, before
        // the counters are read again.
        auto window = in->open_window (1, 2);
        EXPECT_NE (window, nullptr);
    }
    for (size_t i = 0; i < before.size(); i++)
    {
        const auto now = instance_counts (names[i]);
        // One more constructed shows that the class counts itself; an unchanged alive() shows that
        // its destructor ran as well.
        EXPECT_EQ (now.constructed - before[i].constructed, 1) << names[i];
        EXPECT_EQ (now.alive(), before[i].alive()) << names[i];
    }
}
