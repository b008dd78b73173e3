#pragma once

#include "effects/Biquad.h"

#include <algorithm>
#include <array>
#include <cstddef>

// The master filter that ends the effect rack: per channel a high shelf (-1 dB above about
// 6.3 kHz) followed by a DC-blocking high-pass.
class OutputFilterBank
{
public:
    // The cut-off of the high-pass sections: low enough that a 20 Hz tone passes within a few
    // hundredths of a dB, high enough to settle a DC step within a fraction of a second, and
    // the same at every sample rate.
    static constexpr double dcBlockerHz = 5.0;
    static constexpr double shelfHz = 6300.0;

    explicit OutputFilterBank (double initialSampleRate = 44100.0);

    void setSampleRate (double newSampleRate);

    // Rebuilds all four sections from the stored rate, which clears their states.
    void designFilters();
    void refresh() { designFilters(); }
    void suspend() {}

    // Silent input through silent sections (see the hub's rack): nothing moves meanwhile;
    // clearAudio forgets the signal.
    bool canSkipSilence() const noexcept { return true; }
    void skipSilence (int) noexcept {}
    void clearAudio() noexcept
    {
        for (auto& section : sections)
            section.clearState();
    }

    template <typename Sample>
    void process (const Sample* leftIn, const Sample* rightIn, Sample* leftOut, Sample* rightOut, int count) noexcept
    {
        // A piece at a time, each stage over the piece: the sections of a channel run in
        // series, the channels side by side.
        constexpr int piece = 64;
        for (int done = 0; done < count; done += piece)
        {
            const int n = std::min (piece, count - done);
            double l[piece], r[piece];
            for (int i = 0; i < n; ++i)
            {
                l[i] = (double) leftIn[done + i];
                r[i] = (double) rightIn[done + i];
            }
            Biquad::processPair (sections[leftShelf], sections[rightShelf], l, r, n);
            Biquad::processPair (sections[leftHighPass], sections[rightHighPass], l, r, n);
            for (int i = 0; i < n; ++i)
            {
                leftOut[done + i] = (Sample) l[i];
                rightOut[done + i] = (Sample) r[i];
            }
        }
    }

    // The left sections only, for a one-channel output.
    template <typename Sample>
    void processLeft (const Sample* in, Sample* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = (Sample) sections[leftHighPass].process (sections[leftShelf].process ((double) in[i]));
    }

    double getSampleRate() const noexcept { return sampleRate; }

    enum SectionIndex : std::size_t
    {
        leftShelf = 0,
        rightShelf,
        leftHighPass,
        rightHighPass
    };

    const Biquad& getSection (std::size_t index) const { return sections[index]; }

private:
    double sampleRate;
    std::array<Biquad, 4> sections {};
};
