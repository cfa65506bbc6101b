// TIFF fixtures for the pyramid reader's tests: files written through libtiff from a page description, raw
// classic TIFF bytes for directory trees libtiff will not write.
#pragma once

#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wsi/model.h"

namespace corvane::testing {

// One directory written through libtiff. `pixels` is the whole image in libtiff's scanline layout (rows of
// ceil(width x samples x bits / 8) bytes; with separate planes, plane after plane); zeros when empty.
struct TiffPage {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t samples = 1;
  std::uint16_t bits = 8;
  std::uint16_t photometric = 1;
  std::uint16_t sample_format = 1;
  std::uint16_t planar = 1;
  std::uint16_t compression = 1;
  std::uint16_t ink_set = 1;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> tile;  // tiled when set (sizes multiple of 16)
  std::uint32_t rows_per_strip = 0;                             // 0: one strip
  std::optional<std::uint32_t> subfile_type;
  std::vector<std::uint16_t> extra_samples;
  std::optional<std::uint16_t> resolution_unit;
  std::optional<std::pair<float, float>> resolution;
  std::optional<std::vector<std::uint8_t>> icc;
  std::vector<std::uint16_t> color_map;                                      // 3 x 2^bits entries
  std::optional<std::pair<std::uint16_t, std::uint16_t>> ycbcr_subsampling;  // 1 x 1 when not set
  std::vector<std::uint8_t> pixels;
  bool first_chunk_only = false;   // writes the first tile or strip only, of zeros
  std::vector<TiffPage> sub_ifds;  // written right after this page, without SubIFDs of their own
};

struct TiffWriteOptions {
  bool big_tiff = false;
  bool big_endian = false;
};

// Writes the pages as one chain; fails the calling test on a libtiff error.
void write_tiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages,
                TiffWriteOptions options = {});

// One directory of a raw classic little-endian TIFF of 8-bit grey, uncompressed, one strip.
struct RawIfd {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::optional<std::uint32_t> subfile_type;
  std::vector<std::size_t> sub_ifds;  // indices into the directory list
  std::optional<std::size_t> next;    // index of the next directory of the chain
};
struct RawTiff {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> offsets;  // of each directory
};
// The file's bytes; directory 0 is the first. Every directory shares one zeroed strip.
RawTiff raw_tiff(const std::vector<RawIfd>& ifds);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// Rewrites the stored count of `tag` in directory `directory` (0 is the first) of a classic little-endian
// file, for entries libtiff will not write; fails the calling test when the entry is not there.
void set_tiff_entry_count(const std::filesystem::path& path, std::size_t directory, std::uint16_t tag,
                          std::uint32_t count);

// A PNG read as RGBA; fails the calling test when it cannot be read.
RgbaBuffer read_png(const std::filesystem::path& path);
// The mean absolute difference per channel (R, G, B, A) of two pictures of the same size.
std::vector<double> mean_abs_difference(const RgbaBuffer& a, const RgbaBuffer& b);

}  // namespace corvane::testing
