// RGBA conversion of every sample layout, the eight orientation transforms, and the thumbnail rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "codecs/pixels.h"
#include "codecs/resample.h"

namespace corvane::codecs {
namespace {

// Checks three pixel routines on pictures small enough to verify by hand. One-pixel images in each
// sample layout go through to_rgba8, a six-pixel picture goes through the orientation transforms,
// and a four-pixel ramp goes through resize_area_average. The first two start from a DecodedImage
// whose bytes hold the samples in the machine's own byte order, so 16-bit and float samples are
// copied in as raw memory.
template <typename T>
DecodedImage one_pixel(ColorType color, std::vector<T> samples) {
  DecodedImage image{1, 1, color, std::vector<std::uint8_t>(samples.size() * sizeof(T))};
  std::memcpy(image.bytes.data(), samples.data(), image.bytes.size());
  return image;
}

TEST(ToRgba8, EveryLayout) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    DecodedImage image;
    std::vector<std::uint8_t> rgba;
  } cases[] = {
      {"L8", one_pixel<std::uint8_t>(ColorType::L8, {7}), {7, 7, 7, 255}},
      {"La8", one_pixel<std::uint8_t>(ColorType::La8, {7, 9}), {7, 7, 7, 9}},
      {"Rgb8", one_pixel<std::uint8_t>(ColorType::Rgb8, {1, 2, 3}), {1, 2, 3, 255}},
      {"Rgba8", one_pixel<std::uint8_t>(ColorType::Rgba8, {1, 2, 3, 4}), {1, 2, 3, 4}},
      // (v + 128) / 257: 128 rounds down to 0, 129 up to 1, 65535 to 255.
      {"L16", one_pixel<std::uint16_t>(ColorType::L16, {128}), {0, 0, 0, 255}},
      {"La16", one_pixel<std::uint16_t>(ColorType::La16, {129, 65535}), {1, 1, 1, 255}},
      {"Rgb16", one_pixel<std::uint16_t>(ColorType::Rgb16, {4095, 32896, 65278}), {16, 128, 254, 255}},
      {"Rgba16", one_pixel<std::uint16_t>(ColorType::Rgba16, {0, 385, 386, 65535}), {0, 1, 2, 255}},
      {"Rgb32F", one_pixel<float>(ColorType::Rgb32F, {-1.0f, 0.5f, 2.0f}), {0, 128, 255, 255}},
      {"Rgba32F NaN", one_pixel<float>(ColorType::Rgba32F, {nan, 1.0f, 0.0f, 0.25f}), {0, 255, 0, 64}},
  };
  // The 16-bit rows sit next to rounding steps: 385 gives 513 / 257 = 1, while 386 gives 514 / 257
  // = 2.
  for (const Case& c : cases) {
    const RgbaBuffer out = to_rgba8(c.image);
    EXPECT_EQ(out.data, c.rgba) << c.name;
    // The row label doubles as the expected type name, so a new row must be labelled exactly as
    // color_type_name spells it or join the NaN row in this exception.
    EXPECT_EQ(color_type_name(c.image.color), c.name == std::string("Rgba32F NaN") ? "Rgba32F" : c.name);
  }
  EXPECT_EQ(bits_per_channel(ColorType::La16), 16u);
  EXPECT_EQ(bits_per_channel(ColorType::Rgb32F), 32u);
}

TEST(Orientation, EightTransformsOfAThreeByTwoPicture) {
  // Stored:  a b c
  //          d e f
  const DecodedImage stored{3, 2, ColorType::L8, {'a', 'b', 'c', 'd', 'e', 'f'}};
  // Orientations 0 and 9 lie outside 1 to 8 and leave the picture as stored. Orientation 6 turns
  // it clockwise: the left column read upwards, d then a, becomes the first row.
  struct Case {
    std::uint8_t orientation;
    std::uint32_t width;
    std::string upright;  // rows top to bottom
  } cases[] = {
      {1, 3, "abcdef"}, {2, 3, "cbafed"}, {3, 3, "fedcba"}, {4, 3, "defabc"}, {5, 2, "adbecf"},
      {6, 2, "daebfc"}, {7, 2, "fcebda"}, {8, 2, "cfbead"}, {0, 3, "abcdef"}, {9, 3, "abcdef"},
  };
  for (const Case& c : cases) {
    // The transform takes its picture by move, so each row needs a fresh copy of the stored one.
    DecodedImage copy = stored;
    const DecodedImage out = apply_orientation(std::move(copy), c.orientation);
    EXPECT_EQ(out.width, c.width) << int{c.orientation};
    // The picture keeps its six pixels, so width 2 must come with height 3.
    EXPECT_EQ(out.height, 6 / c.width) << int{c.orientation};
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), c.upright) << int{c.orientation};
  }
}

TEST(Thumbnail, AreaAverageAndRepeatWhenEnlarging) {
  // A 4 x 1 grey ramp, one value per pixel in every channel.
  RgbaBuffer ramp = RgbaBuffer::zeroed(4, 1);
  const std::uint8_t values[] = {0, 10, 20, 31};
  for (std::uint32_t x = 0; x < 4; ++x) {
    std::memset(ramp.pixel(x, 0), values[x], 4);
  }
  const auto channel0 = [](const RgbaBuffer& b) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t x = 0; x < b.width; ++x) {
      out.push_back(b.pixel(x, 0)[0]);
    }
    return out;
  };
  // Halving averages pairs (31 + 20 = 51, / 2 = 25.5 rounds to 26).
  EXPECT_EQ(channel0(resize_area_average(ramp, 2, 1)), (std::vector<std::uint8_t>{5, 26}));
  // Three cells over four columns: [0, 1), [1, 2), [2, 4).
  EXPECT_EQ(channel0(resize_area_average(ramp, 3, 1)), (std::vector<std::uint8_t>{0, 10, 26}));
  // Enlarging repeats: target x takes source floor(x × 4 / 6).
  EXPECT_EQ(channel0(resize_area_average(ramp, 6, 1)), (std::vector<std::uint8_t>{0, 0, 10, 20, 20, 31}));
  // An empty source still gives a picture of the requested size: 2 × 2 pixels of 4 zero bytes, 16
  // in all.
  EXPECT_EQ(resize_area_average(RgbaBuffer{}, 2, 2).data, std::vector<std::uint8_t>(16, 0));
}

}  // namespace
}  // namespace corvane::codecs
