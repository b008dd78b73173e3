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

// Per-channel peak limiter scaled by 0.8; the envelope persists across calls.
template <typename Sample>
void limit (Sample* samples, int count, float& envelope) noexcept
{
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
