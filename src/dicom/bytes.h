// Little- and big-endian integers in element headers, read from bytes and appended to byte buffers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::dicom {

// Assembles integers byte by byte, so neither alignment nor host byte order matters. Reading takes
// either order and needs the full width available at p; appending writes little endian only.
inline std::uint16_t read_u16(const std::uint8_t* p, bool big_endian = false) {
  return big_endian ? static_cast<std::uint16_t>((p[0] << 8) | p[1])
                    : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t read_u32(const std::uint8_t* p, bool big_endian = false) {
  // Widened to 32 bits before shifting. Bytes 01 02 03 04 give 0x01020304 in big endian and
  // 0x04030201 in little endian.
  const std::uint32_t a = read_u16(p, big_endian);
  const std::uint32_t b = read_u16(p + 2, big_endian);
  return big_endian ? (a << 16) | b : a | (b << 16);
}

inline void append_text(std::vector<std::uint8_t>& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Low half first: 0x00020010 is appended as 10 00 02 00.
  append_u16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  append_u16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace corvane::dicom
