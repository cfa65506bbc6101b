// Opening ordinary pictures: rows and report lines of real files, oriented pixels, the edges shown by small
// written fixtures, and every file of the shared picture folder.
#include <gtest/gtest.h>
#include <png.h>

#include <zlib.h>

#include <cmath>
#include <optional>
#include <set>

#include "codecs/fixture_writers.h"
#include "codecs/resample.h"
#include "raster/raster.h"
#include "support/allocation_watch.h"
#include "support/run_program.h"
#include "support/testdata.h"

namespace corvane::raster {
namespace {

namespace fs = std::filesystem;
using corvane::testing::testdata;

// open_raster has three outcomes: an error, a value that is empty because the file is no picture,
// and a picture. The first two fail the test here, but the caller still gets an empty RasterImage
// and goes on, since ASSERT cannot be used in a function that returns a value. Callers that index
// into rows therefore check the size first.
RasterImage open_picture(const fs::path& path) {
  auto opened = open_raster(path);
  EXPECT_TRUE(opened) << path << ": " << opened.error().long_form();
  EXPECT_TRUE(opened && *opened) << path;
  return opened && *opened ? std::move(**opened) : RasterImage{};
}

// Language 1 is English, the same index that LanguageScope takes below, so label and value are in
// one language whatever language is current.
std::vector<std::string> english_rows(const RasterImage& image) {
  std::vector<std::string> out;
  for (const MetadataRow& row : image.rows) {
    out.push_back(fmt::format("{}: {}", row.label_en, row.value.display_in(1)));
  }
  return out;
}

// Whole reports are compared, so the order of the rows counts as well as their text. The centre is
// width / 2, height / 2 in whole numbers: 10 × 7 gives (5, 3) and 256 × 1 gives (128, 0). For the
// RGB and RGBA PNGs the Nivo ID is red * 256 + green and the class is blue: [255, 0, 119] gives
// 255 * 256 + 0 = 65280 and class 119. The JPEG and WebP reports have neither a value nor an ID.
TEST(OpenRaster, ReportOfRealFiles) {
  // For grey and indexed PNGs the value is the stored sample, not the colour shown: 45056 at 16
  // bits appears as (45056 + 128) / 257 = 175, and index 139 of a palette appears as grey 158. The
  // sample range is what occurs in the picture, which is why a palette of 246 entries can go with
  // 0 – 244.
  struct Case {
    const char* file;
    const char* report;
  } cases[] = {
      {"pngsuite/basn0g02.png",
       "Png · 32 × 32 · center (16, 16) RGBA [0, 0, 0, 255] · value 0\nFile name: basn0g02.png\nFile size: "
       "104 "
       "B\nStored dimensions: 32 × 32 px\nPixel type: Grayscale\nSample depth: 2 bit\nSample range: 0 – "
       "3\nDistinct values: 4"},
      {"pngsuite/basi0g16.png",
       "Png · 32 × 32 · center (16, 16) RGBA [175, 175, 175, 255] · value 45056\nFile name: "
       "basi0g16.png\nFile size: 299 B\nStored dimensions: 32 × 32 px\nPixel type: Grayscale\nSample depth: "
       "16 "
       "bit\nSample range: 0 – 65535\nDistinct values: 334"},
      {"pngsuite/basi4a08.png",
       "Png · 32 × 32 · center (16, 16) RGBA [123, 123, 123, 131] · value 123\nFile name: basi4a08.png\nFile "
       "size: 214 B\nStored dimensions: 32 × 32 px\nPixel type: Grayscale + alpha\nSample depth: 8 "
       "bit\nSample "
       "range: 0 – 255\nDistinct values: 32"},
      {"pngsuite/tbbn3p08.png",
       "Png · 32 × 32 · center (16, 16) RGBA [158, 158, 158, 255] · value 139\nFile name: tbbn3p08.png\nFile "
       "size: 1499 B\nStored dimensions: 32 × 32 px\nPixel type: Indexed\nSample depth: 8 bit\nPalette "
       "entries: "
       "246\nTransparency: tRNS\nSample range: 0 – 244\nDistinct values: 245"},
      {"pngsuite/basn6a16.png",
       "Png · 32 × 32 · center (16, 16) RGBA [0, 0, 255, 247] · Nivo ID 0 class 255\nFile name: "
       "basn6a16.png\nFile size: 3435 B\nStored dimensions: 32 × 32 px\nPixel type: RGBA\nSample depth: 16 "
       "bit"},
      {"pngsuite/tbrn2c08.png",
       "Png · 32 × 32 · center (16, 16) RGBA [158, 158, 158, 255] · Nivo ID 40606 class 158\nFile name: "
       "tbrn2c08.png\nFile size: 1633 B\nStored dimensions: 32 × 32 px\nPixel type: RGB\nSample depth: 8 "
       "bit\nTransparency: tRNS"},
      {"pngsuite/cdun2c08.png",
       "Png · 32 × 32 · center (16, 16) RGBA [255, 0, 119, 255] · Nivo ID 65280 class 119\nFile name: "
       "cdun2c08.png\nFile size: 724 B\nStored dimensions: 32 × 32 px\nPixel type: RGB\nSample depth: 8 "
       "bit\nPixel density: 1000 × 1000 px/m"},
      {"libpng-testpngs/palette-8-sRGB.png",
       "Png · 256 × 1 · center (128, 0) RGBA [239, 128, 128, 255] · value 129\nFile name: "
       "palette-8-sRGB.png\nFile "
       "size: 1046 B\nStored dimensions: 256 × 1 px\nPixel type: Indexed\nSample depth: 8 bit\nPalette "
       "entries: "
       "256\nColor space: sRGB\nSample range: 0 – 255\nDistinct values: 256"},
      {"libpng-testpngs/gray-alpha-8.png",
       "Png · 256 × 256 · center (128, 128) RGBA [128, 128, 128, 1] · value 128\nFile name: "
       "gray-alpha-8.png\nFile size: 684 B\nStored dimensions: 256 × 256 px\nPixel type: Grayscale + "
       "alpha\nSample depth: 8 bit\nSample range: 0 – 255\nDistinct values: 256"},
      {"libvips/sample.jpg",
       "Jpeg · 290 × 442 · center (145, 221) RGBA [73, 76, 111, 255]\nFile name: sample.jpg\nFile size: "
       "22951 "
       "B\nStored dimensions: 290 × 442 px\nDecoded pixels: Rgb8\nDecoded sample depth: 8 bit\nEXIF "
       "orientation: "
       "row 0 at top and column 0 at left\nICC profile: 564 B"},
      {"metadata/ExifTool.jpg",
       "Jpeg · 8 × 8 · center (4, 4) RGBA [255, 255, 255, 255]\nFile name: ExifTool.jpg\nFile size: 26106 "
       "B\nStored dimensions: 8 × 8 px\nDecoded pixels: Rgb8\nDecoded sample depth: 8 bit\nMake: "
       "\"FUJIFILM\"\nModel: \"FinePix2400Zoom\"\nDate taken: 2001-05-19 18:36:41\nEXIF orientation: row 0 "
       "at top "
       "and column 0 at left\nAperture: f/3.5\nISO: 100\nFocal length: 6 mm\nSoftware: \"Adobe Photoshop "
       "7.0\"\nICC profile: 560 B"},
      {"metadata/tiny.webp",
       "WebP · 10 × 7 · center (5, 3) RGBA [185, 3, 0, 255]\nFile name: tiny.webp\nFile size: 31084 "
       "B\nStored "
       "dimensions: 10 × 7 px\nDecoded pixels: Rgb8\nDecoded sample depth: 8 bit\nMake: \"Canon\"\nModel: "
       "\"Canon EOS 400D DIGITAL\"\nDate taken: 2007-10-19 19:57:06\nEXIF orientation: row 0 at top and "
       "column 0 "
       "at left\nExposure: 1/60 s\nAperture: f/5.6\nISO: 200\nFocal length: 53 mm\nSoftware: \"GIMP "
       "2.10.36\"\nICC profile: 9080 B"},
      // An EXIF orientation in a PNG is reported but not applied.
      {"metadata/F-exif-chunk-early.png",
       "Png · 400 × 400 · center (200, 200) RGBA [255, 255, 255, 255] · Nivo ID 65535 class 255\nFile name: "
       "F-exif-chunk-early.png\nFile size: 15343 B\nStored dimensions: 400 × 400 px\nEXIF orientation: row 0 "
       "at "
       "right and column 0 at top\nICC profile: 672 B\nPixel type: RGB\nSample depth: 8 bit\nPixel density: "
       "2835 "
       "× 2835 px/m"},
      {"derived/gallery1_prophoto_iccp.webp",
       "WebP · 550 × 368 · center (275, 184) RGBA [19, 71, 113, 255]\nFile name: "
       "gallery1_prophoto_iccp.webp\nFile size: 50034 B\nStored dimensions: 550 × 368 px\nDecoded pixels: "
       "Rgb8\nDecoded sample depth: 8 bit\nICC profile: 19688 B"},
  };
  for (const Case& c : cases) {
    const RasterImage image = open_picture(testdata(fs::path("pictures") / c.file));
    EXPECT_EQ(describe_raster_center(image), c.report) << c.file;
  }
}

// Stored samples are kept for pictures with one value per pixel, grey (with or without alpha) and
// indexed; RGB and RGBA pictures have none. The file's bit depth makes no difference to that.
TEST(OpenRaster, EveryPngSuiteColourTypeAndDepth) {
  struct Case {
    const char* file;
    const char* pixel_type;
    const char* depth;
    bool samples;
  } cases[] = {
      {"basn0g01.png", "Grayscale", "1 bit", true},
      {"basn0g04.png", "Grayscale", "4 bit", true},
      {"basn0g08.png", "Grayscale", "8 bit", true},
      {"basn0g16.png", "Grayscale", "16 bit", true},
      {"basn2c08.png", "RGB", "8 bit", false},
      {"basn2c16.png", "RGB", "16 bit", false},
      {"basn3p01.png", "Indexed", "1 bit", true},
      {"basn3p02.png", "Indexed", "2 bit", true},
      {"basn3p04.png", "Indexed", "4 bit", true},
      {"basi3p08.png", "Indexed", "8 bit", true},
      {"basn4a08.png", "Grayscale + alpha", "8 bit", true},
      {"basn4a16.png", "Grayscale + alpha", "16 bit", true},
      {"basn6a08.png", "RGBA", "8 bit", false},
      {"basi6a16.png", "RGBA", "16 bit", false},
  };
  for (const Case& c : cases) {
    const RasterImage image = open_picture(testdata(fs::path("pictures/pngsuite") / c.file));
    const std::vector<std::string> rows = english_rows(image);
    // Rows 3 and 4 are read by index below. The three before them are file name, file size and
    // stored dimensions.
    ASSERT_GE(rows.size(), 5u) << c.file;
    EXPECT_EQ(rows[3], fmt::format("Pixel type: {}", c.pixel_type)) << c.file;
    EXPECT_EQ(rows[4], fmt::format("Sample depth: {}", c.depth)) << c.file;
    EXPECT_EQ(image.samples.has_value(), c.samples) << c.file;
    // The picture is RGBA with one byte per channel whatever the file stores, so a 1-bit and a
    // 16-bit file of the same size need equally many bytes.
    EXPECT_EQ(image.image.data.size(), std::size_t{image.image.width} * image.image.height * 4) << c.file;
    // The pixel type is the one row with a text of each language.
    EXPECT_FALSE(image.rows[3].value.is_verbatim()) << c.file;
  }
}

// File 1 is the upright reference, and 2 to 8 carry the other EXIF orientations. If an orientation
// were applied wrongly, the reduced pictures would no longer line up.
TEST(OpenRaster, RotatedJpegsMatchTheUprightOne) {
  const RasterImage upright = open_picture(testdata("pictures/libvips/rotation/1.jpg"));
  for (int k = 2; k <= 8; ++k) {
    const RasterImage rotated = open_picture(testdata(fmt::format("pictures/libvips/rotation/{}.jpg", k)));
    // The files were re-encoded (5..8 at three quarters of the size): compare both reduced to 28 × 38.
    const RgbaBuffer reference = codecs::resize_area_average(upright.image, 28, 38);
    const RgbaBuffer oriented = codecs::resize_area_average(rotated.image, 28, 38);
    // The mean difference per byte, over 28 * 38 * 4 = 4256 bytes with alpha included. The limit
    // of 6 leaves room for the losses of encoding and scaling; it allows a sum of just under
    // 25536.
    double difference = 0;
    for (std::size_t i = 0; i < reference.data.size(); ++i) {
      difference += std::abs(int{reference.data[i]} - int{oriented.data[i]});
    }
    EXPECT_LT(difference / reference.data.size(), 6.0) << k;
    const std::vector<std::string> rows = english_rows(rotated);
    // Orientations 5 to 8 swap width and height, so the displayed size differs from the stored one
    // and gets a row of its own at the end. Orientations 2 to 4 keep the size and have no such
    // row.
    EXPECT_EQ(rows.back().starts_with("Display dimensions"), k >= 5) << k;
  }
}

// Googletest builds a new fixture object for every test, so the tests do not share a folder and
// may reuse file names.
struct Fixtures : ::testing::Test {
  corvane::testing::TempFolder folder;

