#pragma once

// Sets n floats to 0; n = 0 does nothing.
void clearFloats (unsigned int n, float* values);
