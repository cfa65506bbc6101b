// The GLSL text of the DICOM VOI window functions and of the sRGB decoding of their output, which every
// shader that windows grey values includes after its version line.
#pragma once

#include <string_view>

namespace corvane::render {

// Defines `voi_linear`, `voi_linear_exact` and `voi_sigmoid` (value, centre, width), and `srgb_decode`.
std::string_view voi_window_glsl();

}  // namespace corvane::render
