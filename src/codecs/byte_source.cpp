// Memory and buffered-file byte sources. The file is read with POSIX calls so that no stream state or
// exception is involved; other processes may read, write or remove the file meanwhile.
#include "codecs/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace corvane::codecs {

namespace {

std::string system_message(int code) {
  return std::system_category().message(code);
}

}  // namespace

ByteSource ByteSource::memory(std::span<const std::uint8_t> bytes) {
  ByteSource source;
  source.memory_ = bytes;
  source.size_ = bytes.size();
  return source;
}

Result<ByteSource> ByteSource::open_file(const std::filesystem::path& path) {
  ByteSource source;
  source.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source.fd_ < 0) {
    return fail(Error::plain(system_message(errno)));
  }
  struct stat info {};
  if (::fstat(source.fd_, &info) != 0) {
    return fail(Error::plain(system_message(errno)));
  }
  source.size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  source.buffer_.resize(kReadBufferSize);
  return source;
}

ByteSource::ByteSource(ByteSource&& other) noexcept
    : memory_(other.memory_),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      buffer_(std::move(other.buffer_)),
      buffer_start_(other.buffer_start_),
      buffer_end_(other.buffer_end_),
      read_error_(std::move(other.read_error_)) {}

ByteSource& ByteSource::operator=(ByteSource&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    memory_ = other.memory_;
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    buffer_ = std::move(other.buffer_);
    buffer_start_ = other.buffer_start_;
    buffer_end_ = other.buffer_end_;
    read_error_ = std::move(other.read_error_);
  }
  return *this;
}

ByteSource::~ByteSource() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::optional<std::span<const std::uint8_t>> ByteSource::in_memory() const {
  if (fd_ >= 0) {
    return std::nullopt;
  }
  return memory_;
}

// Makes at least `wanted` buffered bytes available when the file has them; false at the end or on failure.
bool ByteSource::fill(std::size_t wanted) {
  if (buffer_end_ - buffer_start_ >= wanted) {
    return true;
  }
  if (read_error_) {
    return false;
  }
  std::memmove(buffer_.data(), buffer_.data() + buffer_start_, buffer_end_ - buffer_start_);
  buffer_end_ -= buffer_start_;
  buffer_start_ = 0;
  while (buffer_end_ < wanted) {
    const ssize_t got = ::read(fd_, buffer_.data() + buffer_end_, buffer_.size() - buffer_end_);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      read_error_ = system_message(errno);
      return false;
    }
    if (got == 0) {
      return false;
    }
    buffer_end_ += static_cast<std::size_t>(got);
  }
  return true;
}

std::span<const std::uint8_t> ByteSource::peek(std::size_t count) {
  if (fd_ < 0) {
    return memory_.first(std::min(count, memory_.size()));
  }
  count = std::min(count, buffer_.size());
  fill(count);
  return std::span<const std::uint8_t>(buffer_.data() + buffer_start_,
                                       std::min(count, buffer_end_ - buffer_start_));
}

std::span<const std::uint8_t> ByteSource::next_chunk() {
  if (fd_ < 0) {
    return std::exchange(memory_, std::span<const std::uint8_t>());
  }
  fill(1);
  const std::span<const std::uint8_t> run(buffer_.data() + buffer_start_, buffer_end_ - buffer_start_);
  buffer_start_ = buffer_end_ = 0;
  return run;
}

std::size_t ByteSource::read(std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  if (fd_ < 0) {
    done = std::min(count, memory_.size());
    std::memcpy(out, memory_.data(), done);
    memory_ = memory_.subspan(done);
    return done;
  }
  while (done < count) {
    if (buffer_start_ == buffer_end_ && !fill(1)) {
      break;
    }
    const std::size_t take = std::min(count - done, buffer_end_ - buffer_start_);
    std::memcpy(out + done, buffer_.data() + buffer_start_, take);
    buffer_start_ += take;
    done += take;
  }
  return done;
}

Result<ByteSource::HeldBytes> ByteSource::hold_whole(std::uint64_t limit) {
  HeldBytes held;
  if (const auto memory = in_memory()) {
    held.data = *memory;
    return held;
  }
  auto whole = read_rest(limit);
  if (!whole) {
    return fail(std::move(whole.error()));
  }
  held.owned = std::move(*whole);
  held.data = held.owned;
  return held;
}

Result<std::vector<std::uint8_t>> ByteSource::read_rest(std::uint64_t limit) {
  if (size_ > limit) {
    return fail(memory_limit_error(size_, limit));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size_));
  // The file may grow after its size was taken; what lies past the size (and the limit) is not read.
  while (bytes.size() < size_) {
    const std::span<const std::uint8_t> run = next_chunk();
    if (run.empty()) {
      break;
    }
    const std::size_t take = std::min<std::uint64_t>(run.size(), size_ - bytes.size());
    bytes.insert(bytes.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take));
  }
  if (read_error_) {
    return fail(take_read_error());
  }
  return bytes;
}

Error ByteSource::take_read_error() const {
  return Error::plain(read_error_.value_or("read failed"));
}

Error memory_limit_error(std::uint64_t needed, std::uint64_t limit) {
  return Error::plain(fmt::format("Memory limit exceeded: {} bytes needed, {} allowed", needed, limit));
}

}  // namespace corvane::codecs
