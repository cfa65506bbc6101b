// Stack geometry: whether a DICOM stack is a regular block of parallel, evenly spaced slices, the affine map
// between patient millimetres and voxel coordinates, and finding one patient point in another stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dicom/scan.h"
#include "error.h"
#include "workstation/vec3.h"

namespace corvane::workstation {

// The map of voxel (i, j, k) = (column, row, slice) to the patient point
// origin + i * row_axis + j * column_axis + k * slice_axis, and back.
struct StackGeometry {
  // The first frame's Frame of Reference UID; always absent in a native-slice geometry.
  std::shared_ptr<const std::string> frame_of_reference;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  std::uint64_t slices = 0;
  Vec3 origin;
  Vec3 row_axis;
  Vec3 column_axis;
  Vec3 slice_axis;
  // The inverse of the matrix whose columns are the three axes, as rows.
  Mat3 patient_to_voxel{};
  // Built by `validate_stack_geometry`: the axes are patient directions.
  bool valid = false;
  // Distances along the row and column axes are millimetres from the patient pixel spacing.
  bool calibrated = false;
};

// Validates the stack as a reconstructable block; `columns` and `rows` are copied into the result unchecked.
Result<StackGeometry> validate_stack_geometry(const dicom::DicomStack& stack, std::uint64_t columns,
                                              std::uint64_t rows);

// Voxel coordinates of a patient point; no bounds check.
Vec3 patient_to_voxel(const StackGeometry& geometry, Vec3 point);
// The patient point of voxel coordinates.
Vec3 voxel_to_patient(const StackGeometry& geometry, Vec3 voxel);
// The patient point of the middle of the voxel block.
Vec3 volume_center(const StackGeometry& geometry);

// The depth of the voxel block along a unit direction in millimetres, counting whole voxels.
float volume_extent_along(const StackGeometry& geometry, Vec3 direction);
// The slice spacing along a unit direction off the acquisition plane, in millimetres: 1 / |patient_to_voxel
// direction|.
float slice_spacing_along(const StackGeometry& geometry, Vec3 direction);

// A coordinate along an axis of `samples` samples lies within 0.001 of the sample range.
bool inside_axis(float coordinate, std::uint64_t samples);
// All three voxel coordinates pass `inside_axis`.
bool inside_volume(const StackGeometry& geometry, Vec3 voxel);

// The point moved along the slice axis onto the nearest native slice; none outside the volume.
std::optional<Vec3> snap_to_slice(const StackGeometry& geometry, Vec3 point);

// The frames lie at different places, so a viewer speaks of slices rather than frames.
bool stack_is_spatial(const dicom::DicomStack& stack);

// The patient pixel spacing (rows, columns) in 32-bit floats; absent when missing or when either value is
// zero or not finite after the conversion.
std::optional<std::array<float, 2>> usable_spacing(const std::optional<std::array<double, 2>>& spacing);

struct StackPointMatch {
  enum class Kind : std::uint8_t { Found, Outside, Unrelated };
  Kind kind = Kind::Unrelated;
  // With `Found`: the position in the target stack, the slice an integral frame index.
  float column = 0;
  float row = 0;
  std::uint64_t slice = 0;
};

// The same patient point in the target stack; `position` is (column, row, slice) in the source stack.
StackPointMatch map_point_to_stack(const dicom::DicomStack& source, Vec3 position,
                                   const dicom::DicomStack& target);

}  // namespace corvane::workstation
