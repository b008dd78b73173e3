#include "modulation/Lfo.h"

#include "modulation/ModulationMatrix.h"

#include <cmath>

namespace quarn
{
void Lfo::setTableLength (double sampleRate)
{
    const int length = juce::jmax (1, (int) sampleRate);
    table.assign ((size_t) length + 1, 0.0f);
    for (int i = 0; i <= length; ++i)
        table[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * i / length);
    phase = 0.0;
}

void Lfo::process()
{
    if (table.size() < 2)
        return;

    const double length = (double) (table.size() - 1);
    const auto value = table[(size_t) phase];
    phase += 1.0;
    if (phase >= length)
        phase -= length;

    if (matrix != nullptr)
        matrix->sources[(size_t) index] = value;
}

MultiSegmentEnvelopeGenerator::SegmentList Lfo::getSegments() const
{
    const juce::SpinLock::ScopedLockType guard (segmentLock);
    return segments;
}

void Lfo::setSegments (const MultiSegmentEnvelopeGenerator::SegmentList& newSegments)
{
    const juce::SpinLock::ScopedLockType guard (segmentLock);
    segments = newSegments;
}
} // namespace quarn
