#pragma once

#include <array>
#include <cstddef>

// The master filter: per channel a high-shelf section followed by a highpass section, each a
// biquad in transposed direct form II. Until the filter designs land, both sections are identity.
class OutputFilterBank
{
public:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        double process (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = flushTiny (b1 * x - a1 * y + s2);
            s2 = flushTiny (b2 * x - a2 * y);
            return y;
        }

        void clearState() noexcept { s1 = s2 = 0.0; }
    };

    explicit OutputFilterBank (double initialSampleRate = 44100.0);

    void setSampleRate (double newSampleRate);
    void designFilters();
    void refresh() { designFilters(); }
    void suspend() {}

    template <typename Sample>
    void process (const Sample* leftIn, const Sample* rightIn, Sample* leftOut, Sample* rightOut, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const double l = leftIn[i];
            const double r = rightIn[i];
            leftOut[i] = (Sample) sections[1].process (sections[0].process (l));
            rightOut[i] = (Sample) sections[3].process (sections[2].process (r));
        }
    }

    // Channel 0's sections only, for a one-channel buffer.
    template <typename Sample>
    void processLeft (const Sample* in, Sample* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = (Sample) sections[1].process (sections[0].process ((double) in[i]));
    }

    double getSampleRate() const noexcept { return sampleRate; }
    const Section& getSection (int index) const { return sections[(std::size_t) index]; }

private:
    static double flushTiny (double v) noexcept { return (v <= 1e-8f && v >= -1e-8f) ? 0.0 : v; }

    double sampleRate;
    // left shelf, left highpass, right shelf, right highpass
    std::array<Section, 4> sections {};
};
