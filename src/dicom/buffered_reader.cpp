// The DICOM file reader: its own buffer over positional reads of the file, seeks inside the buffer free.
#include "dicom/buffered_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace corvane::dicom {

// Sequential reading over positional file reads. read_some serves bytes from the buffer window,
// refills it on a miss, and sends large requests directly to the file; read_exact turns a short
// count into this error. seek only moves position_, and the next read decides whether the buffer
// still covers it.
Error unexpected_end_error() {
  return Error(LocalizedText::localized("DICOM 数据在声明的长度之前结束",
                                        "DICOM data ends before its declared length"));
}

DicomFileReader::DicomFileReader(platform::FileReader file) : file_(std::move(file)) {
  buffer_.reserve(dicom_read_buffer_size);
}

Result<DicomFileReader> DicomFileReader::open(const std::filesystem::path& path) {
  auto file = platform::FileReader::open(path);
  if (!file) {
    return std::unexpected(std::move(file.error()));
  }
  return DicomFileReader(*std::move(file));
}

Result<std::size_t> DicomFileReader::read_some(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Testing the lower bound first keeps the unsigned subtraction from wrapping. With the buffer
    // at 8192 holding 8192 bytes, position 10000 gives index 1808 and up to 6384 bytes.
    if (position_ >= buffer_offset_ && position_ - buffer_offset_ < buffer_.size()) {
      const std::size_t at = static_cast<std::size_t>(position_ - buffer_offset_);
      const std::size_t n = std::min(buffer_.size() - at, out.size() - done);
      std::memcpy(out.data() + done, buffer_.data() + at, n);
      done += n;
      position_ += n;
      continue;
    }
    const std::size_t wanted = out.size() - done;
    // A remainder at least as large as the buffer skips it, saving a copy. The buffer keeps its
    // old contents and offset, which still match each other.
    if (wanted >= dicom_read_buffer_size) {
      auto n = file_.read_at(position_, out.subspan(done));
      if (!n) {
        return std::unexpected(std::move(n.error()));
      }
      done += *n;
      position_ += *n;
      break;
    }
    buffer_.resize(dicom_read_buffer_size);
    auto n = file_.read_at(position_, buffer_);
    if (!n) {
      // The resize above may have left bytes that did not come from the file at this offset;
      // clearing stops later reads from serving them.
      buffer_.clear();
      return std::unexpected(std::move(n.error()));
    }
    // Shrinking to the count actually read keeps the window check honest near the end of the file;
    // an empty result means the end.
    buffer_.resize(*n);
    buffer_offset_ = position_;
    if (buffer_.empty()) {
      break;
    }
  }
  return done;
}

Result<void> DicomFileReader::read_exact(std::span<std::uint8_t> out) {
  auto n = read_some(out);
  if (!n) {
    return std::unexpected(std::move(n.error()));
  }
  if (*n != out.size()) {
    return fail(unexpected_end_error());
  }
  return {};
}

Result<void> DicomFileReader::seek(std::uint64_t offset) {
  // No range check: an offset past the end shows up as a short count on the next read.
  position_ = offset;
  return {};
}

}  // namespace corvane::dicom
