// Decades from log10, checked against the power itself: log10 of values near a power of ten may round
// across it.
#include "render/power_of_ten.h"

#include <cmath>

#include "numeric.h"

namespace corvane::render {

int decade_of(double value) {
  int e = saturating_cast<int>(std::floor(std::log10(value)));
  if (std::pow(10.0, e) > value) {
    --e;
  } else if (std::pow(10.0, e + 1) <= value) {
    ++e;
  }
  return e;
}

}  // namespace corvane::render
