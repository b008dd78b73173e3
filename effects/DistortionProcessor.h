#pragma once

#include "effects/EffectFrame.h"

namespace quarn
{
class DistortionProcessor : public PassThroughEffect
{
};
} // namespace quarn
