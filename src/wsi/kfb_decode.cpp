// Decoding KFB blobs into RGBA (JPEG 2000 here, other formats through the image codecs), each converted to
// sRGB through its own profile, and the region and associated-image reads of the KFB slide backend.
#include <algorithm>

#include "codecs/j2k_stream.h"
#include "wsi/icc.h"
#include "wsi/kfb.h"
#include "wsi/kfb_codec_blobs.h"

namespace corvane::wsi {

namespace {

// The one error for component sets decode_j2k can't map to RGBA: unequal sizes, an unmapped count,
// a sample count that doesn't match the size, zero precision or more than 16 bits.
Error unsupported_components() {
  return Error::plain("Unsupported components");
}

enum class Layout { Gray, GrayAlpha, Rgb, Rgba };

// The pixel layout chosen by the component count and the alpha flags.
std::optional<Layout> layout_of(const std::vector<codecs::J2kComponent>& components) {
  // The alpha flags decide only the two- and three-component cases: two need a flag, three must
  // have none. A single component is gray and four are RGBA whatever their flags say, so a fourth
  // component without a flag still becomes alpha.
  const bool any_alpha = std::any_of(components.begin(), components.end(),
                                     [](const codecs::J2kComponent& c) { return c.alpha; });
  switch (components.size()) {
    case 1:
      return Layout::Gray;
    case 2:
      return any_alpha ? std::optional(Layout::GrayAlpha) : std::nullopt;
    case 3:
      return any_alpha ? std::nullopt : std::optional(Layout::Rgb);
    case 4:
      return Layout::Rgba;
    default:
      return std::nullopt;
  }
}

// A sample scaled to 8 bits, or to 16 bits and then to 8 by (v + 128) / 257. Only the low 8 or 16 bits of
// the scaled value are kept, as with any out-of-range sample.
struct Scaler {
  std::int64_t multiplier;
  std::int64_t divisor;
  std::int64_t offset;
  bool sixteen;

  // Precision must be at least 1: at 0 the unsigned divisor would be zero and the signed shift
  // count out of range. Unsigned 12-bit samples get 65535 / 4095, so 4095 maps to 65535. Signed
  // 8-bit samples get 128 / 128 plus 128, so -128 maps to 0 and 127 to 255.
  Scaler(const codecs::J2kComponent& c, bool sixteen_bit) : sixteen(sixteen_bit) {
    const std::int64_t full = sixteen_bit ? 65535 : 255;
    const std::int64_t half = sixteen_bit ? 32768 : 128;
    if (c.is_signed) {
      multiplier = half;
      divisor = std::int64_t{1} << (c.precision - 1);
      offset = half;
    } else {
      multiplier = full;
      divisor = (std::int64_t{1} << c.precision) - 1;
      offset = 0;
    }
  }

