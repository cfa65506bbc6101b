// The embedded Simplified Chinese font and its place in the font families.
#include "theme/fonts.h"

#include "embedded.h"

CORVANE_EMBEDDED(corvane_font_cjk);

namespace corvane::theme {

std::span<const unsigned char> cjk_font_bytes() {
  return CORVANE_EMBEDDED_BYTES(corvane_font_cjk);
}

void install_fonts(ui::Context& ctx) {
  ui::FontDefinitions fonts = ui::FontDefinitions::defaults();
  fonts.font_data[cjk_font_name] = ui::FontData{cjk_font_bytes(), 0, 1.0f, -0.045f, 0.0f};
  fonts.proportional.insert(fonts.proportional.begin(), cjk_font_name);
  fonts.monospace.push_back(cjk_font_name);
  ctx.fonts().install(std::move(fonts), ctx.pixels_per_point());
  ImGui::GetIO().FontDefault = ctx.fonts().font(ctx.style().font(ui::TextStyle::Body));
}

}  // namespace corvane::theme
