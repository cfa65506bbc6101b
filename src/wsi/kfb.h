// The KFB slide reader: a 92-byte header, an index of 64-byte tile records and up to three associated-image
// records, each pointing at one encoded image blob (JPEG 2000 or an ordinary picture format) in the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error.h"
#include "platform/file_reader.h"
#include "wsi/model.h"

namespace corvane::wsi {

// Opens a KFB file: header and whole index checked, tiles grouped into levels, associated images located,
// tile (0, 0) of level 0 probed for an ICC profile. No tile is decoded.
Result<Slide> open_kfb(const std::filesystem::path& path);

// One encoded image inside the file: absolute offset and length (1..134217728), wholly inside the file.
struct KfbBlob {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const KfbBlob&) const = default;
};

inline constexpr std::uint64_t kKfbMaxBlobLength = 134217728;

struct KfbTilePosition {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  bool operator==(const KfbTilePosition&) const = default;
};

struct KfbTilePositionHash {
  std::size_t operator()(const KfbTilePosition& p) const {
    std::uint64_t h = (std::uint64_t{p.column} << 32 | p.row) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

using KfbTileMap = std::unordered_map<KfbTilePosition, KfbBlob, KfbTilePositionHash>;

// The backend of a KFB slide. Every read names its file offset, so no operation depends on an earlier one.
class KfbReader : public SlideBackend {
 public:
  // One map per slide level, in the order of the slide's levels.
  std::vector<KfbTileMap> level_tiles;
  // The header's encoding label, trimmed; shown in messages, never interpreted.
  std::string encoding;
  // Open from a successful open until the slide is dropped.
  std::optional<platform::FileReader> file;
  std::map<std::string, KfbBlob> associated_blobs;
  std::uint64_t file_size = 0;
  std::uint32_t tile_size = 0;

  Result<RgbaBuffer> read_region(std::uint64_t level, const RegionRect& rect) override;
  Result<RgbaBuffer> associated_image(const std::string& name) override;
  Result<std::optional<RgbaBuffer>> read_level_scaled(std::uint64_t, std::uint32_t, std::uint32_t,
                                                      const CancelCheck&) override {
    return no_level_scaled_read();
  }
};

// Exactly `length` bytes from `offset` (from the start of the file); the end of the file is an error.
Result<std::vector<std::uint8_t>> kfb_read_bytes(KfbReader& reader, std::uint64_t offset,
                                                 std::uint64_t length);
// The blob of the associated-image record at `offset`.
Result<KfbBlob> kfb_read_associated_record(KfbReader& reader, std::uint64_t offset);
// The bounds test of a blob at an absolute offset.
Result<KfbBlob> kfb_check_blob(std::uint64_t offset, std::int32_t data_length, std::uint64_t file_size);
// Whether the blob embeds an ICC profile.
Result<bool> kfb_icc_probe(std::vector<std::uint8_t>&& bytes);
// The ICC profile embedded in an encoded image blob, if any. A damaged JP2 box structure yields none.
Result<std::optional<std::vector<std::uint8_t>>> blob_icc_profile(std::span<const std::uint8_t> bytes);

// One blob decoded to RGBA, converted to sRGB through the blob's own profile when it has one.
Result<RgbaBuffer> kfb_decode_blob(KfbReader& reader, std::uint64_t offset, std::uint64_t length);
// The rectangle of a slide level composed from its stored tiles; missing tiles stay transparent black.
Result<RgbaBuffer> kfb_read_region(KfbReader& reader, std::uint64_t level, const RegionRect& rect);
Result<RgbaBuffer> kfb_read_associated_image(KfbReader& reader, const std::string& name);

// "KFB / SXS · {label}".
std::string kfb_format_name(std::string_view encoding);
// The label bytes as UTF-8 (invalid sequences replaced), NUL characters and spaces removed from both ends.
std::string kfb_trim_encoding_label(std::string_view bytes);

LocalizedText kfb_record_context(std::uint64_t record);
LocalizedText kfb_associated_context(std::string_view name);
LocalizedText kfb_encoding_context(std::string_view encoding);
LocalizedText kfb_tile_context(std::uint32_t column, std::uint32_t row, std::uint64_t level);
LocalizedText kfb_j2k_header_context();
LocalizedText kfb_j2k_decode_context();

}  // namespace corvane::wsi
