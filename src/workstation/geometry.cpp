// Stack geometry checks, the patient/voxel map and the point match between stacks.
#include "workstation/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric.h"

namespace corvane::workstation {
namespace {

Error missing_slice_geometry() {
  return localized_error("缺少切层的患者位置或方向", "Missing slice position or orientation");
}

Error inconsistent_slices() {
  return localized_error("切层的参考坐标系、方向或间距不一致",
                         "Inconsistent slice reference frame, orientation or spacing");
}

// Both absent counts as equal, one absent as different; present ones compare as text.
bool same_frame_of_reference(const std::shared_ptr<const std::string>& a,
                             const std::shared_ptr<const std::string>& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return *a == *b;
}

// The rows of the inverse of the matrix with columns a, b, c, whose determinant is `det`.
Mat3 inverse_rows(Vec3 a, Vec3 b, Vec3 c, float det) {
  // Each row is the cross product of the other two columns over the determinant, which must not be
  // zero. For axes (0.5,0,0), (0,0.5,0) and (0,0,2), det is 0.5 and the first row is (1,0,0) / 0.5
  // = (2,0,0): one millimetre along x is two columns.
  return {cross(b, c) / det, cross(c, a) / det, cross(a, b) / det};
}

}  // namespace

std::optional<std::array<float, 2>> usable_spacing(const std::optional<std::array<double, 2>>& spacing) {
  if (!spacing) {
    return std::nullopt;
  }
  // Converted before the check, because a tiny double such as 1e-60 becomes 0 as a float and would
  // later be divided by.
  const std::array<float, 2> values{static_cast<float>((*spacing)[0]), static_cast<float>((*spacing)[1])};
  for (float value : values) {
    if (!std::isfinite(value) || value == 0) {
      return std::nullopt;
    }
  }
  return values;
}

// The grid is derived from the first and last frames alone, then each frame is tested against it,
// so one displaced slice in the middle fails the whole stack.
Result<StackGeometry> validate_stack_geometry(const dicom::DicomStack& stack, std::uint64_t columns,
                                              std::uint64_t rows) {
  if (stack.reference) {
    return fail(localized_error("参考图仅供二维浏览", "Reference images are available in the original view"));
  }
  if (stack.frames.size() < 2) {
    return fail(localized_error("重建至少需要两层影像", "At least two slices are required"));
  }
  const dicom::FrameRecord& first = stack.frames.front();
  if (!first.geometry) {
    return fail(missing_slice_geometry());
  }
  const auto spacing = usable_spacing(first.patient_pixel_spacing);
  if (!spacing) {
    return fail(localized_error("缺少患者像素间距", "Missing patient pixel spacing"));
  }
  const dicom::FrameRecord& last = stack.frames.back();
  if (!last.geometry) {
    return fail(missing_slice_geometry());
  }

  // The three axes in 32-bit floats; the slices must advance along row x column.
  const Vec3 row_cosines = Vec3::from(first.geometry->row_cosines);
  const Vec3 column_cosines = Vec3::from(first.geometry->column_cosines);
  const Vec3 origin = Vec3::from(first.geometry->position);
  // Spacing is stored as (rows, columns). Moving along a row goes from column to column, so the
  // row axis takes element 1 and the column axis element 0.
  const Vec3 row_axis = row_cosines * (*spacing)[1];
  const Vec3 column_axis = column_cosines * (*spacing)[0];
  const float steps = static_cast<float>(stack.frames.size() - 1);
  // The mean step between the outermost frames: five frames from 0 to 10 mm give 2.5 mm. At least
  // two frames are present, so steps is never zero.
  const Vec3 slice_axis = (Vec3::from(last.geometry->position) - origin) * (1.0f / steps);
  const float det = dot(cross(row_axis, column_axis), slice_axis);
  // The determinant is near zero when the positions coincide and negative when the slices run
  // against row x column. The negated comparison rejects NaN as well, and inverse_rows can then
  // divide by det.
  if (!(det > 0.000001f)) {
    return fail(
        localized_error("切层位置重叠或排列方向异常", "Overlapping slice positions or invalid slice order"));
  }

  // Every frame on the even grid, in one frame of reference, orientation and spacing.
  const float tolerance = std::min(0.1f, std::max(0.001f, 0.02f * length(slice_axis)));
  const auto& first_spacing = *first.patient_pixel_spacing;
  for (std::size_t k = 0; k < stack.frames.size(); ++k) {
    const dicom::FrameRecord& frame = stack.frames[k];
    if (!frame.geometry) {
      return fail(missing_slice_geometry());
    }
    // usable_spacing has to come before the two spacing comparisons, which dereference the
    // optional. The negated length tests make NaN fail. The position tolerance is 2% of the slice
    // step, held between 0.001 and 0.1: a 2.5 mm step allows 0.05 mm, a 10 mm step 0.1 mm.
    if (!same_frame_of_reference(frame.frame_of_reference, first.frame_of_reference) ||
        !usable_spacing(frame.patient_pixel_spacing) ||
        std::abs((*frame.patient_pixel_spacing)[0] - first_spacing[0]) >= 0.0001 ||
        std::abs((*frame.patient_pixel_spacing)[1] - first_spacing[1]) >= 0.0001 ||
        !(length(Vec3::from(frame.geometry->row_cosines) - row_cosines) < 0.0002f) ||
        !(length(Vec3::from(frame.geometry->column_cosines) - column_cosines) < 0.0002f) ||
        !(length(Vec3::from(frame.geometry->position) - (origin + slice_axis * static_cast<float>(k))) <=
          tolerance)) {
      return fail(inconsistent_slices());
    }
  }

  StackGeometry geometry;
  geometry.frame_of_reference = first.frame_of_reference;
  geometry.columns = columns;
  geometry.rows = rows;
  geometry.slices = stack.frames.size();
  geometry.origin = origin;
  geometry.row_axis = row_axis;
  geometry.column_axis = column_axis;
  geometry.slice_axis = slice_axis;
  geometry.patient_to_voxel = inverse_rows(row_axis, column_axis, slice_axis, det);
  geometry.valid = true;
  geometry.calibrated = true;
  return geometry;
}

Vec3 patient_to_voxel(const StackGeometry& geometry, Vec3 point) {
  // The matrix inverts only the axes, so the origin has to be subtracted first.
  return apply(geometry.patient_to_voxel, point - geometry.origin);
}

Vec3 voxel_to_patient(const StackGeometry& geometry, Vec3 voxel) {
  return geometry.origin + geometry.row_axis * voxel.x + geometry.column_axis * voxel.y +
         geometry.slice_axis * voxel.z;
}

Vec3 volume_center(const StackGeometry& geometry) {
  // Integer coordinates are sample positions from 0 to n - 1, so the middle of 512 columns is
  // 255.5. The test for 0 keeps the unsigned subtraction from wrapping.
  const auto half = [](std::uint64_t n) { return static_cast<float>(n == 0 ? 0 : n - 1) / 2; };
  return voxel_to_patient(geometry, {half(geometry.columns), half(geometry.rows), half(geometry.slices)});
}

float slice_spacing_along(const StackGeometry& geometry, Vec3 direction) {
  return 1.0f / length(apply(geometry.patient_to_voxel, direction));
}

float volume_extent_along(const StackGeometry& geometry, Vec3 direction) {
  // Adds the projections of the block's three edges. Along the row direction, 512 columns of 0.5
  // mm count as 256 mm, while axes perpendicular to the direction add nothing.
  return std::abs(dot(geometry.row_axis, direction)) * static_cast<float>(geometry.columns) +
         std::abs(dot(geometry.column_axis, direction)) * static_cast<float>(geometry.rows) +
         std::abs(dot(geometry.slice_axis, direction)) * static_cast<float>(geometry.slices);
}

bool inside_axis(float coordinate, std::uint64_t samples) {
  const float last = static_cast<float>(samples == 0 ? 0 : samples - 1);
  // Ten samples accept -0.001 to 9.001, which absorbs rounding from the patient map. NaN fails
  // both comparisons.
  return samples > 0 && coordinate >= -0.001f && coordinate <= last + 0.001f;
}

bool inside_volume(const StackGeometry& geometry, Vec3 voxel) {
  return inside_axis(voxel.x, geometry.columns) && inside_axis(voxel.y, geometry.rows) &&
         inside_axis(voxel.z, geometry.slices);
}

std::optional<Vec3> snap_to_slice(const StackGeometry& geometry, Vec3 point) {
  const Vec3 voxel = patient_to_voxel(geometry, point);
  if (!inside_volume(geometry, voxel)) {
    return std::nullopt;
  }
  // Only the slice coordinate is rounded; column and row keep their fractions. A slice of 2.5 goes
  // to 3, and the bounds check above ensures that the rounded slice exists.
  return voxel_to_patient(geometry, {voxel.x, voxel.y, std::round(voxel.z)});
}

bool stack_is_spatial(const dicom::DicomStack& stack) {
  if (stack.reference || stack.frames.empty()) {
    return false;
  }
  const dicom::FrameRecord& first = stack.frames.front();
  if (first.geometry) {
    bool all_have_geometry = true;
    for (const dicom::FrameRecord& frame : stack.frames) {
      if (!frame.geometry) {
        all_have_geometry = false;
        // The search goes on past a frame without geometry, because a later frame may still prove
        // that the positions differ.
        continue;
      }
      for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(frame.geometry->position[axis] - first.geometry->position[axis]) > 0.0001) {
          return true;
        }
      }
    }
    // With every position known and equal, the answer is final. The modality below decides only
    // when some geometry is absent.
    if (all_have_geometry) {
      return false;
    }
  }
  const std::string modality = first.modality ? *first.modality : std::string();
  return modality == "CT" || modality == "MR" || modality == "PT";
}

