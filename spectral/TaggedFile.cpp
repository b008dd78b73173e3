/*
 * Encodes and decodes a stream of events, most of them a tag byte, a NUL-terminated name and a
 * payload. The writer sends its bytes through put_byte and put_bytes, which remember any failure,
 * so a caller can write a whole file and check once at finish. The reader pulls one event at a
 * time into its members, and the next event of the same kind overwrites them. Tags and field order
 * must match between the write functions and read_event.
 */
#include "spectral/TaggedFile.h"

#include "spectral/Sha256.h"

#include <bit>
#include <cstring>

namespace VedudIzura
{

namespace
{
// Only the bulk blocks depend on this; single integers are built with shifts and come out the same
// on any host.
constexpr bool host_is_little_endian = std::endian::native == std::endian::little;

std::uint32_t float_bits (float f)
{
    std::uint32_t bits;
    // memcpy keeps the bit pattern without breaking the aliasing rules a pointer cast would; 1.0f
    // gives 0x3F800000.
    std::memcpy (&bits, &f, 4);
    return bits;
}

float bits_float (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, 4);
    return f;
}

template <class T>
void swap_elements (T* data, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        auto* b = reinterpret_cast<unsigned char*> (data + i);
        // Reverses one element in place: for four bytes it swaps 0 with 3 and 1 with 2.
        for (size_t j = 0; j < sizeof (T) / 2; j++)
            std::swap (b[j], b[sizeof (T) - 1 - j]);
    }
}
} // namespace

// ================================================================ writer

TaggedFileWriter::TaggedFileWriter (const std::string& filename, const std::string& type, int version)
    : owned (StdioOut::open (filename)), out (owned.get())
{
    // A failed open leaves out null and writes no header. The put functions do not test for null,
    // so check is_open before writing events.
    if (out != nullptr)
        write_header (type, version);
}

TaggedFileWriter::TaggedFileWriter (GenericOut* output, const std::string& type, int version) : out (output)
{
    if (out != nullptr)
        write_header (type, version);
}

TaggedFileWriter::~TaggedFileWriter()
{
    // Adds the end mark if the caller did not. The result is lost here, so a saver that must know
    // about failures calls finish itself.
    finish();
}

bool TaggedFileWriter::finish()
{
    if (out == nullptr)
        return false;
    if (! finished)
    {
        // The mark must go out before finished is set, because put_byte counts a write after that
        // as a failure.
        put_byte ('Z');
        finished = true;
        // Only an owned output is closed; a borrowed one stays open for its owner. A failed close
        // counts like a failed write.
        if (owned != nullptr && ! owned->close())
            failed = true;
    }
    return ! failed;
}

void TaggedFileWriter::put_byte (int byte)
{
    // failed is never reset, so one lost byte makes the final result false even if later writes
    // succeed.
    if (finished || out->write_byte (byte) < 0)
        failed = true;
}

void TaggedFileWriter::put_bytes (const char* data, size_t length)
{
    if (finished || (length != 0 && out->write_bytes (data, length) != length))
        failed = true;
}

void TaggedFileWriter::put_int (std::int32_t value)
{
    // Working on the unsigned value keeps the shifts free of sign bits: 258 becomes 02 01 00 00
    // and -1 becomes four FF bytes.
    const auto v = std::uint32_t (value);
    put_byte (int (v & 0xFF));
    put_byte (int ((v >> 8) & 0xFF));
    put_byte (int ((v >> 16) & 0xFF));
    put_byte (int (v >> 24));
}

void TaggedFileWriter::put_string (const std::string& text)
{
    // A string ends at its first NUL: the layout has no room for one inside.
    const size_t length = std::strlen (text.c_str());
    std::string bytes (text.c_str(), length);
    bytes.push_back ('\0');
    put_bytes (bytes.data(), bytes.size());
}

void TaggedFileWriter::write_header (const std::string& type, int version)
{
    put_byte ('T');
    put_string (type);
    put_byte ('V');
    put_int (version);
}

void TaggedFileWriter::begin_section (const std::string& name)
{
    put_byte ('B');
    put_string (name);
}

void TaggedFileWriter::end_section()
{
    put_byte ('E');
}

void TaggedFileWriter::write_float (const std::string& name, double value)
{
    put_byte ('f');
    put_string (name);
    // The value is narrowed to float first, then its bits travel as an integer in the same byte
    // order.
    put_int (std::int32_t (float_bits (float (value))));
}

void TaggedFileWriter::write_int (const std::string& name, int value)
{
    put_byte ('i');
    put_string (name);
    put_int (value);
}

