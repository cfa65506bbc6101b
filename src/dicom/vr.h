// The 34 value representations as two ASCII bytes in an explicit VR element header, by the size of the
// length that follows them, and the size the toolkit reads after any other two bytes.
#pragma once

#include <cstdint>

namespace corvane::dicom {

enum class VrKind {
  long_length,   // two reserved bytes and a 32-bit length: 12-byte header
  short_length,  // a 16-bit length: 8-byte header
  invalid,       // no value representation
};

VrKind vr_kind(std::uint8_t a, std::uint8_t b);

// The length the toolkit reads after two VR bytes: that of `vr_kind` for the 34 VRs. Other bytes it reads on
// with a warning, taking two upper-case letters for a VR of a later edition (long) and anything else, the
// legacy 00 00 included, as short. Invalid only for the lower-case codes of its own in-memory types, which it
// reads in ways of their own.
VrKind toolkit_vr_kind(std::uint8_t a, std::uint8_t b);

}  // namespace corvane::dicom