  // The name is written as given, with no check that its extension fits the bytes; the format test
  // relies on that.
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = folder.file(name);
    corvane::testing::write_file(path, bytes);
    return path;
  }
};

// The limit is inclusive: 4096 * 4096 = 16777216 pixels still open, while one more column makes
// 4097 * 4096 = 16781312 and is refused.
TEST_F(Fixtures, PixelLimitBeforeDecoding) {
  auto square = corvane::testing::png_fixture(4096, 4096, PNG_COLOR_TYPE_GRAY, 8,
                                              std::vector<std::uint8_t>(4096u * 4096u, 0));
  const RasterImage image = open_picture(write("square.png", corvane::testing::encode_png(square)));
  EXPECT_EQ(image.image.width, 4096u);
  auto wide = corvane::testing::png_fixture(4097, 4096, PNG_COLOR_TYPE_GRAY, 8,
                                            std::vector<std::uint8_t>(4097u * 4096u, 0));
  auto refused = open_raster(write("wide.png", corvane::testing::encode_png(wide)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().short_form(), "图片超过 16777216 像素上限");
  // The same error object now answers in English, so its text is chosen when it is asked for and
  // not when the error arises. The scope must come after the check of the Chinese text.
  LanguageScope english(1);
  EXPECT_EQ(refused.error().short_form(), "Image exceeds the 16777216 pixel limit");
}

// The extension plays no part in either direction: other formats named .png are no pictures, and a
// JPEG named .webp opens as a JPEG.
TEST_F(Fixtures, ContentDecidesTheFormat) {
  const std::vector<std::uint8_t> rgb(8 * 8 * 3, 90);
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  const std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The last two files are too short to hold a whole PNG signature: one is empty, the other stops
  // after two bytes. Like the foreign formats they must give an empty value, not an error.
  for (const auto& [name, bytes] : {std::pair{"gif.png", gif}, std::pair{"tiff.png", tiff},
                                    std::pair{"bmp.png", corvane::testing::encode_bmp(8, 8, rgb)},
                                    std::pair{"empty.png", std::vector<std::uint8_t>{}},
                                    std::pair{"short.png", std::vector<std::uint8_t>{0x89, 'P'}}}) {
    auto opened = open_raster(write(name, bytes));
    ASSERT_TRUE(opened) << name;
    EXPECT_FALSE(*opened) << name;
  }
  const auto jpeg_bytes = corvane::testing::encode_jpeg(corvane::testing::jpeg_fixture(8, 8, 3, rgb));
  const RasterImage jpeg = open_picture(write("photo.webp", jpeg_bytes));
  EXPECT_EQ(jpeg.format, RasterFormat::Jpeg);
  // A JPEG without EXIF and ICC: exactly the base rows.
  EXPECT_EQ(english_rows(jpeg),
            (std::vector<std::string>{
                "File name: photo.webp", fmt::format("File size: {} B", jpeg_bytes.size()),
                "Stored dimensions: 8 × 8 px", "Decoded pixels: Rgb8", "Decoded sample depth: 8 bit"}));
  // A file that cannot be read is an error, in contrast to one that can be read but is no picture.
  auto missing = open_raster(folder.file("missing.png"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().short_form(), "No such file or directory");
}

// A 2 x 1 PNG found by fuzzing whose compressed text chunk inflates far beyond its size, after a text chunk
// that claims more than the file holds: opening it commits no memory for either.
TEST_F(Fixtures, CompressedTextIsNeverInflated) {
  const std::vector<std::uint8_t> bomb = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xdc, 0x59, 0x42, 0x27, 0x00,
      0x00, 0x00, 0x01, 0x73, 0x52, 0x47, 0x42, 0x03, 0x37, 0xc7, 0x4d, 0x53, 0x00, 0x00, 0x00, 0x02, 0x74,
      0x52, 0x4e, 0x53, 0x00, 0x01, 0x01, 0x94, 0xfd, 0xae, 0x7a, 0x00, 0x00, 0x2c, 0x74, 0x45, 0x58, 0x74,
      0x43, 0x6f, 0x70, 0x79, 0x72, 0x69, 0x67, 0x68, 0x74, 0x00, 0xa9, 0x20, 0x32, 0x30, 0x31, 0x33, 0x2c,
      0x32, 0x30, 0x31, 0x35, 0x20, 0x4a, 0x6f, 0x68, 0x6e, 0x20, 0x43, 0x75, 0x6e, 0x6e, 0x69, 0x6e, 0x67,
      0x68, 0x61, 0x6d, 0x20, 0x42, 0x6f, 0x77, 0x6c, 0x65, 0x72, 0x7d, 0x74, 0x73, 0xfe, 0x00, 0x00, 0x00,
      0x74, 0x69, 0x54, 0x58, 0x74, 0x4c, 0x69, 0x2f, 0x67, 0x20, 0x43, 0x00, 0x95, 0xdb, 0xd1, 0x41, 0x8e,
      0x00, 0x2a, 0x77, 0xe6, 0x4c, 0x72, 0x04, 0x50, 0xb9, 0xab, 0x56, 0x91, 0x23, 0x80, 0xca, 0xdd, 0xbd,
      0x9b, 0x1c, 0x01, 0x54, 0xee, 0x99, 0x33, 0xe4, 0x08, 0xa0, 0x72, 0xef, 0xde, 0x25, 0x47, 0x00, 0x95,
      0xfb, 0xee, 0x1d, 0x19, 0x02, 0x00, 0x1f, 0xde, 0x18, 0x61, 0x0a, 0xdb, 0x89, 0x7a, 0x6e, 0x47, 0x0a,
      0x88, 0x9a, 0x7d, 0x2a, 0xa8, 0x6c, 0x70, 0x8d, 0xde, 0xd2, 0x8f, 0x70, 0x9a, 0xb3, 0x96, 0x8e, 0x87,
      0xb3, 0x74, 0x62, 0x72, 0x6e, 0xc1, 0x6b, 0x5e, 0xa6, 0x0f, 0x76, 0xb3, 0xda, 0xdf, 0x22, 0xe1, 0xef,
      0x86, 0xa1, 0xce, 0xda, 0xbe, 0x32, 0x8e, 0x63, 0x28, 0x17, 0x9b, 0xca, 0xd3, 0xc8, 0x0d, 0x33, 0x32,
      0x2a, 0x82, 0xd8, 0x98, 0xad, 0x26, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63,
      0xc8, 0x01, 0x00, 0x00, 0x6e, 0x00, 0x6d, 0x58, 0xf0, 0xed, 0xa8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
      0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
  };
  corvane::testing::AllocationWatch::install();
  corvane::testing::AllocationWatch::reset();
  auto opened = open_raster(write("bomb.png", bomb));
  ASSERT_FALSE(opened) << "a text chunk claims more than the file holds";
  EXPECT_EQ(opened.error().short_form(), "PNG 数据块 tEXt 超出文件末尾");
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(corvane::testing::AllocationWatch::largest(), 16u << 20);
#endif
}

// A PNG written chunk by chunk, each chunk's length field as declared (which may claim more than follows).
struct RawChunk {
  std::string type;
  std::vector<std::uint8_t> data;
  std::optional<std::uint32_t> declared_length;
};

std::vector<std::uint8_t> raw_png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
                                  std::uint8_t color_type, const std::vector<RawChunk>& before_data) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  const auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  };
  const auto chunk = [&](const RawChunk& c) {
    put32(c.declared_length.value_or(static_cast<std::uint32_t>(c.data.size())));
    std::vector<std::uint8_t> typed(c.type.begin(), c.type.end());
    typed.insert(typed.end(), c.data.begin(), c.data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  };
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  ihdr.insert(ihdr.end(), {bit_depth, color_type, 0, 0, 0});
  chunk({"IHDR", ihdr, {}});
  for (const RawChunk& c : before_data) {
    chunk(c);
  }
  // one filter byte and one sample: the data of a 1 x 1 picture, too short for anything wider
  chunk({"IDAT", {0x78, 0x9c, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01}, {}});
  chunk({"IEND", {}, {}});
  return out;
}

