// The processor's copy of the reslicing fragment stage: the same lattice, skipping, shading and window,
// with the volume sampled by the workstation's own trilinear sampler and windowed by the frame view's
// reference.
#include "workstation/reslice_reference.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "render/dicom_view.h"
#include "render/dicom_view_reference.h"
#include "workstation/sampling.h"
#include "workstation/vec3.h"

namespace corvane::workstation::testing {

namespace {

// Computes the colour of one fragment. reference_fragment turns view coordinates into a volume
// point, then either samples that point (mode 0), folds samples across a slab centred on it (modes
// 1 to 3), or walks a ray clipped to the volume box (modes 4 and 5). On rays, interval supplies
// the range and the brick maxima let the walk jump over stretches below the threshold. The first
// hit of mode 4 goes to surface_color, while mode 5 accumulates colour front to back. Results in
// range leave through target_colour, and nothing is kept between calls.
constexpr int kMaxSteps = 2048;
// Direction components below this count as zero, so neither interval nor the brick skip divides by
// them.
constexpr float kParallel = 1e-10f;
constexpr float kFar = 1e20f;

Vec3 xyz(const std::array<float, 4>& v) {
  return {v[0], v[1], v[2]};
}

float component(Vec3 v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

std::optional<float> sample_at(const ReferenceVolume& volume, Vec3 position) {
  return sample_volume(volume.volume, position);
}

// Any flag other than 0 and 2 selects function 1, and the floor on the width keeps a zero or
// negative width out of the windowing.
float gray(const ResliceParams& p, float value) {
  render::DicomViewParams window;
  window.center = p.window[0];
  window.width = std::max(p.window[1], 0.001f);
  window.voi_function = p.flags[3] == 0 ? 0 : p.flags[3] == 2 ? 2 : 1;
  window.invert = p.flags[0] != 0 ? 1 : 0;
  return render::testing::reference_sample_grey(window, {}, value);
}

// With flags[1] set, the clamped channels go through the sRGB-to-linear curve: 0.5 becomes about
// 0.214.
std::array<float, 3> target_colour(const ResliceParams& p, Vec3 c) {
  std::array<float, 3> out = {c.x, c.y, c.z};
  for (float& x : out) {
    x = std::clamp(x, 0.0f, 1.0f);
    if (p.flags[1] != 0) {
      x = x > 0.04045f ? std::pow((x + 0.055f) / 1.055f, 2.4f) : x / 12.92f;
    }
  }
  return out;
}

struct Bounds {
  float enter;
  float leave;
};

// Intersects the ray with the box spanned by the outermost voxel centres. A miss comes back with
// enter above leave, as in {1, 0}, which stops the caller's loop before its first sample.
Bounds interval(const ResliceParams& p, const ReferenceVolume& volume, Vec3 origin, Vec3 ray) {
  const StackGeometry& g = volume.volume.geometry;
  const Vec3 top{static_cast<float>(g.columns - 1), static_cast<float>(g.rows - 1),
                 static_cast<float>(g.slices - 1)};
  const auto finite = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  if (!finite(origin) || !finite(ray) ||
      (std::abs(ray.x) < kParallel && std::abs(ray.y) < kParallel && std::abs(ray.z) < kParallel)) {
    return {1, 0};
  }
  float enter = -kFar;
  float leave = kFar;
  for (int axis = 0; axis < 3; ++axis) {
    const float o = component(origin, axis);
    const float r = component(ray, axis);
    const float last = component(top, axis);
    // A ray parallel to an axis misses if it starts outside that axis's range; otherwise the axis
    // sets no limit.
    if (std::abs(r) < kParallel) {
      if (o < 0 || o > last) {
        return {1, 0};
      }
      continue;
    }
    const float t0 = -o / r;
    const float t1 = (last - o) / r;
    // A negative component swaps the two crossings, so they are sorted first. With 11 columns,
    // origin x = -20 and ray x = 1, the crossings are 20 and 30.
    enter = std::max(enter, std::min(t0, t1));
    leave = std::min(leave, std::max(t0, t1));
  }
  const float clip = std::isfinite(p.draw[2]) ? p.draw[2] : -kFar;
  return {std::max(enter, clip), leave};
}

// Expects the sample at t to have reached the threshold. Five halvings narrow the crossing to a
// 32nd of the bracket, and high stays on the side that reached it; a missing sample counts as
// below.
Vec3 surface_color(const ResliceParams& p, const ReferenceVolume& volume, Vec3 origin, Vec3 ray,
                   Bounds bounds, float t, float step) {
  const float threshold = p.window[2];
  float low = std::max(bounds.enter, t - step);
  float high = t;
  for (int i = 0; i < 5; ++i) {
    const float mid = (low + high) * 0.5f;
    const auto value = sample_at(volume, origin + ray * mid);
    if (value && *value >= threshold) {
      high = mid;
    } else {
      low = mid;
    }
  }
  const Vec3 hit = origin + ray * high;
  const Vec3 du = normalize(xyz(p.horizontal)) * p.horizontal[3];
  const Vec3 dv = normalize(xyz(p.vertical)) * p.vertical[3];
  // One missing neighbour makes the gradient NaN, which fails the finite test below and leaves the
  // normal facing the viewer.
  const float nan = std::nanf("");
  const auto at = [&](Vec3 q) { return sample_at(volume, q).value_or(nan); };
  const Vec3 gradient{at(hit + du) - at(hit - du), at(hit + dv) - at(hit - dv),
                      at(hit + ray) - at(hit - ray)};
  Vec3 normal{0, 0, 1};
  const float squared = dot(gradient, gradient);
  if (std::isfinite(squared) && std::sqrt(squared) > 0.001f) {
    // The gradient is measured along the view's horizontal, vertical and ray directions, so the
    // absolute value keeps the normal on the lit, viewer's side.
    normal = normalize(Vec3{-gradient.x, -gradient.y, std::abs(gradient.z)});
  }
  const Vec3 light = normalize(Vec3{-0.45f, -0.6f, 0.8f});
  const float diffuse = std::max(0.0f, dot(normal, light));
  const float highlight = std::max(0.0f, dot(normal, normalize(light + Vec3{0, 0, 1})));
  const float specular = highlight > 0 ? std::pow(highlight, 18.0f) : 0.0f;
  // Brightness falls from 1 at the entry to 0.76 at the exit; the divisor is at least 1, so very
  // short intervals stay finite.
  const float depth =
      1 - 0.24f * std::clamp((high - bounds.enter) / std::max(1.0f, bounds.leave - bounds.enter), 0.0f, 1.0f);
  const float lit = depth * (0.26f + 0.68f * diffuse);
  return Vec3{0.98f * lit, 0.88f * lit, 0.76f * lit} + Vec3{1, 1, 1} * (0.13f * specular);
}

}  // namespace

ReferenceVolume make_reference_volume(std::uint32_t columns, std::uint32_t rows, std::uint32_t slices,
                                      const std::function<float(float, float, float)>& value) {
  ReferenceVolume made;
  DicomVolume& volume = made.volume;
  StackGeometry& g = volume.geometry;
  g.columns = columns;
  g.rows = rows;
  g.slices = slices;
  g.row_axis = {1, 0, 0};
  g.column_axis = {0, 1, 0};
  g.slice_axis = {0, 0, 1};
  g.patient_to_voxel = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  g.valid = true;
  g.calibrated = true;
  volume.voxels.resize(std::size_t{columns} * rows * slices);
  for (std::uint32_t k = 0; k < slices; ++k) {
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < columns; ++i) {
        // Columns vary fastest: in a 4 × 4 × 4 volume, voxel (1, 2, 3) lands at (3 * 4 + 2) * 4 +
        // 1 = 57.
        volume.voxels[(std::size_t{k} * rows + j) * columns + i] =
            value(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
      }
    }
  }
  made.maxima = compute_brick_maxima(volume.voxels, columns, rows, slices);
  return made;
}

std::array<float, 3> reference_fragment(const ResliceParams& p, const ReferenceVolume& volume, float u,
                                        float v) {
  const std::array<float, 3> black = {0, 0, 0};
  const Vec3 position = xyz(p.origin) + xyz(p.horizontal) * (u - 0.5f) + xyz(p.vertical) * (v - 0.5f);
  const float mode = std::trunc(p.draw[0]);
  const Vec3 ray = xyz(p.ray);
  if (mode == 0) {
    const auto value = sample_at(volume, position);
    if (!value) {
      return black;
    }
    const float y = gray(p, *value);
    return target_colour(p, {y, y, y});
  }
  // Written as a negation so that a NaN mode is rejected too.
  if (!(mode >= 1 && mode <= 5)) {
    return black;
  }
  const bool cast = mode >= 4;
  float step = std::isfinite(p.ray[3]) && p.ray[3] > 0 ? p.ray[3] : 0.001f;
  Bounds bounds{};
  int last_index = kMaxSteps - 1;
  if (cast) {
    bounds = interval(p, volume, position, ray);
    // Long rays get a wider step so that 2048 samples still reach the exit: a length of 4094 needs
    // a step of at least 2.
    step = std::max(step, (bounds.leave - bounds.enter) / static_cast<float>(kMaxSteps - 1));
  } else {
    const SlabLattice lattice = slab_lattice(p.draw[1], step);
    step = lattice.step;
    const float slab = std::isfinite(p.draw[1]) && p.draw[1] > 0 ? p.draw[1] : 0.0f;
    bounds = {-0.5f * slab, 0.5f * slab};
    // The index is inclusive, so the slab takes up to 2 * pairs + 1 samples.
    last_index = static_cast<int>(2 * lattice.pairs);
  }

  const float threshold = p.window[2];
  // The small margin keeps a brick whose maximum equals the threshold from being skipped through
  // rounding. A threshold of 50 gives 49.9995.
  const float skip_below = threshold - std::max(std::abs(threshold), 1.0f) * 0.00001f;
  const BrickMaxima& maxima = volume.maxima;
  const Vec3 brick_last{static_cast<float>(maxima.columns - 1), static_cast<float>(maxima.rows - 1),
                        static_cast<float>(maxima.slices - 1)};
  int count = 0;
  float signal = 0;
  Vec3 rgb;
  float opacity = 0;
  for (int i = 0; i < kMaxSteps && i <= last_index; ++i) {
    // Derived from the index instead of summed, so skipped stretches leave later samples on the
    // same lattice.
    const float t = bounds.enter + static_cast<float>(i) * step;
    if (t > bounds.leave + 0.0001f) {
      break;
    }
    const Vec3 at = position + ray * t;
    if (cast) {
      const Vec3 brick{std::clamp(std::floor(at.x / 8), 0.0f, brick_last.x),
                       std::clamp(std::floor(at.y / 8), 0.0f, brick_last.y),
                       std::clamp(std::floor(at.z / 8), 0.0f, brick_last.z)};
      const std::size_t index =
          (static_cast<std::size_t>(brick.z) * maxima.rows + static_cast<std::size_t>(brick.y)) *
              maxima.columns +
          static_cast<std::size_t>(brick.x);
      if (maxima.values[index] < skip_below) {
        float distance = kFar;
        for (int axis = 0; axis < 3; ++axis) {
          const float r = component(ray, axis);
          if (std::abs(r) >= kParallel) {
            const float edge = component(brick, axis) * 8 + (r > 0 ? 8.0f : 0.0f);
            distance = std::min(distance, (edge - component(at, axis)) / r);
          }
        }
        // The loop's own increment supplies the step subtracted here. From x = 1 with ray x = 1
        // and step 0.5, the edge at 8 is 7 away, so i grows by 13 and then 1, landing on x = 8.
        i += static_cast<int>(
            std::clamp(std::floor(distance / step) - 1, 0.0f, static_cast<float>(kMaxSteps)));
        continue;
      }
    }
    const auto sampled = sample_at(volume, at);
    if (!sampled) {
      continue;
    }
    const float value = *sampled;
    if (!cast) {
      // The first sample seeds the result, so a maximum over -5 and -3 is -3, not 0.
      if (count == 0) {
        signal = value;
      } else if (mode == 1) {
        signal = std::max(signal, value);
      } else if (mode == 2) {
        signal = std::min(signal, value);
      } else {
        signal += value;
      }
      ++count;
      continue;
    }
    if (value < threshold) {
      continue;
    }
    if (mode == 4) {
      return target_colour(p, surface_color(p, volume, position, ray, bounds, t, step));
    }
    const float intensity = std::clamp((value - threshold) / std::max(1.0f, p.window[1]), 0.0f, 1.0f);
    // The step length sits in the exponent, so opacity depends on distance travelled and not on
    // sample count. The 0.1 lets a value exactly at the threshold still absorb.
    const float absorption = 1 - std::exp(-step * p.draw[3] * (0.1f + intensity));
    // Only light not yet absorbed can contribute: opacity 0.5 with absorption 0.5 adds 0.25.
    const float contribution = (1 - opacity) * absorption;
    const Vec3 dark{0.58f, 0.25f, 0.17f};
    const Vec3 bright{1.0f, 0.96f, 0.86f};
    rgb = rgb + (dark + (bright - dark) * intensity) * contribution;
    opacity += contribution;
    if (opacity > 0.985f) {
      break;
    }
  }
  // Mode 4 arrives here only when no sample reached the threshold.
  if (cast) {
    return target_colour(p, rgb);
  }
  if (count == 0) {
    return black;
  }
  if (mode == 3) {
    // Divides by the samples actually found, so padding and points outside the volume do not pull
    // the mean down.
    signal /= static_cast<float>(count);
  }
  const float y = gray(p, signal);
  return target_colour(p, {y, y, y});
}

}  // namespace corvane::workstation::testing
