// Brick maxima in one pass over the voxels: rows are merged voxel by voxel into their row bricks, which are
// reduced to column bricks once per slice, and each slice is merged into the slice bricks it belongs to.
#include "workstation/bricks.h"

#include <algorithm>
#include <limits>

namespace corvane::workstation {
namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();

// A NaN value keeps the running maximum.
inline float max_keep(float running, float value) {
  return value > running ? value : running;
}

// Merges `from` into the brick of voxel index `at` and, when `at` starts a brick, into the brick before,
// whose range ends on it.
void merge_into_bricks(std::span<float> into, std::span<const float> from, std::uint64_t at) {
  const std::uint64_t width = from.size();
  const auto merge = [&](std::uint64_t brick) {
    float* target = into.data() + brick * width;
    for (std::uint64_t a = 0; a < width; ++a) {
      target[a] = max_keep(target[a], from[a]);
    }
  };
  merge(at / kBrickSize);
  if (at % kBrickSize == 0 && at > 0) {
    merge(at / kBrickSize - 1);
  }
}

}  // namespace

std::uint64_t brick_count(std::uint64_t voxels) {
  return voxels / kBrickSize + (voxels % kBrickSize != 0 ? 1 : 0);
}

BrickMaxima compute_brick_maxima(std::span<const float> voxels, std::uint64_t columns, std::uint64_t rows,
                                 std::uint64_t slices) {
  BrickMaxima maxima;
  maxima.columns = brick_count(columns);
  maxima.rows = brick_count(rows);
  maxima.slices = brick_count(slices);
  const std::uint64_t plane = maxima.columns * maxima.rows;
  maxima.values.assign(plane * maxima.slices, kNone);
  if (columns == 0 || rows == 0 || slices == 0 || voxels.size() / columns / rows < slices) {
    return maxima;
  }
  // Per slice: each row merged voxel by voxel into the row bricks it belongs to, then every row brick
  // reduced to its column bricks.
  std::vector<float> row_bricks(maxima.rows * columns);
  std::vector<float> slice_bricks(plane);
  for (std::uint64_t k = 0; k < slices; ++k) {
    std::fill(row_bricks.begin(), row_bricks.end(), kNone);
    for (std::uint64_t j = 0; j < rows; ++j) {
      merge_into_bricks(row_bricks, voxels.subspan((k * rows + j) * columns, columns), j);
    }
    for (std::uint64_t b = 0; b < maxima.rows; ++b) {
      const float* merged = row_bricks.data() + b * columns;
      for (std::uint64_t a = 0; a < maxima.columns; ++a) {
        const std::uint64_t end = std::min(a * kBrickSize + kBrickSize + 1, columns);
        float m = kNone;
        for (std::uint64_t i = a * kBrickSize; i < end; ++i) {
          m = max_keep(m, merged[i]);
        }
        slice_bricks[b * maxima.columns + a] = m;
      }
    }
    merge_into_bricks(maxima.values, slice_bricks, k);
  }
  return maxima;
}

}  // namespace corvane::workstation