// Damaged headers that once made the decoder commit gigabytes before refusing the file: a row far wider
// than the pixel limit allows, and ancillary chunks declaring lengths beyond the file and the memory limit.
TEST_F(Fixtures, DamagedPngHeadersCommitNoBigMemory) {
  const std::vector<std::uint8_t> eight(8, 0);
  const std::uint32_t huge = 0x76000000;
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  std::vector<Case> cases = {
      {"wide RGBA row", raw_png(0x7fffffff, 1, 8, 6, {}), "Image exceeds the 16777216 pixel limit"},
      {"wide 16-bit RGBA row", raw_png(0x40000000, 1, 16, 6, {}), "Image exceeds the 16777216 pixel limit"},
  };
  // the chunks libpng allocates at their declared length, the ones it reads for the rows, and an unknown one
  for (const char* type : {"sCAL", "pCAL", "sPLT", "eXIf", "iCCP", "zzZz"}) {
    cases.push_back({type, raw_png(1, 1, 8, 0, {{type, eight, huge}}),
                     fmt::format("PNG chunk {} is longer than the rest of the file", type)});
  }
  corvane::testing::AllocationWatch::install();
  LanguageScope english(1);
  for (const Case& c : cases) {
    corvane::testing::AllocationWatch::reset();
    auto opened = open_raster(write("damaged.png", c.bytes));
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error().short_form(), c.error) << c.name;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(corvane::testing::AllocationWatch::largest(), 16u << 20) << c.name;
#endif
  }
  for (const auto& entry : fs::directory_iterator(testdata("pictures/fuzz-findings"))) {
    corvane::testing::AllocationWatch::reset();
    EXPECT_FALSE(open_raster(entry.path())) << entry.path();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(corvane::testing::AllocationWatch::largest(), 16u << 20) << entry.path();
#endif
  }
  // The chunks the reader does not use are skipped, so an intact one leaves the picture readable.
  const RasterImage scaled =
      open_picture(write("scal.png", raw_png(1, 1, 8, 0, {{"sCAL", {1, '1', 0, '1'}, {}}})));
  EXPECT_EQ(scaled.image.width, 1u);
}

