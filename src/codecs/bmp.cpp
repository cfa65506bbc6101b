// BMP decoding with stb_image, from bytes in memory (a file is read whole within the allocation limit).
// stb has no allocation hook: the output size is checked against the limit before it decodes.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb_image.h>

#include <climits>
#include <cstring>

#include "codecs/decoder.h"

namespace corvane::codecs {

namespace {

// Decodes a BMP in two steps over the same bytes: the opener takes the whole content into memory
// and reads only the header, and the backend later decodes the pixels and checks them against that
// header. The backend carries the buffer as well as the span, since the span may point into it.
// When stb fails, its reason must be fetched before the next stb call, because stb keeps only the
// latest one.
Error stb_error() {
  const char* reason = stbi_failure_reason();
  return localized_error("BMP 解码失败：{}", "BMP decoding failed: {}", reason ? reason : "unknown error");
}

class BmpBackend final : public DecoderBackend {
 public:
  // `data` may view the buffer that arrives as `owned`. Moving a vector hands over its storage
  // without relocating the bytes, so the span stays valid.
  BmpBackend(ByteSource&& source, std::vector<std::uint8_t>&& owned, std::span<const std::uint8_t> data,
             std::uint32_t width, std::uint32_t height, ColorType color, std::uint64_t limit)
      : source_(std::move(source)),
        owned_(std::move(owned)),
        data_(data),
        width_(width),
        height_(height),
        color_(color),
        limit_(limit) {}

  Result<std::optional<std::vector<std::uint8_t>>> icc_profile() override {
    return std::optional<std::vector<std::uint8_t>>();
  }
  Result<std::optional<std::vector<std::uint8_t>>> exif_block() override {
    return std::optional<std::vector<std::uint8_t>>();
  }

  Result<DecodedImage> decode() override {
    // The result is used twice: as the limit test before stb allocates, and as the number of bytes
    // copied out below. For 100 x 50 in Rgb8 it is 15000.
    auto size = check_output_size(width_, height_, color_, limit_);
    if (!size) {
      return fail(std::move(size.error()));
    }
    // Makes stb convert to this channel count, so the buffer matches `color_` whatever the file
    // stores. `channels` receives the file's own count and is not used.
    const int wanted = static_cast<int>(channel_count(color_));
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(data_.data(), static_cast<int>(data_.size()), &w, &h, &channels, wanted);
    if (!pixels) {
      return fail(stb_error());
    }
    // The copy length comes from the header's size, so a different decoded size must end here,
    // after freeing stb's buffer.
    if (static_cast<std::uint32_t>(w) != width_ || static_cast<std::uint32_t>(h) != height_) {
      stbi_image_free(pixels);
      return fail(localized_error("BMP 解码失败：尺寸改变", "BMP decoding failed: size changed"));
    }
    DecodedImage image{width_, height_, color_, std::vector<std::uint8_t>(pixels, pixels + *size)};
    stbi_image_free(pixels);
    return image;
  }

 private:
  ByteSource source_;
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> data_;
  std::uint32_t width_;
  std::uint32_t height_;
  ColorType color_;
  std::uint64_t limit_;
};

}  // namespace

Result<ImageDecoder> open_bmp_decoder(ByteSource&& source, std::uint64_t allocation_limit) {
  auto held = source.hold_whole(allocation_limit);
  if (!held) {
    return fail(std::move(held.error()));
  }
  const std::span<const std::uint8_t> data = held->data;
  // stb takes the length as an int, so the casts here and in decode() depend on this test.
  if (data.size() > static_cast<std::size_t>(INT_MAX)) {
    return fail(memory_limit_error(data.size(), INT_MAX));
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &width, &height, &channels) ||
      width <= 0 || height <= 0) {
    return fail(stb_error());
  }
  // Four channels keep their alpha; every other count is delivered as three.
  const ColorType color = channels == 4 ? ColorType::Rgba8 : ColorType::Rgb8;
  return ImageDecoder(
      ImageFormat::Bmp, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), color,
      std::make_unique<BmpBackend>(std::move(source), std::move(held->owned), data,
                                   static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                   color, allocation_limit));
}

}  // namespace corvane::codecs
