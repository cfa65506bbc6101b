// A DICOM stack decoded into one block of 32-bit float voxels with its geometry, value range, units and
// default window; the frame decoder sits behind a small source interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dicom/gray.h"
#include "dicom/pixels.h"
#include "dicom/scan.h"
#include "error.h"
#include "workstation/geometry.h"

namespace corvane::workstation {

// Samples a volume holds at most: 768 MiB of 32-bit floats.
inline constexpr std::uint64_t kMaxVolumeSamples = 0xC000000;

// The window a view of the volume starts with.
struct VoiWindow {
  dicom::VoiFunction function = dicom::VoiFunction::LinearExact;
  float center = 0;
  float width = 1;
  bool operator==(const VoiWindow&) const = default;
};

// Immutable once built; shared by the job that built it, the pane that shows it and the phase-curve job.
struct DicomVolume {
  // columns x rows x slices values; sample (i, j, k) at (k * rows + j) * columns + i. NaN marks padding.
  dicom::FrameValues voxels;
  // The rescale type of every frame ("HU").
  std::optional<std::string> units;
  StackGeometry geometry;
  // Why the stack could not be reconstructed; the geometry then lays the native slices on a grid.
  std::optional<Error> reconstruction_error;
  float min = 0;
  float max = 1;
  VoiWindow default_window;
  // MONOCHROME1 polarity of every frame.
  bool invert = false;
};

// Decodes one grey frame of a stack. Each assembly owns one; a source is never shared between threads.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual Result<dicom::GrayFrame> decode(const dicom::FrameRecord& record) = 0;
};

// Frames from their files through one object cache, so the frames of one multi-frame file share an open.
class DicomFrameSource final : public FrameSource {
 public:
  Result<dicom::GrayFrame> decode(const dicom::FrameRecord& record) override;

 private:
  dicom::PixelObjectCache cache_;
};

// The largest side of a 3D texture the GPU takes; no limit unless the caller knows one.
struct VolumeLimits {
  std::uint64_t max_texture_side = UINT64_MAX;
};

// A volume whose largest side exceeds the GPU's 3D texture limit can never be shown.
bool exceeds_texture_limit(std::uint64_t columns, std::uint64_t rows, std::uint64_t slices,
                           std::uint64_t max_texture_side);
// "体数据尺寸超过 GPU 的三维纹理上限" / "Volume exceeds the GPU 3D texture limit".
Error texture_limit_error();

// Decodes every frame of the stack into one volume; `cancel` is read before each frame after the first.
Result<DicomVolume> assemble_volume(const dicom::DicomStack& stack, const std::atomic<bool>& cancel,
                                    FrameSource& source, const VolumeLimits& limits = {});
// The same through the stack's own files.
Result<DicomVolume> assemble_volume(const dicom::DicomStack& stack, const std::atomic<bool>& cancel);

// The fixed texts of the workstation's own failures, the same in both languages.
Error cancelled_job_error();
Error worker_stopped_error();

}  // namespace corvane::workstation
