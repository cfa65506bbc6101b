// JPEG 2000 decoding from bytes held in memory (OpenJPEG): a memory input stream, the header read, the full
// decode and the components it yields. Shared by the KFB blobs and DICOM's JPEG 2000 frames.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "error.h"

namespace corvane::codecs {

enum class J2kFormat {
  Jp2,         // a JP2 file, starting with its signature box
  Codestream,  // a raw JPEG 2000 codestream, starting with SOC and SIZ
};

// The JPEG 2000 kind told by the first bytes: the 12-byte JP2 signature box, or FF 4F FF 51.
std::optional<J2kFormat> j2k_format_of(std::span<const std::uint8_t> bytes);

enum class J2kColorSpace { Unknown, Unspecified, Srgb, Gray, Sycc, Eycc, Cmyk };

struct J2kComponent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t precision = 0;
  bool is_signed = false;
  bool alpha = false;
  // width x height samples, row-major; empty until the image is decoded.
  std::span<const std::int32_t> samples;
  // Subsampling against the image grid; 1 and 1 for a full-resolution component.
  std::uint32_t dx = 1;
  std::uint32_t dy = 1;
};

// How a damaged or truncated codestream is treated: lenient decodes what it can, strict fails.
enum class J2kStrictness { Lenient, Strict };

// One JPEG 2000 image being decoded. The bytes given to `read_header` must outlive the decoder.
class J2kDecoder {
 public:
  // Creates the decompressor for the format over the bytes with the default parameters (full resolution, all
  // layers, no decode area) and reads the main header. OpenJPEG's own message is the error text.
  static Result<J2kDecoder> read_header(std::span<const std::uint8_t> bytes, J2kFormat format,
                                        J2kStrictness strictness = J2kStrictness::Lenient);

  J2kDecoder(J2kDecoder&&) noexcept;
  J2kDecoder& operator=(J2kDecoder&&) noexcept;
  ~J2kDecoder();

  // The components as the header (or, after `decode`, the decoded image) describes them.
  std::vector<J2kComponent> components() const;
  J2kColorSpace color_space() const;

  // Decodes the whole image and ends the decompression.
  Result<void> decode();

 private:
  struct State;
  explicit J2kDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace corvane::codecs
