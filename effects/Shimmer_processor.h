#pragma once

#include "effects/EffectFrame.h"

namespace quarn
{
class Shimmer_processor : public PassThroughEffect
{
};
} // namespace quarn
