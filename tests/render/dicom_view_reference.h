// The "DICOM view" fragment stage computed on the processor in the same 32-bit steps, and a table of
// windowing cases with their expected grey, shared by the processor tests and the shader tests.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "render/dicom_view.h"

namespace corvane::render::testing {

// A float frame and its lookup table, as the shader reads them.
struct FrameSamples {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<float> pixels;  // rows top to bottom
  std::vector<std::uint32_t> lut = {0};
};

// The grey the shader writes for one sample with the window, inversion and target of `p` (`lut` the frame's
// lookup words): 0 for a sample that is not finite.
inline float reference_sample_grey(const DicomViewParams& p, std::span<const std::uint32_t> lut,
                                   float value) {
  if (!std::isfinite(value)) {
    return 0;
  }
  float y;
  if (p.voi_function == 1) {
    y = (value - p.center) / p.width + 0.5f;
  } else if (p.voi_function == 2) {
    y = 1.0f / (1.0f + std::exp(-4.0f * (value - p.center) / p.width));
  } else if (p.voi_function == 3) {
    const std::uint32_t count = std::max<std::uint32_t>(
        std::min<std::uint32_t>(p.entries, static_cast<std::uint32_t>(lut.size())), 1);
    const float index = std::clamp(std::nearbyint(value - p.first), 0.0f, static_cast<float>(count - 1));
    y = static_cast<float>(lut[static_cast<std::uint32_t>(index)]) / p.maximum;
  } else {
    const float diff = value - (p.center - 0.5f);
    y = p.width <= 1.0f ? (diff > 0.0f ? 1.0f : 0.0f) : diff / (p.width - 1.0f) + 0.5f;
  }
  if (std::isnan(y)) {
    y = 0;
  }
  y = std::clamp(y, 0.0f, 1.0f);
  if (p.invert != 0) {
    y = 1 - y;
  }
  if (p.srgb_target != 0) {
    y = y > 0.04045f ? std::pow((y + 0.055f) / 1.055f, 2.4f) : y / 12.92f;
  }
  return y;
}

// The grey the shader writes for the fragment at view coordinates (u, v).
inline float reference_grey(const DicomViewParams& p, const FrameSamples& frame, float u, float v) {
  const float tex_u = p.image[0] + (p.image[2] - p.image[0]) * u;
  const float tex_v = p.image[1] + (p.image[3] - p.image[1]) * v;
  const auto texel = [](float t, std::uint32_t size) {
    return static_cast<std::uint32_t>(
        std::clamp(t * static_cast<float>(size), 0.0f, static_cast<float>(size - 1)));
  };
  return reference_sample_grey(
      p, frame.lut,
      frame.pixels[std::size_t{texel(tex_v, frame.height)} * frame.width + texel(tex_u, frame.width)]);
}

// One sample windowed one way, with the grey it must give.
struct WindowCase {
  std::string name;
  float sample;
  VoiWindow window;
  bool invert = false;
  float grey = 0;
  DicomLutRange lut{};
};

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// The lookup table of the cases with function 3: five entries from input 100, largest output 1000.
inline const std::vector<std::uint32_t> kCaseLut = {0, 250, 500, 750, 1000};
inline constexpr DicomLutRange kCaseLutRange{100, 1000, 5};

inline std::vector<WindowCase> window_cases() {
  return {
      {"linear, width 1: on the step is black", 39.5f, {0, 40, 1}, false, 0},
      {"linear, width 1: past the step is white", 39.51f, {0, 40, 1}, false, 1},
      {"linear at the centre", 40, {0, 40, 101}, false, 0.505f},
      {"linear below the window", -500, {0, 40, 101}, false, 0},
      {"linear below the window, inverted", -500, {0, 40, 101}, true, 1},
      {"linear exact at a quarter", 15, {1, 40, 100}, false, 0.25f},
      {"linear exact above the window", 1e30f, {1, 40, 100}, false, 1},
      {"sigmoid at the centre", 40, {2, 40, 100}, false, 0.5f},
      {"sigmoid a width above", 140, {2, 40, 100}, false, 1 / (1 + std::exp(-4.0f))},
      {"lookup below the first entry", -7, {3, 0, 0}, false, 0, kCaseLutRange},
      {"lookup on an entry", 102, {3, 0, 0}, false, 0.5f, kCaseLutRange},
      {"lookup half way rounds to even", 102.5f, {3, 0, 0}, false, 0.5f, kCaseLutRange},
      {"lookup past half way", 102.51f, {3, 0, 0}, false, 0.75f, kCaseLutRange},
      {"lookup at the last entry", 104, {3, 0, 0}, false, 1, kCaseLutRange},
      {"lookup beyond the table", 1e9f, {3, 0, 0}, false, 1, kCaseLutRange},
      {"lookup with more entries claimed than held", 1e9f, {3, 0, 0}, false, 1, {100, 1000, 900}},
      {"unknown functions are linear", 40, {7, 40, 101}, false, 0.505f},
      {"not a number is black", kNaN, {1, 40, 100}, false, 0},
      {"not a number stays black inverted", kNaN, {1, 40, 100}, true, 0},
      {"infinity is black", kInf, {1, 40, 100}, false, 0},
      {"minus infinity is black, inverted too", -kInf, {1, 40, 100}, true, 0},
      // 0 / 0 of a zero width or a zero lookup maximum is drawn as 0.
      {"linear exact of width 0 at its centre", 40, {1, 40, 0}, false, 0},
      {"linear exact of width 0 at its centre, inverted", 40, {1, 40, 0}, true, 1},
      {"linear exact of width 0 above its centre", 41, {1, 40, 0}, false, 1},
      {"sigmoid of width 0 at its centre", 40, {2, 40, 0}, false, 0},
      {"sigmoid of width 0 below its centre", 39, {2, 40, 0}, false, 0},
      {"lookup with maximum 0 on a zero entry", 100, {3, 0, 0}, false, 0, {100, 0, 5}},
      {"lookup with maximum 0 on a non-zero entry", 101, {3, 0, 0}, false, 1, {100, 0, 5}},
  };
}

}  // namespace corvane::render::testing
