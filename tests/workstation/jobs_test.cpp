// Workstation state and jobs on real threads held by gates and counted by their repaint requests: opening,
// series redirection, replacing a building pane, failures reaching the pane, the cursor placement of new
// volumes, and the phase curve.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "dicom/pixels_fixtures.h"
#include "workstation/cine.h"
#include "workstation/jobs.h"
#include "workstation/navigation.h"
#include "workstation/workstation_fixtures.h"

namespace corvane::workstation {
namespace {

using testing::english;
using testing::even_stack;
using testing::JobHarness;
using testing::made_index;

// Runs volume and phase curve jobs on real threads and checks what reaches the workstation state.
// A test starts a job, waits until a given number of jobs have ended, and then polls; results are
// installed by poll_workstation_jobs, not by the worker. The count runs on for the life of a
// harness, so the awaited numbers rise within a test. Gating holds a build midway, which makes
// replacing a running job repeatable. load_error_text returns a pointer into one static string
// that the next call overwrites.
const char* load_error_text(const WorkstationPane& pane) {
  static std::string text;
  text = pane.load_error ? english(*pane.load_error) : "";
  return text.c_str();
}

TEST(WorkstationJobsTest, OpensWithItsInitialStateAndInstallsTheVolume) {
  JobHarness jobs;
  auto index = made_index({{even_stack(3)}});
  // The last argument is the frame to show first; it waits as the pending slice until a volume
  // exists to place the cursor in.
  Workstation ws = open_workstation(jobs.gpu, jobs.services(), index, {0, 0, 0}, 1);
  EXPECT_EQ(ws.mode, WorkstationMode::Mpr);
  EXPECT_EQ(ws.tool, MeasureTool::Locate);
  EXPECT_EQ(ws.projection, ProjectionMode::Mpr);
  EXPECT_TRUE(ws.pending_slice);
  EXPECT_EQ(ws.pending_slice_index, 1u);
  // One comparison slot exists from the start but holds no pane until a series is loaded into it.
  ASSERT_EQ(ws.comparison_panes.size(), 1u);
  EXPECT_FALSE(ws.comparison_panes[0]);
  EXPECT_FALSE(ws.notice);
  EXPECT_TRUE(ws.links.position && ws.links.zoom && ws.links.pan && !ws.links.window);
  EXPECT_EQ(ws.slab, 8.0f);
  EXPECT_EQ(ws.opacity, 0.08f);
  EXPECT_EQ(ws.yaw, -0.4f);
  EXPECT_EQ(ws.pitch, 0.1f);
  EXPECT_TRUE(ws.surface);
  EXPECT_TRUE(ws.main.job);
  EXPECT_EQ(ws.main.window, (PaneWindow{0, 1}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ws.main.measurement));

  ASSERT_TRUE(jobs.wait_ended(1));
  // The worker has ended, but the pane changes only in this call, which installs the volume,
  // clears the job and uses up the pending slice.
  poll_workstation_jobs(ws);
  ASSERT_TRUE(ws.main.volume) << load_error_text(ws.main);
  EXPECT_FALSE(ws.main.job);
  EXPECT_FALSE(ws.pending_slice);
  // The requested frame at the centre column and row.
  EXPECT_EQ(ws.main.cursor, (Vec3{1.5f, 1.5f, 1}));
  // The level comes from the voxels of the new volume, so it can be compared only after
  // installation.
  EXPECT_EQ(ws.threshold, default_volume_level(*ws.main.volume->volume));
  EXPECT_EQ(jobs.gpu->uploads, 1);
  EXPECT_EQ(jobs.gpu->last_brick_count, 1u);
}

TEST(WorkstationJobsTest, RedirectsAStackThatCannotBeReconstructed) {
  JobHarness jobs;
  // Series 0 has a single slice, which cannot form a volume, so opening it moves on to series 1
  // with three slices.
  Workstation ws = open_workstation(jobs.gpu, jobs.services(), made_index({{even_stack(1)}, {even_stack(3)}}),
                                    {0, 0, 0}, 5);
  EXPECT_EQ(ws.main.stack, (StackAddress{0, 1, 0}));
  ASSERT_TRUE(ws.notice);
  EXPECT_EQ(ws.notice->kind, NoticeKind::SwitchedSeries);
  // The requested frame 5 belonged to the first stack and means nothing in the other, so it is
  // dropped.
  EXPECT_FALSE(ws.pending_slice);
  // Keeps the stack that was asked for, not the one loaded in its place.
  EXPECT_EQ(ws.last_stack, (StackAddress{0, 0, 0}));

  // Nothing to switch to: loaded anyway, as native slices with the reason.
  Workstation alone =
      open_workstation(jobs.gpu, jobs.services(), made_index({{even_stack(1)}}), {0, 0, 0}, 0);
  EXPECT_EQ(alone.main.stack, (StackAddress{0, 0, 0}));
  EXPECT_FALSE(alone.notice);
  // Both workstations share the harness, so the build of the first one counts towards the two as
  // well.
  ASSERT_TRUE(jobs.wait_ended(2));
  poll_workstation_jobs(alone);
  ASSERT_TRUE(alone.main.volume);
  // The error sits inside an installed volume here: the pane has slices to show and also the
  // reason why they were not reconstructed.
  ASSERT_TRUE(alone.main.volume->volume->reconstruction_error);
  EXPECT_EQ(english(*alone.main.volume->volume->reconstruction_error), "At least two slices are required");
}

TEST(WorkstationJobsTest, AnUploadOverSeveralFramesInstallsWithItsLastSlice) {
  JobHarness jobs;
  jobs.gpu->slices_per_call = 2;
  Workstation ws = open_workstation(jobs.gpu, jobs.services(), made_index({{even_stack(5)}}), {0, 0, 0}, 4);
  ASSERT_TRUE(jobs.wait_ended(1));
  for (int frame = 0; frame < 2; ++frame) {
    poll_workstation_jobs(ws);
    EXPECT_FALSE(ws.main.volume) << frame;
    EXPECT_TRUE(ws.main.upload) << frame;
    EXPECT_TRUE(ws.pending_slice) << frame;
    // Each frame with slices left asks for the next.
    EXPECT_TRUE(jobs.wait_ended(2 + frame)) << frame;
  }
  poll_workstation_jobs(ws);
  ASSERT_TRUE(ws.main.volume) << load_error_text(ws.main);
  EXPECT_FALSE(ws.main.upload);
  EXPECT_FALSE(ws.pending_slice);
  EXPECT_EQ(ws.main.cursor.z, 4);
  EXPECT_EQ(ws.threshold, default_volume_level(*ws.main.volume->volume));
  EXPECT_EQ(jobs.gpu->uploads, 1);
}

TEST(WorkstationJobsTest, ReplacingABuildingPaneNeverInstallsTheOldResult) {
  JobHarness jobs;
  auto index = made_index({{even_stack(3)}, {even_stack(2)}, {even_stack(5)}});
  Workstation ws = open_workstation(jobs.gpu, jobs.services(), index, {0, 0, 0}, 0);
  ASSERT_TRUE(jobs.wait_ended(1));
  poll_workstation_jobs(ws);

  // The build of series 1 in comparison pane 1 waits before its second frame.
  jobs.gating->store(true);
  load_series_into_pane(ws, 1, {0, 1, 0});
  // Returns once the worker is held at the gate, so the replacement below surely meets a build in
  // progress.
  ASSERT_TRUE(jobs.gate->wait_for_waiting(1));
  // Taken now because the next load replaces the job in the pane, and its flag could no longer be
  // reached from there.
  const auto old_cancel = ws.comparison_panes[0]->job->cancel_flag();
  // Lets the new build pass freely, while the worker already waiting stays held until release.
  jobs.gating->store(false);
  load_series_into_pane(ws, 1, {0, 2, 0});
  EXPECT_TRUE(old_cancel->load());
  // These two are the main pane's build and the build of series 2; the held one has not ended yet.
  ASSERT_TRUE(jobs.wait_ended(2));
  jobs.gate->release();
  // The old build still completes and sends; nobody receives it.
  ASSERT_TRUE(jobs.wait_ended(3));
  poll_workstation_jobs(ws);
  ASSERT_TRUE(ws.comparison_panes[0]->volume);
  EXPECT_EQ(ws.comparison_panes[0]->stack, (StackAddress{0, 2, 0}));
  EXPECT_EQ(ws.comparison_panes[0]->volume->volume->geometry.slices, 5u);
  // Polls once more, so that a late result of the old build would show by changing the slice count
  // from 5 to 2.
  poll_workstation_jobs(ws);
  EXPECT_EQ(ws.comparison_panes[0]->volume->volume->geometry.slices, 5u);
  // One upload for the main pane and one for series 2; the replaced build adds none.
  EXPECT_EQ(jobs.gpu->uploads, 2);
}

TEST(WorkstationJobsTest, FailuresReachThePane) {
  struct Case {
    const char* name;
    std::function<void(JobHarness&)> setup;
    const char* message;
    // The limit is checked by the job itself, before the upload is asked.
    int uploads;
  };
  const Case cases[] = {
      {"thread refused", [](JobHarness& j) { j.refuse_threads = true; }, "Worker stopped", 0},
      {"allocation failure in a frame",
       [](JobHarness& j) {
         *j.maker = [](const dicom::FrameRecord& record) -> Result<dicom::GrayFrame> {
           if (record.frame == 1) {
             throw std::bad_alloc();
           }
           return testing::ramp_frames()(record);
         };
       },
       "Background job failed: std::bad_alloc", 0},
      {"over the GPU texture limit",
       [](JobHarness& j) { j.gpu = std::make_shared<testing::FakeUploader>(3); },
       "Volume exceeds the GPU 3D texture limit", 0},
      {"upload refused", [](JobHarness& j) { j.gpu->refuse = true; },
       "Volume exceeds the GPU 3D texture limit", 1},
  };
  for (const Case& c : cases) {
    JobHarness jobs;
    c.setup(jobs);
    Workstation ws = open_workstation(jobs.gpu, jobs.services(), made_index({{even_stack(3)}}), {0, 0, 0}, 0);
    if (!jobs.refuse_threads) {
      ASSERT_TRUE(jobs.wait_ended(1)) << c.name;
    }
    poll_workstation_jobs(ws);
    EXPECT_FALSE(ws.main.volume) << c.name;
    EXPECT_FALSE(ws.main.job) << c.name;
    EXPECT_STREQ(load_error_text(ws.main), c.message) << c.name;
    EXPECT_EQ(jobs.gpu->uploads, c.uploads) << c.name;
  }
}

TEST(WorkstationJobsTest, NewVolumesKeepTheCursorOrTakeThePendingSlice) {
  JobHarness jobs;
  // Series 1 covers series 0 with larger frames; series 2 lies elsewhere in the same frame of reference.
  auto index =
      made_index({{even_stack(3)}, {even_stack(5, 1.0, 8, 8)}, {testing::axial_stack({100, 101, 102})}});
  Workstation ws = open_workstation(jobs.gpu, jobs.services(), index, {0, 0, 0}, 0);
  // The next count to wait for; each settle covers one more load, since the harness never resets
  // its total.
  int ended = 1;
  const auto settle = [&] {
    ASSERT_TRUE(jobs.wait_ended(ended++));
    poll_workstation_jobs(ws);
    ASSERT_TRUE(ws.main.volume);
  };
  settle();
  // Columns and rows run from 0 to 3, so their centre is 1.5; the height comes from the requested
  // frame 0.
  EXPECT_EQ(ws.main.cursor, (Vec3{1.5f, 1.5f, 0}));

  ws.main.cursor = {0.5f, 0.5f, 2};
  load_series_into_pane(ws, 0, {0, 1, 0});
  // The cursor is kept as a position in the patient, so that it can be placed again in a volume
  // with a different grid.
  EXPECT_TRUE(ws.main.pending_position);
  settle();
  // The old position lies inside the new series and is kept; a fallback to the centre of the 8 by
  // 8 frames would give 3.5 instead.
  EXPECT_EQ(ws.main.cursor, (Vec3{0.5f, 0.5f, 2}));

  load_series_into_pane(ws, 0, {0, 2, 0});
  settle();
  // Height 2 is far from 100 to 102, so the cursor falls back to the centre of the new volume, on
  // its middle slice at 101 mm.
  EXPECT_EQ(ws.main.cursor, (Vec3{1.5f, 1.5f, 101}));

  // Back from the 2D view on frame 2: the pending slice wins over the pending position.
  ws.main.cursor = {1.5f, 1.5f, 100};
  show_stack_in_workstation(ws, {0, 1, 0}, 4, WorkstationMode::Mpr);
  EXPECT_TRUE(ws.pending_slice);
  settle();
  // Frame 4 was asked for, so the cursor goes to the centre of that slice: 3.5 is the middle of 0
  // to 7.
  EXPECT_EQ(ws.main.cursor, (Vec3{3.5f, 3.5f, 4}));

  // The shown stack again: only the slice changes.
  ws.main.cursor = {0.5f, 6.5f, 4};
  show_stack_in_workstation(ws, {0, 1, 0}, 1, WorkstationMode::Compare);
  // Holds without a wait or a poll, because the volume is already there; column and row stay where
  // the user had them.
  EXPECT_EQ(ws.main.cursor, (Vec3{0.5f, 6.5f, 1}));
  EXPECT_EQ(ws.mode, WorkstationMode::Compare);
}

// Three phase stacks of one position; `times[p]` is the acquisition time of phase p + 1 (none: absent).
std::shared_ptr<const dicom::DicomScan> phase_index(
    std::array<std::optional<double>, 3> times, std::function<void(dicom::DicomStack&, int)> change = {}) {
  std::vector<dicom::DicomStack> stacks;
  // Stored out of phase order: phases 3, 1, 2.
  for (int phase : {3, 1, 2}) {
    dicom::DicomStack stack = even_stack(3);
    stack.phase = phase;
    for (auto& frame : stack.frames) {
      // Phases count from 1 and the array from 0. Every frame of a stack gets the same time.
      frame.acquisition_time = times[phase - 1];
    }
    // Runs after the defaults are set, so a case can overwrite any of them for a chosen phase.
    if (change) {
      change(stack, phase);
    }
    stacks.push_back(std::move(stack));
  }
  return made_index({std::move(stacks)});
}

// Ramp frames, or padding alone for records marked with the transfer syntax "padding".
Result<dicom::GrayFrame> padding_or_ramp(const dicom::FrameRecord& record) {
  if (*record.transfer_syntax == "padding") {
    // NAN marks a pixel without a value, so a frame made of them leaves nothing to average in the
    // region.
    return testing::made_frame(record.columns, record.rows, [](auto, auto) { return NAN; });
  }
  return testing::ramp_frames()(record);
}

// Builds a request as the workstation would: the displayed volume, its stack address, an ellipse
// on the slice at height 1, and a source for the frames of the phases.
PhaseCurveRequest phase_request(
    std::shared_ptr<const dicom::DicomScan> index,
    std::shared_ptr<const std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false)) {
  testing::FakeFrameSource source(testing::ramp_frames());
  // A separate flag for this assembly, so that a request cancelled in advance still gets its
  // volume and the cancellation meets only the curve.
  const std::atomic<bool> no{false};
  // Index 1 holds phase 1, because phase_index stores the order 3, 1, 2. The address {0, 0, 1}
  // below must name this same stack.
  auto volume = assemble_volume(index->studies[0].series[0].stacks[1], no, source);
  // The index is moved only here, after the line above has read the stack from it.
  return {std::move(index),
          std::make_shared<const DicomVolume>(std::move(*volume)),
          {0, 0, 1},
          RoiEllipse{.rx = 1, .ry = 1, .center = {1.5f, 1.5f, 1}, .u = {1, 0, 0}, .v = {0, 1, 0}},
          std::move(cancel),
          [] { return std::make_unique<testing::FakeFrameSource>(padding_or_ramp); }};
}

TEST(PhaseCurveTest, PlotsTimesWhenEveryPhaseHasAnAscendingOne) {
  struct Case {
    const char* name;
    std::array<std::optional<double>, 3> times;
    bool time_axis;
    std::vector<double> xs;
  };
  const Case cases[] = {
      {"ascending times", {10.0, 12.5, 15.0}, true, {0, 2.5, 5}},
      {"a phase without times", {10.0, std::nullopt, 15.0}, false, {1, 2, 3}},
      {"two phases at one time", {10.0, 12.5, 12.5}, false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    auto curve = compute_phase_curve(phase_request(phase_index(c.times)));
    ASSERT_TRUE(curve) << c.name << ": " << english(curve.error());
    EXPECT_EQ(curve->time_axis, c.time_axis) << c.name;
    ASSERT_EQ(curve->points.size(), 3u) << c.name;
    for (std::size_t p = 0; p < 3; ++p) {
      // On a time axis x counts from the first phase: 12.5 - 10 = 2.5. A missing or repeated time
      // switches the whole curve to the phase numbers 1, 2, 3.
      EXPECT_DOUBLE_EQ(curve->points[p].first, c.xs[p]) << c.name;
      // The phases share the same ramp pixels and the same place, so each mean must be equal.
      EXPECT_NEAR(curve->points[p].second, 116.5, 1e-3) << c.name;
    }
  }
  const std::optional<double> a = 1.0, b = 2.0, none;
  EXPECT_FALSE(phase_times_unordered(std::vector{none}));
  EXPECT_FALSE(phase_times_unordered(std::vector{a, b}));
  EXPECT_TRUE(phase_times_unordered(std::vector{b, a}));
  // Order matters with missing times: a time followed by none is unordered, but none followed by a
  // time is not, just as an empty std::optional compares below any value.
  EXPECT_TRUE(phase_times_unordered(std::vector{a, none}));
  EXPECT_FALSE(phase_times_unordered(std::vector{none, a}));
}

TEST(PhaseCurveTest, RefusesPhasesItCannotCompare) {
  struct Case {
    const char* name;
    std::function<void(dicom::DicomStack&, int)> change;
    const char* message;
  };
  const Case cases[] = {
      {"a phase elsewhere",
       [](dicom::DicomStack& s, int phase) {
         for (auto& f : s.frames) {
           // Phase 3 then covers 1.5 to 3.5 mm, while the ellipse lies at 1 mm, so that phase has
           // no slice under it.
           f.geometry->position[2] += phase == 3 ? 1.5 : 0;
         }
       },
       "ROI outside a phase"},
      {"another frame of reference",
       [](dicom::DicomStack& s, int phase) {
         for (auto& f : s.frames) {
           f.frame_of_reference = testing::shared_text(phase == 2 ? "9" : "1.2.3");
         }
       },
       "Phase reference or signal units differ"},
      {"a phase all padding",
       [](dicom::DicomStack& s, int phase) {
         for (auto& f : s.frames) {
           // Only phase 2 turns into padding; phase 1 must stay readable because phase_request
           // assembles its volume from it.
           f.transfer_syntax = testing::shared_text(phase == 2 ? "padding" : "1.2.840.10008.1.2.1");
         }
       },
       "Empty ROI"},
  };
  for (const Case& c : cases) {
    auto curve = compute_phase_curve(phase_request(phase_index({10.0, 11.0, 12.0}, c.change)));
    ASSERT_FALSE(curve) << c.name;
    EXPECT_EQ(english(curve.error()), c.message) << c.name;
  }
  // The flag is already set at the call, so the curve has to report the cancellation instead of
  // returning points.
  auto cancelled = compute_phase_curve(
      phase_request(phase_index({1.0, 2.0, 3.0}), std::make_shared<std::atomic<bool>>(true)));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(english(cancelled.error()), "Cancelled");
}

TEST(PhaseCurveTest, ANewStartCancelsTheRunningCurve) {
  JobHarness jobs;
  Workstation ws = open_workstation(jobs.gpu, jobs.services(), phase_index({10.0, 12.5, 15.0}), {0, 0, 1}, 0);
  ASSERT_TRUE(jobs.wait_ended(1));
  poll_workstation_jobs(ws);
  ASSERT_TRUE(ws.main.volume);
  start_phase_curve_job(ws);
  EXPECT_FALSE(ws.phase_job) << "no ellipse yet";
  ws.main.measurement =
      RoiEllipse{.rx = 1, .ry = 1, .center = {1.5f, 1.5f, 1}, .u = {1, 0, 0}, .v = {0, 1, 0}};

  // From here the first curve job stops at the gate, so that the second start finds it still
  // running.
  jobs.gating->store(true);
  start_phase_curve_job(ws);
  ASSERT_TRUE(jobs.gate->wait_for_waiting(1));
  const auto first_cancel = ws.phase_job->cancel_flag();
  jobs.gating->store(false);
  start_phase_curve_job(ws);
  EXPECT_TRUE(first_cancel->load());
  // The volume build and the second curve; the first curve is still held.
  ASSERT_TRUE(jobs.wait_ended(2));
  poll_workstation_jobs(ws);
  ASSERT_TRUE(ws.phase_curve);
  // The outer optional says that a result has arrived, the inner one that it is a curve and not an
  // error.
  ASSERT_TRUE(*ws.phase_curve);
  EXPECT_TRUE((*ws.phase_curve)->time_axis);

  jobs.gate->release();
  ASSERT_TRUE(jobs.wait_ended(3));
  poll_workstation_jobs(ws);
  ASSERT_TRUE(ws.phase_curve);
  // The first job has now ended as well, and its outcome must not replace the finished curve of
  // the second.
  EXPECT_TRUE(*ws.phase_curve);

  // A new main series drops the curve and its job.
  load_series_into_pane(ws, 0, {0, 0, 0});
  // The curve goes as soon as the load starts, before the new volume arrives, since it described
  // the series shown until then.
  EXPECT_FALSE(ws.phase_curve);
  ASSERT_TRUE(jobs.wait_ended(4));
}

}  // namespace
}  // namespace corvane::workstation
