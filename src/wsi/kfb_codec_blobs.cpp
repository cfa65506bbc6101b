// KFB blobs in ordinary picture formats, through the image codecs: the format comes from the blob's first
// bytes, never from the header's encoding label, and every decoder gets the 512 MiB allocation limit.
#include "wsi/kfb_codec_blobs.h"

#include "codecs/decoder.h"
#include "codecs/format.h"
#include "codecs/pixels.h"
#include "wsi/kfb.h"

namespace corvane::wsi {

namespace {

Result<codecs::ImageDecoder> open_blob_decoder(codecs::ImageFormat format,
                                               std::span<const std::uint8_t> bytes) {
  return codecs::open_decoder(format, codecs::ByteSource::memory(bytes), codecs::kDefaultAllocationLimit);
}

}  // namespace

Result<std::optional<std::vector<std::uint8_t>>> codec_blob_icc_profile(std::span<const std::uint8_t> bytes) {
  const auto format = codecs::guess_format(bytes);
  if (!format) {
    return std::optional<std::vector<std::uint8_t>>();
  }
  auto decoder = open_blob_decoder(*format, bytes);
  if (!decoder) {
    return fail(std::move(decoder.error()));
  }
  return decoder->icc_profile();
}

Result<RgbaBuffer> decode_codec_blob(std::span<const std::uint8_t> bytes, std::string_view encoding) {
  const auto format = codecs::guess_format(bytes);
  if (!format) {
    return fail(localized_error("无法识别图像格式", "The image format could not be determined")
                    .context(kfb_encoding_context(encoding)));
  }
  auto decoder = open_blob_decoder(*format, bytes);
  if (!decoder) {
    return fail(std::move(decoder.error()).context(kfb_encoding_context(encoding)));
  }
  auto budget = check_region_budget(decoder->width(), decoder->height());
  if (!budget) {
    return fail(std::move(budget.error()));
  }
  auto picture = std::move(*decoder).decode();
  if (!picture) {
    return fail(std::move(picture.error()));
  }
  return codecs::to_rgba8(*picture);
}

}  // namespace corvane::wsi
