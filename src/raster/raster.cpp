// Opening an ordinary picture: format guess, pixel limit, the base, EXIF and ICC rows, decoding, the JPEG
// orientation, the PNG re-read for samples and PNG rows, the sample rows, and the report line.
#include "raster/raster.h"

#include <algorithm>

#include "codecs/decoder.h"
#include "paths.h"

namespace corvane::raster {

namespace {

// Equal to 4096 × 4096. The comparison in open_raster is strict, so a picture of exactly this many
// pixels is accepted. The error message there spells the number out and has to change with it.
constexpr std::uint64_t kPixelLimit = 16777216;

// Formats the codecs may recognise but this view does not handle give nothing, which open_raster
// reports as "not a picture" and not as an error.
std::optional<RasterFormat> raster_format(codecs::ImageFormat format) {
  switch (format) {
    case codecs::ImageFormat::Png:
      return RasterFormat::Png;
    case codecs::ImageFormat::Jpeg:
      return RasterFormat::Jpeg;
    case codecs::ImageFormat::WebP:
      return RasterFormat::WebP;
    default:
      return std::nullopt;
  }
}

// "Sample range" and "Distinct values" from the presence of each value.
void sample_rows(std::vector<MetadataRow>& rows, const std::vector<std::uint16_t>& samples) {
  std::vector<std::uint8_t> present = sample_presence_map();
  for (const std::uint16_t v : samples) {
    // A 16-bit sample cannot exceed 65535, the last index of the map, so no bounds check is
    // needed.
    present[v] = 1;
  }
  const auto first = std::find(present.begin(), present.end(), 1);
  // No value is marked when there are no samples; leaving here keeps `lowest` and `highest` from
  // being computed out of end iterators.
  if (first == present.end()) {
    return;
  }
  const auto last = std::find(present.rbegin(), present.rend(), 1);
  const auto lowest = first - present.begin();
  // The distance from a reverse iterator to rend() is the index plus one. If 255 is the highest
  // value present, the distance is 256 and the result 255.
  const auto highest = present.rend() - last - 1;
  push_metadata_row(rows, "原始值范围", "Sample range", fmt::format("{} – {}", lowest, highest));
  push_metadata_row(rows, "不同值数量", "Distinct values",
                    static_cast<std::uint64_t>(std::count(present.begin(), present.end(), 1)));
}

}  // namespace

std::string_view raster_format_name(RasterFormat format) {
  switch (format) {
    case RasterFormat::Png:
      return "Png";
    case RasterFormat::Jpeg:
      return "Jpeg";
    case RasterFormat::WebP:
      return "WebP";
  }
  // Reached only by a value outside the enumeration. With no default case above, compilers that
  // check switches can warn when a new format is left out.
  return "Png";
}

LocalizedText mask_mode_label(MaskDisplayMode mode) {
  switch (mode) {
    case MaskDisplayMode::Original:
      return LocalizedText::localized("原图", "Original");
    case MaskDisplayMode::BinaryMask:
      return LocalizedText::localized("二值 mask", "Binary mask");
    case MaskDisplayMode::ClassMask:
      return LocalizedText::localized("类别 mask", "Class mask");
    case MaskDisplayMode::InstanceMask:
      return LocalizedText::localized("实例 mask", "Instance mask");
  }
  return LocalizedText::localized("原图", "Original");
}

void push_metadata_row(std::vector<MetadataRow>& rows, std::string_view label_zh, std::string_view label_en,
                       std::string value) {
  // The row keeps the labels as string views, so they must outlive it; the callers here pass
  // string literals. The value is moved in and owned by the row.
  rows.push_back(MetadataRow{label_zh, label_en, LocalizedText::verbatim(std::move(value))});
}

void push_metadata_row(std::vector<MetadataRow>& rows, std::string_view label_zh, std::string_view label_en,
                       std::uint64_t count) {
  push_metadata_row(rows, label_zh, label_en, fmt::format("{}", count));
}

std::vector<std::uint8_t> sample_presence_map() {
  return std::vector<std::uint8_t>(65536, 0);
}

// Works in a fixed order: guess the format, open the decoder, check the size, collect the
// metadata, then decode. An empty optional means another kind of file, so a caller can try a
// different reader; errors are kept for files that could not be read or decoded.
Result<std::optional<RasterImage>> open_raster(const std::filesystem::path& path) {
  auto source = codecs::ByteSource::open_file(path);
  if (!source) {
    return fail(std::move(source.error()));
  }
  // Taken now because the source is moved into the decoder below.
  const std::uint64_t file_size = source->size();

  // the content decides the format; anything but PNG, JPEG and WebP is not a picture
  const std::span<const std::uint8_t> leading = source->peek(codecs::kFormatGuessBytes);
  // Checked before guessing, so that a failed read is reported as an error and not mistaken for a
  // file of another kind.
  if (source->read_error()) {
    return fail(source->take_read_error());
  }
  const auto guessed = codecs::guess_format(leading);
  // Unrecognised content and a recognised but unsupported format both end as an empty `format`, so
  // one test covers them.
  const auto format = guessed ? raster_format(*guessed) : std::nullopt;
  if (!format) {
    return std::optional<RasterImage>();
  }
  auto decoder = codecs::open_decoder(*guessed, std::move(*source), codecs::kDefaultAllocationLimit);
  if (!decoder) {
    return fail(std::move(decoder.error()));
  }

  // the pixel limit holds before anything is decoded
  const std::uint32_t width = decoder->width();
  const std::uint32_t height = decoder->height();
  // One factor is widened first, since 65536 × 65536 would wrap to 0 in 32 bits and pass the
  // limit.
  if (std::uint64_t{width} * height > kPixelLimit) {
    return fail(
        LocalizedText::localized("图片超过 16777216 像素上限", "Image exceeds the 16777216 pixel limit"));
  }

  std::vector<MetadataRow> rows;
  push_metadata_row(rows, "文件名", "File name", path_file_name(path));
  push_metadata_row(rows, "文件大小", "File size", fmt::format("{} B", file_size));
  push_metadata_row(rows, "原始尺寸", "Stored dimensions", fmt::format("{} × {} px", width, height));
  // PNG files get their pixel and depth rows from decode_static_png further down, so they are left
  // out here.
  if (*format != RasterFormat::Png) {
    const codecs::ColorType color = decoder->color_type();
    push_metadata_row(rows, "解码像素", "Decoded pixels", std::string(codecs::color_type_name(color)));
    push_metadata_row(rows, "解码位深", "Decoded sample depth",
                      fmt::format("{} bit", codecs::bits_per_channel(color)));
  }
  // unreadable metadata only leaves its rows out
  if (auto exif = decoder->exif_block(); exif && *exif) {
    exif_rows(rows, **exif);
  }
  if (auto icc = decoder->icc_profile(); icc && *icc) {
    push_metadata_row(rows, "ICC 配置", "ICC profile", fmt::format("{} B", (*icc)->size()));
  }
  // Read before decoding, because decode() is called on the moved decoder and nothing may be asked
  // of it afterwards.
  const std::uint8_t orientation = decoder->orientation();

  auto decoded = std::move(*decoder).decode();
  if (!decoded) {
    return fail(std::move(decoded.error()));
  }
  codecs::DecodedImage picture = std::move(*decoded);
  RasterImage out;
  out.format = *format;
  // Only JPEG pictures are turned. A PNG stays as stored, which keeps its pixels in step with the
  // samples read separately below; both are indexed by the same row and column.
  if (*format == RasterFormat::Jpeg) {
    picture = codecs::apply_orientation(std::move(picture), orientation);
  } else if (*format == RasterFormat::Png) {
    auto samples = decode_static_png(path, width, height, rows);
    if (!samples) {
      return fail(std::move(samples.error()));
    }
    out.samples = std::move(*samples);
    if (out.samples) {
      sample_rows(rows, *out.samples);
    }
  }
  // Adds a row only when the orientation swapped the sides, as when 4000 × 3000 becomes 3000 ×
  // 4000. A turned square picture gets none.
  if (picture.width != width || picture.height != height) {
    push_metadata_row(rows, "显示尺寸", "Display dimensions",
                      fmt::format("{} × {} px", picture.width, picture.height));
  }
  out.image = codecs::to_rgba8(picture);
  out.rows = std::move(rows);
  return std::optional<RasterImage>(std::move(out));
}

std::string describe_raster_center(const RasterImage& picture) {
  const RgbaBuffer& image = picture.image;
  // Rounds down, so a width of 5 gives column 2 and a width of 4 also gives column 2. For any
  // width above zero the result is a valid column.
  const std::uint32_t cx = image.width / 2;
  const std::uint32_t cy = image.height / 2;
  std::string text;
  // A picture without pixels has no centre pixel: its line says so instead of the RGBA list.
  if (image.width == 0 || image.height == 0 ||
      image.data.size() < std::size_t{image.width} * image.height * 4) {
    text = fmt::format("{} · {} × {} · no pixels", raster_format_name(picture.format), image.width,
                       image.height);
  } else {
    // The test above has established that all width × height × 4 bytes are present, so the four
    // read through `p` exist.
    const std::uint8_t* p = image.pixel(cx, cy);
    text = fmt::format("{} · {} × {} · center ({}, {}) RGBA [{}, {}, {}, {}]",
                       raster_format_name(picture.format), image.width, image.height, cx, cy, p[0], p[1],
                       p[2], p[3]);
    const std::size_t index = std::size_t{cy} * image.width + cx;
    // The size check keeps the read inside the sample list, whose length is separate from that of
    // the RGBA data.
    if (picture.samples && index < picture.samples->size()) {
      text += fmt::format(" · value {}", (*picture.samples)[index]);
    } else if (picture.format == RasterFormat::Png) {
      // The bytes are promoted to int before the arithmetic, so red 1 and green 44 give 300
      // without wrapping.
      text += fmt::format(" · Nivo ID {} class {}", p[0] * 256 + p[1], p[2]);
    }
  }
  for (const MetadataRow& row : picture.rows) {
    text += fmt::format("\n{}: {}", row.label_en, row.value.display_in(1));
  }
  return text;
}

}  // namespace corvane::raster
