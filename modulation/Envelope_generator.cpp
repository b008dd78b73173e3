#include "modulation/Envelope_generator.h"

#include "modulation/ModulationMatrix.h"

#include <algorithm>

namespace quarn
{
Envelope_generator::Envelope_generator (int i) : index (i)
{
    sourceSlot = Sources::eg1 + i;
    setDestinations (13 + 4 * i, 14 + 4 * i, 15 + 4 * i, 16 + 4 * i);
    updateSegmentTimes();
}

void Envelope_generator::setDestinations (int attack, int decay, int sustain, int release)
{
    attackDestination = attack;
    decayDestination = decay;
    sustainDestination = sustain;
    releaseDestination = release;
}

void Envelope_generator::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    updateSegmentTimes();
}

double Envelope_generator::samplesFor (double ms) const
{
    return std::clamp (ms * 0.001 * sampleRate, 1.0, maxSegmentSamples * sampleRate);
}

void Envelope_generator::updateSegmentTimes()
{
    attackStep = 1.0 / samplesFor (attackMs);
    decayStep = 1.0 / samplesFor (decayMs);
    releaseStep = 1.0 / samplesFor (releaseMs);
    killStep = 1.0 / samplesFor (killMs);
}

bool Envelope_generator::noteOn (bool legatoStart, int& retrigger)
{
    if (legato && running && stage != Stage::release && stage != Stage::kill)
    {
        retrigger = 0;
        return true;
    }

    updateSegmentTimes();
    stage = Stage::attack;
    running = true;
    if (legatoStart)
        retrigger = 1;
    return legatoStart;
}

void Envelope_generator::noteOff()
{
    if (running && stage != Stage::kill)
        stage = Stage::release;
}

void Envelope_generator::kill()
{
    if (running)
        stage = Stage::kill;
}

void Envelope_generator::process()
{
    switch (stage)
    {
        case Stage::idle:
            break;
        case Stage::attack:
            level += attackStep;
            if (level >= 1.0)
            {
                level = 1.0;
                stage = Stage::decay;
            }
            break;
        case Stage::decay:
            level -= decayStep;
            if (level <= sustainLevel)
            {
                level = sustainLevel;
                stage = Stage::sustain;
            }
            break;
        case Stage::sustain:
            level = sustainLevel;
            break;
        case Stage::release:
        case Stage::kill:
            level -= stage == Stage::kill ? killStep : releaseStep;
            if (level <= 0.0)
            {
                level = 0.0;
                stage = Stage::idle;
                running = false;
            }
            break;
    }

    if (matrix != nullptr)
        matrix->sources[(size_t) sourceSlot] = level;
}

MultiSegmentEnvelopeGenerator::SegmentList Envelope_generator::getSegments() const
{
    const juce::SpinLock::ScopedLockType guard (segmentLock);
    return segments;
}

void Envelope_generator::setSegments (const MultiSegmentEnvelopeGenerator::SegmentList& newSegments, int, double)
{
    const juce::SpinLock::ScopedLockType guard (segmentLock);
    segments = newSegments;
}
} // namespace quarn
