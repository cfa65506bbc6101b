// KFB blobs in ordinary picture formats: PNG, JPEG, WebP and BMP tiles decode through the image codecs, a
// recognised format without a decoder fails with the codecs' error, and an embedded profile marks the slide.
#include <gtest/gtest.h>

#include <lcms2.h>

#include "codecs/fixture_writers.h"
#include "support/icc_profiles.h"
#include "wsi/kfb.h"
#include "wsi/kfb_builder.h"

namespace corvane::wsi {
namespace {

// Stores one encoded picture as the single tile of a KFB file, opens that file and checks the
// decoded pixels or the error text against the source samples. single_tile_slide writes and opens
// the file, and slide_tile then decodes tile (0, 0), so a bad blob can show up at either step. The
// two language helpers hold a LanguageScope while an error becomes text, which keeps the expected
// messages independent of the language set elsewhere.
std::string english(const Error& error) {
  LanguageScope scope(1);
  return error.long_form();
}

std::string chinese(const Error& error) {
  LanguageScope scope(0);
  return error.long_form();
}

// A 4 x 4 RGB ramp: pixel (x, y) = (10x, 10y, 100), gentle enough for a JPEG tile.
std::vector<std::uint8_t> ramp_rgb() {
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(10 * y), 100});
    }
  }
  return rgb;
}

// The image is exactly one tile in size, so record (0, 0) at level 0 covers it whole. The header
// says JPEG whatever the blob holds, so the PNG, WebP and BMP cases pass only if the format is
// taken from the blob's bytes.
Result<Slide> single_tile_slide(const testing::TempFolder& folder, std::vector<std::uint8_t> blob) {
  testing::KfbBuilder builder;
  builder.tile_size = 4;
  builder.image_width = 4;
  builder.image_height = 4;
  builder.encoding = "JPEG";
  builder.add_tile(0, 0, 0, builder.add_blob(std::move(blob)));
  return open_kfb(folder.write("codec.kfb", builder.build()));
}

TEST(KfbCodecBlobs, OrdinaryFormatsDecodeToTheirPixels) {
  const auto rgb = ramp_rgb();
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> grey16;
  for (std::size_t i = 0; i < 16; ++i) {
    rgba.insert(rgba.end(), {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255});
    // 16-bit grey sample 257 * i + 200, big-endian as PNG stores it
    const std::uint16_t v = static_cast<std::uint16_t>(257 * i + 200);
    // For i = 1 the sample is 457, stored as the bytes 1 and 201.
    grey16.insert(grey16.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 255)});
  }
  // A tolerance of 0 demands exact samples; JPEG is lossy and may drift by up to 12 per channel.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> blob;
    int tolerance;
    bool grey16;
  } cases[] = {
      {"PNG", testing::encode_png(testing::png_fixture(4, 4, 2, 8, rgb)), 0, false},
      {"16-bit grey PNG", testing::encode_png(testing::png_fixture(4, 4, 0, 16, grey16)), 0, true},
      {"JPEG", testing::encode_jpeg(testing::jpeg_fixture(4, 4, 3, rgb)), 12, false},
      {"WebP", testing::encode_webp(4, 4, true, rgba), 0, false},
      {"BMP", testing::encode_bmp(4, 4, rgb), 0, false},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    auto slide = single_tile_slide(folder, c.blob);
    ASSERT_TRUE(slide) << c.name << ": " << english(slide.error());
    EXPECT_FALSE(slide->has_icc) << c.name;
    auto tile = slide_tile(*slide, TileKey{0, 0, 0});
    ASSERT_TRUE(tile) << c.name << ": " << english(tile.error());
    ASSERT_EQ(tile->width, 4u);
    for (std::uint32_t i = 0; i < 16; ++i) {
      const std::uint8_t* p = tile->data.data() + i * 4;
      if (c.grey16) {
        // Rounding to the nearest 8-bit value gives i + 1 here: for i = 0, (200 + 128) / 257 = 1,
        // while keeping just the high byte of 200 would give 0.
        const int expected = (257 * static_cast<int>(i) + 200 + 128) / 257;
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
                  (std::array<int, 4>{expected, expected, expected, 255}))
            << c.name << " pixel " << i;
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(p[k], rgb[i * 3 + k], c.tolerance) << c.name << " pixel " << i << " channel " << k;
      }
      EXPECT_EQ(p[3], 255) << c.name;
    }
  }
}

TEST(KfbCodecBlobs, FormatsWithoutADecoderAndUnknownBytes) {
  testing::TempFolder folder;
  // A GIF blob is recognised but not decoded: the codecs' error stops the open's profile probe of tile
  // (0, 0).
  auto gif = single_tile_slide(folder, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
  ASSERT_FALSE(gif);
  EXPECT_EQ(english(gif.error()), "KFB tile (0, 0) at level 0: Unsupported image format: Gif");
  EXPECT_EQ(chinese(gif.error()), "KFB 层 0 图块 (0, 0): 不支持的图像格式：Gif");

  // Bytes of no known format don't stop the open; the failure appears once the tile is decoded,
  // and its text quotes the header's label.
  auto unknown = single_tile_slide(folder, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(unknown) << english(unknown.error());
  auto tile = slide_tile(*unknown, TileKey{0, 0, 0});
  ASSERT_FALSE(tile);
  LanguageScope scope(1);
  EXPECT_EQ(tile.error().chain()[1].display(), "Unsupported KFB image encoding (header reports JPEG)");
}

TEST(KfbCodecBlobs, EmbeddedProfileOfAnOrdinaryBlobMarksTheSlide) {
  auto fixture = testing::png_fixture(4, 4, 2, 8, ramp_rgb());
  fixture.icc = testing::srgb_profile_bytes();
  testing::TempFolder folder;
  auto slide = single_tile_slide(folder, testing::encode_png(fixture));
  ASSERT_TRUE(slide) << english(slide.error());
  EXPECT_TRUE(slide->has_icc);
  auto tile = slide_tile(*slide, TileKey{0, 0, 0});
  ASSERT_TRUE(tile) << english(tile.error());
  // Byte 4 is the red of pixel (1, 0), which the ramp sets to 10. The margin of 2 leaves room for
  // rounding in a colour conversion.
  EXPECT_NEAR(tile->data[4], 10, 2);
}

}  // namespace
}  // namespace corvane::wsi
