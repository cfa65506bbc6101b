// TIFF chunk decoding: the sample and colour rules on their own, every colour and element type through files
// written by libtiff, and the region and reduced reads with the one-chunk cache.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "wsi/tiff_chunk.h"
#include "wsi/tiff_file.h"
#include "wsi/tiff_fixture.h"

// Fixtures are written as designated initializers that leave most fields at their defaults, which GCC 12
// reports as missing.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::wsi {
namespace {

using testing::TempFolder;
using testing::TiffPage;
using Rgba = std::array<std::uint8_t, 4>;

// Returning the four bytes as an array lets one comparison cover the whole pixel, alpha included.
Rgba at(const RgbaBuffer& buffer, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = buffer.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(TiffSamples, EightBitValueOfEachElementType) {
  // Integers keep the 8 bits below their stated depth: 0x1234 at 12 bits is shifted by 4 to 0x123
  // and cut to 0x23, not clamped. Signed values are first moved up by half their range, so -128
  // gives 0 and an i32 zero gives 128. Floats are clamped to 0..1, multiplied by 255 and
  // truncated: 0.5 gives 127 and 0.25 gives 63. NaN and an index past the end both give 0.
  struct Case {
    const char* name;
    TiffSampleBuffer buffer;
    std::uint32_t bits;
    std::uint8_t value;
  } cases[] = {
      {"u16 at 16 bits", std::vector<std::uint16_t>{0x1234}, 16, 0x12},
      {"u16 at 12 bits", std::vector<std::uint16_t>{0x1234}, 12, 0x23},
      {"u32", std::vector<std::uint32_t>{0xABCDEF12}, 32, 0xAB},
      {"u64", std::vector<std::uint64_t>{0xFEDCBA9876543210ull}, 64, 0xFE},
      {"i8 lowest", std::vector<std::int8_t>{-128}, 8, 0},
      {"i8 highest", std::vector<std::int8_t>{127}, 8, 255},
      {"i16 lowest", std::vector<std::int16_t>{-32768}, 16, 0},
      {"i16 highest", std::vector<std::int16_t>{32767}, 16, 255},
      {"i32 zero", std::vector<std::int32_t>{0}, 32, 128},
      {"i64 lowest", std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min()}, 64, 0},
      {"f32 half", std::vector<float>{0.5f}, 32, 127},
      {"f32 above one", std::vector<float>{1.5f}, 32, 255},
      {"f32 negative", std::vector<float>{-1.0f}, 32, 0},
      {"f32 NaN", std::vector<float>{std::nanf("")}, 32, 0},
      {"f64", std::vector<double>{0.25}, 64, 63},
      {"beyond the buffer", std::vector<std::uint8_t>{}, 8, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sample_to_u8(c.buffer, 0, c.bits), c.value) << c.name;
  }
}

// Builds the input for a single 8-bit pixel with all its samples interleaved in one plane. The
// extra values follow the TIFF ExtraSamples tag: 1 is premultiplied alpha, 2 is straight alpha,
// and an empty list says nothing about the additional sample.
TiffConversion one_pixel(TiffColorKind kind, std::vector<std::uint8_t> samples,
                         std::vector<std::uint16_t> extra = {}) {
  TiffConversion in;
  in.color = TiffColorType{kind, 8, static_cast<std::uint16_t>(samples.size())};
  in.samples = static_cast<std::uint32_t>(samples.size());
  // The sample count has to be taken before this move, which leaves the vector without its
  // contents. The premultiplied flag is likewise worked out before extra is moved.
  in.planes.emplace_back(std::move(samples));
  in.premultiplied = !extra.empty() && extra[0] == 1;
  in.extra_samples = std::move(extra);
  return in;
}

TEST(TiffColor, PixelRules) {
  // A colour map for 8-bit indices holds 256 reds, then 256 greens, then 256 blues, so index 3
  // finds its colour at 3, 259 and 515. The high byte of each 16-bit entry is used.
  std::vector<std::uint16_t> map(768, 0);
  map[3] = 0x1122;
  map[259] = 0x3344;
  map[515] = 0x5566;
  TiffConversion palette = one_pixel(TiffColorKind::Palette, {3});
  palette.color_map = map;
  TiffConversion short_map = palette;
  // 300 entries still include red at 3 and green at 259 but end before blue at 515, so only blue
  // falls back to 0.
  short_map.color_map = std::vector<std::uint16_t>(map.begin(), map.begin() + 300);
  TiffConversion no_map = one_pixel(TiffColorKind::Palette, {3});
  TiffConversion jpeg = one_pixel(TiffColorKind::YCbCr, {255, 128, 255});
  // With this flag the samples count as already converted to RGB and pass through unchanged; the
  // same three values without it go through the YCbCr formula.
  jpeg.jpeg = true;
  // Premultiplied colour is divided by alpha with truncation: 10 * 255 / 128 = 19, while 200 * 255
  // / 100 = 510 is clamped to 255. Alpha 0 skips the division and keeps the colour. A fourth RGB
  // sample counts as alpha only when the extra samples say so, yet CMYKA takes its fifth sample
  // without that. For YCbCr 255, 128, 255, green is 255 - 0.714 * 127 = 164, and red and blue end
  // at 255. Multiband shows its first band as grey.
  struct Case {
    const char* name;
    TiffConversion input;
    Rgba rgba;
  } cases[] = {
      {"RGBA premultiplied", one_pixel(TiffColorKind::RGBA, {10, 20, 30, 128}, {1}), {19, 39, 59, 128}},
      {"RGBA straight", one_pixel(TiffColorKind::RGBA, {10, 20, 30, 128}, {2}), {10, 20, 30, 128}},
      {"RGBA unspecified extra", one_pixel(TiffColorKind::RGBA, {10, 20, 30, 128}), {10, 20, 30, 255}},
      {"premultiplied alpha 0", one_pixel(TiffColorKind::RGBA, {10, 20, 30, 0}, {1}), {10, 20, 30, 0}},
      {"premultiplied clamps", one_pixel(TiffColorKind::RGBA, {200, 0, 0, 100}, {1}), {255, 0, 0, 100}},
      {"CMYK white", one_pixel(TiffColorKind::CMYK, {0, 0, 0, 0}), {255, 255, 255, 255}},
      {"CMYK cyan", one_pixel(TiffColorKind::CMYK, {255, 0, 0, 0}), {0, 255, 255, 255}},
      {"CMYK black", one_pixel(TiffColorKind::CMYK, {0, 40, 0, 255}), {0, 0, 0, 255}},
      {"CMYKA", one_pixel(TiffColorKind::CMYKA, {0, 0, 0, 0, 77}), {255, 255, 255, 77}},
      {"YCbCr grey", one_pixel(TiffColorKind::YCbCr, {128, 128, 128}), {128, 128, 128, 255}},
      {"YCbCr clamps", one_pixel(TiffColorKind::YCbCr, {255, 128, 255}), {255, 164, 255, 255}},
      {"YCbCr decoded as JPEG", jpeg, {255, 128, 255, 255}},
      {"Gray", one_pixel(TiffColorKind::Gray, {90}), {90, 90, 90, 255}},
      {"Multiband with alpha", one_pixel(TiffColorKind::Multiband, {90, 50, 7}, {2}), {90, 90, 90, 50}},
      {"Multiband without alpha", one_pixel(TiffColorKind::Multiband, {90, 50, 7}), {90, 90, 90, 255}},
      {"Palette", palette, {0x11, 0x33, 0x55, 255}},
      {"Palette, short map", short_map, {0x11, 0x33, 0, 255}},
      {"Palette, no map", no_map, {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(tiff_chunk_to_rgba(1, 1, c.input), 0, 0), c.rgba) << c.name;
  }
  // a buffer shorter than the chunk reads as zero samples, never beyond its end
  TiffConversion truncated = one_pixel(TiffColorKind::RGB, {1, 2, 3});
  // The chunk claims two pixels but the plane holds samples for one; the second comes out black
  // with full alpha, since RGB has no alpha sample to read as zero.
  const RgbaBuffer two = tiff_chunk_to_rgba(2, 1, truncated);
  EXPECT_EQ(at(two, 1, 0), (Rgba{0, 0, 0, 255}));
}

TEST(TiffColor, ColourTypesAndRefusals) {
  // Refusal can come at two stages. A combination such as RGB with 2 samples, or CMYK with ink set
  // 2, gets no colour type at all. GrayA, Lab and six-band data do get a type, and
  // tiff_samples_per_pixel then turns them down.
  struct Case {
    std::uint16_t photometric, samples, ink_set;
    const char* type;     // the colour type's name, null when the decoder refuses it
    const char* refusal;  // conversion's refusal, null when converted
  } cases[] = {
      {1, 1, 1, "Gray(8)", nullptr},
      {0, 2, 1, "GrayA(8)", "Unsupported TIFF color type: GrayA(8)"},
      {1, 5, 1, "Multiband(5, 8)", nullptr},
      {1, 6, 1, "Multiband(6, 8)", "Unsupported TIFF channel count"},
      {2, 3, 1, "RGB(8)", nullptr},
      {2, 4, 1, "RGBA(8)", nullptr},
      {2, 2, 1, nullptr, nullptr},
      {3, 1, 1, "Palette(8)", nullptr},
      {5, 4, 1, "CMYK(8)", nullptr},
      {5, 5, 1, "CMYKA(8)", nullptr},
      {5, 4, 2, nullptr, nullptr},
      {6, 3, 1, "YCbCr(8)", nullptr},
      {8, 3, 1, "Lab(8)", "Unsupported TIFF color type: Lab(8)"},
      {10, 3, 1, "Lab(8)", "Unsupported TIFF color type: Lab(8)"},
      {4, 1, 1, nullptr, nullptr},
  };
  // The expected refusals are the English texts, so the language is set before any error text is
  // read.
  LanguageScope english(1);
  for (const Case& c : cases) {
    auto type = tiff_color_type(c.photometric, c.samples, 8, c.ink_set);
    // Without a colour type there is nothing to name or to ask a sample count of, so the second
    // stage is left out for this row.
    if (c.type == nullptr) {
      EXPECT_FALSE(type) << c.photometric << "/" << c.samples;
      continue;
    }
    ASSERT_TRUE(type) << c.type;
    EXPECT_EQ(tiff_color_type_name(*type), c.type);
    auto samples = tiff_samples_per_pixel(*type);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(samples) << c.type;
    } else {
      ASSERT_FALSE(samples) << c.type;
      EXPECT_EQ(samples.error().short_form(), c.refusal);
    }
  }
}

// Samples packed most significant bit first.
std::vector<std::uint8_t> pack(const std::vector<std::uint32_t>& values, unsigned bits) {
  // The size is rounded up to whole bytes: ten 1-bit values need 2 and three 12-bit values need 5.
  // The bytes must start at zero because the loop only ever sets bits. Values follow one another
  // with no padding between rows, which suits the one-row pages packed here.
  std::vector<std::uint8_t> out((values.size() * bits + 7) / 8, 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (unsigned b = 0; b < bits; ++b) {
      // Bits are taken from the top of each value and placed from the top of each byte, so the
      // 4-bit values 5, 15, 0 become 0x5F, 0x00.
      if ((values[i] >> (bits - 1 - b)) & 1) {
        const std::size_t bit = i * bits + b;
        out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
      }
    }
  }
  return out;
}

// Copies the values in the byte order of the machine. The big-endian cases pass the same bytes and
// differ only in their write options, so any swapping is left to the writing side.
template <typename T>
std::vector<std::uint8_t> host_bytes(const std::vector<T>& values) {
  std::vector<std::uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

std::vector<std::uint8_t> host_24(const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : values) {
    // Three bytes per value, lowest first, as a little-endian host holds them: 0xAB1234 becomes 34
    // 12 AB. The decoded grey must then be the top byte, 0xAB.
    out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v >> 16)});
  }
  return out;
}

