// Where the busy strip's segment is at a given instant.
#include "render/busy_strip.h"

#include <algorithm>
#include <cmath>

#include "ui/context.h"

namespace corvane::render {

std::optional<std::pair<float, float>> busy_strip_span(double seconds, float left, float right) {
  const float t = static_cast<float>(seconds) * 0.8f;
  const float phase = t - std::trunc(t);
  const float width = right - left;
  const float segment = 0.28f * width;
  // Runs from just left of the strip at phase 0 to its right edge at phase 1, so the segment
  // slides fully in and out. For 0 to 100 at 0.625 s the phase is 0.5 and x0 = −28 + 64 = 36.
  const float x0 = (left - segment) + (width + segment) * phase;
  const float start = std::max(x0, left);
  const float end = std::min(x0 + segment, right);
  if (!(start < end)) {
    return std::nullopt;
  }
  return std::pair{start, end};
}

void paint_busy_strip(const ui::Painter& painter, const theme::ThemePalette& palette, ui::Rect rect) {
  if (const auto span = busy_strip_span(painter.ctx().time(), rect.min.x, rect.max.x)) {
    painter.rect_filled({{span->first, rect.min.y}, {span->second, rect.min.y + 2}}, 1, palette.accent);
  }
  // Requested even when no segment was visible; otherwise the sweep would stall between passes.
  painter.ctx().request_repaint(0);
}

}  // namespace corvane::render
