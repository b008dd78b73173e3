/*
 * Holds a scale as three parallel arrays, sorted by pitch class, and finds the scale pitch nearest
 * to a given one. Only the first degreeCount entries count; the vectors are sized once to the
 * capacity, so adding and copying degrees never reallocates. A degree number k runs over all
 * octaves: degreeIndexOf() gives its place in the arrays, getDegreePitch() adds the octave, and
 * quantize() searches over k.
 */
#include "keyboard/ScaleQuantizer.h"

#include <algorithm>
#include <cmath>

ScaleQuantizer::ScaleQuantizer()
    : degreePitch ((std::size_t) capacity, 0.0f), degreeWeight ((std::size_t) capacity, 0), degreeGlow ((std::size_t) capacity, 0.0f)
{
}

void ScaleQuantizer::addDegree (float pitch, int weight)
{
    const float pitchClass = std::fmod (pitch, 12.0f);

    // A pitch class already present returns from here, before the count and the glows are touched.
    for (int i = 0; i < degreeCount; ++i)
        if (std::abs (degreePitch[(std::size_t) i] - pitchClass) < 1e-8f)
        {
            degreeWeight[(std::size_t) i] = weight;
            return;
        }

    if (degreeCount >= capacity)
        return;

    // Insert in order; equal pitches keep the order they came in.
    int at = degreeCount;
    // Shifts higher degrees up by one to open a gap: adding 2 to {0, 4, 7} moves 7 and then 4, and
    // 2 lands at index 1.
    while (at > 0 && degreePitch[(std::size_t) (at - 1)] > pitchClass)
    {
        degreePitch[(std::size_t) at] = degreePitch[(std::size_t) (at - 1)];
        degreeWeight[(std::size_t) at] = degreeWeight[(std::size_t) (at - 1)];
        --at;
    }
    degreePitch[(std::size_t) at] = pitchClass;
    degreeWeight[(std::size_t) at] = weight;
    ++degreeCount;

    // A weight of 4 gives a glow of 0.25; a weight of 0 gives 0 instead of a division by zero.
    for (int i = 0; i < degreeCount; ++i)
        degreeGlow[(std::size_t) i] = degreeWeight[(std::size_t) i] != 0 ? 1.0f / (float) degreeWeight[(std::size_t) i] : 0.0f;
}

void ScaleQuantizer::copyDegreesTo (ScaleQuantizer& other) const
{
    const auto n = (std::size_t) degreeCount;
    std::copy (degreePitch.begin(), degreePitch.begin() + (std::ptrdiff_t) n, other.degreePitch.begin());
    std::copy (degreeWeight.begin(), degreeWeight.begin() + (std::ptrdiff_t) n, other.degreeWeight.begin());
    std::copy (degreeGlow.begin(), degreeGlow.begin() + (std::ptrdiff_t) n, other.degreeGlow.begin());
    other.degreeCount = degreeCount;
}

bool ScaleQuantizer::hasDegreesLike (const ScaleQuantizer& other, float glowStep) const
{
    // Rounded rather than compared within a tolerance, so that a fading glow stops mattering
    // once it is below half a step.
    const auto steps = [glowStep] (float glow) { return std::lround (std::min (glow, 2.0f) / glowStep); };
    if (degreeCount != other.degreeCount)
        return false;
    for (std::size_t i = 0; i < (std::size_t) degreeCount; ++i)
        if (degreePitch[i] != other.degreePitch[i] || degreeWeight[i] != other.degreeWeight[i]
            || steps (degreeGlow[i]) != steps (other.degreeGlow[i]))
            return false;
    return true;
}

int ScaleQuantizer::degreeIndexOf (int k) const
{
    const int n = degreeCount;
    // The remainder of a negative k is negative in C++, hence the second step: k = -1 with n = 7
    // gives -1, then 6. The count n must not be 0, which getDegreePitch() checks before calling.
    return ((k % n) + n) % n;
}

float ScaleQuantizer::getDegreePitch (int k) const
{
    const int n = degreeCount;
    if (n == 0)
        return 0.0f;

    // Floor, not integer division, keeps negative k in the octave below: k = -1 with n = 7 is
    // octave -1, not 0.
    const int octave = (int) std::floor ((double) k / (double) n);
    return (float) octave * 12.0f + degreePitch[(std::size_t) degreeIndexOf (k)];
}

float ScaleQuantizer::quantize (float pitch, int& k) const
{
    const int n = degreeCount;
    // An empty scale returns the pitch unchanged and leaves k unwritten.
    if (n == 0)
        return pitch;

    const float target = pitch - 0.5f;
    const float octave = std::floor (pitch / 12.0f);
    // The search starts one octave below the pitch's own and spans two octaves. For a major scale
    // and pitch 62.3, the target is 61.8, the candidates are 28 to 42, and k = 36 wins with pitch
    // 62.
    const int first = (int) (octave * (float) n) - n;

    float best = 48.0f;
    float result = pitch;
    int bestK = 0;
    for (int candidate = first; candidate <= first + 2 * n; ++candidate)
    {
        const float degree = getDegreePitch (candidate);
        const float distance = std::abs (target - degree);
        // Candidates rise in pitch, so the strict comparison keeps the lower of two equally near
        // degrees.
        if (distance < best)
        {
            best = distance;
            result = degree;
            bestK = candidate;
        }
    }

    k = bestK;
    return result;
}
