// The logo cut from the icon: the square at the top-left of the opaque box, clipped to the icon.
#include <gtest/gtest.h>

#include "app/logo.h"
#include "codecs/fixture_writers.h"

namespace corvane::app {
namespace {

struct Box {
  std::uint32_t x, y, width, height;
};

// A 128 × 128 icon, transparent but for alpha 200 in the box and alpha 160 (not counted) on its right.
RgbaBuffer icon_with(const Box& box) {
  // Since the zeroed start is fully transparent, the two loops below set every non-zero alpha
  // value.
  RgbaBuffer icon = RgbaBuffer::zeroed(128, 128);
  for (std::uint32_t y = box.y; y < box.y + box.height; ++y) {
    for (std::uint32_t x = box.x; x < box.x + box.width; ++x) {
      // Channel 0 records the column, so a cut that starts at the wrong x shows up in the
      // first-pixel check below.
      icon.pixel(x, y)[0] = static_cast<std::uint8_t>(x);
      icon.pixel(x, y)[3] = 200;
    }
    // A box that ends at column 128, such as x 120 with width 8, has no column to its right to
    // mark.
    if (box.x + box.width < 128) {
      icon.pixel(box.x + box.width, y)[3] = 160;
    }
  }
  return icon;
}

TEST(Logo, TheSquareAtTheOpaqueBoxClippedToTheIcon) {
  struct Case {
    const char* name;
    Box box;
    std::uint32_t x, y, width, height;
  };
  // The side is the longer edge of the box: 60 × 10 gives 60 × 60. At x 120 a side of 30 has only
  // 128 - 120 = 8 columns left, so the result is 8 wide and 30 high.
  const Case cases[] = {
      {"the embedded icon's box", {12, 12, 104, 104}, 12, 12, 104, 104},
      {"wider than high", {20, 30, 60, 10}, 20, 30, 60, 60},
      {"clipped at the right edge", {120, 0, 8, 30}, 120, 0, 8, 30},
      {"two by two", {5, 5, 2, 2}, 5, 5, 2, 2},
      {"one pixel high keeps the icon", {5, 5, 40, 1}, 0, 0, 128, 128},
      {"nothing opaque keeps the icon", {0, 0, 0, 0}, 0, 0, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaBuffer icon = icon_with(c.box);
    const RgbaBuffer logo = cut_logo(icon);
    EXPECT_EQ(logo.width, c.width);
    EXPECT_EQ(logo.height, c.height);
    EXPECT_EQ(logo.pixel(0, 0)[0], icon.pixel(c.x, c.y)[0]);
    EXPECT_EQ(logo.pixel(logo.width - 1, logo.height - 1)[3],
              icon.pixel(c.x + c.width - 1, c.y + c.height - 1)[3]);
  }
}

TEST(Logo, DecodedFromTheIconOrOneTransparentPixel) {
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      // The opaque part is 8 wide and 12 high from (4, 2), so the side is 12 and columns 4 to 15
      // just fit the 16 pixel icon.
      const bool opaque = x >= 4 && x < 12 && y >= 2 && y < 14;
      rows.insert(rows.end(), {10, 20, 30, static_cast<std::uint8_t>(opaque ? 255 : 0)});
    }
  }
  const auto png = corvane::testing::encode_png(corvane::testing::png_fixture(16, 16, 6, 8, rows));
  const RgbaBuffer logo = logo_picture(png);
  EXPECT_EQ(logo.width, 12u);
  EXPECT_EQ(logo.height, 12u);
  EXPECT_EQ(logo.pixel(0, 0)[3], 255);

  // Bytes that do not decode give a 1 × 1 picture with all four channels zero, not an empty
  // buffer.
  const std::uint8_t garbage[] = {1, 2, 3};
  const RgbaBuffer none = logo_picture(garbage);
  EXPECT_EQ(none.width, 1u);
  EXPECT_EQ(none.height, 1u);
  EXPECT_EQ(none.data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace corvane::app
