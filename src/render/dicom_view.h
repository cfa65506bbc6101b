// The GPU view of a grey DICOM frame: the window in use, the 48-byte uniform the "DICOM view" shader reads,
// where on screen the frame is painted, and the shader's text for each stage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "render/view_types.h"

namespace corvane::render {

// The window function number the shell holds before any window is chosen; such a window is never painted.
inline constexpr std::int32_t kNoVoiFunction = -1;

// The window on a view: a VOI function number (0 linear, 1 linear exact, 2 sigmoid, 3 lookup table, or
// `kNoVoiFunction`), its centre and its width.
struct VoiWindow {
  std::int32_t function = kNoVoiFunction;
  float center = 0;
  float width = 0;
  bool operator==(const VoiWindow&) const = default;
};

// The uniform block `Params` of the shader, in std140 layout.
struct DicomViewParams {
  std::array<float, 4> image{};  // the visible part in texture coordinates: min u, min v, max u, max v
  float center = 0;
  float width = 0;
  float first = 0;    // input value of the lookup table's entry 0
  float maximum = 1;  // the table's largest output value
  std::uint32_t entries = 1;
  std::uint32_t voi_function = 0;
  std::uint32_t invert = 0;
  std::uint32_t srgb_target = 0;
  bool operator==(const DicomViewParams&) const = default;
};
static_assert(sizeof(DicomViewParams) == 48);
static_assert(offsetof(DicomViewParams, image) == 0);
static_assert(offsetof(DicomViewParams, center) == 16);
static_assert(offsetof(DicomViewParams, width) == 20);
static_assert(offsetof(DicomViewParams, first) == 24);
static_assert(offsetof(DicomViewParams, maximum) == 28);
static_assert(offsetof(DicomViewParams, entries) == 32);
static_assert(offsetof(DicomViewParams, voi_function) == 36);
static_assert(offsetof(DicomViewParams, invert) == 40);
static_assert(offsetof(DicomViewParams, srgb_target) == 44);

// The lookup table's part of the uniform, as the frame's GPU state keeps it.
struct DicomLutRange {
  float first = 0;
  float maximum = 1;
  std::uint32_t entries = 1;
};

// Where a frame is painted: the part of its screen rectangle inside the view, and the uniform for it.
struct DicomViewPlacement {
  ScreenRect visible;
  DicomViewParams params;
};

// The placement of a frame whose whole image lies at `image` on screen; none when the image has no area or
// no part of it lies inside `view` (nothing is painted then). The window's function must not be
// `kNoVoiFunction`.
std::optional<DicomViewPlacement> place_dicom_view(const ScreenRect& view, const ScreenRect& image,
                                                   const VoiWindow& window, const DicomLutRange& lut,
                                                   bool invert, bool srgb_target);

enum class ShaderStage { Vertex, Fragment };

// The complete GLSL 4.30 text of one stage of the "DICOM view" shader.
std::string dicom_view_shader(ShaderStage stage);

}  // namespace corvane::render
