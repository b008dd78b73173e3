#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#if defined(__GNUC__) || defined(__clang__)
 #define VEDUDIZURA_PRINTF(fmt_index, first_arg) __attribute__ ((format (printf, fmt_index, first_arg)))
#else
 #define VEDUDIZURA_PRINTF(fmt_index, first_arg)
#endif

namespace VedudIzura
{

// --- 16-bit magnitude (idb: 1/64 dB, 32768 = 0 dB) and frequency (ifreq: 6000 steps per e, 18000 = 1) codes

double db_to_factor (double db);
double factor_to_db (double factor, double floor);   // floor for factor <= 0 or NaN
int factor_to_delta_idb (double factor);               // idb code of factor minus 32768
double idb_to_factor (std::uint16_t idb);
int freq_to_ifreq (double freq);                       // clamped to 0..65535
double ifreq_to_freq (std::uint16_t ifreq);
float freq_to_note (float freq);
// The frequency of a MIDI note (69 = 440 Hz), in single precision.
float note_to_freq (int note);

// Code of a factor, as stored in models (the low 16 bits of the rounded idb value).
std::uint16_t factor_to_idb (double factor);

// Decode tables: code v decodes as high[v >> 8] * low[v & 255]. Filled by init_tables().
extern float idb_high_table[256];
extern float idb_low_table[256];
extern float ifreq_high_table[256];
extern float ifreq_low_table[256];

// sin (2 pi i / 256); entry ((k + 64) & 255) is the cosine of entry (k & 255).
extern float sine_table[256];

// Fills the four decode tables and the sine table. Safe to call from several threads and
// more than once; the tables are complete when any call returns.
void init_tables();

inline float idb_decode (std::uint16_t v) noexcept { return idb_high_table[v >> 8] * idb_low_table[v & 255]; }
inline float ifreq_decode (std::uint16_t v) noexcept { return ifreq_high_table[v >> 8] * ifreq_low_table[v & 255]; }

// --- The two process-wide sources folders (full paths ending with a separator)

void set_factory_sources_folder (std::string folder);
void set_user_sources_folder (std::string folder);
std::string sources_folder (int kind);   // 1: user folder, anything else: factory folder

// --- Text

std::string string_printf (const char* format, ...) VEDUDIZURA_PRINTF (1, 2);
std::string string_vprintf (const char* format, va_list args);
void print_formatted (const char* format, ...) VEDUDIZURA_PRINTF (1, 2);

} // namespace VedudIzura
