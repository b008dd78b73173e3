#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn
{
// Plays a list of curve segments one sample at a time. Envelopes, LFO cycles and transform curves
// are all such lists. The generator only points at its owner's list; the owner guards list and
// generator with its own lock. No allocation after construction (the curve table is reserved).
class MultiSegmentEnvelopeGenerator
{
public:
    // One curve segment. A negative length makes a hold segment that emits initialValue for ever.
    struct SegmentDescriptor
    {
        float initialValue = 0.0f;
        float finalValue = 0.0f;
        float curvature = 0.0f;
        float lengthSamples = 0.0f;

        bool operator== (const SegmentDescriptor&) const = default;
    };

    using SegmentList = std::vector<SegmentDescriptor>;

    static constexpr int curveTableSize = 256;
    static constexpr int lookupSize = 128;
    // Below this magnitude the exponential's denominator vanishes in single precision: straight.
    static constexpr float minCurvature = 1.0e-4f;
    // expf overflows near 88; well before that the bend is already a step.
    static constexpr float maxCurvature = 50.0f;

    MultiSegmentEnvelopeGenerator();
    MultiSegmentEnvelopeGenerator (const MultiSegmentEnvelopeGenerator&);
    MultiSegmentEnvelopeGenerator& operator= (const MultiSegmentEnvelopeGenerator&);
    ~MultiSegmentEnvelopeGenerator() = default;

    // Starts a segment with these values. When the same segment is re-timed while it runs, its
    // phase is kept and the sample counter follows the new length; otherwise it starts at 0.
    void startSegment (float initialValue, float finalValue, float curvature, float lengthSamples);
    void startCurrentSegment();
    void restartSegmentFrom (float level);

    // Binds a list (never owned) and starts the segment at index. Binding the index that is
    // already running re-times it (phase kept); any other index starts that segment afresh.
    // An empty list or an index outside it unbinds the generator (it then emits 0).
    void setSegments (const SegmentList* list, int index);

    // Emits one more sample, then enters segment index from the level reached, at its beginning.
    // Jumping to the segment that is already running (and not holding) changes nothing.
    void jumpToSegment (int index);

    // Enters segment index of the bound list at its beginning, from the given level.
    void startSegmentFrom (int index, float level);

    // Writes the current level and advances one sample. True exactly when this sample completed
    // the last segment and the list started again at segment 0.
    bool getNextSample (float& out) noexcept;
    // Up to n samples of the running segment, as that many calls of getNextSample emit them,
    // ending with the one that completes it. Returns how many; wrapped is what getNextSample
    // returns for the last of them.
    int getNextSamples (float* out, int n, bool& wrapped) noexcept;

    void buildCurveTable (float from, float to) noexcept;

    // Scales the lengths so that they sum to total (in whole samples; the last segment takes the
    // remainder). Refuses, leaving the list as it was, when it is empty, holds a non-finite value
    // or its lengths do not sum to more than 0. Returns whether the list was fitted.
    static bool fitSegmentLengths (SegmentList& list, int total);

    // True when every field of every segment is finite (and the list is not empty).
    static bool isPlayable (const SegmentList& list) noexcept;

    // The curvature a segment is played with: 0 for tiny or non-finite values, else limited.
    static float effectiveCurvature (float curvature) noexcept;

    const SegmentList* getSegmentList() const noexcept { return segments; }
    int getSegmentIndex() const noexcept { return segmentIndex; }
    std::int32_t getSampleCounter() const noexcept { return counter; }
    double getPhase() const noexcept { return phase; }
    float getLength() const noexcept { return length; }
    float getStartLevel() const noexcept { return startLevel; }
    float getEndLevel() const noexcept { return endLevel; }
    bool isLinear() const noexcept { return linear; }
    bool isFlat() const noexcept { return flat; }
    int getCurveTableCount() const noexcept { return (int) curveTable.size(); }
    float getCurveTableEntry (int i) const noexcept { return curveTable[(std::size_t) i]; }

    // Owners that render the curve into a fixed table keep it here (the transform curves).
    std::array<float, lookupSize> lookup {};

private:
    void begin (float initialValue, float finalValue, float curvature, float lengthSamples, bool fresh) noexcept;
    float curveAt (float t) const noexcept;
    bool enterNextSegment() noexcept;

    float startLevel = 0.0f;
    float endLevel = 0.0f;
    bool flat = false;
    bool linear = false;
    std::int32_t counter = 0;
    float length = 0.0f;
    double phase = 0.0;
    double increment = 0.0;
    std::vector<float> curveTable;
    // Bounds the table was built for: a segment with the same curvature skips the rebuild.
    float tableFrom = 0.0f, tableTo = 0.0f;
    const SegmentList* segments = nullptr;
    int segmentIndex = 0;
};
} // namespace quarn
