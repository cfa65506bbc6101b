// KFB files through the program and under damage: a large multi-level file reported by `--inspect`, and a
// seeded run of random byte changes in the header and index where every outcome is a slide or an error.
#include <gtest/gtest.h>

#include <random>

#include "support/run_program.h"
#include "wsi/kfb.h"
#include "wsi/kfb_builder.h"

namespace corvane::wsi {
namespace {

using testing::KfbBuilder;

// Runs the viewer program with --inspect on generated KFB files and checks its exit status and
// output, then opens randomly altered files directly through the reader. The program tests pin
// exact text, so their numbers follow from the image and tile sizes chosen here. The random test
// accepts success or failure at each step and checks only that errors have text and that returned
// buffers match their dimensions.
TEST(KfbReport, InspectReportsALargePyramid) {
  KfbBuilder builder;
  builder.image_width = 20000;
  builder.image_height = 15000;
  builder.tile_size = 256;
  // one encoded tile shared by every record keeps the file small and the encoding quick
  const std::size_t tile = builder.add_blob(testing::solid_j2k(256, 256, {180, 120, 200}));
  std::uint32_t levels = 0;
  // Each level halves the width, and the loop stops before it falls below 128: 20000 >> 7 is 156
  // and 20000 >> 8 is 78, so there are 8 levels.
  for (std::uint32_t level = 0; (20000u >> level) >= 128; ++level, ++levels) {
    // Rounds up so that a partly filled last column gets a record: level 0 has (20000 + 255) / 256
    // = 79 columns and 59 rows.
    const std::uint32_t columns = ((20000u >> level) + 255) / 256;
    const std::uint32_t rows = ((15000u >> level) + 255) / 256;
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t c = 0; c < columns; ++c) {
        builder.add_tile(level, c, r, tile);
      }
    }
  }
  builder.add_associated("label", builder.add_blob(testing::solid_j2k(30, 20, {1, 2, 3})));
  builder.add_associated("macro", builder.add_blob(testing::solid_j2k(40, 10, {4, 5, 6})));
  testing::TempFolder folder;
  const auto path = folder.write("large.kfb", builder.build());

  const auto run = testing::run_viewer_program({"--inspect", path.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The preview has the size of level 5: 20000 >> 5 = 625 and 15000 >> 5 = 468.
  const std::string head = fmt::format(
      "KFB / SXS · JPEG · 20000 × 15000 · {} levels · ICC false\n"
      "preview: 625 × 468 · 292500 opaque or translucent pixels · first image ",
      levels);
  // The detail origin is the corner of tile (39, 29), which holds the image centre: 39 x 256 =
  // 9984 and 29 x 256 = 7424. The edge is what the last tile covers: 20000 - 78 x 256 = 32 and
  // 15000 - 58 x 256 = 152.
  const std::string tail =
      "detail: 256 × 256 · 65536 opaque or translucent pixels · level-0 origin (9984, 7424)\n"
      "edge: 32 × 152 · 4864 opaque or translucent pixels\n"
      "label: 30 × 20 · 600 opaque or translucent pixels\n"
      "macro: 40 × 10 · 400 opaque or translucent pixels\n";
  EXPECT_EQ(run.out.rfind(head, 0), 0u) << run.out;
  // Must come before the subtraction below, which would wrap around on shorter output.
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
}

TEST(KfbReport, InspectPrintsTheOpenError) {
  testing::TempFolder folder;
  std::vector<std::uint8_t> bytes = KfbBuilder().build();
  // The header takes 92 bytes, so this file ends one byte short of it.
  bytes.resize(91);
  const auto run = testing::run_viewer_program({"--inspect", folder.write("short.kfb", bytes).string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: unexpected end of file\n");
}

TEST(KfbDamage, RandomHeaderAndIndexBytesGiveASlideOrAnError) {
  KfbBuilder builder;
  const auto jp2 = testing::solid_j2k(16, 16, {5, 6, 7}, codecs::J2kFormat::Jp2);
  const std::size_t with_profile =
      builder.add_blob(testing::jp2_with_colr(jp2, testing::colr_profile(2, testing::linear_rgb_profile())));
  const std::size_t plain = builder.add_blob(testing::solid_j2k(16, 16, {9, 9, 9}));
  builder.add_tile(0, 0, 0, with_profile);
  builder.add_tile(0, 1, 0, plain);
  builder.add_tile(0, 3, 2, plain);
  builder.add_tile(1, 0, 0, plain);
  builder.add_associated("label", plain);
  builder.add_associated("preview", with_profile);
  const std::vector<std::uint8_t> original = builder.build();
  // This is 92 + 4 x 64 = 348, the end of the fourth tile record. Changes stay below it, so the
  // blobs and associated records remain intact.
  const std::size_t damaged_span = KfbBuilder::record_offset(4);

  testing::TempFolder folder;
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> position(0, damaged_span - 1);
  std::uniform_int_distribution<int> changes(1, 4);
  std::uniform_int_distribution<int> byte(0, 255);
  int opened = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<std::uint8_t> bytes = original;
    for (int n = changes(random); n > 0; --n) {
      // Positions can repeat and a new byte can equal the old one, so a round may change fewer
      // bytes than drawn, or none.
      bytes[position(random)] = static_cast<std::uint8_t>(byte(random));
    }
    auto slide = open_kfb(folder.write("damaged.kfb", bytes));
    if (!slide) {
      EXPECT_FALSE(slide.error().long_form().empty());
      continue;
    }
    ++opened;
    for (std::uint64_t level = 0; level < slide->levels.size(); ++level) {
      const SlideLevel& size = slide->levels[level];
      // Altered headers can announce huge levels; capping the rectangle at 48 x 48 keeps each read
      // small, and the minimum keeps it inside smaller levels.
      const RegionRect rect{0, 0, std::min<std::uint32_t>(size.width, 48),
                            std::min<std::uint32_t>(size.height, 48)};
      auto region = slide->backend->read_region(level, rect);
      if (region) {
        EXPECT_EQ(region->data.size(), std::size_t{rect.width} * rect.height * 4);
      }
    }
    for (const std::string& name : slide->associated_images) {
      auto picture = slide->backend->associated_image(name);
      if (picture) {
        // Widening the first factor makes the product use std::size_t, so large dimensions don't
        // wrap at 32 bits.
        EXPECT_EQ(picture->data.size(), std::size_t{picture->width} * picture->height * 4);
      }
    }
  }
  // the run is only worth something when a fair share of the damaged files still opens
  EXPECT_GT(opened, 100);
}

}  // namespace
}  // namespace corvane::wsi
