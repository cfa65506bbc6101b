// The patched file stream and the libtiff handle over it: client procedures, per-handle message capture,
// the allocation limit, and JPEG colour conversion to RGB after every change of directory.
#include "wsi/tiff_decoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "numeric.h"
#include "paths.h"

namespace corvane::wsi {

// Serves a TIFF file to libtiff through a buffered stream that can overlay the file's first bytes
// in memory. Opening builds the stream, optionally patches the header so that a chosen directory
// becomes the first, and then hands libtiff callbacks that receive a pointer to the shared state.
// Those callbacks move bytes out of the stream and collect messages in the state, where a failing
// directory call turns them into one error and clears them. Patching has to come before libtiff
// opens the handle, because libtiff takes the first directory's offset from the header it reads
// then.
Result<PatchedFileStream> PatchedFileStream::open(const std::filesystem::path& path) {
  auto file = platform::FileReader::open(path);
  if (!file) {
    return fail(std::move(file.error()));
  }
  PatchedFileStream stream(std::move(*file));
  stream.size_ = stream.file_.size();
  stream.buffer_.resize(kTiffStreamBufferSize);
  return stream;
}

// Advances file_position_ by the bytes actually read. While buffered bytes remain unread, it
// therefore lies ahead of what callers have consumed.
Result<std::size_t> PatchedFileStream::read_file(std::span<std::uint8_t> out) {
  auto got = file_.read_at(file_position_, out);
  if (!got) {
    return fail(std::move(got.error()));
  }
  file_position_ += *got;
  return *got;
}

// May return fewer bytes than asked, since one call is served from the buffer or from the file but
// not from both. With 10 bytes left in the buffer, a request for 100 returns 10.
Result<std::size_t> PatchedFileStream::read(std::span<std::uint8_t> out) {
  // Taken before any bytes move, because the overlay below needs the offset at which this read
  // began.
  const std::uint64_t start = position();
  std::size_t n = 0;
  if (consumed_ == filled_ && out.size() >= buffer_.size()) {
    // Nothing buffered and a large request: read it directly.
    auto got = read_file(out);
    if (!got) {
      return fail(std::move(got.error()));
    }
    n = *got;
  } else {
    if (consumed_ == filled_) {
      auto got = read_file(buffer_);
      if (!got) {
        return fail(std::move(got.error()));
      }
      consumed_ = 0;
      filled_ = *got;
    }
    n = std::min(out.size(), filled_ - consumed_);
    std::memcpy(out.data(), buffer_.data() + consumed_, n);
    consumed_ += n;
  }
  // Replaces whatever part of the result overlaps the patch; the file itself is untouched. With an
  // 8-byte patch, a read of 100 bytes starting at 6 gets its first 2 bytes from the patch and the
  // rest from the file.
  if (start < patch_.size()) {
    const std::size_t offset = static_cast<std::size_t>(start);
    std::memcpy(out.data(), patch_.data() + offset, std::min(n, patch_.size() - offset));
  }
  return n;
}

Result<std::size_t> patched_stream_read(PatchedFileStream& stream, std::span<std::uint8_t> buffer) {
  return stream.read(buffer);
}

// Drops the buffer, whose bytes belong to the old offset. Positions that do not fit a signed
// 64-bit integer are refused with EINVAL; one past the end of the file is not checked here.
Result<std::uint64_t> PatchedFileStream::seek(std::uint64_t position) {
  consumed_ = 0;
  filled_ = 0;
  if (!checked_cast<std::int64_t>(position)) {
    return fail(Error::plain(platform::system_message(EINVAL)));
  }
  file_position_ = position;
  return position;
}

// Repeats short reads until the span is full. A read of 0 bytes before that is an error, while an
// empty span succeeds without reading.
Result<void> PatchedFileStream::read_exact(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    auto got = read(out.subspan(done));
    if (!got) {
      return fail(std::move(got.error()));
    }
    if (*got == 0) {
      return fail(Error::plain("failed to fill whole buffer"));
    }
    done += *got;
  }
  return {};
}

