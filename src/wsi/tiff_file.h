// The TIFF and BigTIFF pyramid reader: level discovery through the directory chain and SubIFD trees, the
// resolution and ICC profile, and the reader that decodes tiles or strips into RGBA regions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "error.h"
#include "wsi/icc.h"
#include "wsi/model.h"
#include "wsi/tiff_decoder.h"

namespace corvane::wsi {

Result<Slide> open_tiff_slide(const std::filesystem::path& path);

// One directory accepted as a pyramid level while opening.
struct LevelCandidate {
  std::uint64_t ifd_offset = 0;
  double downsample_x = 1.0;
  double downsample_y = 1.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const LevelCandidate&) const = default;
};

// Whether a directory of w x h is a level of a level 0 of w0 x h0, from its NewSubfileType and whether it
// was named in a SubIFD list.
bool tiff_level_accepted(std::uint32_t w, std::uint32_t h, std::uint32_t w0, std::uint32_t h0,
                         std::optional<std::uint32_t> subfile_type, bool from_sub_ifd);
// Appends the decoder's current directory, which lies at `offset`, when it is a level.
Result<void> consider_tiff_level(std::vector<LevelCandidate>& candidates, TiffDecoder& decoder,
                                 std::uint64_t offset, std::uint32_t w0, std::uint32_t h0, bool from_sub_ifd);
// Sorted by downsample along x (stably), each run of equal sizes reduced to its first candidate.
std::vector<LevelCandidate> order_tiff_levels(std::vector<LevelCandidate> candidates);

// Tag readers of the decoder's current directory.
Result<std::vector<std::uint64_t>> read_sub_ifds(TiffDecoder& decoder);
Result<std::optional<std::vector<std::uint8_t>>> read_tiff_icc(TiffDecoder& decoder);
std::optional<std::pair<double, double>> read_tiff_resolution(TiffDecoder& decoder, double microns_per_unit);
Result<std::optional<std::uint16_t>> read_tiff_compression(TiffDecoder& decoder);

// Micrometres per resolution unit: 25400 for inches (2), 10000 for centimetres (3), none otherwise. A unit
// that does not fit 16 bits is an error.
Result<std::optional<double>> tiff_microns_per_unit(std::optional<std::uint64_t> unit);
// The pixel size from X and Y resolution values, when both give a finite size above 0.
std::optional<std::pair<double, double>> tiff_pixel_size(std::optional<double> x_resolution,
                                                         std::optional<double> y_resolution,
                                                         double microns_per_unit);
// The transform of a level: its own profile when it has one, else the first directory's.
Result<std::optional<IccTransform>> tiff_level_icc(const std::optional<std::vector<std::uint8_t>>& own,
                                                   const std::optional<std::vector<std::uint8_t>>& base);

// The reader of an open TIFF slide; it stands at one level at a time.
class TiffSlideReader : public SlideBackend {
 public:
  TiffSlideReader(TiffDecoder decoder, std::optional<IccTransform> icc, std::filesystem::path path,
                  std::vector<std::uint64_t> ifd_offsets,
                  std::optional<std::vector<std::uint8_t>> base_icc_profile)
      : decoder(std::move(decoder)),
        icc(std::move(icc)),
        path(std::move(path)),
        ifd_offsets(std::move(ifd_offsets)),
        base_icc_profile(std::move(base_icc_profile)) {}

  Result<RgbaBuffer> read_region(std::uint64_t level, const RegionRect& rect) override;
  Result<RgbaBuffer> associated_image(const std::string& name) override;
  Result<std::optional<RgbaBuffer>> read_level_scaled(std::uint64_t level, std::uint32_t width,
                                                      std::uint32_t height,
                                                      const CancelCheck& cancel) override;

  TiffDecoder decoder;
  std::optional<IccTransform> icc;
  std::filesystem::path path;
  std::vector<std::uint64_t> ifd_offsets;
  std::optional<std::vector<std::uint8_t>> base_icc_profile;
  std::optional<std::pair<std::uint32_t, RgbaBuffer>> cached_chunk;
  std::size_t current_level = 0;
  // Memory of the last decode, lent to the next so that runs of chunks do not allocate afresh.
  std::vector<std::uint8_t> raw_storage;
};

// Makes `level` current; on failure the reader stays as it was.
Result<void> select_tiff_level(TiffSlideReader& reader, std::size_t level);
// Chunk `index` of the current level as RGBA, through the one-chunk cache.
Result<const RgbaBuffer*> decode_tiff_chunk(TiffSlideReader& reader, std::uint32_t index,
                                            std::uint32_t chunks_per_plane);
// "TIFF 图块 {}" / "TIFF tile {}".
LocalizedText tiff_chunk_context(std::uint32_t index);

}  // namespace corvane::wsi
