#pragma once

#include <algorithm>
#include <cmath>

namespace quarn::MasterStage
{
constexpr double pi = 3.14159265358979323846;

// Parabolic sine approximation, accurate to about 0.1 % over -pi..pi.
constexpr double fastSin (double b) noexcept
{
    const double y = (4.0 / pi) * b - (4.0 / (pi * pi)) * b * (b < 0 ? -b : b);
    return 0.225 * (y * (y < 0 ? -y : y) - y) + y;
}

// Equal-power pan gains for p in -1 (left) .. 1 (right), scaled by gain.
inline void panGains (double p, double gain, double& left, double& right) noexcept
{
    const double a = (p + 1.0) * pi / 4.0;
    double leftAngle = a + pi / 2.0;
    if (leftAngle > pi)
        leftAngle -= 2.0 * pi;

    left = std::clamp (fastSin (leftAngle), 0.0, 1.0) * gain;
    right = std::clamp (fastSin (a), 0.0, 1.0) * gain;
}

// Equal-power pan and gain, one step of both smoothers per sample; while neither moves, every
// sample takes the same factors. Right may be null (one channel: the gain alone).
template <typename Sample, typename Smoother>
void panAndGain (Sample* left, Sample* right, int count, Smoother& pan, Smoother& gain) noexcept
{
    if (! pan.isSmoothing() && ! gain.isSmoothing())
    {
        double l = gain.getNextValue(), r = 0.0;
        if (right != nullptr)
            panGains (pan.getNextValue(), l, l, r);
        const auto fl = (Sample) l, fr = (Sample) r;
        for (int i = 0; i < count; ++i)
            left[i] *= fl;
        if (right != nullptr)
            for (int i = 0; i < count; ++i)
                right[i] *= fr;
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        if (right == nullptr)
        {
            left[i] *= (Sample) gain.getNextValue();
            continue;
        }
        const double p = pan.getNextValue();
        const double g = gain.getNextValue();
        double l, r;
        panGains (p, g, l, r);
        left[i] *= (Sample) l;
        right[i] *= (Sample) r;
    }
}

// Per-channel peak limiter scaled by 0.8; the envelope persists across calls. Silence with an
// envelope already below -120 dBFS leaves both as they are (it would only decay further).
template <typename Sample>
void limit (Sample* samples, int count, float& envelope) noexcept
{
    if (envelope >= 0.0f && envelope < 1.0e-6f)
    {
        int i = 0;
        while (i < count && samples[i] == Sample (0))
            ++i;
        if (i == count)
            return;
    }

    for (int i = 0; i < count; ++i)
    {
        const Sample x = samples[i];
        const float d = (float) std::abs (x) - envelope;
        const double c = d > 0.0f ? 0.05 : 0.00002;
        envelope = (float) (envelope + d * c);
        const Sample g = envelope <= 1.0f ? Sample (1) : Sample (1) / (Sample) envelope;
        samples[i] = x * g * Sample (0.8);
    }
}
} // namespace quarn::MasterStage
