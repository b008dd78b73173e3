#pragma once

#include "spectral/InstanceTracker.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace juce { class FileInputStream; }

namespace VedudIzura
{

// --- byte sinks

class GenericOut
{
public:
    virtual ~GenericOut() = default;
    // Writes the low 8 bits; returns the byte written (0..255) or -1 on failure.
    virtual int write_byte (int byte) = 0;
    // Returns the number of bytes written; less than length on failure.
    virtual size_t write_bytes (const char* data, size_t length) = 0;
};

// Appends to a caller-owned vector.
class MemOut : public GenericOut, private TrackedInstance<MemOut>
{
public:
    explicit MemOut (std::vector<char>* output);

    int write_byte (int byte) override;
    size_t write_bytes (const char* data, size_t length) override;

    static InstanceCounter& instance_counter();

private:
    std::vector<char>* output;
};

class StdioOut : public GenericOut, private TrackedInstance<StdioOut>
{
public:
    // Opens (truncating) the file; null when it cannot be opened.
    static std::unique_ptr<StdioOut> open (const std::string& filename);
    // Creates a file that must not exist yet; null when it exists or cannot be made.
    static std::unique_ptr<StdioOut> create_new (const std::string& filename);

    ~StdioOut() override;
    StdioOut (const StdioOut&) = delete;
    StdioOut& operator= (const StdioOut&) = delete;

    int write_byte (int byte) override;
    size_t write_bytes (const char* data, size_t length) override;

    // Flushes and closes; false when any write or the close failed. Further writes fail.
    bool close();

    static InstanceCounter& instance_counter();

private:
    explicit StdioOut (std::FILE* file);
    std::FILE* file;
    bool failed = false;
};

// --- byte sources

class GenericIn
{
public:
    virtual ~GenericIn() = default;

    // The next byte as 0..255, or -1 at the end of the input.
    virtual int read_byte() = 0;
    // Copies up to n bytes and returns the number copied; anything but n means the read
    // came short (a window at its end gives -1).
    virtual std::int64_t read_bytes (void* dest, size_t n) = 0;
    // Moves n bytes forward; false (position unchanged) when fewer than n bytes are left.
    virtual bool skip_bytes (size_t n) = 0;
    virtual size_t position() = 0;
    // Bytes left after the read position; declared sizes are checked against it before
    // anything is allocated for them.
    virtual size_t remaining() = 0;
    // The unread bytes when the input is in memory, else null.
    virtual const unsigned char* memory_view (size_t& remaining_bytes) = 0;
    // A new input over [start, start + length) of the same source, or null.
    virtual std::unique_ptr<GenericIn> open_window (size_t start, size_t length) = 0;

    // Opens a file for reading; null (after a message) when it does not open.
    static std::unique_ptr<GenericIn> open (const std::string& filename);
};

// A memory range; the memory is not owned.
class MMapIn : public GenericIn, private TrackedInstance<MMapIn>
{
public:
    MMapIn (const unsigned char* begin, const unsigned char* end);

    // Files are never mapped: always null.
    static std::unique_ptr<MMapIn> open (const std::string& filename);

    int read_byte() override;
    std::int64_t read_bytes (void* dest, size_t n) override;
    bool skip_bytes (size_t n) override;
    size_t position() override;
    size_t remaining() override;
    const unsigned char* memory_view (size_t& remaining_bytes) override;
    std::unique_ptr<GenericIn> open_window (size_t start, size_t length) override;

    static InstanceCounter& instance_counter();

private:
    const unsigned char* begin;
    const unsigned char* current;
    const unsigned char* end;
};

// A whole file.
class StdioIn : public GenericIn, private TrackedInstance<StdioIn>
{
public:
    static std::unique_ptr<StdioIn> open (const std::string& filename);
    ~StdioIn() override;

    int read_byte() override;
    std::int64_t read_bytes (void* dest, size_t n) override;
    bool skip_bytes (size_t n) override;
    size_t position() override;
    size_t remaining() override;
    const unsigned char* memory_view (size_t& remaining_bytes) override;
    std::unique_ptr<GenericIn> open_window (size_t start, size_t length) override;

    static InstanceCounter& instance_counter();

private:
    StdioIn (std::string filename, std::unique_ptr<juce::FileInputStream> stream, size_t length);

    std::string filename;
    std::unique_ptr<juce::FileInputStream> stream;
    size_t length;   // measured at open: the file is not expected to change while it is read
    size_t pos = 0;
};

// A window of a file, opened again by name so that it keeps its own position.
class StdioSubIn : public GenericIn, private TrackedInstance<StdioSubIn>
{
public:
    // Null when the file does not open or the window does not lie inside it.
    static std::unique_ptr<StdioSubIn> open (const std::string& filename, size_t start, size_t length);
    ~StdioSubIn() override;
    StdioSubIn (const StdioSubIn&) = delete;
    StdioSubIn& operator= (const StdioSubIn&) = delete;

    int read_byte() override;
    std::int64_t read_bytes (void* dest, size_t n) override;
    bool skip_bytes (size_t n) override;
    size_t position() override;
    size_t remaining() override;
    const unsigned char* memory_view (size_t& remaining_bytes) override;
    std::unique_ptr<GenericIn> open_window (size_t start, size_t length) override;

    static InstanceCounter& instance_counter();

private:
    StdioSubIn (std::FILE* file, size_t length);

    std::FILE* file;
    size_t pos = 0;
    size_t length;
};

} // namespace VedudIzura
