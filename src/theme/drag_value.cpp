// The draggable number cell and its text.
#include "theme/drag_value.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "theme/text_helpers.h"
#include "ui/context.h"

namespace corvane::theme {

// Turns sideways drags into a bounded number and prints it compactly. `drag_value` updates the
// caller's value before painting, so the text shows the new number in the same frame;
// `window_drag_step` supplies a step for it.
std::string drag_value_text(float value, int decimals) {
  std::string text = fmt::format("{:.{}f}", value, std::clamp(decimals, 0, 9));
  // Without a decimal point the zeros are significant: "100" must not become "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') {
      text.pop_back();
    }
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  // With one decimal, -0.04 is formatted as "-0.0" and stripped to "-0".
  return text == "-0" ? "0" : text;
}

ui::Response drag_value(ui::Region& cell, const ThemePalette& palette, float& value, float step, float lo,
                        float hi, int decimals) {
  ui::Response r = cell.allocate(cell.available_size(), ui::Sense::drags());
  if (r.dragged_by(ui::PointerButton::Primary) && r.drag_delta.x != 0) {
    const float moved = value + r.drag_delta.x * step;
    // An infinite or NaN result leaves the value unchanged. The clamp requires lo <= hi.
    if (std::isfinite(moved)) {
      value = std::clamp(moved, lo, hi);
      r.mark_changed();
    }
  }
  const ui::Painter painter = cell.painter();
  painter.rect_filled(r.rect, 6, r.hovered || r.dragged ? palette.hover_bg : palette.control_bg);
  paint_text_in_rect(painter, r.rect, std::nullopt, drag_value_text(value, decimals), ui::monospace(12.5f),
                     r.enabled ? palette.text : palette.text_muted);
  if (r.enabled && (r.hovered || r.dragged)) {
    cell.ctx().set_cursor(ui::CursorIcon::ResizeHorizontal);
  }
  return r;
}

float window_drag_step(float width) {
  const float step = width * 0.005f;
  // std::clamp would pass NaN through, hence the separate test. A width of 400 gives 2.
  return std::isnan(step) ? 0.05f : std::clamp(step, 0.05f, 1000.0f);
}

}  // namespace corvane::theme
