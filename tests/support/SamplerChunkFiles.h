// Short files in every format the program reads, written by the framework's writers and carrying
// each sampler chunk (WAV smpl, inst, cue with LIST labels, acid; AIFF MARK and INST), with the
// root note and loop the sample editor takes from each. For the import tests and the fuzz seeds.
// Header only.
#pragma once

#include "support/AudioFiles.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace lumivane::test
{
struct SamplerChunkFile
{
    enum class Format
    {
        wav,
        aiff,
        flac,
        ogg
    };

    static constexpr int length = 1000;
    static constexpr double rate = 8000.0;

    const char* name;
    Format format;
    bool stereo;
    int bits;
    juce::StringPairArray metadata;
    // What the sample editor reads: without loop metadata the loop lies at 20 % and 80 %.
    int rootNote = 69;
    int loopStart = 200;
    int loopEnd = 800;
};

// The framework's format, whose writer writes the file and whose reader read it before.
inline std::unique_ptr<juce::AudioFormat> frameworkFormat (SamplerChunkFile::Format format)
{
    switch (format)
    {
        case SamplerChunkFile::Format::wav: return std::make_unique<juce::WavAudioFormat>();
        case SamplerChunkFile::Format::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case SamplerChunkFile::Format::flac: return std::make_unique<juce::FlacAudioFormat>();
        case SamplerChunkFile::Format::ogg: return std::make_unique<juce::OggVorbisAudioFormat>();
    }
    return nullptr;
}

// The file's two channels: a slow sine and a faster, quieter one.
inline std::vector<float> samplerChunkChannel (int channel)
{
    std::vector<float> x ((size_t) SamplerChunkFile::length);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = channel == 0 ? 0.5f * std::sin ((float) i * 0.05f) : -0.3f * std::sin ((float) i * 0.21f);
    return x;
}

inline bool writeSamplerChunkFile (const SamplerChunkFile& f, const juce::File& file)
{
    const auto format = frameworkFormat (f.format);
    std::vector<std::vector<float>> channels { samplerChunkChannel (0) };
    if (f.stereo)
        channels.push_back (samplerChunkChannel (1));
    return writeAudioFile (*format, file, channels, SamplerChunkFile::rate, f.bits, f.metadata);
}

inline std::vector<SamplerChunkFile> samplerChunkFiles()
{
    const auto keys = [] (std::initializer_list<std::pair<const char*, const char*>> pairs) {
        juce::StringPairArray m;
        for (const auto& [key, value] : pairs)
            m.set (key, value);
        return m;
    };
    const auto smpl = keys ({ { "MidiUnityNote", "50" }, { "NumSampleLoops", "2" }, { "Loop0Type", "0" }, { "Loop0Start", "100" },
                              { "Loop0End", "900" }, { "Loop1Type", "1" }, { "Loop1Start", "300" }, { "Loop1End", "400" } });
    const auto inst = keys ({ { "MidiUnityNote", "62" }, { "Detune", "0" }, { "Gain", "-6" }, { "LowNote", "40" }, { "HighNote", "90" },
                              { "LowVelocity", "1" }, { "HighVelocity", "127" } });
    const auto cue = keys ({ { "NumCuePoints", "3" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "150" }, { "Cue1Identifier", "2" },
                             { "Cue1Offset", "650" }, { "Cue2Identifier", "3" }, { "Cue2Offset", "800" } });
    auto labelled = cue;
    labelled.addArray (keys ({ { "NumCueLabels", "2" }, { "CueLabel0Identifier", "1" }, { "CueLabel0Text", "loop start" },
                               { "CueLabel1Identifier", "2" }, { "CueLabel1Text", "loop end" }, { "NumCueNotes", "1" },
                               { "CueNote0Identifier", "3" }, { "CueNote0Text", "release" } }));
    const auto acid = keys ({ { juce::WavAudioFormat::acidRootSet, "1" }, { juce::WavAudioFormat::acidRootNote, "64" },
                              { juce::WavAudioFormat::acidBeats, "4" }, { juce::WavAudioFormat::acidNumerator, "4" },
                              { juce::WavAudioFormat::acidDenominator, "4" }, { juce::WavAudioFormat::acidTempo, "120" } });
    auto everything = smpl;
    everything.addArray (inst);
    everything.addArray (labelled);
    everything.addArray (acid);
    auto aiffMarkers = cue;
    aiffMarkers.addArray (keys ({ { "MidiUnityNote", "55" }, { "LowNote", "30" }, { "HighNote", "100" }, { "Gain", "3" },
                                  { "Loop0Type", "1" }, { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" } }));

    using F = SamplerChunkFile::Format;
    return {
        { "plain 16.wav", F::wav, false, 16, {} },
        { "stereo 24.wav", F::wav, true, 24, {} },
        { "float.wav", F::wav, true, 32, {} },
        { "eight bit.wav", F::wav, false, 8, {} },
        { "sampler.wav", F::wav, false, 16, smpl, 50, 100, 900 },
        { "instrument.wav", F::wav, false, 16, inst, 62 },
        // The framework's writer adds a sampler chunk of note 60 to these.
        { "cues.wav", F::wav, false, 16, cue, 60, 150, 650 },
        { "labels.wav", F::wav, false, 16, labelled, 60, 150, 650 },
        { "acid.wav", F::wav, false, 16, acid, 60 },
        { "every chunk.wav", F::wav, true, 24, everything, 62, 100, 900 },
        { "plain.aiff", F::aiff, true, 24, {} },
        { "markers.aif", F::aiff, false, 16, aiffMarkers, 55, 150, 650 },
        { "plain.flac", F::flac, false, 16, {} },
        { "stereo 24.flac", F::flac, true, 24, {} },
        { "mono.ogg", F::ogg, false, 16, {} },
        { "stereo.ogg", F::ogg, true, 16, {} },
    };
}
} // namespace lumivane::test
