// The window's panels: top and bottom panels at an exact height, the side panel at the right (resizable
// within bounds, sliding open and closed), and the central panel that takes what is left. Each panel is an
// ImGui window filling its rectangle, with its margins and fill; panels are laid out in the order they are
// shown, each taking its part of the space the previous ones left.
#pragma once

#include <string_view>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/region.h"

namespace corvane::ui {

class Context;

struct PanelFrame {
  Margins margins;
  Color32 fill;
};

// The part of `space` a panel takes; `space` keeps the rest.
Rect take_top(Rect& space, float height);
Rect take_bottom(Rect& space, float height);
Rect take_right(Rect& space, float width);

struct SidePanelOptions {
  float default_width = 288.0f;
  float min_width = 240.0f;
  float max_width = 380.0f;
  bool resizable = true;
  PanelFrame frame;
};

void top_panel(Context& ctx, std::string_view name, float height, const PanelFrame& frame, Body body);
void bottom_panel(Context& ctx, std::string_view name, float height, const PanelFrame& frame, Body body);
// Shown while `shown` holds, opening and closing with the style's animation; its width is remembered per
// name and changed by dragging its left edge. Returns true when any of it was drawn.
bool side_panel(Context& ctx, std::string_view name, bool shown, const SidePanelOptions& options, Body body);
// The side panel's current width (its default before it was first shown).
float side_panel_width(Context& ctx, std::string_view name, const SidePanelOptions& options);
void central_panel(Context& ctx, const PanelFrame& frame, Body body);

}  // namespace corvane::ui
