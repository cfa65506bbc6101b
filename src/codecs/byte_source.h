// The bytes a decoder reads: a borrowed span in memory, or a file read through an 8192-byte buffer.
// Reads never throw and never longjmp, so C decoder callbacks can call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error.h"
#include "platform/file_reader.h"

namespace corvane::codecs {

inline constexpr std::size_t kReadBufferSize = 8192;

class ByteSource {
 public:
  // Borrows `bytes`: they must outlive the source and every decoder made over it.
  static ByteSource memory(std::span<const std::uint8_t> bytes);
  // Opens the file read-only and takes its size. Failure: the system error.
  static Result<ByteSource> open_file(const std::filesystem::path& path);

  ByteSource(ByteSource&&) noexcept = default;
  ByteSource& operator=(ByteSource&&) noexcept = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // The total size: the span's length, or the file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // The whole content when it is held in memory.
  std::optional<std::span<const std::uint8_t>> in_memory() const;

  // Up to `count` of the next bytes without consuming them (fewer only at the end or on a read failure).
  // `count` is at most kReadBufferSize.
  std::span<const std::uint8_t> peek(std::size_t count);
  // The next run of bytes, consumed: the rest of a span, or one buffer of a file. Empty at the end or on a
  // read failure. The run stays valid until the next call on the source.
  std::span<const std::uint8_t> next_chunk();
  // Copies up to `count` bytes into `out`; fewer only at the end or on a read failure.
  std::size_t read(std::uint8_t* out, std::size_t count);
  // The whole remaining content; fails with the memory-limit error, before reading anything, when the
  // source's size exceeds `limit`.
  Result<std::vector<std::uint8_t>> read_rest(std::uint64_t limit);
  // The whole content in memory, for decoders that need it at once: a memory source's own bytes, else the
  // rest of the file read under `limit`. `data` views `owned` when the bytes had to be read (moving `owned`
  // keeps the view valid).
  struct HeldBytes {
    std::vector<std::uint8_t> owned;
    std::span<const std::uint8_t> data;
  };
  Result<HeldBytes> hold_whole(std::uint64_t limit);

  // The system error of the last failed read, if any.
  const std::optional<std::string>& read_error() const { return read_error_; }
  Error take_read_error() const;

 private:
  ByteSource() = default;
  bool fill(std::size_t wanted);

  std::span<const std::uint8_t> memory_;
  std::optional<platform::FileReader> file_;
  // The file offset of the byte after the buffered ones.
  std::uint64_t file_position_ = 0;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_start_ = 0;
  std::size_t buffer_end_ = 0;
  std::optional<std::string> read_error_;
};

// "Memory limit exceeded: {} bytes needed, {} allowed": the codecs' answer to anything over a limit.
Error memory_limit_error(std::uint64_t needed, std::uint64_t limit);

}  // namespace corvane::codecs
