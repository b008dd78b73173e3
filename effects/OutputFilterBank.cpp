#include "effects/OutputFilterBank.h"

#include <cmath>

OutputFilterBank::OutputFilterBank (double initialSampleRate) : sampleRate (initialSampleRate)
{
    designFilters();
}

void OutputFilterBank::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    designFilters();
}

void OutputFilterBank::designFilters()
{
    // Without a usable rate every section passes its input unchanged.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
    {
        sections.fill (Biquad {});
        return;
    }

    // At rates up to twice the shelf frequency there is nothing above it to cut, and the design
    // past half the rate would be unstable: the shelf then passes its input unchanged (the
    // design tends to that as the frequency nears half the rate).
    const double shelfFc = shelfHz / sampleRate;
    const Biquad shelf = shelfFc < 0.5 ? Biquad (Biquad::highshelf, shelfFc, 1.0, -1.0) : Biquad {};
    const Biquad highPass (Biquad::highpass, dcBlockerHz / sampleRate, 0.707, -96.0);

    sections[leftShelf] = shelf;
    sections[rightShelf] = shelf;
    sections[leftHighPass] = highPass;
    sections[rightHighPass] = highPass;
}
