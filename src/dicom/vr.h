// The 34 value representations as two ASCII bytes in an explicit VR element header, by the size of the
// length that follows them.
#pragma once

#include <cstdint>

namespace corvane::dicom {

enum class VrKind {
  long_length,   // two reserved bytes and a 32-bit length: 12-byte header
  short_length,  // a 16-bit length: 8-byte header
  invalid,       // no value representation
};

VrKind vr_kind(std::uint8_t a, std::uint8_t b);

}  // namespace corvane::dicom
