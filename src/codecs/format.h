// The picture formats the codecs recognise, numbered in the codecs' own order, and the guess of a format
// from the first bytes of its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvane::codecs {

// The numbering is stable: other modules store these values (the picture reader's format byte).
enum class ImageFormat : std::uint8_t {
  Png = 0,
  Jpeg = 1,
  Gif = 2,
  WebP = 3,
  Pnm = 4,
  Tiff = 5,
  Tga = 6,
  Dds = 7,
  Bmp = 8,
  Ico = 9,
  Hdr = 10,
  OpenExr = 11,
  Farbfeld = 12,
  Avif = 13,
  Qoi = 14,
};

// The guess looks at no more than this many leading bytes.
inline constexpr std::size_t kFormatGuessBytes = 16;

// The format whose signature the leading bytes carry, the first match winning in the order PNG, JPEG, GIF,
// WebP, TIFF, DDS, BMP, ICO, Radiance HDR, AVIF, OpenEXR, QOI, PNM, farbfeld; none when nothing matches
// (TGA has no signature and is never guessed). Bytes past the first kFormatGuessBytes are ignored.
std::optional<ImageFormat> guess_format(std::span<const std::uint8_t> leading);

// "Png", "Jpeg", "Gif", "WebP", ...
std::string_view format_name(ImageFormat format);

}  // namespace corvane::codecs
