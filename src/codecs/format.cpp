// The signature table of the format guess. Each entry is a byte pattern at an offset; a '?' in a mask
// position accepts any byte there.
#include "codecs/format.h"

#include <algorithm>
#include <array>

namespace corvane::codecs {

namespace {

// Guesses a picture's format by comparing its first bytes with a fixed table of byte patterns.
// guess_format cuts the input to kFormatGuessBytes, walks kSignatures from the top and returns the
// format of the first entry that matches accepts. A pattern is compared from the very first byte,
// and it counts only when the input is long enough to hold all of it. format_name works apart from
// the table and turns a format's number into its text.
struct Signature {
  // Filled from sv literals, so zero bytes inside a pattern count; as a plain C string "MM\0*"
  // would end after "MM".
  std::string_view bytes;
  // A mask that is not empty must be as long as bytes, because matches indexes both with the same
  // position.
  std::string_view mask;  // empty: every byte must match; otherwise 'x' must match, '?' is free
  ImageFormat format;
};

using namespace std::string_view_literals;

// First match wins, so the order matters only where patterns could overlap.
constexpr std::array kSignatures{
    Signature{"\x89PNG\r\n\x1a\n"sv, {}, ImageFormat::Png},
    Signature{"\xff\xd8\xff"sv, {}, ImageFormat::Jpeg},
    Signature{"GIF89a"sv, {}, ImageFormat::Gif},
    Signature{"GIF87a"sv, {}, ImageFormat::Gif},
    Signature{"RIFF\0\0\0\0WEBP"sv, "xxxx????xxxx"sv, ImageFormat::WebP},
    Signature{"MM\0*"sv, {}, ImageFormat::Tiff},
    Signature{"II*\0"sv, {}, ImageFormat::Tiff},
    Signature{"MM\0+"sv, {}, ImageFormat::Tiff},
    Signature{"II+\0"sv, {}, ImageFormat::Tiff},
    Signature{"DDS "sv, {}, ImageFormat::Dds},
    Signature{"BM"sv, {}, ImageFormat::Bmp},
    Signature{"\0\0\1\0"sv, {}, ImageFormat::Ico},
    Signature{"#?RADIANCE"sv, {}, ImageFormat::Hdr},
    Signature{"\0\0\0\0ftypavif"sv, "????xxxxxxxx"sv, ImageFormat::Avif},
    Signature{"\x76\x2f\x31\x01"sv, {}, ImageFormat::OpenExr},
    Signature{"qoif"sv, {}, ImageFormat::Qoi},
    Signature{"P1"sv, {}, ImageFormat::Pnm},
    Signature{"P2"sv, {}, ImageFormat::Pnm},
    Signature{"P3"sv, {}, ImageFormat::Pnm},
    Signature{"P4"sv, {}, ImageFormat::Pnm},
    Signature{"P5"sv, {}, ImageFormat::Pnm},
    Signature{"P6"sv, {}, ImageFormat::Pnm},
    Signature{"P7"sv, {}, ImageFormat::Pnm},
    Signature{"farbfeld"sv, {}, ImageFormat::Farbfeld},
};

bool matches(std::span<const std::uint8_t> leading, const Signature& signature) {
  // Input shorter than the pattern cannot match, so a lone "B" is not BMP and empty input matches
  // nothing.
  if (leading.size() < signature.bytes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < signature.bytes.size(); ++i) {
    const bool free = !signature.mask.empty() && signature.mask[i] == '?';
    // The cast matters where char is signed: "\x89" would otherwise compare as -119 against 137
    // and PNG would never match.
    if (!free && leading[i] != static_cast<std::uint8_t>(signature.bytes[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<ImageFormat> guess_format(std::span<const std::uint8_t> leading) {
  leading = leading.first(std::min(leading.size(), kFormatGuessBytes));
  for (const Signature& signature : kSignatures) {
    if (matches(leading, signature)) {
      return signature.format;
    }
  }
  return std::nullopt;
}

std::string_view format_name(ImageFormat format) {
  // Indexed by the enum's number, so the order here must follow ImageFormat; a value of 15 or more
  // gives "Unknown".
  static constexpr std::array<std::string_view, 15> kNames{"Png",  "Jpeg",    "Gif",      "WebP", "Pnm",
                                                           "Tiff", "Tga",     "Dds",      "Bmp",  "Ico",
                                                           "Hdr",  "OpenExr", "Farbfeld", "Avif", "Qoi"};
  const auto index = static_cast<std::size_t>(format);
  return index < kNames.size() ? kNames[index] : "Unknown";
}

}  // namespace corvane::codecs
