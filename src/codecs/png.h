// PNG reading with libpng over a byte source: the facts of the header chunks (everything before the image
// data), the embedded ICC profile and EXIF block, and the image either as stored or expanded to 8 bits.
// libpng has no animated-PNG support here, so an acTL chunk before the image data is found by watching the
// chunk stream as libpng reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codecs/byte_source.h"
#include "codecs/pixels.h"
#include "error.h"

namespace corvane::codecs {

struct PngPhys {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint8_t unit = 0;  // 0 unspecified, 1 metre
};

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;   // 1, 2, 4, 8 or 16
  std::uint8_t color_type = 0;  // 0 grey, 2 RGB, 3 indexed, 4 grey + alpha, 6 RGBA
  std::uint8_t channels = 0;    // stored samples per pixel
  std::optional<std::uint32_t> palette_entries;
  bool has_trns = false;  // a tRNS chunk came before the image data
  bool has_srgb = false;  // an sRGB chunk came before the image data
  bool animated = false;  // an acTL chunk came before the image data
  std::optional<PngPhys> phys;
};

// How the image rows are delivered.
enum class PngOutput : std::uint8_t {
  // As stored: palette indices, bit depths below 8 packed most significant bits first, 16-bit big-endian.
  Stored,
  // Palettes and tRNS expanded, grey below 8 bits widened, 16-bit samples scaled to 8 bits (rounded).
  Expanded8,
};

class PngReader {
 public:
  // Reads the signature and the header chunks; no row memory is committed before read_image. `memory_limit`
  // bounds what libpng allocates for one chunk (and a compressed chunk's inflated data): a header chunk that
  // declares more than that, or more than the rest of the source holds, is refused before libpng reads it.
  // Failure: that refusal, libpng's error or the read error.
  static Result<PngReader> open(ByteSource&& source, PngOutput output, std::uint64_t memory_limit);

  PngReader(PngReader&&) noexcept;
  PngReader& operator=(PngReader&&) noexcept;
  ~PngReader();

  const PngHeader& header() const;
  // The layout of the rows read_image delivers, and their length in bytes.
  std::uint8_t output_bit_depth() const;
  std::uint8_t output_channels() const;
  std::uint64_t output_row_bytes() const;
  // For PngOutput::Expanded8: L8, La8, Rgb8 or Rgba8.
  ColorType output_color_type() const;

  std::optional<std::vector<std::uint8_t>> icc_profile() const;
  std::optional<std::vector<std::uint8_t>> exif_block() const;

  // Decodes every row (all interlace passes) into `out`, which holds height rows of `row_stride` bytes,
  // `row_stride` >= output_row_bytes(). Failure: the memory-limit error when libpng's row buffers would
  // exceed the limit, libpng's error or the read error.
  Result<void> read_image(std::span<std::uint8_t> out, std::uint64_t row_stride);

  // The libpng state behind the reader; opaque outside png.cpp.
  struct Context;

 private:
  explicit PngReader(std::unique_ptr<Context> context);
  std::unique_ptr<Context> context_;
};

}  // namespace corvane::codecs
