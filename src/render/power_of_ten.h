// Decades of positive numbers for the overlays' round steps, with the logarithm's rounding corrected so that
// a value that is itself a power of ten lands in its own decade.
#pragma once

namespace corvane::render {

// The e with 10^e ≤ value < 10^(e + 1) (10^e as std::pow gives it), for a finite value above 0.
int decade_of(double value);

}  // namespace corvane::render
