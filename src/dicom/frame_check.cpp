// The RLE segment table and the JPEG marker walk; both look at a frame's first bytes only, in time bounded by
// the frame's length.
#include "dicom/frame_check.h"

#include <cstring>

#include "dicom/bytes.h"

namespace corvane::dicom {

namespace {

constexpr std::size_t rle_header_size = 64;
constexpr std::uint32_t rle_max_segments = 15;

// The restart markers stand alone, without a length.
bool stands_alone(std::uint8_t marker) {
  return marker >= 0xD0 && marker <= 0xD7;
}

// A start of frame of any JPEG process (C0 to CF but DHT, JPG and DAC), or JPEG-LS's SOF55.
bool starts_frame(std::uint8_t marker) {
  return (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
         marker == 0xF7;
}

}  // namespace

Result<void> check_rle_header(std::span<std::uint8_t> frame, std::uint32_t segments) {
  const auto invalid = [] {
    return fail(localized_format("RLE 帧头的段表无效", "Invalid segment table in the RLE frame header"));
  };
  if (frame.size() < rle_header_size) {
    return invalid();
  }
  const std::uint32_t count = read_u32(frame.data());
  if (count < 1 || count > rle_max_segments || count != segments) {
    return invalid();
  }
  std::uint32_t previous = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = read_u32(frame.data() + 4 + 4 * std::size_t{i});
    const bool placed = i == 0 ? offset == rle_header_size : offset > previous;
    if (!placed || offset >= frame.size()) {
      return invalid();
    }
    previous = offset;
  }
  std::memset(frame.data() + 4 + 4 * std::size_t{count}, 0, 4 * std::size_t{rle_max_segments - count});
  return {};
}

Result<void> check_jpeg_markers(std::span<const std::uint8_t> stream) {
  const auto damaged = [] {
    return fail(localized_format("JPEG 码流的标记段损坏", "Damaged marker segments in the JPEG stream"));
  };
  if (stream.size() < 2 || stream[0] != 0xFF || stream[1] != 0xD8) {
    return damaged();
  }
  bool frame_header = false;
  std::size_t at = 2;
  while (true) {
    if (at >= stream.size() || stream[at] != 0xFF) {
      return damaged();
    }
    // Fill bytes may stand before a marker.
    while (at < stream.size() && stream[at] == 0xFF) {
      ++at;
    }
    if (at >= stream.size()) {
      return damaged();
    }
    const std::uint8_t marker = stream[at++];
    if (stands_alone(marker)) {
      continue;
    }
    // A stuffed zero, temporary use (which the toolkit's precision scan never steps over), a reserved
    // marker, a second SOI or the end of the image before any scan.
    if (marker < 0xC0 || marker == 0xD8 || marker == 0xD9 || at + 2 > stream.size()) {
      return damaged();
    }
    const std::size_t length = std::size_t{stream[at]} << 8 | stream[at + 1];
    if (length < 2 || length > stream.size() - at) {
      return damaged();
    }
    if (marker == 0xDA) {
      return frame_header ? Result<void>{} : damaged();
    }
    frame_header = frame_header || starts_frame(marker);
    at += length;
  }
}

}  // namespace corvane::dicom
