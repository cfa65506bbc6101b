// The toolkit's input stream over a layout, its factory for deferred values, the walk before the parse, and
// the inflation of deflated data sets in memory.
#include "dicom/stream_layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrma.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <zlib.h>

#include "dicom/element_walk.h"
#include "dicom/toolkit.h"
#include "numeric.h"

namespace corvane::dicom {

namespace {

// Header-only reading stops before the first top-level element at or above (7FE0,0008).
constexpr std::uint32_t header_stop_tag = 0x7FE00008;

Error inflated_too_large() {
  return Error(
      LocalizedText::localized("DICOM 数据集解压后超出单对象读取预算",
                               "Inflated DICOM data set exceeds the size limit for a single object"));
}

// How many bytes of a file of `size` bytes the layout serves.
std::uint64_t file_bytes_of(const StreamLayout& layout, std::uint64_t size) {
  return size > layout.file_start ? std::min(size - layout.file_start, layout.file_limit) : 0;
}

// The bytes of `layout` from `position` into `out`, where `file_bytes` of the file follow the prefix; fewer
// only where the layout ends (or the file has become shorter).
Result<std::size_t> read_layout_at(const StreamLayout& layout, DicomFileReader& reader,
                                   std::uint64_t file_bytes, std::uint64_t position,
                                   std::span<std::uint8_t> out) {
  std::size_t done = 0;
  const auto copy_from = [&](const std::vector<std::uint8_t>& bytes, std::uint64_t begin) {
    if (position < begin || position - begin >= bytes.size()) {
      return;
    }
    const std::uint64_t at = position - begin;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, bytes.size() - at));
    std::memcpy(out.data() + done, bytes.data() + at, n);
    done += n;
    position += n;
  };
  copy_from(layout.prefix, 0);
  const std::uint64_t file_begin = layout.prefix.size();
  const std::uint64_t file_end = file_begin + file_bytes;
  if (done < out.size() && position >= file_begin && position < file_end) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, file_end - position));
    if (auto placed = reader.seek(layout.file_start + (position - file_begin)); !placed) {
      return std::unexpected(std::move(placed.error()));
    }
    auto got = reader.read_some(out.subspan(done, count));
    if (!got) {
      return std::unexpected(std::move(got.error()));
    }
    done += *got;
    position += *got;
    if (*got < count) {
      return done;
    }
  }
  if (done < out.size()) {
    copy_from(layout.inflated, file_end);
  }
  return done;
}

// Serves a layout. A skip past the end is noted: it is how the toolkit passes over a value whose declared
// length is longer than what is left, before it would commit memory for it.
class LayoutProducer final : public DcmProducer {
 public:
  LayoutProducer(std::shared_ptr<const StreamLayout> layout, DicomFileReader* reader)
      : layout_(std::move(layout)), reader_(reader) {
    if (reader_ == nullptr) {
      status_ = EC_InvalidStream;
      return;
    }
    file_bytes_ = file_bytes_of(*layout_, reader_->size());
    total_ = layout_->prefix.size() + file_bytes_ + layout_->inflated.size();
  }

  OFBool good() const override { return status_.good(); }
  OFCondition status() const override { return status_; }
  OFBool eos() override { return position_ >= total_; }
  offile_off_t avail() override { return good() ? static_cast<offile_off_t>(total_ - position_) : 0; }

