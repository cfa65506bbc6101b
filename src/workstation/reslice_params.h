// The 112-byte record that tells the reslicing shader what one pane shows (plane, screen axes, ray, window,
// render mode and its settings, in the volume's voxel coordinates), and the sample lattice of a slab.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dicom/gray.h"

namespace corvane::workstation {

// How a pane turns the volume into pixels.
enum class ResliceMode : std::uint8_t {
  Mpr = 0,      // one sample on the plane
  Mip = 1,      // the largest value over the slab
  MinIp = 2,    // the smallest value over the slab
  Average = 3,  // the mean over the slab
  Surface = 4,  // the first crossing of the threshold along the ray, shaded
  Volume = 5,   // front-to-back absorption along the ray
};

// The shader's uniform block `Params` (std140: seven vec4). Positions and directions are voxel coordinates
// (column, row, slice; voxel centres at integers); distances along the ray and the slab are millimetres.
struct ResliceParams {
  // xyz: the voxel position drawn at the pane's centre.
  std::array<float, 4> origin{};
  // xyz: the voxel displacement from the pane's left edge to its right edge; w: voxels per millimetre along
  // the screen's horizontal axis (the gradient step).
  std::array<float, 4> horizontal{};
  // xyz: the displacement from the top edge to the bottom edge; w: voxels per millimetre along it.
  std::array<float, 4> vertical{};
  // xyz: voxels per millimetre along the view normal; w: the sampling step in millimetres.
  std::array<float, 4> ray{};
  // x: window centre; y: window width; z: surface threshold, and where the volume style's ramp starts.
  std::array<float, 4> window{};
  // x: the `ResliceMode`; y: slab thickness (mm); z: ray distance (mm from the plane) before which rays do
  // not start; w: opacity per millimetre.
  std::array<float, 4> draw{};
  // x: inverted when not 0; y: the target encodes sRGB when not 0 (set by the draw); w: the VOI function
  // (0 linear, 1 linear exact, 2 sigmoid).
  std::array<float, 4> flags{};
};
static_assert(sizeof(ResliceParams) == 112);
static_assert(offsetof(ResliceParams, origin) == 0);
static_assert(offsetof(ResliceParams, horizontal) == 16);
static_assert(offsetof(ResliceParams, vertical) == 32);
static_assert(offsetof(ResliceParams, ray) == 48);
static_assert(offsetof(ResliceParams, window) == 64);
static_assert(offsetof(ResliceParams, draw) == 80);
static_assert(offsetof(ResliceParams, flags) == 96);

// The VOI function number the shader takes: it has no lookup table, which is windowed linearly instead.
float reslice_voi_function(dicom::VoiFunction function);

// The sampling step of a 2D pane: 0.65 of the thinner of the slice spacing and the slab (at least 0.1 mm),
// never below 0.001 mm.
float plane_sampling_step(float slice_spacing, float slab);
// The sampling step of the 3D camera view: 0.75 of the slice spacing, never below 0.001 mm.
float camera_sampling_step(float slice_spacing);

// A slab's samples: 2 · `pairs` + 1 of them, `step` apart, symmetric about the plane, so that the plane
// and both faces are sampled.
struct SlabLattice {
  std::uint32_t pairs = 1;
  float step = 0;
  std::uint32_t samples() const { return 2 * pairs + 1; }
};
// As many pairs as the step needs to cross the half slab, from 1 to 1023. A slab that is negative or not
// finite counts as 0, and a step that is not positive or not finite as 0.001 mm.
SlabLattice slab_lattice(float slab, float step);

}  // namespace corvane::workstation