  std::uint8_t operator()(std::int32_t sample) const {
    // The product is taken in 64 bits because a large sample times 65535 overflows 32. Division
    // drops the fraction: an unsigned 12-bit 2048 becomes 32775, which the 16-bit path below turns
    // into 128.
    const std::int64_t scaled = std::int64_t{sample} * multiplier / divisor + offset;
    if (!sixteen) {
      return static_cast<std::uint8_t>(scaled);
    }
    const auto v = static_cast<std::uint16_t>(scaled);
    return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257);
  }
};

// Components are copied straight into red, green and blue with no matrix or ink conversion, so
// spaces that need one are refused here. Any other value passes, including an unknown or
// unspecified space.
Result<void> check_color_space(codecs::J2kColorSpace space) {
  switch (space) {
    case codecs::J2kColorSpace::Sycc:
      return fail(Error::plain("Unsupported color space: SYCC"));
    case codecs::J2kColorSpace::Eycc:
      return fail(Error::plain("Unsupported color space: EYCC"));
    case codecs::J2kColorSpace::Cmyk:
      return fail(Error::plain("Unsupported color space: CMYK"));
    default:
      return {};
  }
}

Result<RgbaBuffer> decode_j2k(std::span<const std::uint8_t> bytes, codecs::J2kFormat format) {
  auto decoder = with_context(codecs::J2kDecoder::read_header(bytes, format), kfb_j2k_header_context());
  if (!decoder) {
    return fail(std::move(decoder.error()));
  }

  // sizes are tested before any sample is decoded
  const std::vector<codecs::J2kComponent> header = decoder->components();
  // A header without components counts as 0 x 0, which the budget check refuses because it wants
  // at least one pixel.
  const std::uint32_t width = header.empty() ? 0 : header.front().width;
  const std::uint32_t height = header.empty() ? 0 : header.front().height;
  if (auto budget = check_region_budget(width, height); !budget) {
    return fail(std::move(budget.error()));
  }
  // subsampled components would be read out of bounds at component 0's size
  const auto differs = [&](const codecs::J2kComponent& c) { return c.width != width || c.height != height; };
  if (std::any_of(header.begin(), header.end(), differs)) {
    return fail(unsupported_components());
  }

  if (auto decoded = with_context(decoder->decode(), kfb_j2k_decode_context()); !decoded) {
    return fail(std::move(decoded.error()));
  }

  // the decoded image may differ from its header (palettes, channel definitions): check it again
  const std::vector<codecs::J2kComponent> components = decoder->components();
  const std::size_t pixels = std::size_t{width} * height;
  // These tests keep the pixel loop inside each sample vector and keep Scaler from dividing by
  // zero. Sizes are still compared with the header's width and height, the ones the budget
  // approved.
  const auto unusable = [&](const codecs::J2kComponent& c) {
    return differs(c) || c.samples.size() != pixels || c.precision == 0;
  };
  const auto layout = layout_of(components);
  if (!layout || std::any_of(components.begin(), components.end(), unusable)) {
    return fail(unsupported_components());
  }
  // The widest component decides for the whole image whether samples go through 8 or 16 bits.
  std::uint32_t precision = 0;
  for (const codecs::J2kComponent& c : components) {
    precision = std::max(precision, c.precision);
  }
  if (precision > 16) {
    return fail(unsupported_components());
  }
  if (auto space = check_color_space(decoder->color_space()); !space) {
    return fail(std::move(space.error()));
  }

  // All components share this choice, even when their precisions differ. An 8-bit component beside
  // a 12-bit one loses nothing: 100 scales to 25700 and comes back as 100.
  const bool sixteen = precision > 8;
  std::vector<Scaler> scalers;
  for (const codecs::J2kComponent& c : components) {
    scalers.emplace_back(c, sixteen);
  }
  RgbaBuffer out = RgbaBuffer::zeroed(width, height);
  std::uint8_t* p = out.data.data();
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    // Scalers were added in component order, so one index picks both the samples and their
    // scaling.
    const auto sample = [&](std::size_t component) {
      return scalers[component](components[component].samples[i]);
    };
    // Components are used by position, with alpha last. Layouts without alpha write 255, since the
    // zeroed buffer would otherwise leave the pixels transparent.
    switch (*layout) {
      case Layout::Gray:
        p[0] = p[1] = p[2] = sample(0);
        p[3] = 255;
        break;
      case Layout::GrayAlpha:
        p[0] = p[1] = p[2] = sample(0);
        p[3] = sample(1);
        break;
      case Layout::Rgb:
        p[0] = sample(0);
        p[1] = sample(1);
        p[2] = sample(2);
        p[3] = 255;
        break;
      case Layout::Rgba:
        p[0] = sample(0);
        p[1] = sample(1);
        p[2] = sample(2);
        p[3] = sample(3);
        break;
    }
  }
  return out;
}

}  // namespace

LocalizedText kfb_encoding_context(std::string_view encoding) {
  return localized_format("KFB 图像编码无法解码（头部声明：{}）",
                          "Unsupported KFB image encoding (header reports {})", encoding);
}

LocalizedText kfb_tile_context(std::uint32_t column, std::uint32_t row, std::uint64_t level) {
  return LocalizedText::localized(fmt::format("KFB 层 {} 图块 ({}, {})", level, column, row),
                                  fmt::format("KFB tile ({}, {}) at level {}", column, row, level));
}

LocalizedText kfb_j2k_header_context() {
  return LocalizedText::localized("读取 KFB JPEG 2000 图像头", "Couldn\u2019t read the KFB JPEG 2000 header");
}

LocalizedText kfb_j2k_decode_context() {
  return LocalizedText::localized("解码 KFB JPEG 2000 图像", "Couldn\u2019t decode the KFB JPEG 2000 image");
}

// The profile is taken from the encoded bytes, because the decoded RGBA buffer no longer carries
// it. JPEG 2000 is recognised from the bytes first, and whatever isn't goes to the image codecs.
// The header's label only reaches error messages.
Result<RgbaBuffer> kfb_decode_blob(KfbReader& reader, std::uint64_t offset, std::uint64_t length) {
  auto bytes = kfb_read_bytes(reader, offset, length);
  if (!bytes) {
    return fail(std::move(bytes.error()));
  }
  auto profile = blob_icc_profile(*bytes);
  // Failing to look for a profile fails the blob, while finding none is a success with an empty
  // optional.
  if (!profile) {
    return fail(std::move(profile.error()));
  }
  const auto format = codecs::j2k_format_of(*bytes);
  auto decoded = format ? decode_j2k(*bytes, *format) : decode_codec_blob(*bytes, reader.encoding);
  if (!decoded) {
    return fail(std::move(decoded.error()));
  }
  // The outer result was checked above, so this tests the optional inside it. Without a profile
  // the pixels are returned as decoded; a profile that can't be made into a transform fails the
  // blob instead of giving unconverted colours.
  if (*profile) {
    auto transform = make_icc_transform(**profile);
    if (!transform) {
      return fail(std::move(transform.error()));
    }
    apply_icc_transform(&*transform, *decoded);
  }
  return decoded;
}

