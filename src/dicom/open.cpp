// Opening of DICOM files: recognition of the first bytes, the legacy header repair walk, and the stream the
// toolkit parses (prefix bytes held in memory, the file from an offset, an inflated data set), with its
// bounds checks.
#include "dicom/open.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrma.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dctag.h>
#include <zlib.h>

#include "dicom/element_walk.h"
#include "dicom/toolkit.h"
#include "dicom/vr.h"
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

// ---------------------------------------------------------------------------------------------------------
// The buffered file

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

// ---------------------------------------------------------------------------------------------------------
// The stream the toolkit reads

namespace {

// Header-only reading stops before the first top-level element at or above (7FE0,0008).
constexpr std::uint32_t header_stop_tag = 0x7FE00008;

// What the toolkit is handed: `prefix` from memory, then the file from `file_start`, at most `file_limit`
// bytes of it, then `inflated` from memory. Shared with the factories of values whose reading is deferred.
struct StreamLayout {
  std::filesystem::path path;
  std::vector<std::uint8_t> prefix;
  std::uint64_t file_start = 0;
  std::uint64_t file_limit = UINT64_MAX;
  std::vector<std::uint8_t> inflated;
};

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
    const auto size = reader_->size();
    if (!size) {
      status_ = EC_InvalidStream;
      return;
    }
    file_bytes_ =
        *size > layout_->file_start ? std::min(*size - layout_->file_start, layout_->file_limit) : 0;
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
      return walk.stopped_at();
    };
    auto inflated = inflate_data_set(source, inflated_data_set_limit, check);
    if (!inflated) {
      return std::unexpected(std::move(inflated.error()));
    }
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
  bool overran() const { return overran_; }
  bool at_end() const { return position_ >= total_; }

 private:
  std::shared_ptr<const StreamLayout> layout_;
  DicomFileReader* reader_;
  OFCondition status_ = EC_Normal;
  std::uint64_t file_bytes_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t position_ = 0;
  bool overran_ = false;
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
  // Why the data set could not be inflated, taken once.
  std::optional<Error> take_failure() { return std::exchange(failure_, std::nullopt); }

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

Error toolkit_error(const OFCondition& condition) {
  return Error::plain(condition.text());
}

// Walks the element headers of a layout (file meta group, then the data set in its encoding) before the
// toolkit parses it, up to where the toolkit will stop. A deflated data set is walked as it is inflated.
Result<void> walk_layout(const StreamLayout& layout, DicomFileReader& reader, bool header_only) {
  auto size = reader.size();
  if (!size) {
    return std::unexpected(std::move(size.error()));
  }
  const std::uint64_t file_bytes =
      *size > layout.file_start ? std::min(*size - layout.file_start, layout.file_limit) : 0;
  std::vector<std::uint8_t> window(dicom_read_buffer_size);
  const auto read_at = [&](std::uint64_t offset) -> Result<std::span<const std::uint8_t>> {
    auto n = read_layout_at(layout, reader, file_bytes, offset, window);
    if (!n) {
      return std::unexpected(std::move(n.error()));
    }
    return std::span<const std::uint8_t>(window.data(), *n);
  };
  const auto run = [&](ElementWalk& walk) -> Result<void> {
    while (!walk.finished()) {
      const std::uint64_t at = walk.next();
      auto bytes = read_at(at);
      if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
      }
      if (auto walked = walk.walk(*bytes, at, bytes->size() < window.size()); !walked) {
        return walked;
      }
    }
    return {};
  };

  constexpr std::uint64_t meta_start = 132;
  auto first = read_at(meta_start);
  if (!first) {
    return std::unexpected(std::move(first.error()));
  }
  ElementWalk meta(guess_encoding(*first), WalkStop{std::nullopt, true}, meta_start);
  if (auto walked = run(meta); !walked || !meta.stopped_at()) {
    return walked;
  }
  const std::uint64_t data_start = *meta.stopped_at();
  std::optional<ElementEncoding> encoding;
  if (meta.transfer_syntax()) {
    encoding = encoding_of_syntax(*meta.transfer_syntax());
  }
  if (!encoding) {
    auto head = read_at(data_start);
    if (!head) {
      return std::unexpected(std::move(head.error()));
    }
    encoding = guess_encoding(*head);
  }
  if (encoding->deflated) {
    return {};
  }
  ElementWalk data(*encoding, header_only ? WalkStop{header_stop_tag} : WalkStop{}, data_start);
  return run(data);
}

