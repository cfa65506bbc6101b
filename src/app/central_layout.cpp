// The central view's layout numbers.
#include "app/central_layout.h"

#include <algorithm>

namespace corvane::app {

CentralLayout central_layout(ui::Rect view, bool has_image_size, bool with_grid) {
  CentralLayout layout;
  layout.compact = view.width() < 420;
  const float width = with_grid ? (layout.compact ? 134.0f : 344.0f) : (layout.compact ? 92.0f : 236.0f);
  // Centred, but kept 4 points inside the left edge, so in a view too narrow for the slot it
  // overruns on the right. A 1000 point view with the grid gives 500 - 172 = 328.
  const float left = std::max(view.center().x - width / 2, view.min.x + 4);
  layout.zoom_slot = {{left, view.max.y - 52}, {left + width, view.max.y - 12}};
  layout.bar_shown = has_image_size && view.height() > 160;
  return layout;
}

bool pointer_over_bar(const CentralLayout& layout, std::optional<ImVec2> pointer) {
  return layout.bar_shown && pointer && layout.zoom_slot.expand(2).contains(*pointer);
}

bool navigator_fits(ui::Rect view) {
  return view.width() >= 520 && view.height() >= 300;
}

ImVec2 navigator_position(ui::Rect view) {
  // 216 is the navigator's width of 204 plus a 12 point margin, matching the margin at the top.
  return {view.max.x - 216, view.min.y + 12};
}

bool scale_bar_fits(const CentralLayout& layout, ui::Rect view, float length) {
  // In a 1000 point view with the grid the slot ends at 672, leaving 328 points; a bar of 108
  // needs more than 140.
  return view.max.x - layout.zoom_slot.max.x > std::max(length, 56.0f) + 24 + 8;
}

ImVec2 scale_bar_anchor(ui::Rect view) {
  return {view.max.x - 16, view.max.y - 24};
}

ImVec2 toast_anchor(const CentralLayout& layout) {
  return {layout.zoom_slot.center().x, layout.zoom_slot.min.y - 12};
}

float toast_max_width(ui::Rect view) {
  return std::min(520.0f, std::max(180.0f, view.width() - 120));
}

ui::Rect start_box(ui::Rect view, bool actions, std::size_t recent_rows) {
  // The lower bound keeps the width from going negative in views under 32 points.
  const float width = std::clamp(view.width() - 32, 0.0f, 360.0f);
  float height = 134;
  if (actions) {
    height = 186;
    if (recent_rows > 0) {
      height += 32.0f * static_cast<float>(recent_rows) + 44;
    }
  }
  return ui::Rect::from_center_size(view.center(), {width, height});
}

bool wheel_zooms(bool multi_frame, bool wheel_zoom_mode, bool shift) {
  // Inside a stack, the inequality of the two flags acts as an exclusive or.
  return !multi_frame || wheel_zoom_mode != shift;
}

}  // namespace corvane::app
