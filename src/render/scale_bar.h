// The scale bar of calibrated slides: the longest round length (1, 2 or 5 times a power of ten) that fits
// a target on screen, with its label in mm, μm or nm.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "theme/palette.h"
#include "ui/painter.h"

namespace corvane::render {

struct ScaleBar {
  float length = 0;  // screen points
  std::string label;
  bool operator==(const ScaleBar&) const = default;
};

// The bar for a view showing `microns_per_point` micrometres per screen point; none when the scale or the
// target is not a finite positive number or the round length falls outside the double range.
std::optional<ScaleBar> compute_scale_bar(double microns_per_point, float target_length);

// Paints a bar `length` points long ending at `right` on the baseline `baseline`, with a tick rising at
// each end, and its label above its right end on a halo box.
void paint_scale_bar(const ui::Painter& painter, const theme::ThemePalette& palette, float right,
                     float baseline, float length, std::string_view label);

}  // namespace corvane::render
