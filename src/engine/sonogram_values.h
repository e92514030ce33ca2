#pragma once
// The values of a sonogram image column: for a bin whose row holds p = power + 1, the sonogram
// row's value s = ln p x 3000 + 1 and the column's 64000 - s, each step in single precision
// with the library's logarithm, truncated toward zero and held at -32766 .. 32766 (0 when it
// is not finite).
#include <cstdint>

namespace sonogram_values {

// One bin, with its own logarithm.
int16_t Value(float powerPlusOne);

// The values of n bins, as Value gives them. Most bins take no call of the library's
// logarithm: a polynomial gives the logarithm to far better than single precision, and a bin
// is settled when the float values on either side of it give the same column value (the
// library's single-precision logarithm is within one unit in the last place, and the steps
// after it never decrease with it); only the others call the library.
void Values(const float* powerPlusOne, int n, int16_t* out);

} // namespace sonogram_values
