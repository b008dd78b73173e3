#include "spectral/ClearFloats.h"

#include <cstring>

void clearFloats (unsigned int n, float* values)
{
    if (n != 0)
        std::memset (values, 0, size_t (n) * sizeof (float));
}
