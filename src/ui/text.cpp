// Text layout boxes and ink bounds from ImGui's unrounded font metrics and glyph quads.
#include "ui/text.h"

#include <cfloat>

#include <imgui_internal.h>

#include "ui/context.h"
#include "ui/utf8.h"

namespace corvane::ui {

namespace {

// Ink of one unwrapped text: the union of the visible glyph quads, pen moved by each advance.
Rect ink_bounds(const ImFont* font, float size, std::string_view text) {
  // Glyph metrics are stored at FontSize and scaled to the requested size: drawing at 16 from a
  // font stored at 32 gives 0.5, halving every offset and advance.
  const float scale = size / font->FontSize;
  const float line_height = size;
  Rect ink;
  bool any = false;
  float x = 0;
  float y = 0;
  for_each_codepoint(text, [&](char32_t c, std::size_t) {
    if (c == '\n') {
      x = 0;
      y += line_height;
      return;
    }
    const ImFontGlyph* glyph = c == '\r' ? nullptr : font->FindGlyph(static_cast<ImWchar>(c));
    if (glyph == nullptr) {
      return;
    }
    if (glyph->Visible) {
      const Rect quad{{x + glyph->X0 * scale, y + glyph->Y0 * scale},
                      {x + glyph->X1 * scale, y + glyph->Y1 * scale}};
      // The first quad is taken as it is, so the default-constructed rectangle never enters the
      // union.
      ink = any ? ink.union_with(quad) : quad;
      any = true;
    }
    // Runs for invisible glyphs too: a space adds no ink but still moves the pen.
    x += glyph->AdvanceX * scale;
  });
  return ink;
}

}  // namespace

TextLayout layout_text(Context& ctx, std::string_view text, FontId font, Color32 color, float wrap_width) {
  ctx.fonts().note_text(text);
  TextLayout layout;
  layout.text = std::string(text);
  layout.font = font;
  layout.color = color;
  // A NaN width also becomes 0, because the comparison is false.
  layout.wrap_width = wrap_width > 0 ? wrap_width : 0;
  const ImFont* f = ctx.fonts().font(font);
  if (f == nullptr) {
    return layout;
  }
  const char* begin = text.data();
  const char* end = begin + text.size();
  layout.size = f->CalcTextSizeA(font.size, FLT_MAX, layout.wrap_width, begin, end);
  if (layout.wrap_width == 0) {
    layout.ink = ink_bounds(f, font.size, text);
  } else if (!text.empty()) {
    // ink_bounds breaks lines only at '\n' and knows nothing of wrapping, so the whole layout box
    // stands in for the ink here.
    layout.ink = Rect{{0, 0}, layout.size};
  }
  return layout;
}

float text_width(Context& ctx, std::string_view text, FontId font) {
  ctx.fonts().note_text(text);
  const ImFont* f = ctx.fonts().font(font);
  if (f == nullptr) {
    return 0;
  }
  return f->CalcTextSizeA(font.size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

std::size_t longest_fitting(std::size_t count, FunctionRef<bool(std::size_t)> fits) {
  std::size_t lo = 0;
  std::size_t hi = count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

std::string shorten_end(Context& ctx, std::string_view text, FontId font, float max_width) {
  if (text_width(ctx, text, font) <= max_width) {
    return std::string(text);
  }
  // Character boundaries of the text, then the longest prefix whose shortened form fits.
  std::vector<std::size_t> ends;
  for_each_codepoint(text, [&](char32_t, std::size_t end) { ends.push_back(end); });
  const auto form = [&](std::size_t k) {
    return std::string(text.substr(0, k == 0 ? 0 : ends[k - 1])) + "…";
  };
  return form(longest_fitting(ends.size(),
                              [&](std::size_t k) { return text_width(ctx, form(k), font) <= max_width; }));
}

}  // namespace corvane::ui
