// Writes KFB files for tests: header, tile and associated-image records and their blobs, with JPEG 2000
// blobs encoded in memory, JP2 "colr" boxes spliced in, and ICC profiles made by Little CMS.
#pragma once

#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "codecs/j2k_stream.h"

namespace corvane::testing {

struct J2kComponentLayout {
  std::uint32_t precision = 8;
  bool is_signed = false;
  bool alpha = false;
  std::uint32_t dx = 1;
  std::uint32_t dy = 1;
};

struct J2kLayout {
  codecs::J2kFormat format = codecs::J2kFormat::Codestream;
  std::uint32_t width = 8;
  std::uint32_t height = 8;
  std::vector<J2kComponentLayout> components{{}, {}, {}};
  // Written into a JP2 file's "colr" box by the encoder (sRGB, grey or sYCC).
  codecs::J2kColorSpace color_space = codecs::J2kColorSpace::Srgb;
  // The sample of component c at (x, y) of that component's grid; 0 when unset.
  std::function<std::int32_t(std::size_t c, std::uint32_t x, std::uint32_t y)> sample;
};

// Losslessly encoded, so every sample decodes back unchanged.
std::vector<std::uint8_t> encode_j2k(const J2kLayout& layout);
// An 8-bit RGB image whose pixel (x, y) is `pixel(x, y)`.
std::vector<std::uint8_t> rgb_j2k(
    std::uint32_t width, std::uint32_t height,
    const std::function<std::array<std::uint8_t, 3>(std::uint32_t, std::uint32_t)>& pixel,
    codecs::J2kFormat format = codecs::J2kFormat::Codestream);
std::vector<std::uint8_t> solid_j2k(std::uint32_t width, std::uint32_t height,
                                    std::array<std::uint8_t, 3> rgb,
                                    codecs::J2kFormat format = codecs::J2kFormat::Codestream);

// The JP2 file with the contents of the first "colr" box of its "jp2h" box replaced (box sizes fixed up).
std::vector<std::uint8_t> jp2_with_colr(std::span<const std::uint8_t> jp2,
                                        std::span<const std::uint8_t> contents);
// "colr" contents: method 1 with an enumerated colour space, or method 2 or 3 with a profile.
std::vector<std::uint8_t> colr_enumerated(std::uint32_t enumcs);
std::vector<std::uint8_t> colr_profile(std::uint8_t method, std::span<const std::uint8_t> profile);
// A box: big-endian size, type, contents.
std::vector<std::uint8_t> jp2_box(const char (&type)[5], std::span<const std::uint8_t> contents);

// An RGB profile with sRGB primaries and linear curves, so converting it to sRGB visibly changes values.
std::vector<std::uint8_t> linear_rgb_profile();

void put_le32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
void put_le64(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value);

// Header at 0, index at 92, then the tile blobs, then the associated records each followed by its blob.
class KfbBuilder {
 public:
  std::uint32_t image_width = 64;
  std::uint32_t image_height = 48;
  std::uint32_t tile_size = 16;
  std::string encoding = "JPEG";  // the first 4 bytes are written, NUL-padded
  float microns_per_pixel = 0.25f;

  // A blob shared by every tile or associated image that names its id.
  std::size_t add_blob(std::vector<std::uint8_t> bytes);
  void add_tile(std::uint32_t level, std::uint32_t column, std::uint32_t row, std::size_t blob);
  // name: "macro", "label" or "preview".
  void add_associated(const std::string& name, std::size_t blob);

  std::vector<std::uint8_t> build() const;

  static constexpr std::size_t kIndexOffset = 92;
  static constexpr std::size_t record_offset(std::size_t record) { return kIndexOffset + 64 * record; }

 private:
  struct Tile {
    std::uint32_t level, column, row;
    std::size_t blob;
  };
  std::vector<std::vector<std::uint8_t>> blobs_;
  std::vector<Tile> tiles_;
  std::vector<std::pair<std::string, std::size_t>> associated_;
};

}  // namespace corvane::testing
