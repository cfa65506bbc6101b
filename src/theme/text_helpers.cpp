// Vertical centring by ink, middle ellipsis by binary search over the character count, and small labels.
#include "theme/text_helpers.h"

#include <cmath>
#include <map>

#include <imgui_internal.h>
#include <unicode/uchar.h>

#include "ui/context.h"
#include "ui/utf8.h"

namespace corvane::theme {

namespace {

// Measures, shortens and places one-line text for the widgets. To paint, paint_text_in_rect() lays
// the text out and asks text_top_for_center() for its y; that function chooses the reference ink
// and centered_text_top() does the arithmetic. Shortening is a separate, earlier step:
// fit_text_middle() splits the text into characters, tries middle_ellipsis() with different counts
// and returns a new string for the caller to paint.
constexpr std::string_view ellipsis = "…";

// The ink of "H" in `font`, laid out once per baked font and scale rather than for every text centred.
ui::Rect reference_ink(ui::Context& ctx, ui::FontId font, ui::Color32 color) {
  struct Ink {
    const ImFont* baked = nullptr;
    ui::Rect rect;
  };
  struct Kept {
    float pixels_per_point = 0;
    std::map<ui::FontId, Ink> inks;
  };
  static const ImGuiID id = ImHashStr("theme reference ink");
  Kept& kept = ctx.temp<Kept>(id);
  if (kept.pixels_per_point != ctx.pixels_per_point()) {
    kept = Kept{ctx.pixels_per_point(), {}};
  }
  Ink& ink = kept.inks[font];
  const ImFont* baked = ctx.fonts().font(font);
  if (ink.baked != baked || baked == nullptr) {
    ink = {baked, ui::layout_text(ctx, "H", font, color).ink};
  }
  return ink.rect;
}

}  // namespace

bool is_alphanumeric(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) {
    return true;
  }
  // Digits are not Alphabetic, so the number categories are tested separately: "7" is a decimal
  // digit, "½" an other number.
  const std::int8_t type = u_charType(code);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool has_alphanumeric(std::string_view text) {
  bool any = false;
  // The callback cannot stop the walk, so `any ||` at least skips the property lookup after the
  // first hit.
  ui::for_each_codepoint(text, [&](char32_t c, std::size_t) { any = any || is_alphanumeric(c); });
  return any;
}

float centered_text_top(float top, float bottom, const ui::TextLayout& text,
                        std::optional<ui::Rect> reference_ink) {
  const float mid = (top + bottom) * 0.5f;
  if (reference_ink && reference_ink->positive()) {
    // Ink is measured from the layout's origin, so subtracting its middle gives the y of that
    // origin: between 0 and 30 with ink from 3 to 12, 15 - 7.5 = 7.5 rounds to 8.
    return std::round(mid - (reference_ink->min.y + reference_ink->max.y) * 0.5f);
  }
  if (text.has_ink()) {
    return std::round(mid - (text.ink.min.y + text.ink.max.y) * 0.5f);
  }
  // Text without ink, such as spaces, has only its line height to go by.
  return std::round(mid - text.height() * 0.5f);
}

float text_top_for_center(const ui::Painter& painter, float top, float bottom, ui::FontId font,
                          const ui::TextLayout& text) {
  std::optional<ui::Rect> reference;
  if (has_alphanumeric(text.text)) {
    reference = reference_ink(painter.ctx(), font, text.color);
  }
  return centered_text_top(top, bottom, text, reference);
}

void paint_text_in_rect(const ui::Painter& painter, ui::Rect rect, std::optional<float> x,
                        std::string_view text, ui::FontId font, ui::Color32 color) {
  const ui::TextLayout layout = ui::layout_text(painter.ctx(), text, font, color);
  const float top = text_top_for_center(painter, rect.min.y, rect.max.y, font, layout);
  const float left = x ? *x : std::round((rect.min.x + rect.max.x) * 0.5f - layout.width() * 0.5f);
  painter.text({left, top}, layout);
}

bool text_fits_width(const ui::Painter& painter, ui::FontId font, float max_width, std::string_view text) {
  return ui::text_width(painter.ctx(), text, font) <= max_width;
}

std::vector<std::string_view> split_characters(std::string_view text) {
  std::vector<std::string_view> characters;
  std::size_t start = 0;
  ui::for_each_codepoint(text, [&](char32_t, std::size_t end) {
    // `end` is the offset just past the code point, so the pieces join without gaps. They point
    // into `text`, whose bytes must outlive the vector.
    characters.push_back(text.substr(start, end - start));
    start = end;
  });
  return characters;
}

std::string middle_ellipsis(std::span<const std::string_view> characters, std::size_t k) {
  // Keeps both loops within the span and `characters.size() - back` from wrapping below zero.
  k = std::min(k, characters.size());
  // An odd count gives the extra character to the front: k = 5 of "abcdefgh" takes 3 and 2,
  // "abc…gh".
  const std::size_t front = (k + 1) / 2;
  const std::size_t back = k / 2;
  std::string out;
  for (std::size_t i = 0; i < front; ++i) {
    out += characters[i];
  }
  out += ellipsis;
  for (std::size_t i = characters.size() - back; i < characters.size(); ++i) {
    out += characters[i];
  }
  return out;
}

std::string fit_text_middle(std::string_view text, float max_width,
                            ui::FunctionRef<float(std::string_view)> width) {
  if (width(text) <= max_width) {
    return std::string(text);
  }
  const std::vector<std::string_view> characters = split_characters(text);
  return middle_ellipsis(characters, ui::longest_fitting(characters.size(), [&](std::size_t k) {
                           return width(middle_ellipsis(characters, k)) <= max_width;
                         }));
}

std::string fit_text_middle(const ui::Painter& painter, std::string_view text, ui::FontId font,
                            float max_width) {
  ui::Context& ctx = painter.ctx();
  return fit_text_middle(text, max_width, [&](std::string_view s) { return ui::text_width(ctx, s, font); });
}

ui::Response owned_colored_label(ui::Region& region, ui::Color32 color, std::string text) {
  // The string is this function's own parameter, so the borrowed view stays valid until the call
  // returns.
  return colored_label(region, color, text);
}

ui::Response colored_label(ui::Region& region, ui::Color32 color, std::string_view text) {
  return region.label(text, region.style().font(ui::TextStyle::Body), color);
}

ui::Response heading_label(ui::Region& region, std::string_view text) {
  return region.label(text, region.style().font(ui::TextStyle::Heading), region.style().text_color);
}

ui::Response fixed_cell(ui::Region& region, ui::FunctionRef<ui::Response(ui::Region&)> content) {
  ui::Response response;
  region.child_sized({fixed_cell_width, fixed_cell_height},
                     ui::Layout::centered_and_justified(region.layout().main),
                     [&](ui::Region& cell) { response = content(cell); });
  return response;
}

}  // namespace corvane::theme
