// The one way the readers read a local file: positional reads of an open read-only file and its size, with
// every operating-system failure returned as an `Error` holding the system's own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "error.h"

namespace corvane::platform {

class FileReader {
 public:
  // Opens the file read-only and takes its size. Failure: the system's error.
  static Result<FileReader> open(const std::filesystem::path& path);
  // Opens the file read-only only if it is a regular file, without waiting on a pipe or device on the way
  // (a link is followed to what it names). Failure: the system's error, or that it is no regular file.
  static Result<FileReader> open_regular(const std::filesystem::path& path);

  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // The size when the file was opened (0 for files that report none, such as pipes and many /proc files).
  std::uint64_t size() const { return size_; }

  // Reads up to `out.size()` bytes from `offset`; fewer only where the file ends. A failed read, or an
  // offset past what a file position can hold, is an `Error`. Safe to call from several threads at once.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  FileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  static Result<FileReader> open_with(const std::filesystem::path& path, int flags, bool regular_only);

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The text of an operating-system error number.
std::string system_message(int error_number);

}  // namespace corvane::platform
