// Pane input against made-up pointer responses: wheel zoom and slice steps with touchpad remainders, the
// pan, window and 3D turn drags, the Length and Ellipse ROI drags, and the ellipse outline.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <variant>
#include <vector>

#include "ui/context.h"
#include "workstation/navigation.h"
#include "workstation/pane_input.h"
#include "workstation/pane_view.h"
#include "workstation/stack_fixtures.h"

namespace corvane::workstation {
namespace {

// A touchpad move, measured in points: 35 of them make one slice, so small moves leave a
// remainder.
ui::WheelEvent points(float dy) {
  return {ui::WheelUnit::Point, {0, dy}, {}};
}
// Turns of a wheel in lines, where each line is one whole slice.
ui::WheelEvent lines(float dy) {
  return {ui::WheelUnit::Line, {0, dy}, {}};
}

ui::Response hovered(bool over = true) {
  ui::Response r;
  r.hovered = over;
  return r;
}
// Sets just the fields of a drag in progress. The start and stop helpers below add the positions
// that the measuring tools need.
ui::Response dragged(ui::PointerButton button, ImVec2 delta) {
  ui::Response r;
  r.dragged = true;
  r.drag_button = button;
  r.drag_delta = delta;
  return r;
}
// The first frame of a primary drag from `from`, the pointer now at `to`.
ui::Response drag_started(ImVec2 from, ImVec2 to) {
  // On the first frame the delta covers the whole way from the press, and both ends are stored,
  // because a measurement starts at the press origin and not where the pointer is by now.
  ui::Response r = dragged(ui::PointerButton::Primary, to - from);
  r.drag_started = true;
  r.press_origin = from;
  r.interact_pointer_pos = to;
  return r;
}
ui::Response drag_stopped(ImVec2 at) {
  ui::Response r;
  // The dragged flag stays off and no delta is given, so the end of a drag is seen from this flag
  // alone.
  r.drag_stopped = true;
  r.drag_button = ui::PointerButton::Primary;
  r.interact_pointer_pos = at;
  return r;
}
ui::Response clicked(ImVec2 at) {
  ui::Response r;
  // Entry 0 is the primary button.
  r.clicked_by[0] = true;
  r.interact_pointer_pos = at;
  return r;
}

// The volume without patient pixel spacing.
DicomVolume uncalibrated_volume() {
  auto volume =
      testing::made_volume(64, 64, 4, [](auto i, auto j, auto) { return static_cast<float>(i + j); });
  // Only the flag changes; the voxels are those of the fixture's volume, so a refused measurement
  // can be put down to the missing calibration.
  volume.geometry.calibrated = false;
  return volume;
}

// 64 × 64 × 4 voxels of 1 mm, values i + j; the view shows the axial plane through the cursor.
class PaneInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto volume =
        testing::made_volume(64, 64, 4, [](auto i, auto j, auto) { return static_cast<float>(i + j); });
    ws.main.volume = PaneVolume{std::make_shared<const DicomVolume>(std::move(volume)), nullptr};
    // 31.5 is the middle of voxel centres 0 to 63, and z 1 lies on a slice with neighbours on both
    // sides, so a step either way has room.
    ws.main.cursor = {31.5f, 31.5f, 1};
    ws.main.window = {0, 400};
  }
  const StackGeometry& geometry() const { return ws.main.volume->volume->geometry; }