// Expects the stream at offset 0. The patch is the original start of the header followed by the
// new directory offset: 4 + 4 bytes for classic TIFF, 8 + 8 for BigTIFF.
Result<void> PatchedFileStream::patch_first_directory(std::uint64_t directory) {
  std::vector<std::uint8_t> patch(4);
  if (auto read = read_exact(patch); !read) {
    return read;
  }
  // Anything but "II" is taken as big-endian; the signature is not validated here.
  const bool little = patch[0] == 'I' && patch[1] == 'I';
  const std::uint16_t version = little ? static_cast<std::uint16_t>(patch[2] | patch[3] << 8)
                                       : static_cast<std::uint16_t>(patch[2] << 8 | patch[3]);
  std::size_t offset_bytes = 4;
  // 43 marks BigTIFF, whose offset is 64 bits wide and follows an 8-byte start. In the classic
  // layout the offset has 32 bits, so a larger directory offset cannot be written and is refused.
  if (version == 43) {
    patch.resize(8);
    if (auto read = read_exact(std::span(patch).subspan(4)); !read) {
      return read;
    }
    offset_bytes = 8;
  } else if (!checked_cast<std::uint32_t>(directory)) {
    return fail(Error::plain("out of range integral type conversion attempted"));
  }
  // Writes the offset in the file's own byte order. For 0x1234 in a classic file, this appends 34
  // 12 00 00 when little-endian and 00 00 12 34 when big-endian.
  for (std::size_t i = 0; i < offset_bytes; ++i) {
    const std::size_t shift = 8 * (little ? i : offset_bytes - 1 - i);
    patch.push_back(static_cast<std::uint8_t>(directory >> shift));
  }
  // Rewinds so that the next reader starts at the header. The patch is installed only after this
  // succeeds, so a failure leaves the stream without an overlay.
  if (auto moved = seek(0); !moved) {
    return fail(std::move(moved.error()));
  }
  patch_ = std::move(patch);
  return {};
}

// libtiff keeps the raw address of this object for its callbacks, so it lives on the heap and must
// not move while the handle is open.
struct TiffDecoder::State {
  explicit State(PatchedFileStream s) : stream(std::move(s)) {}
  // Closes the handle in the destructor body, while the stream and message lists that callbacks
  // use still exist.
  ~State() {
    if (tif != nullptr) {
      TIFFClose(tif);
    }
  }
  PatchedFileStream stream;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  TIFF* tif = nullptr;

  // A failing call may report many messages; the first few say what went wrong.
  static void record(std::vector<std::string>& list, const char* module, const char* text) {
    if (list.size() < 8) {
      list.push_back(module != nullptr && *module != '\0' ? fmt::format("{}: {}", module, text) : text);
    }
  }
  void record(const char* module, const char* text) { record(errors, module, text); }
};

namespace {

using State = TiffDecoder::State;

// These handlers are process-wide, so they are switched off once; messages reach the per-handle
// handlers instead.
void silence_global_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// Text beyond 1023 characters is cut off. The non-zero return tells libtiff the message is
// handled.
int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<State*>(user_data)->record(module, text);
  return 1;
}

int on_warning(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  auto* state = static_cast<State*>(user_data);
  State::record(state->warnings, module, text);
  return 1;
}

// Loops because the stream may return short counts, which libtiff would take for the end of the
// file. A count below the request is returned only when the stream yields 0 bytes.
tmsize_t stream_read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* state = static_cast<State*>(handle);
  if (size < 0) {
    return -1;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  const auto wanted = static_cast<std::size_t>(size);
  while (done < wanted) {
    auto got = patched_stream_read(state->stream, std::span(out + done, wanted - done));
    if (!got) {
      state->record("read", got.error().long_form().c_str());
      return -1;
    }
    if (*got == 0) {
      break;
    }
    done += *got;
  }
  return static_cast<tmsize_t>(done);
}

tmsize_t stream_write(thandle_t, void*, tmsize_t) {
  return -1;
}

// An unknown whence, or a sum that overflows 64 bits, leaves the target empty and returns -1
// without moving the stream.
toff_t stream_seek(thandle_t handle, toff_t offset, int whence) {
  auto* state = static_cast<State*>(handle);
  std::optional<std::uint64_t> target;
  switch (whence) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = checked_add<std::uint64_t>(state->stream.position(), offset);
      break;
    case SEEK_END:
      target = checked_add<std::uint64_t>(state->stream.size(), offset);
      break;
    default:
      break;
  }
  if (!target) {
    return static_cast<toff_t>(-1);
  }
  auto moved = state->stream.seek(*target);
  if (!moved) {
    state->record("seek", moved.error().long_form().c_str());
    return static_cast<toff_t>(-1);
  }
  return *moved;
}

// The stream belongs to the state, so there is nothing to release here.
int stream_close(thandle_t) {
  return 0;
}

toff_t stream_size(thandle_t handle) {
  return static_cast<State*>(handle)->stream.size();
}

// Returning 0 reports that no mapping is available.
int stream_map(thandle_t, void**, toff_t*) {
  return 0;
}

void stream_unmap(thandle_t, void*, toff_t) {}

}  // namespace

