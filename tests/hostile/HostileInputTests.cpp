// The inputs that once broke a parser, each run through the fuzz target of that parser: none may
// crash, hang, write outside its folder or play a sample that is not finite, and each is refused
// or handled. The fixtures are written here with the program's own writers and a raw zip writer,
// the audio files by support/HostileAudioFiles.h.

#include "targets/FuzzTargets.h"

#include "content/VersionCheck.h"
#include "core/LoopPlayer.h"
#include "core/Mp3AudioFormat.h"
#include "core/PresetDocument.h"
#include "spectral/Audio.h"
#include "spectral/WavSet.h"
#include "support/HostileAudioFiles.h"
#include "support/RawZip.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Target = lumivane::fuzz::Verdict (*) (const std::uint8_t*, std::size_t);

Bytes bytesOf (const std::string& text) { return Bytes (text.begin(), text.end()); }
Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

Bytes rawZip (const std::vector<std::pair<std::string, Bytes>>& entries)
{
    std::vector<std::pair<std::string, std::string>> asText;
    for (const auto& [name, data] : entries)
        asText.push_back ({ name, std::string (data.begin(), data.end()) });
    return bytesOf (lumivane::fixtures::rawZip (asText));
}

Bytes setFile (const std::vector<lumivane::fixtures::Wave>& waves, const std::function<void (VedudIzura::Audio&)>& change = {})
{
    VedudIzura::WavSet set;
    set.name = set.short_name = "Hostile";
    lumivane::fixtures::add_waves (set, waves);
    if (change)
        for (auto& wave : set.waves)
            change (*wave.audio);
    const juce::TemporaryFile file (".smset");
    EXPECT_TRUE (set.save (file.getFile().getFullPathName().toStdString(), true).ok());
    juce::MemoryBlock data;
    file.getFile().loadFileAsData (data);
    return bytesOf (data);
}

Bytes tinyFrameStep() { return setFile ({ lumivane::fixtures::one_partial() }, [] (VedudIzura::Audio& a) { a.frame_step_ms = 1e-30f; }); }

Bytes hugeLead (int sampleCount)
{
    return setFile ({ lumivane::fixtures::one_partial() }, [sampleCount] (VedudIzura::Audio& a) {
        a.zero_values_at_start = 100000000;
        a.sample_count = sampleCount;
    });
}

std::string documentCarrying (const Bytes& set, const std::string& extra = {})
{
    juce::MemoryBlock zip;
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (set.data(), set.size(), true), 9, "Hostile.smset", juce::Time());
        juce::MemoryOutputStream out (zip, false);
        builder.writeToStream (out, nullptr);
    }
    return "<lumivane2_preset version=\"1.0\" name=\"Hostile\">"
           "<param id=\"model1\" value=\"/sources/Hostile\"/><param id=\"model2\" value=\"/sources/Hostile\"/>"
           + extra + "<models><user_model name=\"Hostile\">" + zip.toBase64Encoding().toStdString()
           + "</user_model></models></lumivane2_preset>";
}

std::string presetWithSegment (const std::string& lengthSamples)
{
    return "<lumivane2_preset version=\"1.0\"><eg_curve eg=\"0\" sample_rate=\"1e9999999999\">"
           "<segment initialValue=\"0\" finalValue=\"1\" curvature=\"0\" lengthSamples=\"" + lengthSamples + "\"/>"
           "</eg_curve><param id=\"EG1 attack\" value=\"1e9999999999\"/><param id=\"MASTER level\" value=\"1e-9999999999 dB\"/>"
           "<param id=\"FLT1 cutoff\" value=\"-1e99999999999\"/></lumivane2_preset>";
}

// MPEG-1 layer III frames at 128 kbit/s and 44.1 kHz (417 bytes each) with empty side information.
Bytes mp3Frames (int count, std::uint8_t modeByte)
{
    Bytes data;
    for (int f = 0; f < count; ++f)
    {
        Bytes frame (417, 0);
        frame[0] = 0xff, frame[1] = 0xfb, frame[2] = 0x90, frame[3] = modeByte;
        data.insert (data.end(), frame.begin(), frame.end());
    }
    return data;
}