  offile_off_t read(void* buf, offile_off_t buflen) override {
    if (!good() || buflen <= 0) {
      return 0;
    }
    const std::uint64_t want =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(buflen), total_ - position_);
    auto got = read_layout_at(*layout_, *reader_, file_bytes_, position_,
                              std::span(static_cast<std::uint8_t*>(buf), static_cast<std::size_t>(want)));
    if (!got) {
      status_ = EC_InvalidStream;
      read_failure_.emplace(std::move(got.error()));
      return 0;
    }
    position_ += *got;
    if (*got < want) {
      // The file is shorter than it was when the stream was laid out.
      total_ = position_;
    }
    return static_cast<offile_off_t>(*got);
  }

  offile_off_t skip(offile_off_t skiplen) override {
    if (!good() || skiplen <= 0) {
      return 0;
    }
    const std::uint64_t left = total_ - position_;
    std::uint64_t n = static_cast<std::uint64_t>(skiplen);
    if (n > left) {
      overran_ = true;
      n = left;
    }
    position_ += n;
    return static_cast<offile_off_t>(n);
  }

  void putback(offile_off_t num) override {
    if (num < 0 || static_cast<std::uint64_t>(num) > position_) {
      status_ = EC_PutbackFailed;
      return;
    }
    position_ -= static_cast<std::uint64_t>(num);
  }

  // Inflates everything from the position on and serves the inflated bytes from there instead; what comes
  // before stays as it is, for putbacks and for the factories already made.
  Result<void> inflate_rest(bool header_only) {
    const std::uint64_t start = position_;
    const ByteSource source = [this](std::span<std::uint8_t> out) -> Result<std::size_t> {
      const auto n = read(out.data(), checked_cast<offile_off_t>(out.size()).value_or(0));
      if (!good()) {
        if (auto read_failure = take_read_failure()) {
          return fail(std::move(*read_failure));
        }
        return fail(Error::plain(status_.text()));
      }
      return static_cast<std::size_t>(n);
    };
    // The inflated elements are walked as they come; header-only reading keeps what lies before the first
    // top-level element at or above (7FE0,0008) and inflates no further.
    ElementWalk walk(ElementEncoding{}, header_only ? WalkStop{header_stop_tag} : WalkStop{}, 0);
    const InflateCheck check = [&](std::span<const std::uint8_t> bytes,
                                   bool complete) -> Result<std::optional<std::uint64_t>> {
      if (auto walked = walk.walk(bytes, 0, complete); !walked) {
        return std::unexpected(std::move(walked.error()));
      }
      // A value declared past the limit (a whole image's Pixel Data) in a stream that goes on is refused from
      // its header, before its bytes are inflated; a stream already at its end says it is cut short instead.
      if (!header_only && !complete && walk.next() > inflated_data_set_limit) {
        return fail(inflated_too_large());
      }
      if (walk.lost() && !walk.lost_in_pixel_data() && complete && walk.next() < bytes.size()) {
        if (auto checked = check_unwalked_bytes(bytes.subspan(walk.next()), true); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
      }
      return walk.stopped_at();
    };
    auto inflated = inflate_data_set(source, inflated_data_set_limit, check);
    if (!inflated) {
      return std::unexpected(std::move(inflated.error()));
    }
    inflated_cut_short_ = walk.cut_short();
    auto next = std::make_shared<StreamLayout>();
    next->path = layout_->path;
    const auto kept = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(start, layout_->prefix.size()));
    next->prefix.assign(layout_->prefix.begin(), layout_->prefix.begin() + kept);
    next->file_start = layout_->file_start;
    next->file_limit = start - next->prefix.size();
    next->inflated = *std::move(inflated);
    layout_ = std::move(next);
    file_bytes_ = layout_->file_limit;
    total_ = start + layout_->inflated.size();
    position_ = start;
    return {};
  }

  const std::shared_ptr<const StreamLayout>& layout() const { return layout_; }
  // Why the file could not be read, taken once.
  std::optional<Error> take_read_failure() { return std::exchange(read_failure_, std::nullopt); }
  bool overran() const { return overran_; }
  bool at_end() const { return position_ >= total_; }
  bool inflated_cut_short() const { return inflated_cut_short_; }

 private:
  std::shared_ptr<const StreamLayout> layout_;
  DicomFileReader* reader_;
  OFCondition status_ = EC_Normal;
  std::uint64_t file_bytes_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t position_ = 0;
  bool overran_ = false;
  bool inflated_cut_short_ = false;
  std::optional<Error> read_failure_;
};

class LayoutStream final : public DcmInputStream {
 public:
  // Reads through a reader the caller keeps.
  LayoutStream(std::shared_ptr<const StreamLayout> layout, DicomFileReader& reader)
      : DcmInputStream(&producer_), producer_(std::move(layout), &reader) {}
  // Reads through its own reader; none makes a stream in the failed state.
  LayoutStream(std::shared_ptr<const StreamLayout> layout, std::optional<DicomFileReader> reader,
               bool header_only = false)
      : DcmInputStream(&producer_),
        owned_(std::move(reader)),
        producer_(std::move(layout), owned_ ? &*owned_ : nullptr),
        header_only_(header_only) {}

