// The two palettes' invariants and the colour conversions widgets rely on.
#include "theme/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <limits>

namespace corvane::theme {
namespace {

using ui::Color32;

// The colours of a palette in table order.
std::array<Color32, 24> colours(const ThemePalette& p) {
  // Ties the list below to the struct's layout: shadow must be the 24th colour and dark must
  // follow straight after 96 bytes. A colour added before shadow moves both offsets and stops the
  // build until the list grows with it; swapping two fields inside the table does not.
  static_assert(offsetof(ThemePalette, shadow) == 23 * sizeof(Color32) &&
                offsetof(ThemePalette, dark) == 24 * 4);
  return {
      p.canvas,     p.panel,         p.toolbar,       p.control_bg,     p.surface,           p.separator,
      p.border,     p.border_strong, p.text,          p.text_secondary, p.text_muted,        p.hover_bg,
      p.pressed_bg, p.accent,        p.accent_text,   p.selected_bg,    p.selected_hover_bg, p.accent_border,
      p.warning,    p.error,         p.annotation_bg, p.overlay_text,   p.annotation_text,   p.shadow};
}

TEST(ThemePalette, OnlyAnnotationBackgroundAndShadowAreTranslucent) {
  for (const ThemePalette* p : {&dark_palette, &light_palette}) {
    const auto all = colours(*p);
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Positions in the order colours() returns: 20 is annotation_bg, 23 is shadow.
      const bool translucent = i == 20 || i == 23;
      EXPECT_EQ(all[i].opaque(), !translucent) << "entry " << i << (p->dark ? " dark" : " light");
      // Premultiplied: no channel exceeds alpha.
      EXPECT_LE(std::max({all[i].r, all[i].g, all[i].b}), all[i].a) << "entry " << i;
    }
  }
  // Entries 0 and 22 are canvas and annotation_text.
  EXPECT_EQ(colours(dark_palette)[0], Color32::rgb(0x161616));
  EXPECT_EQ(colours(light_palette)[22], Color32::rgb(0x6EDEB2));
  EXPECT_EQ(dark_palette.shadow, (Color32{0, 0, 0, 120}));
  EXPECT_EQ(light_palette.annotation_bg, (Color32{16, 16, 16, 190}));
  EXPECT_TRUE(palette(true).dark);
  EXPECT_FALSE(palette(false).dark);
}

TEST(ThemePalette, StraightAlphaConversion) {
  struct Case {
    Color32 premultiplied;
    ImU32 straight;
  };
  // Each colour channel is multiplied by 255 / alpha: 12 at alpha 200 gives 15.3, hence 15. Alpha
  // 0 has no such quotient and must give plain 0.
  const Case cases[] = {
      {Color32::rgb(0x10AA72), IM_COL32(0x10, 0xAA, 0x72, 255)},
      {{12, 12, 12, 200}, IM_COL32(15, 15, 15, 200)},
      {Color32::white_alpha(16), IM_COL32(255, 255, 255, 16)},
      {Color32::black_alpha(28), IM_COL32(0, 0, 0, 28)},
      {ui::transparent, 0},
      // A channel above alpha (not premultiplied) saturates instead of wrapping.
      {{200, 0, 0, 100}, IM_COL32(255, 0, 0, 100)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::to_imgui(c.premultiplied), c.straight);
  }
}

TEST(ThemePalette, FadingScalesAllFourChannels) {
  // Alpha has to shrink with the colour to keep the result premultiplied: an opaque 255 becomes
  // 153 at 0.6, and 229.5 at 0.9 rounds to 230.
  EXPECT_EQ(ui::faded(dark_palette.selected_bg, 0.6f), (Color32{17, 35, 28, 153}));
  EXPECT_EQ(ui::faded(dark_palette.accent, 0.9f), (Color32{14, 153, 103, 230}));
  EXPECT_EQ(ui::faded(dark_palette.text_muted, 0.55f), (Color32{67, 67, 67, 140}));
  // Factors outside 0 to 1 act as the nearer bound, and NaN counts as 0.
  EXPECT_EQ(ui::faded(ui::white, 2.0f), ui::white);
  EXPECT_EQ(ui::faded(ui::white, -1.0f), ui::transparent);
  EXPECT_EQ(ui::faded(ui::white, std::numeric_limits<float>::quiet_NaN()), ui::transparent);
}

}  // namespace
}  // namespace corvane::theme