Result<RgbaBuffer> kfb_read_region(KfbReader& reader, std::uint64_t level, const RegionRect& rect) {
  if (level >= reader.level_tiles.size()) {
    return fail(localized_error("WSI 层级不存在", "Slide pyramid level not found"));
  }
  // This also refuses an empty rectangle, which the loops rely on: with zero width at x 0, x1 - 1
  // would wrap to a huge column.
  if (auto budget = check_region_budget(rect.width, rect.height); !budget) {
    return fail(std::move(budget.error()));
  }
  const KfbTileMap& tiles = reader.level_tiles[level];
  // Used as a divisor below, so the reader's tile size must not be zero. The 64-bit type keeps x +
  // width and column * t from wrapping.
  const std::uint64_t t = reader.tile_size;
  const std::uint64_t x0 = rect.x;
  const std::uint64_t y0 = rect.y;
  const std::uint64_t x1 = x0 + rect.width;
  const std::uint64_t y1 = y0 + rect.height;
  RgbaBuffer out = RgbaBuffer::zeroed(rect.width, rect.height);
  // The bounds are the first and last tile touched, both inclusive. With 256-pixel tiles, x 200
  // and width 100 give x1 300 and columns 0 to 1.
  for (std::uint64_t r = y0 / t; r <= (y1 - 1) / t; ++r) {
    for (std::uint64_t c = x0 / t; c <= (x1 - 1) / t; ++c) {
      const auto column = static_cast<std::uint32_t>(c);
      const auto row = static_cast<std::uint32_t>(r);
      const auto found = tiles.find(KfbTilePosition{column, row});
      if (found == tiles.end()) {
        continue;
      }
      // Each stored tile that is touched is decoded whole, even for a few pixels, and one failure
      // ends the region read. Only tiles absent from the map are skipped.
      auto tile = with_context(kfb_decode_blob(reader, found->second.offset, found->second.length),
                               kfb_tile_context(column, row, level));
      if (!tile) {
        return fail(std::move(tile.error()));
      }
      // only the first t pixels of a decoded tile count in each direction
      const std::uint64_t left = c * t;
      const std::uint64_t top = r * t;
      // The overlap in level coordinates; subtracting left or x0 later gives tile or output
      // coordinates. In the example above, column 1 copies x 256 to 300, 44 pixels, to output x
      // 56.
      const std::uint64_t copy_x0 = std::max(x0, left);
      const std::uint64_t copy_x1 = std::min(x1, left + std::min<std::uint64_t>(tile->width, t));
      const std::uint64_t copy_y0 = std::max(y0, top);
      const std::uint64_t copy_y1 = std::min(y1, top + std::min<std::uint64_t>(tile->height, t));
      // A decoded tile may be narrower than t and end before the region starts; the unsigned width
      // below would then wrap. Rows need no such test, as their loop simply doesn't run.
      if (copy_x0 >= copy_x1) {
        continue;
      }
      for (std::uint64_t y = copy_y0; y < copy_y1; ++y) {
        const std::uint8_t* source =
            tile->pixel(static_cast<std::uint32_t>(copy_x0 - left), static_cast<std::uint32_t>(y - top));
        std::uint8_t* target =
            out.pixel(static_cast<std::uint32_t>(copy_x0 - x0), static_cast<std::uint32_t>(y - y0));
        std::copy_n(source, (copy_x1 - copy_x0) * 4, target);
      }
    }
  }
  return out;
}

// Takes the same decoding path as tiles, so size budget and colour conversion apply here too.
Result<RgbaBuffer> kfb_read_associated_image(KfbReader& reader, const std::string& name) {
  const auto found = reader.associated_blobs.find(name);
  if (found == reader.associated_blobs.end()) {
    return fail(localized_error("KFB 关联图不存在", "KFB associated image not found"));
  }
  return kfb_decode_blob(reader, found->second.offset, found->second.length);
}

Result<RgbaBuffer> KfbReader::read_region(std::uint64_t level, const RegionRect& rect) {
  return kfb_read_region(*this, level, rect);
}

Result<RgbaBuffer> KfbReader::associated_image(const std::string& name) {
  return kfb_read_associated_image(*this, name);
}

}  // namespace corvane::wsi
