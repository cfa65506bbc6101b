// The largest value of every 8 x 8 x 8 brick of a volume, each brick's range reaching one voxel into the
// next, so that no value interpolated inside a brick exceeds its maximum; 3D rays skip bricks by it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvane::workstation {

inline constexpr std::uint64_t kBrickSize = 8;

struct BrickMaxima {
  // Bricks along each axis: ceil(voxels / 8).
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  std::uint64_t slices = 0;
  // Brick column fastest, then brick row, then brick slice; -inf for a brick without a finite-or-inf value.
  std::vector<float> values;
};

// The bricks along an axis of `voxels` voxels.
std::uint64_t brick_count(std::uint64_t voxels);

// Brick a along an axis covers voxels 8a to min(8a + 8, n - 1); NaN voxels never count. `voxels` holds
// columns x rows x slices values, column fastest.
BrickMaxima compute_brick_maxima(std::span<const float> voxels, std::uint64_t columns, std::uint64_t rows,
                                 std::uint64_t slices);

}  // namespace corvane::workstation
