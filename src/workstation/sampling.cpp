// Trilinear sampling that lets padding drop out, the default 3D level, ray picking in the surface and
// volume styles, and the elliptical ROI mean.
#include "workstation/sampling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "numeric.h"

namespace corvane::workstation {
namespace {

// Clamped position along one axis: the lower sample, its neighbour and the fraction between them.
struct AxisCell {
  // Both indices stay within 0 to samples - 1; at the last sample they coincide and the fraction
  // is 0.
  std::uint64_t lower = 0;
  std::uint64_t upper = 0;
  float fraction = 0;
};

// Needs at least one sample, since samples - 1 would wrap for 0. With 10 samples, 3.25 gives cells
// 3 and 4 with fraction 0.25, and 9.3 is clamped to 9, giving 9, 9 and 0.
AxisCell axis_cell(float coordinate, std::uint64_t samples) {
  const float last = static_cast<float>(samples - 1);
  const float clamped = std::clamp(coordinate, 0.0f, last);
  const float lower = std::floor(clamped);
  AxisCell cell;
  cell.lower = std::min(saturating_cast<std::uint64_t>(lower), samples - 1);
  cell.upper = std::min(cell.lower + 1, samples - 1);
  cell.fraction = clamped - lower;
  return cell;
}

// The key under which 32-bit floats sort in their total order.
std::int32_t total_order_key(float value) {
  // Flipping the lower 31 bits of a negative value reverses the order of its magnitudes, so as
  // integers -2 sorts before -1, -1 before -0, and -0 before +0.
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

}  // namespace

std::optional<float> sample_volume(const DicomVolume& volume, Vec3 point) {
  const StackGeometry& g = volume.geometry;
  const Vec3 voxel = patient_to_voxel(g, point);
  // Outside points are turned away before axis_cell, which would otherwise clamp them to the
  // border and hand back the edge value.
  if (!inside_axis(voxel.x, g.columns) || !inside_axis(voxel.y, g.rows) || !inside_axis(voxel.z, g.slices)) {
    return std::nullopt;
  }
  const AxisCell ci = axis_cell(voxel.x, g.columns);
  const AxisCell cj = axis_cell(voxel.y, g.rows);
  const AxisCell ck = axis_cell(voxel.z, g.slices);
  float weight_sum = 0;
  float value_sum = 0;
  for (int corner = 0; corner < 8; ++corner) {
    // Bit 0 chooses the upper column, bit 1 the upper row, bit 2 the upper slice; corner 5 is
    // upper column, lower row, upper slice.
    const bool di = (corner & 1) != 0, dj = (corner & 2) != 0, dk = (corner & 4) != 0;
    // Columns run fastest, then rows, then slices: with 4 columns and 3 rows, voxel (1, 2, 1) is
    // at (1 * 3 + 2) * 4 + 1 = 21.
    const std::uint64_t index =
        ((dk ? ck.upper : ck.lower) * g.rows + (dj ? cj.upper : cj.lower)) * g.columns +
        (di ? ci.upper : ci.lower);
    // A corner beyond the stored voxels is left out just like a non-finite one.
    if (index >= volume.voxels.size()) {
      continue;
    }
    const float value = volume.voxels[index];
    if (!std::isfinite(value)) {
      continue;
    }
    const float weight = (di ? ci.fraction : 1 - ci.fraction) * (dj ? cj.fraction : 1 - cj.fraction) *
                         (dk ? ck.fraction : 1 - ck.fraction);
    weight_sum += weight;
    value_sum += weight * value;
  }
  // With almost no usable weight the division would blow up rounding errors, so the point counts
  // as having no value.
  if (!(weight_sum > 0.0001f)) {
    return std::nullopt;
  }
  // Dividing by the weight actually used keeps left-out corners from darkening the result: 100 at
  // weight 0.75 beside a NaN at 0.25 gives 75 / 0.75 = 100.
  return value_sum / weight_sum;
}

float default_volume_level(const DicomVolume& volume) {
  if (volume.units == "HU") {
    float level = 250;
    if (level < volume.min) {
      level = volume.min;
    }
    if (level > volume.max) {
      level = volume.max;
    }
    return level;
  }
  // Limits the work on large volumes: 26,214,400 voxels give a stride of 819 and about 32,000
  // values. Below 64,000 voxels every one is read, and the minimum of 1 keeps the loop advancing.
  const std::size_t stride = std::max<std::size_t>(volume.voxels.size() / 32000, 1);
  std::vector<float> values;
  values.reserve(volume.voxels.size() / stride + 1);
  for (std::size_t index = 0; index < volume.voxels.size(); index += stride) {
    if (std::isfinite(volume.voxels[index])) {
      values.push_back(volume.voxels[index]);
    }
  }
  if (values.empty()) {
    return volume.default_window.center;
  }
  // With 32,008 values the rank is 32,007 * 985 / 1000 = 31,526; a single value gives rank 0.
  const std::size_t rank = (values.size() - 1) * 985 / 1000;
  // Only the element at the rank needs its sorted place, so a full sort is avoided.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end(),
                   [](float a, float b) { return total_order_key(a) < total_order_key(b); });
  return values[rank];
}

// Clips the ray to the volume's box, then walks it in even steps. The surface style returns the
// refined first crossing of the threshold, the volume style the point where enough opacity has
// built up.
std::optional<Vec3> pick_volume_point(const DicomVolume& volume, Vec3 origin, Vec3 direction,
                                      const PickParams& params) {
  const StackGeometry& g = volume.geometry;
  const Vec3 o = patient_to_voxel(g, origin);
  const Vec3 d = apply(g.patient_to_voxel, direction);
  // Voxels crossed per unit of the ray parameter t, so the direction need not have unit length.
  const float speed = length(d);
  // The negated comparison also rejects a NaN length.
  if (!(speed > 0) || !std::isfinite(speed)) {
    return std::nullopt;
  }

  // The ray's stretch inside the box of sample centres.
  float enter = -std::numeric_limits<float>::infinity();
  float exit = std::numeric_limits<float>::infinity();
  const float starts[3] = {o.x, o.y, o.z};
  const float steps[3] = {d.x, d.y, d.z};
  const std::uint64_t samples[3] = {g.columns, g.rows, g.slices};
  for (int axis = 0; axis < 3; ++axis) {
    if (samples[axis] == 0) {
      return std::nullopt;
    }
    const float last = static_cast<float>(samples[axis] - 1);
    // A ray parallel to this axis never crosses its two faces: it is either between them all the
    // way or misses the box, and the division below is avoided.
    if (std::abs(steps[axis]) < 1e-10f) {
      if (!(starts[axis] >= 0 && starts[axis] <= last)) {
        return std::nullopt;
      }
      continue;
    }
    // The ray parameters at the two faces; their order depends on the sign of the step, hence the
    // min and max. Start -2, step 0.5 and 11 samples give 4 and 24.
    const float t1 = -starts[axis] / steps[axis];
    const float t2 = (last - starts[axis]) / steps[axis];
    enter = std::max(enter, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
  }
  if (enter > exit) {
    return std::nullopt;
  }

  // If the clip lies beyond the exit, the first test in the loop ends the walk without a hit.
  const float start = std::max(enter, params.near);
  // A small margin so that rounding does not drop the sample on the exit face.
  const float end = exit + 0.0001f;
  // Three quarters of a voxel per step, widened when 2048 samples would not reach the exit: at
  // speed 2 over a stretch of 1000, 0.375 becomes 1000 / 2047, about 0.489.
  const float step = std::max({0.75f / speed, (exit - start) / 2047, 0.001f});
  const auto at = [&](float t) { return origin + direction * t; };
  // The ramp below divides by this width.
  const float width = std::max(params.width, 1.0f);
  float accumulated = 0;
  for (int n = 0; n < 2048; ++n) {
    const float t = start + static_cast<float>(n) * step;
    if (!(t <= end)) {
      break;
    }
    const auto value = sample_volume(volume, at(t));
    if (!value || !(*value >= params.threshold)) {
      continue;
    }
    if (params.surface) {
      // Five halvings narrow the crossing to 1/32 of the bracket. It never reaches back before the
      // start, so the clip holds, and hi is at each stage a point that met the threshold; a probe
      // without a value counts as in front of the surface.
      float lo = std::max(t - step, start);
      float hi = t;
      for (int i = 0; i < 5; ++i) {
        const float mid = (lo + hi) / 2;
        const auto probe = sample_volume(volume, at(mid));
        if (probe && *probe >= params.threshold) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      return at(hi);
    }
    // Threshold 200, width 400 and value 300 give a ramp of 0.25. The added 0.1 lets a value right
    // at the threshold absorb too; with opacity 0.5 and step 0.75, alpha is 1 - exp(-0.35 *
    // 0.375), about 0.12.
    const float ramp = std::clamp((*value - params.threshold) / width, 0.0f, 1.0f);
    const float alpha = 1 - std::exp(-(ramp + 0.1f) * params.opacity * step);
    // Each sample adds only to the share of light that the samples before it let through.
    accumulated += alpha * (1 - accumulated);
    if (accumulated >= 0.1f) {
      return at(t);
    }
  }
  return std::nullopt;
}

std::pair<std::uint32_t, std::uint32_t> roi_grid_size(const RoiEllipse& roi, const StackGeometry& geometry) {
  const auto steps = [](float extent) {
    return std::max<std::uint32_t>(
        std::min<std::uint32_t>(saturating_cast<std::uint32_t>(std::ceil(extent)), 512), 1);
  };
  // Voxels per millimetre along u: a half-axis of 10 mm at 2 voxels per millimetre gives 40
  // columns.
  const float su = length(apply(geometry.patient_to_voxel, roi.u));
  const float sv = length(apply(geometry.patient_to_voxel, roi.v));
  return {steps(2 * roi.rx * su), steps(2 * roi.ry * sv)};
}

std::pair<bool, double> roi_ellipse_mean(const RoiEllipse& roi, const DicomVolume& volume) {
  if (!(roi.rx > 0) || !(roi.ry > 0)) {
    return {false, 0};
  }
  const auto [nu, nv] = roi_grid_size(roi, volume.geometry);
  double sum = 0;
  std::uint64_t count = 0;
  for (std::uint32_t q = 0; q < nv; ++q) {
    // Cell centres mapped to the range -1 to 1: four rows give -0.75, -0.25, 0.25 and 0.75, and a
    // single row gives the centre, 0.
    const float b = (2 * (static_cast<float>(q) + 0.5f)) / static_cast<float>(nv) - 1;
    for (std::uint32_t p = 0; p < nu; ++p) {
      const float a = (2 * (static_cast<float>(p) + 0.5f)) / static_cast<float>(nu) - 1;
      // The grid covers the bounding rectangle, so cells outside the unit circle are dropped.
      if (a * a + b * b > 1) {
        continue;
      }
      if (const auto value =
              sample_volume(volume, roi.center + roi.u * (roi.rx * a) + roi.v * (roi.ry * b))) {
        // Samples without a value enter neither the sum nor the count, so padding does not pull
        // the mean.
        sum += *value;
        ++count;
      }
    }
  }
  return {count > 0, count > 0 ? sum / static_cast<double>(count) : 0};
}

}  // namespace corvane::workstation
