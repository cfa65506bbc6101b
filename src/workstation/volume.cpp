// Volume assembly: frame 0 decides size and geometry, the limits are checked before the voxel list grows,
// then every further frame is decoded, checked against the first and appended.
#include "workstation/volume.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "numeric.h"

namespace corvane::workstation {
namespace {

// Builds one continuous voxel block from the frames of a stack. Frame 0 is decoded first because
// its size feeds the geometry check, the limits and the test of each later frame. A stack whose
// geometry is rejected still yields a volume, with a plain side-by-side grid and the reason stored
// beside it. Decoding goes through a FrameSource, and any decoding error ends the assembly.
Error inconsistent_frames() {
  return localized_error("层间尺寸、极性或单位不一致",
                         "Inconsistent dimensions, polarity or units within stack");
}

// The grid that lays the native slices side by side when the stack cannot be reconstructed.
StackGeometry native_slice_geometry(const dicom::DicomStack& stack, std::uint64_t columns,
                                    std::uint64_t rows) {
  // Needs a stack with at least one frame; assemble_volume has turned away an empty one before
  // this call.
  const dicom::FrameRecord& first = stack.frames.front();
  std::array<float, 2> spacing{1, 1};
  bool calibrated = false;
  if (const auto patient = usable_spacing(first.patient_pixel_spacing)) {
    calibrated = true;
    // One frame with a missing or different spacing is enough to drop the calibration for the
    // whole stack.
    for (const dicom::FrameRecord& frame : stack.frames) {
      if (usable_spacing(frame.patient_pixel_spacing) != patient) {
        calibrated = false;
        break;
      }
    }
    if (calibrated) {
      spacing = *patient;
    }
  }
  if (!calibrated) {
    // Display spacing only shapes the picture: calibrated stays false, and without it the steps
    // remain 1.
    if (const auto display = usable_spacing(first.display_spacing)) {
      spacing = *display;
    }
  }
  StackGeometry geometry;
  geometry.columns = columns;
  geometry.rows = rows;
  geometry.slices = stack.frames.size();
  // The two spacings swap places: spacing[1] is the step along a row, spacing[0] the step from row
  // to row. A spacing of {0.5, 0.25} gives row_axis x = 0.25 and column_axis y = 0.5, and the
  // inverse below holds 4 and 2.
  geometry.row_axis = {spacing[1], 0, 0};
  geometry.column_axis = {0, spacing[0], 0};
  geometry.slice_axis = {0, 0, 1};
  geometry.patient_to_voxel = {Vec3{1 / spacing[1], 0, 0}, Vec3{0, 1 / spacing[0], 0}, Vec3{0, 0, 1}};
  geometry.valid = false;
  geometry.calibrated = calibrated;
  return geometry;
}

// The running value of a range; a NaN on either side leaves the other.
float range_min(float running, float value) {
  if (std::isnan(running)) {
    return value;
  }
  // A NaN value compares false, so the running value is kept without a test of its own.
  return value < running ? value : running;
}
float range_max(float running, float value) {
  if (std::isnan(running)) {
    return value;
  }
  return value > running ? value : running;
}

}  // namespace

Result<dicom::GrayFrame> DicomFrameSource::decode(const dicom::FrameRecord& record) {
  auto object = dicom::load_pixel_object(cache_, record);
  if (!object) {
    return fail(std::move(object.error()));
  }
  // Only decoding errors pass through frame_decode_context; a failed load returns above with its
  // own error.
  return dicom::frame_decode_context(dicom::decode_gray_frame(**object, record), record);
}

bool exceeds_texture_limit(std::uint64_t columns, std::uint64_t rows, std::uint64_t slices,
                           std::uint64_t max_texture_side) {
  // A side equal to the limit still fits: with a limit of 2048, 2048 passes and 2049 does not.
  return columns > max_texture_side || rows > max_texture_side || slices > max_texture_side;
}

Error texture_limit_error() {
  return localized_error("体数据尺寸超过 GPU 的三维纹理上限", "Volume exceeds the GPU 3D texture limit");
}

Error cancelled_job_error() {
  return Error::plain("Cancelled");
}

Error worker_stopped_error() {
  return Error::plain("Worker stopped");
}

Result<DicomVolume> assemble_volume(const dicom::DicomStack& stack, const std::atomic<bool>& cancel,
                                    FrameSource& source, const VolumeLimits& limits) {
  if (stack.frames.empty()) {
    return fail(Error::plain("Empty stack"));
  }
  auto decoded = source.decode(stack.frames.front());
  if (!decoded) {
    return fail(std::move(decoded.error()));
  }
  dicom::GrayFrame first = std::move(*decoded);
  const std::uint64_t columns = first.columns;
  const std::uint64_t rows = first.rows;

  DicomVolume volume;
  auto geometry = validate_stack_geometry(stack, columns, rows);
  if (geometry) {
    volume.geometry = std::move(*geometry);
  } else {
    volume.reconstruction_error.emplace(std::move(geometry.error()));
    volume.geometry = native_slice_geometry(stack, columns, rows);
  }

  // Limits, before anything the size of the volume is reserved.
  const auto frame_samples = checked_mul<std::uint64_t>(columns, rows);
  const auto total =
      frame_samples ? checked_mul<std::uint64_t>(*frame_samples, stack.frames.size()) : std::nullopt;
  if (!total) {
    return fail(Error::plain("Volume dimensions overflow"));
  }
  if (*total > kMaxVolumeSamples) {
    return fail(
        localized_error("体数据超出单卷 768 MiB 预算", "Volume exceeds the 768 MiB per-volume limit"));
  }
  if (exceeds_texture_limit(columns, rows, stack.frames.size(), limits.max_texture_side)) {
    return fail(texture_limit_error());
  }
  if (first.pixels.size() != *frame_samples) {
    return fail(inconsistent_frames());
  }

  volume.voxels = std::move(first.pixels);
  try {
    volume.voxels.reserve(*total);
  } catch (const std::bad_alloc&) {
    return fail(localized_error("内存不足，无法容纳体数据", "Not enough memory for the volume"));
  } catch (const std::length_error&) {
    return fail(localized_error("内存不足，无法容纳体数据", "Not enough memory for the volume"));
  }
  volume.min = first.min;
  volume.max = first.max;

  // Every further frame, checked against the first and appended; each is dropped at once.
  for (std::size_t k = 1; k < stack.frames.size(); ++k) {
    if (cancel.load(std::memory_order_relaxed)) {
      return fail(cancelled_job_error());
    }
    auto frame = source.decode(stack.frames[k]);
    if (!frame) {
      return fail(std::move(frame.error()));
    }
    if (frame->columns != first.columns || frame->rows != first.rows || frame->invert != first.invert ||
        frame->rescale_type != first.rescale_type || frame->pixels.size() != *frame_samples) {
      return fail(inconsistent_frames());
    }
    volume.voxels.insert(volume.voxels.end(), frame->pixels.begin(), frame->pixels.end());
    volume.min = range_min(volume.min, frame->min);
    volume.max = range_max(volume.max, frame->max);
  }

  volume.units = std::move(first.rescale_type);
  volume.invert = first.invert;
  volume.default_window.function = first.default_function;
  if (first.default_function == dicom::VoiFunction::Lut) {
    volume.default_window.center = (volume.min + volume.max) * 0.5f;
    volume.default_window.width = std::max(volume.max - volume.min, 1.0f);
  } else {
    volume.default_window.center = first.default_center;
    volume.default_window.width = first.default_width;
  }
  return volume;
}

Result<DicomVolume> assemble_volume(const dicom::DicomStack& stack, const std::atomic<bool>& cancel) {
  // The source, and with it the object cache, lives for this one assembly. The default limits set
  // no texture bound.
  DicomFrameSource source;
  return assemble_volume(stack, cancel, source);
}

}  // namespace corvane::workstation
