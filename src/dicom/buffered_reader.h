// The buffered reader every DICOM file is read through: recognition of the first bytes, the legacy repair
// walk and the toolkit's parse share one 8192-byte buffer over the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "error.h"
#include "platform/file_reader.h"

namespace corvane::dicom {

// Size of the read buffer of a DICOM file.
inline constexpr std::size_t dicom_read_buffer_size = 8192;

// A file opened for reading with an 8192-byte buffer over the platform's file reader; seeks inside the
// buffer cost nothing, and every failed read is an `Error` with the system's message.
class DicomFileReader {
 public:
  static Result<DicomFileReader> open(const std::filesystem::path& path);

  // Reads until `out` is full or the file ends; returns the number of bytes read.
  Result<std::size_t> read_some(std::span<std::uint8_t> out);
  // Reads exactly `out.size()` bytes; the end of the file first is `unexpected_end_error`.
  Result<void> read_exact(std::span<std::uint8_t> out);
  Result<void> seek(std::uint64_t offset);
  // Size of the file in bytes when it was opened.
  std::uint64_t size() const { return file_.size(); }
  std::uint64_t position() const { return position_; }

 private:
  explicit DicomFileReader(platform::FileReader file);
  platform::FileReader file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_offset_ = 0;
  std::uint64_t position_ = 0;
};

// "DICOM 数据在声明的长度之前结束" / "DICOM data ends before its declared length": the file ends inside a
// header or a value.
Error unexpected_end_error();

}  // namespace corvane::dicom
