// What the workstation's state and jobs need of the GPU: the 3D texture limit, read once on the
// user-interface thread, and the upload of a finished volume with its brick maxima, spread over frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "error.h"
#include "workstation/bricks.h"
#include "workstation/volume.h"

namespace corvane::workstation {

// A volume's textures on the GPU; the GPU layer derives its own.
class GpuVolume {
 public:
  virtual ~GpuVolume() = default;
};

// An upload under way: its voxels' texture is being made, then its slices go in a run at a time. It reads
// the volume and the maxima it was begun with, which outlive it.
class VolumeUpload {
 public:
  virtual ~VolumeUpload() = default;
  // Writes nothing while the voxels' texture is being made; then the next slices, at least one, until
  // `deadline` has passed, and the brick maxima after the last slice. The finished volume once everything
  // is in; null while the texture is being made or slices remain.
  virtual Result<std::shared_ptr<const GpuVolume>> write_until(
      std::chrono::steady_clock::time_point deadline) = 0;
};

class VolumeUploader {
 public:
  virtual ~VolumeUploader() = default;
  // The largest side of a 3D texture the device takes.
  virtual std::uint64_t max_texture_side() const = 0;
  // Fails with `texture_limit_error` and creates nothing when a side exceeds that limit.
  virtual Result<std::unique_ptr<VolumeUpload>> begin_volume_upload(const DicomVolume& volume,
                                                                    const BrickMaxima& maxima) = 0;

  // The whole upload at once, waiting for the voxels' texture.
  Result<std::shared_ptr<const GpuVolume>> upload_volume_textures(const DicomVolume& volume,
                                                                  const BrickMaxima& maxima) {
    auto upload = begin_volume_upload(volume, maxima);
    if (!upload) {
      return fail(std::move(upload.error()));
    }
    while (true) {
      auto written = (*upload)->write_until(std::chrono::steady_clock::time_point::max());
      if (!written || *written) {
        return written;
      }
      std::this_thread::yield();
    }
  }
};

}  // namespace corvane::workstation
