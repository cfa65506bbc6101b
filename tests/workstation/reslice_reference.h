// The reslicing fragment stage computed on the processor in the same 32-bit steps, for comparing the
// shader's pixels with, and small volumes laid out in voxel coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "workstation/bricks.h"
#include "workstation/reslice_params.h"
#include "workstation/volume.h"

namespace corvane::workstation::testing {

// A volume whose patient millimetres are its voxel coordinates, with its brick maxima.
struct ReferenceVolume {
  DicomVolume volume;
  BrickMaxima maxima;
};

// columns × rows × slices voxels of value(column, row, slice).
ReferenceVolume make_reference_volume(std::uint32_t columns, std::uint32_t rows, std::uint32_t slices,
                                      const std::function<float(float, float, float)>& value);

// The colour (red, green, blue in 0..1) the shader writes for the fragment at view coordinates (u, v).
std::array<float, 3> reference_fragment(const ResliceParams& params, const ReferenceVolume& volume, float u,
                                        float v);

}  // namespace corvane::workstation::testing
