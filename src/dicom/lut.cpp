// Lookup-table items: LUT Data held as bytes (OB, UN), 16-bit words (OW, implicit files) or numbers; words
// are written out little-endian first, so 8-bit tables packed two entries a word read right.
#include "dicom/lut.h"

#include <fmt/format.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dctag.h>

#include "dicom/elements.h"
#include "dicom/toolkit.h"

namespace corvane::dicom {

namespace {

// A tag key holds only the numbers; the DcmTag made from it can look up the name. The message
// reads as condition, name, then the tag as (gggg,eeee).
Error toolkit_error_naming(const OFCondition& condition, const DcmTagKey& tag) {
  DcmTag named(tag);
  return Error::plain(fmt::format("{}: {} {}", condition.text(), named.getTagName(), tag.toString().c_str()));
}

bool is_sequence_or_encapsulated(DcmElement& element) {
  const DcmEVR vr = element.ident();
  // OB or OW with undefined length holds compressed fragments, not a plain array that could be
  // read as table entries.
  return vr == EVR_SQ || vr == EVR_pixelSQ ||
         (element.getLengthField() == DCM_UndefinedLength && (vr == EVR_OB || vr == EVR_OW || vr == EVR_ox));
}

// The value of a LUT Data element as the toolkit holds bytes or words; none when it holds numbers or text.
std::optional<std::vector<std::uint8_t>> raw_lut_bytes(DcmElement& element) {
  switch (element.ident()) {
    case EVR_OB:
    case EVR_UN: {
      Uint8* bytes = nullptr;
      const Uint32 length = element.getLength();
      // An empty vector, unlike none, says that the element is of a byte form but has no content.
      // `read_lut` then fails on the entry count and doesn't try to read numbers.
      if (length == 0 || element.getUint8Array(bytes).bad() || bytes == nullptr) {
        return std::vector<std::uint8_t>();
      }
      return std::vector<std::uint8_t>(bytes, bytes + length);
    }
    case EVR_OW:
    case EVR_ox:
    case EVR_lt: {
      Uint16* words = nullptr;
      // The length is in bytes, the array in 16-bit words.
      const Uint32 count = element.getLength() / 2;
      std::vector<std::uint8_t> bytes;
      if (count == 0 || element.getUint16Array(words).bad() || words == nullptr) {
        return bytes;
      }
      bytes.reserve(std::size_t{count} * 2);
      for (Uint32 i = 0; i < count; ++i) {
        // Splitting by value gives the same bytes on any host: 0x1234 becomes 34 12. Two 8-bit
        // entries packed into a word thus come out in their file order.
        bytes.push_back(static_cast<std::uint8_t>(words[i] & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(words[i] >> 8));
      }
      return bytes;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

Error missing_element_error(const DcmTagKey& tag) {
  return toolkit_error_naming(EC_TagNotFound, tag);
}

Error conversion_error(const DcmTagKey& tag) {
  return toolkit_error_naming(EC_InvalidValue, tag);
}

// Each byte becomes one entry. Asking for more entries than there are bytes gives a shorter table,
// which the caller must check.
std::vector<std::uint16_t> lut_from_bytes(std::span<const std::uint8_t> bytes, std::size_t count) {
  const auto used = bytes.first(std::min(count, bytes.size()));
  return std::vector<std::uint16_t>(used.begin(), used.end());
}

std::vector<std::uint16_t> lut_from_le_words(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> out;
  out.reserve(bytes.size() / 2);
  // Written as i + 1 < size so that an empty input ends at once and an odd last byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return out;
}

// Keeps the low 16 bits, so a value read as signed returns to its stored pattern: -1 becomes
// 65535.
std::vector<std::uint16_t> lut_from_integers(std::span<const std::int32_t> values) {
  std::vector<std::uint16_t> out;
  out.reserve(values.size());
  for (const std::int32_t v : values) {
    out.push_back(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF));
  }
  return out;
}

namespace {

// Checks the descriptor first, since its entry count and bit depth decide how the bytes of LUT
// Data are read. No table is returned unless its size equals that count.
Result<DicomLut> read_lut(DcmItem& item, bool signed_first_mapped) {
  // the descriptor: entry count, first mapped value, bit count
  DcmElement* descriptor = find_element(item, DCM_LUTDescriptor);
  if (descriptor == nullptr) {
    return fail(missing_element_error(DCM_LUTDescriptor));
  }
  if (is_sequence_or_encapsulated(*descriptor)) {
    return fail(conversion_error(DCM_LUTDescriptor));
  }
  std::vector<std::int32_t> values;
  // An empty descriptor leaves `values` empty and is reported as a wrong length, not as a failed
  // conversion.
  if (descriptor->getVM() > 0 && descriptor->getLength() > 0) {
    auto read = read_int_values(item, DCM_LUTDescriptor);
    if (!read) {
      return fail(conversion_error(DCM_LUTDescriptor));
    }
    values = *std::move(read);
  }
  if (values.size() != 3) {
    return fail(localized_format("DICOM LUT Descriptor 长度无效", "Invalid DICOM LUT Descriptor length"));
  }
  // The count is a 16-bit field in which 0 stands for 65536. The mask undoes sign extension: a
  // count of 32768 read as -32768 becomes 32768 again.
  const std::uint32_t low_count = static_cast<std::uint32_t>(values[0]) & 0xFFFF;
  const std::size_t entries = low_count == 0 ? 65536 : low_count;
  const std::int32_t bits = values[2];
  // Entries are kept in 16 bits, and the range also keeps the shift for `max_value` valid.
  if (bits < 8 || bits > 16) {
    return fail(localized_format("DICOM LUT 位深无效", "Invalid DICOM lookup table bit depth"));
  }
  // Only the bit pattern is kept here; whether it is signed is the caller's knowledge and is
  // applied at the end.
  const auto first_bits = static_cast<std::uint16_t>(static_cast<std::uint32_t>(values[1]) & 0xFFFF);

  // the entries, by the form the toolkit holds them in
  DcmElement* data = find_element(item, DCM_LUTData);
  if (data == nullptr) {
    return fail(missing_element_error(DCM_LUTData));
  }
  if (is_sequence_or_encapsulated(*data)) {
    return fail(localized_format("DICOM LUT Data 无效", "Invalid DICOM LUT Data"));
  }
  std::vector<std::uint16_t> table;
  if (auto bytes = raw_lut_bytes(*data)) {
    const std::size_t n = bytes->size();
    // One byte per entry, with room for the byte that pads an odd count to even length: 255
    // entries may take 256 bytes. The padding byte is cut off. This test comes before the one for
    // words.
    if (bits == 8 && n >= entries && n <= entries + 1) {
      table = lut_from_bytes(*bytes, entries);
    } else if (n == 2 * entries) {
      table = lut_from_le_words(*bytes);
    } else {
      // For other lengths each byte counts as an entry. The size check below then accepts only n
      // equal to the entry count, which happens here when the descriptor gives more than 8 bits.
      table = lut_from_bytes(*bytes, n);
    }
  } else if (data->getVM() > 0 && data->getLength() > 0) {
    // Reached when the toolkit holds the data as numbers, one value per entry.
    const auto integers = read_int_values(item, DCM_LUTData);
    if (!integers) {
      return fail(conversion_error(DCM_LUTData));
    }
    table = lut_from_integers(*integers);
  }
  // The one check for all forms; an empty or missing value ends here too, with a table of size 0.
  if (table.size() != entries) {
    return fail(
        localized_format("DICOM LUT Data 长度不匹配", "DICOM LUT Data length differs from the descriptor"));
  }

  DicomLut lut;
  lut.data = std::move(table);
  // The pattern 0xFC00 becomes -1024 when signed and 64512 when not.
  lut.first_mapped =
      signed_first_mapped ? std::int32_t{static_cast<std::int16_t>(first_bits)} : std::int32_t{first_bits};
  // The largest value the bit depth can hold, 4095 for 12 bits. It comes from the descriptor, not
  // from the entries, and a float holds it exactly up to 16 bits.
  lut.max_value = static_cast<float>((1u << bits) - 1);
  return lut;
}

}  // namespace

Result<DicomLut> read_dicom_lut(DcmItem& item, bool signed_first_mapped) {
  return guard_toolkit([&] { return read_lut(item, signed_first_mapped); });
}

}  // namespace corvane::dicom