  // Plays one frame: the wheel events and Shift go into the context, the plane and view are worked
  // out again from the workstation's present state, and then the input is handled. The view is
  // kept for `screen`, so a test has to run once before it converts points.
  PaneInputResult run(const ui::Response& response, std::vector<ui::WheelEvent> wheel = {},
                      bool shift = false, bool wheel_zooms = true) {
    ui::FrameInput input;
    input.wheel_events = std::move(wheel);
    input.modifiers.shift = shift;
    ctx.begin_frame(input);
    // The axes come first because the view is built from them, and both are renewed because an
    // earlier run may have changed the mode, pan or zoom.
    axes = plane_axes(plane_settings(ws), 0, geometry());
    view = make_pane_view(ws, ws.main, rect, axes);
    return handle_pane_input(
        ws, ws.main, {.cell = 0, .view = view, .axes = axes, .spacing = 1, .wheel_zooms = wheel_zooms},
        response, ctx);
  }
  // Uses the view of the last run, from before that run's input took effect.
  ImVec2 screen(Vec3 p) const { return pane_screen_point(view, p); }

  ui::Context ctx;
  Workstation ws;
  ui::Rect rect{{0, 0}, {640, 640}};
  PlaneAxes axes;
  PaneView view;
};

TEST(ScrollPaneSlicesTest, KeepsTouchpadRemaindersAndStopsAtTheEdge) {
  auto volume = testing::made_volume(4, 4, 5, [](auto, auto, auto) { return 0.0f; });
  const StackGeometry& g = volume.geometry;
  // Some platforms turn a wheel with Shift held into a horizontal move, so the line arrives in x
  // with nothing in y and still has to count.
  ui::WheelEvent sideways = lines(0);
  sideways.delta = {1, 0};
  sideways.modifiers.shift = true;
  // Two moves of 20 points make 40 / 35 = 1.14 slices: one step, with 0.14 kept. Turning back
  // drops the old 0.14 before adding -10 / 35; keeping it would leave about -0.15. At the last
  // slice the unused lines are thrown away, so turning back responds at once.
  const struct {
    const char* what;
    std::vector<ui::WheelEvent> events;
    float remainder_before;
    float z_before;
    float z_after;
    float remainder_after;
  } cases[] = {
      {"two touchpad moves step once", {points(20), points(20)}, 0, 1, 2, 40.0f / 35 - 1},
      {"a reversal drops the remainder", {points(-10)}, 0.14f, 2, 2, -10.0f / 35},
      {"lines step one slice each", {lines(2)}, 0, 1, 3, 0},
      {"negative lines step back", {lines(-1)}, 0, 1, 0, 0},
      {"the last slice stays", {lines(3)}, 0, 3, 4, 0},
      {"Shift turned sideways by the platform", {sideways}, 0, 1, 2, 0},
  };
  for (const auto& c : cases) {
    float remainder = c.remainder_before;
    Vec3 cursor{1, 1, c.z_before};
    bool changed = false;
    // The remainder, the cursor and the changed flag are all updated in place. The flag has to
    // stay off when the cursor did not move.
    scroll_pane_slices(c.events, remainder, cursor, {0, 0, 1}, 1, g, true, changed);
    EXPECT_FLOAT_EQ(cursor.z, c.z_after) << c.what;
    EXPECT_NEAR(remainder, c.remainder_after, 1e-5) << c.what;
    EXPECT_EQ(changed, c.z_after != c.z_before) << c.what;
  }

  // A plane whose slices lie zero millimetres apart ends at once however far the wheel turned.
  float remainder = 0;
  Vec3 cursor{1, 1, 2};
  bool changed = false;
  // Three thousand million lines do not fit in 32 bits, and with a spacing of zero no step would
  // reach the edge, so a loop over the steps must stop at the first one that moves nothing.
  const ui::WheelEvent huge[] = {lines(3e9f)};
  scroll_pane_slices(huge, remainder, cursor, {0, 0, 1}, 0, g, true, changed);
  EXPECT_EQ(cursor.z, 2);
  EXPECT_FALSE(changed);
}

