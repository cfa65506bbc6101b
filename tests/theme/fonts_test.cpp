// The installed fonts: where each family's glyphs come from, coverage of the interface's texts, glyphs
// added on demand for text met in data, and text metrics (exact widths, ink bounds).
#include "theme/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "theme/theme.h"
#include "ui/text.h"
#include "ui/ui_harness.h"

namespace corvane::theme {
namespace {

using ui::FontFamily;
using ui::FontSet;
using ui::test::UiHarness;

// A font set whose two families hold only the named font of the interface's font data.
struct SingleFontSet {
  ImFontAtlas atlas;
  FontSet set{&atlas};
  SingleFontSet(std::string_view name, float y_offset_factor) {
    ui::FontDefinitions all = ui::FontDefinitions::defaults();
    all.font_data[cjk_font_name] = ui::FontData{cjk_font_bytes()};
    ui::FontDefinitions d;
    d.font_data["only"] = all.font_data.at(std::string(name));
    d.font_data["only"].y_offset_factor = y_offset_factor;
    d.proportional = {"only"};
    d.monospace = {"only"};
    set.install(std::move(d));
  }
};

void expect_same_glyph(const ImFont* a, const ImFont* b, ImWchar c) {
  const ImFontGlyph* ga = a->FindGlyphNoFallback(c);
  const ImFontGlyph* gb = b->FindGlyphNoFallback(c);
  ASSERT_TRUE(ga != nullptr && gb != nullptr);
  EXPECT_EQ(ga->AdvanceX, gb->AdvanceX);
  EXPECT_EQ(ga->X0, gb->X0);
  EXPECT_EQ(ga->Y1, gb->Y1);
}

TEST(InstallFonts, EmbeddedFontIsTheRenamedCffSubset) {
  const auto bytes = cjk_font_bytes();
  ASSERT_GT(bytes.size(), 3'000'000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 4, "OTTO"));
  const std::string_view family = cjk_font_name;
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), family.begin(), family.end()), bytes.end());
}

TEST(InstallFonts, FamiliesTakeTheirGlyphsFromTheRightFaces) {
  UiHarness h;
  const SingleFontSet cjk(cjk_font_name, -0.045f);
  const SingleFontSet mono("Corvane Mono", 0.0f);
  const FontSet& fonts = h.ctx.fonts();
  EXPECT_EQ(fonts.definitions().proportional.front(), cjk_font_name);
  EXPECT_EQ(fonts.definitions().monospace.back(), cjk_font_name);
  // Latin in the proportional family and Chinese in the monospace family come from the embedded face.
  expect_same_glyph(fonts.font(ui::proportional(13)), cjk.set.font(ui::proportional(13)), 'H');
  expect_same_glyph(fonts.font(ui::monospace(12.5f)), cjk.set.font(ui::monospace(12.5f)), u'窗');
  // Latin monospace text keeps the monospace face.
  expect_same_glyph(fonts.font(ui::monospace(12.5f)), mono.set.font(ui::monospace(12.5f)), 'H');
  EXPECT_NE(fonts.font(ui::monospace(12.5f))->FindGlyph('i')->AdvanceX,
            cjk.set.font(ui::monospace(12.5f))->FindGlyph('i')->AdvanceX);
}

TEST(InstallFonts, EveryTextOfTheInterfaceIsBakedAtEverySize) {
  UiHarness h;
  const auto texts = ui::interface_text_characters();
  ASSERT_GT(texts.size(), 100u);
  std::u32string missing;
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    if (!h.ctx.fonts().has_glyph(c, FontFamily::Proportional) ||
        !h.ctx.fonts().has_glyph(c, FontFamily::Monospace)) {
      missing.push_back(c);
    }
  }
  for (char32_t c : texts) {
    if (!h.ctx.fonts().has_glyph(c, FontFamily::Proportional) ||
        !h.ctx.fonts().has_glyph(c, FontFamily::Monospace)) {
      missing.push_back(c);
    }
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " characters without a glyph, first U+" << std::hex
                               << static_cast<unsigned>(missing.empty() ? 0 : missing.front());
}

