// Volume sampling, the default 3D level, picking in both styles, the ROI mean and the brick maxima.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "workstation/bricks.h"
#include "workstation/sampling.h"
#include "workstation/stack_fixtures.h"

namespace corvane::workstation {
namespace {

using testing::made_volume;

// Voxel (i, j, k) holds 100 k + 10 j + i.
DicomVolume ramp_volume(std::uint64_t n = 4) {
  return made_volume(n, n, n,
                     [](auto i, auto j, auto k) { return static_cast<float>(100 * k + 10 * j + i); });
}

TEST(SampleVolumeTest, InterpolatesInsideTheToleranceAndDropsPadding) {
  const DicomVolume ramp = ramp_volume();
  struct Case {
    const char* name;
    Vec3 point;
    std::optional<float> value;
  };
  const Case cases[] = {
      {"sample centre", {1, 2, 3}, 321.0f},
      {"between samples", {1.5f, 2.25f, 0.5f}, 74.0f},
      {"0.0005 beyond the last sample", {3.0005f, 0, 0}, 3.0f},
      {"0.0005 before the first", {0, -0.0005f, 0}, 0.0f},
      {"0.002 beyond", {3.002f, 0, 0}, std::nullopt},
      {"NaN point", {NAN, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto value = sample_volume(ramp, c.point);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.name;
    if (value) {
      EXPECT_NEAR(*value, *c.value, 1e-4) << c.name;
    }
  }

  // Padding beside a finite sample leaves that sample's value; padding all round leaves none.
  const DicomVolume padded = made_volume(2, 2, 2, [](auto i, auto j, auto k) {
    return i == 0 && j == 0 && k == 0 ? 7.0f : std::numeric_limits<float>::quiet_NaN();
  });
  EXPECT_EQ(sample_volume(padded, {0.5f, 0.5f, 0.5f}), 7.0f);
  // The finite corner's weight is 0.04^3, below the 0.0001 floor; 0.05^3 is above it.
  EXPECT_FALSE(sample_volume(padded, {0.96f, 0.96f, 0.96f}));
  EXPECT_EQ(sample_volume(padded, {0.95f, 0.95f, 0.95f}), 7.0f);
  const DicomVolume all_padding =
      made_volume(2, 2, 2, [](auto, auto, auto) { return std::numeric_limits<float>::infinity(); });
  EXPECT_FALSE(sample_volume(all_padding, {0.5f, 0.5f, 0.5f}));
}

TEST(DefaultVolumeLevelTest, ClampsForHuAndTakesThePercentileOtherwise) {
  DicomVolume hu = ramp_volume();
  hu.units = "HU";
  struct Case {
    float min, max, level;
  };
  for (const Case& c : {Case{300, 900, 300}, Case{-1000, 100, 100}, Case{-1000, 3000, 250}}) {
    hu.min = c.min;
    hu.max = c.max;
    EXPECT_EQ(default_volume_level(hu), c.level);
  }

  // 100 voxels 0..99 in shuffled order: rank floor(99 * 985 / 1000) = 97.
  DicomVolume hundred =
      made_volume(100, 1, 1, [](auto i, auto, auto) { return static_cast<float>((i * 37) % 100); });
  hundred.units = "hu";
  EXPECT_EQ(default_volume_level(hundred), 97.0f);

  // Every s-th voxel only, s = count / 32000: 64000 voxels, the odd ones huge.
  const DicomVolume strided = made_volume(
      64000, 1, 1, [](auto i, auto, auto) { return i % 2 == 1 ? 1e9f : static_cast<float>(i % 1000); });
  EXPECT_LT(default_volume_level(strided), 1000.0f);

  DicomVolume empty =
      made_volume(3, 3, 3, [](auto, auto, auto) { return std::numeric_limits<float>::quiet_NaN(); });
  empty.default_window.center = 42;
  EXPECT_EQ(default_volume_level(empty), 42.0f);
}

TEST(PickVolumePointTest, FindsTheSurfaceAndTheVolumeOpacity) {
  // A slab of value 100 from x = 5 on, 0 before, in a 10 mm box.
  const DicomVolume slab = made_volume(11, 11, 11, [](auto i, auto, auto) { return i >= 5 ? 100.0f : 0.0f; });
  const Vec3 from{-20, 5, 5};
  const Vec3 along{1, 0, 0};

  PickParams surface{.threshold = 50, .near = 0, .width = 100, .opacity = 0.08f, .surface = true};
  auto hit = pick_volume_point(slab, from, along, surface);
  ASSERT_TRUE(hit);
  // The value crosses 50 half-way between x = 4 and x = 5; five bisections land within a step / 32.
  EXPECT_NEAR(hit->x, 4.5f, 0.75f / 32 + 1e-3);
  EXPECT_GE(hit->x, 4.5f);

  // The first sample already above the threshold: never nearer than the start.
  PickParams inside = surface;
  inside.near = 28;
  hit = pick_volume_point(slab, from, along, inside);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->x, 8.0f, 1e-4);

  PickParams volume{.threshold = 50, .near = 0, .width = 100, .opacity = 0.08f, .surface = false};
  hit = pick_volume_point(slab, from, along, volume);
  ASSERT_TRUE(hit);
  EXPECT_GT(hit->x, 5.0f);
  // A sample point itself: start + n * step with step 0.75 from the box entry at 20 mm.
  const float n = hit->x / 0.75f;
  EXPECT_NEAR(n, std::round(n), 1e-3);
  volume.opacity = 0;
  EXPECT_FALSE(pick_volume_point(slab, from, along, volume));

  // Parallel to an axis and outside the box on it; away from the box; a zero direction.
  EXPECT_FALSE(pick_volume_point(slab, {-20, 12, 5}, along, surface));
  EXPECT_FALSE(pick_volume_point(slab, from, {-1, 0, 0}, surface));
  EXPECT_FALSE(pick_volume_point(slab, from, {0, 0, 0}, surface));
  // Nothing reaches the threshold.
  surface.threshold = 200;
  EXPECT_FALSE(pick_volume_point(slab, from, along, surface));
}

TEST(RoiEllipseMeanTest, SamplesAGridThatFollowsTheVoxels) {
  const DicomVolume ramp = ramp_volume(8);
  const RoiEllipse centre{.rx = 2, .ry = 2, .center = {3.5f, 3.5f, 2}, .u = {1, 0, 0}, .v = {0, 1, 0}};
  auto [found, mean] = roi_ellipse_mean(centre, ramp);
  EXPECT_TRUE(found);
  // Symmetric about the centre of a linear ramp.
  EXPECT_NEAR(mean, 200 + 35 + 3.5, 1e-3);

  RoiEllipse flat = centre;
  flat.rx = 0;
  EXPECT_EQ(roi_ellipse_mean(flat, ramp), std::make_pair(false, 0.0));

  // Smaller than a voxel: one sample, the centre.
  const RoiEllipse tiny{.rx = 0.1f, .ry = 0.1f, .center = {1.25f, 2, 3}, .u = {1, 0, 0}, .v = {0, 1, 0}};
  std::tie(found, mean) = roi_ellipse_mean(tiny, ramp);
  EXPECT_TRUE(found);
  EXPECT_NEAR(mean, 321.25, 1e-4);

  // Entirely outside the volume.
  RoiEllipse away = centre;
  away.center = {100, 100, 100};
  EXPECT_EQ(roi_ellipse_mean(away, ramp), std::make_pair(false, 0.0));
}

TEST(RoiEllipseMeanTest, GridFollowsTheVoxelsUpTo512) {
  const StackGeometry half_mm = made_volume(
                                    1, 1, 1, [](auto, auto, auto) { return 0.0f; }, 0.5f)
                                    .geometry;
  struct Case {
    const char* name;
    float rx, ry;
    Vec3 u;
    std::uint32_t columns, rows;
  };
  const Case cases[] = {
      {"sub-voxel", 0.1f, 0.2f, {1, 0, 0}, 1, 1},       {"radius 100 mm", 100, 100, {1, 0, 0}, 400, 400},
      {"radius 200 mm", 200, 200, {1, 0, 0}, 512, 512}, {"along a diagonal", 10, 1, {0.6f, 0.8f, 0}, 40, 4},
      {"NaN half-axis", NAN, 1, {1, 0, 0}, 1, 4},
  };
  for (const Case& c : cases) {
    const RoiEllipse roi{.rx = c.rx, .ry = c.ry, .center = {}, .u = c.u, .v = {0, 0, 1}};
    EXPECT_EQ(roi_grid_size(roi, half_mm), std::make_pair(c.columns, c.rows)) << c.name;
  }
}

TEST(BrickMaximaTest, OverlapsOneVoxelAndSkipsPadding) {
  // 9 x 9 x 9: brick 0 covers voxels 0..8 along each axis, brick 1 voxel 8 alone.
  // Column 8 is padding but for voxel (8, 0, 0).
  const DicomVolume v = made_volume(9, 9, 9, [](auto i, auto j, auto k) {
    if (i == 8) {
      return j == 0 && k == 0 ? 7.0f : std::numeric_limits<float>::quiet_NaN();
    }
    return 1.0f;
  });
  const BrickMaxima m = compute_brick_maxima(v.voxels, 9, 9, 9);
  ASSERT_EQ(m.columns, 2u);
  ASSERT_EQ(m.rows, 2u);
  ASSERT_EQ(m.slices, 2u);
  const float none = -std::numeric_limits<float>::infinity();
  // Brick (a, b, c) at (c * 2 + b) * 2 + a.
  EXPECT_EQ(m.values, (std::vector<float>{7, 7, 1, none, 1, none, 1, none}));

  const BrickMaxima ramp = compute_brick_maxima(ramp_volume(10).voxels, 10, 10, 10);
  // Brick (0, 0, 0) reaches voxel (8, 8, 8): 888; brick (1, 1, 1) holds the last voxel.
  EXPECT_EQ(ramp.values.front(), 888.0f);
  EXPECT_EQ(ramp.values.back(), 999.0f);

  // Sides of one voxel and of none.
  EXPECT_EQ(compute_brick_maxima(std::vector<float>{3}, 1, 1, 1).values, std::vector<float>{3});
  const BrickMaxima empty = compute_brick_maxima({}, 0, 4, 4);
  EXPECT_EQ(empty.columns, 0u);
  EXPECT_TRUE(empty.values.empty());
}

}  // namespace
}  // namespace corvane::workstation