TEST_F(PaneInputTest, WheelZoomsWithinLimitsOrStepsSlicesByMode) {
  // 40 points at 0.008 each give the factor exp(0.32) = 1.38. From 15 that would be about 20.7, so
  // the second turn ends at the limit of 16.
  const auto result = run(hovered(), {points(40)});
  EXPECT_NEAR(ws.main.zoom, std::exp(0.32f), 1e-5);
  EXPECT_TRUE(result.zoomed);
  ws.main.zoom = 15;
  run(hovered(), {points(40)});
  EXPECT_EQ(ws.main.zoom, 16);

  ws.main.zoom = 1;
  // Shift swaps the two meanings of the wheel, whichever of them the pane has as its default; this
  // pair of runs checks both directions.
  const auto stepped = run(hovered(), {lines(1)}, true);
  EXPECT_EQ(ws.main.zoom, 1) << "Shift turns the zooming wheel into slice steps";
  EXPECT_EQ(ws.main.cursor.z, 2);
  EXPECT_TRUE(stepped.changed);
  run(hovered(), {lines(1)}, true, false);
  EXPECT_GT(ws.main.zoom, 1) << "and the stepping wheel into zoom";

  run(hovered(false), {lines(1)}, false, false);
  EXPECT_EQ(ws.main.cursor.z, 2) << "only over the pane";

  ws.mode = WorkstationMode::ThreeD;
  ws.zoom_3d = 7;
  // In 3D there are no slices to step, so the wheel zooms although wheel_zooms is off. The 3D zoom
  // has limits of its own, 0.25 and 8.
  run(hovered(), {points(400)}, false, false);
  EXPECT_EQ(ws.zoom_3d, 8);
  run(hovered(), {points(-4000)});
  EXPECT_EQ(ws.zoom_3d, 0.25f);
}

TEST_F(PaneInputTest, DragsPanWindowAndTurnTheCamera) {
  ui::Response right = dragged(ui::PointerButton::Secondary, {100, 0});
  run(right);
  // The change grows with the width: 400 + 100 × 0.008 × 400 = 720. For widths under 1 the factor
  // uses 1, so 0.5 becomes 0.5 + 0.8 = 1.3 and a very narrow window can still be widened.
  EXPECT_NEAR(ws.main.window.width, 720, 1e-3);
  ws.main.window.width = 0.5f;
  run(right);
  EXPECT_NEAR(ws.main.window.width, 1.3f, 1e-5);
  right.drag_delta = {0, 10};
  run(right);
  EXPECT_NEAR(ws.main.window.center, 10 * 1.3f * 0.008f, 1e-6) << "dragging down raises the centre";

  const ui::Response middle = dragged(ui::PointerButton::Middle, {20, -10});
  // Copied because `run` overwrites the view. Panning leaves the scale alone, so the earlier one
  // serves for the expected values.
  const auto before = view;
  run(middle);
  // The pan moves against the pointer, which makes the picture follow it: 20 points to the right
  // take 20 / scale millimetres off x.
  EXPECT_NEAR(ws.main.pan.x, -20 / before.scale, 1e-5);
  EXPECT_NEAR(ws.main.pan.y, 10 / before.scale, 1e-5);

  ws.mode = WorkstationMode::ThreeD;
  const ui::Response primary = dragged(ui::PointerButton::Primary, {10, 1e6f});
  const float yaw = ws.yaw;
  run(primary);
  EXPECT_NEAR(ws.yaw, yaw + 0.1f, 1e-6);
  // The pitch stops just short of π / 2, where the camera would look straight along the vertical
  // axis. The yaw has no such stop here and adds 0.01 per point.
  EXPECT_EQ(ws.pitch, 1.55f);
}

