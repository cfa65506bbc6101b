// What the workstation's state and jobs need of the GPU: the 3D texture limit, read once on the
// user-interface thread, and the upload of a finished volume with its brick maxima.
#pragma once

#include <cstdint>
#include <memory>

#include "error.h"
#include "workstation/bricks.h"
#include "workstation/volume.h"

namespace corvane::workstation {

// A volume's textures on the GPU; the GPU layer derives its own.
class GpuVolume {
 public:
  virtual ~GpuVolume() = default;
};

class VolumeUploader {
 public:
  virtual ~VolumeUploader() = default;
  // The largest side of a 3D texture the device takes.
  virtual std::uint64_t max_texture_side() const = 0;
  // Fails with `texture_limit_error` and creates nothing when a side exceeds that limit.
  virtual Result<std::shared_ptr<const GpuVolume>> upload_volume_textures(const DicomVolume& volume,
                                                                          const BrickMaxima& maxima) = 0;
};

}  // namespace corvane::workstation
