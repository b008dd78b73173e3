#pragma once

#include <cstdint>
#include <vector>

// A loop of a sample, in frames: start is its first frame, end its last (inclusive); quality is
// the RMS difference between the neighbourhoods of its ends (lower is better).
struct FoundLoop
{
    int32_t start = 0;
    int32_t end = 0;
    double quality = 0;
};

// A loop the caller already has.
struct LoopBounds
{
    int32_t start = 0;
    int32_t end = 0;
};

// Searches a sample for loop points: pairs of flat points whose neighbourhoods match, so that the
// waveform can repeat between them without a jump. On a juce::Thread a search ends early, with
// false, when the thread is asked to stop; elsewhere it always runs to its end.
class LoopPointFinder
{
public:
    LoopPointFinder (double slopeRatio = 0.03, double minLoopSeconds = 1.0, double minSpacingSeconds = 0.3,
                     double qualityLimit = 6.0, uint64_t maxCandidates = 50000, uint64_t loopsToReturn = 6,
                     uint64_t candidateMultiple = 10);

    // samples: valueCount doubles in interleaved frames of channels values, full scale 1.0.
    // results receives the new loops, best first. The window is the sustain section the finder
    // detects (findSustain) or, failing that, [startPercent, endPercent] % of valueCount.
    // False for an invalid window, when nothing is found and on a stop request; results stay
    // as they were then.
    bool findLoops (const double* samples, int valueCount, int channels, int sampleRate,
                    std::vector<FoundLoop>& results, bool findSustain, int startPercent, int endPercent,
                    const std::vector<LoopBounds>& existingLoops) const;

    void setSlopeRatio (double v) { slopeRatio = v; }
    double getSlopeRatio() const { return slopeRatio; }
    void setMinLoopSeconds (double v) { minLoopSeconds = v; }
    double getMinLoopSeconds() const { return minLoopSeconds; }
    void setMinSpacingSeconds (double v) { minSpacingSeconds = v; }
    double getMinSpacingSeconds() const { return minSpacingSeconds; }
    void setQualityLimit (double v) { qualityLimit = v; }
    double getQualityLimit() const { return qualityLimit; }
    void setMaxCandidates (uint64_t v) { maxCandidates = v; }
    uint64_t getMaxCandidates() const { return maxCandidates; }
    void setLoopsToReturn (uint64_t v) { loopsToReturn = v; }
    uint64_t getLoopsToReturn() const { return loopsToReturn; }
    void setCandidateMultiple (uint64_t v) { candidateMultiple = v; }
    uint64_t getCandidateMultiple() const { return candidateMultiple; }
    void setExhaustive (bool v) { exhaustive = v; }
    bool getExhaustive() const { return exhaustive; }

private:
    double slopeRatio;          // a step is flat below this fraction of the window's largest step
    double minLoopSeconds;
    double minSpacingSeconds;   // least distance between the starts of two loops
    double qualityLimit;        // largest RMS difference, in 1/32767 of full scale, times channels
    uint64_t maxCandidates;     // most flat points that the pairing looks at
    uint64_t loopsToReturn;
    uint64_t candidateMultiple; // pairing stops at loopsToReturn x candidateMultiple loops
    bool exhaustive = false;    // pair every start; the spacing rule moves to the selection
};