std::uint16_t half(float value) {
  // exact for the values used here: 0.5 and 1.0 and 0.25
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  // Moves the sign down, changes the exponent bias from 127 to 15 by subtracting 112, and keeps
  // the top 10 mantissa bits. 0.5 has exponent 126, which becomes 14 and gives 0x3800; 1.0 gives
  // 0x3C00. The exponent must still fit in five bits after the subtraction, so zero is not a valid
  // input.
  return static_cast<std::uint16_t>(((bits >> 16) & 0x8000) | (((bits >> 23) & 0xFF) - 112) << 10 |
                                    ((bits >> 13) & 0x3FF));
}

TEST(TiffDecode, ColourAndElementTypesFromFiles) {
  TempFolder dir;
  // A one-row greyscale page with the other fields at their defaults; the pages below start from
  // it and change the sample format or the photometric value.
  const auto grey = [](std::uint32_t width, std::uint16_t bits, std::vector<std::uint8_t> pixels) {
    return TiffPage{.width = width, .height = 1, .bits = bits, .pixels = std::move(pixels)};
  };
  TiffPage signed16 = grey(2, 16, host_bytes<std::int16_t>({-32768, 32767}));
  signed16.sample_format = 2;
  // Signed 12-bit samples are not moved up by half their range as signed 16-bit ones are. Their
  // top 8 bits are used directly, so 0x800 gives 0x80 and 0x7FF gives 0x7F.
  TiffPage signed12 = grey(2, 12, pack({0x800, 0x7FF}, 12));
  signed12.sample_format = 2;
  TiffPage float32 = grey(3, 32, host_bytes<float>({0.5f, 1.5f, -1.0f}));
  float32.sample_format = 3;
  TiffPage float16 = grey(2, 16, host_bytes<std::uint16_t>({half(0.5f), half(1.0f)}));
  float16.sample_format = 3;
  TiffPage white_is_zero = grey(2, 8, {0, 200});
  white_is_zero.photometric = 0;
  // Inversion comes after widening to 8 bits: 5 becomes 5 * 17 = 85 and then 255 - 85 = 170.
  TiffPage white_is_zero_4 = grey(2, 4, pack({0, 5}, 4));
  white_is_zero_4.photometric = 0;
  std::vector<std::uint16_t> map(768, 0);
  map[3] = 0xFF00;
  map[256 + 3] = 0x8000;
  map[512 + 3] = 0x1000;
  TiffPage palette = grey(1, 8, {3});
  palette.photometric = 3;
  palette.color_map = map;
  // A 4-bit map has 3 x 16 entries, and entry 9 is a red. The index must be used as stored:
  // widened like a grey value it would be 153, outside the map.
  std::vector<std::uint16_t> map4(48, 0);
  map4[9] = 0x4000;
  TiffPage palette4 = grey(2, 4, pack({0, 9}, 4));
  palette4.photometric = 3;
  palette4.color_map = map4;
  TiffPage cmyk{.width = 1, .height = 1, .samples = 4, .photometric = 5, .pixels = {255, 0, 0, 0}};
  // With planar set to 2 the samples are stored by channel, both reds, both greens, then both
  // blues, and the reader has to gather 10, 20, 30 for the first pixel.
  TiffPage planar{.width = 2,
                  .height = 1,
                  .samples = 3,
                  .photometric = 2,
                  .planar = 2,
                  .pixels = {10, 11, 20, 21, 30, 31}};
  TiffPage premultiplied{.width = 1,
                         .height = 1,
                         .samples = 4,
                         .photometric = 2,
                         .extra_samples = {1},
                         .pixels = {10, 20, 30, 128}};
  TiffPage rgb16{.width = 1,
                 .height = 1,
                 .samples = 3,
                 .bits = 16,
                 .photometric = 2,
                 .pixels = host_bytes<std::uint16_t>({0x1200, 0x3400, 0x5600})};
  TiffPage ycbcr{.width = 1, .height = 1, .samples = 3, .photometric = 6, .pixels = {255, 128, 255}};
  TiffPage rgb_deflate{.width = 2,
                       .height = 1,
                       .samples = 3,
                       .photometric = 2,
                       .compression = 8,
                       .pixels = {1, 2, 3, 4, 5, 6}};
  // The two options select BigTIFF and big-endian order, in that sequence. Where a big-endian case
  // repeats the pixels of a plain one, it expects the same colours, so byte order must not reach
  // the result.
  struct Case {
    const char* name;
    TiffPage page;
    testing::TiffWriteOptions options;
    // The list may be shorter than the row: the 1-bit page is ten pixels wide and only its first
    // three are compared.
    std::vector<Rgba> pixels;  // the first row
  } cases[] = {
      {"1-bit",
       grey(10, 1, pack({1, 0, 1, 1, 0, 0, 0, 0, 0, 1}, 1)),
       {},
       {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"4-bit",
       grey(3, 4, pack({5, 15, 0}, 4)),
       {},
       {{85, 85, 85, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
      {"12-bit",
       grey(3, 12, pack({0x123, 0xFFF, 0x080}, 12)),
       {},
       {{0x12, 0x12, 0x12, 255}, {255, 255, 255, 255}, {0x08, 0x08, 0x08, 255}}},
      {"12-bit, big-endian",
       grey(2, 12, pack({0x123, 0xFFF}, 12)),
       {false, true},
       {{0x12, 0x12, 0x12, 255}, {255, 255, 255, 255}}},
      {"16-bit", grey(1, 16, host_bytes<std::uint16_t>({0x1234})), {}, {{0x12, 0x12, 0x12, 255}}},
      {"16-bit, big-endian BigTIFF",
       grey(1, 16, host_bytes<std::uint16_t>({0x1234})),
       {true, true},
       {{0x12, 0x12, 0x12, 255}}},
      {"24-bit", grey(1, 24, host_24({0xAB1234})), {}, {{0xAB, 0xAB, 0xAB, 255}}},
      {"24-bit, big-endian", grey(1, 24, host_24({0xAB1234})), {false, true}, {{0xAB, 0xAB, 0xAB, 255}}},
      {"signed 16-bit", signed16, {}, {{0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"signed 12-bit", signed12, {}, {{0x80, 0x80, 0x80, 255}, {0x7F, 0x7F, 0x7F, 255}}},
      {"float", float32, {}, {{127, 127, 127, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
      {"half float", float16, {}, {{127, 127, 127, 255}, {255, 255, 255, 255}}},
      {"WhiteIsZero", white_is_zero, {}, {{255, 255, 255, 255}, {55, 55, 55, 255}}},
      {"WhiteIsZero 4-bit", white_is_zero_4, {}, {{255, 255, 255, 255}, {170, 170, 170, 255}}},
      {"palette", palette, {}, {{0xFF, 0x80, 0x10, 255}}},
      {"4-bit palette", palette4, {}, {{0, 0, 0, 255}, {0x40, 0, 0, 255}}},
      {"CMYK", cmyk, {}, {{0, 255, 255, 255}}},
      {"planar RGB", planar, {}, {{10, 20, 30, 255}, {11, 21, 31, 255}}},
      {"premultiplied RGBA", premultiplied, {}, {{19, 39, 59, 128}}},
      {"16-bit RGB", rgb16, {}, {{0x12, 0x34, 0x56, 255}}},
      {"uncompressed YCbCr", ycbcr, {}, {{255, 164, 255, 255}}},
      {"deflate RGB", rgb_deflate, {}, {{1, 2, 3, 255}, {4, 5, 6, 255}}},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file, which works because the slide of the previous case has
    // gone out of scope by then.
    const auto path = dir.file("page.tif");
    testing::write_tiff(path, {c.page}, c.options);
    auto slide = open_tiff_slide(path);
    ASSERT_TRUE(slide) << c.name << ": " << slide.error().long_form();
    auto region = slide->backend->read_region(0, RegionRect{0, 0, c.page.width, 1});
    ASSERT_TRUE(region) << c.name << ": " << region.error().long_form();
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
      EXPECT_EQ(at(*region, static_cast<std::uint32_t>(i), 0), c.pixels[i]) << c.name << " pixel " << i;
    }
  }
}

// libtiff ignores a ColorMap whose count is not 3 x 2^bits; the reader takes the stored entries and reads 0
// where the map ends.
TEST(TiffDecode, ShortColorMapGivesZeroBeyondItsEnd) {
  TempFolder dir;
  std::vector<std::uint16_t> map(768, 0);
  // Index 200 is chosen so that red at 200 and green at 456 lie within the first 600 entries while
  // blue at 712 does not. Its stored 0x1000 must therefore come back as 0.
  map[200] = 0xFF00;
  map[256 + 200] = 0x8000;
  map[512 + 200] = 0x1000;
  const TiffPage palette{.width = 1, .height = 1, .photometric = 3, .color_map = map, .pixels = {200}};
  const auto path = dir.file("short-map.tif");
  testing::write_tiff(path, {palette});
  // Tag 320 is ColorMap. Its count is changed in the finished file, after the full map was written
  // and before the slide is opened, so the reader sees only 600 of the 768 entries.
  testing::set_tiff_entry_count(path, 0, 320, 600);
  auto slide = open_tiff_slide(path);
  ASSERT_TRUE(slide) << slide.error().long_form();
  auto region = slide->backend->read_region(0, RegionRect{0, 0, 1, 1});
  ASSERT_TRUE(region) << region.error().long_form();
  EXPECT_EQ(at(*region, 0, 0), (Rgba{0xFF, 0x80, 0, 255}));
}

TEST(TiffDecode, RefusedChunks) {
  TempFolder dir;
  TiffPage gray_alpha{.width = 2, .height = 2, .samples = 2, .extra_samples = {2}};
  TiffPage lab{.width = 2, .height = 2, .samples = 3, .photometric = 8};
  // Three colour samples plus three extra ones: the photometric value is plain RGB, and it is the
  // total of six that gets refused.
  TiffPage six{.width = 2, .height = 2, .samples = 6, .photometric = 2, .extra_samples = {0, 0, 0}};
  // libtiff hands subsampled YCbCr without JPEG over as packed blocks: refused, never read past the data
  TiffPage subsampled{.width = 4,
                      .height = 4,
                      .samples = 3,
                      .photometric = 6,
                      .ycbcr_subsampling = std::pair<std::uint16_t, std::uint16_t>(2, 2)};
  TiffPage complex_int{.width = 2, .height = 2, .bits = 32, .sample_format = 5};
  struct Case {
    const char* name;
    TiffPage page;
    const char* error;
  } cases[] = {
      {"GrayA", gray_alpha, "Unsupported TIFF color type: GrayA(8)"},
      {"Lab", lab, "Unsupported TIFF color type: Lab(8)"},
      {"six samples", six, "Unsupported TIFF channel count"},
      {"subsampled YCbCr", subsampled, "Unsupported TIFF color type: YCbCr(8)"},
      {"complex integers", complex_int, "SampleFormat 5 with 32 bits per sample is not supported"},
  };
  LanguageScope english(1);
  for (const Case& c : cases) {
    const auto path = dir.file("refused.tif");
    testing::write_tiff(path, {c.page});
    auto slide = open_tiff_slide(path);
    // Opening must succeed even for these pages; the refusal belongs to the read, so a slide with
    // an unsupported page can still be opened.
    ASSERT_TRUE(slide) << c.name << ": " << slide.error().long_form();
    auto region = slide->backend->read_region(0, RegionRect{0, 0, 1, 1});
    ASSERT_FALSE(region) << c.name;
    EXPECT_EQ(region.error().long_form(), c.error) << c.name;
  }
}

// A test picture: every pixel's grey value encodes its position.
std::uint8_t pattern(std::uint32_t x, std::uint32_t y) {
  // The sum wraps at 256, so (60, 40) gives 940 mod 256 = 172. A step of one column changes the
  // value by 7 and a step of one row by 13, so a copy that is off by one pixel in either direction
  // is noticed.
  return static_cast<std::uint8_t>(x * 7 + y * 13);
}

TiffPage pattern_page(std::uint32_t width, std::uint32_t height) {
  TiffPage page{.width = width, .height = height};
  // One byte per pixel in row order, relying on the page defaults for samples and bit depth. The
  // product is widened first so that it is computed in std::size_t.
  page.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      page.pixels[std::size_t{y} * width + x] = pattern(x, y);
    }
  }
  return page;
}

// x0 and y0 are the region's origin in the level, since the pattern depends on level coordinates
// and the buffer starts at 0, 0. A failed ASSERT leaves only this function; the calling test
// carries on.
void expect_pattern(const RgbaBuffer& region, std::uint32_t x0, std::uint32_t y0, const char* name) {
  for (std::uint32_t y = 0; y < region.height; ++y) {
    for (std::uint32_t x = 0; x < region.width; ++x) {
      const std::uint8_t v = pattern(x0 + x, y0 + y);
      ASSERT_EQ(at(region, x, y), (Rgba{v, v, v, 255})) << name << " at " << x << "," << y;
    }
  }
}

TEST(TiffRead, RegionsAcrossTilesAndStrips) {
  TempFolder dir;
  // 70x50 in 32x16 tiles makes 3 columns and 4 rows, chunks 0 to 11, with the right and bottom
  // tiles reaching past the picture. The 60 rows in strips of 16 make strips 0 to 3, the last with
  // 12 rows.
  TiffPage tiled = pattern_page(70, 50);
  tiled.tile = std::pair(32u, 16u);
  TiffPage stripped = pattern_page(40, 60);
  stripped.rows_per_strip = 16;
  TiffPage bigtiff_be = tiled;
  struct Case {
    const char* name;
    TiffPage page;
    testing::TiffWriteOptions options;
    RegionRect rect;
    // The highest chunk the region touches, counted row by row: the tile at column 1, row 1 is 1 *
    // 3 + 1 = 4. The strip region covers rows 10 to 40 and so ends in strip 2.
    std::uint32_t last_chunk;
  } cases[] = {
      {"inside one tile", tiled, {}, {1, 1, 5, 5}, 0},
      {"exactly one tile", tiled, {}, {32, 16, 32, 16}, 4},
      {"exactly the corner tile", tiled, {}, {64, 48, 6, 2}, 11},
      {"across four tiles", tiled, {}, {20, 10, 30, 20}, 4},
      {"cropped edge tiles", tiled, {}, {60, 40, 10, 10}, 11},
      {"the whole level", tiled, {}, {0, 0, 70, 50}, 11},
      {"big-endian BigTIFF tiles", bigtiff_be, {true, true}, {30, 14, 40, 36}, 11},
      {"strips 0 to 2", stripped, {}, {0, 10, 40, 31}, 2},
      {"last, short strip", stripped, {}, {5, 50, 30, 10}, 3},
  };
  for (const Case& c : cases) {
    const auto path = dir.file("region.tif");
    testing::write_tiff(path, {c.page}, c.options);
    auto slide = open_tiff_slide(path);
    ASSERT_TRUE(slide) << c.name;
    // The cache is a member of the concrete reader, not reachable through the backend interface.
    // The reference cast throws if the backend is of another type.
    auto& reader = dynamic_cast<TiffSlideReader&>(*slide->backend);
    auto region = reader.read_region(0, c.rect);
    ASSERT_TRUE(region) << c.name << ": " << region.error().long_form();
    EXPECT_EQ(region->width, c.rect.width);
    EXPECT_EQ(region->height, c.rect.height);
    expect_pattern(*region, c.rect.x, c.rect.y, c.name);
    ASSERT_TRUE(reader.cached_chunk);
    // The cache holds one chunk, so what remains after a read is the last chunk decoded. This pins
    // the order of decoding as well as the pixels.
    EXPECT_EQ(reader.cached_chunk->first, c.last_chunk) << c.name;
  }
}

TEST(TiffRead, ScaledReadsTakeNearestSamplesOncePerChunk) {
  TempFolder dir;
  TiffPage page = pattern_page(70, 50);
  page.tile = std::pair(32u, 16u);
  const auto path = dir.file("scaled.tif");
  testing::write_tiff(path, {page});
  auto slide = open_tiff_slide(path);
  ASSERT_TRUE(slide);
  int asked = 0;
  // The callback counts the questions and never cancels, which makes the count a measure of how
  // many chunks the read visits.
  auto scaled = slide->backend->read_level_scaled(0, 20, 9, [&asked] {
    ++asked;
    return false;
  });
  ASSERT_TRUE(scaled);
  // The outer result reports failure and the inner optional says whether the reader took the job
  // at all; both must be set before the pixels can be looked at.
  ASSERT_TRUE(*scaled);
  // The sampled rows are 0, 5, 11, 16, 22, 27, 33, 38 and 44, so the fourth tile row, which starts
  // at 48, is never needed: 9 chunks instead of 12.
  EXPECT_EQ(asked, 9);  // one question per chunk touched: 3 columns x 3 rows of them
  for (std::uint32_t j = 0; j < 9; ++j) {
    for (std::uint32_t i = 0; i < 20; ++i) {
      const std::uint8_t v = pattern(i * 70 / 20, j * 50 / 9);
      ASSERT_EQ(at(**scaled, i, j), (Rgba{v, v, v, 255})) << i << "," << j;
    }
  }

  // cancelled before the second chunk: nothing more is decoded
  auto& reader = dynamic_cast<TiffSlideReader&>(*slide->backend);
  // The full read above left a chunk in the cache. Clearing it means that whatever is found there
  // later was decoded by the cancelled read.
  reader.cached_chunk.reset();
  asked = 0;
  // The first question gets false and the second true, so chunk 0 is decoded and chunk 1 is not;
  // the cache check below relies on this.
  auto cancelled = slide->backend->read_level_scaled(0, 20, 9, [&asked] { return ++asked > 1; });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().short_form(), "读取已取消");
  ASSERT_TRUE(reader.cached_chunk);
  EXPECT_EQ(reader.cached_chunk->first, 0u);
}

TEST(TiffRead, ScaledReadBudget) {
  TempFolder dir;
  // The last two cases ask for the same 1024x1024 output but only the smaller level is read, so
  // the size of the source decides. 60 x 60 tiles of 256x256 are about 236 million pixels, against
  // about 59 million for 30 x 30.
  struct Case {
    const char* name;
    std::uint32_t columns, rows;
    std::uint32_t width, height;
    bool read;
  } cases[] = {
      {"5000 chunks", 100, 50, 1024, 512, false},
      {"3600 chunks, too many pixels", 60, 60, 1024, 1024, false},
      {"900 chunks", 30, 30, 1024, 1024, true},
  };
  for (const Case& c : cases) {
    const auto path = dir.file("budget.tif");
    // Only the first chunk is written, which keeps files of these dimensions small.
    testing::write_tiff(path, {TiffPage{.width = c.columns * 256,
                                        .height = c.rows * 256,
                                        .tile = std::pair(256u, 256u),
                                        .first_chunk_only = true}});
    auto slide = open_tiff_slide(path);
    ASSERT_TRUE(slide) << c.name << ": " << slide.error().long_form();
    auto scaled = slide->backend->read_level_scaled(0, c.width, c.height, never_cancel);
    if (c.read) {
      // libtiff decodes the unwritten chunks as zeros
      ASSERT_TRUE(scaled && *scaled) << c.name;
      EXPECT_EQ((*scaled)->width, c.width);
      EXPECT_EQ((*scaled)->height, c.height);
    } else {
      // Going over the budget is not an error: the result succeeds with an empty optional, which
      // leaves the caller free to take another path.
      ASSERT_TRUE(scaled) << c.name;
      EXPECT_FALSE(*scaled) << c.name;
    }
  }
}

TEST(TiffRead, AssociatedImagesAlwaysFail) {
  TempFolder dir;
  const auto path = dir.file("plain.tif");
  testing::write_tiff(path, {TiffPage{.width = 4, .height = 4}});
  auto slide = open_tiff_slide(path);
  ASSERT_TRUE(slide);
  LanguageScope english(1);
  // The slide itself opens normally, and only the request for a named picture fails, with a
  // message of its own.
  auto picture = slide->backend->associated_image("label");
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error().short_form(), "This TIFF has no associated images");
}

}  // namespace
}  // namespace corvane::wsi
