// Real numbers as text in their shortest round-trip form: plain ("125", "2.8") for rows and messages, and
// with a forced decimal ("-1024.0") for value ranges.
#pragma once

#include <string>

namespace corvane {

// Shortest digits that read back to the same double, never in exponent form: 125, 2.8, 0.0001.
std::string format_real(double value);
// Shortest round-trip form with at least one digit after the point (-1024.0, 0.5); exponent form below 1e-4
// and from 1e16 up (1e-5, 1.5e16); NaN, inf and -inf as words.
std::string format_real_decimal(double value);
// The same for a 32-bit float, in the shortest digits that read back to the same float (0.1, not 0.100000001).
std::string format_real_decimal(float value);

}  // namespace corvane