void TaggedFileWriter::write_string (const std::string& name, const std::string& value)
{
    put_byte ('s');
    put_string (name);
    put_string (value);
}

void TaggedFileWriter::write_bool (const std::string& name, bool value)
{
    put_byte ('b');
    put_string (name);
    put_byte (value ? 1 : 0);
}

void TaggedFileWriter::write_float_block (const std::string& name, const std::vector<float>& values)
{
    put_byte ('F');
    put_string (name);
    // The count is in elements, not bytes: three floats store 3, followed by 12 bytes.
    put_int (std::int32_t (values.size()));
    if constexpr (host_is_little_endian)
    {
        put_bytes (reinterpret_cast<const char*> (values.data()), values.size() * 4);
    }
    else
    {
        // The caller's values are const, so the byte swap works on a copy.
        auto copy = values;
        swap_elements (copy.data(), copy.size());
        put_bytes (reinterpret_cast<const char*> (copy.data()), copy.size() * 4);
    }
}

void TaggedFileWriter::write_uint16_block (const std::string& name, const std::vector<std::uint16_t>& values)
{
    put_byte ('6');
    put_string (name);
    // Again a count of elements, here two bytes each: three values store 3, followed by 6 bytes.
    put_int (std::int32_t (values.size()));
    if constexpr (host_is_little_endian)
    {
        put_bytes (reinterpret_cast<const char*> (values.data()), values.size() * 2);
    }
    else
    {
        auto copy = values;
        swap_elements (copy.data(), copy.size());
        put_bytes (reinterpret_cast<const char*> (copy.data()), copy.size() * 2);
    }
}

void TaggedFileWriter::write_blob (const std::string& name, const void* data, size_t length)
{
    put_byte ('O');
    put_string (name);
    // The key depends on the contents alone, so equal data under different names is stored once.
    const std::string key = sha256_hex (data, length);
    if (written_blob_keys.count (key) != 0)
    {
        // A length of -1 marks a reference: the key follows, but no data.
        put_int (-1);
        put_string (key);
        return;
    }
    if (length > size_t (INT32_MAX))   // the length field cannot say more
    {
        failed = true;
        return;
    }
    put_int (std::int32_t (length));
    put_string (key);
    put_bytes (static_cast<const char*> (data), length);
    // The key is recorded after the full blob was put, so a reference comes later in the file than
    // the data it names.
    written_blob_keys.insert (key);
}

// ================================================================ reader

TaggedFileReader::TaggedFileReader (const std::string& filename) : owned (GenericIn::open (filename)), in (owned.get())
{
    read_header();
}

TaggedFileReader::TaggedFileReader (GenericIn* input) : in (input)
{
    read_header();
}

TaggedFileReader::~TaggedFileReader() = default;

void TaggedFileReader::read_header()
{
    std::string t;
    std::int32_t v = 0;
    // The && chain reads the fields in file order and stops at the first mismatch. Reading into
    // locals keeps a half-read header out of type and version; the input is not moved back.
    if (in != nullptr && in->read_byte() == 'T' && read_string (t) && in->read_byte() == 'V' && read_int (v))
    {
        type = t;
        version = v;
    }
    else
    {
        type = "unknown";
        version = 0;
    }
}

bool TaggedFileReader::read_string (std::string& text)
{
    size_t available = 0;
    // When the input exposes its bytes in memory, one search finds the NUL and the text is copied
    // in one go. Without a view, or with no NUL in it, the byte loop below takes over.
    if (const unsigned char* view = in->memory_view (available); view != nullptr && available > 0)
    {
        if (const void* nul = std::memchr (view, 0, available))
        {
            const size_t k = size_t (static_cast<const unsigned char*> (nul) - view);
            // Skips the text and its NUL: "abc" has k = 3 and moves 4 bytes. The view must stay
            // valid across this call, since the text is copied from it afterwards.
            if (in->skip_bytes (k + 1))
            {
                text.assign (reinterpret_cast<const char*> (view), k);
                return true;
            }
            return false;
        }
    }
    text.clear();
    for (;;)
    {
        const int c = in->read_byte();
        if (c == 0)
            return true;
        // Input that ends before the NUL is a failure, not a shorter string.
        if (c < 0)
            return false;
        text.push_back (char (c));
    }
}

bool TaggedFileReader::read_int (std::int32_t& value)
{
    unsigned char b[4];
    if (in->read_bytes (b, 4) != 4)
        return false;
    value = std::int32_t (std::uint32_t (b[0]) | std::uint32_t (b[1]) << 8 | std::uint32_t (b[2]) << 16
                          | std::uint32_t (b[3]) << 24);
    return true;
}

