// Composite controls: the labelled row that puts a caption before any control, the segmented control of
// mutually exclusive choices, and the two floating bars of the image view, the zoom bar and the grid bar.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "theme/palette.h"
#include "ui/fonts.h"
#include "ui/function_ref.h"
#include "ui/geometry.h"
#include "ui/region.h"
#include "ui/response.h"

namespace corvane::theme {

// A caption at the left of the row and the caller's control right-aligned in the rest.
void labelled_row(ui::Region& region, const ThemePalette& palette, std::string_view label, ui::Body control);

struct SegmentItem {
  std::string_view label;
  // When present the segment cannot be clicked and shows this as its tooltip.
  std::optional<std::string_view> disabled_tooltip;
};

// Each segment's width: its label's width in `font` plus 16.
std::vector<float> segment_widths(ui::Context& ctx, std::span<const SegmentItem> items, ui::FontId font);
// The index of a clickable segment other than `selected` clicked in this frame.
std::optional<std::size_t> segmented_control(ui::Region& region, const ThemePalette& palette,
                                             std::span<const SegmentItem> items, std::size_t selected);

// Segment ids of the zoom bar; `zoom_control` returns no_zoom_segment when none was clicked.
inline constexpr std::uint8_t zoom_fit = 0;
inline constexpr std::uint8_t zoom_actual_size = 1;
inline constexpr std::uint8_t zoom_out = 2;
inline constexpr std::uint8_t zoom_in = 3;
inline constexpr std::uint8_t no_zoom_segment = 255;

struct ZoomSegment {
  std::string_view label;
  float width = 0;
  std::uint8_t id = 0;
  std::string_view tooltip;
};

struct ZoomTexts {
  std::string_view fit_label;
  std::string_view fit_tooltip;
  std::string_view actual_size_tooltip;
  std::string_view zoom_out_tooltip;
  std::string_view zoom_in_tooltip;
};
// The image view's texts of the zoom bar in either language.
ZoomTexts zoom_texts(bool english);

// The magnification as the bar shows it: "250%", "50.0%", "5.00%".
std::string zoom_percent_text(double zoom);
// Whether the actual-size segment shows as active at `zoom`.
bool zoom_is_actual_size(double zoom);

// Draws the zoom bar into `bar` (40 points high) and returns the id of the segment clicked in this frame.
std::uint8_t zoom_control(ui::Region& region, const ThemePalette& palette, ui::Rect bar, double zoom,
                          bool actual_size_enabled, bool compact, const ZoomTexts& texts);

struct GridTexts {
  std::string_view toggle_tooltip;
  std::string_view preset_tooltip;
};
// The image view's tooltips of the grid bar in either language.
GridTexts grid_texts(bool english);

struct GridControl {
  ui::Response toggle;
  // Absent in compact mode.
  std::optional<ui::Response> preset;
  // The popup the caller opens from the preset segment; it shows the segment as open.
  ImGuiID preset_popup = 0;
};

// Draws the grid part at the right end of `bar`.
GridControl grid_control(ui::Region& region, const ThemePalette& palette, ui::Rect bar, bool compact,
                         bool shown, std::string_view preset_label, const GridTexts& texts);

}  // namespace corvane::theme
