// The workstation's whole state: its panes, each building its volume on a job thread of its own, the
// phase-curve job, the links and every setting of its views; and the operations that open, switch and load.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dicom/scan.h"
#include "error.h"
#include "source/loader.h"
#include "workstation/bricks.h"
#include "workstation/gpu_upload.h"
#include "workstation/job_channel.h"
#include "workstation/sampling.h"
#include "workstation/vec3.h"
#include "workstation/volume.h"

namespace corvane::workstation {

using Clock = std::chrono::steady_clock;

enum class WorkstationMode : std::uint8_t { Mpr = 0, Compare = 1, ThreeD = 2 };
enum class MeasureTool : std::uint8_t { Locate = 0, Length = 1, EllipseRoi = 2 };
enum class ProjectionMode : std::uint8_t { Mpr = 0, Mip = 1, MinIp = 2, Avg = 3 };

// (study, series, stack) indices into the shared index.
struct StackAddress {
  std::uint64_t study = 0;
  std::uint64_t series = 0;
  std::uint64_t stack = 0;
  bool operator==(const StackAddress&) const = default;
};

// The stack at the address; null when an index is out of range.
const dicom::DicomStack* find_stack(const dicom::DicomScan& index, StackAddress address);

struct LengthMeasurement {
  Vec3 start;
  Vec3 end;
};
// Length, ellipse or none.
using PaneMeasurement = std::variant<LengthMeasurement, RoiEllipse, std::monostate>;

// A finished volume and its brick maxima, as a volume job delivers them.
struct VolumeBuild {
  std::shared_ptr<const DicomVolume> volume;
  BrickMaxima maxima;
};
using VolumeJob = JobHandle<Result<VolumeBuild>>;

// A delivered volume on its way to the GPU over several frames; the upload reads the build it sits beside.
struct PaneUpload {
  VolumeBuild build;
  std::unique_ptr<VolumeUpload> writer;
};

struct PaneVolume {
  std::shared_ptr<const DicomVolume> volume;
  std::shared_ptr<const GpuVolume> gpu;
};

// Where to put the cursor once a volume of the same frame of reference arrives.
struct PendingPosition {
  Vec3 point;
  std::shared_ptr<const std::string> frame_of_reference;
};

struct PaneWindow {
  float center = 0;
  float width = 1;
  bool operator==(const PaneWindow&) const = default;
};

struct WorkstationPane {
  std::optional<double> roi_mean;
  std::optional<VolumeJob> job;
  // Set from the job's answer until the last slice is on the GPU; held apart so the build never moves.
  std::unique_ptr<PaneUpload> upload;
  std::optional<Vec3> measure_start;
  PaneMeasurement measurement = std::monostate{};
  std::optional<PaneVolume> volume;
  StackAddress stack;
  std::optional<Error> load_error;
  PaneWindow window;
  std::optional<PendingPosition> pending_position;
  Vec3 cursor;
  float zoom = 1;
  // A patient-space offset of the view centre from the volume centre.
  Vec3 pan;
  // Per MPR view, the part of a wheel step not yet turned into a slice.
  std::array<float, 3> wheel_remainder{};
  bool outside_coverage = false;
  bool no_shared_frame = false;
};

// The comparison-mode links, in this order.
struct PaneLinks {
  bool position = true;
  bool zoom = true;
  bool pan = true;
  bool window = false;
};

struct PhaseCurve {
  // (x, ROI mean): x is seconds from the first phase on a time axis, else the phase number.
  std::vector<std::pair<double, double>> points;
  std::optional<std::string> units;
  bool time_axis = false;
};
using PhaseJob = JobHandle<Result<PhaseCurve>>;

enum class NoticeKind : std::uint8_t { SwitchedSeries = 0, Unlinked = 1 };
struct Notice {
  NoticeKind kind = NoticeKind::SwitchedSeries;
  Clock::time_point raised;
};

// Makes a fresh frame source for each assembly.
using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;
// Starts a job body on a thread of its own; a body that never runs closes its job's channel.
using ThreadStarter = std::function<void(std::move_only_function<void()>)>;

// What jobs are started with: the shell's repaint handle, the frame decoder and the thread start.
struct JobServices {
  std::shared_ptr<source::RepaintHandle> repaint;
  FrameSourceFactory frame_source;
  ThreadStarter start_thread;
};
// Frames from their files, detached threads.
JobServices program_job_services(std::shared_ptr<source::RepaintHandle> repaint);

// The series the reconstruction notice offers in place of `stack`, found once per main stack.
struct ReconstructionOffer {
  StackAddress stack;
  std::optional<StackAddress> series;
};

// Every series' listed stacks of one study, in the series list's order, kept while that study is shown.
struct StudySeriesStacks {
  std::uint64_t study = 0;
  std::vector<std::vector<std::uint64_t>> stacks;
};

struct Workstation {
  WorkstationPane main;
  bool pending_slice = false;
  std::uint64_t pending_slice_index = 0;
  std::optional<PhaseJob> phase_job;
  std::shared_ptr<VolumeUploader> renderer;
  std::vector<std::optional<WorkstationPane>> comparison_panes;
  std::optional<Result<PhaseCurve>> phase_curve;
  std::optional<Notice> notice;
  std::optional<ReconstructionOffer> reconstruction_offer;
  std::optional<StudySeriesStacks> series_stacks;
  std::shared_ptr<const dicom::DicomScan> index;
  std::uint64_t active_pane = 0;
  StackAddress last_stack;
  PaneLinks links;
  float slab = 8;
  float rotation = 0;
  float tilt = 0;
  float threshold = 0;
  float opacity = 0.08f;
  float clip = 0;
  float yaw = -0.4f;
  float pitch = 0.1f;
  float zoom_3d = 1;
  bool unlinked = false;
  bool surface = true;
  WorkstationMode mode = WorkstationMode::Mpr;
  MeasureTool tool = MeasureTool::Locate;
  ProjectionMode projection = ProjectionMode::Mpr;
  // The renderer's 3D texture limit, read once when the workstation opens.
  std::uint64_t texture_limit = UINT64_MAX;
  JobServices services;
};

// Pane k: 0 the main pane, k >= 1 comparison slot k - 1; null for an empty or missing slot.
const WorkstationPane* pane_at(const Workstation& workstation, std::uint64_t k);
WorkstationPane* pane_at(Workstation& workstation, std::uint64_t k);
// The pane the keys, the status bar and cine act on: the active pane in comparison mode, else the main one.
WorkstationPane* working_pane(Workstation& workstation);

Workstation open_workstation(std::shared_ptr<VolumeUploader> renderer, JobServices services,
                             std::shared_ptr<const dicom::DicomScan> index, StackAddress stack,
                             std::uint64_t frame_index);
void set_workstation_mode(Workstation& workstation, WorkstationMode mode);
void show_stack_in_workstation(Workstation& workstation, StackAddress stack, std::uint64_t frame_index,
                               WorkstationMode mode);
void load_series_into_pane(Workstation& workstation, std::uint64_t k, StackAddress stack);

}  // namespace corvane::workstation
