/*
 * Writes a save into a new file beside the target and moves it into place by rename. The
 * constructor picks the temporary name and opens it, commit closes and renames it, and discard
 * cleans up in the other cases. A non-empty temp_name marks a file that may still need removing,
 * so a successful rename clears it.
 */
#include "spectral/SafeSave.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace VedudIzura
{

namespace
{
std::filesystem::path to_path (const std::string& utf8)
{
    // Going through u8string makes the path read the bytes as UTF-8 whatever the platform's narrow
    // encoding is.
    return std::filesystem::path (std::u8string (utf8.begin(), utf8.end()));
}

std::string unique_suffix()
{
    static std::atomic<std::uint64_t> counter { 0 };
    std::uint64_t x = std::uint64_t (std::chrono::steady_clock::now().time_since_epoch().count())
                      + 0x9E3779B97F4A7C15ull * (counter.fetch_add (1) + 1);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    char text[24];
    std::snprintf (text, sizeof (text), ".%08x.tmp", unsigned (x & 0xFFFFFFFFu));
    return text;
}
} // namespace

SafeFileOutput::SafeFileOutput (const std::string& target_) : target (target_)
{
    if (target.empty())
        return;
    for (int attempt = 0; attempt < 8 && out == nullptr; attempt++)
    {
        temp_name = target + unique_suffix();
        out = StdioOut::create_new (temp_name);
    }
    if (out == nullptr)
        temp_name.clear();
}

SafeFileOutput::~SafeFileOutput()
{
    discard();
}

void SafeFileOutput::discard()
{
    if (out != nullptr)
        out->close();
    out.reset();
    if (! temp_name.empty())
    {
        std::error_code ec;
        std::filesystem::remove (to_path (temp_name), ec);
        temp_name.clear();
    }
}

FileStatus SafeFileOutput::commit()
{
    if (out == nullptr)
        return FileStatus::write_error();
    // A failed close skips the rename, so the target keeps its old contents.
    const bool closed = out->close();
    out.reset();
    if (closed)
    {
        std::error_code ec;
        std::filesystem::rename (to_path (temp_name), to_path (target), ec);
        if (! ec)
        {
            temp_name.clear();
            return FileStatus::success();
        }
    }
    // temp_name is still set on both failure paths, so this removes the temporary file.
    discard();
    return FileStatus::write_error();
}

} // namespace VedudIzura
