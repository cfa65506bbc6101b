// EXIF block parsing. Every offset and size is checked in 64 bits against the block before it is read.
#include "codecs/exif.h"

#include <cstring>

namespace corvane::codecs {

namespace {

// Turns a TIFF-structured block into a flat list of typed fields and picks the orientation out of
// it. The header gives the byte order and the place of the first directory, which may point to a
// second one. Range checks sit in the directory reader, and value decoding relies on them. A bad
// header or first directory table fails the parse, while a bad entry is merely skipped.
constexpr std::uint16_t kExifPointerTag = 0x8769;
constexpr std::uint16_t kOrientationTag = 0x0112;

// Reads numbers in the block's byte order, at offsets counted from its first byte. The getters do
// not check their range, so has() must have accepted it first.
class BlockReader {
 public:
  BlockReader(std::span<const std::uint8_t> block, bool little_endian)
      : block_(block), little_endian_(little_endian) {}

  bool has(std::uint64_t offset, std::uint64_t size) const {
    // Subtracting avoids a sum that could wrap, and the first test keeps the difference from going
    // below zero. In a block of 100 bytes, offset 90 with size 20 fails because only 10 remain.
    return offset <= block_.size() && size <= block_.size() - offset;
  }
  std::uint16_t u16(std::uint64_t offset) const {
    const std::uint8_t* p = block_.data() + offset;
    // The bytes 12 01 (hex) give 0x0112 in little-endian order and 0x1201 in big-endian order.
    return little_endian_ ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                          : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
  }
  std::uint32_t u32(std::uint64_t offset) const {
    const std::uint8_t* p = block_.data() + offset;
    // Each byte is widened to unsigned before shifting, so a high top byte does not reach the sign
    // bit of an int.
    return little_endian_ ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                             std::uint32_t{p[3]} << 24)
                          : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                             std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]});
  }
  std::uint64_t u64(std::uint64_t offset) const {
    const std::uint64_t a = u32(offset);
    const std::uint64_t b = u32(offset + 4);
    return little_endian_ ? (b << 32 | a) : (a << 32 | b);
  }
  std::span<const std::uint8_t> bytes(std::uint64_t offset, std::uint64_t size) const {
    return block_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  }

 private:
  std::span<const std::uint8_t> block_;
  bool little_endian_;
};

// Bytes per item of a TIFF field type. Zero marks an unknown type, which read_directory skips
// before any value is decoded.
std::uint64_t type_size(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

// One field may hold several NUL-separated strings. Trailing NULs are dropped first, so
// "ab\0cd\0\0" gives "ab" and "cd", while an empty string between two others is kept.
ExifAscii ascii_strings(std::span<const std::uint8_t> data) {
  while (!data.empty() && data.back() == 0) {
    data = data.first(data.size() - 1);
  }
  ExifAscii out;
  if (data.empty()) {
    return out;
  }
  std::size_t start = 0;
  // Runs one step past the data to close the last string, whose terminator was removed above.
  for (std::size_t i = 0; i <= data.size(); ++i) {
    if (i == data.size() || data[i] == 0) {
      out.strings.emplace_back(reinterpret_cast<const char*>(data.data()) + start, i - start);
      start = i + 1;
    }
  }
  return out;
}

// The value of one entry whose data lies at `offset`, `count` items of `type`.
ExifValue decode_value(const BlockReader& reader, std::uint16_t type, std::uint64_t count,
                       std::uint64_t offset) {
  // The caller has already checked that `count` items fit in the block, which also bounds the
  // reserve() calls below by the block's size.
  const std::uint64_t size = type_size(type);
  switch (type) {
    case 2:
      return ascii_strings(reader.bytes(offset, count));
    case 7: {
      const auto data = reader.bytes(offset, count);
      return ExifBytes{std::vector<std::uint8_t>(data.begin(), data.end())};
    }
    case 1:
    case 3:
    case 4:
    case 13: {
      ExifUnsigned out;
      out.values.reserve(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + i * size;
        out.values.push_back(size == 1   ? reader.bytes(at, 1)[0]
                             : size == 2 ? reader.u16(at)
                                         : reader.u32(at));
      }
      return out;
    }
    case 6:
    case 8:
    case 9: {
      ExifSigned out;
      out.values.reserve(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + i * size;
        // The cast to the stored width comes before widening, to keep the sign: the byte 0xFF
        // becomes -1, not 255.
        out.values.push_back(size == 1   ? static_cast<std::int8_t>(reader.bytes(at, 1)[0])
                             : size == 2 ? static_cast<std::int16_t>(reader.u16(at))
                                         : static_cast<std::int32_t>(reader.u32(at)));
      }
      return out;
    }
    case 5: {
      ExifRationals out;
      out.values.reserve(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        // Zero denominators are stored as they are, so users of the pair must test before
        // dividing.
        out.values.push_back({reader.u32(offset + i * 8), reader.u32(offset + i * 8 + 4)});
      }
      return out;
    }
    case 10: {
      ExifSignedRationals out;
      out.values.reserve(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        out.values.push_back({static_cast<std::int32_t>(reader.u32(offset + i * 8)),
                              static_cast<std::int32_t>(reader.u32(offset + i * 8 + 4))});
      }
      return out;
    }
    // Given the caller's type check, only 11 (float) and 12 (double) arrive here.
    default: {
      ExifReals out;
      out.values.reserve(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        if (type == 11) {
          const std::uint32_t bits = reader.u32(offset + i * 4);
          float f;
          // Copies the bit pattern instead of converting the number, after u32() has settled the
          // byte order.
          std::memcpy(&f, &bits, 4);
          out.values.push_back(f);
        } else {
          const std::uint64_t bits = reader.u64(offset + i * 8);
          double d;
          std::memcpy(&d, &bits, 8);
          out.values.push_back(d);
        }
      }
      return out;
    }
  }
}

// Reads one directory's fields into `out`; false when its entry table does not fit in the block.
// The offset of the Exif directory, when IFD0 points to one, goes to `exif_offset`.
bool read_directory(const BlockReader& reader, std::uint64_t offset, ExifDirectory directory, ExifData& out,
                    std::optional<std::uint64_t>* exif_offset) {
  if (!reader.has(offset, 2)) {
    return false;
  }
  const std::uint64_t entries = reader.u16(offset);
  // A directory is a 2-byte entry count followed by 12 bytes per entry: tag, type, item count,
  // then the value or its offset.
  if (!reader.has(offset + 2, entries * 12)) {
    return false;
  }
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = offset + 2 + i * 12;
    const std::uint16_t tag = reader.u16(entry);
    const std::uint16_t type = reader.u16(entry + 2);
    const std::uint64_t count = reader.u32(entry + 4);
    // Computed in 64 bits, so even 8 bytes times the largest 32-bit count does not wrap.
    const std::uint64_t size = type_size(type) * count;
    if (type_size(type) == 0) {
      continue;
    }
    // Values of up to 4 bytes sit in the entry itself, larger ones at the offset stored there. One
    // 2-byte number is read at entry + 8, while one 8-byte rational lies elsewhere in the block.
    const std::uint64_t data = size <= 4 ? entry + 8 : reader.u32(entry + 8);
    // Only this entry is dropped. A count of zero passes and yields an empty value, so users must
    // test for that.
    if (!reader.has(data, size)) {
      continue;
    }
    // The pointer is passed on instead of being listed as a field. For the second directory
    // `exif_offset` is null, so a pointer there is kept as a plain field and not followed, and
    // directories cannot form a loop.
    if (exif_offset && tag == kExifPointerTag && (type == 4 || type == 13) && count == 1) {
      *exif_offset = reader.u32(data);
      continue;
    }
    out.fields.push_back(ExifField{directory, tag, decode_value(reader, type, count, data)});
  }
  return true;
}

}  // namespace

