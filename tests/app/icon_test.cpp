// The embedded icon: its size, and the opaque square that the start page's logo is cut from.
#include "app/icon.h"

#include <gtest/gtest.h>

namespace corvane::app {
namespace {

TEST(AppIcon, DecodesToA128SquareWhoseOpaquePartIsThe104SquareAt12) {
  auto icon = decode_app_icon();
  ASSERT_TRUE(icon) << icon.error().debug_form();
  ASSERT_EQ(icon->width, 128u);
  ASSERT_EQ(icon->height, 128u);
  std::uint32_t min_x = 128, min_y = 128, max_x = 0, max_y = 0;
  for (std::uint32_t y = 0; y < 128; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) {
      if (icon->pixel(x, y)[3] > 160) {
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x + 1);
        max_y = std::max(max_y, y + 1);
      }
    }
  }
  EXPECT_EQ(min_x, 12u);
  EXPECT_EQ(min_y, 12u);
  EXPECT_EQ(max_x, 116u);
  EXPECT_EQ(max_y, 116u);
}

}  // namespace
}  // namespace corvane::app