// A first frame whose Xing header claims 29.6 minutes of frames, then five real ones: 2.5 KB.
Bytes xingClaimingHalfAnHour()
{
    auto data = mp3Frames (6, 0x00);
    const std::uint32_t claimed = (std::uint32_t) (29.6 * 60.0 * 44100.0 / 1152.0);
    const std::uint8_t tag[] = { 'X', 'i', 'n', 'g', 0, 0, 0, 1, (std::uint8_t) (claimed >> 24), (std::uint8_t) (claimed >> 16),
                                 (std::uint8_t) (claimed >> 8), (std::uint8_t) claimed };
    std::copy (std::begin (tag), std::end (tag), data.begin() + 4 + 32);
    return data;
}

struct Case
{
    const char* what;
    Target target;
    Bytes input;
    std::optional<bool> refused; // nothing: either is fine
    bool logs = false;           // refused with a log line
};

std::vector<Case> hostileCases()
{
    using namespace lumivane::fuzz;
    const std::string validPreset = "<lumivane2_preset version=\"1.0\" name=\"Fine\" category=\"Leads\"/>";
    const Bytes validBytes = bytesOf (validPreset);
    const auto invalidName = std::string ("Leads/Broken") + '\xF0';
    const auto processingInstruction = std::string ("<a><?p?>x</a>");

    std::vector<Case> cases {
        // Zip entry names that are not UTF-8, in a bank, a carried model and a host state.
        { "bank of one entry whose name ends in a lead byte", bankImport, rawZip ({ { invalidName, validBytes } }), true, true },
        { "bank with one good and one broken name", bankImport, rawZip ({ { "Leads/Fine.lumivane2preset", validBytes }, { invalidName, validBytes } }), false, true },
        { "user model entry whose name ends in a lead byte", userModel, rawZip ({ { std::string ("x") + '\xF0', validBytes } }), true, true },
        { "host state carrying that archive", presetDocument,
          bytesOf ("<lumivane2_preset><models><user_model name=\"x\">"
                   + [&] { const auto zip = rawZip ({ { std::string ("x") + '\xF0', validBytes } });
                           return juce::MemoryBlock (zip.data(), zip.size()).toBase64Encoding().toStdString(); }()
                   + "</user_model></models></lumivane2_preset>"),
          std::nullopt, true },

        // A processing instruction inside an element.
        { "document with a processing instruction", presetDocument, bytesOf (processingInstruction), true, true },
        { "curve file with one", curveFile, bytesOf ("<lumivane2_curve_preset><curve><?p?></curve></lumivane2_curve_preset>"), true, true },
        { "bank entry with one", bankImport, rawZip ({ { "Leads/PI.lumivane2preset", bytesOf (processingInstruction) } }), false, true },

        // Numbers with absurd exponents.
        { "segment length, sample rate and parameter texts", presetDocument, bytesOf (presetWithSegment ("1e9999999999")), false },
        { "curve file", curveFile,
          bytesOf ("<lumivane2_curve_preset version=\"1e9999999999\"><curve><segment initialValue=\"0\" finalValue=\"1\" "
                   "curvature=\"0\" lengthSamples=\"1e9999999999\"/></curve></lumivane2_curve_preset>"),
          true }, // no version 1: it loads as no curve, so the import refuses it
        { "version number", versionReply, bytesOf ("{\"version\": 1e9999999999}"), true },

        // Models that pass the old structure checks but cannot be played.
        { "set with a frame step of 1e-30 ms", sampleSet, tinyFrameStep(), true },
        { "host state carrying that set", presetDocument, bytesOf (documentCarrying (tinyFrameStep())), false },
        { "set with 1e8 leading zeros beyond its samples", sampleSet, hugeLead (1000), true },
        { "set with 1e8 leading zeros inside its samples", sampleSet, hugeLead (2000000000), false },

        // MP3 files of JUCE's decoder faults.
        { "14-byte MP3", mp3Loop, [] { Bytes b { 0xff, 0xfb, 0x90, 0x64 }; b.resize (14, 0xff); return b; }(), std::nullopt },
        { "2.5 KB MP3 claiming 29.6 minutes", mp3Loop, xingClaimingHalfAnHour(), std::nullopt },

        // The update server's reply.
        { "64 KB of '['", versionReply, Bytes (65536, '['), true },
        { "a 30-digit integer", versionReply, bytesOf ("{\"version\": 123456789012345678901234567890}"), true },
        { "a minus sign at the end (found by fuzzing)", versionReply, Bytes { '[', '-', 0, 0xb5, 0xb5, 0xb5 }, true },

        // A MIDI file whose note-on carries a note byte of 255 (found by fuzzing the render tool's reader).
        { "MIDI note byte 255", midiFile,
          Bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                  0x00, 0x90, 0xff, 0x64, 0x60, 0x80, 0xff, 0x00, 0x00, 0xff, 0x2f, 0x00 },
          false },

        // Scala text.
        { "negative ratio", scalaText, bytesOf ("neg\n2\n-3/2\n2/1\n"), true },
        { "nan. and inf.", scalaText, bytesOf ("nan\n2\nnan.\ninf.\n"), true },
        { "cents beyond any frequency", scalaText, bytesOf ("wide\n1\n1e300.\n"), true },
    };

    // Audio files that hung the framework's readers, exhausted memory or reached undefined behaviour.
    for (auto& file : lumivane::test::hostileAudioFiles())
        cases.push_back ({ file.what, audioFile, std::move (file.bytes), std::nullopt });
    return cases;
}
} // namespace

