// Opening a KFB file: the header, the tile index grouped into levels, the associated-image records, the ICC
// probe of tile (0, 0) and the embedded-profile lookup of an encoded blob. All integers are little endian.
#include "wsi/kfb.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "codecs/j2k_stream.h"
#include "numeric.h"
#include "paths.h"
#include "wsi/kfb_codec_blobs.h"

namespace corvane::wsi {

namespace {

// Opens a slide file and fills two objects side by side: a Slide that describes levels, associated
// images and scale, and a KfbReader that keeps the file and the byte range of each tile. open_kfb
// validates the header first, because the tile size, record count and index offset steer the later
// checks. Each index record then passes through level_of, absolute_offset and kfb_check_blob
// before it enters a level's tile map. No pixels are decoded; the one tile read here is searched
// for an ICC profile. Any failure ends the open.
constexpr std::size_t kHeaderSize = 92;
constexpr std::size_t kRecordSize = 64;
constexpr std::size_t kAssociatedRecordSize = 52;
// Holds exactly 128 records of 64 bytes, so a full buffer never splits a record.
constexpr std::size_t kReadBuffer = 8192;
// Caps the index at 256000000 bytes.
constexpr std::uint32_t kMaxTileCount = 4000000;
constexpr std::uint32_t kMaxTileSize = 4096;
// Keeps the shifts of the 32-bit image size in open_kfb below 32, where they are defined.
constexpr std::uint32_t kMaxLevel = 31;
// One step of a 32-bit float's exponent, read as an integer.
constexpr std::int64_t kLevelStep = 8388608;

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not run
// into a sign bit. Bytes 10 27 00 00 in hex give 10000.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint64_t le64(const std::uint8_t* p) {
  return std::uint64_t{le32(p)} | std::uint64_t{le32(p + 4)} << 32;
}
// Box sizes inside a JP2 blob are big endian, unlike the fields of the file around it: 00 00 00 1C
// gives 28.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}
std::uint64_t be64(const std::uint8_t* p) {
  return std::uint64_t{be32(p)} << 32 | be32(p + 4);
}

Error end_of_file_error() {
  return Error::plain("unexpected end of file");
}

Error too_small_error() {
  return Error::plain("number too small to fit in target type");
}

Error data_length_error() {
  return localized_error("KFB 图像数据长度或偏移无效", "Invalid KFB image data length or offset");
}

// Exactly out.size() bytes from `offset`; the end of the file is an error.
Result<void> read_exact_at(const platform::FileReader& file, std::uint64_t offset,
                           std::span<std::uint8_t> out) {
  auto got = file.read_at(offset, out);
  if (!got) {
    return fail(std::move(got.error()));
  }
  if (*got != out.size()) {
    return fail(end_of_file_error());
  }
  return {};
}

// The tile records of the index, read in one pass through a buffer of 8192 bytes.
class IndexRecords {
 public:
  IndexRecords(const platform::FileReader& file, std::uint64_t offset) : file_(file), offset_(offset) {}

  // The next 64-byte record; the end of the file is an error.
  Result<std::span<const std::uint8_t>> next() {
    // Also true before the first call, as both positions start at 0, so the first record triggers
    // the first read. At the end of the file the read yields nothing and the size test below
    // fails.
    if (start_ == end_) {
      auto got = file_.read_at(offset_, buffer_);
      if (!got) {
        return fail(std::move(got.error()));
      }
      offset_ += *got;
      start_ = 0;
      end_ = *got;
    }
    if (end_ - start_ < kRecordSize) {
      return fail(end_of_file_error());
    }
    // The span points into buffer_, so it holds only until a later call refills the buffer. A
    // caller must take its fields before asking for the next record.
    const std::span<const std::uint8_t> record(buffer_.data() + start_, kRecordSize);
    start_ += kRecordSize;
    return record;
  }

