// Positional file reads with POSIX calls: no stream state and no exceptions, so readers and C decoder
// callbacks can call them directly; other processes may write or remove the file meanwhile.
#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

namespace corvane::platform {

std::string system_message(int error_number) {
  return std::system_category().message(error_number);
}

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
  // `O_CLOEXEC` keeps the descriptor from leaking into programs this process starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return fail(Error::plain(system_message(errno)));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first because `close` may overwrite `errno`.
    const int error_number = errno;
    ::close(fd);
    return fail(Error::plain(system_message(error_number)));
  }
  const std::uint64_t size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return FileReader(fd, size);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed exactly
// once.
FileReader::FileReader(FileReader&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

FileReader::~FileReader() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

// `pread` takes its own offset and leaves the shared file position alone, so concurrent calls do
// not disturb each other.
Result<std::size_t> FileReader::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  constexpr auto kLastPosition = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  std::size_t done = 0;
  while (done < out.size()) {
    // Compared by subtraction because `offset + done` could wrap around; it also keeps the cast to
    // `off_t` from overflowing.
    if (offset > kLastPosition - done) {
      return fail(Error::plain(system_message(EOVERFLOW)));
    }
    // One call may deliver less than asked, so the loop requests the remainder.
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // A signal interrupted the call before any data arrived; the same range is tried again.
      if (errno == EINTR) {
        continue;
      }
      return fail(Error::plain(system_message(errno)));
    }
    // Zero means end of file: 100 bytes asked at offset 950 of a 1000-byte file return 50.
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace corvane::platform
