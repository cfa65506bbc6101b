// Decoders over bytes in memory and over files: header facts before decoding, ICC and EXIF, the allocation
// limit, CMYK conversion, 12-bit JPEG and truncated data.
#include <gtest/gtest.h>

#include "codecs/decoder.h"
#include "codecs/fixture_writers.h"
#include "support/testdata.h"

namespace corvane::codecs {
namespace {

// Encoded pictures are built in memory or read from test data, recognised by their leading bytes
// and opened through a byte source under an allocation limit. Opening reads the header, so size,
// colour type, ICC profile and orientation are checked on the decoder first. Decoding is then
// called on the moved decoder and yields the picture, which makes it the last step on that
// decoder. Failures arrive as results and are told apart by whether opening or decoding reports
// them. Bytes that match no format fail before any decoder is opened.
Result<ImageDecoder> open_memory(const std::vector<std::uint8_t>& bytes,
                                 std::uint64_t limit = kDefaultAllocationLimit) {
  const auto format = guess_format(bytes);
  if (!format) {
    return fail(Error::plain("no format"));
  }
  return open_decoder(*format, ByteSource::memory(bytes), limit);
}

// Interleaved samples with a distinct step per column, row and channel, so swapped axes or
// channels change the bytes. The cast keeps the low eight bits: x = 13 alone gives 260, stored as
// 4. In a 5 x 3 RGBA picture alpha runs from 150 to 244, so no pixel is fully transparent;
// lossless WebP may alter the colour under transparent pixels, which would spoil the exact
// comparison.
std::vector<std::uint8_t> gradient(std::uint32_t width, std::uint32_t height, int channels) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        out.push_back(static_cast<std::uint8_t>(x * 20 + y * 7 + c * 50));
      }
    }
  }
  return out;
}

TEST(Decoders, HeaderFactsThenPixelsFromMemory) {
  const std::vector<std::uint8_t> icc =
      testing::read_file_bytes(corvane::testing::testdata("pictures/libvips/sRGB.icm"));
  const std::vector<std::uint8_t> rgb = gradient(5, 3, 3);
  const std::vector<std::uint8_t> rgba = gradient(5, 3, 4);
  // Colour type 6 is libpng's RGBA, hence the four-channel samples.
  testing::PngFixture png = testing::png_fixture(5, 3, 6, 8, rgba);
  png.icc = icc;
  testing::JpegFixture jpeg = testing::jpeg_fixture(5, 3, 1, gradient(5, 3, 1));
  jpeg.icc = icc;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ImageFormat format;
    ColorType color;
    // Empty means the decoder has to report that there is no profile, not merely that its size is
    // unknown.
    std::optional<std::size_t> icc_size;
    std::optional<std::vector<std::uint8_t>> exact;  // lossless formats: the decoded bytes
  } cases[] = {
      {"png", testing::encode_png(png), ImageFormat::Png, ColorType::Rgba8, icc.size(), rgba},
      {"jpeg grey", testing::encode_jpeg(jpeg), ImageFormat::Jpeg, ColorType::L8, icc.size(), std::nullopt},
      {"webp alpha", testing::encode_webp(5, 3, true, rgba), ImageFormat::WebP, ColorType::Rgba8,
       std::nullopt, rgba},
      {"webp opaque", testing::encode_webp(5, 3, false, rgb), ImageFormat::WebP, ColorType::Rgb8,
       std::nullopt, rgb},
      {"bmp", testing::encode_bmp(5, 3, rgb), ImageFormat::Bmp, ColorType::Rgb8, std::nullopt, rgb},
  };
  for (Case& c : cases) {
    auto decoder = open_memory(c.bytes);
    ASSERT_TRUE(decoder) << c.name << ": " << decoder.error().long_form();
    EXPECT_EQ(decoder->format(), c.format) << c.name;
    EXPECT_EQ(decoder->width(), 5u) << c.name;
    EXPECT_EQ(decoder->height(), 3u) << c.name;
    EXPECT_EQ(decoder->color_type(), c.color) << c.name;
    // Two layers: the outer result says whether reading the profile worked, the inner optional
    // whether the picture carries one.
    auto profile = decoder->icc_profile();
    ASSERT_TRUE(profile) << c.name;
    EXPECT_EQ(profile->has_value() ? std::optional((*profile)->size()) : std::nullopt, c.icc_size) << c.name;
    // None of these fixtures carries EXIF, so each reports the default orientation.
    EXPECT_EQ(decoder->orientation(), 1) << c.name;
    auto picture = std::move(*decoder).decode();
    ASSERT_TRUE(picture) << c.name << ": " << picture.error().long_form();
    EXPECT_EQ(picture->color, c.color) << c.name;
    EXPECT_EQ(picture->bytes.size(), 5u * 3u * bytes_per_pixel(c.color)) << c.name;
    // JPEG is lossy, so its case stops at the size check: 5 x 3 x 1 = 15 bytes for grey.
    if (c.exact) {
      EXPECT_EQ(picture->bytes, *c.exact) << c.name;
    }
  }
}

