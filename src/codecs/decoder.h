// Picture decoders over a byte source: PNG (libpng), JPEG (libjpeg-turbo), WebP (libwebp with demux) and BMP
// (stb_image), each under an allocation limit. A decoder is made from the format guess; it knows the stored
// size and the sample layout before any pixel memory is committed, answers for its embedded ICC profile and
// EXIF block, and decodes the whole picture once.
//
// Typical use on an encoded blob held in memory:
//   const auto format = guess_format(blob);              // none: not a picture
//   auto decoder = open_decoder(*format, ByteSource::memory(blob), kDefaultAllocationLimit);
//   ... decoder->width(), decoder->height(), decoder->icc_profile() ...
//   auto picture = std::move(*decoder).decode();         // then to_rgba8(*picture)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codecs/byte_source.h"
#include "codecs/format.h"
#include "codecs/pixels.h"
#include "error.h"

namespace corvane::codecs {

// 512 MiB: the limit of the picture reader and of slide tile blobs.
inline constexpr std::uint64_t kDefaultAllocationLimit = 536870912;

// The format-specific part of a decoder; implemented once per format.
class DecoderBackend {
 public:
  virtual ~DecoderBackend() = default;
  virtual Result<std::optional<std::vector<std::uint8_t>>> icc_profile() = 0;
  // The TIFF-structured EXIF block (without an "Exif\0\0" prefix).
  virtual Result<std::optional<std::vector<std::uint8_t>>> exif_block() = 0;
  virtual Result<DecodedImage> decode() = 0;
};

class ImageDecoder {
 public:
  ImageDecoder(ImageFormat format, std::uint32_t width, std::uint32_t height, ColorType color,
               std::unique_ptr<DecoderBackend> backend)
      : format_(format), width_(width), height_(height), color_(color), backend_(std::move(backend)) {}

  ImageFormat format() const { return format_; }
  // The stored size, as the file's header gives it.
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The layout that decode() delivers.
  ColorType color_type() const { return color_; }

  // The embedded ICC profile, none when the picture carries none (BMP: always none).
  Result<std::optional<std::vector<std::uint8_t>>> icc_profile() { return backend_->icc_profile(); }
  // The EXIF block (JPEG APP1, PNG eXIf before the image data, WebP EXIF chunk), none when absent.
  Result<std::optional<std::vector<std::uint8_t>>> exif_block() { return backend_->exif_block(); }
  // The EXIF orientation 1..8; 1 without an EXIF block, without a readable IFD0 or without a valid value.
  std::uint8_t orientation();
  // The whole picture as stored (no orientation applied). Failure: the codec's error (corrupt or
  // truncated data, or more memory than the limit).
  Result<DecodedImage> decode() && { return backend_->decode(); }

 private:
  ImageFormat format_;
  std::uint32_t width_;
  std::uint32_t height_;
  ColorType color_;
  std::unique_ptr<DecoderBackend> backend_;
};

// Reads the header of a PNG, JPEG, WebP or BMP picture from `source` (positioned at its first byte) and
// makes its decoder; decoding may use at most `allocation_limit` bytes. Every other format fails with the
// unsupported-format error; a header that does not read fails with the codec's error.
Result<ImageDecoder> open_decoder(ImageFormat format, ByteSource&& source, std::uint64_t allocation_limit);

// "Unsupported image format: {name}".
Error unsupported_format_error(ImageFormat format);

// The per-format openers behind open_decoder.
Result<ImageDecoder> open_png_decoder(ByteSource&& source, std::uint64_t allocation_limit);
Result<ImageDecoder> open_jpeg_decoder(ByteSource&& source, std::uint64_t allocation_limit);
Result<ImageDecoder> open_webp_decoder(ByteSource&& source, std::uint64_t allocation_limit);
Result<ImageDecoder> open_bmp_decoder(ByteSource&& source, std::uint64_t allocation_limit);

// Fails with the memory-limit error when width x height x bytes per pixel of `color` exceeds `limit`.
Result<std::uint64_t> check_output_size(std::uint32_t width, std::uint32_t height, ColorType color,
                                        std::uint64_t limit);

}  // namespace corvane::codecs