TEST_F(PaneInputTest, EllipseDragMeasuresOnTheScreenAxesAndTakesTheMeanAtTheEnd) {
  ws.tool = MeasureTool::EllipseRoi;
  // An empty frame fills in the view that the point conversions below depend on.
  run(ui::Response{});
  const ImVec2 from = screen({10, 10, 1});
  const ImVec2 to = screen({30, 50, 1});
  const auto started = run(drag_started(from, to));
  EXPECT_TRUE(started.measurement_changed);
  const auto* ellipse = std::get_if<RoiEllipse>(&ws.main.measurement);
  ASSERT_NE(ellipse, nullptr);
  // The drag runs between opposite corners of the box around the ellipse: x from 10 to 30 gives
  // radius 10 and centre 20, y from 10 to 50 gives radius 20 and centre 30.
  EXPECT_NEAR(ellipse->rx, 10, 1e-3);
  EXPECT_NEAR(ellipse->ry, 20, 1e-3);
  EXPECT_NEAR(ellipse->center.x, 20, 1e-3);
  EXPECT_NEAR(ellipse->center.y, 30, 1e-3);
  // The mean is left out while the drag goes on and worked out when it stops.
  EXPECT_FALSE(ws.main.roi_mean);

  run(drag_stopped(to));
  ASSERT_TRUE(ws.main.roi_mean);
  // The values are i + j and the ellipse is symmetric about (20, 30), so the mean is close to 20 +
  // 30. The tolerance allows for voxels cut by the edge.
  EXPECT_NEAR(*ws.main.roi_mean, 50, 0.5);
  EXPECT_FALSE(ws.main.measure_start);
}

TEST_F(PaneInputTest, ToolsIgnorePointsOutsideAndUncalibratedVolumes) {
  ws.tool = MeasureTool::Length;
  run(ui::Response{});
  const ImVec2 outside = screen({-20, 10, 1});
  // The drag ends inside the volume, so it is the press point that decides.
  run(drag_started(outside, screen({30, 30, 1})));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ws.main.measurement))
      << "a drag from outside draws nothing";

  ws.tool = MeasureTool::Locate;
  const Vec3 cursor = ws.main.cursor;
  run(clicked(outside));
  EXPECT_EQ(ws.main.cursor, cursor);
  ws.main.outside_coverage = true;
  // A click inside moves the cursor and also clears the outside mark, since the pane now has a
  // position of its own.
  const auto located = run(clicked(screen({5, 6, 1})));
  EXPECT_NEAR(ws.main.cursor.x, 5, 1e-3);
  EXPECT_NEAR(ws.main.cursor.y, 6, 1e-3);
  EXPECT_FALSE(ws.main.outside_coverage);
  EXPECT_TRUE(located.changed);

  ws.main.volume = PaneVolume{std::make_shared<const DicomVolume>(uncalibrated_volume()), nullptr};
  ws.tool = MeasureTool::Length;
  // A drag between two points inside the volume still draws nothing, because lengths in
  // millimetres need a known pixel spacing.
  run(drag_started(screen({10, 10, 1}), screen({30, 30, 1})));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ws.main.measurement));
}

TEST(EllipseOutlinePointsTest, ClosesAfterSixtyFourSteps) {
  // A pane of 200 × 100 at two points per millimetre with the origin in the middle, so a patient
  // point (x, y) lands at (100 + 2x, 50 + 2y).
  const PaneView view{{{0, 0}, {200, 100}}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 2};
  const RoiEllipse ellipse{.rx = 10, .ry = 5, .center = {3, 0, 0}, .u = {1, 0, 0}, .v = {0, 1, 0}};
  const auto points = ellipse_outline_points(view, ellipse, 0, 64);
  // 64 steps need 65 points, the last of them back on the first, so that the line closes. Point 16
  // is a quarter turn, where the ellipse reaches its full `v` radius.
  ASSERT_EQ(points.size(), 65u);
  EXPECT_NEAR(points[0].x, 100 + 2 * 13, 1e-4);
  EXPECT_NEAR(points[0].y, 50, 1e-4);
  EXPECT_NEAR(points[16].x, 100 + 2 * 3, 1e-4);
  EXPECT_NEAR(points[16].y, 50 + 2 * 5, 1e-4);
  EXPECT_NEAR(points[64].x, points[0].x, 1e-3);
  EXPECT_NEAR(points[64].y, points[0].y, 1e-3);
}

}  // namespace
}  // namespace corvane::workstation