bool TaggedFileReader::read_float (float& value)
{
    std::int32_t bits;
    if (! read_int (bits))
        return false;
    value = bits_float (std::uint32_t (bits));
    return true;
}

// Dividing the remaining bytes avoids an overflow that multiplying the count could cause. With 10
// bytes left and 4-byte elements, a count of 2 passes and 3 fails.
bool TaggedFileReader::read_count (std::int32_t& count, size_t element_size)
{
    // A declared count must fit in what is left of the input before anything is allocated.
    return read_int (count) && count >= 0 && size_t (count) <= in->remaining() / element_size;
}

bool TaggedFileReader::read_float_block()
{
    std::int32_t count;
    if (! read_count (count, 4))
        return false;
    // Reuses the member vector, so a reference obtained from event_float_block shows the new block
    // from here on.
    float_block.assign (size_t (count), 0.0f);
    if (count > 0)
    {
        const auto bytes = std::int64_t (count) * 4;
        if (in->read_bytes (float_block.data(), size_t (bytes)) != bytes)
            return false;
        if constexpr (! host_is_little_endian)
            swap_elements (float_block.data(), float_block.size());
    }
    return true;
}

bool TaggedFileReader::read_uint16_block()
{
    std::int32_t count;
    if (! read_count (count, 2))
        return false;
    uint16_block.assign (size_t (count), 0);
    if (count > 0)
    {
        const auto bytes = std::int64_t (count) * 2;
        if (in->read_bytes (uint16_block.data(), size_t (bytes)) != bytes)
            return false;
        if constexpr (! host_is_little_endian)
            swap_elements (uint16_block.data(), uint16_block.size());
    }
    return true;
}

TaggedFileReader::Event TaggedFileReader::event()
{
    if (current == Event::None)
        next_event();
    return current;
}

TaggedFileReader::Event TaggedFileReader::next_event()
{
    // Error is not held: another call reads on from wherever the failed event stopped, so callers
    // should stop at the first Error.
    current = in != nullptr ? read_event() : Event::Error;
    return current;
}

TaggedFileReader::Event TaggedFileReader::read_event()
{
    // The end of the input matches no case and becomes Error, which tells a file cut off before
    // its 'Z' from a complete one.
    const int tag = in->read_byte();
    switch (tag)
    {
        case '6':
            if (read_string (name) && read_uint16_block())
                return Event::Uint16Block;
            break;
        case 'B':
            if (read_string (name))
                return Event::SectionBegin;
            break;
        case 'E':
            // The end tag carries no name, and nesting is not checked here; matching begins and
            // ends is up to the caller.
            return Event::SectionEnd;
        case 'F':
            if (read_string (name) && read_float_block())
                return Event::FloatBlock;
            break;
        case 'O':
        {
            std::int32_t length;
            std::string key;
            if (! read_string (name) || ! read_int (length) || ! read_string (key))
                break;
            if (length == -1)
            {
                // blob_position and blob_length keep the values of an earlier Blob, so after a
                // BlobRef only the key is meaningful.
                blob_key = key;
                return Event::BlobRef;
            }
            if (length < 0)
                break;
            // The data is skipped, not read; its start is kept so that open_blob can reach it
            // later.
            const size_t start = in->position();
            // Some inputs move past their end without complaint; the length is checked first.
            if (size_t (length) > in->remaining() || ! in->skip_bytes (size_t (length)))
                break;
            blob_position = start;
            blob_length = size_t (length);
            blob_key = key;
            return Event::Blob;
        }
        case 'Z':
            // The mark must be the last byte of the input; anything after it turns the event into
            // Error.
            if (in->read_byte() == -1)
                return Event::End;
            break;
        case 'b':
        {
            unsigned char byte = 0;
            // Only 0 and 1 are accepted, as the writer produces no other value.
            if (read_string (name) && in->read_bytes (&byte, 1) == 1 && byte <= 1)
            {
                bool_value = byte == 1;
                return Event::Bool;
            }
            break;
        }
        case 'f':
            if (read_string (name) && read_float (float_value))
                return Event::Float;
            break;
        case 'i':
        {
            std::int32_t v;
            if (read_string (name) && read_int (v))
            {
                int_value = v;
                return Event::Int;
            }
            break;
        }
        case 's':
            if (read_string (name) && read_string (string_value))
                return Event::String;
            break;
        default:
            break;
    }
    return Event::Error;
}

std::unique_ptr<GenericIn> TaggedFileReader::open_blob()
{
    if (in == nullptr)
        return nullptr;
    return in->open_window (blob_position, blob_length);
}

size_t TaggedFileReader::bytes_left()
{
    return in != nullptr ? in->remaining() : 0;
}

} // namespace VedudIzura
