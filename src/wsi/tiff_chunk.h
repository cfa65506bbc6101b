// One decoded TIFF tile or strip as samples, and its conversion to RGBA: colour types, element types,
// unpacking of libtiff's raw chunk bytes, and the per-pixel colour rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "error.h"
#include "wsi/model.h"

namespace corvane::wsi {

enum class TiffColorKind { Gray, RGB, Palette, GrayA, RGBA, CMYK, CMYKA, YCbCr, Lab, Multiband };

struct TiffColorType {
  TiffColorKind kind = TiffColorKind::Gray;
  std::uint16_t bits = 8;
  // The sample count of a Multiband type.
  std::uint16_t samples = 1;
  bool operator==(const TiffColorType&) const = default;
};

// "GrayA(8)", "Multiband(6, 8)" and so on.
std::string tiff_color_type_name(const TiffColorType& type);
// The colour type from Photometric, SamplesPerPixel (extra samples included), BitsPerSample and InkSet.
Result<TiffColorType> tiff_color_type(std::uint16_t photometric, std::uint16_t samples_per_pixel,
                                      std::uint16_t bits, std::uint16_t ink_set);
// The samples per pixel that conversion uses, or the refusal of the colour type.
Result<std::uint32_t> tiff_samples_per_pixel(const TiffColorType& type);

// The element type of the samples in memory; 16-bit floats are widened to 32 bits.
enum class TiffElement { U8, U16, U32, U64, F32, F64, I8, I16, I32, I64 };
// From SampleFormat (1 unsigned, 2 signed, 3 float, 4 undefined as unsigned) and BitsPerSample. Samples
// below 8 bits stay packed in unsigned bytes.
Result<TiffElement> tiff_element_type(std::uint16_t sample_format, std::uint16_t bits);

using TiffSampleBuffer =
    std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<std::uint32_t>,
                 std::vector<std::uint64_t>, std::vector<float>, std::vector<double>,
                 std::vector<std::int8_t>, std::vector<std::int16_t>, std::vector<std::int32_t>,
                 std::vector<std::int64_t>>;

// The layout of one plane of a chunk as libtiff decodes it.
struct TiffRawLayout {
  std::uint32_t stored_width = 0;  // pixels per decoded row (the tile width; padded edge tiles included)
  std::uint32_t width = 0;         // pixels kept per row (the chunk's data width)
  std::uint32_t height = 0;        // rows kept
  std::uint32_t samples = 1;       // samples per pixel in this plane
  std::uint16_t bits = 8;
  TiffElement element = TiffElement::U8;
};
// The bytes one plane needs for its kept rows.
std::uint64_t tiff_raw_bytes_needed(const TiffRawLayout& layout);
// The kept part of a decoded plane as elements. libtiff hands samples of 9-15 and 17-31 bits (24 excepted,
// which it delivers as host-order 3-byte words) as a bit stream, most significant bit first, rows starting
// on a byte; those are unpacked, signed ones sign-extended. Bytes missing from `raw` read as 0.
TiffSampleBuffer unpack_tiff_samples(std::vector<std::uint8_t>&& raw, const TiffRawLayout& layout);
// WhiteIsZero grey samples to BlackIsZero: each value v becomes the largest value of its depth minus v.
void invert_tiff_samples(TiffSampleBuffer& buffer, std::uint16_t bits);

// What the conversion of one chunk needs.
struct TiffConversion {
  TiffColorType color;
  std::uint32_t samples = 1;
  std::uint32_t bit_depth = 8;
  bool planar = false;
  std::vector<TiffSampleBuffer> planes;  // one buffer, or one per sample when planar
  std::vector<std::uint16_t> extra_samples;
  bool premultiplied = false;
  bool jpeg = false;
  std::optional<std::vector<std::uint16_t>> color_map;  // red entries, then green, then blue
};

// One sample of 8 or more bits as an 8-bit value; positions beyond the buffer give 0.
std::uint8_t sample_to_u8(const TiffSampleBuffer& buffer, std::size_t position, std::uint32_t bit_depth);
// The chunk as RGBA, width x height pixels; every sample read is bounds-checked. `storage` lends its memory
// to the result.
RgbaBuffer tiff_chunk_to_rgba(std::uint32_t width, std::uint32_t height, const TiffConversion& input,
                              std::vector<std::uint8_t> storage = {});

}  // namespace corvane::wsi
