// The PNG re-read of a picture: header facts as rows, the animated-file refusal, and the stored first-channel
// samples of grey, grey + alpha and palette files at their own bit depth.
#include "raster/raster.h"

#include <utility>

#include "numeric.h"

namespace corvane::raster {

namespace {

// libpng's working-memory limit for the re-read.
constexpr std::uint64_t kStaticPngMemoryLimit = 67108864;

// A colour type outside the five listed does not fail; its bare number becomes the text, so an 8
// would show as "8".
LocalizedText pixel_type(std::uint8_t color_type) {
  switch (color_type) {
    case 0:
      return LocalizedText::localized("灰度", "Grayscale");
    case 2:
      return LocalizedText::localized("RGB", "RGB");
    case 3:
      return LocalizedText::localized("调色板索引", "Indexed");
    case 4:
      return LocalizedText::localized("灰度 + Alpha", "Grayscale + alpha");
    case 6:
      return LocalizedText::localized("RGBA", "RGBA");
    default:
      return LocalizedText::verbatim(fmt::format("{}", color_type));
  }
}

}  // namespace

// Appends to whatever rows the caller already holds. Pixel type and sample depth come first and
// are unconditional; each later row appears only when the header carries that fact.
void png_info_rows(std::vector<MetadataRow>& rows, const codecs::PngHeader& header) {
  rows.push_back(MetadataRow{"像素类型", "Pixel type", pixel_type(header.color_type)});
  push_metadata_row(rows, "样本位深", "Sample depth", fmt::format("{} bit", header.bit_depth));
  if (header.palette_entries) {
    push_metadata_row(rows, "调色板条目", "Palette entries", std::uint64_t{*header.palette_entries});
  }
  if (header.has_trns) {
    push_metadata_row(rows, "透明信息", "Transparency", "tRNS");
  }
  if (header.has_srgb) {
    push_metadata_row(rows, "色彩空间", "Color space", "sRGB");
  }
  if (header.phys) {
    // PNG defines unit 1 as the metre, which gives a true density. With another unit only the
    // proportion of x to y means anything, so the two numbers are shown as a ratio.
    if (header.phys->unit == 1) {
      push_metadata_row(rows, "像素密度", "Pixel density",
                        fmt::format("{} × {} px/m", header.phys->x, header.phys->y));
    } else {
      push_metadata_row(rows, "像素密度比", "Pixel density ratio",
                        fmt::format("{} ∶ {}", header.phys->x, header.phys->y));
    }
  }
}

Result<std::optional<std::vector<std::uint16_t>>> decode_static_png(const std::filesystem::path& path,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    std::vector<MetadataRow>& rows) {
  auto source = codecs::ByteSource::open_file(path);
  if (!source) {
    return fail(std::move(source.error()));
  }
  auto reader = codecs::PngReader::open(std::move(*source), codecs::PngOutput::Stored, kStaticPngMemoryLimit);
  if (!reader) {
    return fail(std::move(reader.error()));
  }
  const codecs::PngHeader& header = reader->header();
  if (header.width != width || header.height != height) {
    return fail(Error::plain("PNG dimensions changed during loading"));
  }
  if (header.animated) {
    return fail(LocalizedText::localized("仅支持静态 PNG", "Only static PNG images are supported"));
  }
  png_info_rows(rows, header);
  if (header.color_type != 0 && header.color_type != 3 && header.color_type != 4) {
    return std::optional<std::vector<std::uint16_t>>();
  }

  // ⌈width × depth × samples per pixel / 8⌉ × height, refused when it does not fit a signed 64-bit size
  const std::uint64_t depth = header.bit_depth;
  const std::uint64_t per_pixel = header.channels;
  const auto row_bits = checked_mul<std::uint64_t>(std::uint64_t{width} * depth, per_pixel);
  const auto total = row_bits ? checked_mul<std::uint64_t>((*row_bits + 7) / 8, height) : std::nullopt;
  if (!total || *total > static_cast<std::uint64_t>(INT64_MAX) || *total > SIZE_MAX) {
    return fail(Error::plain("PNG buffer overflow"));
  }
  const std::uint64_t row_bytes = (*row_bits + 7) / 8;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(*total));
  auto read = reader->read_image(buffer, row_bytes);
  if (!read) {
    return fail(std::move(read.error()));
  }

  std::vector<std::uint16_t> samples;
  samples.reserve(std::size_t{width} * height);
  const std::uint32_t mask = (1u << depth) - 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = buffer.data() + y * row_bytes;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t i = std::uint64_t{x} * per_pixel;
      if (depth == 8) {
        samples.push_back(row[i]);
      } else if (depth == 16) {
        samples.push_back(static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]));
      } else {
        const std::uint64_t bit = i * depth;
        const auto shift = static_cast<std::uint32_t>((8 - (i + 1) * depth % 8) % 8);
        samples.push_back(static_cast<std::uint16_t>((row[bit / 8] >> shift) & mask));
      }
    }
  }
  return std::optional(std::move(samples));
}

}  // namespace corvane::raster
