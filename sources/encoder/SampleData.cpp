/*
 * Copies the caller's values and cleans NaN and infinity in the copy only.
 */
#include "sources/encoder/SampleData.h"

#include <cmath>

namespace VedudIzura
{

SampleData::SampleData (std::span<const float> values, int channels, float rate, int bits)
    : samples (values.begin(), values.end()), mix_freq (rate), n_channels (channels), bit_depth (bits)
{
    for (float& v : samples)
        if (! std::isfinite (v))
            v = 0;
}

void SampleData::insert_front (size_t count, float value)
{
    // Counts values, not frames: 3 stereo frames take 6, and an odd count would swap the channels.
    samples.insert (samples.begin(), count, value);
}

} // namespace VedudIzura
