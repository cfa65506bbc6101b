// A small bounded reader of TIFF-structured EXIF blocks: the primary image's directory (IFD0) and the Exif
// directory it points to, with every field's count x type size checked against the block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "error.h"

namespace corvane::codecs {

enum class ExifDirectory : std::uint8_t { Primary, Exif };

struct ExifRational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};
struct ExifSignedRational {
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
};

// ASCII: the field's strings, split at NUL bytes after the trailing NULs are removed.
struct ExifAscii {
  std::vector<std::string> strings;
};
// BYTE, SHORT and LONG values.
struct ExifUnsigned {
  std::vector<std::uint32_t> values;
};
// SBYTE, SSHORT and SLONG values.
struct ExifSigned {
  std::vector<std::int32_t> values;
};
struct ExifRationals {
  std::vector<ExifRational> values;
};
struct ExifSignedRationals {
  std::vector<ExifSignedRational> values;
};
// FLOAT and DOUBLE values.
struct ExifReals {
  std::vector<double> values;
};
// UNDEFINED bytes.
struct ExifBytes {
  std::vector<std::uint8_t> values;
};

using ExifValue = std::variant<ExifAscii, ExifUnsigned, ExifSigned, ExifRationals, ExifSignedRationals,
                               ExifReals, ExifBytes>;

struct ExifField {
  ExifDirectory directory = ExifDirectory::Primary;
  std::uint16_t tag = 0;
  ExifValue value;
};

struct ExifData {
  std::vector<ExifField> fields;
  // The first field with that tag in that directory.
  const ExifValue* find(ExifDirectory directory, std::uint16_t tag) const;
};

// Parses the block (a TIFF header, then IFD0). Fails when the header or IFD0's entry table is unreadable.
// Fields whose values lie outside the block or have an unknown type are left out; an unreadable Exif
// directory leaves out only its own fields.
Result<ExifData> parse_exif(std::span<const std::uint8_t> block);

// IFD0's Orientation when the block parses and the field's first value is 1..8; otherwise 1.
std::uint8_t exif_orientation(std::span<const std::uint8_t> block);

// The TIFF-structured part of an EXIF block as containers store it: an "Exif\0\0" prefix is dropped.
std::span<const std::uint8_t> strip_exif_prefix(std::span<const std::uint8_t> block);

}  // namespace corvane::codecs
