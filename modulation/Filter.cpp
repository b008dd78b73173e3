#include "modulation/Filter.h"

// The interim filter lives in its header; the real one's DSP lands here.