TEST_F(Fixtures, AnimatedPngIsRefused) {
  auto png = corvane::testing::png_fixture(2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4});
  // The animation chunk announces one frame and endless repeats. A single frame is enough to be
  // refused: the chunk's presence decides, as the file is otherwise a plain 2 × 2 grey picture.
  png.chunks_before_data.push_back({"acTL", {0, 0, 0, 1, 0, 0, 0, 0}});
  auto opened = open_raster(write("animated.png", corvane::testing::encode_png(png)));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().short_form(), "仅支持静态 PNG");
  LanguageScope english(1);
  EXPECT_EQ(opened.error().short_form(), "Only static PNG images are supported");
}

// Samples keep the stored numbers while the picture stretches them to 0 – 255. With 2 bits the
// factor is 255 / 3 = 85, so 3, 1, 2 become 255, 85, 170. The ten 1-bit pixels leave six padding
// bits in the second byte, which must not turn into samples. For grey with alpha only the grey
// values are kept: 0 and 255, without the alphas 9 and 7.
TEST_F(Fixtures, StoredSamplesAtTheirOwnDepth) {
  struct Case {
    const char* name;
    corvane::testing::PngFixture png;
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> first_red;  // the RGBA picture's red bytes
  } cases[] = {
      // Ten 1-bit pixels 1011000001, most significant bit first.
      {"1-bit",
       corvane::testing::png_fixture(10, 1, PNG_COLOR_TYPE_GRAY, 1, {0b10110000, 0b01000000}),
       {1, 0, 1, 1, 0, 0, 0, 0, 0, 1},
       {255, 0, 255, 255, 0, 0, 0, 0, 0, 255}},
      {"2-bit",
       corvane::testing::png_fixture(3, 1, PNG_COLOR_TYPE_GRAY, 2, {0b11011000}),
       {3, 1, 2},
       {255, 85, 170}},
      // 16-bit values stay whole in the samples and are scaled in the picture: (4095 + 128) / 257 = 16.
      {"16-bit",
       corvane::testing::png_fixture(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x0F, 0xFF, 0xFF, 0x7F}),
       {4095, 65407},
       {16, 255}},
      {"grey+alpha",
       corvane::testing::png_fixture(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 9, 255, 7}),
       {0, 255},
       {0, 255}},
  };
  for (const Case& c : cases) {
    const RasterImage image =
        open_picture(write(std::string(c.name) + ".png", corvane::testing::encode_png(c.png)));
    ASSERT_TRUE(image.samples) << c.name;
    EXPECT_EQ(*image.samples, c.samples) << c.name;
    std::vector<std::uint8_t> red;
    // The fixtures are one row high, so row 0 is the whole picture.
    for (std::uint32_t x = 0; x < image.image.width; ++x) {
      red.push_back(image.image.pixel(x, 0)[0]);
    }
    EXPECT_EQ(red, c.first_red) << c.name;
  }
}

