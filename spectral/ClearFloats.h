#pragma once

#include <cstddef>

// Sets n floats to 0; n = 0 does nothing.
void clearFloats (unsigned int n, float* values);

// out[i] = a[i] + b[i] and out[i] = a[i] * b[i] for i < n, four per step where the target has
// vector lanes: the same single operation per element as a scalar loop. out is a, or overlaps
// neither input.
void addFloats (const float* a, const float* b, float* out, std::size_t n);
void multiplyFloats (const float* a, const float* b, float* out, std::size_t n);
// out[i] += a[i] * b[i]: the product rounded, then the sum, as the two passes would.
void multiplyAddFloats (float* out, const float* a, const float* b, std::size_t n);