  // Asked for when a deflated data set starts. Instead of the toolkit's filter, whose bytes left are unknown,
  // the data set is inflated here, so that its declared lengths are checked against the inflated bytes.
  OFCondition installCompressionFilter(E_StreamCompression filterType) override {
    // Deflate is the toolkit's only stream compression, and a stream holds one data set.
    if (filterType != ESC_zlib || inflated_) {
      return EC_UnsupportedEncoding;
    }
    inflated_ = true;
    if (auto done = producer_.inflate_rest(header_only_); !done) {
      failure_.emplace(std::move(done.error()));
      return EC_InvalidStream;
    }
    return EC_Normal;
  }

  DcmInputStreamFactory* newFactory() const override;

  bool overran() const { return producer_.overran(); }
  bool at_end() const { return producer_.at_end(); }
  // The inflated data set, walked, ends before what it declares.
  bool inflated_cut_short() const { return producer_.inflated_cut_short(); }
  // Why the file could not be read or the data set not inflated, taken once.
  std::optional<Error> take_failure() {
    if (auto read = producer_.take_read_failure()) {
      return read;
    }
    return std::exchange(failure_, std::nullopt);
  }

 private:
  std::optional<DicomFileReader> owned_;
  LayoutProducer producer_;
  bool header_only_;
  bool inflated_ = false;
  std::optional<Error> failure_;
};

// Re-opens the file to read one deferred value.
class LayoutStreamFactory final : public DcmInputStreamFactory {
 public:
  LayoutStreamFactory(std::shared_ptr<const StreamLayout> layout, offile_off_t offset)
      : layout_(std::move(layout)), offset_(offset) {}

  DcmInputStream* create() const override {
    auto reader = DicomFileReader::open(layout_->path);
    auto* stream = new LayoutStream(layout_, reader ? std::optional(std::move(*reader)) : std::nullopt);
    stream->skip(offset_);
    return stream;
  }
  DcmInputStreamFactory* clone() const override { return new LayoutStreamFactory(*this); }
  DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

 private:
  std::shared_ptr<const StreamLayout> layout_;
  offile_off_t offset_;
};

DcmInputStreamFactory* LayoutStream::newFactory() const {
  return new LayoutStreamFactory(producer_.layout(), tell());
}

std::string trim_uid(std::string text) {
  while (!text.empty() && (text.back() == '\0' || std::isspace(static_cast<unsigned char>(text.back())))) {
    text.pop_back();
  }
  return text;
}

Error toolkit_error(const OFCondition& condition) {
  return Error::plain(condition.text());
}

// The bytes of a layout as the walks read them: one buffer's worth from an offset.
class LayoutWindows {
 public:
  LayoutWindows(const StreamLayout& layout, DicomFileReader& reader)
      : layout_(layout),
        reader_(reader),
        file_bytes_(file_bytes_of(layout, reader.size())),
        window_(dicom_read_buffer_size) {}

  Result<std::span<const std::uint8_t>> at(std::uint64_t offset) {
    auto n = read_layout_at(layout_, reader_, file_bytes_, offset, window_);
    if (!n) {
      return std::unexpected(std::move(n.error()));
    }
    return std::span<const std::uint8_t>(window_.data(), *n);
  }
  std::uint64_t total() const { return layout_.prefix.size() + file_bytes_ + layout_.inflated.size(); }
  std::size_t size() const { return window_.size(); }

 private:
  const StreamLayout& layout_;
  DicomFileReader& reader_;
  std::uint64_t file_bytes_;
  std::vector<std::uint8_t> window_;
};

