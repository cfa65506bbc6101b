// Read-only computations on a volume in 32-bit floats: the interpolated value at a patient point, the
// default 3D threshold, the point a view ray hits, and the mean inside an elliptical region.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "workstation/vec3.h"
#include "workstation/volume.h"

namespace corvane::workstation {

// An ellipse in one patient plane: half-axes rx, ry (millimetres) along the unit vectors u and v.
struct RoiEllipse {
  float rx = 0;
  float ry = 0;
  Vec3 center;
  Vec3 u;
  Vec3 v;
};

// How a pick ray is traced, as the 3D view renders it.
struct PickParams {
  float threshold = 0;
  // The ray parameter before which nothing is hit (the clip).
  float near = 0;
  // The window width: the ramp of the volume style.
  float width = 1;
  // Absorption per unit of ray length.
  float opacity = 0;
  // The surface style; otherwise the volume style.
  bool surface = true;
};

// Trilinear value at a patient point, non-finite corners left out; none outside or amid padding.
std::optional<float> sample_volume(const DicomVolume& volume, Vec3 point);

// 250 clamped to the range for HU volumes, else about the 98.5th percentile of a strided sample.
float default_volume_level(const DicomVolume& volume);

// The patient point where the ray (origin + t * direction) first meets the volume in the given style.
std::optional<Vec3> pick_volume_point(const DicomVolume& volume, Vec3 origin, Vec3 direction,
                                      const PickParams& params);

// Columns and rows of the ROI's sampling grid: one step per voxel along u and v, from 1 to 512 each.
std::pair<std::uint32_t, std::uint32_t> roi_grid_size(const RoiEllipse& roi, const StackGeometry& geometry);

// (found, mean): the mean of the samples on a grid over the ellipse, found when any sample had a value.
std::pair<bool, double> roi_ellipse_mean(const RoiEllipse& roi, const DicomVolume& volume);

}  // namespace corvane::workstation
