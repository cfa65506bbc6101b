// The TIFF decoder as the pyramid reader sees it: libtiff over a buffered file stream whose header can be
// patched so that decoding starts at any directory, with its messages kept per handle and its limits set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/file_reader.h"

struct tiff;

namespace corvane::wsi {

inline constexpr std::size_t kTiffStreamBufferSize = 8192;
// libtiff's single-allocation limit, and ours for the buffer a chunk is decoded into.
inline constexpr std::uint64_t kTiffDecodingBufferLimit = 134217728;
// The largest tag value we take from a directory (ICC profile, SubIFD list, colour map).
inline constexpr std::uint64_t kTiffTagValueLimit = 16777216;

// The file behind an 8192-byte read buffer; bytes below the patch's length read as the patch's bytes.
class PatchedFileStream {
 public:
  static Result<PatchedFileStream> open(const std::filesystem::path& path);

  PatchedFileStream(PatchedFileStream&&) noexcept = default;
  PatchedFileStream& operator=(PatchedFileStream&&) noexcept = default;

  // Replaces the header's first-directory offset by `directory` and returns to position 0.
  Result<void> patch_first_directory(std::uint64_t directory);
  // Reads up to buffer.size() bytes from the current position; 0 at the end of the file.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);
  // Moves to a file position, dropping the buffered bytes.
  Result<std::uint64_t> seek(std::uint64_t position);
  // The position of the next byte that `read` returns.
  std::uint64_t position() const { return file_position_ - (filled_ - consumed_); }
  std::uint64_t size() const { return size_; }
  std::span<const std::uint8_t> patch() const { return patch_; }

 private:
  explicit PatchedFileStream(platform::FileReader file) : file_(std::move(file)) {}
  Result<std::size_t> read_file(std::span<std::uint8_t> out);
  Result<void> read_exact(std::span<std::uint8_t> out);

  std::vector<std::uint8_t> patch_;
  platform::FileReader file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t consumed_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t file_position_ = 0;
  std::uint64_t size_ = 0;
};

Result<std::size_t> patched_stream_read(PatchedFileStream& stream, std::span<std::uint8_t> buffer);

// libtiff opened read-only over a PatchedFileStream. libtiff's errors and warnings go to this handle only;
// a failed call turns the errors it left into an `Error`.
class TiffDecoder {
 public:
  TiffDecoder(TiffDecoder&&) noexcept;
  TiffDecoder& operator=(TiffDecoder&&) noexcept;
  ~TiffDecoder();

  tiff* handle() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  // The file offset of the current directory.
  std::optional<std::uint64_t> directory_offset() const;
  bool has_next_directory() const;
  Result<void> next_directory();
  Result<void> first_directory();

  // Forgets the messages libtiff left so far.
  void clear_messages();
  // The errors libtiff reported since the last clear, else its warnings, else `fallback`.
  Error failure(std::string_view fallback);

  struct State;

 private:
  explicit TiffDecoder(std::unique_ptr<State> state);
  void after_directory_change();
  friend Result<TiffDecoder> open_tiff_decoder(const std::filesystem::path&, std::optional<std::uint64_t>);
  std::unique_ptr<State> state_;
};

// The tag-value limit on a value of `bytes` bytes read from a directory.
Result<void> check_tiff_tag_value(const char* tag, std::uint64_t bytes);

// A decoder whose first directory is the file's, or the one at offset `directory`.
Result<TiffDecoder> open_tiff_decoder(const std::filesystem::path& path,
                                      std::optional<std::uint64_t> directory);

}  // namespace corvane::wsi