// Runs a walk to its end; true when it found the bytes ending before what they declare (its `cut_short`).
Result<bool> run_walk(ElementWalk& walk, LayoutWindows& windows) {
  while (!walk.finished()) {
    // A value that runs past the end leaves the walk waiting beyond it.
    const std::uint64_t at = std::min(walk.next(), windows.total());
    auto bytes = windows.at(at);
    if (!bytes) {
      return std::unexpected(std::move(bytes.error()));
    }
    if (auto walked = walk.walk(*bytes, at, bytes->size() < windows.size()); !walked) {
      return std::unexpected(std::move(walked.error()));
    }
  }
  // Where the walk cannot follow elements, the bytes are searched instead, in windows that overlap by all
  // but one byte of a directory sequence's start.
  const bool search = walk.lost() && !walk.lost_in_pixel_data();
  const std::size_t step = windows.size() - (directory_sequence_size - 1);
  for (std::uint64_t at = walk.next(); search && at < windows.total(); at += step) {
    auto bytes = windows.at(at);
    if (!bytes) {
      return std::unexpected(std::move(bytes.error()));
    }
    const bool complete = bytes->size() < windows.size();
    auto checked = check_unwalked_bytes(*bytes, complete);
    if (!checked) {
      return std::unexpected(std::move(checked.error()));
    }
    if (*checked || complete) {
      break;
    }
  }
  return walk.cut_short();
}

// The walk of a layout's file meta group, which starts right after the magic.
constexpr std::uint64_t meta_start = preamble_size + 4;
Result<ElementWalk> walk_meta_group(LayoutWindows& windows) {
  auto first = windows.at(meta_start);
  if (!first) {
    return std::unexpected(std::move(first.error()));
  }
  ElementWalk meta(guess_encoding(*first), WalkStop{std::nullopt, true}, meta_start);
  if (auto walked = run_walk(meta, windows); !walked) {
    return std::unexpected(std::move(walked.error()));
  }
  return meta;
}

// Walks the element headers of a layout (file meta group, then the data set in its encoding) before the
// toolkit parses it, up to where the toolkit will stop. A deflated data set is walked as it is inflated.
// True when the walk found the bytes ending before what they declare.
Result<bool> walk_layout(const StreamLayout& layout, DicomFileReader& reader, bool header_only) {
  LayoutWindows windows(layout, reader);
  auto meta = walk_meta_group(windows);
  if (!meta) {
    return std::unexpected(std::move(meta.error()));
  }
  if (!meta->stopped_at()) {
    return meta->cut_short();
  }
  const std::uint64_t data_start = *meta->stopped_at();
  std::optional<ElementEncoding> encoding;
  if (meta->transfer_syntax()) {
    encoding = encoding_of_syntax(*meta->transfer_syntax());
  }
  if (!encoding) {
    auto head = windows.at(data_start);
    if (!head) {
      return std::unexpected(std::move(head.error()));
    }
    encoding = guess_encoding(*head);
  }
  if (encoding->deflated) {
    return false;
  }
  ElementWalk data(*encoding, header_only ? WalkStop{header_stop_tag} : WalkStop{}, data_start);
  return run_walk(data, windows);
}

}  // namespace

