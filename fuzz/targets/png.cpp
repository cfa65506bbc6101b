// Fuzz target: the picture reader's PNG path (header chunks, both decodes, the stored samples and the report
// line) on a PNG whose chunk checksums are made right first, so that mutations reach the chunk handlers.
#include <zlib.h>

#include <vector>

#include "codecs/format.h"
#include "fuzz_target.h"
#include "raster/raster.h"

namespace corvane::fuzz {

namespace {

// Rewrites the CRC of every whole chunk after the signature; a chunk running past the end stays as it is.
std::vector<std::uint8_t> with_chunk_checksums(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> png(input.begin(), input.end());
  std::size_t at = 8;
  while (png.size() - at >= 12) {
    const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                               std::size_t{png[at + 2]} << 8 | png[at + 3];
    if (length > png.size() - at - 12) {
      break;
    }
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4)));
    std::uint8_t* out = png.data() + at + 8 + length;
    for (int i = 0; i < 4; ++i) {
      out[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    at += 12 + length;
  }
  return png;
}

}  // namespace

void fuzz_initialize() {}

bool fuzz_one(std::span<const std::uint8_t> input) {
  if (codecs::guess_format(input) != codecs::ImageFormat::Png) {
    return false;
  }
  auto picture = raster::open_raster(scratch_file(with_chunk_checksums(input), ".png"));
  if (!picture || !*picture) {
    return false;
  }
  raster::describe_raster_center(**picture);
  return true;
}

}  // namespace corvane::fuzz
