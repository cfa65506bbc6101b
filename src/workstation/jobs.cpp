// Volume and phase-curve jobs: their thread bodies, which keep every failure inside, and the polls that
// install their results on the user-interface thread.
#include "workstation/jobs.h"

#include <algorithm>
#include <compare>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "workstation/cine.h"
#include "workstation/navigation.h"

namespace corvane::workstation {
namespace {

// Each job runs on its own thread, sends one result through a one-shot channel, and has that
// result taken and installed by a poll on the user-interface thread. A volume travels from
// spawn_volume_job through build_volume_job to poll_volume_worker, which uploads it and sets the
// pane's cursor and window. A phase curve travels from start_phase_curve_job through
// compute_phase_curve to poll_workstation_jobs. Dropping a job's handle sets its cancel flag and
// closes the receiving end, so the result of a dropped job is never installed.
Error job_failure(const char* what) {
  return localized_error("后台任务失败：{}", "Background job failed: {}", what);
}

// Runs `body` and sends its result; an exception becomes an error result, and one that leaves not even
// that to send leaves the channel closed.
template <typename T, typename Body>
void run_job(OneShotSender<Result<T>>& sender, Body&& body) {
  // The outer try is needed because building or sending the error result can itself throw, for
  // example when memory runs out, and that exception would otherwise leave the thread's body.
  try {
    try {
      sender.send(body());
    } catch (const std::exception& error) {
      sender.send(std::unexpected(job_failure(error.what())));
    } catch (...) {
      sender.send(std::unexpected(job_failure("unknown")));
    }
  } catch (...) {
  }
}

// Runs after the result was sent, so a request that throws loses no result and can be swallowed. A
// null handle is allowed.
void request_repaint(const std::shared_ptr<source::RepaintHandle>& repaint) {
  if (!repaint) {
    return;
  }
  try {
    repaint->request();
  } catch (...) {
  }
}

// The result of a poll: nothing yet, or a value with "Worker stopped" standing in for a closed channel.
template <typename T>
std::optional<Result<T>> take_result(JobHandle<Result<T>>& job) {
  auto polled = job.try_receive();
  // An empty optional tells the caller to keep the handle and poll again later.
  if (std::holds_alternative<std::monostate>(polled)) {
    return std::nullopt;
  }
  if (std::holds_alternative<ChannelClosed>(polled)) {
    return Result<T>(std::unexpected(worker_stopped_error()));
  }
  // The channel is now empty, so another poll would find it pending or closed and end in "Worker
  // stopped". Callers therefore drop the handle as soon as they get a result.
  return std::move(std::get<1>(polled));
}

Error phase_mismatch() {
  return localized_error("时相坐标系或信号单位不匹配", "Phase reference or signal units differ");
}

// The earliest acquisition time of the stack's frames in the total order of doubles.
std::optional<double> earliest_time(const dicom::DicomStack& stack) {
  std::optional<double> earliest;
  for (const dicom::FrameRecord& frame : stack.frames) {
    // With plain `<`, a comparison with NaN is false both ways and the outcome would depend on
    // frame order; strong_order ranks NaN too. Frames without a time are skipped.
    if (frame.acquisition_time &&
        (!earliest || std::strong_order(*frame.acquisition_time, *earliest) == std::strong_ordering::less)) {
      earliest = frame.acquisition_time;
    }
  }
  return earliest;
}

}  // namespace

void build_volume_job(std::shared_ptr<const dicom::DicomScan> index, StackAddress stack,
                      std::shared_ptr<const std::atomic<bool>> cancel,
                      OneShotSender<Result<VolumeBuild>> sender,
                      std::shared_ptr<source::RepaintHandle> repaint, std::unique_ptr<FrameSource> source,
                      std::uint64_t texture_limit) {
  run_job<VolumeBuild>(sender, [&]() -> Result<VolumeBuild> {
    const dicom::DicomStack* found = find_stack(*index, stack);
    if (!found) {
      return fail(Error::plain("Empty stack"));
    }
    auto volume = assemble_volume(*found, *cancel, *source, {texture_limit});
    // The frame source and the scan are released before the brick maxima are computed. `found`
    // points into the scan, so it must not be used from here on.
    source.reset();
    index.reset();
    if (!volume) {
      return fail(std::move(volume.error()));
    }
    const StackGeometry& g = volume->geometry;
    VolumeBuild build;
    // `g` refers into the volume that the next statement moves from, so the maxima have to be
    // computed first.
    build.maxima = compute_brick_maxima(volume->voxels, g.columns, g.rows, g.slices);
    build.volume = std::make_shared<const DicomVolume>(std::move(*volume));
    return build;
  });
  // Does nothing after a completed assembly; it releases the scan when the stack was not found or
  // assembly threw.
  index.reset();
  request_repaint(repaint);
}

WorkstationPane spawn_volume_job(const JobServices& services, std::shared_ptr<const dicom::DicomScan> index,
                                 StackAddress stack, std::uint64_t texture_limit) {
  // The flag has two owners: the thread, which hands it to the assembly, and the pane's handle,
  // which sets it on destruction. The closure takes a copy because the local is moved into the
  // handle below.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = make_one_shot<Result<VolumeBuild>>();
  // The source is made here, so jobs get theirs in the order they were asked for.
  services.start_thread([index = std::move(index), stack, cancel, sender = std::move(sender),
                         repaint = services.repaint, source = services.frame_source(),
                         texture_limit]() mutable {
    build_volume_job(std::move(index), stack, std::move(cancel), std::move(sender), std::move(repaint),
                     std::move(source), texture_limit);
  });
  WorkstationPane pane;
  pane.stack = stack;
  pane.job.emplace(std::move(receiver), std::move(cancel));
  return pane;
}

bool poll_volume_worker(WorkstationPane& pane, VolumeUploader& renderer, Clock::time_point deadline) {
  if (!pane.upload) {
    if (!pane.job) {
      return false;
    }
    auto result = take_result(*pane.job);
    if (!result) {
      return false;
    }
    pane.job.reset();
    if (!*result) {
      pane.load_error.emplace(std::move(result->error()));
      return false;
    }
    auto upload = std::make_unique<PaneUpload>(PaneUpload{std::move(**result), nullptr});
    auto writer = renderer.begin_volume_upload(*upload->build.volume, upload->build.maxima);
    if (!writer) {
      pane.load_error.emplace(std::move(writer.error()));
      return false;
    }
    upload->writer = std::move(*writer);
    pane.upload = std::move(upload);
  }
  auto gpu = pane.upload->writer->write_until(deadline);
  if (!gpu || !*gpu) {
    if (!gpu) {
      pane.upload.reset();
      pane.load_error.emplace(std::move(gpu.error()));
    }
    return false;
  }
  VolumeBuild build = std::move(pane.upload->build);
  pane.upload.reset();
  const DicomVolume& volume = *build.volume;
  const StackGeometry& g = volume.geometry;
  const auto pending = std::exchange(pane.pending_position, std::nullopt);
  if (pending && pending->frame_of_reference && g.frame_of_reference &&
      *pending->frame_of_reference == *g.frame_of_reference &&
      inside_volume(g, patient_to_voxel(g, pending->point))) {
    pane.cursor = pending->point;
  } else {
    const Vec3 center = volume_center(g);
    pane.cursor = snap_to_slice(g, center).value_or(center);
  }
  pane.window = {volume.default_window.center, volume.default_window.width};
  pane.volume = PaneVolume{std::move(build.volume), std::move(*gpu)};
  pane.load_error.reset();
  return true;
}

void poll_workstation_jobs(Workstation& workstation) {
  // Every pane's upload of this frame shares one budget, so the frame stays short.
  const Clock::time_point deadline = Clock::now() + kUploadBudget;
  bool installed = false;
  WorkstationPane& main = workstation.main;
  if (poll_volume_worker(main, *workstation.renderer, deadline)) {
    installed = true;
    const DicomVolume& volume = *main.volume->volume;
    const StackGeometry& g = volume.geometry;
    if (workstation.pending_slice && g.slices > 0) {
      const Vec3 center = patient_to_voxel(g, volume_center(g));
      const auto k =
          static_cast<float>(std::min<std::uint64_t>(workstation.pending_slice_index, g.slices - 1));
      main.cursor = voxel_to_patient(g, {center.x, center.y, k});
    }
    workstation.pending_slice = false;
    workstation.threshold = default_volume_level(volume);
  }
  for (auto& slot : workstation.comparison_panes) {
    if (slot && poll_volume_worker(*slot, *workstation.renderer, deadline)) {
      installed = true;
    }
  }
  const bool uploading =
      main.upload || std::ranges::any_of(workstation.comparison_panes,
                                         [](const auto& slot) { return slot && slot->upload; });
  if (uploading) {
    request_repaint(workstation.services.repaint);
  }
  if (installed) {
    sync_linked_panes(workstation, 0);
  }
  if (workstation.phase_job) {
    if (auto result = take_result(*workstation.phase_job)) {
      workstation.phase_job.reset();
      workstation.phase_curve.emplace(std::move(*result));
    }
  }
}

void start_phase_curve_job(Workstation& workstation) {
  const WorkstationPane& main = workstation.main;
  // Without an ellipse or a loaded volume nothing changes: a running job and an earlier curve both
  // stay.
  const auto* roi = std::get_if<RoiEllipse>(&main.measurement);
  if (!roi || !main.volume) {
    return;
  }
  workstation.phase_curve.reset();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = make_one_shot<Result<PhaseCurve>>();
  // The factory itself is passed on, so frame sources are made on the job's thread, one for each
  // phase that has to be assembled.
  PhaseCurveRequest request{
      workstation.index, main.volume->volume, main.stack, *roi, cancel, workstation.services.frame_source};
  workstation.services.start_thread([request = std::move(request), sender = std::move(sender),
                                     repaint = workstation.services.repaint]() mutable {
    run_job<PhaseCurve>(sender, [&] { return compute_phase_curve(request); });
    // Drops the request's scan and volume before the repaint is asked for, rather than when the
    // closure is destroyed.
    request = PhaseCurveRequest{};
    request_repaint(repaint);
  });
  // Replacing the handle destroys the old one, which cancels a curve still being computed.
  workstation.phase_job.emplace(std::move(receiver), std::move(cancel));
}

void cancel_phase_curve_job(Workstation& workstation) {
  workstation.phase_job.reset();
  workstation.phase_curve.reset();
}

Result<PhaseCurve> compute_phase_curve(const PhaseCurveRequest& request) {
  const dicom::DicomScan& index = *request.index;
  const DicomVolume& main = *request.volume;
  const RoiEllipse& roi = request.roi;
  PhaseCurve curve;
  std::vector<std::optional<double>> times;
  for (const auto& [phase, stack_index] : phases_at_position(index, request.stack)) {
    if (request.cancel->load(std::memory_order_relaxed)) {
      return fail(cancelled_job_error());
    }
    const StackAddress address{request.stack.study, request.stack.series, stack_index};
    const dicom::DicomStack* stack = find_stack(index, address);
    if (!stack) {
      return fail(Error::plain("Empty stack"));
    }
    std::shared_ptr<const DicomVolume> volume;
    // The main pane's own phase is already in memory and is not assembled again.
    if (stack_index == request.stack.stack) {
      volume = request.volume;
    } else {
      auto source = request.frame_source();
      auto assembled = assemble_volume(*stack, *request.cancel, *source);
      if (!assembled) {
        return fail(std::move(assembled.error()));
      }
      volume = std::make_shared<const DicomVolume>(std::move(*assembled));
    }
    const StackGeometry& g = volume->geometry;
    // The ellipse is given in patient coordinates, which mean nothing in another frame of
    // reference. A main volume without a frame fails here even against itself.
    if (!g.frame_of_reference || !main.geometry.frame_of_reference ||
        *g.frame_of_reference != *main.geometry.frame_of_reference || volume->units != main.units) {
      return fail(phase_mismatch());
    }
    // The whole box around the ellipse must fit, which is stricter than the ellipse: with radii 10
    // and 5, the corner at (10, 5) is tested although it lies outside the curve.
    const Vec3 du = roi.u * roi.rx;
    const Vec3 dv = roi.v * roi.ry;
    for (const Vec3 corner :
         {roi.center - du - dv, roi.center - du + dv, roi.center + du - dv, roi.center + du + dv}) {
      if (!inside_volume(g, patient_to_voxel(g, corner))) {
        return fail(localized_error("ROI 超出某个时相范围", "ROI outside a phase"));
      }
    }
    const auto [found, mean] = roi_ellipse_mean(roi, *volume);
    if (!found) {
      return fail(Error::plain("Empty ROI"));
    }
    // The phase number is the provisional x value. Points and times grow together, so one index
    // serves both below.
    curve.points.emplace_back(static_cast<double>(phase), mean);
    times.push_back(earliest_time(*stack));
  }
  // The ordering test does not replace this one, since it lets a missing first time pass: {none,
  // 5} counts as ordered.
  const bool all_timed = std::all_of(times.begin(), times.end(), [](const auto& t) { return t.has_value(); });
  if (!times.empty() && all_timed && !phase_times_unordered(times)) {
    curve.time_axis = true;
    for (std::size_t p = 0; p < curve.points.size(); ++p) {
      // Times become offsets from the first phase: 12.0, 12.5 and 13.25 give 0, 0.5 and 1.25.
      curve.points[p].first = *times[p] - *times[0];
    }
  }
  curve.units = main.units;
  return curve;
}

bool phase_times_unordered(std::span<const std::optional<double>> times) {
  for (std::size_t p = 1; p < times.size(); ++p) {
    const auto& a = times[p - 1];
    const auto& b = times[p];
    // Written as a negated `>` so that equal times and NaN count as unordered too. Fewer than two
    // times are never unordered.
    if (!b || (a && !(*b > *a))) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane::workstation