TEST(Decoders, AllocationLimitStopsBeforePixelMemory) {
  // 64 x 64 x 3 = 12288 bytes once decoded, the same for all four formats, so one limit and one
  // message serve the whole list.
  const std::vector<std::uint8_t> rgb = gradient(64, 64, 3);
  const std::vector<std::vector<std::uint8_t>> files = {
      testing::encode_png(testing::png_fixture(64, 64, 2, 8, rgb)),
      testing::encode_jpeg(testing::jpeg_fixture(64, 64, 3, rgb)),
      testing::encode_webp(64, 64, false, rgb),
      testing::encode_bmp(64, 64, rgb),
  };
  for (const auto& bytes : files) {
    // The header reads within a small limit; the 12288-byte picture does not fit.
    auto decoder = open_memory(bytes, 12287);
    ASSERT_TRUE(decoder) << decoder.error().long_form();
    EXPECT_EQ(decoder->width(), 64u);
    auto picture = std::move(*decoder).decode();
    ASSERT_FALSE(picture);
    // Language 1 is the English text and 0 the Chinese one; both must carry the same two numbers.
    EXPECT_EQ(picture.error().message().display_in(1),
              "Memory limit exceeded: 12288 bytes needed, 12287 allowed");
    EXPECT_EQ(picture.error().message().display_in(0), "内存超出上限：需要 12288 字节，允许 12287 字节");
  }
}

// libpng allocates a header chunk at its declared length and holds two rows while it decodes: both stay
// within the limit, or the picture is refused before they are allocated.
TEST(Decoders, PngChunksAndRowsWithinTheLimit) {
  testing::PngFixture exif = testing::png_fixture(8, 8, 0, 8, std::vector<std::uint8_t>(64, 0));
  exif.exif = std::vector<std::uint8_t>(4096, 0);
  auto refused = open_memory(testing::encode_png(exif), 2048);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().display_in(1),
            "Memory limit exceeded: 4096 bytes needed, 2048 allowed");

  // 1024 output bytes fit, the two rows of 1024 bytes and libpng's margin do not
  auto wide = open_memory(
      testing::encode_png(testing::png_fixture(1024, 1, 0, 8, std::vector<std::uint8_t>(1024, 0))), 1500);
  ASSERT_TRUE(wide) << wide.error().long_form();
  auto picture = std::move(*wide).decode();
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error().message().display_in(1),
            "Memory limit exceeded: 2176 bytes needed, 1500 allowed");
}

