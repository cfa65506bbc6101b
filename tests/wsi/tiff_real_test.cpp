// The TIFF reader on real pyramids written by other programs: their levels, regions compared with renders
// of the same slide by another reader, and the inspection report of the program on them.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/testdata.h"
#include "wsi/tiff_file.h"
#include "wsi/tiff_fixture.h"

namespace corvane::wsi {
namespace {

std::filesystem::path slide_file(const char* name) {
  return testing::testdata(std::filesystem::path("wsi") / name);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> level_sizes(const Slide& slide) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const SlideLevel& level : slide.levels) {
    sizes.emplace_back(level.width, level.height);
  }
  return sizes;
}

const std::vector<std::pair<std::uint32_t, std::uint32_t>> kGeneratedLevels = {
    {2220, 2967}, {1110, 1483}, {555, 741}, {277, 370}, {138, 185}};

TEST(TiffRealFiles, GeneratedPyramidsMatchTheReferenceRender) {
  const RgbaBuffer reference = testing::read_png(slide_file("reference/cmu1sr_L0_1000_1000_512.png"));
  // The reference is rendered from the original slide. The Deflate pyramid holds its pixels unchanged; the
  // JPEG and WebP ones were re-encoded, and another libtiff-based decode of this region differs from the
  // reference by up to 8.2 per channel for them, as ours does.
  struct Case {
    const char* name;
    double tolerance;
  } cases[] = {
      {"generated/cmu1sr_deflate_256.tif", 0.0},  {"generated/cmu1sr_jpeg_256.tif", 9.0},
      {"generated/cmu1sr_webp_256.tif", 9.0},     {"generated/cmu1sr_jpeg_subifd.tif", 9.0},
      {"generated/cmu1sr_jpeg_classic.tif", 9.0},
  };
  for (const auto& [name, tolerance] : cases) {
    auto slide = open_tiff_slide(slide_file(name));
    ASSERT_TRUE(slide) << name << ": " << slide.error().long_form();
    EXPECT_EQ(level_sizes(*slide), kGeneratedLevels) << name;
    EXPECT_FALSE(slide->has_icc);
    ASSERT_TRUE(slide->microns_per_pixel) << name;
    EXPECT_NEAR(slide->microns_per_pixel->first, 0.499, 0.001) << name;
    auto region = slide->backend->read_region(0, RegionRect{1000, 1000, 512, 512});
    ASSERT_TRUE(region) << name << ": " << region.error().long_form();
    const std::vector<double> difference = testing::mean_abs_difference(*region, reference);
    for (double channel : difference) {
      EXPECT_LE(channel, tolerance) << name;
    }
  }
}

TEST(TiffRealFiles, BoxesWithItsProfile) {
  auto slide = open_tiff_slide(slide_file("openslide-python/boxes.tiff"));
  ASSERT_TRUE(slide) << slide.error().long_form();
  EXPECT_EQ(level_sizes(*slide), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                     {300, 250}, {150, 125}, {75, 62}, {37, 31}}));
  EXPECT_TRUE(slide->has_icc);
  auto region = slide->backend->read_region(0, RegionRect{0, 0, 300, 250});
  ASSERT_TRUE(region) << region.error().long_form();
  const std::vector<double> difference =
      testing::mean_abs_difference(*region, testing::read_png(slide_file("reference/boxes_L0.png")));
  for (double channel : difference) {
    EXPECT_LE(channel, 3.0);
  }
}

TEST(TiffRealFiles, JpegTwoThousandTilesOpenButDoNotDecode) {
  auto slide = open_tiff_slide(slide_file("generated/cmu1sr_jp2k_256.tif"));
  ASSERT_TRUE(slide) << slide.error().long_form();
  EXPECT_EQ(level_sizes(*slide), kGeneratedLevels);
  auto region = slide->backend->read_region(0, RegionRect{300, 10, 8, 8});
  ASSERT_FALSE(region);
  ASSERT_EQ(region.error().chain().size(), 2u);
  EXPECT_EQ(region.error().chain()[0], tiff_chunk_context(1));
  EXPECT_NE(region.error().long_form().find("33004"), std::string::npos) << region.error().long_form();
}

TEST(TiffRealFiles, InspectReportsTheSlide) {
  // A stripped TIFF is no slide for OpenSlide, so the dispatch hands it to this reader.
  testing::TempFolder folder;
  testing::TiffPage page;
  page.width = 600;
  page.height = 300;
  page.samples = 3;
  page.photometric = 2;
  page.rows_per_strip = 64;
  page.pixels.assign(600 * 300 * 3, 90);
  const auto path = folder.file("stripped.tif");
  testing::write_tiff(path, {page});
  const auto run = testing::run_viewer_program({"--inspect", path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string head =
      "TIFF · 600 × 300 · 1 levels · ICC false\n"
      "preview: 600 × 300 · 180000 opaque or translucent pixels · first image ";
  const std::string tail =
      " ms\n"
      "detail: 256 × 256 · 65536 opaque or translucent pixels · level-0 origin (256, 0)\n"
      "edge: 88 × 44 · 3872 opaque or translucent pixels\n";
  EXPECT_EQ(run.out.rfind(head, 0), 0u) << run.out;
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;

  const auto jp2k = testing::run_viewer_program({"--inspect", slide_file("generated/cmu1sr_jp2k_256.tif")});
  EXPECT_EQ(jp2k.status, 1);
  EXPECT_EQ(jp2k.out, "TIFF · 2220 × 2967 · 5 levels · ICC false\n");
  EXPECT_EQ(jp2k.err.rfind("Error: TIFF 图块 0\n\nCaused by:\n", 0), 0u) << jp2k.err;
}

}  // namespace
}  // namespace corvane::wsi
