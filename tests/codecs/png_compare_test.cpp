// The PNG decoder against an independent decoder (stb_image) on every valid PngSuite file: interlaced, tRNS,
// palette and 16-bit files included; 16-bit samples are compared after the same (v + 128) / 257 scaling.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>

#include "codecs/decoder.h"
#include "codecs/fixture_writers.h"
#include "support/testdata.h"

namespace corvane::codecs {
namespace {

// Decodes each PNG twice, once with stb_image and once with open_decoder followed by to_rgba8, and
// requires equal sizes and equal RGBA bytes. The reference side returns an empty vector when
// stb_image fails, which the test treats as fatal for that run.
std::vector<std::uint8_t> reference_rgba(const std::vector<std::uint8_t>& bytes, int& width, int& height) {
  const auto* data = bytes.data();
  const int size = static_cast<int>(bytes.size());
  int channels = 0;
  std::vector<std::uint8_t> out;
  // The 8-bit loader would cut 16-bit samples to their high byte: 255 would become 0, where
  // rounding gives (255 + 128) / 257 = 1.
  if (stbi_is_16_bit_from_memory(data, size)) {
    stbi_us* pixels = stbi_load_16_from_memory(data, size, &width, &height, &channels, 4);
    if (pixels) {
      // Widening the width first keeps the product out of int arithmetic.
      for (std::size_t i = 0; i < std::size_t(width) * height * 4; ++i) {
        out.push_back(static_cast<std::uint8_t>((pixels[i] + 128) / 257));
      }
      stbi_image_free(pixels);
    }
  } else {
    stbi_uc* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
    if (pixels) {
      out.assign(pixels, pixels + std::size_t(width) * height * 4);
      stbi_image_free(pixels);
    }
  }
  return out;
}

TEST(PngDecoder, MatchesAnIndependentDecoderOnPngSuite) {
  int compared = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(corvane::testing::testdata("pictures/pngsuite"))) {
    const std::string name = entry.path().filename().string();
    // PngSuite gives its deliberately corrupt files names that start with x.
    if (entry.path().extension() != ".png" || name.starts_with("x")) {
      continue;
    }
    const auto bytes = testing::read_file_bytes(entry.path());
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> expected = reference_rgba(bytes, width, height);
    ASSERT_FALSE(expected.empty()) << name;
    auto decoder = open_decoder(ImageFormat::Png, ByteSource::memory(bytes), kDefaultAllocationLimit);
    ASSERT_TRUE(decoder) << name << ": " << decoder.error().long_form();
    auto picture = std::move(*decoder).decode();
    ASSERT_TRUE(picture) << name << ": " << picture.error().long_form();
    const RgbaBuffer rgba = to_rgba8(*picture);
    EXPECT_EQ(rgba.width, static_cast<std::uint32_t>(width)) << name;
    EXPECT_EQ(rgba.height, static_cast<std::uint32_t>(height)) << name;
    // Compared as a bool, so that a failure names the file instead of listing pixel bytes.
    EXPECT_TRUE(rgba.data == expected) << name;
    ++compared;
  }
  // Without this count, a folder with few or no pictures would pass.
  EXPECT_GT(compared, 150);
}

}  // namespace
}  // namespace corvane::codecs
