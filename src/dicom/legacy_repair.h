// The legacy header repair: element headers whose VR bytes are 00 00 in an Explicit VR Little Endian DICOM
// file, rewritten in an in-memory copy of the file up to Pixel Data before the toolkit parses it.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "dicom/buffered_reader.h"
#include "error.h"

namespace corvane::dicom {

// The repair window: elements must start below it and skipped values end at or below it.
inline constexpr std::uint64_t repair_window = 16777216;

// One change of the file's bytes in the in-memory copy: [start, end) is replaced by `replacement`.
struct RepairEdit {
  std::vector<std::uint8_t> replacement;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The file needs no repair; the caller seeks back to offset 0 and reads it unchanged.
struct RepairNotNeeded {};
// The file from offset 0 up to, not including, the top-level Pixel Data element, with every edit applied. The
// reader stands at the Pixel Data element.
struct RepairedBytes {
  std::vector<std::uint8_t> bytes;
};
using RepairOutcome = std::variant<RepairNotNeeded, RepairedBytes>;

// Rewrites the element headers whose VR bytes are 00 00 in an Explicit VR Little Endian DICOM file whose
// magic "DICM" stands at `magic_offset` (0 or 128), where a top-level element outside groups 0000-0002 is
// private or has one short VR in the dictionary; other VR bytes, zero VRs elsewhere included, are read past
// as the toolkit reads them. Problems met before the first rewritten header only mean that no repair
// applies; after one, the walk's failure is returned.
Result<RepairOutcome> repair_legacy_dicom(DicomFileReader& reader, std::uint64_t magic_offset);

// "DICOM 元数据兼容读取失败" / "Couldn’t recover the legacy DICOM header" over a failed repair.
Result<RepairOutcome> legacy_header_context(Result<RepairOutcome>&& result);

enum class SkipOutcome { skipped, refused };
// Moves the reader past a value of `length` bytes; refused (reader unmoved) unless the length is even and the
// value ends at or before both the file size and the repair window.
Result<SkipOutcome> skip_dicom_value(DicomFileReader& reader, std::uint32_t length, std::uint64_t file_size);

}  // namespace corvane::dicom
