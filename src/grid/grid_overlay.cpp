// The grid's cell size, line step, visible lines and label text.
#include "grid/grid_overlay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "numeric.h"
#include "render/power_of_ten.h"
#include "ui/text.h"

namespace corvane::grid {

namespace {

// Zero, negative numbers, NaN and infinity all fail, so `layout_grid` can divide by any value that
// passes.
bool finite_positive(double value) {
  return std::isfinite(value) && value > 0;
}

// The smallest power of ten, at least 1, that is at least `minimum`; no finite step for cells so small that
// `minimum` overflows (the grid is then not drawn).
double line_step_for(double minimum) {
  if (minimum <= 1) {
    return 1;
  }
  // Infinity goes back unchanged; it makes the step in `layout_grid` infinite, and the check there
  // then returns no grid.
  if (!std::isfinite(minimum)) {
    return minimum;
  }
  const int e = render::decade_of(minimum);
  const double power = std::pow(10.0, e);
  // An exact power is kept, anything between two powers goes up: 10 stays 10, while 12.5 lies in
  // decade 1 and gives 100.
  return power == minimum ? power : std::pow(10.0, e + 1);
}

// One line from `make` at every multiple of `step` from `lo` to `hi` (image pixels).
template <typename MakeSegment>
void add_lines(double lo, double hi, double step, MakeSegment make, std::vector<GridSegment>& out) {
  // Rounding the first index up and the last one down keeps every line inside the bounds. With lo
  // 130, hi 600 and step 128 the indices are 2 to 4, so lines fall at 256, 384 and 512. When no
  // multiple fits, first exceeds last and nothing is added.
  const auto first = saturating_cast<std::int64_t>(std::ceil(lo / step));
  const auto last = saturating_cast<std::int64_t>(std::floor(hi / step));
  for (std::int64_t i = first; i <= last; ++i) {
    // Multiplying the index, rather than adding the step repeatedly, keeps rounding errors from
    // building up across the view.
    out.push_back(make(static_cast<double>(i) * step));
    // `last` may be saturated at the largest 64-bit value, where `++i` would overflow, so the loop
    // leaves before that increment.
    if (i == last) {
      break;
    }
  }
}

// Joins the parts that apply, for example "Cell 128 px · Line every 10 cells · Row 3, Col 5".
std::string grid_label(const GridPreset& preset, bool calibrated, double line_step,
                       std::optional<std::pair<std::uint64_t, std::uint64_t>> cell, bool english) {
  std::string label = fmt::format("{} {}", english ? "Cell" : "每格", preset.label);
  if (!calibrated) {
    label += english ? " · Uncalibrated" : " · 未标定";
  }
  if (line_step > 1) {
    // The template is chosen at run time, so fmt cannot check it while compiling; both languages
    // must take the same arguments.
    label +=
        fmt::format(fmt::runtime(english ? " · Line every {:.0f} cells" : " · 每 {:.0f} 格一线"), line_step);
  }
  if (cell) {
    label += fmt::format(fmt::runtime(english ? " · Row {}, Col {}" : " · {} 行 {} 列"), cell->first,
                         cell->second);
  }
  return label;
}

}  // namespace

std::optional<GridLayout> layout_grid(std::uint8_t physical_index, std::uint8_t pixel_index,
                                      const raster::RasterViewGeometry& view, double image_width,
                                      double image_height,
                                      std::optional<std::pair<double, double>> calibration,
                                      std::optional<std::pair<double, double>> hover, std::uint8_t english) {
  GridLayout grid;
  const GridPreset& preset = calibration ? kPhysicalGridPresets[grid_preset_index(physical_index)]
                                         : kPixelGridPresets[grid_preset_index(pixel_index)];
  grid.cell_x = calibration ? preset.size / calibration->first : preset.size;
  grid.cell_y = calibration ? preset.size / calibration->second : preset.size;
  if (!finite_positive(grid.cell_x) || !finite_positive(grid.cell_y) || !finite_positive(view.zoom)) {
    return std::nullopt;
  }
  grid.line_step = line_step_for(8 / (std::min(grid.cell_x, grid.cell_y) * view.zoom));

  const double half_x = (double{view.view.max.x} - view.view.min.x) * 0.5 / view.zoom;
  const double half_y = (double{view.view.max.y} - view.view.min.y) * 0.5 / view.zoom;
  const double lo_x = std::max(view.center_x - half_x, 0.0);
  const double lo_y = std::max(view.center_y - half_y, 0.0);
  const double hi_x = std::min(view.center_x + half_x, image_width);
  const double hi_y = std::min(view.center_y + half_y, image_height);
  const double step_x = grid.cell_x * grid.line_step;
  const double step_y = grid.cell_y * grid.line_step;
  // Written so that a bound that is not a number counts as an empty view.
  if (!(lo_x < hi_x) || !(lo_y < hi_y) || !std::isfinite(step_x) || !std::isfinite(step_y)) {
    return std::nullopt;
  }
  add_lines(
      lo_x, hi_x, step_x,
      [&](double x) {
        return GridSegment{raster::image_to_screen(view, x, lo_y), raster::image_to_screen(view, x, hi_y)};
      },
      grid.lines);
  add_lines(
      lo_y, hi_y, step_y,
      [&](double y) {
        return GridSegment{raster::image_to_screen(view, lo_x, y), raster::image_to_screen(view, hi_x, y)};
      },
      grid.lines);

  std::optional<std::pair<std::uint64_t, std::uint64_t>> cell;
  if (hover && hover->first >= 0 && hover->first < image_width && hover->second >= 0 &&
      hover->second < image_height) {
    const auto ordinal = [](double position, double cell_size) {
      const auto index = saturating_cast<std::uint64_t>(std::floor(position / cell_size));
      return index == std::numeric_limits<std::uint64_t>::max() ? index : index + 1;
    };
    cell = std::pair{ordinal(hover->second, grid.cell_y), ordinal(hover->first, grid.cell_x)};
  }
  grid.label = grid_label(preset, calibration.has_value(), grid.line_step, cell, english != 0);
  return grid;
}

void draw_grid_overlay(std::uint8_t physical_index, std::uint8_t pixel_index, const ui::Painter& painter,
                       const raster::RasterViewGeometry& view, double image_width, double image_height,
                       std::optional<std::pair<double, double>> calibration,
                       std::optional<std::pair<double, double>> hover, std::uint8_t english) {
  const auto grid =
      layout_grid(physical_index, pixel_index, view, image_width, image_height, calibration, hover, english);
  if (!grid) {
    return;
  }
  for (const GridSegment& segment : grid->lines) {
    const ImVec2 from{segment.from.x, segment.from.y};
    const ImVec2 to{segment.to.x, segment.to.y};
    // The wider light stroke goes down first and shows on both sides of the dark one, so a line
    // stands out on bright and dark images alike.
    painter.line(from, to, {2, ui::Color32::white_alpha(56)});
    painter.line(from, to, {1, ui::Color32::black_alpha(95)});
  }
  const ui::TextLayout text = ui::layout_text(painter.ctx(), grid->label, ui::proportional(12), ui::white);
  // Subtracting the measured text size pins the text's bottom-right corner, so a longer label
  // grows to the left.
  const ImVec2 top_left{view.view.max.x - 12 - text.width(), view.view.max.y - 56 - text.height()};
  painter.rect_filled(ui::Rect::from_min_size(top_left, text.size).expand(3), 3,
                      ui::Color32::black_alpha(180));
  painter.text(top_left, text);
}

}  // namespace corvane::grid
