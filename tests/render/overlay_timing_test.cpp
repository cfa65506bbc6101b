// The overlays' timing and measures: the toast's fade and drop, the busy strip's sweep, the scale bar's
// round lengths and labels, and the decades they and the grid rest on.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "render/busy_strip.h"
#include "render/power_of_ten.h"
#include "render/scale_bar.h"
#include "render/toast.h"

namespace corvane::render {
namespace {

TEST(Toast, FadesInAndOutOverItsLifetime) {
  struct Case {
    float age;
    bool alive;
    float opacity;
    float drop;
  };
  // Opacity rises over the first 0.15 s and falls from 3.7 s to 4.2 s; the drop is 6 points times
  // what opacity lacks of 1, so half faded means 3 points at either end.
  const Case cases[] = {
      {0.0f, true, 0.0f, 6.0f}, {0.075f, true, 0.5f, 3.0f}, {0.15f, true, 1.0f, 0.0f},
      {2.0f, true, 1.0f, 0.0f}, {3.7f, true, 1.0f, 0.0f},   {3.95f, true, 0.5f, 3.0f},
      {4.2f, true, 0.0f, 6.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toast_alive(c.age), c.alive) << c.age;
    EXPECT_NEAR(toast_opacity(c.age), c.opacity, 1e-5) << c.age;
    EXPECT_NEAR(toast_drop(toast_opacity(c.age)), c.drop, 1e-4) << c.age;
  }
  // The lifetime includes 4.2 s itself: the very next float is already dead, and so is an age that
  // is not a number.
  EXPECT_FALSE(toast_alive(std::nextafter(4.2f, 5.0f)));
  EXPECT_FALSE(toast_alive(std::numeric_limits<float>::quiet_NaN()));
}

TEST(BusyStrip, SweepsAcrossTheTopEdge) {
  // A rectangle from x 100 to 300: the segment is 56 points long and travels 256 points per sweep.
  struct Case {
    double seconds;
    std::optional<std::pair<float, float>> span;
  };
  // A sweep takes 1.25 s and starts with the segment at 44 to 100, its end just touching the
  // rectangle. At 0.125 s the phase is 0.1, so it has moved 25.6 to 69.6..125.6 and is clipped to
  // 100..125.6.
  const Case cases[] = {
      {0.0, std::nullopt},                 // wholly left of the rectangle
      {0.125, std::pair{100.0f, 125.6f}},  // entering, clipped at the left edge
      {0.625, std::pair{172.0f, 228.0f}},  // phase 0.5: 0.36 w to 0.64 w
      {1.125, std::pair{274.4f, 300.0f}},  // leaving, clipped at the right edge
      {1.875, std::pair{172.0f, 228.0f}},  // the next sweep
  };
  for (const Case& c : cases) {
    const auto span = busy_strip_span(c.seconds, 100, 300);
    ASSERT_EQ(span.has_value(), c.span.has_value()) << c.seconds;
    if (span) {
      EXPECT_NEAR(span->first, c.span->first, 1e-3) << c.seconds;
      EXPECT_NEAR(span->second, c.span->second, 1e-3) << c.seconds;
    }
  }
}

TEST(Decade, PowersOfTenLandInTheirOwnDecade) {
  struct Case {
    double value;
    int decade;
  };
  // Neighbours of exact powers are the hard cases: log10 of the double just below 1000 rounds to
  // 3, so flooring it would give 3 where 2 is right. The last two rows are the ends of the
  // positive double range.
  const Case cases[] = {
      {1, 0},
      {9.999999999999998, 0},
      {10, 1},
      {1000, 3},
      {std::nextafter(1000.0, 0.0), 2},
      {std::nextafter(1000.0, 2000.0), 3},
      {0.001, -3},
      {std::nextafter(0.001, 0.0), -4},
      {1e22, 22},
      {DBL_MAX, 308},
      {std::numeric_limits<double>::denorm_min(), -324},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decade_of(c.value), c.decade) << c.value;
  }
}

TEST(ScaleBar, RoundLengthsAndTheirLabels) {
  struct Case {
    double microns_per_point;
    float target;
    float length;
    std::string label;
  };
  // The bar is the largest 1, 2 or 5 times a power of ten that fits the target: 2.5 μm per point
  // over 108 points is 270 μm, cut to 200 μm, which is 80 points. Rows that fit exactly, such as
  // 10 over 100, must not slip to the next smaller step.
  const Case cases[] = {
      {1, 108, 100, "100 μm"}, {0.004, 108, 50, "200 nm"}, {20, 108, 100, "2 mm"},
      {10, 100, 100, "1 mm"},  {0.01, 100, 100, "1 μm"},   {0.001, 100, 100, "100 nm"},
      {50, 108, 100, "5 mm"},  {100, 108, 100, "10 mm"},   {2.5, 108, 80, "200 μm"},
  };
  for (const Case& c : cases) {
    const auto bar = compute_scale_bar(c.microns_per_point, c.target);
    ASSERT_TRUE(bar) << c.microns_per_point;
    EXPECT_FLOAT_EQ(bar->length, c.length) << c.microns_per_point;
    EXPECT_EQ(bar->label, c.label) << c.microns_per_point;
  }
}

TEST(ScaleBar, StaysWithinTheTargetAtEveryScale) {
  // The scales run from about 1e-4 to 1e4 in steps of some 2.4 %, so they fall between the round
  // lengths as well as on whole decades.
  for (int k = -400; k <= 400; ++k) {
    const double microns_per_point = std::pow(10.0, k / 97.0);
    const auto bar = compute_scale_bar(microns_per_point, 108);
    ASSERT_TRUE(bar) << microns_per_point;
    // The widest gap between round lengths is from 2 to 5, so the bar stays above 2 / 5 of the
    // target: 0.4 × 108 = 43.2.
    EXPECT_GT(bar->length, 43.2f) << microns_per_point;
    EXPECT_LE(bar->length, 108.0f) << microns_per_point;
  }
}

TEST(ScaleBar, UnusableScalesGiveNoBar) {
  const double inf = std::numeric_limits<double>::infinity();
  // 1e308 is finite itself, but 108 points of it overflow to infinity.
  for (const double scale : {0.0, -1.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e308}) {
    EXPECT_FALSE(compute_scale_bar(scale, 108)) << scale;
  }
  EXPECT_FALSE(compute_scale_bar(1, 0));
  // Two negatives multiply to a plausible 108 μm, so checking the product alone would let this
  // pair through.
  EXPECT_FALSE(compute_scale_bar(-1, -108));
}

}  // namespace
}  // namespace corvane::render
