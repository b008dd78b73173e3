/*
 * Pins down the 16-bit codes for levels and frequencies, the tables that decode them, and a few
 * small engine helpers. Levels are linear in decibels and frequencies in the natural logarithm,
 * and the tables must agree with the formulas. Stored models hold these codes, so a changed
 * constant would alter how existing data sounds. Tests that read the tables call init_tables
 * first.
 */
#include "SpectralFixtures.h"

#include "spectral/ClearFloats.h"
#include "spectral/SizeMap.h"
#include "spectral/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace VedudIzura;

TEST (Encodings, IdbCodesOfFactors)
{
    struct Case { double factor; int code; };
    // A decibel is 64 codes and factor 1.0 sits at 32768. Halving is -6.0206 dB, or -385.3 codes,
    // which rounds to 32383. Zero, negative and NaN factors end at the floor of -500 dB: 32768 -
    // 32000 = 768.
    const Case cases[] = {
        { 1.0, 32768 }, { 0.0, 768 }, { 1e-30, 768 }, { -1.0, 768 },
        { std::numeric_limits<double>::quiet_NaN(), 768 }, { 0.5, 32383 }, { 2.0, 33153 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (factor_to_idb (c.factor), c.code) << "factor " << c.factor;

    EXPECT_EQ (factor_to_delta_idb (0.5), -385);
    EXPECT_EQ (factor_to_delta_idb (2.0), 385);
    EXPECT_EQ (factor_to_delta_idb (0.0), -32000);
    EXPECT_EQ (factor_to_delta_idb (1.0), 0);

    EXPECT_DOUBLE_EQ (idb_to_factor (32768), 1.0);
    EXPECT_NEAR (idb_to_factor (0), std::pow (10.0, -512.0 / 20), 1e-40);
    // The highest code is (65535 - 32768) / 64 = 511.984375 dB.
    EXPECT_NEAR (factor_to_db (idb_to_factor (65535), -100), 511.984375, 1e-9);
}

TEST (Encodings, IfreqCodesOfFrequencies)
{
    struct Case { double freq; int code; };
    // The code is 18000 + 6000 * ln (freq), rounded and limited to 0..65535. For 440 that is 18000
    // + 36520.6, so 54521.
    const Case cases[] = {
        { 1.0, 18000 }, { 440.0, 54521 }, { 0.05, 26 }, { 0.01, 0 }, { 3000.0, 65535 },
        { 0.0, 0 }, { -5.0, 0 }, { std::numeric_limits<double>::infinity(), 65535 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (freq_to_ifreq (c.freq), c.code) << "freq " << c.freq;

    EXPECT_DOUBLE_EQ (ifreq_to_freq (18000), 1.0);
    EXPECT_NEAR (ifreq_to_freq (0), std::exp (-3.0), 1e-12);
    EXPECT_NEAR (ifreq_to_freq (18001) / ifreq_to_freq (18000), 1.000167, 1e-6);
}

TEST (Encodings, DecodeTablesMatchTheFormulas)
{
    init_tables();
    // A code is split into its high and low byte, and the two entries are multiplied: 32768 is 128
    // and 0, and 18000 is 70 * 256 + 80.
    EXPECT_EQ (idb_high_table[128] * idb_low_table[0], 1.0f);
    EXPECT_EQ (idb_decode (32768), 1.0f);
    EXPECT_NEAR (ifreq_high_table[70] * ifreq_low_table[80], 1.0f, 1e-6f);

    // The odd step 97 still reaches all 256 entries of both the high and the low tables.
    for (int v = 0; v < 65536; v += 97)
    {
        const auto code = std::uint16_t (v);
        EXPECT_NEAR (idb_decode (code), idb_to_factor (code), idb_to_factor (code) * 2e-6) << v;
        EXPECT_NEAR (ifreq_decode (code), ifreq_to_freq (code), ifreq_to_freq (code) * 2e-6) << v;
    }
}

TEST (Encodings, SineTable)
{
    init_tables();
    EXPECT_EQ (sine_table[0], 0.0f);
    EXPECT_EQ (sine_table[64], 1.0f);
    EXPECT_NEAR (sine_table[128], 0.0f, 1e-7f);
    EXPECT_EQ (sine_table[192], -1.0f);
    EXPECT_NEAR (sine_table[(10 + 64) & 255], std::cos (2 * M_PI * 10 / 256), 1e-7);
}

TEST (Encodings, DecibelsAndNotes)
{
    EXPECT_DOUBLE_EQ (db_to_factor (0), 1.0);
    EXPECT_NEAR (db_to_factor (-6.0206), 0.5, 1e-5);
    EXPECT_NEAR (factor_to_db (0.1, -100), -20.0, 1e-12);
    // The second argument is the result for factors that have no logarithm.
    EXPECT_EQ (factor_to_db (0.0, -100), -100);
    EXPECT_EQ (factor_to_db (-1.0, -200), -200);
    EXPECT_EQ (factor_to_db (std::numeric_limits<double>::quiet_NaN(), -200), -200);

    EXPECT_FLOAT_EQ (freq_to_note (440.0f), 69.0f);
    EXPECT_FLOAT_EQ (freq_to_note (880.0f), 81.0f);
    EXPECT_NEAR (freq_to_note (261.6256f), 60.0f, 1e-4f);
}

TEST (EngineUtilities, SourcesFolders)
{
    set_factory_sources_folder ("/factory/sources/");
    set_user_sources_folder ("/user/sources/");
    EXPECT_EQ (sources_folder (1), "/user/sources/");
    EXPECT_EQ (sources_folder (0), "/factory/sources/");
    EXPECT_EQ (sources_folder (7), "/factory/sources/");
}

TEST (EngineUtilities, StringFormatting)
{
    EXPECT_EQ (string_printf ("%s #%d", "Grid", 2), "Grid #2");
    EXPECT_EQ (string_printf ("%s", ""), "");
    // Long enough to show a result cut off at a small fixed buffer.
    const std::string long_text (5000, 'x');
    EXPECT_EQ (string_printf ("<%s>", long_text.c_str()), "<" + long_text + ">");

    testing::internal::CaptureStdout();
    print_formatted ("Detected midi note %.2f, rounded to %d\n", 60.25, 60);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Detected midi note 60.25, rounded to 60\n");
}

TEST (EngineUtilities, ClearFloatsAndSizeMap)
{
    float values[6] = { 1, 2, 3, 4, 5, 6 };
    clearFloats (0, values);
    EXPECT_EQ (values[0], 1);
    clearFloats (4, values);
    EXPECT_EQ (values[3], 0);
    EXPECT_EQ (values[4], 5);

    int a = 1, b = 2;
    std::map<int, int*> map { { 32, &a }, { 64, &b } };
    // The values point to local variables, so deleting them here would be an error. Only the
    // entries go.
    destroy_size_map (map);
    EXPECT_TRUE (map.empty());
    EXPECT_EQ (a, 1);   // values are not the map's to free
    map[128] = &b;      // still usable afterwards
    EXPECT_EQ (map.size(), 1u);
}
