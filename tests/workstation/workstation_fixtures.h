// A workstation's surroundings for tests: an index made of hand-made stacks, a GPU upload that only counts,
// and job services whose threads signal their end and whose frame sources can be held at a gate.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "source/loader.h"
#include "workstation/gpu_upload.h"
#include "workstation/stack_fixtures.h"
#include "workstation/state.h"

namespace corvane::testing {

// One study; each inner list is one series' stacks.
inline std::shared_ptr<const dicom::DicomScan> made_index(
    std::vector<std::vector<dicom::DicomStack>> series) {
  auto scan = std::make_shared<dicom::DicomScan>();
  dicom::DicomStudy study{.study_uid = "1", .series = {}, .label = LocalizedText::verbatim("study")};
  for (std::size_t i = 0; i < series.size(); ++i) {
    dicom::DicomSeries entry{.series_uid = std::to_string(i),
                             .stacks = std::move(series[i]),
                             .label = LocalizedText::verbatim("series " + std::to_string(i)),
                             .series_number = static_cast<std::int32_t>(i + 1),
                             .modality = shared_text("CT"),
                             .transfer_syntaxes = {}};
    study.series.push_back(std::move(entry));
  }
  scan->studies.push_back(std::move(study));
  return scan;
}

class FakeGpuVolume final : public workstation::GpuVolume {};

// Writes `slices_per_call` slices per call whatever the deadline (all of them when 0).
class FakeUpload final : public workstation::VolumeUpload {
 public:
  FakeUpload(std::uint64_t slices, std::uint64_t slices_per_call)
      : left_(slices), per_call_(slices_per_call == 0 ? slices : slices_per_call) {}
  Result<std::shared_ptr<const workstation::GpuVolume>> write_until(
      std::chrono::steady_clock::time_point) override {
    left_ -= std::min(left_, per_call_);
    if (left_ > 0) {
      return nullptr;
    }
    return std::make_shared<const FakeGpuVolume>();
  }

 private:
  std::uint64_t left_;
  std::uint64_t per_call_;
};

class FakeUploader final : public workstation::VolumeUploader {
 public:
  explicit FakeUploader(std::uint64_t side = 2048) : side_(side) {}
  std::uint64_t max_texture_side() const override { return side_; }
  Result<std::unique_ptr<workstation::VolumeUpload>> begin_volume_upload(
      const workstation::DicomVolume& volume, const workstation::BrickMaxima& maxima) override {
    ++uploads;
    last_brick_count = maxima.values.size();
    const auto& g = volume.geometry;
    if (refuse || workstation::exceeds_texture_limit(g.columns, g.rows, g.slices, side_)) {
      return fail(workstation::texture_limit_error());
    }
    return std::make_unique<FakeUpload>(g.slices, slices_per_call);
  }
  int uploads = 0;
  std::size_t last_brick_count = 0;
  bool refuse = false;
  std::uint64_t slices_per_call = 0;

 private:
  std::uint64_t side_;
};

// Real detached threads whose every end (the repaint request after the send) is counted.
class JobHarness {
 public:
  JobHarness() {
    auto ended = ended_;
    repaint_ = std::make_shared<source::RepaintHandle>([ended] {
      {
        std::lock_guard lock(ended->mutex);
        ++ended->count;
      }
      ended->changed.notify_all();
    });
  }

  workstation::JobServices services() {
    workstation::JobServices services;
    services.repaint = repaint_;
    services.frame_source = [gate = gate, gating = gating, maker = maker] {
      return std::make_unique<FakeFrameSource>(*maker, gating->load() ? gate : nullptr);
    };
    if (refuse_threads) {
      services.start_thread = [](std::move_only_function<void()>) {};
    } else {
      services.start_thread = [](std::move_only_function<void()> body) {
        std::thread(std::move(body)).detach();
      };
    }
    return services;
  }

  // Waits, at most 60 s, until `count` jobs have ended.
  bool wait_ended(int count) {
    std::unique_lock lock(ended_->mutex);
    return ended_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended_->count >= count; });
  }

  std::shared_ptr<FakeFrameSource::Gate> gate = std::make_shared<FakeFrameSource::Gate>();
  // Sources made while this is set wait at the gate before every frame after the first.
  std::shared_ptr<std::atomic<bool>> gating = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<FakeFrameSource::Maker> maker = std::make_shared<FakeFrameSource::Maker>(ramp_frames());
  std::shared_ptr<FakeUploader> gpu = std::make_shared<FakeUploader>();
  bool refuse_threads = false;

 private:
  struct Ended {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
  };
  std::shared_ptr<Ended> ended_ = std::make_shared<Ended>();
  std::shared_ptr<source::RepaintHandle> repaint_;
};

}  // namespace corvane::testing