 private:
  // Held by reference, so the file must outlive this object; in open_kfb the reader owns it.
  const platform::FileReader& file_;
  std::uint64_t offset_;
  std::array<std::uint8_t, kReadBuffer> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// A box header of a JP2 file: its total size and the length of the header itself.
struct BoxHeader {
  std::uint64_t size = 0;
  std::size_t header = 8;
  std::array<std::uint8_t, 4> type{};
};

// The box at the start of `bytes` (more than 7 of them), or none when it does not fit.
std::optional<BoxHeader> read_box_header(std::span<const std::uint8_t> bytes) {
  BoxHeader box;
  std::memcpy(box.type.data(), bytes.data() + 4, 4);
  const std::uint32_t size = be32(bytes.data());
  // A size of 1 means the real size follows as 64 bits, which makes the header 16 bytes long. A
  // size of 0 means the box runs to the end of the data.
  if (size == 1) {
    if (bytes.size() < 16) {
      return std::nullopt;
    }
    box.size = be64(bytes.data() + 8);
    box.header = 16;
  } else if (size == 0) {
    box.size = bytes.size();
  } else {
    box.size = size;
  }
  // The lower bound also keeps the callers' loops moving: an accepted box covers at least its own
  // header, so each step drops 8 bytes or more.
  if (box.size > bytes.size() || box.size < box.header) {
    return std::nullopt;
  }
  return box;
}

// The array type admits only four-character literals; their closing zero is left out of the
// comparison.
bool box_is(const BoxHeader& box, const char (&type)[5]) {
  return std::memcmp(box.type.data(), type, 4) == 0;
}

// The profile of the first "colr" child of a "jp2h" box, when its method is 2 or 3.
std::optional<std::vector<std::uint8_t>> jp2h_profile(std::span<const std::uint8_t> contents) {
  while (contents.size() > 7) {
    const auto box = read_box_header(contents);
    if (!box) {
      return std::nullopt;
    }
    if (box_is(*box, "colr")) {
      const auto colr = contents.subspan(box->header, box->size - box->header);
      // Three bytes precede the profile, so at least 4 are needed for it to be non-empty. Any
      // other method ends the search, even if another "colr" box follows.
      if (colr.size() < 4 || (colr[0] != 2 && colr[0] != 3)) {
        return std::nullopt;
      }
      return std::vector<std::uint8_t>(colr.begin() + 3, colr.end());
    }
    contents = contents.subspan(box->size);
  }
  return std::nullopt;
}

// Only the first "jp2h" box is looked into.
std::optional<std::vector<std::uint8_t>> jp2_profile(std::span<const std::uint8_t> bytes) {
  while (bytes.size() > 7) {
    const auto box = read_box_header(bytes);
    if (!box) {
      return std::nullopt;
    }
    if (box_is(*box, "jp2h")) {
      return jp2h_profile(bytes.subspan(box->header, box->size - box->header));
    }
    bytes = bytes.subspan(box->size);
  }
  return std::nullopt;
}

// The level number of a record from its scale bits relative to record 0's.
Result<std::uint32_t> level_of(std::int32_t scale0, std::int32_t scale, std::uint64_t record) {
  // Widened to 64 bits because the difference of two 32-bit values can overflow. Float bits of
  // 20.0 against 10.0 differ by 8388608, which is level 1.
  const std::int64_t d = std::int64_t{scale0} - scale;
  if (d < -(kLevelStep - 1)) {
    return fail(too_small_error());
  }
  // Division drops the fraction, so a difference of 12000000 is still level 1. Small negative
  // differences that passed the test above become level 0.
  const std::int64_t level = d / kLevelStep;
  if (level > kMaxLevel) {
    return fail(localized_error("KFB 图块位置或尺寸无效（记录 {}）",
                                "Invalid tile position or dimensions in KFB record {}", record));
  }
  return static_cast<std::uint32_t>(level);
}

std::optional<std::uint64_t> absolute_offset(std::uint64_t index_offset, std::int64_t data_offset) {
  if (data_offset >= 0) {
    return checked_add(index_offset, static_cast<std::uint64_t>(data_offset));
  }
  // Negating in unsigned arithmetic gives the magnitude even for the lowest 64-bit value, which
  // has no positive signed counterpart. An index at 1000 with a data offset of -100 gives 900.
  return checked_sub(index_offset, std::uint64_t{0} - static_cast<std::uint64_t>(data_offset));
}

}  // namespace

std::string kfb_trim_encoding_label(std::string_view bytes) {
  std::string text = lossy_utf8(bytes);
  const auto trimmed = [](char c) { return c == '\0' || c == ' '; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Trims zeros and spaces at both ends and keeps those inside. A label made only of them ends as
  // an empty string, as begin then meets end.
  while (begin < end && trimmed(text[begin])) {
    ++begin;
  }
  while (end > begin && trimmed(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

std::string kfb_format_name(std::string_view encoding) {
  return fmt::format("KFB / SXS \u00B7 {}", encoding);
}

LocalizedText kfb_record_context(std::uint64_t record) {
  return localized_format("KFB 图块记录 {}", "KFB tile record {}", record);
}

LocalizedText kfb_associated_context(std::string_view name) {
  return localized_format("KFB 关联图 {}", "KFB associated image {}", name);
}

Result<std::vector<std::uint8_t>> kfb_read_bytes(KfbReader& reader, std::uint64_t offset,
                                                 std::uint64_t length) {
  // A length that size_t cannot hold is reported like a read past the end. The buffer is allocated
  // before the read, so callers should pass a length already bounded, as kfb_check_blob does.
  const auto size = checked_cast<std::size_t>(length);
  if (!size) {
    return fail(end_of_file_error());
  }
  std::vector<std::uint8_t> bytes(*size, 0);
  if (auto read = read_exact_at(*reader.file, offset, bytes); !read) {
    return fail(std::move(read.error()));
  }
  return bytes;
}

Result<KfbBlob> kfb_check_blob(std::uint64_t offset, std::int32_t data_length, std::uint64_t file_size) {
  if (data_length < 0) {
    return fail(too_small_error());
  }
  const auto length = static_cast<std::uint64_t>(data_length);
  // The offset is compared with the file size first, so the subtraction cannot wrap. In a file of
  // 1000 bytes, offset 900 with length 100 just fits and length 101 fails.
  if (length == 0 || length > kKfbMaxBlobLength || offset > file_size || file_size - offset < length) {
    return fail(data_length_error());
  }
  return KfbBlob{offset, length};
}

Result<KfbBlob> kfb_read_associated_record(KfbReader& reader, std::uint64_t offset) {
  if (reader.file_size < offset || reader.file_size - offset < kAssociatedRecordSize) {
    return fail(localized_error("KFB 关联图记录不完整", "Incomplete KFB associated image record"));
  }
  auto field = kfb_read_bytes(reader, offset + 20, 4);
  if (!field) {
    return fail(std::move(field.error()));
  }
  const auto data_length = static_cast<std::int32_t>(le32(field->data()));
  if (data_length < 0) {
    return fail(too_small_error());
  }
  // The image data follows its record directly: a record at 1000 has its length at 1020 and its
  // data from 1052.
  return kfb_check_blob(offset + kAssociatedRecordSize, data_length, reader.file_size);
}

Result<std::optional<std::vector<std::uint8_t>>> blob_icc_profile(std::span<const std::uint8_t> bytes) {
  // The format is taken from the bytes themselves, not from the file's encoding label. A bare
  // codestream has no boxes to search, so it yields no profile and no error.
  const auto format = codecs::j2k_format_of(bytes);
  if (format == codecs::J2kFormat::Jp2) {
    return jp2_profile(bytes);
  }
  if (format == codecs::J2kFormat::Codestream) {
    return std::optional<std::vector<std::uint8_t>>();
  }
  return codec_blob_icc_profile(bytes);
}

Result<bool> kfb_icc_probe(std::vector<std::uint8_t>&& bytes) {
  const std::vector<std::uint8_t> blob = std::move(bytes);
  auto profile = blob_icc_profile(blob);
  if (!profile) {
    return fail(std::move(profile.error()));
  }
  // Reports only that a profile was found; whether a transform can be made from it is not tested
  // here.
  return profile->has_value();
}

Result<Slide> open_kfb(const std::filesystem::path& path) {
  auto reader = std::make_unique<KfbReader>();

  // open the file and take its length
  auto file = platform::FileReader::open(path);
  if (!file) {
    return fail(std::move(file.error()));
  }
  reader->file_size = file->size();
  reader->file = std::move(*file);

  // the header and its signature
  std::array<std::uint8_t, kHeaderSize> header{};
  if (auto read = read_exact_at(*reader->file, 0, header); !read) {
    return fail(std::move(read.error()));
  }
  if (header[4] != 'K' || header[5] != 'F' || header[6] != 'B') {
    return fail(localized_error("KFB 签名无效", "Invalid KFB file signature"));
  }
  const std::uint32_t tile_count = le32(&header[16]);
  const std::uint32_t image_height = le32(&header[20]);
  const std::uint32_t image_width = le32(&header[24]);
  reader->encoding = kfb_trim_encoding_label(std::string_view(reinterpret_cast<const char*>(&header[32]), 4));
  const std::uint64_t macro_offset = le32(&header[52]);
  const std::uint64_t label_offset = le32(&header[56]);
  const std::uint64_t preview_offset = le64(&header[60]);
  const std::uint64_t index_offset = le64(&header[68]);
  // The four bytes are reinterpreted as a float, so the value can be NaN or infinite; it is
  // filtered before use near the end.
  const float microns_per_pixel = std::bit_cast<float>(le32(&header[76]));
  const std::uint32_t tile_size = le32(&header[88]);
  reader->tile_size = tile_size;

  // image and tile dimensions
  if (image_width == 0 || image_height == 0 || tile_size == 0 || tile_size > kMaxTileSize) {
    return fail(localized_error("KFB 图像或图块尺寸无效", "Invalid KFB image or tile dimensions"));
  }

  // the index must fit in the file before any record is read
  if (index_offset > reader->file_size || tile_count == 0 || tile_count > kMaxTileCount ||
      index_offset < kHeaderSize ||
      std::uint64_t{tile_count} * kRecordSize > reader->file_size - index_offset) {
    // The offset is held against the file size before the subtraction, which would otherwise wrap,
    // and the record count is multiplied in 64 bits.
    return fail(localized_error("KFB 图块索引不完整或超出预算",
                                "KFB tile index is incomplete or exceeds the size limit"));
  }

  // the tile records, one sequential pass
  IndexRecords records(*reader->file, index_offset);
  std::map<std::uint32_t, KfbTileMap> levels;
  std::int32_t scale0 = 0;
  for (std::uint64_t i = 0; i < tile_count; ++i) {
    auto next = records.next();
    if (!next) {
      return fail(std::move(next.error()));
    }
    const std::span<const std::uint8_t> record = *next;
    const std::uint32_t x = le32(&record[4]);
    const std::uint32_t y = le32(&record[8]);
    const std::uint32_t width = le32(&record[12]);
    const std::uint32_t height = le32(&record[16]);
    const auto scale = static_cast<std::int32_t>(le32(&record[20]));
    const auto data_length = static_cast<std::int32_t>(le32(&record[32]));
    const auto data_offset = static_cast<std::int64_t>(le64(&record[36]));
    // Record 0 sets the reference scale, so its own difference is 0 and it lands in level 0.
    if (i == 0) {
      scale0 = scale;
    }
    auto level = level_of(scale0, scale, i);
    if (!level) {
      return fail(std::move(level.error()));
    }
    // Positions must be multiples of the tile size, while a tile may be smaller than it, as at an
    // image edge. The tile size was checked to be non-zero above, so the remainder is defined.
    if (x % tile_size != 0 || y % tile_size != 0 || width == 0 || width > tile_size || height == 0 ||
        height > tile_size) {
      return fail(localized_error("KFB 图块位置或尺寸无效（记录 {}）",
                                  "Invalid tile position or dimensions in KFB record {}", i));
    }
    const auto offset = absolute_offset(index_offset, data_offset);
    if (!offset) {
      return fail(localized_error("KFB 图块偏移溢出", "KFB tile offset overflow"));
    }
    auto blob = with_context(kfb_check_blob(*offset, data_length, reader->file_size), kfb_record_context(i));
    if (!blob) {
      return fail(std::move(blob.error()));
    }
    // Keyed by column and row: with a tile size of 256, x = 512 is column 2. If two records name
    // the same place in a level, the later one replaces the earlier.
    levels[*level].insert_or_assign(KfbTilePosition{x / tile_size, y / tile_size}, *blob);
  }

  // levels in ascending level number; numbers without records have no level
  Slide slide;
  // Both lists grow together, so an index means the same level in each. That index is not the
  // level number when numbers are skipped: with levels 0 and 2, index 1 has downsample 4, and a
  // width of 1000 becomes 250.
  for (auto& [number, tiles] : levels) {
    const double downsample = std::ldexp(1.0, static_cast<int>(number));
    slide.levels.push_back(SlideLevel{downsample, downsample,
                                      std::max<std::uint32_t>(1, image_width >> number),
                                      std::max<std::uint32_t>(1, image_height >> number)});
    reader->level_tiles.push_back(std::move(tiles));
  }

  // associated images; any failure fails the open
  const std::pair<const char*, std::uint64_t> associated[] = {
      {"macro", macro_offset}, {"label", label_offset}, {"preview", preview_offset}};
  for (const auto& [name, offset] : associated) {
    // An offset of 0 means the file has no such image, which is not a failure.
    if (offset == 0) {
      continue;
    }
    auto blob = with_context(kfb_read_associated_record(*reader, offset), kfb_associated_context(name));
    if (!blob) {
      return fail(std::move(blob.error()));
    }
    reader->associated_blobs.emplace(name, *blob);
  }
  for (const auto& [name, blob] : reader->associated_blobs) {
    slide.associated_images.push_back(name);
  }

  // ICC probe of tile (0, 0) of level 0
  const KfbTileMap& level0 = reader->level_tiles.front();
  // A missing origin tile skips the probe and leaves has_icc at its default.
  if (const auto origin = level0.find(KfbTilePosition{0, 0}); origin != level0.end()) {
    auto bytes = kfb_read_bytes(*reader, origin->second.offset, origin->second.length);
    if (!bytes) {
      return fail(std::move(bytes.error()));
    }
    auto has_icc = kfb_icc_probe(std::move(*bytes));
    if (!has_icc) {
      return fail(std::move(has_icc.error()));
    }
    slide.has_icc = *has_icc;
  }

  slide.format_name = kfb_format_name(reader->encoding);
  // NaN fails the first comparison and infinity the second; zero and negative values are dropped
  // too. The one value serves both axes.
  if (microns_per_pixel > 0.0f && std::isfinite(microns_per_pixel)) {
    slide.microns_per_pixel = std::pair{double{microns_per_pixel}, double{microns_per_pixel}};
  }
  // Moved last, because the format name and the probe above still read from the reader.
  slide.backend = std::move(reader);
  return slide;
}

}  // namespace corvane::wsi