// The palette has three colours but the pixels use only 0 and 1, so the rows must tell the two
// apart: 3 palette entries, yet a range of 0 – 1 and 2 distinct values.
TEST_F(Fixtures, PngRows) {
  auto metre = corvane::testing::png_fixture(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
  metre.palette = {0, 0, 0, 255, 255, 255, 9, 9, 9};
  metre.trns = std::vector<std::uint8_t>{0};
  metre.srgb = true;
  metre.phys = {2835, 2835, PNG_RESOLUTION_METER};
  // Without a unit the two numbers give only the shape of a pixel, so the row is a ratio and not a
  // density.
  auto ratio = corvane::testing::png_fixture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 255});
  ratio.phys = {1, 1, PNG_RESOLUTION_UNKNOWN};
  const auto metre_bytes = corvane::testing::encode_png(metre);
  EXPECT_EQ(english_rows(open_picture(write("metre.png", metre_bytes))),
            (std::vector<std::string>{
                "File name: metre.png", fmt::format("File size: {} B", metre_bytes.size()),
                "Stored dimensions: 2 × 1 px", "Pixel type: Indexed", "Sample depth: 8 bit",
                "Palette entries: 3", "Transparency: tRNS", "Color space: sRGB",
                "Pixel density: 2835 × 2835 px/m", "Sample range: 0 – 1", "Distinct values: 2"}));
  // This picture has no palette, transparency or colour space rows, so the density follows the
  // five base rows directly, at index 5.
  const std::vector<std::string> rows =
      english_rows(open_picture(write("ratio.png", corvane::testing::encode_png(ratio))));
  EXPECT_EQ(rows[5], "Pixel density ratio: 1 ∶ 1");
  EXPECT_EQ(rows[6], "Sample range: 0 – 255");
  EXPECT_EQ(rows[7], "Distinct values: 2");
}