// Parses a layout whose bytes start with a 128-byte preamble and "DICM".
Result<std::unique_ptr<DcmFileFormat>> read_layout(std::shared_ptr<const StreamLayout> layout,
                                                   DicomFileReader reader, bool header_only) {
  if (auto walked = walk_layout(*layout, reader, header_only); !walked) {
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
  // A value longer than what is left, or a parse that failed at the end of the data: the file is cut short.
  if (stream.overran() || (read.bad() && stream.at_end())) {
    return fail(unexpected_end_error());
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

std::vector<std::uint8_t> zero_preamble() {
  return std::vector<std::uint8_t>(128, 0);
}

void append(std::vector<std::uint8_t>& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
  }
}

std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One explicit VR little endian element with a 16-bit length (UI) or a 32-bit one (OB).
void append_meta_element(std::vector<std::uint8_t>& out, std::uint16_t element, std::string_view vr,
                         std::string_view value) {
  append_u16(out, 0x0002);
  append_u16(out, element);
  append(out, vr);
  const std::size_t padded = value.size() + (value.size() % 2);
  if (vr == "OB") {
    append_u16(out, 0);
    append_u32(out, static_cast<std::uint32_t>(padded));
  } else {
    append_u16(out, static_cast<std::uint16_t>(padded));
  }
  append(out, value);
  if (padded != value.size()) {
    out.push_back(0);
  }
}

// "DICM" and a file meta group naming `transfer_syntax`, for a data set that has none.
std::vector<std::uint8_t> made_up_meta_group(std::string_view transfer_syntax) {
  constexpr std::string_view placeholder_uid = "2.25.0";
  std::vector<std::uint8_t> body;
  append_meta_element(body, 0x0001, "OB", std::string_view("\x00\x01", 2));
  append_meta_element(body, 0x0002, "UI", placeholder_uid);
  append_meta_element(body, 0x0003, "UI", placeholder_uid);
  append_meta_element(body, 0x0010, "UI", transfer_syntax);
  std::vector<std::uint8_t> out;
  append(out, "DICM");
  append_u16(out, 0x0002);
  append_u16(out, 0x0000);
  append(out, "UL");
  append_u16(out, 4);
  append_u32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Value representations as the repair walk sees them

// The dictionary's VR of a tag when it names exactly one.
std::optional<std::array<std::uint8_t, 2>> dictionary_vr_of(std::uint16_t group, std::uint16_t element) {
  const DcmTag tag(group, element);
  DcmEVR evr = tag.getEVR();
  if (evr == EVR_up) {
    evr = EVR_UL;
  }
  const DcmVR vr(evr);
  if (!vr.isStandard()) {
    return std::nullopt;
  }
  const char* name = vr.getVRName();
  if (name == nullptr || std::strlen(name) != 2) {
    return std::nullopt;
  }
  return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(name[0]), static_cast<std::uint8_t>(name[1])};
}

// The same, a dictionary failure counting as no VR.
std::optional<std::array<std::uint8_t, 2>> dictionary_vr(std::uint16_t group, std::uint16_t element) {
  auto known = guard_toolkit([&] { return dictionary_vr_of(group, element); });
  return known ? *known : std::nullopt;
}

bool is_vr(const std::uint8_t* vr, std::string_view code) {
  return vr[0] == static_cast<std::uint8_t>(code[0]) && vr[1] == static_cast<std::uint8_t>(code[1]);
}

using Tag = std::pair<std::uint16_t, std::uint16_t>;
constexpr Tag sequence_marker{0xFFFE, 0xE0DD};
constexpr Tag item_marker{0xFFFE, 0xE00D};

// How the walk over the elements ended, when no I/O failure ended it.
struct WalkStopped {};
using WalkEnd = std::variant<WalkStopped, RepairedBytes>;

struct RepairWalk {
  DicomFileReader& reader;
  std::uint64_t file_size;
  std::vector<Tag> stack;
  std::vector<RepairEdit> edits;
  struct GroupLength {
    std::uint64_t offset;
    std::uint32_t value;
    std::uint32_t added;
  };
  std::optional<GroupLength> group_length;
  std::optional<std::uint16_t> current_group;
  bool zero_vr = false;

  void flush_group_length() {
    if (group_length && group_length->added != 0) {
      if (const auto sum = checked_add(group_length->value, group_length->added)) {
        RepairEdit edit{{}, group_length->offset, group_length->offset + 4};
        append_u32(edit.replacement, *sum);
        edits.push_back(std::move(edit));
      }
    }
    group_length.reset();
  }

  // The file before the Pixel Data element at `t`, with the edits applied.
  Result<WalkEnd> repaired_prefix(std::uint64_t t) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(t));
    if (auto r = reader.seek(0); !r) {
      return std::unexpected(std::move(r.error()));
    }
    if (auto r = reader.read_exact(bytes); !r) {
      return std::unexpected(std::move(r.error()));
    }
    std::ranges::stable_sort(edits, {}, &RepairEdit::start);
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
      const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(it->start);
      const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(it->end);
      const auto at = bytes.erase(first, last);
      bytes.insert(at, it->replacement.begin(), it->replacement.end());
    }
    return RepairedBytes{std::move(bytes)};
  }

  // Walks element headers from the reader's position; an error is an I/O failure.
  Result<WalkEnd> run() {
    for (;;) {
      const std::uint64_t t = reader.position();
      if (t > repair_window - 1) {
        return WalkStopped{};
      }
      std::array<std::uint8_t, 8> header{};
      if (auto r = reader.read_exact(header); !r) {
        return std::unexpected(std::move(r.error()));
      }
      const std::uint16_t group = le16(&header[0]);
      const std::uint16_t element = le16(&header[2]);
      const std::uint8_t* vr = &header[4];

      if (group == 0xFFFE) {
        const std::uint32_t length = le32(&header[4]);
        if (stack.empty()) {
          return WalkStopped{};
        }
        if (element == 0xE000 && length == 0xFFFFFFFF) {
          if (stack.back() != sequence_marker) {
            return WalkStopped{};
          }
          stack.push_back(item_marker);
          continue;
        }
        if (element == 0xE000 && stack.back() == sequence_marker) {
          auto skipped = skip_dicom_value(reader, length, file_size);
          if (!skipped) {
            return std::unexpected(std::move(skipped.error()));
          }
          if (*skipped == SkipOutcome::refused) {
            return WalkStopped{};
          }
          continue;
        }
        if (length == 0 && stack.back() == Tag{0xFFFE, element}) {
          stack.pop_back();
          continue;
        }
        return WalkStopped{};
      }

      if (!stack.empty() && stack.back() == sequence_marker) {
        return WalkStopped{};
      }
      if (stack.empty() && current_group != group) {
        flush_group_length();
        current_group = group;
      }

      std::uint32_t length = le16(&header[6]);
      switch (vr_kind(vr[0], vr[1])) {
        case VrKind::long_length: {
          std::array<std::uint8_t, 4> extra{};
          if (auto r = reader.read_exact(extra); !r) {
            return std::unexpected(std::move(r.error()));
          }
          length = le32(extra.data());
          break;
        }
        case VrKind::short_length:
          break;
        case VrKind::invalid: {
          if (vr[0] != 0 || vr[1] != 0) {
            return WalkStopped{};
          }
          zero_vr = true;
          if (group <= 2 || !stack.empty() || edits.size() > 255) {
            return WalkStopped{};
          }
          if (group % 2 == 1 && element >= 0x1000) {
            // A private data element becomes UN, whose header has a 32-bit length: 4 bytes more.
            RepairEdit edit{{'U', 'N', 0, 0}, t + 4, t + 8};
            append_u32(edit.replacement, length);
            edits.push_back(std::move(edit));
            if (group_length) {
              group_length->added += 4;
            }
          } else {
            const auto known = dictionary_vr(group, element);
            if (!known || vr_kind((*known)[0], (*known)[1]) != VrKind::short_length) {
              return WalkStopped{};
            }
            edits.push_back(RepairEdit{{(*known)[0], (*known)[1]}, t + 4, t + 6});
          }
          break;
        }
      }

      if (stack.empty() && group == 0x7FE0 && element == 0x0010) {
        const bool value_fits = reader.position() + length <= file_size;
        if (!edits.empty() && (is_vr(vr, "OB") || is_vr(vr, "OW")) && length % 2 == 0 && length != 0 &&
            value_fits) {
          return repaired_prefix(t);
        }
        return WalkStopped{};
      }
      if (stack.empty() && element == 0x0000 && is_vr(vr, "UL") && length == 4) {
        std::array<std::uint8_t, 4> value{};
        if (auto r = reader.read_exact(value); !r) {
          return std::unexpected(std::move(r.error()));
        }
        group_length = GroupLength{t + 8, le32(value.data()), 0};
        continue;
      }

      if (length == 0xFFFFFFFF) {
        if ((is_vr(vr, "SQ") || is_vr(vr, "UN")) && stack.size() <= 63) {
          stack.push_back(sequence_marker);
          continue;
        }
        return WalkStopped{};
      }
      auto skipped = skip_dicom_value(reader, length, file_size);
      if (!skipped) {
        return std::unexpected(std::move(skipped.error()));
      }
      if (*skipped == SkipOutcome::refused) {
        return WalkStopped{};
      }
    }
  }
};

