// The series panel's rules (window presets, threshold chips, stack order, the curve's caption, tooltips and
// mapping) and, in toolkit frames, series and stack picks, the window drop-down and fields with their
// linking, and the reset of the oblique axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "theme/palette.h"
#include "workstation/panel_scene.h"
#include "workstation/phase_curve_plot.h"
#include "workstation/series_list.h"
#include "workstation/series_panel.h"

namespace corvane::workstation {
namespace {

using test::pane_with_volume;
using test::panel_workstation;
using test::PanelScene;
using test::set_comparison_pane;

// Checks the panel's rules through direct function calls, then drives the whole panel in toolkit
// frames. The frame tests give a PanelScene a body that draws the panel from a Workstation
// captured by reference, so a gesture's effect can be read straight from that object. Vertical
// positions are found by moving the pointer and watching the cursor or hover state. They have to
// be looked up again once a click changes which rows are listed.
TEST(SeriesPanelRules, WindowPresetsAndTheirLabel) {
  DicomVolume ct;
  ct.units = "HU";
  ct.default_window = {dicom::VoiFunction::Linear, 50, 350};
  DicomVolume lower_case;
  lower_case.units = "hu";
  const DicomVolume plain;
  EXPECT_EQ(pane_window_presets(ct).size(), 4u);
  // Lower-case "hu" gets a single preset, the same as a volume with no units.
  EXPECT_EQ(pane_window_presets(lower_case).size(), 1u);
  EXPECT_EQ(pane_window_presets(plain).size(), 1u);

  const auto presets = pane_window_presets(ct);
  struct Case {
    PaneWindow window;
    std::string_view english;
  };
  // A label needs an exact match of centre and width: 401 in place of 400, or 400.5 in place of
  // 400, already reads as custom.
  const Case cases[] = {
      {{50, 350}, "Acquisition default"}, {{400, 1600}, "Bone"}, {{-600, 1500}, "Lung"},
      {{40, 400}, "Soft tissue"},         {{40, 401}, "Custom"}, {{400.5f, 1600}, "Custom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pane_window_label(presets, c.window, true), c.english) << c.english;
  }
  EXPECT_EQ(pane_window_label(presets, {1, 1}, false), "自定义");
  EXPECT_EQ(pane_window_label(presets, {400, 1600}, false), "骨窗");
}

TEST(SeriesPanelRules, ThresholdChipsAreClampedToTheVolume) {
  DicomVolume ct;
  ct.units = "HU";
  // The range is narrow enough for chips to land on both ends, while 40 lies inside it and passes
  // through unchanged.
  ct.min = -100;
  ct.max = 250;
  const auto chips = threshold_chips(ct, true, ct.min, ct.max);
  ASSERT_EQ(chips.size(), 4u);
  EXPECT_EQ(chips[0].english, "Auto");
  EXPECT_FLOAT_EQ(chips[0].value, 250);
  EXPECT_FLOAT_EQ(chips[1].value, 250);  // bone at the maximum
  EXPECT_FLOAT_EQ(chips[2].value, 40);
  EXPECT_FLOAT_EQ(chips[3].value, -100);  // skin at the minimum
  // Without units only one chip is offered.
  DicomVolume mr = testing::made_volume(2, 2, 2, [](auto i, auto, auto) { return static_cast<float>(i); });
  mr.max = 1;
  EXPECT_EQ(threshold_chips(mr, false, mr.min, mr.max).size(), 1u);
}

TEST(SeriesPanelRules, StacksListedByPhaseWithoutReferences) {
  dicom::DicomSeries series{.series_uid = "1",
                            .stacks = {},
                            .label = LocalizedText::localized("轴位", "Axial"),
                            .series_number = std::nullopt,
                            .modality = testing::shared_text("MR"),
                            .transfer_syntaxes = {}};
  // The phases are deliberately out of order and one is absent. The expected result holds indices
  // into the stacks: 2 (no phase), 1 (phase 1), 3 (phase 2), then 0 (phase 3).
  for (const std::optional<std::int32_t> phase :
       {std::optional(3), std::optional(1), std::optional<std::int32_t>(), std::optional(2)}) {
    auto stack = testing::even_stack(2);
    stack.phase = phase;
    series.stacks.push_back(std::move(stack));
  }
  // The reference stack sits at index 4, which must not appear in the listing.
  series.stacks.push_back(testing::even_stack(1));
  series.stacks.back().reference = true;
  EXPECT_EQ(series_display_stacks(series), (std::vector<std::uint64_t>{2, 1, 3, 0}));
  // A series without a number shows a dash in its place.
  EXPECT_EQ(series_row_label(series, true), "— · Axial");
  series.series_number = 7;
  EXPECT_EQ(series_row_label(series, false), "7 · 轴位");
  const std::vector<std::uint64_t> listed = series_display_stacks(series);
  // Four listed stacks of two images make 8; counting the reference stack would give 9.
  EXPECT_EQ(series_row_tooltip(series, listed, true), "MR · 8 images");
  EXPECT_EQ(series_row_tooltip(series, listed, false), "MR · 8 幅图像");
}

TEST(SeriesPanelRules, CurveCaptionAndTooltip) {
  PhaseCurve curve;
  curve.units = "HU";
  curve.time_axis = true;
  EXPECT_EQ(phase_curve_caption(curve, true), "ROI mean (HU) · Time (s)");
  curve.units.reset();
  curve.time_axis = false;
  EXPECT_EQ(phase_curve_caption(curve, true), "ROI mean · Phase index");
  EXPECT_EQ(phase_curve_caption(curve, false), "ROI 平均信号 · 时相序号");
  // Position has one decimal and value two. 2.25 is exactly representable, and the tie rounds to
  // the even digit, giving 2.2.
  EXPECT_EQ(curve_point_tooltip(2.25, 41.256, "HU"), "2.2 / 41.26 HU");
  // With no unit, the space before it goes as well.
  EXPECT_EQ(curve_point_tooltip(3, -1, std::nullopt), "3.0 / -1.00");
}

TEST(SeriesPanelRules, CurvePointsMapIntoThePlot) {
  // The plot is 100 wide and 50 high, with y growing downwards, so the lowest value maps to 70 and
  // the highest to 20. In the ramp, 10 is midway between 5 and 15 and maps to 45.
  const ui::Rect g{{10, 20}, {110, 70}};
  using Points = std::vector<std::pair<double, double>>;
  struct Case {
    const char* name;
    Points points;
    std::vector<ImVec2> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The cases with a single point, equal values or equal x have a range of zero on some axis; such
  // points go to the left or bottom edge instead of dividing by zero.
  const Case cases[] = {
      {"ramp", {{0, 5}, {1, 10}, {2, 15}}, {{10, 70}, {60, 45}, {110, 20}}},
      {"one point at the left bottom", {{4, 7}}, {{10, 70}}},
      {"flat on the bottom edge", {{0, 3}, {10, 3}}, {{10, 70}, {110, 70}}},
      {"equal x at the left edge", {{2, 0}, {2, 1}}, {{10, 70}, {10, 20}}},
      {"a missing mean is left out of the range", {{0, 0}, {1, nan}, {2, 2}}, {{10, 70}, {60, 0}, {110, 20}}},
  };
  for (const Case& c : cases) {
    const CurveRange r = curve_range(c.points);
    const std::vector<ImVec2> mapped = map_curve_points(c.points, g, r.x_min, r.x_max, r.y_min, r.y_max);
    ASSERT_EQ(mapped.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
      EXPECT_FLOAT_EQ(mapped[i].x, c.expected[i].x) << c.name << " " << i;
      // A missing mean keeps its place and its x but has a NaN y, so the 0 in the expected list is
      // not compared.
      if (std::isnan(c.points[i].second)) {
        EXPECT_TRUE(std::isnan(mapped[i].y)) << c.name;
      } else {
        EXPECT_FLOAT_EQ(mapped[i].y, c.expected[i].y) << c.name << " " << i;
      }
    }
  }
}

// Drags the pointer from `from` by `dx` points in steps, then releases.
void drag(PanelScene& s, ImVec2 from, float dx) {
  // One frame passes with the pointer at rest, so the toolkit has the field hovered before the
  // button goes down.
  s.h.mouse = from;
  s.frame();
  s.h.down[0] = true;
  s.frame();
  // Ten equal moves, one per frame: a drag of -60 shifts the pointer 6 points each time.
  for (int i = 1; i <= 10; ++i) {
    s.h.mouse = {from.x + dx * static_cast<float>(i) / 10, from.y};
    s.frame();
  }
  s.h.down[0] = false;
  s.frame();
}

// The y of the last drag cell down the line x, by its sideways-resize cursor.
float last_drag_cell(PanelScene& s, float x) {
  // Later matches overwrite earlier ones, so the result is the lowest matching position on a
  // 2-point grid, or 0 if there is none. Callers aim 4 points higher to press inside the cell and
  // not at its edge.
  float found = 0;
  for (float y = 0; y < s.size.y; y += 2) {
    s.h.mouse = {x, y};
    s.frame();
    if (s.h.ctx.wanted_cursor() == ui::CursorIcon::ResizeHorizontal) {
      found = y;
    }
  }
  return found;
}

TEST(SeriesPanel, WidthDragCarriesToLinkedPanesOnlyInComparison) {
  for (const WorkstationMode mode : {WorkstationMode::Compare, WorkstationMode::Mpr}) {
    Workstation ws = panel_workstation(2, 4, mode);
    // The link is on in both modes, so the mode alone decides whether the other pane follows.
    ws.links.window = true;
    set_comparison_pane(ws, pane_with_volume({0, 1, 0}, 4, std::nullopt, {0, 100}));
    ws.active_pane = mode == WorkstationMode::Compare ? 1 : 0;
    // The pane being edited is the comparison pane in Compare and the main pane in Mpr; the other
    // one is watched for changes.
    WorkstationPane& served = mode == WorkstationMode::Compare ? *ws.comparison_panes[0] : ws.main;
    WorkstationPane& other = mode == WorkstationMode::Compare ? ws.main : *ws.comparison_panes[0];
    served.window = {0, 100};
    // Differs from the served window in centre and width, so a copy of either part shows.
    other.window = {7, 9};
    PanelScene s;
    s.body = [&](ui::Region& r) { show_series_panel(ws, r, theme::dark_palette, true); };
    const float width_y = last_drag_cell(s, 288 - 40);
    ASSERT_GT(width_y, 0);
    drag(s, {288 - 40, width_y - 4}, -60);
    // From 100, 60 points at 0.5 % each leave about 74 if compounded and 70 if linear, both under
    // the limit.
    EXPECT_LT(served.window.width, 80) << "about 0.5 % per point";
    if (mode == WorkstationMode::Compare) {
      EXPECT_EQ(other.window, served.window);
    } else {
      EXPECT_EQ(other.window, (PaneWindow{7, 9}));
    }
    // Starting from a width of 1, a long drag to the left has to stop at the floor of 0.01 and not
    // reach zero.
    served.window.width = 1;
    drag(s, {288 - 40, width_y - 4}, -100);
    EXPECT_FLOAT_EQ(served.window.width, 0.01f);
  }
}

TEST(SeriesPanel, WindowDropDownSetsAPreset) {
  Workstation ws = panel_workstation(1, 4, WorkstationMode::Mpr);
  ws.main = pane_with_volume({0, 0, 0}, 4, "HU", {50, 350});
  // Matches none of the presets, so the final check cannot pass without a pick.
  ws.main.window = {1, 2};
  PanelScene s;
  s.body = [&](ui::Region& r) { show_series_panel(ws, r, theme::dark_palette, true); };
  // The width field serves as the anchor from which the drop-down is searched upwards.
  const float width_y = last_drag_cell(s, 288 - 40);
  // The drop-down sits above the two fields: find it above the level field's row.
  float combo_y = 0;
  for (float y = width_y - 70; y > 0; y -= 2) {
    s.h.mouse = {100, y};
    s.frame();
    if (ImGui::IsAnyItemHovered()) {
      combo_y = y;
      break;
    }
  }
  ASSERT_GT(combo_y, 0);
  s.click({100, combo_y});
  // The list below the box: "Acquisition default", "Soft tissue", "Bone", "Lung".
  const std::vector<float> rows = s.hand_rows(100);
  // Rows above the box belong to other parts of the panel, so counting starts at the first row
  // below it.
  const auto first = std::ranges::find_if(rows, [&](float y) { return y > combo_y; });
  ASSERT_GE(rows.end() - first, 4);
  // Index 3 is the fourth entry, the lung window; the 10 points move the pointer down from the
  // row's found position.
  s.click({100, first[3] + 10});
  EXPECT_EQ(ws.main.window, (PaneWindow{-600, 1500}));
}

TEST(SeriesPanel, SeriesAndStackRowsLoadIntoTheServedPane) {
  testing::JobHarness jobs;
  jobs.refuse_threads = true;
  Workstation ws = panel_workstation(1, 4, WorkstationMode::Compare);
  // The first series has one stack and the second has two, so only the second has a stack to
  // choose between.
  std::vector<std::vector<dicom::DicomStack>> series(2);
  series[0].push_back(testing::even_stack(4));
  series[1].push_back(testing::even_stack(4));
  series[1].push_back(testing::even_stack(3));
  ws.index = testing::made_index(std::move(series));
  ws.services = jobs.services();
  set_comparison_pane(ws, pane_with_volume({0, 0, 0}, 4));
  ws.active_pane = 1;
  PanelScene s;
  s.body = [&](ui::Region& r) { show_series_panel(ws, r, theme::dark_palette, true); };
  std::vector<float> rows = s.hand_rows(100);
  ASSERT_GE(rows.size(), 2u);
  s.click({100, rows[1] + 10});  // series 2
  ASSERT_TRUE(ws.comparison_panes[0]);
  // The address ends in series index 1 and stack index 0: picking a series takes its first stack.
  EXPECT_EQ(ws.comparison_panes[0]->stack, (StackAddress{0, 1, 0}));
  // The pane drops its old volume at once, so it does not show the previous series under the new
  // address.
  EXPECT_FALSE(ws.comparison_panes[0]->volume);
  EXPECT_TRUE(ws.main.volume) << "the main pane stays";
  // Series 2 is selected now and lists its two stacks below it.
  rows = s.hand_rows(100);
  ASSERT_GE(rows.size(), 4u);
  s.click({100, rows[3] + 10});
  EXPECT_EQ(ws.comparison_panes[0]->stack, (StackAddress{0, 1, 1}));
  s.click({100, rows[1] + 10});  // the selected series itself
  // Clicking the series already selected keeps its second stack and does not return to the first.
  EXPECT_EQ(ws.comparison_panes[0]->stack, (StackAddress{0, 1, 1}));
}

TEST(SeriesPanel, ResetAxesOnlyWhileTurned) {
  Workstation ws = panel_workstation(1, 4, WorkstationMode::Mpr);
  PanelScene s;
  s.body = [&](ui::Region& r) { show_series_panel(ws, r, theme::dark_palette, false); };
  // Counted before any turn, as the baseline for the one row that appears afterwards.
  const std::size_t resting = s.hand_rows(30).size();
  ws.rotation = 30;
  ws.tilt = -5;
  const std::vector<float> rows = s.hand_rows(30);
  ASSERT_EQ(rows.size(), resting + 1) << "the button takes the pointer only while enabled";
  // The added row is taken to be the lowest one at this x, and a single click has to clear both
  // angles.
  s.click({30, rows.back() + 10});
  EXPECT_EQ(ws.rotation, 0);
  EXPECT_EQ(ws.tilt, 0);
}

}  // namespace
}  // namespace corvane::workstation