// The first match wins when a tag is repeated. The result points into `fields` and is valid only
// while that list is unchanged.
const ExifValue* ExifData::find(ExifDirectory directory, std::uint16_t tag) const {
  for (const ExifField& field : fields) {
    if (field.directory == directory && field.tag == tag) {
      return &field.value;
    }
  }
  return nullptr;
}

Result<ExifData> parse_exif(std::span<const std::uint8_t> block) {
  // Eight bytes cover the order mark, the number 42 and the first directory's offset, so the fixed
  // reads below stay inside the block.
  if (block.size() < 8 || !((block[0] == 'I' && block[1] == 'I') || (block[0] == 'M' && block[1] == 'M'))) {
    return fail(Error::plain("Invalid EXIF header"));
  }
  const BlockReader reader(block, block[0] == 'I');
  if (reader.u16(2) != 42) {
    return fail(Error::plain("Invalid EXIF header"));
  }
  ExifData data;
  std::optional<std::uint64_t> exif_offset;
  if (!read_directory(reader, reader.u32(4), ExifDirectory::Primary, data, &exif_offset)) {
    return fail(Error::plain("EXIF directory lies outside the block"));
  }
  if (exif_offset) {
    // The result is ignored on purpose: if this directory cannot be read, the fields of the first
    // one are still returned.
    read_directory(reader, *exif_offset, ExifDirectory::Exif, data, nullptr);
  }
  return data;
}

std::uint8_t exif_orientation(std::span<const std::uint8_t> block) {
  const auto data = parse_exif(block);
  if (!data) {
    return 1;
  }
  const ExifValue* value = data->find(ExifDirectory::Primary, kOrientationTag);
  // Any unsigned integer type is accepted and only its first item counts. A text or signed value
  // leads to 1, as does a number outside 1 to 8.
  const auto* numbers = value ? std::get_if<ExifUnsigned>(value) : nullptr;
  if (!numbers || numbers->values.empty() || numbers->values[0] < 1 || numbers->values[0] > 8) {
    return 1;
  }
  return static_cast<std::uint8_t>(numbers->values[0]);
}

std::span<const std::uint8_t> strip_exif_prefix(std::span<const std::uint8_t> block) {
  static constexpr std::uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() >= 6 && std::memcmp(block.data(), kPrefix, 6) == 0) {
    // Offsets in the block count from the byte order mark, so parse_exif needs the prefix gone.
    return block.subspan(6);
  }
  return block;
}

}  // namespace corvane::codecs
