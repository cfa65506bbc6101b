// The format guess from leading bytes and the refusal of recognised formats that are not decoded.
#include <gtest/gtest.h>

#include "codecs/decoder.h"
#include "codecs/format.h"

namespace corvane::codecs {
namespace {

// Leading bytes are written as string literals, copied into vectors and given to the format guess,
// whose answer is compared with the expected format or with none. Recognising a format is separate
// from decoding it: the last test asks for decoders by format and expects a refusal naming the
// format. The numeric values and names of some formats are pinned as well.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

using namespace std::string_view_literals;

TEST(FormatGuess, SignaturesInOrder) {
  // Near misses stand beside the matches, such as a PNG signature with its eighth byte changed
  // from 0A to 0B. The AVIF literal is in two pieces because a hex escape takes in every hex digit
  // after it, and the f of "ftyp" would join \x1c.
  struct Case {
    std::string_view name;
    // The sv suffix keeps the full literal length. Built from a plain C string, the view would
    // stop at the first NUL, leaving the ICO signature empty and cutting the TIFF ones short.
    std::string_view leading;
    // No value means the guess must find nothing.
    std::optional<ImageFormat> format;
  } cases[] = {
      {"png", "\x89PNG\r\n\x1a\nrest"sv, ImageFormat::Png},
      {"png with a broken signature", "\x89PNG\r\n\x1a\x0brest"sv, std::nullopt},
      {"jpeg", "\xff\xd8\xff\xe0"sv, ImageFormat::Jpeg},
      {"jpeg needs three bytes", "\xff\xd8"sv, std::nullopt},
      {"gif87a", "GIF87a"sv, ImageFormat::Gif},
      {"gif89a", "GIF89a\x01\x00"sv, ImageFormat::Gif},
      {"webp", "RIFF\x10\x00\x00\x00WEBPVP8 "sv, ImageFormat::WebP},
      {"riff of another form", "RIFF\x10\x00\x00\x00WAVEfmt "sv, std::nullopt},
      {"tiff big-endian", "MM\0*\0\0\0\x08"sv, ImageFormat::Tiff},
      {"tiff little-endian", "II*\0\x08\0\0\0"sv, ImageFormat::Tiff},
      {"bigtiff", "II+\0\x08\0\0\0"sv, ImageFormat::Tiff},
      {"dds", "DDS \x7c"sv, ImageFormat::Dds},
      {"bmp", "BM\x36\x00"sv, ImageFormat::Bmp},
      {"ico", "\0\0\1\0\1\0"sv, ImageFormat::Ico},
      {"radiance", "#?RADIANCE\n"sv, ImageFormat::Hdr},
      {"avif",
       "\0\0\0\x1c"
       "ftypavif"sv,
       ImageFormat::Avif},
      {"openexr", "\x76\x2f\x31\x01"sv, ImageFormat::OpenExr},
      {"qoi", "qoif\0\0\0\x01"sv, ImageFormat::Qoi},
      {"pnm", "P6\n3 2\n255\n"sv, ImageFormat::Pnm},
      {"pnm P7", "P7\n"sv, ImageFormat::Pnm},
      {"not pnm", "P8\n"sv, std::nullopt},
      {"farbfeld", "farbfeld\0\0\0\x01"sv, ImageFormat::Farbfeld},
      {"empty", ""sv, std::nullopt},
      {"text", "hello world"sv, std::nullopt},
      // A signature that would only match past the sixteenth byte is not seen.
      {"beyond sixteen bytes", "0123456789abcdefGIF89a"sv, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guess_format(bytes(c.leading)), c.format) << c.name;
  }
}

// Inserting or reordering enumerators ahead of these four would change their numbers and fail
// here.
TEST(FormatGuess, NamesKeepTheNumbering) {
  EXPECT_EQ(static_cast<int>(ImageFormat::Png), 0);
  EXPECT_EQ(static_cast<int>(ImageFormat::Jpeg), 1);
  EXPECT_EQ(static_cast<int>(ImageFormat::Gif), 2);
  EXPECT_EQ(static_cast<int>(ImageFormat::WebP), 3);
  EXPECT_EQ(format_name(ImageFormat::Png), "Png");
  EXPECT_EQ(format_name(ImageFormat::WebP), "WebP");
  EXPECT_EQ(format_name(ImageFormat::Qoi), "Qoi");
}

TEST(OpenDecoder, RecognisedButUndecodedFormatsFail) {
  // One GIF header serves all the formats: the requested format, not the content, decides the
  // refusal, so the bytes need not match it.
  const std::vector<std::uint8_t> gif = bytes("GIF89a\x01\x00\x01\x00"sv);
  for (const ImageFormat format :
       {ImageFormat::Gif, ImageFormat::Tiff, ImageFormat::Qoi, ImageFormat::Avif}) {
    auto decoder = open_decoder(format, ByteSource::memory(gif), kDefaultAllocationLimit);
    ASSERT_FALSE(decoder);
    // The expected text is built from the requested format's name, so an error naming the GIF
    // content instead would fail for the other three.
    EXPECT_EQ(decoder.error().message().display_in(1),
              fmt::format("Unsupported image format: {}", format_name(format)));
    EXPECT_EQ(decoder.error().message().display_in(0),
              fmt::format("不支持的图像格式：{}", format_name(format)));
  }
}

}  // namespace
}  // namespace corvane::codecs