TEST_F(Fixtures, BrokenExifDirectoryKeepsIfd0AndItsOrientation) {
  using corvane::testing::exif_ascii;
  using corvane::testing::exif_rational;
  using corvane::testing::exif_short;
  // The first list is IFD0 with make and orientation 6, the second the Exif directory with an
  // exposure of 1/125 s. The count of 4 for "Fuj" includes the closing zero byte.
  auto exif = corvane::testing::build_exif(
      true, {{0x010F, 2, 4, exif_ascii("Fuj")}, {0x0112, 3, 1, exif_short(true, 6)}},
      {{0x829A, 5, 1, exif_rational(true, 1, 125)}});
  // Width and height differ so that the turn shows: orientation 6 makes 2 × 4 out of 4 × 2.
  auto intact = corvane::testing::jpeg_fixture(4, 2, 3, std::vector<std::uint8_t>(4 * 2 * 3, 200));
  intact.exif = exif;
  // The Exif directory link (third entry of IFD0) is pointed past the block.
  auto broken = intact;
  (*broken.exif)[8 + 2 + 2 * 12 + 9] = 0xFF;
  // The changed byte has index 8 + 2 + 2 * 12 + 9 = 43: the header, the entry count, two entries
  // of 12 bytes, then the second byte of the third entry's value, which starts 8 bytes into the
  // entry. IFD0 itself stays readable, so only the exposure is lost.
  struct Case {
    const char* name;
    corvane::testing::JpegFixture jpeg;
    std::vector<std::string> exif_rows;
  } cases[] = {
      {"intact",
       intact,
       {"Make: \"Fuj\"", "EXIF orientation: row 0 at right and column 0 at top", "Exposure: 1/125 s"}},
      {"broken", broken, {"Make: \"Fuj\"", "EXIF orientation: row 0 at right and column 0 at top"}},
  };
  for (const Case& c : cases) {
    const RasterImage image =
        open_picture(write(std::string(c.name) + ".jpg", corvane::testing::encode_jpeg(c.jpeg)));
    const std::vector<std::string> rows = english_rows(image);
    // Five base rows, the EXIF rows and the display dimensions: 9 rows for the intact file, 8 for
    // the broken one. The sum has to be right before the slice below is taken, or its iterators
    // could cross.
    ASSERT_EQ(rows.size(), 5 + c.exif_rows.size() + 1) << c.name;
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 5, rows.end() - 1), c.exif_rows) << c.name;
    EXPECT_EQ(rows.back(), "Display dimensions: 2 × 4 px") << c.name;
    // The pixels are turned too, not just the row of text, even with the broken directory.
    EXPECT_EQ(image.image.width, 2u) << c.name;
  }
}

