// Text helpers: middle ellipsis forms, the binary search of the longest form that fits, the three rules of
// vertical centring, and the same rules on the interface's real fonts.
#include "theme/text_helpers.h"

#include <gtest/gtest.h>

#include "ui/ui_harness.h"
#include "ui/utf8.h"

namespace corvane::theme {
namespace {

std::size_t count_characters(std::string_view s) {
  std::size_t n = 0;
  ui::for_each_codepoint(s, [&](char32_t, std::size_t) { ++n; });
  return n;
}

TEST(MiddleEllipsis, KeepsTheLargerHalfInFront) {
  const std::vector<std::string_view> abc = split_characters("abcdefgh");
  const std::vector<std::string_view> han = split_characters("全片导航预览");
  struct Case {
    const std::vector<std::string_view>* characters;
    std::size_t k;
    const char* expected;
  };
  const Case cases[] = {
      {&abc, 5, "abc…gh"}, {&abc, 4, "ab…gh"}, {&abc, 8, "abcd…efgh"},
      {&abc, 1, "a…"},     {&abc, 0, "…"},     {&han, 3, "全片…览"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(middle_ellipsis(*c.characters, c.k), c.expected) << c.k;
  }
}

TEST(FitTextMiddle, LongestFormThatFits) {
  // Every character, "…" included, is 10 points wide.
  int calls = 0;
  const auto width = [&](std::string_view s) {
    ++calls;
    return 10.0f * static_cast<float>(count_characters(s));
  };
  struct Case {
    const char* text;
    float max_width;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdefgh", 80, "abcdefgh"},  // exactly as wide as the limit
      {"abcdefgh", 79, "abc…fgh"},
      {"abcdefgh", 60, "abc…gh"},
      {"abcdefgh", 25, "a…"},
      {"abcdefgh", 10, "…"},
      {"abcdefgh", 5, "…"},  // not even "…" fits
      {"全片导航预览缩略图", 50, "全片…略图"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    calls = 0;
    EXPECT_EQ(fit_text_middle(c.text, c.max_width, width), c.expected) << c.text << " in " << c.max_width;
    // One try of the whole text, then a binary search over the character count.
    EXPECT_LE(calls, 2 + static_cast<int>(std::ceil(std::log2(count_characters(c.text) + 1)))) << c.text;
  }
}

TEST(TextTopForCenter, CentresOnReferenceInkOwnInkOrLayoutBox) {
  ui::TextLayout symbol;
  symbol.text = "−";
  symbol.size = {8, 16};
  symbol.ink = {{1, 7}, {7, 9}};
  ui::TextLayout blank;
  blank.text = " ";
  blank.size = {4, 16};
  const ui::Rect h_ink{{1, 3}, {8, 12}};
  struct Case {
    const char* name;
    const ui::TextLayout* text;
    std::optional<ui::Rect> reference;
    float expected;  // between 10 and 40: middle 25
  };
  const Case cases[] = {
      {"by the ink of H", &symbol, h_ink, 25 - 7.5f + 0.5f},  // 17.5 rounds away from zero
      {"H without ink: by the text's own ink", &symbol, ui::Rect{}, 17},
      {"no letter: by the text's own ink", &symbol, std::nullopt, 17},
      {"nothing visible: by the layout box", &blank, std::nullopt, 17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centered_text_top(10, 40, *c.text, c.reference), c.expected) << c.name;
  }
}

TEST(TextTopForCenter, LettersAndDigitsOfEveryScript) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {{"H", true},  {"全", true}, {"7", true},  {"Ⅻ", true},  {"½", true},
                        {"−", false}, {"+", false}, {"…", false}, {" ", false}, {"", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(has_alphanumeric(c.text), c.expected) << c.text;
  }
}

TEST(TextHelpers, OnTheInterfaceFonts) {
  ui::test::UiHarness h;
  // Characters the atlas lacks are baked before the next frame.
  h.scene([&](ui::Region&) { ui::layout_text(h.ctx, "影像 − Image", ui::proportional(13), ui::white); });
  h.scene([&](ui::Region& r) {
    const ui::Painter painter = r.painter();
    const ui::FontId font = ui::proportional(13);
    const auto top = [&](std::string_view text) {
      return text_top_for_center(painter, 100, 128, font, ui::layout_text(h.ctx, text, font, ui::white));
    };
    // Chinese and Latin share the "H" reference; a lone minus is centred on its own ink.
    EXPECT_EQ(top("影像"), top("Image"));
    const ui::TextLayout minus = ui::layout_text(h.ctx, "−", font, ui::white);
    ASSERT_TRUE(minus.has_ink());
    EXPECT_NEAR(top("−") + (minus.ink.min.y + minus.ink.max.y) / 2, 114, 0.5f);

    const float width = ui::text_width(h.ctx, "Fit to window", font);
    EXPECT_TRUE(text_fits_width(painter, font, width, "Fit to window"));
    EXPECT_FALSE(text_fits_width(painter, font, width - 0.01f, "Fit to window"));
    const std::string fitted = fit_text_middle(painter, "Fit to window", font, width - 0.01f);
    EXPECT_NE(fitted.find("…"), std::string::npos);
    EXPECT_LE(ui::text_width(h.ctx, fitted, font), width - 0.01f);
  });
}

}  // namespace
}  // namespace corvane::theme
