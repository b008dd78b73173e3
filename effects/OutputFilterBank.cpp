#include "effects/OutputFilterBank.h"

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
    for (auto& s : sections)
        s = Section {};
}
