#pragma once

#include "effects/EffectFrame.h"

namespace quarn
{
class ChorusProcessor : public PassThroughEffect
{
};
} // namespace quarn
