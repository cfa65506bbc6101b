// Test-side writer of DICOM bytes (explicit and implicit VR, either byte order, legacy 00 00 VR headers) and
// helpers for the files the tests write.
#pragma once

#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

inline bool is_long_vr(std::string_view vr) {
  for (std::string_view v : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"}) {
    if (vr == v) {
      return true;
    }
  }
  return false;
}

inline constexpr std::uint32_t undefined_length = 0xFFFFFFFF;

struct DicomBytes {
  std::vector<std::uint8_t> bytes;

  std::size_t size() const { return bytes.size(); }

  DicomBytes& raw(std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  DicomBytes& zeros(std::size_t count) {
    bytes.insert(bytes.end(), count, 0);
    return *this;
  }
  DicomBytes& u16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  DicomBytes& u32(std::uint32_t v) {
    return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
  }
  DicomBytes& u16be(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  DicomBytes& u32be(std::uint32_t v) {
    return u16be(static_cast<std::uint16_t>(v >> 16)).u16be(static_cast<std::uint16_t>(v));
  }

  // Explicit VR little endian element header with the given length.
  DicomBytes& header(std::uint16_t group, std::uint16_t element, std::string_view vr, std::uint32_t length) {
    if (is_long_vr(vr)) {
      return long_header(group, element, vr, length);
    }
    return u16(group).u16(element).raw(vr).u16(static_cast<std::uint16_t>(length));
  }
  // The same with two reserved bytes and a 32-bit length whatever the VR bytes.
  DicomBytes& long_header(std::uint16_t group, std::uint16_t element, std::string_view vr,
                          std::uint32_t length) {
    return u16(group).u16(element).raw(vr).u16(0).u32(length);
  }
  // Explicit VR little endian element; the value is padded to an even length.
  DicomBytes& element(std::uint16_t group, std::uint16_t element, std::string_view vr,
                      std::string_view value) {
    const std::string padded = pad(value, vr == "UI" ? '\0' : ' ');
    header(group, element, vr, static_cast<std::uint32_t>(padded.size()));
    return raw(padded);
  }
  DicomBytes& element_u16(std::uint16_t group, std::uint16_t element, std::string_view vr,
                          std::uint16_t value) {
    return header(group, element, vr, 2).u16(value);
  }
  // A legacy header: the VR bytes 00 00 and a 16-bit length.
  DicomBytes& zero_vr(std::uint16_t group, std::uint16_t element, std::string_view value) {
    const std::string padded = pad(value, ' ');
    u16(group).u16(element).u16(0).u16(static_cast<std::uint16_t>(padded.size()));
    return raw(padded);
  }
  DicomBytes& implicit(std::uint16_t group, std::uint16_t element, std::string_view value) {
    const std::string padded = pad(value, ' ');
    u16(group).u16(element).u32(static_cast<std::uint32_t>(padded.size()));
    return raw(padded);
  }
  DicomBytes& element_be(std::uint16_t group, std::uint16_t element, std::string_view vr,
                         std::string_view value) {
    const std::string padded = pad(value, ' ');
    u16be(group).u16be(element).raw(vr);
    if (is_long_vr(vr)) {
      u16be(0).u32be(static_cast<std::uint32_t>(padded.size()));
    } else {
      u16be(static_cast<std::uint16_t>(padded.size()));
    }
    return raw(padded);
  }
  DicomBytes& item(std::uint32_t length = undefined_length) { return u16(0xFFFE).u16(0xE000).u32(length); }
  DicomBytes& item_end() { return u16(0xFFFE).u16(0xE00D).u32(0); }
  DicomBytes& sequence_end() { return u16(0xFFFE).u16(0xE0DD).u32(0); }
  DicomBytes& append(const DicomBytes& other) {
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    return *this;
  }

 private:
  static std::string pad(std::string_view value, char filler) {
    std::string out(value);
    if (out.size() % 2 != 0) {
      out.push_back(filler);
    }
    return out;
  }
};

inline constexpr std::string_view explicit_little_endian = "1.2.840.10008.1.2.1";
inline constexpr std::string_view implicit_little_endian = "1.2.840.10008.1.2";

// Optional 128-byte preamble, "DICM" (unless `magic` is false) and a file meta group naming the syntax.
inline DicomBytes dicom_file_start(bool preamble, std::string_view transfer_syntax, bool magic = true) {
  DicomBytes body;
  body.header(0x0002, 0x0001, "OB", 2).u16(0x0100);
  body.element(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7");
  body.element(0x0002, 0x0003, "UI", "1.2.3.4");
  body.element(0x0002, 0x0010, "UI", transfer_syntax);
  DicomBytes out;
  if (preamble) {
    out.zeros(128);
  }
  if (magic) {
    out.raw("DICM");
  }
  out.header(0x0002, 0x0000, "UL", 4).u32(static_cast<std::uint32_t>(body.size()));
  return out.append(body);
}

// A small image's required elements, explicit VR little endian, in tag order up to group 0028.
inline DicomBytes image_elements(std::string_view modality = "CT") {
  DicomBytes out;
  out.element(0x0008, 0x0060, "CS", modality);
  out.element(0x0020, 0x000D, "UI", "1.2.3");
  out.element(0x0020, 0x000E, "UI", "1.2.3.1");
  out.element_u16(0x0028, 0x0010, "US", 2);
  out.element_u16(0x0028, 0x0011, "US", 2);
  return out;
}

// A bare implicit data set with one directory record of the given Directory Record Type. A last value of
// more than 16 characters makes the toolkit's parser throw.
inline DicomBytes directory_record_data_set(std::string_view record_type) {
  DicomBytes out;
  out.u16(0x0004).u16(0x1220).u32(undefined_length).item();
  out.implicit(0x0004, 0x1430, record_type);
  return out.item_end().sequence_end();
}

// The same record in an explicit VR little endian Directory Record Sequence.
inline DicomBytes explicit_directory_record_sequence(std::string_view record_type) {
  DicomBytes out;
  out.header(0x0004, 0x1220, "SQ", undefined_length).item();
  out.element(0x0004, 0x1430, "CS", record_type);
  return out.item_end().sequence_end();
}

// A bare explicit little endian data set of `depth` nested undefined-length sequences, one item each.
inline DicomBytes nested_sequences(std::size_t depth) {
  DicomBytes out;
  out.element(0x0008, 0x0060, "CS", "OT");
  for (std::size_t i = 0; i < depth; ++i) {
    out.header(0x0008, 0x1140, "SQ", undefined_length).item();
  }
  for (std::size_t i = 0; i < depth; ++i) {
    out.item_end().sequence_end();
  }
  return out;
}

}  // namespace corvane::testing
