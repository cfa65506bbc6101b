// The link toggles, the projection menu and the orientation presets, clicked in toolkit frames.
#include <gtest/gtest.h>

#include "theme/palette.h"
#include "workstation/navigation.h"
#include "workstation/panel_scene.h"
#include "workstation/view_options.h"

namespace corvane::workstation {
namespace {

using test::pane_with_volume;
using test::panel_workstation;
using test::PanelScene;
using test::set_comparison_pane;

// Each test draws one group of controls through a PanelScene and clicks it at the row heights that
// `hand_rows` finds at a given x. The draw closures refer to the test's own workstation, so a
// click's effect is read from it directly. Rows are picked by index, so the tests depend on the
// order in which the options are drawn.
TEST(ViewOptions, FlippedLinkSyncsFromTheMainPaneWhateverPaneIsActive) {
  Workstation ws = panel_workstation(2, 4, WorkstationMode::Compare);
  ws.main.window = {40, 400};
  set_comparison_pane(ws, pane_with_volume({0, 1, 0}, 4));
  ws.active_pane = 1;
  PanelScene s;
  s.body = [&](ui::Region& r) { show_link_options(ws, r, theme::dark_palette, true); };
  const std::vector<float> rows = s.hand_rows(144);
  ASSERT_EQ(rows.size(), 4u);
  s.click({144, rows[3] + 10});  // "Window"
  EXPECT_TRUE(ws.links.window);
  EXPECT_EQ(ws.comparison_panes[0]->window, (PaneWindow{40, 400}));
  EXPECT_EQ(ws.main.window, (PaneWindow{40, 400}));
  s.click({144, rows[1] + 10});  // "Zoom" off, nothing else changes
  EXPECT_FALSE(ws.links.zoom);
  EXPECT_TRUE(ws.links.position);
  EXPECT_TRUE(ws.links.pan);
}

TEST(ViewOptions, ProjectionRowsChooseAndOnlySlabProjectionsShowTheSlab) {
  EXPECT_EQ(projection_choice_text(ProjectionMode::MinIp, true), "MinIP   Minimum intensity");
  EXPECT_EQ(projection_choice_text(ProjectionMode::Mpr, false), "MPR   单层重建");
  Workstation ws = panel_workstation(1, 4, WorkstationMode::Mpr);
  PanelScene s;
  float height = 0;
  s.body = [&](ui::Region& r) {
    show_projection_menu(ws, r, theme::dark_palette, true);
    // Measured again on every draw, so after a click it tells whether the slab slider was added.
    height = r.min_rect().height();
  };
  const std::vector<float> rows = s.hand_rows(100);
  ASSERT_GE(rows.size(), 4u);
  const float single_slice = height;
  for (const ProjectionMode mode : {ProjectionMode::Mip, ProjectionMode::MinIp, ProjectionMode::Avg}) {
    // The enum value serves as the row index, so the menu must list the modes in the order of the
    // enum.
    s.click({100, rows[static_cast<std::size_t>(mode)] + 10});
    EXPECT_EQ(ws.projection, mode);
    EXPECT_GT(height, single_slice + 20) << "slab slider shown";
  }
  s.click({100, rows[0] + 10});
  EXPECT_EQ(ws.projection, ProjectionMode::Mpr);
  EXPECT_FLOAT_EQ(height, single_slice);
}

TEST(ViewOptions, OrientationPresetsTurnTheCameraAndCloseTheMenu) {
  Workstation ws = panel_workstation(1, 4, WorkstationMode::ThreeD);
  PanelScene s;
  // Any id will do: the popup is opened only to see that choosing a preset closes it.
  const ImGuiID menu = 77;
  s.body = [&](ui::Region& r) { show_orientation_buttons(ws, r, theme::dark_palette, false); };
  const std::vector<float> rows = s.hand_rows(60);
  ASSERT_EQ(rows.size(), orientation_presets.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Set again for each preset, so that the angles left by the previous click cannot pass for
    // this one's result.
    ws.yaw = -0.4f;
    ws.pitch = 0.1f;
    s.h.ctx.open_popup(menu);
    s.click({60, rows[i] + 10});
    EXPECT_EQ(ws.yaw, orientation_presets[i].yaw) << i;
    EXPECT_EQ(ws.pitch, orientation_presets[i].pitch) << i;
    EXPECT_FALSE(s.h.ctx.is_popup_open(menu)) << i;
  }
}

// Patient axes: x towards the left, y towards the back, z towards the head. Each preset looks at the
// patient from its side (the normal points away from the viewer into the body) with the picture unmirrored:
// screen right and screen down make a right-handed frame with the normal.
TEST(ViewOptions, OrientationPresetsLookFromTheirSide) {
  struct Case {
    std::string_view name;
    Vec3 normal;
    Vec3 screen_up;
  };
  const Case cases[] = {
      {"Anterior", {0, 1, 0}, {0, 0, 1}},   {"Left", {-1, 0, 0}, {0, 0, 1}},
      {"Posterior", {0, -1, 0}, {0, 0, 1}}, {"Right", {1, 0, 0}, {0, 0, 1}},
      {"Superior", {0, 0, -1}, {0, -1, 0}},
  };
  ASSERT_EQ(std::size(cases), orientation_presets.size());
  StackGeometry geometry;
  geometry.valid = true;
  for (std::size_t i = 0; i < orientation_presets.size(); ++i) {
    const OrientationPreset& preset = orientation_presets[i];
    const Case& c = cases[i];
    ASSERT_EQ(preset.english, c.name);
    const PlaneAxes axes =
        plane_axes({.yaw = preset.yaw, .pitch = preset.pitch, .mode = WorkstationMode::ThreeD}, 0, geometry);
    ASSERT_TRUE(axes.camera) << c.name;
    EXPECT_GT(dot(axes.normal, c.normal), 0.99f) << c.name;
    EXPECT_GT(dot(-axes.vertical, c.screen_up), 0.99f) << c.name;
    EXPECT_GT(dot(cross(axes.horizontal, axes.vertical), axes.normal), 0.99f) << c.name;
  }
}

}  // namespace
}  // namespace corvane::workstation