Result<std::unique_ptr<DcmFileFormat>> read_layout(std::shared_ptr<const StreamLayout> layout,
                                                   DicomFileReader reader, bool header_only) {
  auto walked = walk_layout(*layout, reader, header_only);
  if (!walked) {
    return std::unexpected(std::move(walked.error()));
  }
  LayoutStream stream(std::move(layout), std::optional(std::move(reader)), header_only);
  auto object = std::make_unique<DcmFileFormat>();
  auto parsed = guard_toolkit([&] {
    object->transferInit();
    const OFCondition read = header_only ? object->readUntilTag(stream, EXS_Unknown, EGL_noChange,
                                                                DCM_MaxReadLength, DcmTagKey(0x7FE0, 0x0008))
                                         : object->read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
    object->transferEnd();
    return read;
  });
  if (auto failure = stream.take_failure()) {
    return fail(std::move(*failure));
  }
  if (!parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  const OFCondition read = *parsed;
  // A value longer than what is left, or a parse that failed at the end of the data, is a file cut short
  // when the element headers, walked in the declared encoding, end there too; otherwise the encoding or a
  // length is wrong and the toolkit says what it met.
  if (stream.overran() || (read.bad() && stream.at_end())) {
    if (*walked || stream.inflated_cut_short()) {
      return fail(unexpected_end_error());
    }
    return fail(toolkit_error(read.bad() ? read : OFCondition(EC_StreamNotifyClient)));
  }
  if (read.bad()) {
    return fail(toolkit_error(read));
  }
  if (!header_only) {
    auto loaded = guard_toolkit([&] { return object->loadAllDataIntoMemory(); });
    if (!loaded) {
      return std::unexpected(std::move(loaded.error()));
    }
    if (loaded->bad()) {
      return fail(toolkit_error(*loaded));
    }
  }
  return object;
}

std::optional<FileMetaGroup> read_file_meta_group(DicomFileReader& reader, std::uint64_t magic_offset,
                                                  std::uint64_t limit) {
  // A stream that puts a preamble before the magic.
  auto layout = std::make_shared<StreamLayout>();
  layout->prefix.assign(preamble_size, 0);
  layout->file_start = magic_offset;
  layout->file_limit = limit;
  // Elements the toolkit may throw on are not handed to it: such a group is no group here, and the file's
  // own reading refuses it.
  LayoutWindows windows(*layout, reader);
  if (!walk_meta_group(windows)) {
    return std::nullopt;
  }
  LayoutStream stream(layout, reader);
  DcmMetaInfo meta;
  // A meta group the toolkit cannot read, even by throwing, is no group.
  const auto syntax = guard_toolkit([&]() -> std::optional<std::string> {
    meta.transferInit();
    const OFCondition read = meta.read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
    meta.transferEnd();
    OFString uid;
    if (read.bad() || meta.findAndGetOFStringArray(DCM_TransferSyntaxUID, uid).bad()) {
      return std::nullopt;
    }
    return trim_uid(uid.c_str());
  });
  if (!syntax || !*syntax || stream.overran()) {
    return std::nullopt;
  }
  const auto told = static_cast<std::uint64_t>(stream.tell());
  if (told < layout->prefix.size()) {
    return std::nullopt;
  }
  return FileMetaGroup{**syntax, magic_offset + (told - layout->prefix.size())};
}

Result<std::vector<std::uint8_t>> inflate_data_set(const ByteSource& source, std::uint64_t limit,
                                                   const InflateCheck& check) {
  constexpr std::size_t chunk = 65536;
  const auto damaged = [](const char* text) {
    const auto outer =
        LocalizedText::localized("无法解压 DICOM 数据集", "Couldn\u2019t inflate the DICOM data set");
    return text != nullptr ? Error::plain(text).context(outer) : Error(outer);
  };
  z_stream z{};
  // Raw deflate: no zlib header or trailer.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    return fail(damaged(z.msg));
  }
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> end(&z, &inflateEnd);
  // One byte past the limit tells a stream that ends at the limit from one that goes on.
  const std::uint64_t room_limit = limit < UINT64_MAX ? limit + 1 : limit;
  std::vector<std::uint8_t> input(chunk);
  std::vector<std::uint8_t> out;
  std::uint64_t filled = 0;
  int status = Z_OK;
  bool input_ended = false;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0 && !input_ended) {
      auto n = source(input);
      if (!n) {
        return std::unexpected(std::move(n.error()));
      }
      input_ended = *n == 0;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(*n);
    }
    if (filled == out.size()) {
      out.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max<std::uint64_t>(2 * out.size(), chunk), room_limit)));
    }
    const std::uint64_t room = std::min<std::uint64_t>(out.size() - filled, UINT32_MAX);
    z.next_out = out.data() + filled;
    z.avail_out = static_cast<uInt>(room);
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      return fail(damaged(z.msg));
    }
    const std::uint64_t produced = room - z.avail_out;
    filled += produced;
    if (filled > limit) {
      return fail(inflated_too_large());
    }
    if (check && status != Z_STREAM_END) {
      auto whole = check(std::span(out.data(), static_cast<std::size_t>(filled)), false);
      if (!whole) {
        return std::unexpected(std::move(whole.error()));
      }
      if (*whole) {
        filled = std::min(filled, **whole);
        break;
      }
    }
    // The inflater may hold output after its last input, for as long as it fills the buffer: a stream cut
    // short ends only once a call gives nothing more.
    if (input_ended && produced == 0) {
      break;
    }
  }
  out.resize(static_cast<std::size_t>(filled));
  if (check) {
    auto whole = check(out, true);
    if (!whole) {
      return std::unexpected(std::move(whole.error()));
    }
    if (*whole && **whole < out.size()) {
      out.resize(static_cast<std::size_t>(**whole));
    }
  }
  return out;
}

}  // namespace corvane::dicom