// Here the limit is compared with the encoded file, one byte too large for it, so opening already
// fails. In the previous test the limit is only hit by the decoded picture.
TEST(Decoders, WebpFileLargerThanTheLimitIsNotRead) {
  testing::TempFolder folder;
  const auto path = folder.file("big.webp");
  const auto bytes = testing::encode_webp(64, 64, false, gradient(64, 64, 3));
  testing::write_file(path, bytes);
  auto source = ByteSource::open_file(path);
  ASSERT_TRUE(source);
  auto decoder = open_decoder(ImageFormat::WebP, std::move(*source), bytes.size() - 1);
  ASSERT_FALSE(decoder);
  EXPECT_EQ(
      decoder.error().message().display_in(1),
      fmt::format("Memory limit exceeded: {} bytes needed, {} allowed", bytes.size(), bytes.size() - 1));
}

TEST(Decoders, AdobeCmykJpegBecomesRgb) {
  // libjpeg writes CMYK with an Adobe marker, so the stored inks read inverted: R = C × K / 255.
  testing::JpegFixture cmyk = testing::jpeg_fixture(16, 16, 4, {});
  // 16 x 16 = 256 pixels of one colour. With K at 255 the formula reduces to R = C, G = M and B =
  // Y, so the expected colour is simply 255, 128, 0.
  for (int i = 0; i < 256; ++i) {
    cmyk.samples.insert(cmyk.samples.end(), {255, 128, 0, 255});
  }
  cmyk.quality = 100;
  const auto bytes = testing::encode_jpeg(cmyk);
  auto decoder = open_memory(bytes);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->color_type(), ColorType::Rgb8);
  auto picture = std::move(*decoder).decode();
  ASSERT_TRUE(picture);
  // A tolerance of 2 absorbs the rounding of lossy JPEG, which remains even at quality 100.
  EXPECT_NEAR(picture->bytes[0], 255, 2);
  EXPECT_NEAR(picture->bytes[1], 128, 2);
  EXPECT_NEAR(picture->bytes[2], 0, 2);
}

TEST(Decoders, BrokenJpegsAreErrors) {
  const auto good = testing::encode_jpeg(testing::jpeg_fixture(8, 8, 3, gradient(8, 8, 3)));
  // 12-bit: the precision byte of the frame header.
  auto twelve = good;
  // The search starts after the two-byte start marker. FF C0 opens the baseline frame header and
  // two length bytes follow it, which puts the precision at i + 4. Only the first match is
  // patched.
  for (std::size_t i = 2; i + 4 < twelve.size(); ++i) {
    if (twelve[i] == 0xFF && twelve[i + 1] == 0xC0) {
      twelve[i + 4] = 12;
      break;
    }
  }
  auto decoder = open_memory(twelve);
  ASSERT_FALSE(decoder);
  // The precision is in the header, so the refusal comes from opening and no decode call is
  // needed.
  EXPECT_NE(decoder.error().short_form().find("precision 12"), std::string::npos)
      << decoder.error().short_form();

  // Truncated inside the entropy-coded data: the header reads, decoding fails.
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 40);
  decoder = open_memory(truncated);
  ASSERT_TRUE(decoder);
  auto picture = std::move(*decoder).decode();
  ASSERT_FALSE(picture);
  // libjpeg's stock data sources only warn when input runs out and let decoding go on, so this
  // pins that a cut file is reported as an error instead of a partly filled picture.
  EXPECT_EQ(picture.error().short_form(), "Premature end of JPEG data");
}

TEST(Decoders, RealBmpFromMemory) {
  const auto bytes =
      testing::read_file_bytes(corvane::testing::testdata("pictures/libwebp-test-data/peak.bmp"));
  auto decoder = open_memory(bytes);
  ASSERT_TRUE(decoder) << decoder.error().long_form();
  EXPECT_EQ(decoder->format(), ImageFormat::Bmp);
  // Taken before decoding, which consumes the decoder; the converted picture must keep this width.
  const std::uint32_t width = decoder->width();
  auto picture = std::move(*decoder).decode();
  ASSERT_TRUE(picture);
  EXPECT_EQ(to_rgba8(*picture).width, width);
}

}  // namespace
}  // namespace corvane::codecs