// Rebuilds the patient point from the source frame, then picks the target frame whose plane is
// nearest and tests whether the point falls within its pixels.
StackPointMatch map_point_to_stack(const dicom::DicomStack& source, Vec3 position,
                                   const dicom::DicomStack& target) {
  StackPointMatch unrelated{StackPointMatch::Kind::Unrelated};
  // The source slice is rounded to a whole frame, while column and row keep their fractions.
  const auto s = saturating_round<std::uint64_t>(position.z);
  if (s >= source.frames.size()) {
    return unrelated;
  }
  const dicom::FrameRecord& from = source.frames[s];
  const auto spacing = usable_spacing(from.patient_pixel_spacing);
  if (!from.frame_of_reference || !from.geometry || !spacing) {
    return unrelated;
  }
  // Tested after the source, so a source frame without usable geometry gives Unrelated even when
  // the target is empty.
  if (target.frames.empty()) {
    return {StackPointMatch::Kind::Outside};
  }

  const Vec3 r = Vec3::from(from.geometry->row_cosines);
  const Vec3 c = Vec3::from(from.geometry->column_cosines);
  const Vec3 point = Vec3::from(from.geometry->position) + r * (position.x * (*spacing)[1]) +
                     c * (position.y * (*spacing)[0]);
  const Vec3 n = normalize(cross(r, c));

  float largest = -std::numeric_limits<float>::infinity();
  float smallest = std::numeric_limits<float>::infinity();
  float best = std::numeric_limits<float>::infinity();
  std::optional<StackPointMatch> candidate;
  for (std::size_t f = 0; f < target.frames.size(); ++f) {
    const dicom::FrameRecord& frame = target.frames[f];
    const auto frame_spacing = usable_spacing(frame.patient_pixel_spacing);
    if (!frame.geometry || !frame_spacing || !frame.frame_of_reference ||
        *frame.frame_of_reference != *from.frame_of_reference) {
      return unrelated;
    }
    const Vec3 rf = Vec3::from(frame.geometry->row_cosines);
    const Vec3 cf = Vec3::from(frame.geometry->column_cosines);
    const Vec3 m = normalize(cross(rf, cf));
    const float alignment = dot(n, m);
    // Allows the planes to tilt by about 5 degrees; the absolute value also accepts a normal
    // pointing the opposite way.
    if (!(std::abs(alignment) >= 0.9962f)) {
      return unrelated;
    }
    const Vec3 d = point - Vec3::from(frame.geometry->position);
    // The signed distance from the frame's plane to the point. Taking the sign of the alignment
    // measures all frames along the source normal's side, so a reversed target normal does not
    // flip it and upset the range test after the loop.
    const float e = std::copysign(1.0f, alignment) * dot(m, d);
    if (!std::isnan(e)) {
      largest = std::max(largest, e);
      smallest = std::min(smallest, e);
    }
    // The strict comparison keeps the earlier of two equally near frames and never accepts NaN.
    if (std::abs(e) < best) {
      best = std::abs(e);
      const float column = dot(rf, d) / (*frame_spacing)[1];
      const float row = dot(cf, d) / (*frame_spacing)[0];
      // The upper limits are the last index plus 0.001: with 512 columns, 511.001.
      if (column >= -0.001f && row >= -0.001f && column <= static_cast<float>(frame.columns) - 0.999f &&
          row <= static_cast<float>(frame.rows) - 0.999f) {
        candidate = StackPointMatch{StackPointMatch::Kind::Found, column, row, f};
      } else {
        // A nearer frame that misses the point must clear a match from a farther one, or the wrong
        // slice would be returned.
        candidate.reset();
      }
    }
  }
  // The point must lie between the outermost planes, within 0.01 mm. For frames at 0, 5 and 10 mm,
  // a point at 7 has distances 7, 2 and -3 and matches the frame at 5. A point at 12 has 12, 7 and
  // 2, so smallest is above 0.01 and the result is Outside.
  if (candidate && smallest <= 0.01f && largest >= -0.01f) {
    return *candidate;
  }
  return {StackPointMatch::Kind::Outside};
}

}  // namespace corvane::workstation
