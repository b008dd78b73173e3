#pragma once

#include "effects/EffectFrame.h"

namespace quarn
{
class DelayProcessor : public PassThroughEffect
{
public:
    void setTempo (double bpm) { tempo = bpm; }
    double getTempo() const { return tempo; }

private:
    double tempo = 120.0;
};
} // namespace quarn
