#pragma once

#include "effects/EffectFrame.h"

namespace quarn
{
class Reverb_processor : public PassThroughEffect
{
};
} // namespace quarn
