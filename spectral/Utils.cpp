/*
 * Converts levels and frequencies to and from 16-bit logarithmic codes, holds the two source
 * folders and formats text. The lookup tables stay zero until init_tables has run, so that call
 * must come before any use of them. The folder functions share one mutex, and both printing
 * functions build on string_vprintf.
 */
#include "spectral/Utils.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace VedudIzura
{

float idb_high_table[256];
float idb_low_table[256];
float ifreq_high_table[256];
float ifreq_low_table[256];
float sine_table[256];

double db_to_factor (double db)
{
    return std::pow (10.0, db / 20.0);
}

double factor_to_db (double factor, double floor)
{
    if (factor > 0)
        return 20 * std::log10 (factor);
    return floor;
}

std::uint16_t factor_to_idb (double factor)
{
    if (! (factor > 1e-25))   // also catches NaN
        factor = 1e-25;
    // 64 steps per dB around 32768, rounded by the 0.5: factor 1 gives 32768, 10 gives 32768 +
    // 1280 = 34048, and the 1e-25 minimum gives 768.
    double v = 20 * std::log10 (factor) * 64 + 32768 + 0.5;
    // Keep the integer conversion defined for absurd factors (inf); the code keeps its low 16 bits.
    if (! (v < 9.0e18))
        v = 9.0e18;
    return static_cast<std::uint16_t> (static_cast<std::int64_t> (v) & 0xFFFF);
}

int factor_to_delta_idb (double factor)
{
    // Relative to unity gain: factor 1 gives 0 and 0.5 gives -385.
    return int (factor_to_idb (factor)) - 32768;
}

double idb_to_factor (std::uint16_t idb)
{
    return std::pow (10.0, (idb / 64.0 - 512) / 20.0);
}

int freq_to_ifreq (double freq)
{
    // 6000 steps per factor of e, with 1 at 18000; doubling to 2 gives 22159. Results are held
    // within 0 to 65535.
    const double v = std::log (freq) * 6000 + 18000 + 0.5;
    if (! (v > 0))   // below 0, -inf for 0 and NaN for negative input
        return 0;
    if (v >= 65535)
        return 65535;
    return int (v);
}

double ifreq_to_freq (std::uint16_t ifreq)
{
    return std::exp ((ifreq - 18000) / 6000.0);
}

float freq_to_note (float freq)
{
    return std::log2 (freq / 440.0f) * 12.0f + 69.0f;
}

float note_to_freq (int note)
{
    return 440.0f * std::exp (float (note - 69) * 0.6931472f / 12.0f);
}

void init_tables()
{
    static std::once_flag once;
    constexpr double pi = 3.14159265358979323846;
    std::call_once (once, [] {
        for (int i = 0; i < 256; i++)
        {
            // Each code splits into high and low byte, and the product of the two entries is the
            // full conversion. For 33000 = 128 * 256 + 232, high entry 128 is 1 and low entry 232
            // supplies the remaining 3.625 dB.
            idb_high_table[i] = float (idb_to_factor (std::uint16_t (i * 256)));
            idb_low_table[i] = float (idb_to_factor (std::uint16_t (i + 32768)));
            ifreq_high_table[i] = float (ifreq_to_freq (std::uint16_t (i * 256)));
            ifreq_low_table[i] = float (ifreq_to_freq (std::uint16_t (i + 18000)));
            sine_table[i] = float (std::sin (2 * pi * i / 256.0));
        }
    });
}

// --- folders

namespace
{
std::mutex folder_mutex;   // keeps a read whole while a further host writes the same values
std::string factory_folder;
std::string user_folder;
} // namespace

void set_factory_sources_folder (std::string folder)
{
    std::lock_guard<std::mutex> lock (folder_mutex);
    factory_folder = std::move (folder);
}

void set_user_sources_folder (std::string folder)
{
    std::lock_guard<std::mutex> lock (folder_mutex);
    user_folder = std::move (folder);
}

std::string sources_folder (int kind)
{
    std::lock_guard<std::mutex> lock (folder_mutex);
    // Returns a copy made under the lock; any kind other than 1 means the factory folder.
    return kind == 1 ? user_folder : factory_folder;
}

// --- text

std::string string_vprintf (const char* format, va_list args)
{
    va_list measure;
    // Formatting uses up a va_list, so the measuring pass and the filling pass each get their own
    // copy.
    va_copy (measure, args);
    const int length = std::vsnprintf (nullptr, 0, format, measure);
    va_end (measure);

    if (length < 0)
        return format;
    if (length == 0)
        return {};

    // The extra char holds the terminating NUL, which the returned string leaves out.
    std::vector<char> buffer (size_t (length) + 1);
    va_list fill;
    va_copy (fill, args);
    std::vsnprintf (buffer.data(), buffer.size(), format, fill);
    va_end (fill);
    return std::string (buffer.data(), size_t (length));
}

std::string string_printf (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    std::string result = string_vprintf (format, args);
    va_end (args);
    return result;
}

void print_formatted (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const std::string text = string_vprintf (format, args);
    va_end (args);
    // Written as plain bytes, so a percent sign in the finished text is not interpreted again.
    std::fwrite (text.data(), 1, text.size(), stdout);
}

} // namespace VedudIzura
