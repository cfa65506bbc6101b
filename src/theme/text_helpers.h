// Text helpers every widget shares: one-line text centred in a rectangle by the ink of a capital "H" (or by
// its own ink when it holds no letter or digit), shortening in the middle with "…", coloured and heading
// labels, and the fixed-size cell that holds one control.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/function_ref.h"
#include "ui/geometry.h"
#include "ui/painter.h"
#include "ui/region.h"
#include "ui/response.h"
#include "ui/text.h"

namespace corvane::theme {

// Paints `text` on one line inside `rect`, centred vertically; at `x` when given, else centred horizontally
// on a whole point.
void paint_text_in_rect(const ui::Painter& painter, ui::Rect rect, std::optional<float> x,
                        std::string_view text, ui::FontId font, ui::Color32 color);

// The y at which `text` (laid out in `font`) is placed so that it looks centred between `top` and `bottom`.
float text_top_for_center(const ui::Painter& painter, float top, float bottom, ui::FontId font,
                          const ui::TextLayout& text);
// The rule behind it: `reference_ink` is the ink of "H" in the text's font, given when the text holds a
// letter or digit.
float centered_text_top(float top, float bottom, const ui::TextLayout& text,
                        std::optional<ui::Rect> reference_ink);

// A letter or digit of any script (the Unicode properties Alphabetic or Numeric).
bool is_alphanumeric(char32_t c);
bool has_alphanumeric(std::string_view text);

bool text_fits_width(const ui::Painter& painter, ui::FontId font, float max_width, std::string_view text);

// The characters (code points) of a UTF-8 text, each as its bytes.
std::vector<std::string_view> split_characters(std::string_view text);
// The first ⌈k/2⌉ characters, "…", the last ⌊k/2⌋; requires k ≤ the number of characters.
std::string middle_ellipsis(std::span<const std::string_view> characters, std::size_t k);
// `text` when it fits `max_width` by `width`, else its longest middle-shortened form that fits ("…" at
// least). `width` must not shrink as a text grows.
std::string fit_text_middle(std::string_view text, float max_width,
                            ui::FunctionRef<float(std::string_view)> width);
std::string fit_text_middle(const ui::Painter& painter, std::string_view text, ui::FontId font,
                            float max_width);

// Ordinary labels of the body text style in `color`, the text handed over or borrowed.
ui::Response owned_colored_label(ui::Region& region, ui::Color32 color, std::string text);
ui::Response colored_label(ui::Region& region, ui::Color32 color, std::string_view text);
// An ordinary label in the heading text style.
ui::Response heading_label(ui::Region& region, std::string_view text);

// A 108 × 26 cell at the cursor whose one control fills it; returns the control's response.
inline constexpr float fixed_cell_width = 108;
inline constexpr float fixed_cell_height = 26;
ui::Response fixed_cell(ui::Region& region, ui::FunctionRef<ui::Response(ui::Region&)> content);

}  // namespace corvane::theme
