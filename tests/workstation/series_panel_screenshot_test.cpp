// Screenshots of the series panel in both themes and languages: a comparison pane of CT data with its
// links and a phase curve, oblique MPR planes with a failed curve, and the 3D rendering settings with the
// curve still being computed; a point's
// tooltip; and the view option menus.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/update_frame.h"
#include "theme/palette.h"
#include "theme/rows.h"
#include "theme/widget_probe.h"
#include "theme/widget_stage.h"
#include "workstation/panel_scene.h"
#include "workstation/series_panel.h"
#include "workstation/view_options.h"

namespace corvane::workstation {
namespace {

using test::pane_with_volume;
using test::panel_workstation;
using test::set_comparison_pane;

Workstation comparison_scene() {
  Workstation ws = panel_workstation(3, 4, WorkstationMode::Compare);
  ws.main = pane_with_volume({0, 0, 0}, 4, "HU", {40, 400});
  set_comparison_pane(ws, pane_with_volume({0, 1, 0}, 4, "HU", {40, 400}));
  ws.active_pane = 1;
  PhaseCurve curve;
  curve.units = "HU";
  curve.time_axis = true;
  curve.points = {{0, 42}, {8, 95}, {16, 160}, {24, 131}, {32, 104}, {40, 90}};
  ws.phase_curve = curve;
  return ws;
}

Workstation rendering_scene() {
  Workstation ws = panel_workstation(2, 4, WorkstationMode::ThreeD);
  // An MR volume whose unit text is long.
  ws.main = pane_with_volume({0, 0, 0}, 4, "SIGNAL INTENSITY (UNITLESS)", {4, 8});
  ws.surface = false;
  ws.threshold = 3;
  auto channel = make_one_shot<Result<PhaseCurve>>();
  ws.phase_job.emplace(std::move(channel.second), std::make_shared<std::atomic<bool>>(false));
  return ws;
}

Workstation oblique_scene() {
  Workstation ws = panel_workstation(2, 4, WorkstationMode::Mpr);
  ws.main = pane_with_volume({0, 0, 0}, 4, "HU", {40, 400});
  ws.main.window = {45, 380};
  ws.rotation = 30;
  ws.phase_curve =
      fail(localized_error("时相坐标系或信号单位不匹配", "Phase reference or signal units differ")
               .context(LocalizedText::localized("时相曲线", "Phase curve")));
  return ws;
}

TEST(SeriesPanelScreenshot, BothThemesAndLanguages) {
  for (const bool dark : {true, false}) {
    auto stage = theme::test::WidgetStage::create(288, 760, dark);
    ASSERT_TRUE(stage);
    const theme::ThemePalette& palette = dark ? theme::dark_palette : theme::light_palette;
    for (const bool english : {false, true}) {
      for (const auto& [scene, make] :
           {std::pair{"compare", &comparison_scene}, {"oblique", &oblique_scene}, {"3d", &rendering_scene}}) {
        Workstation ws = make();
        // In the window's side panel, with its frame and margins, filling the stage.
        const auto panel = [&] {
          ui::side_panel(stage->ctx, "series panel", true, app::side_panel_options(dark),
                         [&](ui::Region& r) { show_series_panel(ws, r, palette, english); });
        };
        stage->run(panel);
        const RgbaBuffer shot = stage->run(panel);
        const std::string name =
            fmt::format("series_panel_{}_{}_{}", scene, dark ? "dark" : "light", english ? "en" : "zh");
        EXPECT_TRUE(std::filesystem::exists(corvane::testing::save_screenshot(name, shot))) << name;
      }
    }
  }
}

// The pointer rests on the curve's highest point until its tooltip shows.
TEST(SeriesPanelScreenshot, CurvePointTooltip) {
  auto stage = theme::test::WidgetStage::create(288, 760, true);
  ASSERT_TRUE(stage);
  Workstation ws = comparison_scene();
  const auto panel = [&] {
    ui::side_panel(stage->ctx, "series panel", true, app::side_panel_options(true),
                   [&](ui::Region& r) { show_series_panel(ws, r, theme::dark_palette, true); });
  };
  stage->run(panel);
  // The highest point is drawn in the accent colour of the points at the top of the plot.
  const auto peak = theme::test::centre_of(theme::dark_palette.accent_text, {{0, 570}, {288, 592}});
  ASSERT_TRUE(peak.has_value());
  stage->mouse = *peak;
  RgbaBuffer shot = stage->run(panel);
  for (int i = 0; i < 45; ++i) {
    shot = stage->run(panel);
  }
  EXPECT_NE(stage->ctx.tooltip_candidate(), 0u);
  EXPECT_TRUE(std::filesystem::exists(corvane::testing::save_screenshot("series_panel_curve_tooltip", shot)));
}

// The strip's menus drawn from the view options: the projection choices with the slab, the orientation
// presets and the link toggles.
TEST(SeriesPanelScreenshot, ViewOptionMenus) {
  for (const bool dark : {true, false}) {
    auto stage = theme::test::WidgetStage::create(300, 560, dark);
    ASSERT_TRUE(stage);
    const theme::ThemePalette& palette = dark ? theme::dark_palette : theme::light_palette;
    for (const bool english : {false, true}) {
      Workstation ws = panel_workstation(1, 4, WorkstationMode::Compare);
      ws.projection = ProjectionMode::Mip;
      const auto body = [&](ui::Region& r) {
        show_projection_menu(ws, r, palette, english);
        theme::separator_line(r, palette);
        show_orientation_buttons(ws, r, palette, english);
        theme::separator_line(r, palette);
        show_link_options(ws, r, palette, english);
      };
      stage->frame(body);
      const RgbaBuffer shot = stage->frame(body);
      const std::string name =
          fmt::format("view_options_{}_{}", dark ? "dark" : "light", english ? "en" : "zh");
      EXPECT_TRUE(std::filesystem::exists(corvane::testing::save_screenshot(name, shot))) << name;
    }
  }
}

}  // namespace
}  // namespace corvane::workstation
