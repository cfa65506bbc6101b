// The OpenSlide bridge through the system's OpenSlide library on real slides: what it reports of each file,
// region reads compared with renders of the same library, and the errors of broken slides.
#include <gtest/gtest.h>

#include <png.h>

#include <fmt/format.h>

#include "number_text.h"
#include "support/testdata.h"
#include "wsi/slide.h"

namespace corvane::wsi {
namespace {

using corvane::testing::testdata;

// The reference render as straight RGBA.
RgbaBuffer read_png(const std::filesystem::path& path) {
  png_image image{};
  // libpng needs the version set before the first call on the image.
  image.version = PNG_IMAGE_VERSION;
  RgbaBuffer out;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    // The failure is recorded but does not stop the test; the empty buffer then fails the caller's
    // size comparison.
    return out;
  }
  // The format is chosen between the two calls: the first has filled in the size, and the second
  // converts whatever the file holds to 8-bit RGBA. The row stride of 0 below means tightly packed
  // rows, which matches the buffer.
  image.format = PNG_FORMAT_RGBA;
  out = RgbaBuffer::zeroed(image.width, image.height);
  if (png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
  }
  png_image_free(&image);
  return out;
}

// One line such as "300x250@1 150x125@2" lets a single comparison cover the number, order, sizes
// and downsamples of the levels. Only the horizontal downsample is printed.
std::string describe_levels(const Slide& slide) {
  std::string out;
  for (const SlideLevel& level : slide.levels) {
    out += fmt::format("{}{}x{}@{}", out.empty() ? "" : " ", level.width, level.height,
                       format_real(level.downsample_x));
  }
  return out;
}

// Downsamples come from the library and need not be whole: for 75x62 in a slide of 300x250 it is
// the mean of 300 / 75 = 4 and 250 / 62 = 4.032, about 4.016. Pixel sizes are compared exactly, so
// they must pass through without rounding.
TEST(OpenSlideReal, WhatTheLibraryReports) {
  struct Case {
    const char* file;
    const char* format;
    const char* levels;
    std::optional<std::pair<double, double>> mpp;
    std::vector<std::pair<std::string, std::string>> associated;
  } cases[] = {
      {"wsi/real/CMU-1-Small-Region.svs",
       "OpenSlide · aperio",
       "2220x2967@1",
       std::pair{0.499, 0.499},
       {{"label", "387 × 463"}, {"macro", "1280 × 431"}, {"thumbnail", "574 × 768"}}},
      {"wsi/real/test3-DAPI-2-(387).ndpi",
       "OpenSlide · hamamatsu",
       "3968x4864@1 1984x2432@2 992x1216@4 496x608@8 248x304@16 124x152@32 62x76@64",
       std::pair{0.2281750559028887, 0.2281750559028887},
       {{"macro", "1188 × 406"}}},
      {"wsi/openslide-python/small.svs",
       "OpenSlide · aperio",
       "16x16@1",
       std::pair{0.499, 0.499},
       {{"thumbnail", "16 × 16"}}},
      {"wsi/openslide-python/\U0001F610.svs",
       "OpenSlide · aperio",
       "16x16@1",
       std::pair{0.499, 0.499},
       {{"thumbnail", "16 × 16"}}},
      {"wsi/openslide-python/boxes.tiff",
       "OpenSlide · generic-tiff",
       "300x250@1 150x125@2 75x62@4.016129032258064 37x31@8.086312118570184",
       std::nullopt,
       {}},
      // This library sees a pyramid kept in SubIFDs as its full-resolution level alone.
      {"wsi/generated/cmu1sr_jpeg_subifd.tif", "OpenSlide · generic-tiff", "2220x2967@1", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    auto opened = open_openslide(testdata(c.file));
    ASSERT_TRUE(opened) << c.file << ": " << opened.error().long_form();
    // A successful result may still be empty, which means that the library did not recognise the
    // file, so both layers are checked before the slide is used.
    ASSERT_TRUE(*opened) << c.file;
    const Slide& slide = **opened;
    EXPECT_EQ(slide.format_name, c.format) << c.file;
    EXPECT_EQ(describe_levels(slide), c.levels) << c.file;
    EXPECT_EQ(slide.microns_per_pixel, c.mpp) << c.file;
    EXPECT_FALSE(slide.has_icc) << c.file;
    std::vector<std::pair<std::string, std::string>> associated;
    for (const std::string& name : slide.associated_images) {
      auto picture = slide.backend->associated_image(name);
      // A picture that cannot be read puts its error text in the list, so the comparison shows it
      // next to the others.
      associated.emplace_back(name, picture ? fmt::format("{} × {}", picture->width, picture->height)
                                            : picture.error().long_form());
    }
    EXPECT_EQ(associated, c.associated) << c.file;
  }
}

TEST(OpenSlideReal, RegionsMatchTheLibrarysRenders) {
  struct Case {
    const char* file;
    const char* reference;
    RegionRect rect;
  } cases[] = {
      {"wsi/real/CMU-1-Small-Region.svs",
       "wsi/reference/cmu1sr_L0_1000_1000_512.png",
       {1000, 1000, 512, 512}},
      {"wsi/real/test3-DAPI-2-(387).ndpi",
       "wsi/reference/ndpi_dapi_L0_1024_1024_512.png",
       {1024, 1024, 512, 512}},
      {"wsi/openslide-python/boxes.tiff", "wsi/reference/boxes_L0.png", {0, 0, 300, 250}},
  };
  for (const Case& c : cases) {
    auto opened = open_openslide(testdata(c.file));
    ASSERT_TRUE(opened && *opened) << c.file;
    auto region = (*opened)->backend->read_region(0, c.rect);
    ASSERT_TRUE(region) << c.file << ": " << region.error().long_form();
    const RgbaBuffer reference = read_png(testdata(c.reference));
    // The sizes must agree before the loop, which indexes the region by the length of the
    // reference.
    ASSERT_EQ(region->width, reference.width) << c.file;
    ASSERT_EQ(region->height, reference.height) << c.file;
    int worst = 0;
    for (std::size_t i = 0; i < reference.data.size(); ++i) {
      worst = std::max(worst, std::abs(int{region->data[i]} - int{reference.data[i]}));
    }
    // A difference of one step per channel is allowed, which leaves room for rounding when
    // premultiplied colours are converted back.
    EXPECT_LE(worst, 1) << c.file;
  }
}

// A file can fail in three ways: it opens and then fails on a read, the library recognises it but
// cannot open it, or it is not recognised at all. The last gives an empty result, not an error, so
// a PNG image ends as "none".
TEST(OpenSlideReal, BrokenAndForeignFiles) {
  {
    auto unreadable = open_openslide(testdata("wsi/openslide-python/unreadable.svs"));
    ASSERT_TRUE(unreadable && *unreadable);
    // This slide opens normally, and the damage shows only once pixels are read.
    auto region = (*unreadable)->backend->read_region(0, {0, 0, 16, 16});
    ASSERT_FALSE(region);
    EXPECT_EQ(region.error().long_form(), "OpenSlide：Bogus marker length");
  }
  struct Case {
    const char* file;
    const char* outcome;
  } cases[] = {
      {"wsi/openslide-python/unopenable.tiff", "OpenSlide：Unsupported TIFF compression: 52479"},
      {"wsi/generated/cmu1sr_jp2k_256.tif", "OpenSlide：Unsupported TIFF compression: 33004"},
      {"wsi/openslide-python/boxes.png", "none"},
      {"dicom/pydicom/CT_small.dcm", "none"},
  };
  for (const Case& c : cases) {
    auto opened = open_openslide(testdata(c.file));
    const std::string outcome = !opened ? opened.error().long_form() : *opened ? "slide" : "none";
    EXPECT_EQ(outcome, c.outcome) << c.file;
  }
}

}  // namespace
}  // namespace corvane::wsi
