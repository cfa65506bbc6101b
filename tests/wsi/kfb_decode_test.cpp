// Decoding KFB blobs: JPEG 2000 component layouts, scaling and colour spaces, the size budget, the embedded
// profile, the error contexts, and region reads across tile edges with missing and odd-sized tiles.
#include <gtest/gtest.h>

#include "wsi/icc.h"
#include "wsi/kfb.h"
#include "wsi/kfb_builder.h"

namespace corvane::wsi {
namespace {

using codecs::J2kColorSpace;
using codecs::J2kFormat;
using testing::J2kComponentLayout;
using testing::J2kLayout;
using testing::KfbBuilder;
using Pixel = std::array<std::uint8_t, 4>;

// Encodes small JPEG 2000 images in memory, stores them in KFB files and compares the pixels or
// errors that come back with exact expectations. decode_single_tile reads a blob back as the label
// image, which isolates the decoding of one blob from the composing of tiles. The region tests go
// through read_region instead and check each pixel against a model computed from its coordinates.
// Lossless encoding is what allows comparison for equality throughout.
std::string english(const Error& error) {
  LanguageScope scope(1);
  return error.long_form();
}

// Depth 0 is the outermost context and higher depths lead towards the cause. A chain that is too
// short gives an empty string, so the caller's comparison fails with a readable message instead of
// indexing past the end.
std::string english_at(const Error& error, std::size_t depth) {
  LanguageScope scope(1);
  return depth < error.chain().size() ? std::string(error.chain()[depth].display()) : "";
}

Pixel pixel_at(const RgbaBuffer& buffer, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = buffer.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A slide with one tile at (0, 0), decoded through the reader.
Result<RgbaBuffer> decode_single_tile(const testing::TempFolder& folder, std::vector<std::uint8_t> blob,
                                      std::uint32_t tile_size = 16) {
  KfbBuilder builder;
  builder.tile_size = tile_size;
  builder.image_width = tile_size;
  builder.image_height = tile_size;
  // The blob under test is stored as the label, so the result has the blob's own dimensions,
  // whatever tile_size is, and its errors carry no tile coordinates.
  builder.add_associated("label", builder.add_blob(std::move(blob)));
  // Tile (0, 0) gets a valid 1 x 1 image of its own, so a broken blob under test can't fail the
  // open through the profile probe of that tile.
  builder.add_tile(0, 0, 0, builder.add_blob(testing::solid_j2k(1, 1, {0, 0, 0})));
  auto slide = open_kfb(folder.write("single.kfb", builder.build()));
  if (!slide) {
    return fail(std::move(slide.error()));
  }
  return slide->backend->associated_image("label");
}

// One row of samples per component: sample (c, x) is values[c][x].
J2kLayout row_image(J2kFormat format, std::vector<J2kComponentLayout> components,
                    std::vector<std::vector<std::int32_t>> values,
                    J2kColorSpace space = J2kColorSpace::Srgb) {
  J2kLayout layout;
  layout.format = format;
  // The first component sets the width, so each other row needs at least as many samples: {{10,
  // 20}, {0, 200}} makes a 2 x 1 image with two components.
  layout.width = static_cast<std::uint32_t>(values.front().size());
  layout.height = 1;
  layout.components = std::move(components);
  layout.color_space = space;
  // The lambda holds its own copy of the samples because the encoder calls it after this function
  // has returned. The row argument is ignored, as the height is 1.
  layout.sample = [values](std::size_t c, std::uint32_t x, std::uint32_t) { return values[c][x]; };
  return layout;
}

TEST(KfbDecode, ComponentLayoutsAndScaling) {
  const J2kComponentLayout u8{8};
  const J2kComponentLayout u12{12};
  // The 16-bit case sits on the rounding edge of (v + 128) / 257: 128 gives 256 / 257 = 0, and 129
  // gives 257 / 257 = 1.
  const J2kComponentLayout u16{16};
  // Signed samples are expected to be shifted up by half their range: -128 becomes 0, 0 becomes
  // 128 and 127 becomes 255. At 16 bits, 0 becomes 32768, and (32768 + 128) / 257 = 128.
  const J2kComponentLayout s8{8, true};
  const J2kComponentLayout s16{16, true};
  // The fields are precision, signedness and the alpha mark. The mark matters for the outcome: two
  // components decode as grey and alpha only when the second one carries it.
  const J2kComponentLayout alpha8{8, false, true};
  const J2kFormat j2k = J2kFormat::Codestream;
  const J2kFormat jp2 = J2kFormat::Jp2;
  // A case sets either the expected pixels of its single row or an error; when error is set,
  // pixels stays empty and is not compared.
  struct Case {
    const char* name;
    J2kLayout layout;
    std::vector<Pixel> pixels;
    const char* error = nullptr;
  } cases[] = {
      {"grey 8",
       row_image(j2k, {u8}, {{0, 77, 255}}),
       {{0, 0, 0, 255}, {77, 77, 77, 255}, {255, 255, 255, 255}}},
      // 2048 x 65535 / 4095 = 32775, then (32775 + 128) / 257 = 128
      {"grey 12 goes through 16 bits",
       row_image(j2k, {u12}, {{4095, 2048, 0}}),
       {{255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}}},
      {"grey signed 8",
       row_image(j2k, {s8}, {{-128, 0, 127}}),
       {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
      {"grey 16 rounds to 8 bits",
       row_image(j2k, {u16}, {{65535, 32896, 128, 129}}),
       {{255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}, {1, 1, 1, 255}}},
      {"grey signed 16",
       row_image(j2k, {s16}, {{-32768, 0, 32767}}),
       {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
      {"grey and alpha",
       row_image(jp2, {u8, alpha8}, {{10, 20}, {0, 200}}, J2kColorSpace::Gray),
       {{10, 10, 10, 0}, {20, 20, 20, 200}}},
      {"two components without alpha", row_image(j2k, {u8, u8}, {{1}, {2}}), {}, "Unsupported components"},
      {"RGB 8", row_image(j2k, {u8, u8, u8}, {{1, 4}, {2, 5}, {3, 6}}), {{1, 2, 3, 255}, {4, 5, 6, 255}}},
      {"RGB of mixed precision takes the 16-bit path",
       row_image(j2k, {u8, u12, u8}, {{255}, {2048}, {1}}),
       {{255, 128, 1, 255}}},
      {"RGB with an alpha component",
       row_image(jp2, {u8, alpha8, u8}, {{1}, {2}, {3}}, J2kColorSpace::Gray),
       {},
       "Unsupported components"},
      {"RGBA", row_image(j2k, {u8, u8, u8, u8}, {{1}, {2}, {3}, {4}}), {{1, 2, 3, 4}}},
      {"five components",
       row_image(j2k, {u8, u8, u8, u8, u8}, {{1}, {2}, {3}, {4}, {5}}),
       {},
       "Unsupported components"},
      {"precision 20", row_image(j2k, {J2kComponentLayout{20}}, {{1}}), {}, "Unsupported components"},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    auto image = decode_single_tile(folder, testing::encode_j2k(c.layout));
    if (c.error != nullptr) {
      ASSERT_FALSE(image) << c.name;
      // The whole message is compared, so a context added around this error would also fail the
      // case.
      EXPECT_EQ(english(image.error()), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(image) << c.name << ": " << english(image.error());
    // A fatal check, because the loop below takes its bounds from the expected pixels and would
    // read past a narrower image.
    ASSERT_EQ(image->width, c.pixels.size()) << c.name;
    for (std::uint32_t x = 0; x < c.pixels.size(); ++x) {
      EXPECT_EQ(pixel_at(*image, x, 0), c.pixels[x]) << c.name << " at " << x;
    }
  }
}

TEST(KfbDecode, SubsampledComponentsAreRefusedBeforeDecoding) {
  J2kLayout layout;
  layout.width = 8;
  layout.height = 8;
  // The second and third components have a step of 2 in both directions, so their grids are 4 x 4
  // against 8 x 8 for the first. The samples stay unset, since the layout alone must cause the
  // refusal.
  layout.components = {{8}, {8, false, false, 2, 2}, {8, false, false, 2, 2}};
  testing::TempFolder folder;
  auto image = decode_single_tile(folder, testing::encode_j2k(layout));
  ASSERT_FALSE(image);
  EXPECT_EQ(english(image.error()), "Unsupported components");
}

TEST(KfbDecode, ColourSpaces) {
  // The base file for most cases: swapping the contents of its colr box changes the declared
  // colour space and leaves the encoded samples alone.
  const auto jp2 = testing::solid_j2k(2, 2, {10, 20, 30}, J2kFormat::Jp2);
  J2kLayout sycc;
  sycc.format = J2kFormat::Jp2;
  // Here the encoder itself writes the sYCC box, so the refusal is also checked on a file that was
  // not spliced together.
  sycc.color_space = J2kColorSpace::Sycc;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> blob;
    const char* error;
  } cases[] = {
      {"codestream, unspecified", testing::solid_j2k(2, 2, {10, 20, 30}), nullptr},
      {"sRGB", jp2, nullptr},
      {"grey", testing::jp2_with_colr(jp2, testing::colr_enumerated(17)), nullptr},
      {"an enumeration the library does not know", testing::jp2_with_colr(jp2, testing::colr_enumerated(99)),
       nullptr},
      {"sYCC from the encoder", testing::encode_j2k(sycc), "Unsupported color space: SYCC"},
      {"sYCC", testing::jp2_with_colr(jp2, testing::colr_enumerated(18)), "Unsupported color space: SYCC"},
      {"e-sYCC", testing::jp2_with_colr(jp2, testing::colr_enumerated(24)), "Unsupported color space: EYCC"},
      {"CMYK", testing::jp2_with_colr(jp2, testing::colr_enumerated(12)), "Unsupported color space: CMYK"},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    auto image = decode_single_tile(folder, c.blob);
    if (c.error == nullptr) {
      ASSERT_TRUE(image) << c.name << ": " << english(image.error());
      // Accepted colour spaces leave the samples as they are. Even the grey enumeration, 17, still
      // gives three separate channels, because the image has three components.
      EXPECT_EQ(pixel_at(*image, 1, 1), (Pixel{10, 20, 30, 255})) << c.name;
    } else {
      ASSERT_FALSE(image) << c.name;
      EXPECT_EQ(english(image.error()), c.error) << c.name;
    }
  }
}

TEST(KfbDecode, EmbeddedProfileConvertsToSrgb) {
  const Pixel raw{64, 128, 200, 255};
  const auto jp2 = testing::solid_j2k(4, 4, {raw[0], raw[1], raw[2]}, J2kFormat::Jp2);
  const auto profile = testing::linear_rgb_profile();
  // The expected colour comes from running the project's own transform on one pixel, so this test
  // shows that the profile is applied to the image, not that the colour arithmetic is right.
  RgbaBuffer expected = RgbaBuffer::zeroed(1, 1);
  std::copy(raw.begin(), raw.end(), expected.data.begin());
  const auto transform = make_icc_transform(profile);
  ASSERT_TRUE(transform);
  apply_icc_transform(&*transform, expected);
  // If the profile left this colour unchanged, the comparisons below would pass even with no
  // conversion at all.
  ASSERT_NE(pixel_at(expected, 0, 0), raw);

  testing::TempFolder folder;
  for (std::uint8_t method : {2, 3}) {
    auto image =
        decode_single_tile(folder, testing::jp2_with_colr(jp2, testing::colr_profile(method, profile)));
    ASSERT_TRUE(image) << english(image.error());
    EXPECT_EQ(pixel_at(*image, 3, 3), pixel_at(expected, 0, 0)) << "method " << int{method};
  }
  // The same samples without a profile must come back raw, which ties the change seen above to the
  // profile.
  auto plain = decode_single_tile(folder, jp2);
  ASSERT_TRUE(plain);
  EXPECT_EQ(pixel_at(*plain, 3, 3), raw);

  auto broken = decode_single_tile(
      folder, testing::jp2_with_colr(jp2, testing::colr_profile(2, std::vector<std::uint8_t>{1, 2, 3})));
  ASSERT_FALSE(broken);
  EXPECT_EQ(english_at(broken.error(), 0), "Invalid ICC profile");
}

TEST(KfbDecode, SizeBudgetBeforeDecoding) {
  // the main header announces one tile of 6000 x 6000; the tile data are never read
  std::vector<std::uint8_t> blob = testing::solid_j2k(16, 16, {1, 2, 3});
  // In the codestream's size segment, offsets 8 and 12 hold the image width and height, and 24 and
  // 28 the tile width and height. Changing all four together keeps a single tile. The values are
  // big-endian: 6000 is 23 x 256 + 112, so the last two bytes are 23 and 112.
  for (std::size_t at : {8, 12, 24, 28}) {
    blob[at] = 0;
    blob[at + 1] = 0;
    blob[at + 2] = 6000 >> 8;
    blob[at + 3] = 6000 & 255;
  }
  testing::TempFolder folder;
  auto image = decode_single_tile(folder, blob);
  ASSERT_FALSE(image);
  EXPECT_EQ(english(image.error()), "Image region exceeds the decoder\u2019s size limit (6000 × 6000)");
}

TEST(KfbDecode, LibraryFailuresGetTheirContexts) {
  const auto codestream = testing::solid_j2k(16, 16, {1, 2, 3});
  const auto jp2 = testing::solid_j2k(16, 16, {1, 2, 3}, J2kFormat::Jp2);
  // The first 12 bytes are the JP2 signature box, enough to be recognised as JP2. The filler up to
  // 40 bytes holds no valid box.
  std::vector<std::uint8_t> no_header(jp2.begin(), jp2.begin() + 12);
  no_header.resize(40, 0xEE);
  // the main header is whole, the tile data are cut off
  std::vector<std::uint8_t> cut = codestream;
  const std::vector<std::uint8_t> sot{0xFF, 0x90};
  // FF 90 starts the first tile-part header, which is 12 bytes long with its marker. Keeping
  // exactly those bytes lets the header read succeed and moves the failure to the decoding step.
  cut.resize(std::search(cut.begin(), cut.end(), sot.begin(), sot.end()) - cut.begin() + 12);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> blob;
    const char* context;
  } cases[] = {
      {"JP2 without boxes", no_header, "Couldn\u2019t read the KFB JPEG 2000 header"},
      {"codestream cut after its start",
       {0xFF, 0x4F, 0xFF, 0x51, 0, 0},
       "Couldn\u2019t read the KFB JPEG 2000 header"},
      {"tile data cut off", cut, "Couldn\u2019t decode the KFB JPEG 2000 image"},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    auto image = decode_single_tile(folder, c.blob);
    ASSERT_FALSE(image) << c.name;
    EXPECT_EQ(english_at(image.error(), 0), c.context) << c.name;
    // Two entries are the context and one cause beneath it; the cause's wording is not compared.
    EXPECT_EQ(image.error().chain().size(), 2u) << c.name << ": " << english(image.error());
  }
}

// A 5 x 3 grid of 8-pixel tiles: each tile a colour of its own, (2, 1) missing, (3, 2) decoding to 12 x 12
// with a pattern and (4, 2) decoding to 5 x 5.
class KfbRegion : public ::testing::Test {
 protected:
  // The 40 x 24 image is exactly 5 x 3 tiles of this size, so no tile is cut by the image edge.
  static constexpr std::uint32_t kTile = 8;

  void SetUp() override {
    KfbBuilder builder;
    builder.tile_size = kTile;
    builder.image_width = 40;
    builder.image_height = 24;
    for (std::uint32_t r = 0; r < 3; ++r) {
      for (std::uint32_t c = 0; c < 5; ++c) {
        if (c == 2 && r == 1) {
          continue;
        }
        std::vector<std::uint8_t> blob;
        if (c == 3 && r == 2) {
          // The pattern varies with position, so scaling 12 x 12 down to 8 x 8 would be noticed.
          // Only the top left 8 x 8 should appear, with values up to 7 x 20 = 140.
          blob = testing::rgb_j2k(12, 12, [](std::uint32_t x, std::uint32_t y) {
            return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 20),
                                               static_cast<std::uint8_t>(y * 20), 99};
          });
        } else {
          blob = testing::solid_j2k(c == 4 && r == 2 ? 5 : kTile, c == 4 && r == 2 ? 5 : kTile,
                                    tile_colour(c, r));
        }
        builder.add_tile(0, c, r, builder.add_blob(std::move(blob)));
      }
    }
    auto slide = open_kfb(folder_.write("grid.kfb", builder.build()));
    ASSERT_TRUE(slide) << english(slide.error());
    slide_ = std::move(*slide);
  }

  // Red depends on the column and green on the row, so a swapped or shifted tile shows up. The
  // largest values are both 170, within a byte.
  static std::array<std::uint8_t, 3> tile_colour(std::uint32_t c, std::uint32_t r) {
    return {static_cast<std::uint8_t>(40 * c + 10), static_cast<std::uint8_t>(80 * r + 10), 7};
  }

  // What the level holds at (x, y).
  static Pixel expected(std::uint32_t x, std::uint32_t y) {
    // Pixel (26, 18) lies in tile (3, 2) at local position (2, 2), so the pattern gives (40, 40,
    // 99, 255).
    const std::uint32_t c = x / kTile;
    const std::uint32_t r = y / kTile;
    const std::uint32_t lx = x % kTile;
    const std::uint32_t ly = y % kTile;
    if (c == 2 && r == 1) {
      return {0, 0, 0, 0};
    }
    if (c == 3 && r == 2) {
      return {static_cast<std::uint8_t>(lx * 20), static_cast<std::uint8_t>(ly * 20), 99, 255};
    }
    // The 5 x 5 tile is not stretched: from local column or row 5 on, the area stays transparent,
    // as at x = 37 in the bottom row of tiles.
    if (c == 4 && r == 2 && (lx >= 5 || ly >= 5)) {
      return {0, 0, 0, 0};
    }
    const auto colour = tile_colour(c, r);
    return {colour[0], colour[1], colour[2], 255};
  }

  // Members are destroyed in reverse order, so the slide goes before the folder that holds its
  // file. Keep this order.
  testing::TempFolder folder_;
  Slide slide_;
};

TEST_F(KfbRegion, ComposesTheOverlappingTiles) {
  const RegionRect rects[] = {
      {0, 0, 40, 24},   // everything
      {3, 5, 34, 17},   // across every tile edge
      {9, 9, 5, 5},     // inside one tile
      {16, 8, 8, 8},    // exactly the missing tile
      {26, 18, 14, 6},  // the clipped large tile and the small one
  };
  for (const RegionRect& rect : rects) {
    auto region = slide_.backend->read_region(0, rect);
    ASSERT_TRUE(region) << english(region.error());
    ASSERT_EQ(region->width, rect.width);
    ASSERT_EQ(region->height, rect.height);
    for (std::uint32_t y = 0; y < rect.height; ++y) {
      for (std::uint32_t x = 0; x < rect.width; ++x) {
        // A fatal check, so a misplaced tile reports its first wrong pixel and not hundreds of
        // them.
        ASSERT_EQ(pixel_at(*region, x, y), expected(rect.x + x, rect.y + y))
            << "rect at " << rect.x << "," << rect.y << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(KfbRegionFailure, FirstFailingTileInRowOrderEndsTheRead) {
  KfbBuilder builder;
  builder.tile_size = 8;
  builder.image_width = 80;
  builder.image_height = 80;
  const std::size_t good = builder.add_blob(testing::solid_j2k(8, 8, {1, 1, 1}));
  // Four bytes of no known format, shared by two tiles so that the order of decoding decides which
  // one is reported.
  const std::size_t bad = builder.add_blob({0x01, 0x02, 0x03, 0x04});
  builder.add_tile(0, 3, 5, good);
  builder.add_tile(0, 4, 5, bad);
  builder.add_tile(0, 3, 6, bad);
  builder.add_tile(0, 4, 6, good);
  testing::TempFolder folder;
  struct Case {
    std::string label;
    const char* encoding_context;
  } cases[] = {
      {"JPEG", "Unsupported KFB image encoding (header reports JPEG)"},
      {"", "Unsupported KFB image encoding (header reports )"},
  };
  for (const Case& c : cases) {
    builder.encoding = c.label;
    auto slide = open_kfb(folder.write("failing.kfb", builder.build()));
    ASSERT_TRUE(slide) << english(slide.error());
    // The rectangle spans x 28 to 37 and y 44 to 53, touching columns 3 and 4 of rows 5 and 6.
    // Going row by row meets the bad tile (4, 5) first; going column by column would meet (3, 6)
    // first.
    auto region = slide->backend->read_region(0, RegionRect{28, 44, 10, 10});
    ASSERT_FALSE(region);
    EXPECT_EQ(english_at(region.error(), 0), "KFB tile (4, 5) at level 0");
    EXPECT_EQ(region.error().message().display_in(0), "KFB 层 0 图块 (4, 5)");
    EXPECT_EQ(english_at(region.error(), 1), c.encoding_context);
  }
}

}  // namespace
}  // namespace corvane::wsi
