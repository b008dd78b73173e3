#pragma once

#include "spectral/GenericIO.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VedudIzura
{

// Writes the tagged layout: header ('T' type NUL 'V' int32 version), typed named events,
// and the end mark 'Z'. Integers and floats are 32-bit little-endian.
class TaggedFileWriter
{
public:
    // Opens the file in place and owns the output. Savers that must not damage an older
    // file write through a temporary file instead (see SafeSave.h).
    TaggedFileWriter (const std::string& filename, const std::string& type, int version);
    // The output stays the caller's.
    TaggedFileWriter (GenericOut* output, const std::string& type, int version);
    ~TaggedFileWriter();

    TaggedFileWriter (const TaggedFileWriter&) = delete;
    TaggedFileWriter& operator= (const TaggedFileWriter&) = delete;

    bool is_open() const { return out != nullptr; }

    void begin_section (const std::string& name);
    void end_section();
    void write_float (const std::string& name, double value);
    void write_int (const std::string& name, int value);
    void write_string (const std::string& name, const std::string& value);
    void write_bool (const std::string& name, bool value);
    void write_float_block (const std::string& name, const std::vector<float>& values);
    void write_uint16_block (const std::string& name, const std::vector<std::uint16_t>& values);
    // Data already written in this file is stored as a reference to its key.
    void write_blob (const std::string& name, const void* data, size_t length);

    // A string event holding the operator's name, or "" for no operator.
    template <class Operator>
    void write_operator (const std::string& name, const Operator* op)
    {
        write_string (name, op != nullptr ? std::string (op->name()) : std::string());
    }

    // Writes the end mark (once) and, for an owned output, closes it. True when the output
    // exists and took every byte written so far.
    bool finish();
    bool write_failed() const { return failed; }

private:
    void put_byte (int byte);
    void put_bytes (const char* data, size_t length);
    void put_int (std::int32_t value);
    void put_string (const std::string& text);
    void write_header (const std::string& type, int version);

    std::unique_ptr<StdioOut> owned;
    GenericOut* out = nullptr;
    std::set<std::string> written_blob_keys;
    bool failed = false;
    bool finished = false;
};

class TaggedFileReader
{
public:
    enum class Event
    {
        None, End, Error, SectionBegin, SectionEnd, Bool, Int, String, Float,
        FloatBlock, Uint16Block, Blob, BlobRef
    };

    // Opens the file and owns the input.
    explicit TaggedFileReader (const std::string& filename);
    // The input stays the caller's; it may be null.
    explicit TaggedFileReader (GenericIn* input);
    ~TaggedFileReader();

    TaggedFileReader (const TaggedFileReader&) = delete;
    TaggedFileReader& operator= (const TaggedFileReader&) = delete;

    bool has_input() const { return in != nullptr; }
    const std::string& file_type() const { return type; }
    int file_version() const { return version; }

    // The current event; reads the first one when nothing was read yet.
    Event event();
    // Reads the next event in place of the current one.
    Event next_event();

    const std::string& event_name() const { return name; }
    const std::string& event_string() const { return string_value; }
    int event_int() const { return int_value; }
    float event_float() const { return float_value; }
    bool event_bool() const { return bool_value; }
    const std::vector<float>& event_float_block() const { return float_block; }
    const std::vector<std::uint16_t>& event_uint16_block() const { return uint16_block; }
    const std::string& event_blob_key() const { return blob_key; }
    size_t event_blob_length() const { return blob_length; }

    // A window over the current blob's data, or null when the input cannot open windows.
    std::unique_ptr<GenericIn> open_blob();

    // Bytes left in the input after the current event.
    size_t bytes_left();

private:
    void read_header();
    bool read_string (std::string& text);
    bool read_int (std::int32_t& value);
    bool read_float (float& value);
    bool read_count (std::int32_t& count, size_t element_size);
    bool read_float_block();
    bool read_uint16_block();
    Event read_event();

    std::unique_ptr<GenericIn> owned;
    GenericIn* in = nullptr;

    Event current = Event::None;
    std::string name;
    std::string string_value;
    bool bool_value = false;
    int int_value = 0;
    float float_value = 0;
    std::vector<float> float_block;
    std::vector<std::uint16_t> uint16_block;
    size_t blob_position = 0;
    size_t blob_length = 0;
    std::string blob_key;

    std::string type = "unknown";
    int version = 0;
};

} // namespace VedudIzura