// The special members are defined here because destroying the unique_ptr needs the complete State
// type.
TiffDecoder::TiffDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
TiffDecoder::TiffDecoder(TiffDecoder&&) noexcept = default;
TiffDecoder& TiffDecoder::operator=(TiffDecoder&&) noexcept = default;
TiffDecoder::~TiffDecoder() = default;

tiff* TiffDecoder::handle() const {
  return state_->tif;
}

// Gives 0 when the directory lacks the tag.
std::uint32_t TiffDecoder::width() const {
  std::uint32_t value = 0;
  TIFFGetField(state_->tif, TIFFTAG_IMAGEWIDTH, &value);
  return value;
}

std::uint32_t TiffDecoder::height() const {
  std::uint32_t value = 0;
  TIFFGetField(state_->tif, TIFFTAG_IMAGELENGTH, &value);
  return value;
}

std::optional<std::uint64_t> TiffDecoder::directory_offset() const {
  const std::uint64_t offset = TIFFCurrentDirOffset(state_->tif);
  if (offset == 0) {
    return std::nullopt;
  }
  return offset;
}

bool TiffDecoder::has_next_directory() const {
  return TIFFLastDirectory(state_->tif) == 0;
}

// The colour mode is a pseudo-tag of the JPEG codec and does not carry over to another directory,
// hence the compression check and the call after each change.
void TiffDecoder::after_directory_change() {
  std::uint16_t compression = 0;
  if (TIFFGetField(state_->tif, TIFFTAG_COMPRESSION, &compression) == 1 && compression == COMPRESSION_JPEG) {
    TIFFSetField(state_->tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
}

// Old messages are cleared first, so an error reports only what this call caused.
Result<void> TiffDecoder::next_directory() {
  clear_messages();
  if (TIFFReadDirectory(state_->tif) != 1) {
    return fail(failure("TIFFReadDirectory: cannot read the next directory"));
  }
  after_directory_change();
  return {};
}

// On a patched stream, index 0 is the directory chosen at opening.
Result<void> TiffDecoder::first_directory() {
  clear_messages();
  if (TIFFSetDirectory(state_->tif, 0) != 1) {
    return fail(failure("TIFFSetDirectory: cannot read the first directory"));
  }
  after_directory_change();
  return {};
}

void TiffDecoder::clear_messages() {
  state_->errors.clear();
  state_->warnings.clear();
}

// Errors take precedence over warnings, and the fallback serves when both lists are empty. The
// text is joined before clearing because `messages` refers to the lists themselves.
Error TiffDecoder::failure(std::string_view fallback) {
  // Some refusals come as warnings only (a directory chain that loops back, for one).
  const std::vector<std::string>& messages = state_->errors.empty() ? state_->warnings : state_->errors;
  std::string text;
  for (const std::string& message : messages) {
    text += text.empty() ? "" : "; ";
    text += message;
  }
  clear_messages();
  return Error::plain(text.empty() ? std::string(fallback) : text);
}

// The limit is inclusive: a value of exactly that size passes.
Result<void> check_tiff_tag_value(const char* tag, std::uint64_t bytes) {
  if (bytes > kTiffTagValueLimit) {
    return fail(Error::plain(
        fmt::format("{} value of {} bytes exceeds the limit of {} bytes", tag, bytes, kTiffTagValueLimit)));
  }
  return {};
}

Result<TiffDecoder> open_tiff_decoder(const std::filesystem::path& path,
                                      std::optional<std::uint64_t> directory) {
  silence_global_handlers();
  auto stream = PatchedFileStream::open(path);
  if (!stream) {
    return fail(std::move(stream.error()));
  }
  if (directory) {
    if (auto patched = stream->patch_first_directory(*directory); !patched) {
      return fail(std::move(patched.error()));
    }
  }
  auto state = std::make_unique<State>(std::move(*stream));
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kTiffDecodingBufferLimit));
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, state.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, state.get());
  // "m": no memory mapping, every byte comes through the stream; "D": tile and strip tables are read when
  // first needed, so opening a directory stays cheap.
  state->tif = TIFFClientOpenExt(path_display(path).c_str(), "rmD", state.get(), stream_read, stream_write,
                                 stream_seek, stream_close, stream_size, stream_map, stream_unmap, options);
  // libtiff copies the options while opening, so they can be freed whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  // Moving the pointer leaves the State at the address libtiff holds. Wrapping it before the null
  // check lets failure() report the messages captured during opening.
  TiffDecoder decoder(std::move(state));
  if (decoder.handle() == nullptr) {
    return fail(decoder.failure("TIFFClientOpen: cannot open the file"));
  }
  // The open call has already read the first directory, without passing through next_directory().
  decoder.after_directory_change();
  return decoder;
}

}  // namespace corvane::wsi
