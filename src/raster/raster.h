// Ordinary pictures (PNG, JPEG, WebP): the opened picture with its metadata rows and, for grey and palette
// PNG files, the stored sample of every pixel; its report line. The format is taken from the content: files
// of any other kind are not pictures, so the open chain can go on to the DICOM reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/png.h"
#include "error.h"
#include "localized_text.h"
#include "wsi/model.h"

namespace corvane::raster {

// The picture formats in the codecs' numbering; no other value occurs.
enum class RasterFormat : std::uint8_t { Png = 0, Jpeg = 1, WebP = 3 };

// "Png", "Jpeg", "WebP".
std::string_view raster_format_name(RasterFormat format);

// How the raster view paints a picture; the three mask modes are offered for PNG pictures only.
enum class MaskDisplayMode : std::uint8_t { Original = 0, BinaryMask = 1, ClassMask = 2, InstanceMask = 3 };

// "原图" / "Original", "二值 mask" / "Binary mask", "类别 mask" / "Class mask", "实例 mask" / "Instance
// mask".
LocalizedText mask_mode_label(MaskDisplayMode mode);

// One information line of the properties panel and the report.
struct MetadataRow {
  std::string_view label_zh;
  std::string_view label_en;
  LocalizedText value;
};

struct RasterImage {
  // The decoded picture, straight RGBA; a JPEG's EXIF orientation has been applied.
  RgbaBuffer image;
  std::vector<MetadataRow> rows;
  // Grey, grey + alpha and palette PNG only: width x height first samples (grey value or palette index) at
  // the file's own bit depth, rows top to bottom.
  std::optional<std::vector<std::uint16_t>> samples;
  RasterFormat format = RasterFormat::Png;
};

// The picture, nothing when the content is no PNG, JPEG or WebP (or shorter than any signature), or an
// error: a system error, a codec error, or the 16777216-pixel limit checked before anything is decoded.
Result<std::optional<RasterImage>> open_raster(const std::filesystem::path& path);

// The report's text: "{format} · {w} × {h} · center ({cx}, {cy}) RGBA [r, g, b, a]", then " · value {v}" for
// a picture with samples or " · Nivo ID {R × 256 + G} class {B}" for an RGB(A) PNG, then "\n{label}: {value}"
// for every row, in English.
std::string describe_raster_center(const RasterImage& image);

// Re-reads the PNG file without output transformations, checks it against the size the first read found,
// refuses animated files, appends the PNG rows, and returns the first-channel samples of grey, grey + alpha
// and palette files (nothing for RGB and RGBA).
Result<std::optional<std::vector<std::uint16_t>>> decode_static_png(const std::filesystem::path& path,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    std::vector<MetadataRow>& rows);

// The facts of a PNG header: pixel type, sample depth, palette, tRNS, sRGB, pHYs.
void png_info_rows(std::vector<MetadataRow>& rows, const codecs::PngHeader& header);

// Up to nine EXIF facts (make, model, date taken, orientation, exposure, aperture, ISO, focal length,
// software); nothing when the block does not parse.
void exif_rows(std::vector<MetadataRow>& rows, std::span<const std::uint8_t> block);

// Appends a row with a verbatim value.
void push_metadata_row(std::vector<MetadataRow>& rows, std::string_view label_zh, std::string_view label_en,
                       std::string value);
void push_metadata_row(std::vector<MetadataRow>& rows, std::string_view label_zh, std::string_view label_en,
                       std::uint64_t count);

// One zero byte per possible 16-bit sample value.
std::vector<std::uint8_t> sample_presence_map();

}  // namespace corvane::raster
