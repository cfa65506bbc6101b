// The pane view's rules without a window: cell layouts by mode and size, the view's scale and centre, the
// reslicing record, orientation letters, slice numbers, status lines and badge texts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "workstation/navigation.h"
#include "workstation/pane_view.h"
#include "workstation/stack_fixtures.h"
#include "workstation/workstation_fixtures.h"

namespace corvane::workstation {
namespace {

// Checks the functions that turn workstation state into what a pane shows: its cell, its view, its
// reslicing record and its texts. The tests build a Workstation by hand, change a few fields and
// compare results. The volume tests share a fixture whose voxel values are linear in the indices,
// so an expected reading can be worked out from the cursor position. Plane axes are taken from the
// workstation again after a mode change, because they are derived from its settings at the time of
// the call.
struct CellCase {
  const char* what;
  ImVec2 area;
  std::size_t cells;
  std::vector<ui::Rect> expected;
};

// Neighbouring cells are 4 points apart. In the first case the inner area is 992 × 592: the large
// pane takes 0.54 of the 988 points left after the gap, and the two stacked panes take (592 - 4) /
// 2 = 294 points each.
TEST(PaneCellRectsTest, LaysOutEachModeBySize) {
  const std::vector<CellCase> cases = {
      {"large pane beside two stacked",
       {1000, 600},
       3,
       {{{4, 4}, {4 + 0.54f * 988, 596}},
        {{4 + 0.54f * 988 + 4, 4}, {996, 4 + 294}},
        {{4 + 0.54f * 988 + 4, 4 + 298}, {996, 4 + 298 + 294}}}},
      {"very wide: one row",
       {2000, 600},
       3,
       {{{4, 4}, {4 + 1996.0f / 3 - 4, 596}},
        {{4 + 1996.0f / 3, 4}, {4 + 2 * 1996.0f / 3 - 4, 596}},
        {{4 + 2 * 1996.0f / 3, 4}, {4 + 1996.0f - 4, 596}}}},
      {"narrow and tall: one column",
       {400, 904},
       2,
       {{{4, 4}, {396, 4 + 446}}, {{4, 4 + 450}, {396, 4 + 450 + 446}}}},
      {"narrow but wide: one row", {604, 404}, 2, {{{4, 4}, {300, 400}}, {{304, 4}, {600, 400}}}},
      {"two by two",
       {804, 604},
       4,
       {{{4, 4}, {400, 300}}, {{404, 4}, {800, 300}}, {{4, 304}, {400, 600}}, {{404, 304}, {800, 600}}}},
  };
  for (const CellCase& c : cases) {
    // The 4-point margin is taken off before the layout, so expected cells start at 4 and end 4
    // short of the area.
    const ui::Rect inner = ui::Rect{{0, 0}, c.area}.shrink(4);
    const std::vector<ui::Rect> rects = pane_cell_rects(inner, c.cells);
    // Must stop the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(rects.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_NEAR(rects[i].min.x, c.expected[i].min.x, 1e-3) << c.what << " cell " << i;
      EXPECT_NEAR(rects[i].min.y, c.expected[i].min.y, 1e-3) << c.what << " cell " << i;
      EXPECT_NEAR(rects[i].max.x, c.expected[i].max.x, 1e-3) << c.what << " cell " << i;
      EXPECT_NEAR(rects[i].max.y, c.expected[i].max.y, 1e-3) << c.what << " cell " << i;
    }
  }
}

TEST(PaneCountTest, ThreeComparisonPanesTakeFourCellsAndAFailedReconstructionOne) {
  Workstation ws;
  ws.mode = WorkstationMode::Compare;
  // The main pane counts as well, so two comparison slots make three panes. Slots count even while
  // empty.
  ws.comparison_panes.resize(2);
  EXPECT_EQ(workstation_pane_count(ws), (PaneCount{3, 4}));
  ws.comparison_panes.resize(1);
  EXPECT_EQ(workstation_pane_count(ws), (PaneCount{2, 2}));
  // The comparison slot stays in place here: reconstruction mode must ignore it and report its own
  // three planes.
  ws.mode = WorkstationMode::Mpr;
  EXPECT_EQ(workstation_pane_count(ws), (PaneCount{3, 3}));
  auto volume = testing::made_volume(2, 2, 2, [](auto, auto, auto) { return 0.0f; });
  // Set before the volume moves into a pointer to const, after which it can no longer be changed.
  volume.reconstruction_error.emplace(LocalizedText::verbatim("uneven"));
  ws.main.volume = PaneVolume{std::make_shared<const DicomVolume>(std::move(volume)), nullptr};
  EXPECT_EQ(workstation_pane_count(ws), (PaneCount{1, 1}));
  ws.mode = WorkstationMode::ThreeD;
  EXPECT_EQ(workstation_pane_count(ws), (PaneCount{1, 1}));
}

// Patient x grows towards the left, so a direction of +x gives R, the side it comes from. Ties go
// to the later axis: (0.7, 0.7, 0) is decided by y and gives A, and (-0.5, 0.5, -0.5) by z and
// gives S.
TEST(OrientationLetterTest, NamesTheEdgeOppositeTheLargestComponent) {
  const struct {
    Vec3 direction;
    char letter;
  } cases[] = {
      {{1, 0, 0}, 'R'}, {{-1, 0, 0}, 'L'}, {{0, 1, 0}, 'A'},       {{0, -1, 0}, 'P'},
      {{0, 0, 1}, 'I'}, {{0, 0, -1}, 'S'}, {{0.7f, 0.7f, 0}, 'A'}, {{-0.5f, 0.5f, -0.5f}, 'S'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orientation_letter(c.direction), c.letter)
        << c.direction.x << "," << c.direction.y << "," << c.direction.z;
  }
}

class PaneViewTest : public ::testing::Test {
 protected:
  // 20 × 10 × 40 voxels of 0.5 mm: 10 × 5 × 20 mm; values 100 k + 10 j + i.
  void SetUp() override {
    auto index = testing::made_index({{testing::even_stack(40)}});
    ws.index = index;
    auto volume = testing::made_volume(
        20, 10, 40, [](auto i, auto j, auto k) { return static_cast<float>(100 * k + 10 * j + i); }, 0.5f);
    volume.units = "HU";
    ws.main.volume = PaneVolume{std::make_shared<const DicomVolume>(std::move(volume)), nullptr};
    // geometry() reads through the main pane's volume, so the cursor can only be placed once that
    // volume is set.
    ws.main.cursor = volume_center(geometry());
  }
  // The reference points into the pane's current volume; a test that replaces the volume must
  // fetch it again.
  const StackGeometry& geometry() const { return ws.main.volume->volume->geometry; }
  PlaneAxes axes(std::uint64_t view) const { return plane_axes(plane_settings(ws), view, geometry()); }