std::string trim_uid(std::string text) {
  while (!text.empty() && (text.back() == '\0' || std::isspace(static_cast<unsigned char>(text.back())))) {
    text.pop_back();
  }
  return text;
}

}  // namespace

Result<SkipOutcome> skip_dicom_value(DicomFileReader& reader, std::uint32_t length, std::uint64_t file_size) {
  const std::uint64_t end = reader.position() + length;
  if (length % 2 != 0 || end > file_size || end > repair_window) {
    return SkipOutcome::refused;
  }
  if (auto r = reader.seek(end); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return SkipOutcome::skipped;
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
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0) {
      auto n = source(input);
      if (!n) {
        return std::unexpected(std::move(n.error()));
      }
      if (*n == 0) {
        break;
      }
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
    filled += room - z.avail_out;
    if (filled > limit) {
      return fail(
          LocalizedText::localized("DICOM 数据集解压后超出单对象读取预算",
                                   "Inflated DICOM data set exceeds the size limit for a single object"));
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

Result<RepairOutcome> repair_legacy_dicom(DicomFileReader& reader, std::uint64_t magic_offset) {
  // The file meta group, read by the toolkit from a stream that puts a preamble before the magic.
  auto layout = std::make_shared<StreamLayout>();
  layout->prefix = zero_preamble();
  layout->file_start = magic_offset;
  layout->file_limit = repair_window - magic_offset;
  std::uint64_t after_meta = 0;
  {
    LayoutStream stream(layout, reader);
    DcmMetaInfo meta;
    // A meta group the toolkit cannot read, even by throwing, only means that no repair applies.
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
    // Only Explicit VR Little Endian files are ever repaired.
    if (!syntax || stream.overran() || *syntax != "1.2.840.10008.1.2.1") {
      return RepairNotNeeded{};
    }
    const auto told = static_cast<std::uint64_t>(stream.tell());
    if (told < layout->prefix.size()) {
      return RepairNotNeeded{};
    }
    after_meta = magic_offset + (told - layout->prefix.size());
  }

  // No element has been walked yet, so an I/O failure here only means that no repair applies.
  const auto file_size = reader.size();
  if (!file_size || !reader.seek(after_meta)) {
    return RepairNotNeeded{};
  }
  RepairWalk walk{reader, *file_size, {}, {}, std::nullopt, std::nullopt, false};
  Result<WalkEnd> end = walk.run();
  if (!end) {
    if (walk.zero_vr) {
      return std::unexpected(std::move(end.error()));
    }
    return RepairNotNeeded{};
  }
  if (auto* repaired = std::get_if<RepairedBytes>(&*end)) {
    return RepairOutcome(std::move(*repaired));
  }
  if (walk.zero_vr) {
    return fail(
        LocalizedText::localized("无法确认异常字段的长度或像素边界",
                                 "Couldn\u2019t determine where the damaged field or pixel data ends"));
  }
  return RepairNotNeeded{};
}

Result<RepairOutcome> legacy_header_context(Result<RepairOutcome>&& result) {
  return with_context(
      std::move(result),
      LocalizedText::localized("DICOM 元数据兼容读取失败", "Couldn\u2019t recover the legacy DICOM header"));
}

Result<std::unique_ptr<DcmFileFormat>> open_dicom_with_recovery(const std::filesystem::path& path,
                                                                bool header_only) {
  auto reader = DicomFileReader::open(path);
  if (!reader) {
    return std::unexpected(std::move(reader.error()));
  }
  std::array<std::uint8_t, 132> head{};
  auto n = reader->read_some(head);
  if (!n) {
    return std::unexpected(std::move(n.error()));
  }
  if (auto r = reader->seek(0); !r) {
    return std::unexpected(std::move(r.error()));
  }
  const auto magic_at = [&](std::size_t offset) { return std::memcmp(head.data() + offset, "DICM", 4) == 0; };

  auto layout = std::make_shared<StreamLayout>();
  layout->path = path;

  std::optional<std::uint64_t> magic;
  if (*n == 132 && magic_at(128)) {
    magic = 128;
  } else if (*n >= 4 && magic_at(0)) {
    magic = 0;
  }

  if (magic) {
    // A Part 10 file, repaired in memory when its element headers need it.
    auto repair = legacy_header_context(repair_legacy_dicom(*reader, *magic));
    if (!repair) {
      return std::unexpected(std::move(repair.error()));
    }
    if (*magic == 0) {
      layout->prefix = zero_preamble();
    }
    if (auto* repaired = std::get_if<RepairedBytes>(&*repair)) {
      layout->prefix.insert(layout->prefix.end(), repaired->bytes.begin(), repaired->bytes.end());
      layout->file_start = reader->position();
    } else if (auto r = reader->seek(0); !r) {
      return std::unexpected(std::move(r.error()));
    }
    return read_layout(std::move(layout), std::move(*reader), header_only);
  }

  if (*n >= 8 && le16(head.data()) == 0x0002) {
    // A bare file meta group: only the magic is missing.
    layout->prefix = zero_preamble();
    append(layout->prefix, "DICM");
    return read_layout(std::move(layout), std::move(*reader), header_only);
  }
  if (*n < 8) {
    return fail(LocalizedText::localized("文件太短，无法读取 DICOM 文件头",
                                         "File is too short to contain a DICOM header"));
  }

  // A bare data set: its transfer syntax guessed from the first element header.
  const bool vr_test = vr_kind(head[4], head[5]) != VrKind::invalid;
  const bool small_little_endian_group = head[1] == 0 && head[0] <= 0x28;
  const bool big_endian_group = head[0] == 0 && head[1] >= 0x08 && head[1] <= 0x28;
  std::string_view syntax;
  if (vr_test && small_little_endian_group) {
    syntax = "1.2.840.10008.1.2.1";
  } else if (vr_test && big_endian_group) {
    syntax = "1.2.840.10008.1.2.2";
  } else if (!vr_test && small_little_endian_group) {
    syntax = "1.2.840.10008.1.2";
  } else {
    return fail(LocalizedText::localized("文件头无法识别为 DICOM", "Unrecognized DICOM header"));
  }
  layout->prefix = zero_preamble();
  const auto meta = made_up_meta_group(syntax);
  layout->prefix.insert(layout->prefix.end(), meta.begin(), meta.end());
  return read_layout(std::move(layout), std::move(*reader), header_only);
}

}  // namespace corvane::dicom
