#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

// A sorted set of pitch classes (the scale's degrees) with a weight and a glow value per degree,
// and the nearest scale pitch to any pitch.
//
// The keyboard's renderer draws from a copy of this state (and of what derived classes draw),
// taken on its own thread under the drawing lock. Writers that a drawing may meet, on the message
// thread, hold the same lock for the whole of a change, so that a copy never sees half of one (a
// scale being rebuilt has no degrees for a moment). clear() and addDegree() leave the locking to
// their caller, who rebuilds a whole scale under one lock.
class ScaleQuantizer
{
public:
    ScaleQuantizer();
    virtual ~ScaleQuantizer() = default;

    void clear() { degreeCount = 0; }

    // Adds the pitch class of `pitch` (a degree already there only takes the new weight) and
    // restarts every glow at 1 / weight.
    void addDegree (float pitch, int weight);

    // The pitch of degree k counted over all octaves (degree 0 is the lowest above C0).
    float getDegreePitch (int k) const;

    // The degree pitch nearest to pitch - 0.5 (the lower one on equal distance), with its k.
    float quantize (float pitch, int& k) const;

    std::mutex& getDrawingLock() const { return drawingLock; }

    // The degrees, weights and glow into another quantiser, without allocating. The caller holds
    // this quantiser's drawing lock when another thread may change it.
    void copyDegreesTo (ScaleQuantizer& other) const;
    // The same degrees and weights, and glows that round to the same multiple of glowStep
    // (glows above 2 count as 2, as they are drawn).
    bool hasDegreesLike (const ScaleQuantizer& other, float glowStep) const;

    int getDegreeCount() const { return degreeCount; }
    int getDegreeWeight (int degree) const { return inRange (degree) ? degreeWeight[(std::size_t) degree] : 0; }
    float getDegreeGlow (int degree) const { return inRange (degree) ? degreeGlow[(std::size_t) degree] : 0.0f; }

protected:
    // The degree index of k over all octaves, 0 .. n - 1.
    int degreeIndexOf (int k) const;
    bool inRange (int degree) const { return degree >= 0 && degree < degreeCount; }

    static constexpr int capacity = 1024;
    int degreeCount = 0;
    std::vector<float> degreePitch;
    std::vector<int> degreeWeight;
    std::vector<float> degreeGlow;

private:
    mutable std::mutex drawingLock;
};
