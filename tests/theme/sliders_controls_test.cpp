// Sliders and composite controls: fractions, snapping and wheel steps at the bounds, value and zoom texts,
// and in toolkit frames the knob at the track's ends, a click snapped to the step, segments that answer or
// stay silent, and the zoom and grid bars by mode.
#include <gtest/gtest.h>

#include <cmath>

#include "theme/controls.h"
#include "theme/sliders.h"
#include "theme/widget_probe.h"
#include "ui/text.h"
#include "ui/ui_harness.h"

namespace corvane::theme {
namespace {

using test::drew;
using ui::test::UiHarness;

const ThemePalette& dark = dark_palette;

TEST(SliderRow, SnapsTheValueAtAFraction) {
  struct Case {
    const SliderRow* row;
    float t;
    float expected;
  };
  // Snapping counts steps from the low end, not from zero. For speed 0.5 lies 29.5 steps above 1,
  // which rounds to 30 steps and gives 31; for opacity 49.5 steps round to 50, giving 0.005 + 50 ×
  // 0.005 = 0.255.
  const Case cases[] = {
      {&speed_row, 0.5f, 31},  // 30.5 rounds away from zero
      {&speed_row, 0, 1},         {&speed_row, 1, 60},          {&rotation_row, 0.25f, -90},
      {&rotation_row, 0.499f, 0}, {&opacity_row, 0.5f, 0.255f},  // 0.2525: 49.5 steps above the low end
      {&clip_row, 1, 0.99f},      {&slab_row, 0.01f, 2},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(slider_value_at(c.t, c.row->lo, c.row->hi, c.row->step), c.expected, 1e-5)
        << c.row->english << " at " << c.t;
  }
  // With both bounds equal the division by the range has no answer, so the fraction is defined as
  // 0.
  EXPECT_EQ(slider_fraction(5, 1, 1), 0) << "empty range";
  EXPECT_EQ(slider_fraction(31, 1, 61), 0.5f);
}

TEST(SliderRow, WheelStepsStopAtTheBounds) {
  struct Case {
    const SliderRow* row;
    float value;
    float delta;
    float expected;
  };
  // One call moves the value by at most one step, however large the scroll: 3 takes speed from 12
  // to 13, not to 15. A delta of 0.6 is enough for a step, 0.5 is not, and NaN leaves the value
  // alone.
  const Case cases[] = {
      {&rotation_row, 180, 12, 180},       {&rotation_row, 179, 12, 180},
      {&opacity_row, 0.005f, -12, 0.005f}, {&speed_row, 12, 3, 13},
      {&speed_row, 12, -0.6f, 11},         {&speed_row, 12, 0.5f, 12},  // too small a scroll
      {&speed_row, 12, NAN, 12},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(slider_wheel_step(c.value, c.delta, c.row->lo, c.row->hi, c.row->step), c.expected, 1e-6)
        << c.row->english << " " << c.value << " by " << c.delta;
  }
  EXPECT_EQ(slider_wheel_step(3, 12, 0, 10, 0), 3) << "no step";
}

TEST(SliderRow, ValueTexts) {
  struct Case {
    SliderFormat format;
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {SliderFormat::FramesPerSecond, 31, "31 fps"},  {SliderFormat::Millimetres, 5, "5 mm"},
      {SliderFormat::Degrees, -30, "-30°"},           {SliderFormat::Unit, 400, "400 HU"},
      {SliderFormat::PercentTenths, 0.005f, "0.5 %"}, {SliderFormat::Percent, 0.99f, "99 %"},
  };
  for (const Case& c : cases) {
    // The unit is passed for each format, but only the Unit format is expected to print it.
    EXPECT_EQ(format_slider_value(c.format, c.value, "HU"), c.expected);
  }
  // The step is no fixed share of the range: without a unit a range of 1000 gives 2, a 500th,
  // while a range of 0.1 gives 0.001, a 100th.
  EXPECT_EQ(threshold_row(-1000, 3000, "HU").step, 1);
  EXPECT_FLOAT_EQ(threshold_row(0, 1000, "").step, 2);
  EXPECT_FLOAT_EQ(threshold_row(0, 0.1f, "").step, 0.001f);
}

TEST(SliderBar, KnobAtTheTrackEndsForFractionsOutside) {
  UiHarness h;
  const ui::Color32 knob = ui::Color32::rgb(0xEBEBEB);
  const float fractions[] = {-0.5f, 0, 0.5f, 2, NAN};
  const float expected[] = {0, 0, 0.5f, 1, 0};
  for (std::size_t i = 0; i < std::size(fractions); ++i) {
    ui::Rect bar;
    // The bar's place is known only once it is laid out, so it is taken from the response and the
    // knob is then looked up near it by its fill colour.
    h.scene([&](ui::Region& r) { bar = slider_bar(r, dark, 212, fractions[i]).response.rect; });
    const auto at = test::centre_of(knob, bar.expand(8));
    ASSERT_TRUE(at) << fractions[i];
    // The knob's centre keeps 6 points from either end of the 212-point bar, leaving 200 points of
    // travel: fraction 0.5 puts it 106 points in, and 2 stops at 206.
    EXPECT_NEAR(at->x, bar.min.x + 6 + 200 * expected[i], 0.5f) << fractions[i];
  }
}

TEST(SliderRow, ClickAndWheelInAFrame) {
  UiHarness h({400, 200});
  float speed = 12;
  float rotation = 175;
  ui::Rect speed_bar;
  ui::Rect rotation_bar;
  bool changed = false;
  const auto body = [&](ui::Region& r) {
    const ui::Response s = slider_row(r, dark, speed_row, true, speed);
    speed_bar = s.rect;
    changed = changed || s.changed;
    rotation_bar = slider_row(r, dark, rotation_row, true, rotation).rect;
  };
  h.scene(body);
  EXPECT_FLOAT_EQ(speed_bar.width(), 400 - 60 - 72);
  h.click_scene(speed_bar.center(), body, 2);
  EXPECT_EQ(speed, 31);
  EXPECT_TRUE(changed);

  // One wheel notch up over the rotation bar: several steps as the smoothed scroll arrives, never past 180.
  h.mouse = rotation_bar.center();
  h.scene(body);
  ui::FrameInput wheel;
  wheel.wheel_events.push_back({ui::WheelUnit::Line, {0, 1}, {}});
  h.scene(body, wheel);
  h.idle([&](ui::Context& c) { ui::central_panel(c, {}, body); }, 30);
  EXPECT_EQ(rotation, 180);
}

// The threshold of an MR series carries a long unit: the value keeps to its cell, shortened in the middle,
// and never covers the slider; a short value is shown whole, right-aligned to the row's end.
TEST(SliderRow, TheValueKeepsToItsCell) {
  struct Case {
    const char* unit;
    bool shortened;
  };
  const Case cases[] = {{"SIGNAL INTENSITY (UNITLESS)", true}, {"HU", false}};
  for (const Case& c : cases) {
    UiHarness h({300, 100});
    float value = 719;
    ui::Rect bar;
    float whole_width = 0;
    const SliderRow row = threshold_row(0, 4000, c.unit);
    const auto body = [&](ui::Region& r) {
      bar = slider_row(r, dark, row, true, value, c.unit).rect;
      whole_width =
          ui::text_width(r.ctx(), format_slider_value(row.format, value, c.unit), ui::proportional(12));
    };
    h.scene(body);
    h.scene(body);
    ui::Rect ink;
    int vertices = 0;
    for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l) {
      for (const ImDrawVert& v : ImGui::GetDrawData()->CmdLists[l]->VtxBuffer) {
        if (v.col == ui::to_imgui(dark.text)) {
          ink = vertices++ == 0 ? ui::Rect{v.pos, v.pos} : ink.union_with({v.pos, v.pos});
        }
      }
    }
    ASSERT_GT(vertices, 0) << c.unit;
    EXPECT_GE(ink.min.x, bar.max.x + 8) << c.unit;
    EXPECT_LE(ink.max.x, 300) << c.unit;
    EXPECT_LE(ink.width(), 64) << c.unit;
    EXPECT_EQ(ink.width() < whole_width - 8, c.shortened) << c.unit;
  }
}

TEST(ZoomPercent, TextsAndActualSize) {
  struct Case {
    double zoom;
    const char* text;
    bool actual;
  };
  // Text and flag are judged separately: 1.002 reads 100% yet is too far off to count as actual
  // size, while 0.9991 reads 99.9% and still counts. Below 100% the number of decimals grows as
  // the zoom shrinks, so three digits remain: 50.0%, 5.00%.
  const Case cases[] = {{1.0004, "100%", true}, {0.9991, "99.9%", true}, {1.002, "100%", false},
                        {0.5, "50.0%", false},  {0.05, "5.00%", false},  {2.5, "250%", false},
                        {0.1, "10.0%", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(zoom_percent_text(c.zoom), c.text) << c.zoom;
    EXPECT_EQ(zoom_is_actual_size(c.zoom), c.actual) << c.zoom;
  }
}

TEST(SegmentedControl, AnswersOnlyForOtherClickableSegments) {
  UiHarness h;
  const SegmentItem items[] = {{"向前", {}}, {"向后", {}}, {"往返", "需要至少三帧"}};
  std::optional<std::size_t> result;
  std::vector<std::optional<std::size_t>> results;
  ui::Rect box;
  const auto body = [&](ui::Region& r) {
    result = segmented_control(r, dark, items, 0);
    results.push_back(result);
    box = r.min_rect();
  };
  h.scene(body);
  const std::vector<float> widths = segment_widths(h.ctx, items, ui::proportional(12.5f));
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_FLOAT_EQ(widths[0], ui::text_width(h.ctx, "向前", ui::proportional(12.5f)) + 16);
  EXPECT_FLOAT_EQ(box.width(), widths[0] + widths[1] + widths[2] + 4);
  EXPECT_FLOAT_EQ(box.height(), 26);
  const auto segment_centre = [&](std::size_t i) {
    float x = box.min.x + 2;
    for (std::size_t k = 0; k < i; ++k) {
      x += widths[k];
    }
    return ImVec2{x + widths[i] / 2, box.min.y + 13};
  };
  const auto answered = [&] {
    for (const auto& r : results) {
      if (r) {
        return r;
      }
    }
    return std::optional<std::size_t>{};
  };

  results.clear();
  h.click_scene(segment_centre(0), body, 2);
  EXPECT_FALSE(answered()) << "the selected segment";
  results.clear();
  h.click_scene(segment_centre(2), body, 2);
  EXPECT_FALSE(answered()) << "a segment with a disabled tooltip";
  h.idle([&](ui::Context& c) { ui::central_panel(c, {}, body); }, 30);
  EXPECT_TRUE(ui::test::window_shown("##corvane tooltip"));
  results.clear();
  h.click_scene(segment_centre(1), body, 2);
  EXPECT_EQ(answered(), 1u);

  // A disabled region: every label faded, the selected one still on its background.
  h.scene([&](ui::Region& r) {
    r.enabled_scope(false, [&](ui::Region& inner) { segmented_control(inner, dark, items, 0); });
  });
  EXPECT_TRUE(drew(ui::faded(dark.text_muted, 0.6f)));
  EXPECT_TRUE(drew(dark.selected_bg));
  EXPECT_FALSE(drew(dark.accent_text));
  EXPECT_FALSE(drew(dark.text_secondary));
}

TEST(ZoomControl, SegmentsByModeAndActualSize) {
  UiHarness h;
  const ui::Rect bar{{100, 100}, {444, 140}};
  const ZoomTexts texts = zoom_texts(true);
  struct Case {
    const char* name;
    double zoom;
    bool actual_enabled;
    bool compact;
    float click_x;  // from the bar's left edge
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"fit", 1, true, false, 4 + 23, zoom_fit},
      {"actual size", 0.5, true, false, 50 + 20, zoom_actual_size},
      {"actual size off", 0.5, false, false, 50 + 20, no_zoom_segment},
      {"zoom out", 0.5, true, false, 90 + 17, zoom_out},
      {"the percentage cell", 0.5, true, false, 124 + 35, no_zoom_segment},
      {"zoom in", 0.5, true, false, 194 + 17, zoom_in},
      {"compact: zoom in follows fit", 0.5, true, true, 50 + 17, zoom_in},
  };
  for (const Case& c : cases) {
    std::uint8_t result = no_zoom_segment;
    const auto body = [&](ui::Region& r) {
      const std::uint8_t id = zoom_control(r, dark, bar, c.zoom, c.actual_enabled, c.compact, texts);
      if (id != no_zoom_segment) {
        result = id;
      }
    };
    h.click_scene({bar.min.x + c.click_x, bar.min.y + 20}, body, 2);
    EXPECT_EQ(result, c.expected) << c.name;
  }

  // At 1.0004 the actual-size segment is active; with its flag off it is muted and never filled.
  h.mouse = {0, 0};
  h.scene([&](ui::Region& r) { zoom_control(r, dark, bar, 1.0004, true, false, texts); });
  EXPECT_TRUE(drew(dark.selected_bg));
  EXPECT_TRUE(drew(dark.accent_text));
  h.scene([&](ui::Region& r) { zoom_control(r, dark, bar, 1.0004, false, false, texts); });
  EXPECT_FALSE(drew(dark.selected_bg));
  EXPECT_TRUE(drew(dark.text_muted));
}

TEST(GridControl, PresetOnlyOutsideCompactMode) {
  UiHarness h;
  const ui::Rect bar{{100, 100}, {444, 140}};
  GridControl full;
  GridControl compact;
  // Both layouts are measured back from the bar's right edge. The full control takes 8 + 34 + 66 +
  // 4 = 112 points for gap, toggle, preset and margin; without the preset 8 + 34 + 4 = 46 remain.
  h.scene([&](ui::Region& r) {
    full = grid_control(r, dark, bar, false, true, "1 mm", grid_texts(false));
    compact = grid_control(r, dark, bar, true, false, "1 mm", grid_texts(false));
  });
  // Stops the test here when the preset is absent, since it is dereferenced below.
  ASSERT_TRUE(full.preset);
  EXPECT_EQ(full.toggle.rect, (ui::Rect{{444 - 112 + 8, 104}, {444 - 112 + 42, 136}}));
  EXPECT_EQ(full.preset->rect, (ui::Rect{{444 - 112 + 42, 104}, {444 - 4, 136}}));
  EXPECT_FALSE(compact.preset);
  EXPECT_EQ(compact.toggle.rect, (ui::Rect{{444 - 46 + 8, 104}, {444 - 4, 136}}));
}

}  // namespace
}  // namespace corvane::theme
