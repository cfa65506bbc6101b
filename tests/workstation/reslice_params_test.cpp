// The reslicing record's pure parts: the texture limit at the limit and one past it, the VOI numbers the
// shader takes, the sampling steps and the slab lattice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "workstation/reslice_params.h"
#include "workstation/volume.h"

namespace corvane::workstation {
namespace {

// Checks the arithmetic behind the reslicing record without a GPU: the texture limit, the window
// function's number, the sampling steps and the sample positions across a slab. The expected
// values pin down the bounds that keep a draw finite, such as the smallest step and the largest
// sample count. Bad input must fall back to a usable value instead of failing.
TEST(ResliceParams, TextureLimitAcceptsTheLimitAndRefusesOneMoreOnEveryAxis) {
  constexpr std::uint64_t kLimit = 2048;
  EXPECT_FALSE(exceeds_texture_limit(kLimit, kLimit, kLimit, kLimit));
  EXPECT_TRUE(exceeds_texture_limit(kLimit + 1, 1, 1, kLimit));
  EXPECT_TRUE(exceeds_texture_limit(1, kLimit + 1, 1, kLimit));
  EXPECT_TRUE(exceeds_texture_limit(1, 1, kLimit + 1, kLimit));
}

// A lookup table has no number of its own and shares 1 with the exact linear function.
TEST(ResliceParams, LookupTablesAreWindowedLinearly) {
  EXPECT_EQ(reslice_voi_function(dicom::VoiFunction::Linear), 0.0f);
  EXPECT_EQ(reslice_voi_function(dicom::VoiFunction::LinearExact), 1.0f);
  EXPECT_EQ(reslice_voi_function(dicom::VoiFunction::Sigmoid), 2.0f);
  EXPECT_EQ(reslice_voi_function(dicom::VoiFunction::Lut), 1.0f);
}

// A plane's step is 0.65 of the smaller of voxel size and slab: for (2, 1) that is 0.65 × 1. The
// camera's step is 0.75 of the voxel size. Neither goes below 0.001.
TEST(ResliceParams, SamplingSteps) {
  EXPECT_FLOAT_EQ(plane_sampling_step(1, 8), 0.65f);
  EXPECT_FLOAT_EQ(plane_sampling_step(2, 1), 0.65f);
  EXPECT_FLOAT_EQ(plane_sampling_step(2, 0), 0.065f);  // the slab counts as at least 0.1 mm
  EXPECT_FLOAT_EQ(plane_sampling_step(0.0001f, 100), 0.001f);
  EXPECT_FLOAT_EQ(camera_sampling_step(2), 1.5f);
  EXPECT_FLOAT_EQ(camera_sampling_step(0), 0.001f);
}

// Samples lie in pairs around the middle plane, as many as half the slab needs at the given step,
// rounded up. For 8 mm, 4 / 0.65 = 6.15 gives 7 pairs, spaced 8 / 14 apart so that the last ones
// land on the faces. There is at least one pair and at most 1023.
TEST(ResliceParams, SlabLattice) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string name;
    float slab;
    float step;
    std::uint32_t pairs;
    float spacing;
  };
  const Case cases[] = {
      {"1 mm at 0.65 mm: the plane and both faces", 1, 0.65f, 1, 0.5f},
      {"8 mm at 0.65 mm", 8, 0.65f, 7, 8.0f / 14},
      {"a step that divides the half slab", 4, 1, 2, 1},
      {"100 mm at the step floor: 2047 samples", 100, 0.001f, 1023, 100.0f / 2046},
      {"no slab: three samples on the plane", 0, 0.65f, 1, 0},
      {"a negative slab counts as none", -3, 0.65f, 1, 0},
      {"a slab that is not a number counts as none", kNaN, 0.65f, 1, 0},
      {"an infinite slab counts as none", kInf, 0.65f, 1, 0},
      {"a zero step counts as the floor", 1, 0, 500, 0.001f},
      {"a step that is not a number counts as the floor", 1, kNaN, 500, 0.001f},
  };
  for (const Case& c : cases) {
    const SlabLattice lattice = slab_lattice(c.slab, c.step);
    EXPECT_EQ(lattice.pairs, c.pairs) << c.name;
    // The extra one is the sample on the middle plane itself, so the count is always odd.
    EXPECT_EQ(lattice.samples(), 2 * c.pairs + 1) << c.name;
    EXPECT_FLOAT_EQ(lattice.step, c.spacing) << c.name;
  }
}

}  // namespace
}  // namespace corvane::workstation
