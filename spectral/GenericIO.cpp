/*
 * Provides the byte streams for reading and writing: a vector or a C file as output, and a memory
 * range, a JUCE file stream or a window of a file as input. GenericIn::open picks the input for a
 * file name; MMapIn::open gives null here, so the choice falls to StdioIn. Each input keeps its
 * own position, and open_window, where supported, gives a second, independent input over part of
 * the data. StdioOut remembers a failed write until close, which reports it.
 */
#include "spectral/GenericIO.h"

#include <juce_core/juce_core.h>

#include <climits>
#include <cstring>

namespace VedudIzura
{

namespace
{
// Registered at start-up, so the tracker lists the stream classes before any is made.
[[maybe_unused]] InstanceCounter* const registered_counters[] = {
    &MemOut::instance_counter(), &StdioOut::instance_counter(), &MMapIn::instance_counter(),
    &StdioIn::instance_counter(), &StdioSubIn::instance_counter()
};
} // namespace

// ---------------------------------------------------------------- MemOut

InstanceCounter& MemOut::instance_counter()
{
    static InstanceCounter counter ("VedudIzura::MemOut");
    return counter;
}

// The vector is borrowed: it must outlive this object, and new bytes go after what it already
// holds.
MemOut::MemOut (std::vector<char>* output_) : output (output_) {}

int MemOut::write_byte (int byte)
{
    output->push_back (char (byte));
    return byte & 0xFF;
}

size_t MemOut::write_bytes (const char* data, size_t length)
{
    if (length != 0)
        output->insert (output->end(), data, data + length);
    return length;
}

// ---------------------------------------------------------------- StdioOut

InstanceCounter& StdioOut::instance_counter()
{
    static InstanceCounter counter ("VedudIzura::StdioOut");
    return counter;
}

StdioOut::StdioOut (std::FILE* file_) : file (file_) {}

std::unique_ptr<StdioOut> StdioOut::open (const std::string& filename)
{
    std::FILE* f = std::fopen (filename.c_str(), "wb");
    if (f == nullptr)
        return nullptr;
    return std::unique_ptr<StdioOut> (new StdioOut (f));
}

std::unique_ptr<StdioOut> StdioOut::create_new (const std::string& filename)
{
    // The x makes fopen fail when the name already exists, so an existing file is not truncated as
    // it would be by open.
    std::FILE* f = std::fopen (filename.c_str(), "wbx");
    if (f == nullptr)
        return nullptr;
    return std::unique_ptr<StdioOut> (new StdioOut (f));
}

StdioOut::~StdioOut()
{
    // The result is lost here; a caller that must know whether the data arrived calls close itself
    // first.
    close();
}

int StdioOut::write_byte (int byte)
{
    if (file == nullptr || std::fputc (byte & 0xFF, file) == EOF)
    {
        // Nothing here resets failed, so after one lost byte close returns false even if later
        // writes succeed.
        failed = true;
        return -1;
    }
    return byte & 0xFF;
}

size_t StdioOut::write_bytes (const char* data, size_t length)
{
    if (length == 0)
        return 0;
    if (file == nullptr)
    {
        failed = true;
        return 0;
    }
    const size_t written = std::fwrite (data, 1, length, file);
    if (written != length)
        failed = true;
    return written;
}

bool StdioOut::close()
{
    if (file != nullptr)
    {
        // Data may still sit in the C buffer, so a full disk can show up only now. The file is
        // closed even after a failed flush, and the null pointer lets a second close just repeat
        // the result.
        if (std::fflush (file) != 0 || std::ferror (file) != 0)
            failed = true;
        if (std::fclose (file) != 0)
            failed = true;
        file = nullptr;
    }
    return ! failed;
}

// ---------------------------------------------------------------- GenericIn

std::unique_ptr<GenericIn> GenericIn::open (const std::string& filename)
{
    if (auto in = MMapIn::open (filename))
        return in;
    return StdioIn::open (filename);
}

// ---------------------------------------------------------------- MMapIn

InstanceCounter& MMapIn::instance_counter()
{
    static InstanceCounter counter ("VedudIzura::MMapIn");
    return counter;
}

MMapIn::MMapIn (const unsigned char* begin_, const unsigned char* end_)
    : begin (begin_), current (begin_), end (end_)
{
}

std::unique_ptr<MMapIn> MMapIn::open (const std::string&)
{
    return nullptr;
}

int MMapIn::read_byte()
{
    if (current == end)
        return -1;
    return *current++;
}

std::int64_t MMapIn::read_bytes (void* dest, size_t n)
{
    // All or nothing: with 3 bytes left, a request for 4 copies nothing, returns 0 and does not
    // move. StdioIn::read_bytes gives the partial count instead.
    if (size_t (end - current) < n)
        return 0;
    if (n != 0)
        std::memcpy (dest, current, n);
    current += n;
    return std::int64_t (n);
}

bool MMapIn::skip_bytes (size_t n)
{
    if (size_t (end - current) < n)
        return false;
    current += n;
    return true;
}

size_t MMapIn::position()
{
    return size_t (current - begin);
}

size_t MMapIn::remaining()
{
    return size_t (end - current);
}

const unsigned char* MMapIn::memory_view (size_t& remaining_bytes)
{
    remaining_bytes = size_t (end - current);
    return current;
}

std::unique_ptr<GenericIn> MMapIn::open_window (size_t start, size_t length)
{
    const size_t size = size_t (end - begin);
    // Testing start first keeps size - start from wrapping, and a sum that could overflow is
    // avoided. With size 100, start 90 and length 20, 20 > 10 gives null. The window points into
    // the same memory, which must outlive it.
    if (start > size || length > size - start)
        return nullptr;
    return std::make_unique<MMapIn> (begin + start, begin + start + length);
}

// ---------------------------------------------------------------- StdioIn

InstanceCounter& StdioIn::instance_counter()
{
    static InstanceCounter counter ("VedudIzura::StdioIn");
    return counter;
}

StdioIn::StdioIn (std::string filename_, std::unique_ptr<juce::FileInputStream> stream_, size_t length_)
    : filename (std::move (filename_)), stream (std::move (stream_)), length (length_)
{
}

StdioIn::~StdioIn() = default;

std::unique_ptr<StdioIn> StdioIn::open (const std::string& filename)
{
    std::unique_ptr<juce::FileInputStream> stream;
    juce::File file;

    if (! filename.empty() && juce::CharPointer_UTF8::isValidString (filename.c_str(), int (std::min<size_t> (filename.size(), INT_MAX))))
    {
        const auto name = juce::String::fromUTF8 (filename.c_str(), int (filename.size()));
        // juce::File expects an absolute path, so a relative name is resolved against the working
        // directory. The object keeps the full path, so open_window does not depend on the working
        // directory staying the same.
        file = juce::File::isAbsolutePath (name) ? juce::File (name)
                                                 : juce::File::getCurrentWorkingDirectory().getChildFile (name);
        if (file.existsAsFile())
        {
            stream = std::make_unique<juce::FileInputStream> (file);
            if (! stream->openedOk())
                stream.reset();
        }
    }
    if (stream == nullptr)
    {
        std::printf ("failed to open: %s\n", filename.c_str());
        return nullptr;
    }
    const auto size = stream->getTotalLength();
    return std::unique_ptr<StdioIn> (new StdioIn (file.getFullPathName().toStdString(), std::move (stream),
                                                  size > 0 ? size_t (size) : 0));
}

int StdioIn::read_byte()
{
    // The framework's readByte gives 0 at the end of the stream, so the end is tested here.
    if (pos >= length)
        return -1;
    unsigned char byte = 0;
    if (stream->read (&byte, 1) != 1)
        return -1;
    pos++;
    return byte;
}

std::int64_t StdioIn::read_bytes (void* dest, size_t n)
{
    auto* out = static_cast<char*> (dest);
    size_t done = 0;
    while (done < n && pos < length)
    {
        // The stream's read takes an int, so big requests are split at 1 GiB: 2.5 GiB takes at
        // least three reads. After a short read the loop asks for the rest.
        const int chunk = int (std::min<size_t> (n - done, size_t (1) << 30));
        const int got = stream->read (out + done, chunk);
        if (got <= 0)
            break;
        done += size_t (got);
        pos += size_t (got);
    }
    return std::int64_t (done);
}

bool StdioIn::skip_bytes (size_t n)
{
    // Setting the framework stream's position past the end succeeds, so the length is checked first.
    if (n > length - std::min (pos, length))
        return false;
    if (! stream->setPosition (juce::int64 (pos + n)))
    {
        // Puts the stream back where pos says it is; otherwise the next read could start at
        // another place than position reports.
        stream->setPosition (juce::int64 (pos));
        return false;
    }
    pos += n;
    return true;
}

size_t StdioIn::position()
{
    return pos;
}

size_t StdioIn::remaining()
{
    return length - std::min (pos, length);
}

const unsigned char* StdioIn::memory_view (size_t& remaining_bytes)
{
    remaining_bytes = 0;
    return nullptr;
}

std::unique_ptr<GenericIn> StdioIn::open_window (size_t start, size_t window_length)
{
    // The file is opened a second time, so reading the window does not move this stream.
    return StdioSubIn::open (filename, start, window_length);
}

// ---------------------------------------------------------------- StdioSubIn

InstanceCounter& StdioSubIn::instance_counter()
{
    static InstanceCounter counter ("VedudIzura::StdioSubIn");
    return counter;
}

StdioSubIn::StdioSubIn (std::FILE* file_, size_t length_) : file (file_), length (length_) {}

std::unique_ptr<StdioSubIn> StdioSubIn::open (const std::string& filename, size_t start, size_t length)
{
    std::FILE* f = std::fopen (filename.c_str(), "rb");
    if (f == nullptr)
        return nullptr;

    bool inside = false;
    if (std::fseek (f, 0, SEEK_END) == 0)
    {
        // ftell gives -1 on failure, which as a size_t would look like a huge file, hence the sign
        // test before the casts. start must also fit the long that fseek takes.
        const long size = std::ftell (f);
        inside = size >= 0 && start <= size_t (size) && length <= size_t (size) - start
                 && start <= size_t (LONG_MAX) && std::fseek (f, long (start), SEEK_SET) == 0;
    }
    if (! inside)
    {
        std::fclose (f);
        return nullptr;
    }
    return std::unique_ptr<StdioSubIn> (new StdioSubIn (f, length));
}

StdioSubIn::~StdioSubIn()
{
    std::fclose (file);
}

int StdioSubIn::read_byte()
{
    if (pos >= length)
        return -1;
    const int c = std::fgetc (file);
    if (c == EOF)
        return -1;
    pos++;
    return c;
}

std::int64_t StdioSubIn::read_bytes (void* dest, size_t n)
{
    // At the window's end the result is -1, not 0, even for n = 0.
    if (pos >= length)
        return -1;
    // Cut to the window, so bytes of the file behind it are not delivered. With length 100 and pos
    // 90, a request for 20 reads at most 10.
    const size_t want = std::min (n, length - pos);
    const size_t got = want == 0 ? 0 : std::fread (dest, 1, want, file);
    pos += got;
    return std::int64_t (got);
}

bool StdioSubIn::skip_bytes (size_t n)
{
    // pos never passes length, since each read and skip is limited to what is left, so the
    // subtraction cannot wrap.
    if (n > length - pos)
        return false;
    if (n > size_t (LONG_MAX) || std::fseek (file, long (n), SEEK_CUR) != 0)
        return false;
    pos += n;
    return true;
}

size_t StdioSubIn::position()
{
    return pos;
}

size_t StdioSubIn::remaining()
{
    return length - pos;
}

const unsigned char* StdioSubIn::memory_view (size_t& remaining_bytes)
{
    remaining_bytes = 0;
    return nullptr;
}

std::unique_ptr<GenericIn> StdioSubIn::open_window (size_t, size_t)
{
    // A window cannot be divided further; callers get null for any range.
    return nullptr;
}

} // namespace VedudIzura