// Every file of the shared folder: a picture, no picture, or an error, as listed; never a crash.
TEST(OpenRaster, WholePictureFolder) {
  const std::set<std::string> not_pictures_by_content = {
      "pngsuite/xcrn0g04.png", "pngsuite/xlfn0g04.png", "pngsuite/xs1n0g01.png",
      "pngsuite/xs2n0g01.png", "pngsuite/xs4n0g01.png", "pngsuite/xs7n0g01.png",
  };
  const std::set<std::string> other_extensions = {".sh",  ".txt", ".md5", ".LICENSE", ".README", ".ppm",
                                                  ".pgm", ".pam", ".bmp", ".tiff",    ".tif",    ".icm"};
  const std::set<std::string> errors = {
      "libvips/truncated.jpg", "libwebp-test-data/bryce.webp", "pngsuite/xc1n0g08.png",
      "pngsuite/xc9n2c08.png", "pngsuite/xcsn0g01.png",        "pngsuite/xd0n2c08.png",
      "pngsuite/xd3n2c08.png", "pngsuite/xd9n2c08.png",        "pngsuite/xdtn0g01.png",
      "pngsuite/xhdn0g08.png",
  };
  const fs::path root = testdata("pictures");
  int pictures = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    const std::string name = fs::relative(entry.path(), root).string();
    // The crashers and fuzz findings are broken files, except one whose empty ancillary chunks are merely
    // skipped.
    const bool crasher = (name.starts_with("libpng-testpngs/crashers/") &&
                          name != "libpng-testpngs/crashers/empty_ancillary_chunks.png") ||
                         name.starts_with("fuzz-findings/");
    const std::string expected = crasher || errors.contains(name) ? "error"
                                 : not_pictures_by_content.contains(name) ||
                                         other_extensions.contains(entry.path().extension().string())
                                     ? "none"
                                     : "picture";
    auto opened = open_raster(entry.path());
    const std::string outcome = !opened ? "error" : *opened ? "picture" : "none";
    EXPECT_EQ(outcome, expected) << name << (opened ? "" : ": " + opened.error().long_form());
    if (opened && *opened) {
      const RgbaBuffer& image = (*opened)->image;
      EXPECT_EQ(image.data.size(), std::size_t{image.width} * image.height * 4) << name;
      ++pictures;
    }
  }
  EXPECT_GT(pictures, 400);
}

// Runs the viewer as a program of its own and compares its output with the report made in this
// process, plus the closing line break. The files cover PNG, a JPEG that has to be turned, and
// WebP.
TEST(OpenRaster, InspectReportsPicturesEndToEnd) {
  for (const char* file : {"pngsuite/basn0g02.png", "libvips/rotation/6.jpg", "metadata/tiny.webp"}) {
    const fs::path path = testdata(fs::path("pictures") / file);
    const corvane::testing::ProgramRun run =
        corvane::testing::run_viewer_program({"--inspect", path.string()});
    EXPECT_EQ(run.status, 0) << file << run.err;
    EXPECT_EQ(run.out, describe_raster_center(open_picture(path)) + "\n") << file;
  }
}

}  // namespace
}  // namespace corvane::raster
