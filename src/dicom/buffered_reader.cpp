// The DICOM file reader: its own buffer over an unbuffered file stream, seeks inside the buffer free.
#include "dicom/buffered_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "numeric.h"

namespace corvane::dicom {

namespace {

Error os_error(int code) {
  if (code == 0) {
    code = EIO;
  }
  return Error::plain(std::generic_category().message(code));
}

}  // namespace

Error unexpected_end_error() {
  return Error(LocalizedText::localized("DICOM 数据在声明的长度之前结束",
                                        "DICOM data ends before its declared length"));
}

struct DicomFileReader::File {
  std::filebuf buf;
  std::uint64_t raw_position = 0;
  std::optional<std::uint64_t> size;

  bool seek_raw(std::uint64_t offset) {
    if (raw_position == offset) {
      return true;
    }
    const auto to = checked_cast<std::streamoff>(offset);
    if (!to || buf.pubseekpos(std::streampos(*to), std::ios::in) == std::streampos(std::streamoff(-1))) {
      return false;
    }
    raw_position = offset;
    return true;
  }

  std::size_t read_raw(std::uint8_t* out, std::size_t count) {
    const auto got =
        buf.sgetn(reinterpret_cast<char*>(out), checked_cast<std::streamsize>(count).value_or(0));
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
    raw_position += n;
    return n;
  }
};

DicomFileReader::DicomFileReader(std::unique_ptr<File> file) : file_(std::move(file)) {
  buffer_.reserve(dicom_read_buffer_size);
}
DicomFileReader::DicomFileReader(DicomFileReader&&) noexcept = default;
DicomFileReader& DicomFileReader::operator=(DicomFileReader&&) noexcept = default;
DicomFileReader::~DicomFileReader() = default;

Result<DicomFileReader> DicomFileReader::open(const std::filesystem::path& path) {
  auto file = std::make_unique<File>();
  // The reader keeps its own buffer; the stream buffer underneath stays unbuffered.
  file->buf.pubsetbuf(nullptr, 0);
  errno = 0;
  if (file->buf.open(path, std::ios::in | std::ios::binary) == nullptr) {
    return fail(os_error(errno));
  }
  return DicomFileReader(std::move(file));
}

Result<std::size_t> DicomFileReader::read_some(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (position_ >= buffer_offset_ && position_ - buffer_offset_ < buffer_.size()) {
      const std::size_t at = static_cast<std::size_t>(position_ - buffer_offset_);
      const std::size_t n = std::min(buffer_.size() - at, out.size() - done);
      std::memcpy(out.data() + done, buffer_.data() + at, n);
      done += n;
      position_ += n;
      continue;
    }
    if (!file_->seek_raw(position_)) {
      return fail(os_error(errno));
    }
    const std::size_t wanted = out.size() - done;
    if (wanted >= dicom_read_buffer_size) {
      const std::size_t n = file_->read_raw(out.data() + done, wanted);
      done += n;
      position_ += n;
      break;
    }
    buffer_.resize(dicom_read_buffer_size);
    buffer_.resize(file_->read_raw(buffer_.data(), dicom_read_buffer_size));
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
  if (!checked_cast<std::streamoff>(offset)) {
    return fail(os_error(EINVAL));
  }
  position_ = offset;
  return {};
}

Result<std::uint64_t> DicomFileReader::size() {
  if (!file_->size) {
    const auto end = file_->buf.pubseekoff(0, std::ios::end, std::ios::in);
    if (end == std::streampos(std::streamoff(-1))) {
      return fail(os_error(errno));
    }
    file_->raw_position = static_cast<std::uint64_t>(std::streamoff(end));
    file_->size = file_->raw_position;
  }
  return *file_->size;
}

}  // namespace corvane::dicom
