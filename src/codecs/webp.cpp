// WebP decoding with libwebp. The decoder and the demuxer need the whole file in memory: a file is read whole
// only when it fits the allocation limit. ICC profile and EXIF block come from the ICCP and EXIF chunks.
#include <webp/decode.h>
#include <webp/demux.h>

#include "codecs/decoder.h"
#include "codecs/exif.h"

namespace corvane::codecs {

namespace {

// Opens a WebP held in memory and decodes it on request. open_webp_decoder obtains the bytes,
// reads size and alpha from the bitstream features, and hands everything to a WebpBackend. The
// backend then works from the same byte view: decode writes pixels straight into the returned
// image, while the metadata calls demux the container afresh each time. libwebp status codes
// become localized errors here.
Error status_error(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return localized_error("WebP 解码器内存不足", "WebP decoder ran out of memory");
    case VP8_STATUS_INVALID_PARAM:
      return localized_error("WebP 解码参数无效", "Invalid WebP decoding parameters");
    case VP8_STATUS_BITSTREAM_ERROR:
      return localized_error("WebP 码流无效", "Invalid WebP bitstream");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return localized_error("不支持的 WebP 特性", "Unsupported WebP feature");
    case VP8_STATUS_SUSPENDED:
      return localized_error("WebP 解码已暂停", "WebP decoding suspended");
    case VP8_STATUS_USER_ABORT:
      return localized_error("WebP 解码已中止", "WebP decoding aborted");
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return localized_error("WebP 数据不完整", "Truncated WebP data");
    default:
      return localized_error("WebP 解码失败", "WebP decoding failed");
  }
}

class WebpBackend final : public DecoderBackend {
 public:
  WebpBackend(ByteSource&& source, std::vector<std::uint8_t>&& owned, std::span<const std::uint8_t> data,
              bool has_alpha, std::uint64_t limit)
      : source_(std::move(source)),
        owned_(std::move(owned)),
        data_(data),
        has_alpha_(has_alpha),
        limit_(limit) {}

  // ICCP bytes are returned as stored, whereas EXIF bytes first pass through strip_exif_prefix.
  Result<std::optional<std::vector<std::uint8_t>>> icc_profile() override { return chunk("ICCP", false); }
  Result<std::optional<std::vector<std::uint8_t>>> exif_block() override { return chunk("EXIF", true); }

  Result<DecodedImage> decode() override {
    WebPDecoderConfig config;
    // Must run before any other use of config: it sets the defaults and fails when the library's
    // ABI differs from the headers compiled against.
    if (!WebPInitDecoderConfig(&config)) {
      return fail(localized_error("WebP 解码器版本不匹配", "WebP decoder version mismatch"));
    }
    VP8StatusCode status = WebPGetFeatures(data_.data(), data_.size(), &config.input);
    if (status != VP8_STATUS_OK) {
      return fail(status_error(status));
    }
    const auto width = static_cast<std::uint32_t>(config.input.width);
    const auto height = static_cast<std::uint32_t>(config.input.height);
    // Uses the alpha flag found at opening, so the pixel layout matches the colour type already
    // reported by the ImageDecoder.
    const ColorType color = has_alpha_ ? ColorType::Rgba8 : ColorType::Rgb8;
    // The size is checked against the limit before the pixel vector is allocated, so a huge
    // declared picture fails here instead of in the allocation.
    auto size = check_output_size(width, height, color, limit_);
    if (!size) {
      return fail(std::move(size.error()));
    }
    DecodedImage image{width, height, color, std::vector<std::uint8_t>(*size)};
    config.output.colorspace = has_alpha_ ? MODE_RGBA : MODE_RGB;
    // External memory makes libwebp write into image.bytes rather than allocate its own output.
    // The vector must therefore not be resized until WebPDecode has returned.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bytes.data();
    // Rows are packed without padding: at 3 bytes per pixel, a width of 100 gives a stride of 300.
    config.output.u.RGBA.stride = static_cast<int>(width * bytes_per_pixel(color));
    config.output.u.RGBA.size = image.bytes.size();
    status = WebPDecode(data_.data(), data_.size(), &config);
    // Called before the status check so that success and failure both release what libwebp holds;
    // external pixel memory is left alone.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
      return fail(status_error(status));
    }
    return image;
  }

 private:
  // The first chunk of that FourCC, none when the container has none or does not demux.
  std::optional<std::vector<std::uint8_t>> chunk(const char* fourcc, bool exif) const {
    const WebPData whole{data_.data(), data_.size()};
    WebPDemuxer* demuxer = WebPDemux(&whole);
    if (!demuxer) {
      return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> out;
    WebPChunkIterator iterator;
    // Chunk numbers start at 1 in the demuxer. The iterator points into data_ rather than owning a
    // copy, so the bytes are copied into out. A chunk that is present but empty yields an empty
    // vector, not nullopt.
    if (WebPDemuxGetChunk(demuxer, fourcc, 1, &iterator)) {
      std::span<const std::uint8_t> bytes(iterator.chunk.bytes, iterator.chunk.size);
      if (exif) {
        bytes = strip_exif_prefix(bytes);
      }
      out.emplace(bytes.begin(), bytes.end());
      // The iterator is released before the demuxer it came from is deleted.
      WebPDemuxReleaseChunkIterator(&iterator);
    }
    WebPDemuxDelete(demuxer);
    return out;
  }

  ByteSource source_;
  std::vector<std::uint8_t> owned_;
  // A view that owns nothing: the memory behind it has to live as long as the backend, because
  // decode and chunk both read through it.
  std::span<const std::uint8_t> data_;
  bool has_alpha_;
  std::uint64_t limit_;
};

}  // namespace

Result<ImageDecoder> open_webp_decoder(ByteSource&& source, std::uint64_t allocation_limit) {
  auto held = source.hold_whole(allocation_limit);
  if (!held) {
    return fail(std::move(held.error()));
  }
  // The span is taken before held->owned is moved below. Moving a vector keeps its heap block, so
  // a span into it stays valid.
  const std::span<const std::uint8_t> data = held->data;
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) {
    return fail(status_error(status));
  }
  const auto width = static_cast<std::uint32_t>(features.width);
  const auto height = static_cast<std::uint32_t>(features.height);
  const bool alpha = features.has_alpha != 0;
  // The same limit bounds two things separately: the file bytes held above and, later, the decoded
  // pixels in decode.
  return ImageDecoder(ImageFormat::WebP, width, height, alpha ? ColorType::Rgba8 : ColorType::Rgb8,
                      std::make_unique<WebpBackend>(std::move(source), std::move(held->owned), data, alpha,
                                                    allocation_limit));
}

}  // namespace corvane::codecs
