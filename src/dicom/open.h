// The one way a DICOM file is opened, header only or whole: Part 10 files with or without preamble, bare file
// meta groups, bare data sets with a made-up meta group, and legacy files whose element headers carry the VR
// bytes 00 00 repaired in memory up to Pixel Data; deflated data sets inflated in memory. Files never change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "error.h"

class DcmFileFormat;

namespace corvane::dicom {

// Size of the read buffer of a DICOM file.
inline constexpr std::size_t dicom_read_buffer_size = 8192;
// The repair window: elements must start below it and skipped values end at or below it.
inline constexpr std::uint64_t repair_window = 16777216;

// A file opened for reading with an 8192-byte buffer; seeks inside the buffer cost nothing.
class DicomFileReader {
 public:
  static Result<DicomFileReader> open(const std::filesystem::path& path);

  DicomFileReader(DicomFileReader&&) noexcept;
  DicomFileReader& operator=(DicomFileReader&&) noexcept;
  ~DicomFileReader();

  // Reads until `out` is full or the file ends; returns the number of bytes read.
  Result<std::size_t> read_some(std::span<std::uint8_t> out);
  // Reads exactly `out.size()` bytes; the end of the file first is `unexpected_end_error`.
  Result<void> read_exact(std::span<std::uint8_t> out);
  Result<void> seek(std::uint64_t offset);
  // Size of the file in bytes; the reading position is unchanged.
  Result<std::uint64_t> size();
  std::uint64_t position() const { return position_; }

 private:
  struct File;
  explicit DicomFileReader(std::unique_ptr<File> file);
  std::unique_ptr<File> file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_offset_ = 0;
  std::uint64_t position_ = 0;
};

// "DICOM 数据在声明的长度之前结束" / "DICOM data ends before its declared length": the file ends inside a
// header or a value.
Error unexpected_end_error();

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

// Rewrites the element headers whose VR bytes are 00 00 in an Explicit VR Little Endian Part 10 file whose
// magic "DICM" stands at `magic_offset` (0 or 128). Problems met before any such header only mean that no
// repair applies; after one, the walk's failure is returned.
Result<RepairOutcome> repair_legacy_dicom(DicomFileReader& reader, std::uint64_t magic_offset);

// "DICOM 元数据兼容读取失败" / "Couldn’t recover the legacy DICOM header" over a failed repair.
Result<RepairOutcome> legacy_header_context(Result<RepairOutcome>&& result);

enum class SkipOutcome { skipped, refused };
// Moves the reader past a value of `length` bytes; refused (reader unmoved) unless the length is even and the
// value ends at or before both the file size and the repair window.
Result<SkipOutcome> skip_dicom_value(DicomFileReader& reader, std::uint32_t length, std::uint64_t file_size);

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

// The toolkit's object: file meta group and data set. Without `header_only` everything, Pixel Data included,
// is held in memory; with it the data set ends before the first top-level element at or above (7FE0,0008).
// A deflated data set is inflated whole, up to `inflated_data_set_limit`, before it is parsed. Every declared
// value length is checked against the bytes left before memory is committed for it.
Result<std::unique_ptr<DcmFileFormat>> open_dicom_with_recovery(const std::filesystem::path& path,
                                                                bool header_only);

}  // namespace corvane::dicom
