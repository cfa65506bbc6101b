// The stream the toolkit parses: bytes held in memory (a preamble, a made-up or repaired start), the file
// from an offset, and an inflated data set; every declared length checked against the bytes left, and the
// element headers walked before the parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dicom/buffered_reader.h"
#include "error.h"

class DcmFileFormat;

namespace corvane::dicom {

// Bytes before the magic "DICM" of a stream the toolkit reads.
inline constexpr std::size_t preamble_size = 128;

// What the toolkit is handed: `prefix` from memory, then the file from `file_start`, at most `file_limit`
// bytes of it, then `inflated` from memory. Shared with the factories of values whose reading is deferred.
struct StreamLayout {
  std::filesystem::path path;
  std::vector<std::uint8_t> prefix;
  std::uint64_t file_start = 0;
  std::uint64_t file_limit = UINT64_MAX;
  std::vector<std::uint8_t> inflated;
};

// Parses a layout whose bytes start with a 128-byte preamble and "DICM": header only, up to the first
// top-level element at or above (7FE0,0008), or whole with every value in memory.
Result<std::unique_ptr<DcmFileFormat>> read_layout(std::shared_ptr<const StreamLayout> layout,
                                                   DicomFileReader reader, bool header_only);

// A file meta group as the toolkit reads it from a file whose magic stands at `magic_offset`.
struct FileMetaGroup {
  // Transfer Syntax UID without trailing white space and NULs.
  std::string transfer_syntax;
  // The file offset just past the group.
  std::uint64_t end = 0;
};
// Reads at most `limit` bytes from the magic on; none when the toolkit cannot read a group with a Transfer
// Syntax UID there.
std::optional<FileMetaGroup> read_file_meta_group(DicomFileReader& reader, std::uint64_t magic_offset,
                                                  std::uint64_t limit);

// The most bytes a deflated data set may inflate to (384 MiB), the budget of one object held in memory.
inline constexpr std::uint64_t inflated_data_set_limit = 402653184;

// Compressed bytes on demand: fills the span and returns how many it gave, 0 at the end.
using ByteSource = std::function<Result<std::size_t>(std::span<std::uint8_t>)>;

// Shown the bytes inflated so far each time more come (`complete` once no more will): their length that
// makes the whole data set once it is known, which ends the inflation there, or none to go on. Its failure
// ends the inflation.
using InflateCheck = std::function<Result<std::optional<std::uint64_t>>(
    std::span<const std::uint8_t> inflated, bool complete)>;

// Inflates the raw deflate stream of a deflated data set. Bytes after the stream's end are ignored and a
// stream cut short gives what it holds. More than `limit` bytes fail with "DICOM
// 数据集解压后超出单对象读取预算" / "Inflated DICOM data set exceeds the size limit for a single object",
// damaged data with "无法解压 DICOM 数据集" / "Couldn’t inflate the DICOM data set" over the inflater's own
// text.
Result<std::vector<std::uint8_t>> inflate_data_set(const ByteSource& source, std::uint64_t limit,
                                                   const InflateCheck& check = {});

}  // namespace corvane::dicom
