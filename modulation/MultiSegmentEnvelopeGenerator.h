#pragma once

#include <vector>

namespace quarn
{
class MultiSegmentEnvelopeGenerator
{
public:
    // One curve segment; a length of -1 marks a sustain segment.
    struct SegmentDescriptor
    {
        float startLevel = 0.0f;
        float endLevel = 0.0f;
        float curvature = 0.0f;
        float length = 0.0f;

        bool operator== (const SegmentDescriptor&) const = default;
    };

    using SegmentList = std::vector<SegmentDescriptor>;
};
} // namespace quarn
