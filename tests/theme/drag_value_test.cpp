// The text of the draggable number at a few decimals, and the windowing fields' drag step.
#include <gtest/gtest.h>

#include <cmath>

#include "theme/drag_value.h"

namespace corvane::theme {
namespace {

TEST(DragValue, TextKeepsOnlyTheDecimalsNeeded) {
  struct Case {
    float value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {12.5f, 3, "12.5"}, {3, 3, "3"},       {-0.125f, 3, "-0.125"}, {-0.125f, 2, "-0.12"},
      {0.004f, 2, "0"},   {-0.001f, 2, "0"}, {1500, 2, "1500"},      {40.256f, 2, "40.26"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drag_value_text(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
}

TEST(DragValue, WindowStepIsHalfAPercentOfTheWidthWithinBounds) {
  EXPECT_FLOAT_EQ(window_drag_step(400), 2);
  EXPECT_FLOAT_EQ(window_drag_step(1), 0.05f);
  EXPECT_FLOAT_EQ(window_drag_step(1e9f), 1000);
  EXPECT_FLOAT_EQ(window_drag_step(NAN), 0.05f);
}

}  // namespace
}  // namespace corvane::theme