  Workstation ws;
};

// The in-plane part of the centre comes from the volume centre plus the pan, and the depth from
// the cursor. So the cursor's 1 mm shifts in x and y leave no trace, nor does the pan's 5 mm in z.
TEST_F(PaneViewTest, FitsTheVolumeAndCentresOnTheCursorPlanePlusPan) {
  const ui::Rect rect{{100, 50}, {300, 250}};
  ws.main.zoom = 2;
  ws.main.cursor = volume_center(geometry()) + Vec3{1, 1, 3};
  ws.main.pan = {2, -1, 5};
  const PaneView view = make_pane_view(ws, ws.main, rect, axes(0));
  // Axial: 10 mm across and 5 mm down in 200 × 200 points; the width decides.
  EXPECT_NEAR(view.scale, 0.94f * 20 * 2, 1e-4);
  const Vec3 c = volume_center(geometry());
  EXPECT_NEAR(view.center.x, c.x + 2, 1e-5);
  EXPECT_NEAR(view.center.y, c.y - 1, 1e-5);
  EXPECT_NEAR(view.center.z, c.z + 3, 1e-5);
  // The point takes the view's own depth because a screen position carries none; only points on
  // the plane can survive the round trip.
  const Vec3 p{1, 2, view.center.z};
  const Vec3 back = pane_patient_point(view, pane_screen_point(view, p));
  EXPECT_NEAR(back.x, p.x, 1e-4);
  EXPECT_NEAR(back.y, p.y, 1e-4);
  EXPECT_NEAR(back.z, p.z, 1e-4);
  EXPECT_NEAR(pane_slice_spacing(geometry(), axes(0)), 0.5f, 1e-6);

  // The 3D camera looks at the volume centre itself: cursor and pan are still set from above, yet
  // neither may move it.
  ws.mode = WorkstationMode::ThreeD;
  ws.zoom_3d = 0.5f;
  const PaneView camera = make_pane_view(ws, ws.main, rect, axes(0));
  EXPECT_EQ(camera.center, c);
}

TEST_F(PaneViewTest, FillsTheReslicingRecordInVoxels) {
  const ui::Rect rect{{0, 0}, {200, 100}};
  ws.slab = 3;
  ws.clip = 0.75f;
  ws.projection = ProjectionMode::Mip;
  const PlaneAxes a = axes(0);
  const PaneView view = make_pane_view(ws, ws.main, rect, a);
  ws.main.window = {40, 400};
  const ResliceParams p = pane_reslice_params(ws, ws.main, view, a, 0.5f);
  // Voxel coordinates count from voxel centres, so the middle of 20 columns is (20 - 1) / 2 = 9.5,
  // and of 40 slices 19.5.
  EXPECT_NEAR(p.origin[0], 9.5f, 1e-4);
  EXPECT_NEAR(p.origin[2], 19.5f, 1e-4);
  // 10 × 5 mm fitted into 200 × 100 points: 18.8 points per millimetre, two voxels per millimetre.
  EXPECT_NEAR(p.horizontal[0], 2 * 200 / 18.8f, 1e-3);
  EXPECT_NEAR(p.horizontal[3], 2, 1e-6);
  EXPECT_NEAR(p.vertical[1], 2 * 100 / 18.8f, 1e-3);
  EXPECT_NEAR(p.ray[2], 2, 1e-6);
  EXPECT_EQ(p.draw[0], 1.0f);
  EXPECT_EQ(p.draw[1], 3.0f);
  // The clip is a fraction of the volume's 20 mm depth but is stored in millimetres from the
  // centre: (0.75 - 0.5) × 20 = 5.
  EXPECT_NEAR(p.draw[2], 0.25f * 20, 1e-5);
  EXPECT_EQ(p.window[0], 40.0f);
  EXPECT_EQ(p.window[1], 400.0f);

  ws.mode = WorkstationMode::Compare;
  EXPECT_EQ(pane_reslice_params(ws, ws.main, view, axes(0), 0.5f).draw[0], 0.0f)
      << "native planes: one sample";
  // The projection is still the maximum, but 3D mode overrides it, and with the surface off the
  // record asks for volume rendering.
  ws.mode = WorkstationMode::ThreeD;
  ws.surface = false;
  EXPECT_EQ(pane_reslice_params(ws, ws.main, view, axes(0), 0.5f).draw[0], 5.0f);
}

TEST_F(PaneViewTest, StatusLineByFlagsAndSliceNumber) {
  const StackGeometry& g = geometry();
  // Numbers are one-based and go to the nearest slice: index 11.5 rounds up to 12 and shows as 13,
  // while -0.3 rounds to 0 and shows as 1.
  EXPECT_EQ(native_slice_number(g, voxel_to_patient(g, {0, 0, 11.5f})), 13u);
  EXPECT_EQ(native_slice_number(g, voxel_to_patient(g, {0, 0, -0.3f})), 1u);

  // Voxel (3, 2, 5) holds 100 × 5 + 10 × 2 + 3 = 523, and its slice index 5 shows as 6 of 40 in
  // comparison mode.
  ws.main.cursor = voxel_to_patient(g, {3, 2, 5});
  EXPECT_EQ(pane_status_text(ws, ws.main, axes(0), true), "523.0 HU");
  ws.mode = WorkstationMode::Compare;
  ws.main.no_shared_frame = true;
  EXPECT_EQ(pane_status_text(ws, ws.main, axes(0), true), "6/40   523.0 HU · Unlinked");
  // Both flags are now set: the coverage message replaces the unlinked one and the value as well.
  ws.main.outside_coverage = true;
  EXPECT_EQ(pane_status_text(ws, ws.main, axes(0), false), "6/40   超出对侧扫描范围 · 独立浏览");
}

TEST_F(PaneViewTest, StatusLineSaysWhatStopsMeasuring) {
  auto volume = testing::made_volume(
      20, 10, 40, [](auto i, auto j, auto k) { return static_cast<float>(100 * k + 10 * j + i); }, 0.5f);
  volume.units = "HU";
  volume.geometry.calibrated = false;
  ws.main.volume = PaneVolume{std::make_shared<const DicomVolume>(std::move(volume)), nullptr};
  // The cursor is at voxel (9.5, 4.5, 19.5), between samples. Interpolating the linear values
  // gives 1950 + 45 + 9.5 = 2004.5.
  EXPECT_EQ(pane_status_text(ws, ws.main, axes(0), true), "2004.5 HU");
  // Missing calibration matters only once a measuring tool is chosen; then the warning takes the
  // place of the value.
  ws.tool = MeasureTool::Length;
  EXPECT_EQ(pane_status_text(ws, ws.main, axes(0), true), "Missing measurement calibration");
  PlaneAxes without = axes(0);
  // Without geometry neither value nor warning is shown, though the length tool is still active.
  // The slice number remains: index 19.5 rounds to 20 and shows as 21.
  without.without_geometry = true;
  without.native = true;
  EXPECT_EQ(pane_status_text(ws, ws.main, without, true), "21/40   ");
}

TEST(PaneBadgeTextTest, NamesTheSeriesAndItsStack) {
  dicom::DicomStack first = testing::even_stack(4);
  first.label = LocalizedText::localized("时相 1", "Phase 1");
  auto index = testing::made_index({{testing::even_stack(4)}, {std::move(first), testing::even_stack(4)}});
  // The scan is copied so that the series number can be removed before the workstation receives
  // it.
  auto scan = std::make_shared<dicom::DicomScan>(*index);
  scan->studies[0].series[0].series_number.reset();
  Workstation ws;
  ws.index = scan;
  ws.comparison_panes.resize(2);
  ws.comparison_panes[0].emplace();
  // Study 0, series 1, stack 0. That series holds two stacks, so the badge needs the stack's label
  // to tell them apart.
  ws.comparison_panes[0]->stack = {0, 1, 0};
  EXPECT_EQ(pane_badge_text(ws, 0, true), "— · series 0");
  EXPECT_EQ(pane_badge_text(ws, 1, true), "2 · series 1 · Phase 1");
  EXPECT_EQ(pane_badge_text(ws, 1, false), "2 · series 1 · 时相 1");
  // Pane 0 is the main pane and pane n is comparison slot n - 1, so pane 2 is the slot left empty.
  EXPECT_EQ(pane_badge_text(ws, 2, true), "Choose series");
  EXPECT_EQ(pane_badge_text(ws, 2, false), "选择对照序列");
}

}  // namespace
}  // namespace corvane::workstation
