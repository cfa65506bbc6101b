// The busy strip: an accent segment, 28 % of the view's width, sweeping along the view's top edge once
// every 1.25 s while something loads.
#pragma once

#include <optional>
#include <utility>

#include "theme/palette.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace corvane::render {

// The segment's horizontal span within [left, right] at input time `seconds`; none while it lies wholly
// outside.
std::optional<std::pair<float, float>> busy_strip_span(double seconds, float left, float right);

// Paints the strip, 2 points high, along the top edge of `rect` at the frame's input time, and asks for the
// next frame at once so it keeps moving.
void paint_busy_strip(const ui::Painter& painter, const theme::ThemePalette& palette, ui::Rect rect);

}  // namespace corvane::render
