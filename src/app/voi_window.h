// The window in use on a DICOM frame view: a VOI function number with its centre and width, or no window
// chosen yet.
#pragma once

#include <cstdint>

namespace corvane::app {

struct VoiWindow {
  // A `dicom::VoiFunction` number (0 linear, 1 linear exact, 2 sigmoid, 3 lookup table), or kNotChosen.
  std::int32_t function = -1;
  float center = 0;
  float width = 0;
  bool operator==(const VoiWindow&) const = default;

  static constexpr std::int32_t kNotChosen = -1;
  static constexpr std::int32_t kLookupTable = 3;
};

}  // namespace corvane::app
