// The 2D view's geometry: fit, zoom limits and the anchor kept under the pointer, the centre clamp, actual
// size, the wheel's zoom factor, touchpad and mouse-wheel frame steps, and what the wheel does over a stack.
#include "app/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/central_layout.h"
#include "app/study_view.h"

namespace corvane::app {
namespace {

const ui::Rect kView{{100, 50}, {900, 650}};  // 800 × 600
const ImageSize kPicture{1000, 500};

// The fit ratio is the smaller of 800/1000 and 600/500, so 0.8, and the 0.96 leaves the margin.
// The centre is in image pixels, half of 1000 × 500, whatever the view held before.
TEST(ViewGeometry, FitCentresTheImageWithItsMarginAndFollowsTheView) {
  ViewTransform view{1, 2, 5, false};
  fit_view(view, kView, kPicture);
  EXPECT_EQ(view, (ViewTransform{500, 250, 0.96 * 0.8, true}));
  EXPECT_DOUBLE_EQ(view.zoom, 0.768);
  fit_view(view, {{0, 0}, {400, 600}}, kPicture);
  EXPECT_DOUBLE_EQ(view.zoom, 0.96 * 0.4);
  // A zero or NaN side gives no size at all, so the two divisions of a fit never see one.
  EXPECT_FALSE(image_size(0, 10));
  EXPECT_FALSE(image_size(10, std::numeric_limits<double>::quiet_NaN()));
}

// The lower limit is a fifth of the ratio without its margin: 0.2 × 0.8 = 0.16, not 0.2 × 0.768.
// Where that fifth exceeds 48 it is the upper limit too, so the tiny picture, fitted at 384, drops
// to 80 even when zooming in.
TEST(ViewGeometry, ZoomStopsAtAFifthOfTheFitRatioAndAt48) {
  struct Case {
    const char* name;
    ImageSize image;
    double factor;
    double limit;
  } cases[] = {
      {"out, fit ratio 0.8", kPicture, 0.8, 0.16},
      {"in", kPicture, 1.25, 48},
      // A 2 × 1 picture fits at 400 points per pixel: a fifth of that is above 48.
      {"in, tiny picture", {2, 1}, 1.25, 80},
  };
  for (const Case& c : cases) {
    ViewTransform view;
    fit_view(view, kView, c.image);
    // From 0.768 the limits are reached after 8 steps out or 19 steps in; the remaining steps show
    // that the zoom stays there.
    for (int i = 0; i < 100; ++i) {
      zoom_view_about(view, c.factor, kView.center(), kView, c.image);
    }
    EXPECT_NEAR(view.zoom, c.limit, 1e-12) << c.name;
    EXPECT_FALSE(view.fit) << c.name;
  }
}

// The view's middle is (500, 350) on screen, so the anchor lies 200 left and 150 above it, over
// image point (300, 100). At zoom 1.5 the centre has to move to (300 + 200/1.5, 100 + 150/1.5),
// about (433.3, 200).
TEST(ViewGeometry, ZoomKeepsThePointUnderTheAnchor) {
  ViewTransform view{500, 250, 1, true};
  const ImVec2 anchor{300, 200};
  const auto before = image_point_at(view, kView, anchor);
  zoom_view_about(view, 1.5, anchor, kView, kPicture);
  const auto after = image_point_at(view, kView, anchor);
  EXPECT_NEAR(after.first, before.first, 1e-9);
  EXPECT_NEAR(after.second, before.second, 1e-9);
  const ui::Rect screen = image_rect_to_screen(view, kView, 0, 0, 1000, 500);
  EXPECT_FLOAT_EQ(screen.width(), 1500);
  EXPECT_FLOAT_EQ(screen.height(), 750);
}

TEST(ViewGeometry, CentreStaysWithin30PercentOfTheViewBeyondTheImage) {
  // Zoom 1 in an 800 × 600 view: 240 points across and 180 down.
  struct Case {
    double x, y;
    double want_x, want_y;
  } cases[] = {{-1000, -1000, -240, -180}, {5000, 5000, 1240, 680}, {500, 250, 500, 250}};
  for (const Case& c : cases) {
    ViewTransform view{c.x, c.y, 1, true};
    clamp_view_center(view, kView, kPicture);
    EXPECT_DOUBLE_EQ(view.center_x, c.want_x);
    EXPECT_DOUBLE_EQ(view.center_y, c.want_y);
  }
  ViewTransform view{500, 250, 1, true};
  // The picture follows the drag, so the centre moves the other way: x goes to 10500 and is
  // clamped to 1000 + 240, y goes to 250 - 20.
  pan_view(view, {-10000, 20}, kView, kPicture);
  EXPECT_EQ(view, (ViewTransform{1240, 230, 1, false}));
}

TEST(ViewGeometry, ActualSizeIsOnePixelPerPhysicalPixel) {
  ViewTransform view{500, 250, 0.768, true};
  // Zoom counts points per image pixel; at 1.5 physical pixels per point, one physical pixel is
  // 1/1.5 points.
  show_actual_size(view, kView, kPicture, 1.5);
  EXPECT_DOUBLE_EQ(view.zoom, 1 / 1.5);
  EXPECT_DOUBLE_EQ(view.zoom * 1.5, 1);
  EXPECT_FALSE(view.fit);
}

// The scroll's exponent is scroll/140 held within ±1.2, so 1000 counts as 1.2 and not 7.14. A zoom
// delta other than 1 is used alone: 1.1 with a scroll of 300 stays 1.1.
TEST(WheelZoom, FactorFollowsTheScrollWithin1Point2) {
  struct Case {
    float zoom_delta;
    float scroll;
    double factor;
  } cases[] = {{1, 50, std::exp(50.0 / 140)},
               {1, 1000, std::exp(1.2)},
               {1, -1000, std::exp(-1.2)},
               {1.1f, 300, 1.1f},
               {1, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_NEAR(wheel_zoom_factor(c.zoom_delta, c.scroll), c.factor, 1e-6) << c.scroll;
  }
  EXPECT_NEAR(wheel_zoom_factor(1, 50), 1.429, 1e-3);
  EXPECT_NEAR(wheel_zoom_factor(1, 1000), 3.320, 1e-3);
}

// A step takes 35 points and runs against the delta's sign: 20 + 20 gives -1 and leaves 5. Points
// beyond the cap of 6 steps stay in the accumulator, 500 - 6 × 35 = 290, until the reversal at -70
// drops them.
TEST(WheelSteps, TouchpadAccumulatesAndAReversalEmptiesTheRemainder) {
  struct Frame {
    float delta;
    std::int32_t steps;
    float left;
  } frames[] = {
      {20, 0, 20},
      {20, -1, 5},
      // Reversed: the 5 are dropped, then the frame's -10 is kept.
      {-10, 0, -10},
      // Reversed again: 500 from 0 is 14 steps, held at 6.
      {500, -6, 290},
      {-70, 2, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0},
  };
  // The accumulator carries over from row to row, so the rows depend on their order.
  float accumulator = 0;
  for (const Frame& f : frames) {
    EXPECT_EQ(accumulate_wheel_steps(accumulator, f.delta), f.steps) << f.delta;
    EXPECT_FLOAT_EQ(accumulator, f.left) << f.delta;
  }
}

// Each case starts with 10 accumulated. A mouse wheel takes one step however large its delta, 105
// being worth three on a touchpad, and empties the accumulator; a touchpad adds to the 10 or,
// reversed, drops it.
TEST(WheelSteps, AMouseWheelStepsOneFramePerFrame) {
  struct Case {
    float delta;
    bool mouse_wheel;
    std::int32_t steps;
    float left;
  } cases[] = {{105, true, -1, 0}, {-35, true, 1, 0}, {20, false, 0, 30}, {30, false, -1, 5}, {-3, false, 0, -3}};
  for (const Case& c : cases) {
    WheelInput wheel;
    wheel.delta = c.delta;
    wheel.mouse_wheel = c.mouse_wheel;
    float accumulator = 10;
    EXPECT_EQ(wheel_frame_steps(accumulator, wheel), c.steps) << c.delta;
    EXPECT_FLOAT_EQ(accumulator, c.left) << c.delta;
  }
}

// In a multi-frame stack the wheel zooms when exactly one of zoom mode and Shift is on. With a
// single frame there is nothing to step through, so it zooms even with both on.
TEST(WheelSteps, ShiftSwapsTheWheelOnlyInAMultiFrameStack) {
  struct Case {
    bool multi_frame, zoom_mode, shift, zooms;
  } cases[] = {
      {false, false, false, true}, {false, true, true, true}, {true, false, false, false},
      {true, false, true, true},   {true, true, false, true}, {true, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wheel_zooms(c.multi_frame, c.zoom_mode, c.shift), c.zooms)
        << c.multi_frame << c.zoom_mode << c.shift;
  }
}

}  // namespace
}  // namespace corvane::app
