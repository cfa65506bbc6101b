// Where the central view puts its parts in one frame: the compact flag, the zoom bar's slot and whether the
// bar is shown, the pointer over the bar, the navigator's and the scale bar's room, the toast's width, the
// start box of an empty window, and what the wheel does over a stack.
#pragma once

#include <cstddef>
#include <optional>

#include <imgui.h>

#include "ui/geometry.h"

namespace corvane::app {

struct CentralLayout {
  // The view is narrower than 420 points.
  bool compact = false;
  // The rectangle reserved for the zoom bar (and the grid control beside it), centred above the bottom edge.
  ui::Rect zoom_slot;
  // The document has an image size and the view is more than 160 points high.
  bool bar_shown = false;
};

// `with_grid`: a whole slide's main image, whose bar carries the grid control.
CentralLayout central_layout(ui::Rect view, bool has_image_size, bool with_grid);

// The pointer lies within the shown bar's slot grown by 2 points.
bool pointer_over_bar(const CentralLayout& layout, std::optional<ImVec2> pointer);

// The navigator floats over views of at least 520 × 300 points; its top-left corner and width.
inline constexpr float kNavigatorWidth = 204;
bool navigator_fits(ui::Rect view);
ImVec2 navigator_position(ui::Rect view);

// A scale bar `length` points long fits between the zoom slot and the view's right edge.
bool scale_bar_fits(const CentralLayout& layout, ui::Rect view, float length);
// The scale bar's right end and baseline.
ImVec2 scale_bar_anchor(ui::Rect view);

// The toast sits 12 points above the middle of the zoom slot, whether the bar is shown or not.
ImVec2 toast_anchor(const CentralLayout& layout);
float toast_max_width(ui::Rect view);

// The number of recent entries an empty window lists.
inline constexpr std::size_t kStartRecentRows = 5;
// The start box centred in the view: at most 360 wide; 134 high without actions, 186 with them, and 32 per
// recent row plus 44 for the card when there are rows.
ui::Rect start_box(ui::Rect view, bool actions, std::size_t recent_rows);

// Whether the wheel zooms: always outside a multi-frame stack; in one, the wheel zoom mode unless Shift
// swaps it.
bool wheel_zooms(bool multi_frame, bool wheel_zoom_mode, bool shift);

}  // namespace corvane::app
