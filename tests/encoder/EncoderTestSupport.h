#pragma once

#include "sources/encoder/EncodeSample.h"
#include "spectral/WavSet.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace encoder_test
{
// A folder of this test process, emptied at the start and removed at the end.
const juce::File& scratchFolder();

inline std::string scratchPath (const juce::String& name)
{
    return scratchFolder().getChildFile (name).getFullPathName().toStdString();
}

// The arguments of encode_sample, with the sample editor's defaults, so that each test names
// only what it is about.
struct Encoding
{
    std::vector<float> samples;
    int channels = 1;
    float rate = 44100.0f;
    int bitDepth = 16;
    int start = 0;
    int end = -1;   // the sample's end
    int loopType = 0;
    int loopStart = -1;
    int loopEnd = -1;
    bool normalize = false;
    bool autoPitch = false;
    std::string name = "Test";
    std::string path;
    int note = -1;
    float volume = 12345.0f;   // a value no encoding writes
    std::function<bool()> cancel;
    VedudIzura::EncodingReuse* reuse = nullptr;

    VedudIzura::EncodeResult run()
    {
        if (path.empty())
        {
            static int count = 0;
            path = scratchPath ("encoded " + juce::String (++count) + ".smset");
        }
        const int e = end < 0 ? (int) (samples.size() / (size_t) std::max (channels, 1)) : end;
        return VedudIzura::encode_sample (samples, channels, rate, bitDepth, start, e, loopType, loopStart, loopEnd,
                                          normalize, volume, autoPitch, name, path, note, cancel, reuse);
    }

    // The written set, read back as the engine reads it; null when there is none.
    std::shared_ptr<VedudIzura::WavSet> load() const { return VedudIzura::load_wav_set_file (path); }
};

inline juce::MemoryBlock bytesOf (const std::string& path)
{
    juce::MemoryBlock data;
    juce::File (path).loadFileAsData (data);
    return data;
}

// The one model of a set written by the encoder.
inline const VedudIzura::Audio& modelOf (const VedudIzura::WavSet& set)
{
    return *set.waves.at (0).audio;
}
} // namespace encoder_test
