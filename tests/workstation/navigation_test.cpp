// Plane orientation, slice moves on native and oblique planes, pane linking, the keys and the value text,
// on workstations whose panes hold volumes built here without jobs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "workstation/keys.h"
#include "workstation/navigation.h"
#include "workstation/series_choice.h"
#include "workstation/workstation_fixtures.h"

namespace corvane::workstation {
namespace {

using testing::axial_stack;
using testing::even_stack;
using testing::made_index;

// Compares component by component with an absolute tolerance of 1e-4, which lets the rounding of
// sines, cosines and float steps pass. The text names the table row or step when a component is
// off.
void expect_near(Vec3 a, Vec3 b, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// A workstation over `index` whose pane k shows the stack at `address`, with the volume of ramp frames
// and the cursor at its centre.
void show(Workstation& ws, std::uint64_t k, StackAddress address, std::optional<std::string> units = {}) {
  // The result is dereferenced unchecked, so the address has to exist in the index given to
  // workstation_over.
  const dicom::DicomStack& stack = *find_stack(*ws.index, address);
  // The units are captured by value and written over whatever ramp_frames sets, so a call without
  // units gives frames with no rescale type. The linking and value text tests below depend on that
  // difference.
  testing::FakeFrameSource source([units](const dicom::FrameRecord& record) {
    auto frame = testing::ramp_frames()(record);
    frame->rescale_type = units;
    return frame;
  });
  const std::atomic<bool> no{false};
  auto volume = assemble_volume(stack, no, source);
  WorkstationPane pane;
  pane.stack = address;
  // The centre is taken from the geometry before the next statement moves the volume away; the
  // other order would read a moved-from object.
  pane.cursor = volume_center(volume->geometry);
  // The second member stays null because nothing here draws, so no textures are needed.
  pane.volume = PaneVolume{std::make_shared<const DicomVolume>(std::move(*volume)), nullptr};
  if (k == 0) {
    ws.main = std::move(pane);
  } else {
    // Pane k lives in slot k - 1, since pane 0 is the main one. Taking the maximum means that
    // showing pane 1 again does not cut off pane 2, while showing pane 2 first leaves slot 0
    // empty.
    ws.comparison_panes.resize(std::max<std::size_t>(ws.comparison_panes.size(), k));
    ws.comparison_panes[k - 1] = std::move(pane);
  }
}

// Leaves the panes at their defaults. Call show afterwards, because it looks its stack up in the
// index stored here.
Workstation workstation_over(std::shared_ptr<const dicom::DicomScan> index, WorkstationMode mode) {
  Workstation ws;
  ws.index = std::move(index);
  ws.mode = mode;
  return ws;
}

// Runs plane_axes over a table of settings, view numbers and geometries, and checks the three
// directions together with the three flags that say where they came from.
TEST(PlaneAxesTest, OrientsFixedObliqueNativeAndCameraPlanes) {
  StackGeometry valid;
  valid.valid = true;
  // The axes have lengths 2 and 3 on purpose: the native rows of the table expect unit vectors, so
  // they fail if the stack's axes are passed on without being normalised.
  valid.row_axis = {0, 2, 0};
  valid.column_axis = {0, 0, -3};
  // Same axes with the valid flag off, so a native result differs from the valid one only through
  // that flag.
  StackGeometry native = valid;
  native.valid = false;
  struct Case {
    const char* name;
    PlaneSettings settings;
    std::uint64_t view;
    const StackGeometry* geometry;
    Vec3 horizontal, vertical, normal;
    bool is_native, without_geometry, camera;
  };
  // In each row the normal is horizontal × vertical; for the native rows (0, 1, 0) × (0, 0, -1) =
  // (-1, 0, 0). Rotating the axial plane by 90 turns horizontal into the old vertical and keeps
  // the normal, while tilting by 90 keeps horizontal and turns the normal to minus the old
  // vertical. Comparison is native by choice, so without_geometry stays false there. MPR and 3D
  // fall back to native planes when the geometry is not valid, and then set it.
  const Case cases[] = {
      {"axial", {}, 0, &valid, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, false, false, false},
      {"coronal", {}, 1, &valid, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, false, false, false},
      {"sagittal", {}, 7, &valid, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, false, false, false},
      {"axial rotated 90",
       {.rotation = 90},
       0,
       &valid,
       {0, 1, 0},
       {-1, 0, 0},
       {0, 0, 1},
       false,
       false,
       false},
      {"axial tilted 90", {.tilt = 90}, 0, &valid, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, false, false, false},
      {"compare",
       {.mode = WorkstationMode::Compare},
       0,
       &valid,
       {0, 1, 0},
       {0, 0, -1},
       {-1, 0, 0},
       true,
       false,
       false},
      {"MPR without geometry", {}, 1, &native, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, true, true, false},
      {"camera",
       {.mode = WorkstationMode::ThreeD},
       0,
       &valid,
       {1, 0, 0},
       {0, 0, -1},
       {0, 1, 0},
       false,
       false,
       true},
      {"camera turned",
       {.yaw = static_cast<float>(M_PI / 2), .mode = WorkstationMode::ThreeD},
       0,
       &valid,
       {0, 1, 0},
       {0, 0, -1},
       {-1, 0, 0},
       false,
       false,
       true},
      {"3D without geometry",
       {.mode = WorkstationMode::ThreeD},
       0,
       &native,
       {0, 1, 0},
       {0, 0, -1},
       {-1, 0, 0},
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    const PlaneAxes axes = plane_axes(c.settings, c.view, *c.geometry);
    expect_near(axes.horizontal, c.horizontal, c.name);
    expect_near(axes.vertical, c.vertical, c.name);
    expect_near(axes.normal, c.normal, c.name);
    EXPECT_EQ(axes.native, c.is_native) << c.name;
    EXPECT_EQ(axes.without_geometry, c.without_geometry) << c.name;
    EXPECT_EQ(axes.camera, c.camera) << c.name;
  }
}

// Walks one cursor through a stack of five slices 2 mm apart. The steps build on each other, so
// each expected index depends on the move before it.
TEST(SliceNavigationTest, NativePlanesLandOnSlicesAndWrap) {
  Workstation ws = workstation_over(made_index({{even_stack(5, 2.0, 6, 6)}}), WorkstationMode::Compare);
  show(ws, 0, {0, 0, 0});
  // z 4.4 is 2.2 slice spacings from the first slice, so the nearest slice is 2, although the
  // cursor is 0.4 mm away from it.
  ws.main.cursor = {1.25f, 3.5f, 4.4f};
  EXPECT_EQ(current_slice_index(ws), (SlicePosition{2, 5}));
  // The cursor already counts as being on slice 2, so asking for that slice reports no move.
  EXPECT_FALSE(go_to_slice(ws, 2));
  EXPECT_TRUE(go_to_slice(ws, 4));
  // Slice 4 lies at 4 × 2 mm = 8; x and y keep their values because the move runs along the normal
  // only.
  EXPECT_EQ(ws.main.cursor, (Vec3{1.25f, 3.5f, 8}));
  // Without wrapping, a step past the last slice is refused; with it, 4 + 1 becomes 5 mod 5 = 0.
  EXPECT_FALSE(step_slice(ws, 1, false));
  EXPECT_TRUE(step_slice(ws, 1, true));
  EXPECT_EQ(current_slice_index(ws), (SlicePosition{0, 5}));
  EXPECT_TRUE(step_slice(ws, -1, true));
  EXPECT_EQ(current_slice_index(ws), (SlicePosition{4, 5}));
  // The smallest 32-bit value has no positive counterpart of the same width, so a step that
  // negated it in 32 bits would overflow.
  EXPECT_TRUE(step_slice(ws, std::numeric_limits<std::int32_t>::min(), true));
  // 4 - 2^31 mod 5 = 4 - 3.
  EXPECT_EQ(current_slice_index(ws), (SlicePosition{1, 5}));

  // The 3D mode has no slice plane: there is no index to report, and even a wrapping step is
  // refused.
  ws.mode = WorkstationMode::ThreeD;
  EXPECT_FALSE(current_slice_index(ws));
  EXPECT_FALSE(step_slice(ws, 1, true));
}

// Tests the index arithmetic alone, with indices, steps and counts at the ends of their types.
TEST(SliceNavigationTest, StepIndexStaysWithin64Bits) {
  struct Case {
    std::uint64_t index;
    std::int64_t delta;
    std::uint64_t count;
    bool wrap;
    std::optional<std::uint64_t> result;
  };
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The smallest delta is -2^63, and 2^63 mod 7 is 1, so from index 0 it wraps to 6. In the row
  // with kMax - 2 the plain sum would pass 64 bits; taking away one count of 2^64 - 1 leaves 2^63
  // - 3, which is the expected maximum minus 2. Without wrapping, 2 + 2 = 4 is still the last of
  // five and is allowed. A count of zero has no index to land on and gives nothing.
  const Case cases[] = {
      {0, -1, 5, true, 4},
      {4, 1, 5, true, 0},
      {4, 1, 5, false, std::nullopt},
      {2, 2, 5, false, 4},
      {0, std::numeric_limits<std::int64_t>::min(), 7, true, 6},
      {kMax - 1, 1, kMax, true, 0},
      {kMax - 2, std::numeric_limits<std::int64_t>::max(), kMax, true,
       std::numeric_limits<std::int64_t>::max() - 2},
      {0, 1, 0, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(step_index(c.index, c.delta, c.count, c.wrap), c.result) << c.index << " " << c.delta;
  }
}

TEST(SliceNavigationTest, ObliquePageDownMovesOneVoxelStepAlongTheNormal) {
  // Pixel spacing 0.5 mm between rows and 1 mm between columns, 2 mm slices.
  dicom::DicomStack stack = even_stack(10, 2.0, 16, 16);
  // The spacing has to be changed before made_index and show, because the volume's geometry is
  // assembled from these frames.
  for (auto& frame : stack.frames) {
    frame.patient_pixel_spacing = std::array<double, 2>{0.5, 1.0};
  }
  Workstation ws = workstation_over(made_index({{stack}}), WorkstationMode::Mpr);
  show(ws, 0, {0, 0, 0});
  // In MPR the active pane number picks the view, here the coronal one, while the cursor that
  // moves is still the main pane's. The axes below are therefore asked for with view 1.
  ws.active_pane = 1;
  ws.rotation = 30;
  const PlaneAxes axes = plane_axes(plane_settings(ws), 1, ws.main.volume->volume->geometry);
  // Expresses the normal in voxels per millimetre and inverts its length, which gives the
  // millimetres that cover one voxel unit along this slanted direction.
  const float step = 1 / length(apply(ws.main.volume->volume->geometry.patient_to_voxel, axes.normal));
  // Rotated by 30 degrees, the coronal normal has components of size 0.5 in x and 0.866 in y.
  // Divided by the spacings of 1 mm and 0.5 mm they become 0.5 and 1.732 voxels, whose squares are
  // 0.25 and 3. The step is about 0.555 mm.
  EXPECT_NEAR(step, 1 / std::sqrt(0.25f + 3.0f), 1e-5);

  const WorkstationKeys page_down{.next_slice = true};
  const auto before = current_slice_index(ws);
  // Asserted rather than expected, since the value is dereferenced below.
  ASSERT_TRUE(before);
  const Vec3 start = ws.main.cursor;
  handle_workstation_keys(ws, page_down);
  expect_near(ws.main.cursor, start + axes.normal * step, "one step");
  EXPECT_EQ(current_slice_index(ws)->index, before->index + 1);

  // Onwards until the box stops the line through the cursor; then nothing moves, and a wrap to layer 0
  // along that line is refused too.
  Vec3 last = ws.main.cursor;
  // A refused move leaves the cursor exactly where it was, so plain equality marks the end. The
  // bound of 1000 keeps a cursor that does not stop from hanging the test.
  int moves = 0;
  for (; moves < 1000; ++moves) {
    handle_workstation_keys(ws, page_down);
    if (ws.main.cursor == last) {
      break;
    }
    last = ws.main.cursor;
  }
  // Each step covers 1.732 / 1.803 = 0.96 voxel in y and the last row's centre lies 7.5 voxels
  // from the start, so more than three moves have to fit.
  EXPECT_GT(moves, 3);
  handle_workstation_keys(ws, page_down);
  EXPECT_EQ(ws.main.cursor, last);
  // Layers are still left here: the line through the cursor leaves the box before the layer count
  // runs out.
  EXPECT_LT(current_slice_index(ws)->index + 1, current_slice_index(ws)->count);
  const auto at_end = current_slice_index(ws);
  // Adding count - index brings the layer to count, which wraps to 0. The same line meets layer 0
  // outside the box, so the wrap does not help.
  EXPECT_FALSE(step_slice(ws, static_cast<std::int32_t>(at_end->count - at_end->index), true));
  EXPECT_EQ(ws.main.cursor, last);
}

// Goes through one life of the link: a first sync with one mappable and one foreign pane, a
// repeat, a recovery, a new failure, and a move started from the other pane. The state carries
// over from step to step.
TEST(PaneLinkingTest, FollowsTheSourceWhereThePanesAgree) {
  // Series 0 and 1 share a frame of reference, series 1 covering only z 0 to 2; series 2 has its own.
  dicom::DicomStack elsewhere = even_stack(4);
  // A different frame of reference means that equal coordinates do not name the same place, even
  // though the slices have the same form.
  for (auto& frame : elsewhere.frames) {
    frame.frame_of_reference = testing::shared_text("7.7");
  }
  Workstation ws = workstation_over(
      made_index({{even_stack(5)}, {axial_stack({0, 1, 2}, 8, 8)}, {elsewhere}}), WorkstationMode::Compare);
  show(ws, 0, {0, 0, 0});
  show(ws, 1, {0, 1, 0});
  // Only this pane has units, which is what keeps the window from being shared with it further
  // down.
  show(ws, 2, {0, 2, 0}, "HU");
  ws.links.window = true;
  ws.main.cursor = {1, 2, 1};
  ws.main.zoom = 3;
  ws.main.pan = {5, 0, 0};
  ws.main.window = {40, 80};
  const Vec3 elsewhere_cursor = ws.comparison_panes[1]->cursor;

  sync_linked_panes(ws, 0);
  // These references survive the later resizes because shrinking a vector, or growing it again
  // within its capacity, does not move the storage. The shrink to one slot destroys the element
  // behind `other`, so it may not be used after that.
  WorkstationPane& same = *ws.comparison_panes[0];
  WorkstationPane& other = *ws.comparison_panes[1];
  // z 1 lies within the series' range of 0 to 2, so the point is taken over unchanged. For the pan
  // below, the source offset (5, 0, 0) plus the difference of the centres gives (3, -2, 1).
  EXPECT_EQ(same.cursor, (Vec3{1, 2, 1}));
  EXPECT_FALSE(same.outside_coverage);
  EXPECT_EQ(same.zoom, 3.0f);
  // Pan keeps both views at one patient offset: the centres differ by (2, 2, -1).
  expect_near(same.pan, {5 + 1.5f - 3.5f, 1.5f - 3.5f, 2 - 1});
  // Neither pane has units, so their values count as comparable and the window is copied.
  EXPECT_EQ(same.window, (PaneWindow{40, 80}));
  // Without a shared frame the cursor and pan stay as they were. The zoom is a plain factor that
  // needs no common coordinates, so it follows anyway.
  EXPECT_TRUE(other.no_shared_frame);
  EXPECT_EQ(other.cursor, elsewhere_cursor);
  EXPECT_EQ(other.zoom, 3.0f);
  EXPECT_EQ(other.pan, (Vec3{}));
  EXPECT_NE(other.window, (PaneWindow{40, 80})) << "HU against no units";
  // This flag remembers the failure between syncs; the notice is raised when it turns on, not at
  // each sync that fails.
  EXPECT_TRUE(ws.unlinked);
  ASSERT_TRUE(ws.notice);
  EXPECT_EQ(ws.notice->kind, NoticeKind::Unlinked);

  // Still unmappable: no new notice. Beyond the other series' coverage: outside, cursor kept.
  ws.notice.reset();
  ws.main.cursor = {1, 2, 4};
  sync_linked_panes(ws, 0);
  EXPECT_FALSE(ws.notice);
  // Being beyond the coverage is kept apart from having no shared frame: the pane is marked and
  // its last valid cursor stays.
  EXPECT_TRUE(same.outside_coverage);
  EXPECT_EQ(same.cursor, (Vec3{1, 2, 1}));

  // Once every pane maps, the next failure raises the notice again.
  ws.comparison_panes.resize(1);
  sync_linked_panes(ws, 0);
  // Pane 1 is still outside its coverage at this point, yet that does not count as unlinked, so
  // the flag clears.
  EXPECT_FALSE(ws.unlinked);
  show(ws, 2, {0, 2, 0});
  sync_linked_panes(ws, 0);
  EXPECT_TRUE(ws.notice);

  // Moving a slice clears the pane's outside mark and links from it.
  ws.active_pane = 1;
  same.outside_coverage = true;
  // The active pane's cursor goes from z 1 to z 0, and the sync that follows runs from pane 1 to
  // the main pane, whose cursor had been at z 4.
  ASSERT_TRUE(go_to_slice(ws, 0));
  EXPECT_FALSE(same.outside_coverage);
  EXPECT_EQ(ws.main.cursor, (Vec3{1, 2, 0}));
}

TEST(PaneLinkingTest, NativeSliceVolumesShareNoPan) {
  dicom::DicomStack flat = even_stack(3);
  // Dropping the geometry of each frame leaves a volume that can only be shown as native slices,
  // with no patient positions to relate it to another pane.
  for (auto& frame : flat.frames) {
    frame.geometry.reset();
  }
  Workstation ws = workstation_over(made_index({{even_stack(3)}, {flat}}), WorkstationMode::Compare);
  show(ws, 0, {0, 0, 0});
  show(ws, 1, {0, 1, 0});
  ws.main.pan = {1, 1, 1};
  sync_linked_panes(ws, 0);
  // The source pan of (1, 1, 1) is in patient directions, which mean nothing for this pane, so its
  // pan stays zero.
  EXPECT_EQ(ws.comparison_panes[0]->pan, (Vec3{}));
  EXPECT_TRUE(ws.comparison_panes[0]->no_shared_frame);
}

TEST(WorkstationKeysTest, ReadsPlainAndAnyModifierKeys) {
  const KeyModifiers ctrl{.command = true}, alt{.alt = true}, shift{.shift = true};
  struct Case {
    const char* name;
    std::vector<KeyPress> presses;
    WorkstationKeys keys;
  };
  // Letters and plus act only without Ctrl or Alt, while Page Down and the arrows act with them.
  // Shift alone counts as plain. Equals zooms in just as plus does.
  const Case cases[] = {
      {"Ctrl+F ignored", {{Key::F, ctrl}}, {}},
      {"Alt+plus ignored", {{Key::Plus, alt}}, {}},
      {"Ctrl+Page Down acts", {{Key::PageDown, ctrl}}, {.next_slice = true}},
      {"Alt+Arrow Up acts", {{Key::ArrowUp, alt}}, {.previous_slice = true}},
      {"Shift+V is plain", {{Key::V, shift}}, {.tool_locate = true}},
      {"tools, equals and minus",
       {{Key::D, {}}, {Key::E, {}}, {Key::Equals, {}}, {Key::Minus, {}}, {Key::F, {}}},
       {.tool_length = true, .tool_ellipse = true, .reset = true, .zoom_in = true, .zoom_out = true}},
  };
  for (const Case& c : cases) {
    // Compares the whole key set, so a key that sets one flag too many fails as well.
    EXPECT_EQ(read_workstation_keys(c.presses), c.keys) << c.name;
  }
}

TEST(WorkstationKeysTest, AppliesToolsResetAndZoomByMode) {
  Workstation ws = workstation_over(made_index({{even_stack(3)}}), WorkstationMode::Mpr);
  show(ws, 0, {0, 0, 0});
  // When several tool keys arrive in one frame one of them wins: the ellipse before the length,
  // and the length before locating.
  handle_workstation_keys(ws, {.tool_locate = true, .tool_length = true, .tool_ellipse = true});
  EXPECT_EQ(ws.tool, MeasureTool::EllipseRoi);
  handle_workstation_keys(ws, {.tool_locate = true, .tool_length = true});
  EXPECT_EQ(ws.tool, MeasureTool::Length);

  ws.rotation = 20;
  ws.tilt = 5;
  ws.main.zoom = 15;
  ws.main.pan = {1, 2, 3};
  // The reset has to be applied before the zoom: 15 goes to 1 and then to 1.25. The other order
  // would end at 1.
  handle_workstation_keys(ws, {.reset = true, .zoom_in = true});
  EXPECT_EQ(ws.rotation, 0.0f);
  EXPECT_EQ(ws.tilt, 0.0f);
  EXPECT_EQ(ws.main.pan, (Vec3{}));
  EXPECT_EQ(ws.main.zoom, 1.25f);
  // Thirty more factors of 1.25 would pass 800, so the zoom ends at its upper limit of 16; the
  // loop after it runs down to the lower limit of 0.2.
  for (int i = 0; i < 30; ++i) {
    handle_workstation_keys(ws, {.zoom_in = true});
  }
  EXPECT_EQ(ws.main.zoom, 16.0f);
  for (int i = 0; i < 60; ++i) {
    handle_workstation_keys(ws, {.zoom_out = true});
  }
  EXPECT_EQ(ws.main.zoom, 0.2f);

  ws.mode = WorkstationMode::ThreeD;
  ws.yaw = 1;
  ws.clip = 0.5f;
  const Vec3 cursor = ws.main.cursor;
  // In 3D the tool and slice keys do nothing, and reset acts on the camera instead: yaw goes back
  // to -0.4 and the clip to 0. The zoom again comes after the reset, 1 × 0.8.
  handle_workstation_keys(ws, {.tool_locate = true, .next_slice = true, .reset = true, .zoom_out = true});
  EXPECT_EQ(ws.tool, MeasureTool::Length);
  EXPECT_EQ(ws.yaw, -0.4f);
  EXPECT_EQ(ws.clip, 0.0f);
  EXPECT_EQ(ws.zoom_3d, 0.8f);
  EXPECT_EQ(ws.main.cursor, cursor);
}

TEST(CursorValueTextTest, FormatsTheValueUnderTheCursor) {
  Workstation ws = workstation_over(made_index({{even_stack(3)}}), WorkstationMode::Mpr);
  show(ws, 0, {0, 0, 0});
  ws.main.cursor = {3, 2, 1};  // 100 + 20 + 3
  EXPECT_EQ(cursor_value_text(ws, true), "123.0 signal");
  EXPECT_EQ(cursor_value_text(ws, false), "123.0 信号");
  ws.main.cursor = {2.5f, 2, 1};
  // Halfway between the voxels 122 and 123, so the value is interpolated and not taken from the
  // nearest voxel.
  EXPECT_EQ(cursor_value_text(ws, true), "122.5 signal");
  // The mark alone suppresses the text, although the cursor still lies inside the volume.
  ws.main.outside_coverage = true;
  EXPECT_FALSE(cursor_value_text(ws, true));
  ws.main.outside_coverage = false;
  ws.mode = WorkstationMode::ThreeD;
  EXPECT_FALSE(cursor_value_text(ws, true));

  // Replaces the whole main pane, so its cursor and outside mark start afresh; only the mode has
  // to be set back.
  show(ws, 0, {0, 0, 0}, "HU");
  ws.mode = WorkstationMode::Mpr;
  // The stack has four rows, so y 4 is past the last one, while y 3 is still inside and reads 3 ×
  // 10.
  ws.main.cursor = {0, 4, 0};
  EXPECT_FALSE(cursor_value_text(ws, true)) << "outside";
  ws.main.cursor = {0, 3, 0};
  EXPECT_EQ(cursor_value_text(ws, true), "30.0 HU");

  // Native slices of a failed reconstruction show no value outside comparison mode.
  Workstation single = workstation_over(made_index({{even_stack(1)}}), WorkstationMode::Mpr);
  show(single, 0, {0, 0, 0});
  EXPECT_FALSE(cursor_value_text(single, true));
  // The same pane and cursor as before; only the mode decides whether the native value is shown.
  single.mode = WorkstationMode::Compare;
  EXPECT_TRUE(cursor_value_text(single, true));
}

// Asks which other stack in the study can be reconstructed or compared with the current one, for
// stacks that differ in slice count, in order and in being a reference.
TEST(SeriesChoiceTest, OffersComparisonAndTheLargestReconstructableStack) {
  dicom::DicomStack reference = even_stack(3);
  reference.reference = true;
  const auto index =
      made_index({{even_stack(1), even_stack(40)}, {even_stack(120), reference}, {even_stack(120)}});
  // The 120 slices of the next series beat the 40 in the current one. Of the two stacks with 120
  // the earlier is taken.
  EXPECT_EQ(find_reconstructable_series(*index, {0, 0, 0}), (StackAddress{0, 1, 0}));
  // The current stack is left out of the search, so the answer is the other stack of 120 slices.
  EXPECT_EQ(find_reconstructable_series(*index, {0, 1, 0}), (StackAddress{0, 2, 0}));
  EXPECT_TRUE(study_can_reconstruct(*index, {0, 0, 0}));
  // Starting from a reference stack both questions are answered with no, even though the study
  // holds usable series.
  EXPECT_FALSE(study_can_reconstruct(*index, {0, 1, 1}));
  EXPECT_TRUE(study_can_compare(*index, {0, 0, 0}));
  EXPECT_FALSE(study_can_compare(*index, {0, 1, 1}));

  const auto ties = made_index({{even_stack(60)}, {even_stack(60)}});
  EXPECT_EQ(find_reconstructable_series(*ties, {0, 0, 0}), (StackAddress{0, 1, 0}));
  // With equal slice counts the stack in the current series comes first, ahead of the one in the
  // next series.
  EXPECT_EQ(find_reconstructable_series(*made_index({{even_stack(2), even_stack(60)}, {even_stack(60)}}),
                                        {0, 0, 0}),
            (StackAddress{0, 0, 1}));

  const auto lonely = made_index({{even_stack(1)}});
  EXPECT_FALSE(find_reconstructable_series(*lonely, {0, 0, 0}));
  EXPECT_FALSE(study_can_reconstruct(*lonely, {0, 0, 0}));
  EXPECT_FALSE(study_can_compare(*lonely, {0, 0, 0}));
  // Comparison needs no reconstruction, so two stacks of a single slice are enough.
  EXPECT_TRUE(study_can_compare(*made_index({{even_stack(1)}, {even_stack(1)}}), {0, 0, 0}));
  dicom::DicomStack only_reference = even_stack(5);
  only_reference.reference = true;
  // A reference stack does not count as a partner, which leaves the single slice with nothing to
  // be compared with.
  EXPECT_FALSE(study_can_compare(*made_index({{even_stack(1), only_reference}}), {0, 0, 0}));
}

}  // namespace
}  // namespace corvane::workstation
