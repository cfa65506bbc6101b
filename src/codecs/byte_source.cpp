// Memory and buffered-file byte sources. The file is read with positional reads of the platform's file
// reader, so no stream state or exception is involved; other processes may write or remove the file
// meanwhile.
#include "codecs/byte_source.h"

#include <algorithm>
#include <cstring>

namespace corvane::codecs {

// Hands out bytes in order from a span or from a file, and `file_` being set decides which. For a
// span, `memory_` is the unread rest. For a file, the unread bytes lie between `buffer_start_` and
// `buffer_end_`, and fill() tops them up for the reading methods. A failed read looks like the end
// of the data to the caller, who has to consult read_error() to tell them apart.
ByteSource ByteSource::memory(std::span<const std::uint8_t> bytes) {
  ByteSource source;
  source.memory_ = bytes;
  source.size_ = bytes.size();
  return source;
}

Result<ByteSource> ByteSource::open_file(const std::filesystem::path& path) {
  auto file = platform::FileReader::open(path);
  if (!file) {
    return fail(std::move(file.error()));
  }
  ByteSource source;
  source.size_ = file->size();
  source.file_ = std::move(*file);
  source.buffer_.resize(kReadBufferSize);
  return source;
}

std::optional<std::span<const std::uint8_t>> ByteSource::in_memory() const {
  if (file_) {
    return std::nullopt;
  }
  // Reads shorten `memory_`, so after some consumption this is the remaining part only.
  return memory_;
}

// Makes at least `wanted` buffered bytes available when the file has them; false at the end or on failure.
bool ByteSource::fill(std::size_t wanted) {
  if (buffer_end_ - buffer_start_ >= wanted) {
    return true;
  }
  // A read error is final: later calls still serve what is buffered but never try the file again.
  if (read_error_) {
    return false;
  }
  // Moves the unread bytes to the front to make room behind them, which invalidates spans handed
  // out earlier. With start 8000 and end 8192, 192 bytes move and 8000 become free. The ranges may
  // overlap, hence memmove.
  std::memmove(buffer_.data(), buffer_.data() + buffer_start_, buffer_end_ - buffer_start_);
  buffer_end_ -= buffer_start_;
  buffer_start_ = 0;
  while (buffer_end_ < wanted) {
    auto got = file_->read_at(file_position_, std::span(buffer_).subspan(buffer_end_));
    if (!got) {
      read_error_ = got.error().long_form();
      return false;
    }
    // Zero bytes means the end of the file. What was buffered so far stays available.
    if (*got == 0) {
      return false;
    }
    buffer_end_ += *got;
    file_position_ += *got;
  }
  return true;
}

std::span<const std::uint8_t> ByteSource::peek(std::size_t count) {
  if (!file_) {
    return memory_.first(std::min(count, memory_.size()));
  }
  // fill() cannot hold more than the buffer, so a larger request is cut down. Its result can be
  // ignored because the span is sized by what is really there.
  count = std::min(count, buffer_.size());
  fill(count);
  return std::span<const std::uint8_t>(buffer_.data() + buffer_start_,
                                       std::min(count, buffer_end_ - buffer_start_));
}

std::span<const std::uint8_t> ByteSource::next_chunk() {
  if (!file_) {
    return std::exchange(memory_, std::span<const std::uint8_t>());
  }
  fill(1);
  const std::span<const std::uint8_t> run(buffer_.data() + buffer_start_, buffer_end_ - buffer_start_);
  // Only the positions are reset; the bytes stay in place, so `run` is readable until the next
  // fill.
  buffer_start_ = buffer_end_ = 0;
  return run;
}

std::size_t ByteSource::read(std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  if (!file_) {
    done = std::min(count, memory_.size());
    std::copy_n(memory_.data(), done, out);
    memory_ = memory_.subspan(done);
    return done;
  }
  while (done < count) {
    // Refills only once the buffer is used up. A read of 10000 bytes from a long file can take
    // 8192 and then 1808.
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
  // Must follow the move, since `held.owned` has no bytes to view before it.
  held.data = held.owned;
  return held;
}

Result<std::vector<std::uint8_t>> ByteSource::read_rest(std::uint64_t limit) {
  // Compares the total size, even when part of the source has already been consumed.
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
    // Cuts the last run at the recorded size: with 10000 recorded and 8192 taken, only 1808 bytes
    // of the next run are kept.
    const std::size_t take = std::min<std::uint64_t>(run.size(), size_ - bytes.size());
    bytes.insert(bytes.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take));
  }
  // An empty run also ends the loop on a failure, so the two are separated here. A file that has
  // become shorter gives fewer bytes and no error.
  if (read_error_) {
    return fail(take_read_error());
  }
  return bytes;
}

Error ByteSource::take_read_error() const {
  // The stored error is copied, not cleared, so it can be asked for again.
  return Error::plain(read_error_.value_or("read failed"));
}

Error memory_limit_error(std::uint64_t needed, std::uint64_t limit) {
  return localized_error("内存超出上限：需要 {} 字节，允许 {} 字节",
                         "Memory limit exceeded: {} bytes needed, {} allowed", needed, limit);
}

}  // namespace corvane::codecs
