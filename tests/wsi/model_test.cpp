// The tile grid, the region budget and unpremultiplying.
#include <gtest/gtest.h>

#include "wsi/fake_slide.h"
#include "wsi/model.h"

namespace corvane::wsi {
namespace {

// Tiles are 256 pixels wide and high and are cut at the edge of the level: column 3 starts at 768
// and keeps 1000 - 768 = 232 pixels, row 2 starts at 512 and keeps 88. Column 4 would start at
// 1024, past the width, and a level of width 0 has no tiles.
TEST(SlideTile, GridOfALevel) {
  auto script = std::make_shared<testing::FakeSlideScript>();
  const Slide slide = testing::fake_slide({{1000, 600}, {0, 50}}, script);
  struct Case {
    TileKey key;
    std::optional<RegionRect> rect;
    const char* error;
  } cases[] = {
      {{0, 0, 0}, RegionRect{0, 0, 256, 256}, nullptr},
      {{0, 3, 2}, RegionRect{768, 512, 232, 88}, nullptr},
      {{0, 4, 0}, std::nullopt, "Tile is outside the slide bounds"},
      {{0, 0, 3}, std::nullopt, "Tile is outside the slide bounds"},
      {{1, 0, 0}, std::nullopt, "Tile is outside the slide bounds"},
      {{2, 0, 0}, std::nullopt, "Slide pyramid level not found"},
  };
  LanguageScope english(1);
  for (const Case& c : cases) {
    // The slide and the test share the script, so reads of the previous case must go before they
    // are counted.
    script->reads.clear();
    auto tile = slide_tile(slide, c.key);
    if (c.rect) {
      ASSERT_TRUE(tile) << c.key.column << "," << c.key.row;
      EXPECT_EQ(tile->width, c.rect->width);
      EXPECT_EQ(tile->height, c.rect->height);
      ASSERT_EQ(script->reads.size(), 1u);
      EXPECT_EQ(script->reads[0], *c.rect);
    } else {
      ASSERT_FALSE(tile);
      EXPECT_EQ(tile.error().short_form(), c.error);
      // A bad key is refused before the backend is asked.
      EXPECT_TRUE(script->reads.empty());
    }
  }
}

TEST(RegionBudget, AcceptsOneToTwoToTheTwentyFifthPixels) {
  EXPECT_EQ(*check_region_budget(8192, 4096), 33554432u);
  EXPECT_EQ(*check_region_budget(1, 1), 1u);
  auto over = check_region_budget(8192, 4097);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().short_form(), "影像区域尺寸超出解码预算：8192 × 4097");
  LanguageScope english(1);
  EXPECT_EQ(check_region_budget(0, 5).error().short_form(),
            "Image region exceeds the decoder\u2019s size limit (0 × 5)");
  // The product has to be formed in 64 bits: in 32 bits it would wrap to 1 and pass.
  EXPECT_FALSE(check_region_budget(4294967295u, 4294967295u));
}

// With alpha 128, a stored 64 becomes 64 * 255 / 128 = 127.5 and rounds to 128. A colour above its
// alpha, such as 255 with alpha 16, is held at 255, and alpha 0 gives zeros instead of a division.
TEST(Unpremultiply, RoundsToNearestAndClamps) {
  struct Case {
    std::uint32_t word;
    std::array<std::uint8_t, 4> rgba;
  } cases[] = {
      {0x80404040, {128, 128, 128, 128}},    {0x00FFFFFF, {0, 0, 0, 0}},
      {0x01010000, {255, 0, 0, 1}},          {0x10FF0000, {255, 0, 0, 16}},
      {0xFF123456, {0x12, 0x34, 0x56, 255}},
  };
  for (const Case& c : cases) {
    const RgbaBuffer out = unpremultiply_argb(1, 1, std::vector<std::uint32_t>{c.word});
    EXPECT_EQ((std::array<std::uint8_t, 4>{out.data[0], out.data[1], out.data[2], out.data[3]}), c.rgba)
        << std::hex << c.word;
  }
  const RgbaBuffer two = argb_words_to_rgba(2, 1, {0xFF000000, 0xFFFFFFFF});
  EXPECT_EQ(two.data, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

}  // namespace
}  // namespace corvane::wsi
