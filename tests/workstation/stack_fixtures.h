// Stacks made by hand for the workstation tests, and a frame source that serves made-up grey frames, can
// hold a decode until the test releases it, and counts what it decoded.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dicom/gray.h"
#include "dicom/scan.h"
#include "error.h"
#include "workstation/vec3.h"
#include "workstation/volume.h"

namespace corvane::testing {

using workstation::Vec3;

inline std::shared_ptr<const std::string> shared_text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// One frame of an axial slice (rows along +x, columns along +y) at height z; `frame` numbers it in its file.
inline dicom::FrameRecord axial_record(double z, std::uint32_t frame = 0, std::uint32_t columns = 4,
                                       std::uint32_t rows = 4, double spacing = 1.0,
                                       std::string frame_of_reference = "1.2.3") {
  dicom::FrameRecord record;
  record.geometry = dicom::SliceGeometry{{1, 0, 0}, {0, 1, 0}, {0, 0, z}};
  record.patient_pixel_spacing = std::array<double, 2>{spacing, spacing};
  record.path = std::make_shared<const std::filesystem::path>("frame-" + std::to_string(frame));
  record.transfer_syntax = shared_text("1.2.840.10008.1.2.1");
  record.modality = shared_text("CT");
  record.columns = columns;
  record.rows = rows;
  record.frame = frame;
  if (!frame_of_reference.empty()) {
    record.frame_of_reference = shared_text(std::move(frame_of_reference));
  }
  return record;
}

// A stack without frames.
inline dicom::DicomStack empty_stack() {
  return dicom::DicomStack{.dimension_labels = {},
                           .frames = {},
                           .label = LocalizedText::verbatim("stack"),
                           .order_label = LocalizedText::verbatim("order"),
                           .phase = std::nullopt,
                           .reference = false};
}

// Axial frames at the given heights, numbered 0, 1, ... in stack order.
inline dicom::DicomStack axial_stack(const std::vector<double>& heights, std::uint32_t columns = 4,
                                     std::uint32_t rows = 4, double spacing = 1.0) {
  dicom::DicomStack stack = empty_stack();
  for (std::size_t k = 0; k < heights.size(); ++k) {
    stack.frames.push_back(axial_record(heights[k], static_cast<std::uint32_t>(k), columns, rows, spacing));
  }
  return stack;
}

// `count` axial frames `step` millimetres apart from 0.
inline dicom::DicomStack even_stack(std::size_t count, double step = 1.0, std::uint32_t columns = 4,
                                    std::uint32_t rows = 4) {
  std::vector<double> heights;
  for (std::size_t k = 0; k < count; ++k) {
    heights.push_back(static_cast<double>(k) * step);
  }
  return axial_stack(heights, columns, rows);
}

// A grey frame of the record's size whose sample (i, j) is value(i, j, frame number).
inline dicom::GrayFrame made_frame(std::uint32_t columns, std::uint32_t rows,
                                   const std::function<float(std::uint32_t, std::uint32_t)>& value) {
  dicom::GrayFrame frame;
  frame.columns = columns;
  frame.rows = rows;
  frame.pixels.resize(std::size_t{columns} * rows);
  float lo = NAN;
  float hi = NAN;
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < columns; ++i) {
      const float v = value(i, j);
      frame.pixels[std::size_t{j} * columns + i] = v;
      if (std::isfinite(v)) {
        lo = std::isnan(lo) ? v : std::min(lo, v);
        hi = std::isnan(hi) ? v : std::max(hi, v);
      }
    }
  }
  frame.min = std::isnan(lo) ? 0 : lo;
  frame.max = std::isnan(hi) ? 1 : hi;
  return frame;
}

// Serves frames from `make` (given the record); a gated source waits in every decode after the first until
// the test opens the gate.
class FakeFrameSource final : public workstation::FrameSource {
 public:
  using Maker = std::function<Result<dicom::GrayFrame>(const dicom::FrameRecord&)>;

  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    void release() {
      {
        std::lock_guard lock(mutex);
        open = true;
      }
      changed.notify_all();
    }
    // Waits, at most 60 s, until `count` decodes wait at the gate.
    bool wait_for_waiting(int count) {
      std::unique_lock lock(mutex);
      return changed.wait_for(lock, std::chrono::seconds(60), [&] { return waiting >= count; });
    }
  };

  explicit FakeFrameSource(Maker make, std::shared_ptr<Gate> gate = nullptr)
      : make_(std::move(make)), gate_(std::move(gate)) {}

  Result<dicom::GrayFrame> decode(const dicom::FrameRecord& record) override {
    if (gate_ && decoded_ > 0) {
      std::unique_lock lock(gate_->mutex);
      ++gate_->waiting;
      gate_->changed.notify_all();
      gate_->changed.wait(lock, [&] { return gate_->open; });
    }
    ++decoded_;
    return make_(record);
  }
  int decoded() const { return decoded_; }

 private:
  Maker make_;
  std::shared_ptr<Gate> gate_;
  int decoded_ = 0;
};

// Frames of the record's size whose sample (i, j) of frame k is 100 k + 10 j + i.
inline FakeFrameSource::Maker ramp_frames() {
  return [](const dicom::FrameRecord& record) -> Result<dicom::GrayFrame> {
    const float k = static_cast<float>(record.frame);
    return made_frame(record.columns, record.rows, [k](std::uint32_t i, std::uint32_t j) {
      return 100 * k + 10 * static_cast<float>(j) + static_cast<float>(i);
    });
  };
}

// An axis-aligned volume with `spacing` millimetres per voxel from the patient origin, valid geometry,
// voxel (i, j, k) = value(i, j, k).
inline workstation::DicomVolume made_volume(
    std::uint64_t columns, std::uint64_t rows, std::uint64_t slices,
    const std::function<float(std::uint64_t, std::uint64_t, std::uint64_t)>& value, float spacing = 1.0f) {
  workstation::DicomVolume volume;
  auto& g = volume.geometry;
  g.frame_of_reference = shared_text("1.2.3");
  g.columns = columns;
  g.rows = rows;
  g.slices = slices;
  g.row_axis = {spacing, 0, 0};
  g.column_axis = {0, spacing, 0};
  g.slice_axis = {0, 0, spacing};
  g.patient_to_voxel = {Vec3{1 / spacing, 0, 0}, Vec3{0, 1 / spacing, 0}, Vec3{0, 0, 1 / spacing}};
  g.valid = true;
  g.calibrated = true;
  volume.voxels.resize(columns * rows * slices);
  for (std::uint64_t k = 0; k < slices; ++k) {
    for (std::uint64_t j = 0; j < rows; ++j) {
      for (std::uint64_t i = 0; i < columns; ++i) {
        volume.voxels[(k * rows + j) * columns + i] = value(i, j, k);
      }
    }
  }
  return volume;
}

}  // namespace corvane::testing
