// The workstation's background jobs: one detached thread per pane volume and one for the phase curve, each
// answering once on its own channel; the user-interface thread polls them every frame without waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "workstation/state.h"

namespace corvane::workstation {

// A pane in the loading state whose volume job is already running.
WorkstationPane spawn_volume_job(const JobServices& services, std::shared_ptr<const dicom::DicomScan> index,
                                 StackAddress stack, std::uint64_t texture_limit);

// Body of a volume job thread: assembles the stack and its brick maxima, sends the one result, asks for a
// repaint. Nothing it meets escapes it; a result it cannot send leaves the channel closed.
void build_volume_job(std::shared_ptr<const dicom::DicomScan> index, StackAddress stack,
                      std::shared_ptr<const std::atomic<bool>> cancel,
                      OneShotSender<Result<VolumeBuild>> sender,
                      std::shared_ptr<source::RepaintHandle> repaint, std::unique_ptr<FrameSource> source,
                      std::uint64_t texture_limit);

// The user-interface time one frame spends at most, give or take a slice, on writing volumes to the GPU.
inline constexpr Clock::duration kUploadBudget = std::chrono::milliseconds(25);

// Uploads the pane's volume once its job has answered, a run of slices per call until `deadline` (at least
// one slice), and installs it with the last; true when a new volume was installed.
bool poll_volume_worker(WorkstationPane& pane, VolumeUploader& renderer, Clock::time_point deadline);
// Once per frame while a workstation exists; asks for the next frame while an upload is under way.
void poll_workstation_jobs(Workstation& workstation);

struct PhaseCurveRequest {
  std::shared_ptr<const dicom::DicomScan> index;
  std::shared_ptr<const DicomVolume> volume;
  StackAddress stack;
  RoiEllipse roi;
  std::shared_ptr<const std::atomic<bool>> cancel;
  FrameSourceFactory frame_source;
};

// Starts the curve of the main pane's ellipse over the phases at its position, cancelling a running one.
void start_phase_curve_job(Workstation& workstation);
void cancel_phase_curve_job(Workstation& workstation);
// Body of the phase-curve job: the ROI mean of every phase, one phase volume held at a time.
Result<PhaseCurve> compute_phase_curve(const PhaseCurveRequest& request);

// A time is missing, or the times do not strictly ascend.
bool phase_times_unordered(std::span<const std::optional<double>> times);

}  // namespace corvane::workstation
