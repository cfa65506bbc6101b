// The choice of decoder by format, and what every decoder shares.
#include "codecs/decoder.h"

#include "codecs/exif.h"
#include "numeric.h"

namespace corvane::codecs {

// Routes a source to the opener of its format and holds the size check and EXIF orientation that
// the formats share. Orientation never reports an error: a missing or failing EXIF block counts as
// 1, the upright picture.
std::uint8_t ImageDecoder::orientation() {
  auto block = exif_block();
  if (!block || !*block) {
    return 1;
  }
  return exif_orientation(**block);
}

Result<ImageDecoder> open_decoder(ImageFormat format, ByteSource&& source, std::uint64_t allocation_limit) {
  switch (format) {
    case ImageFormat::Png:
      return open_png_decoder(std::move(source), allocation_limit);
    case ImageFormat::Jpeg:
      return open_jpeg_decoder(std::move(source), allocation_limit);
    case ImageFormat::WebP:
      return open_webp_decoder(std::move(source), allocation_limit);
    case ImageFormat::Bmp:
      return open_bmp_decoder(std::move(source), allocation_limit);
    // `source` has not been moved from on this path.
    default:
      return fail(unsupported_format_error(format));
  }
}

Error unsupported_format_error(ImageFormat format) {
  return localized_error("不支持的图像格式：{}", "Unsupported image format: {}", format_name(format));
}

Result<std::uint64_t> check_output_size(std::uint32_t width, std::uint32_t height, ColorType color,
                                        std::uint64_t limit) {
  // Two 32-bit factors always fit in 64 bits, so only the multiplication by the pixel size needs
  // the overflow check. An overflow is reported as UINT64_MAX bytes needed.
  const auto needed = checked_mul<std::uint64_t>(std::uint64_t{width} * height, bytes_per_pixel(color));
  if (!needed || *needed > limit) {
    return fail(memory_limit_error(needed.value_or(UINT64_MAX), limit));
  }
  return *needed;
}

}  // namespace corvane::codecs
