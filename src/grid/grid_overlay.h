// The reference grid over an image view: square cells of a preset size (micrometres on a calibrated slide,
// image pixels otherwise), a line every 1, 10, 100 … cells so lines stay at least 8 points apart, and the
// label naming the cell size, the line step and the cell under the pointer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "raster/raster_view.h"
#include "ui/painter.h"

namespace corvane::grid {

struct GridPreset {
  double size;  // image pixels or micrometres, by table
  std::string_view label;
};

inline constexpr std::array<GridPreset, 4> kPixelGridPresets = {
    {{128, "128 px"}, {256, "256 px"}, {512, "512 px"}, {1024, "1024 px"}}};
inline constexpr std::array<GridPreset, 4> kPhysicalGridPresets = {
    {{100, "100 μm"}, {250, "250 μm"}, {500, "500 μm"}, {1000, "1 mm"}}};

static_assert(kPixelGridPresets.size() == kPhysicalGridPresets.size());

// A preset index of either table; an index past the end stands for the last preset.
inline std::uint8_t grid_preset_index(std::uint64_t index) {
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(index, kPixelGridPresets.size() - 1));
}

struct GridSegment {
  render::ScreenPoint from;
  render::ScreenPoint to;
  bool operator==(const GridSegment&) const = default;
};

// What the grid draws in one frame.
struct GridLayout {
  double cell_x = 0;  // image pixels
  double cell_y = 0;
  double line_step = 1;            // cells between drawn lines
  std::vector<GridSegment> lines;  // vertical lines left to right, then horizontal ones top to bottom
  std::string label;
};

// The grid of the visible part of a width × height image; none when no part of the image is visible or the
// cell size or zoom is not a finite positive number (nothing is drawn then). `calibration` is microns per
// pixel (x, y); `hover` an image point; `english` 0 for Chinese, 1 for English.
std::optional<GridLayout> layout_grid(std::uint8_t physical_index, std::uint8_t pixel_index,
                                      const raster::RasterViewGeometry& view, double image_width,
                                      double image_height,
                                      std::optional<std::pair<double, double>> calibration,
                                      std::optional<std::pair<double, double>> hover, std::uint8_t english);

// Draws the grid and its label box (bottom-right corner 12 points in from the view's right edge and 56 up
// from its bottom) with a painter clipped to the view; nothing when `layout_grid` gives none.
void draw_grid_overlay(std::uint8_t physical_index, std::uint8_t pixel_index, const ui::Painter& painter,
                       const raster::RasterViewGeometry& view, double image_width, double image_height,
                       std::optional<std::pair<double, double>> calibration,
                       std::optional<std::pair<double, double>> hover, std::uint8_t english);

}  // namespace corvane::grid
