// Floating areas (each its own ImGui window, placed by a pivot point, in front of the panels, optionally
// letting clicks through and drawn at an opacity), the frames drawn around their content (fill, outline,
// rounding, inner margin, shadow), popups anchored below a widget, tooltips' frame, scroll areas,
// collapsing headers, combo boxes and the spinner.
#pragma once

#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/region.h"
#include "ui/response.h"
#include "ui/style.h"

namespace corvane::ui {

class Context;

struct Frame {
  Margins inner_margin;
  float rounding = 0;
  Color32 fill;
  Stroke stroke;
  Shadow shadow;

  // The frame of popups, menus and tooltips, and the frame of floating windows, in the style's colours.
  static Frame popup(const Style& style);
  static Frame window(const Style& style);
  // Paints the frame around `rect` (shadow, fill, outline inside the rectangle).
  void paint(const Painter& painter, Rect rect) const;
};

// Areas are stacked in the order they are shown within their order.
enum class AreaOrder : std::uint8_t { Middle, Foreground, Tooltip };

struct AreaOptions {
  ImVec2 position{0, 0};
  // The point of the area placed at `position`: (0, 0) its top-left corner, (0.5, 1) the middle of its
  // bottom edge.
  ImVec2 pivot{0, 0};
  bool interactable = true;
  float opacity = 1.0f;
  // The content width: at most `max_width` (wrapped text wraps there), at least `min_width`.
  float max_width = 1e6f;
  float min_width = 0;
  AreaOrder order = AreaOrder::Foreground;
};

// Shows a floating area whose content is `body`, framed when `frame` is given; returns the area's rectangle.
Rect show_area(Context& ctx, std::string_view name, const AreaOptions& options, const Frame* frame,
               Body body);

struct PopupOptions {
  float min_width = 0;
  // Closed by any click inside it (combo boxes); menus close themselves when a choice is made.
  bool close_on_click_inside = false;
};

// The popup that the widget of `widget_id` opens and closes, as the combo box's list.
ImGuiID attached_popup_id(ImGuiID widget_id);

// The popup `popup_id` below `anchor`: a click on the anchor opens it when closed and closes it when open;
// Escape and a press outside close it; the body closes it with `Context::close_popup` after a choice.
// Returns true while it is open.
bool popup_below(Region& region, const Response& anchor, ImGuiID popup_id, const PopupOptions& options,
                 Body body);

// A vertical scroll area filling the available width, as high as the space left (or its content, up to
// `max_height`).
void scroll_area(Region& region, ImGuiID id, std::optional<float> max_height, Body body);

// A header line that opens and closes the body below it; the open state is remembered per id.
// Returns the header's response.
Response collapsing_header(Region& region, ImGuiID id, std::string_view title, FontId font, Color32 color,
                           bool default_open, Body body);

// A combo box `width` wide showing `selected_text`; its list (`body`) opens below it and scrolls beyond the
// style's combo height. Returns the box's response.
Response combo_box(Region& region, ImGuiID id, float width, std::string_view selected_text, Body body);

// An indeterminate progress indicator `size` points across.
Response spinner(Region& region, float size, Color32 color);

}  // namespace corvane::ui
