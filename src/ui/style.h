// The look of the toolkit for one theme, beside what Dear ImGui's own style holds: widget states, frames,
// shadows, text styles, spacing, scroll bars and timings. The theme fills it; the layer and the built-in
// widgets read it; `apply_to_imgui` maps it onto ImGui's style.
#pragma once

#include <array>
#include <cstdint>

#include <imgui.h>

#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/geometry.h"

namespace corvane::ui {

struct Stroke {
  float width = 0;
  Color32 color;
  bool operator==(const Stroke&) const = default;
};

// A soft shadow under a rounded shape: the shape moved by `offset`, grown by `spread`, its edge blurred over
// `blur` points.
struct Shadow {
  ImVec2 offset{0, 0};
  float blur = 0;
  float spread = 0;
  Color32 color;
  bool operator==(const Shadow&) const = default;
};

// How a built-in widget looks in one state.
struct WidgetVisuals {
  Color32 bg_fill;
  Color32 weak_bg_fill;
  Stroke bg_stroke;
  Stroke fg_stroke;
  float rounding = 0;
  float expansion = 0;
  bool operator==(const WidgetVisuals&) const = default;
};

enum class TextStyle : std::uint8_t { Heading, Body, Button, Small, Monospace };
inline constexpr std::size_t text_style_count = 5;

struct Style {
  bool dark = true;

  // Widget states: non-interactive, inactive, hovered, active (pressed), open.
  WidgetVisuals noninteractive;
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  WidgetVisuals active;
  WidgetVisuals open;
  // Every text of the built-in widgets in this colour when set.
  bool override_text_color = false;
  Color32 text_color;

  Color32 selection_fill;
  Stroke selection_stroke;
  float text_cursor_width = 2.0f;
  Color32 text_cursor_color;
  Color32 hyperlink_color;
  Color32 faint_bg_color;
  Color32 extreme_bg_color;
  Color32 code_bg_color;
  Color32 warn_fg_color;
  Color32 error_fg_color;

  float window_rounding = 6.0f;
  Color32 window_fill;
  Stroke window_stroke;
  Shadow window_shadow;
  float menu_rounding = 6.0f;
  Color32 panel_fill;
  Shadow popup_shadow;

  bool button_frame = true;
  bool collapsing_header_frame = false;
  bool striped = false;
  bool slider_trailing_fill = false;
  bool circle_handles = true;

  // Text styles: family and size.
  std::array<FontId, text_style_count> text_styles{};

  ImVec2 item_spacing{8, 3};
  ImVec2 button_padding{4, 1};
  ImVec2 interact_size{40, 18};
  float indent = 18.0f;
  Margins menu_margin = Margins::same(6);
  float combo_height = 200.0f;

  // Scroll bars: width in use and when idle, handle minimum length, margins, opacities.
  float scroll_bar_width = 10.0f;
  float scroll_bar_thin_width = 2.0f;
  float scroll_handle_min_length = 12.0f;
  float scroll_bar_inner_margin = 4.0f;
  float scroll_bar_outer_margin = 0.0f;
  std::array<float, 3> scroll_bg_opacity{0.0f, 0.4f, 0.7f};
  std::array<float, 3> scroll_handle_opacity{0.0f, 0.6f, 1.0f};
  bool scroll_floating = true;

  float tooltip_delay = 0.5f;
  float animation_time = 1.0f / 12.0f;

  FontId font(TextStyle s) const { return text_styles[static_cast<std::size_t>(s)]; }
  bool operator==(const Style&) const = default;
};

// The default style of the toolkit in its dark or light look.
Style default_style(bool dark);

// ImGui's own style (colours, radii, paddings) for this look, starting from ImGui's defaults.
ImGuiStyle to_imgui_style(const Style& style);

}  // namespace corvane::ui
