// Small encoders for test fixtures: PNG (libpng, with extra chunks before the image data), JPEG (libjpeg,
// with APP markers), lossless WebP, a 24-bit BMP, and a TIFF-structured EXIF block builder.
#pragma once

#include "support/files.h"

#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

struct PngFixture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int color_type = 0;  // libpng's PNG_COLOR_TYPE_*
  int bit_depth = 8;
  // Packed rows as stored (16-bit big-endian), height x row bytes.
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> palette;  // RGB triples for indexed pictures
  std::optional<std::vector<std::uint8_t>> trns;
  std::optional<std::vector<std::uint8_t>> exif;
  std::optional<std::vector<std::uint8_t>> icc;
  struct Phys {
    std::uint32_t x;
    std::uint32_t y;
    int unit;
  };
  std::optional<Phys> phys;
  bool srgb = false;
  bool interlaced = false;
  std::vector<PngChunk> chunks_before_data;
};
std::vector<std::uint8_t> encode_png(const PngFixture& fixture);
inline PngFixture png_fixture(std::uint32_t width, std::uint32_t height, int color_type, int bit_depth,
                              std::vector<std::uint8_t> rows) {
  PngFixture f;
  f.width = width;
  f.height = height;
  f.color_type = color_type;
  f.bit_depth = bit_depth;
  f.rows = std::move(rows);
  return f;
}

struct JpegFixture {
  std::uint32_t width = 8;
  std::uint32_t height = 8;
  int components = 3;                 // 1 grey, 3 RGB, 4 CMYK (written with an Adobe marker)
  std::vector<std::uint8_t> samples;  // interleaved, width x height x components
  int quality = 95;
  std::optional<std::vector<std::uint8_t>> exif;  // without the "Exif\0\0" prefix
  std::optional<std::vector<std::uint8_t>> icc;
};
std::vector<std::uint8_t> encode_jpeg(const JpegFixture& fixture);
inline JpegFixture jpeg_fixture(std::uint32_t width, std::uint32_t height, int components,
                                std::vector<std::uint8_t> samples) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  f.components = components;
  f.samples = std::move(samples);
  return f;
}

// Lossless WebP of RGBA (alpha) or RGB samples.
std::vector<std::uint8_t> encode_webp(std::uint32_t width, std::uint32_t height, bool alpha,
                                      const std::vector<std::uint8_t>& samples);

// A bottom-up 24-bit BMP of RGB samples.
std::vector<std::uint8_t> encode_bmp(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& rgb);

// EXIF fields for the block builder: the value bytes are written in the block's byte order.
struct ExifEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::vector<std::uint8_t> value;  // already in the block's byte order
};
// A TIFF-structured block with IFD0 and, when `exif` is not empty, an Exif IFD linked from IFD0.
std::vector<std::uint8_t> build_exif(bool little_endian, const std::vector<ExifEntry>& ifd0,
                                     const std::vector<ExifEntry>& exif);
// Helpers for value bytes in a given byte order.
std::vector<std::uint8_t> exif_short(bool little_endian, std::uint16_t value);
std::vector<std::uint8_t> exif_rational(bool little_endian, std::uint32_t numerator,
                                        std::uint32_t denominator);
std::vector<std::uint8_t> exif_ascii(const std::string& text);  // with its NUL

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace corvane::testing
