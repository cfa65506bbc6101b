// Screenshots of the series panel in both themes and languages: a comparison pane of CT data with its
// links and a phase curve, and the 3D rendering settings with the curve still being computed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/update_frame.h"
#include "theme/palette.h"
#include "theme/widget_stage.h"
#include "workstation/panel_scene.h"
#include "workstation/series_panel.h"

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
  ws.main = pane_with_volume({0, 0, 0}, 4, std::nullopt, {4, 8});
  ws.surface = false;
  ws.threshold = 3;
  auto channel = make_one_shot<Result<PhaseCurve>>();
  ws.phase_job.emplace(std::move(channel.second), std::make_shared<std::atomic<bool>>(false));
  return ws;
}

TEST(SeriesPanelScreenshot, BothThemesAndLanguages) {
  for (const bool dark : {true, false}) {
    auto stage = theme::test::WidgetStage::create(288, 760, dark);
    ASSERT_TRUE(stage);
    const theme::ThemePalette& palette = dark ? theme::dark_palette : theme::light_palette;
    for (const bool english : {false, true}) {
      for (const auto& [scene, make] : {std::pair{"compare", &comparison_scene}, {"3d", &rendering_scene}}) {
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

}  // namespace
}  // namespace corvane::workstation