TEST (HostileInput, EveryKnownBreakerIsRefusedOrHandled)
{
    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.what);
        const auto started = std::chrono::steady_clock::now();
        const auto verdict = c.target (c.input.data(), c.input.size());
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        std::cout << "  " << c.what << ": " << juce::String (ms, 1) << " ms" << (verdict.refused ? ", refused" : "") << "\n";

        EXPECT_EQ (verdict.fault, "");
        if (c.refused.has_value())
            EXPECT_EQ (verdict.refused, *c.refused);
        if (c.logs)
            EXPECT_GT (verdict.logLines, 0);
    }
}

// What the mends promise beyond "no fault": the refused MP3s allocate nothing beyond their bytes,
// the model checks name their limits, and the render tool's loader refuses what hung or crashed it.
TEST (HostileInput, TheMp3sDecodeAtMostWhatTheirBytesHold)
{
    for (const auto& bytes : { xingClaimingHalfAnHour(), mp3Frames (3, 0x00) })
    {
        const juce::TemporaryFile file (".mp3");
        file.getFile().replaceWithData (bytes.data(), bytes.size());
        if (const auto loop = LoopPlayer::decodeLoopFile (file.getFile()))
            EXPECT_LE ((juce::int64) loop->buffer->getNumSamples(), (juce::int64) bytes.size() * 12) << "frames hold at most 12 samples a byte";
    }
}

TEST (HostileInput, ModelChecksRefuseStepsAndLeadsNoEncoderWrites)
{
    struct Step
    {
        float ms;
        bool loads;
    };
    for (const auto& s : { Step { 1e-30f, false }, Step { 0.09f, false }, Step { 0.1f, true }, Step { 10.0f, true }, Step { 1000.0f, true },
                           Step { 1001.0f, false }, Step { -5.0f, false } })
    {
        const auto bytes = setFile ({ lumivane::fixtures::one_partial() }, [&s] (VedudIzura::Audio& a) { a.frame_step_ms = s.ms; });
        const juce::TemporaryFile file (".smset");
        file.getFile().replaceWithData (bytes.data(), bytes.size());
        VedudIzura::WavSet set;
        set.load_file (file.getFile().getFullPathName().toStdString());
        EXPECT_EQ (set.waves.size() == 1, s.loads) << s.ms;
    }
}

TEST (HostileInput, TheRenderToolsStateLoaderRefusesDeepNestingAndProcessingInstructions)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";

    for (const auto& text : { deep, std::string ("<lumivane2_preset><?p?>x</lumivane2_preset>"),
                              std::string ("<!DOCTYPE a SYSTEM \"/etc/passwd\"><lumivane2_preset>&a;</lumivane2_preset>") })
    {
        const juce::TemporaryFile file (".lumivane2preset");
        file.getFile().replaceWithText (text);
        EXPECT_EQ (PresetDocument::parseFile (file.getFile()), nullptr) << text.substr (0, 40);
    }

    // What the program writes still loads: the declaration first is the one instruction allowed.
    const juce::TemporaryFile file (".lumivane2preset");
    file.getFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumivane2_preset version=\"1.0\"/>");
    EXPECT_NE (PresetDocument::parseFile (file.getFile()), nullptr);
}
