// Checks of a compressed frame's own structure before the toolkit's decoders see it: the RLE header's
// segment table, made safe in place, and the marker segments of a JPEG or JPEG-LS stream up to its scan.
#pragma once

#include <cstdint>
#include <span>

#include "error.h"

namespace corvane::dicom {

// The 64-byte RLE header at the start of a joined frame: between 1 and 15 segments, exactly `segments`, whose
// offsets start at 64, increase and lie inside the frame. Entries past the segment count carry no meaning and
// are set to zero, so the decoder never follows them. Fails with "RLE 帧头的段表无效" / "Invalid segment
// table in the RLE frame header".
Result<void> check_rle_header(std::span<std::uint8_t> frame, std::uint32_t segments);

// Walks a JPEG (or JPEG-LS) stream from its SOI over every marker segment, each length at least 2 and inside
// the stream, through a frame header up to the first start of scan; fill bytes and restart markers may stand
// between segments, no other marker without a length. Fails with "JPEG 码流的标记段损坏" /
// "Damaged marker segments in the JPEG stream".
Result<void> check_jpeg_markers(std::span<const std::uint8_t> stream);

}  // namespace corvane::dicom
