// Text laid out on one line (or wrapped at a width) in a font: its layout box, whose width is the exact
// advance sum (ImGui's CalcTextSize rounds widths up), and its ink bounds, the box of the glyph shapes
// actually drawn (empty for spaces), from the glyph quads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/function_ref.h"
#include "ui/geometry.h"

namespace corvane::ui {

class Context;

struct TextLayout {
  std::string text;
  FontId font;
  Color32 color;
  float wrap_width = 0;  // 0: one line
  // The layout box, its top-left corner at the origin.
  ImVec2 size{0, 0};
  // Ink bounds relative to the layout box's top-left corner; not positive when nothing is drawn.
  Rect ink;

  float width() const { return size.x; }
  float height() const { return size.y; }
  bool has_ink() const { return ink.positive(); }
};

// Lays `text` out in `font` (no wrapping when `wrap_width` is 0 or less). Notes its characters with the
// font set, so characters the atlas lacks are added before the next frame.
TextLayout layout_text(Context& ctx, std::string_view text, FontId font, Color32 color, float wrap_width = 0);

// The exact one-line width of `text` in `font`.
float text_width(Context& ctx, std::string_view text, FontId font);

// The largest k in 0 … `count` for which `fits(k)` holds, by halving: `fits` holds up to some k and not
// beyond it; 0 when it holds for none above 0. The search of every shortened form of a text.
std::size_t longest_fitting(std::size_t count, FunctionRef<bool(std::size_t)> fits);

// `text` shortened at its end with "…" until it fits `max_width` on one line ("…" alone when nothing else
// fits); `text` itself when it fits.
std::string shorten_end(Context& ctx, std::string_view text, FontId font, float max_width);

}  // namespace corvane::ui