TEST(InstallFonts, CharactersMetInDataAreAddedBetweenFrames) {
  UiHarness h;
  // A file name in GB 2312 characters that no text of the interface uses.
  const std::string name = "鳄鱼鹦鹉蜘蛛_肝脏穿刺.svs";
  const char32_t sample = U'鹦';
  ASSERT_EQ(ui::interface_text_characters().find(sample), std::u32string_view::npos);
  ASSERT_FALSE(h.ctx.fonts().has_glyph(sample, FontFamily::Proportional));

  const auto draw = [&](ui::Context& ctx) { ui::layout_text(ctx, name, ui::proportional(13), ui::white); };
  h.frame(draw);
  EXPECT_EQ(h.texture_uploads, 0) << "the atlas is never rebuilt inside a frame";
  EXPECT_FALSE(h.repaints.empty()) << "a frame is asked for to show the new glyphs";
  h.frame(draw);
  EXPECT_EQ(h.texture_uploads, 1);
  const ImFont* font = h.ctx.fonts().font(ui::proportional(13));
  for (char16_t c : u"鳄鱼鹦鹉蜘蛛肝脏穿刺") {
    if (c != 0) {
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_TRUE(h.ctx.fonts().has_glyph(sample, FontFamily::Monospace));
  h.idle(draw, 3);
  EXPECT_EQ(h.texture_uploads, 1) << "no rebuild without a new character";

  // A character no font has is asked for once, not in every frame.
  const auto thai = [&](ui::Context& ctx) { ui::layout_text(ctx, "ก", ui::proportional(13), ui::white); };
  h.idle(thai, 4);
  EXPECT_EQ(h.texture_uploads, 2);
}

TEST(TextLayout, InkBoundsAndExactWidths) {
  UiHarness h;
  const SingleFontSet unraised(cjk_font_name, 0.0f);
  ui::Context& ctx = h.ctx;
  const auto layout = [&](std::string_view text) {
    return ui::layout_text(ctx, text, ui::proportional(13), ui::white);
  };
  // A label not among the interface's texts: its glyphs arrive with the next frame.
  h.idle([&](ui::Context&) { layout("全片导航"); }, 2);

  const ui::TextLayout big_h = layout("H");
  ASSERT_TRUE(big_h.has_ink());
  EXPECT_GT(big_h.ink.min.y, 0);
  EXPECT_LT(big_h.ink.max.y, big_h.height());
  EXPECT_LT(big_h.ink.width(), big_h.width());
  // The embedded face is raised by 4.5 % of the size.
  const ImFontGlyph* g = unraised.set.font(ui::proportional(13))->FindGlyph('H');
  EXPECT_NEAR(g->Y0 - big_h.ink.min.y, 13 * 0.045f, 1e-3f);

  const ui::TextLayout minus = layout("−");
  ASSERT_TRUE(minus.has_ink());
  EXPECT_LT(minus.ink.height(), 2.5f);
  EXPECT_GT(minus.ink.min.y, big_h.ink.min.y);
  EXPECT_LT(minus.ink.max.y, big_h.ink.max.y);

  const ui::TextLayout chinese = layout("全片导航");
  ASSERT_TRUE(chinese.has_ink());
  EXPECT_GT(chinese.ink.height(), big_h.ink.height());
  EXPECT_GT(chinese.ink.max.y, big_h.ink.max.y) << "CJK ink reaches below the baseline";
  // A size is the height from descent to ascent (1.448 em in this face); ideographs are 1 em wide.
  EXPECT_NEAR(chinese.width(), 4 * 13 / 1.448f, 1.0f);

  EXPECT_FALSE(layout(" ").has_ink());
  EXPECT_FALSE(layout("").has_ink());
  EXPECT_EQ(layout("").width(), 0);

  // Widths are the unrounded sum of advances.
  const ImFont* font = ctx.fonts().font(ui::proportional(13));
  float sum = 0;
  for (char c : std::string_view("Hello")) {
    sum += font->FindGlyph(static_cast<ImWchar>(c))->AdvanceX;
  }
  EXPECT_FLOAT_EQ(layout("Hello").width(), sum);
  EXPECT_FLOAT_EQ(ui::text_width(ctx, "Hello", ui::proportional(13)), sum);
}

TEST(TextLayout, ShortenAtTheEnd) {
  UiHarness h;
  const ui::FontId font = ui::proportional(13);
  const std::string text = "Whole slide image 全片切片";
  const float width = ui::text_width(h.ctx, text, font);
  EXPECT_EQ(ui::shorten_end(h.ctx, text, font, width), text);
  const std::string shorter = ui::shorten_end(h.ctx, text, font, width * 0.6f);
  EXPECT_TRUE(shorter.ends_with("…"));
  EXPECT_LE(ui::text_width(h.ctx, shorter, font), width * 0.6f);
  EXPECT_GT(ui::text_width(h.ctx, shorter, font), width * 0.4f);
  EXPECT_EQ(ui::shorten_end(h.ctx, text, font, 1.0f), "…");
}

}  // namespace
}  // namespace corvane::theme
