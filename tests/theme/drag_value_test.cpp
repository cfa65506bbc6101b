// The text of the draggable number at a few decimals, the windowing fields' drag step, and the field as a
// text field: a click edits it, Enter or a press elsewhere applies the typed number within its bounds,
// Escape keeps the value, a drag still drags, and the keyboard is not free while it is edited.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "theme/drag_value.h"
#include "theme/text_helpers.h"
#include "theme/widget_stage.h"
#include "ui/ui_harness.h"

namespace corvane::theme {
namespace {

TEST(DragValue, TextKeepsOnlyTheDecimalsNeeded) {
  struct Case {
    float value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {12.5f, 3, "12.5"}, {3, 3, "3"},       {-0.125f, 3, "-0.125"}, {-0.125f, 2, "-0.12"},
      {0.004f, 2, "0"},   {-0.001f, 2, "0"}, {1500, 2, "1500"},      {40.256f, 2, "40.26"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drag_value_text(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
}

TEST(DragValue, WindowStepIsHalfAPercentOfTheWidthWithinBounds) {
  EXPECT_FLOAT_EQ(window_drag_step(400), 2);
  EXPECT_FLOAT_EQ(window_drag_step(1), 0.05f);
  EXPECT_FLOAT_EQ(window_drag_step(1e9f), 1000);
  EXPECT_FLOAT_EQ(window_drag_step(NAN), 0.05f);
}

TEST(DragValue, FieldTextParsesOnlyWholeFiniteNumbers) {
  EXPECT_EQ(parse_field_number("40"), 40.0f);
  EXPECT_EQ(parse_field_number("-12.5"), -12.5f);
  EXPECT_EQ(parse_field_number("+3"), 3.0f);
  EXPECT_EQ(parse_field_number("1e3"), 1000.0f);
  for (const char* bad : {"", "-", "+", "1.2.3", "4-", "e5", "1e99", "--1"}) {
    EXPECT_EQ(parse_field_number(bad), std::nullopt) << bad;
  }
}

// One field of 108 × 26 at the window's top-left corner, bound to `value` within -100 … 1000.
struct FieldScene {
  ui::test::UiHarness h;
  float value = 40;
  bool shown = true;
  ui::Response response;

  void body(ui::Region& r) {
    if (shown) {
      response = fixed_cell(
          r, [&](ui::Region& cell) { return drag_value(cell, palette(true), value, 2, -100, 1000, 2); });
    }
  }
  void frame(ui::FrameInput input = {}) {
    h.scene([&](ui::Region& r) { body(r); }, std::move(input));
  }
  void click_at(ImVec2 at) {
    h.click_scene(at, [&](ui::Region& r) { body(r); });
  }
};

ui::FrameInput typed(const char* text) {
  ui::FrameInput input;
  input.text = text;
  return input;
}

ui::FrameInput key(ui::Key pressed, std::size_t text_before = 0, const char* text = "") {
  ui::FrameInput input;
  input.text = text;
  input.key_presses.push_back(ui::KeyPress{pressed, {}, false, text_before});
  return input;
}

const ImVec2 on_field{54, 13};

TEST(DragValue, AClickEditsTheNumberAndEnterAppliesItWithinItsBounds) {
  struct Case {
    const char* name;
    std::vector<ui::FrameInput> typing;
    float value;
  };
  const Case cases[] = {
      {"typed over the selected text", {typed("-35.5"), key(ui::Key::Enter)}, -35.5f},
      {"letters are not typed", {typed("2i"), key(ui::Key::Enter)}, 2},
      {"typed and Enter in one frame", {key(ui::Key::Enter, 3, "125")}, 125},
      {"backspace in its place", {key(ui::Key::Backspace, 2, "12"), key(ui::Key::Enter, 1, "3")}, 13},
      {"above the bound", {typed("5000"), key(ui::Key::Enter)}, 1000},
      {"below the bound", {typed("-1e3"), key(ui::Key::Enter)}, -100},
      {"not a number keeps the value", {typed("1-"), key(ui::Key::Enter)}, 40},
      {"emptied keeps the value", {key(ui::Key::Backspace), key(ui::Key::Enter)}, 40},
      {"Escape keeps the value", {typed("77"), key(ui::Key::Escape)}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldScene s;
    s.frame();
    EXPECT_TRUE(s.h.ctx.keyboard_free());
    s.click_at(on_field);
    // the click edits: the keyboard is no longer free, so keys never act as shortcuts
    EXPECT_FALSE(s.h.ctx.keyboard_free());
    EXPECT_EQ(s.value, 40);
    for (const ui::FrameInput& input : c.typing) {
      s.frame(input);
    }
    EXPECT_EQ(s.value, c.value);
    EXPECT_EQ(s.response.changed, c.value != 40);
    EXPECT_TRUE(s.h.ctx.keyboard_free());
    // typing after the edit ended changes nothing
    s.frame(key(ui::Key::Enter, 1, "9"));
    EXPECT_EQ(s.value, c.value);
  }
}

// The field shows its value rounded to two decimals: left untouched, it must not round the value.
TEST(DragValue, AnEditWithNothingTypedKeepsAValueFinerThanItsText) {
  for (const bool press_elsewhere : {false, true}) {
    SCOPED_TRACE(press_elsewhere ? "a press elsewhere" : "Enter");
    FieldScene s;
    s.value = 40.126f;
    s.frame();
    s.click_at(on_field);
    if (press_elsewhere) {
      s.h.mouse = {400, 300};
      s.h.down[0] = true;
      s.frame();
      s.h.down[0] = false;
    } else {
      s.frame(key(ui::Key::Enter));
    }
    EXPECT_TRUE(s.h.ctx.keyboard_free());
    EXPECT_EQ(s.value, 40.126f);
    EXPECT_FALSE(s.response.changed);
  }
}

TEST(DragValue, APressElsewhereAppliesAndAFieldThatGoesAwayLetsTheKeyboardGo) {
  FieldScene s;
  s.frame();
  s.click_at(on_field);
  s.frame(typed("64"));
  // a press on the field keeps editing; one elsewhere applies
  s.click_at(on_field);
  EXPECT_FALSE(s.h.ctx.keyboard_free());
  EXPECT_EQ(s.value, 40);
  s.h.mouse = {400, 300};
  s.frame();
  s.h.down[0] = true;
  s.frame();
  EXPECT_EQ(s.value, 64);
  EXPECT_TRUE(s.h.ctx.keyboard_free());
  s.h.down[0] = false;
  s.frame();

  s.click_at(on_field);
  EXPECT_FALSE(s.h.ctx.keyboard_free());
  s.shown = false;
  s.frame(typed("5"));
  EXPECT_TRUE(s.h.ctx.keyboard_free());
  s.shown = true;
  s.frame(key(ui::Key::Enter, 1, "7"));
  EXPECT_EQ(s.value, 64);
}

TEST(DragValue, ADragStillDragsAndEditsNothing) {
  FieldScene s;
  s.frame();
  s.h.mouse = on_field;
  s.frame();
  s.h.down[0] = true;
  s.frame();
  s.h.mouse = {on_field.x + 20, on_field.y};
  s.frame();
  s.h.mouse = {on_field.x + 30, on_field.y};
  s.frame();
  s.h.down[0] = false;
  s.frame();
  // 2 per point over the 30 points moved past the press
  EXPECT_EQ(s.value, 100);
  EXPECT_TRUE(s.h.ctx.keyboard_free());
}

TEST(DragValue, TheEditedFieldShowsItsTextOutlinedInBothThemesAndLanguages) {
  for (const bool dark : {true, false}) {
    auto stage = test::WidgetStage::create(300, 70, dark);
    ASSERT_TRUE(stage);
    const ThemePalette& colours = palette(dark);
    for (const bool english : {false, true}) {
      float level = 40;
      float width = 400;
      const auto body = [&](ui::Region& r) {
        window_rows(
            r, colours, english,
            [&](ui::Region& cell) { return drag_value(cell, colours, level, 2, -FLT_MAX, FLT_MAX, 2); },
            [&](ui::Region& cell) { return drag_value(cell, colours, width, 2, 1, FLT_MAX, 2); });
      };
      stage->frame(body);
      const RgbaBuffer before = stage->frame(body);
      // the level field is the first row's right-aligned cell
      const RgbaBuffer selected = stage->click(body, {300 - 54, 18});
      corvane::testing::keep_screenshot(
          fmt::format("drag-value-selected-{}-{}", dark ? "dark" : "light", english ? "en" : "zh"), selected);
      ui::FrameInput input;
      input.text = "-12";
      const RgbaBuffer edited = stage->frame(body, input);
      const std::string name =
          fmt::format("drag-value-edited-{}-{}", dark ? "dark" : "light", english ? "en" : "zh");
      corvane::testing::keep_screenshot(name, edited);
      EXPECT_EQ(level, 40);
      // the accent's green outline runs round the field
      std::uint32_t greens = 0;
      for (std::uint32_t x = 300 - 100; x < 300 - 10; ++x) {
        for (std::uint32_t y = 0; y < 35; ++y) {
          const auto p = corvane::testing::pixel_at(edited, x, y);
          const auto q = corvane::testing::pixel_at(before, x, y);
          greens += p[1] > p[0] + 60 && p[1] > p[2] && p != q ? 1 : 0;
        }
      }
      EXPECT_GT(greens, 150u) << name;
      input.text.clear();
      input.key_presses.push_back(ui::KeyPress{ui::Key::Enter, {}, false, 0});
      stage->frame(body, input);
      EXPECT_EQ(level, -12);
    }
  }
}

}  // namespace
}  // namespace corvane::theme
