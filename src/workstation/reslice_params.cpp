// The reslicing record's VOI number, sampling steps and slab lattice; the shader repeats the lattice in the
// same 32-bit steps.
#include "workstation/reslice_params.h"

#include <algorithm>
#include <cmath>

#include "numeric.h"

namespace corvane::workstation {

namespace {
constexpr float kMinStep = 0.001f;
constexpr float kMaxPairs = 1023;
}  // namespace

float reslice_voi_function(dicom::VoiFunction function) {
  if (function == dicom::VoiFunction::Lut) {
    return static_cast<float>(dicom::VoiFunction::LinearExact);
  }
  return static_cast<float>(function);
}

float plane_sampling_step(float slice_spacing, float slab) {
  return std::max(0.65f * std::min(slice_spacing, std::max(slab, 0.1f)), kMinStep);
}

float camera_sampling_step(float slice_spacing) {
  return std::max(0.75f * slice_spacing, kMinStep);
}

SlabLattice slab_lattice(float slab, float step) {
  const float thickness = std::isfinite(slab) && slab > 0 ? slab : 0.0f;
  const float usable = std::isfinite(step) && step > 0 ? step : kMinStep;
  const float pairs = std::clamp(std::ceil(thickness / (2 * usable)), 1.0f, kMaxPairs);
  SlabLattice lattice;
  lattice.pairs = saturating_cast<std::uint32_t>(pairs);
  lattice.step = thickness / (2 * pairs);
  return lattice;
}

}  // namespace corvane::workstation
