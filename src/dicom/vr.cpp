// Value representation codes sorted by the length field that follows them in an explicit VR header.
#include "dicom/vr.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <dcmtk/dcmdata/dcvr.h>

namespace corvane::dicom {

// Joins the two header bytes into a two-character code and looks it up among the codes with a
// 32-bit length, then among those with a 16-bit one; the match is exact, so lower-case letters or
// blanks give `invalid`.
VrKind vr_kind(std::uint8_t a, std::uint8_t b) {
  static constexpr std::array<std::string_view, 13> long_vrs = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                                "SV", "UC", "UN", "UR", "UT", "UV"};
  static constexpr std::array<std::string_view, 21> short_vrs = {"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                                                 "FD", "FL", "IS", "LO", "LT", "PN", "SH",
                                                                 "SL", "SS", "ST", "TM", "UI", "UL", "US"};
  const char code[2] = {static_cast<char>(a), static_cast<char>(b)};
  // The length is passed because `code` has no terminating NUL.
  const std::string_view vr(code, 2);
  if (std::ranges::find(long_vrs, vr) != long_vrs.end()) {
    return VrKind::long_length;
  }
  if (std::ranges::find(short_vrs, vr) != short_vrs.end()) {
    return VrKind::short_length;
  }
  return VrKind::invalid;
}

VrKind toolkit_vr_kind(std::uint8_t a, std::uint8_t b) {
  if (const VrKind kind = vr_kind(a, b); kind != VrKind::invalid) {
    return kind;
  }
  // The toolkit's own reading of the code, so that the walks before its parse agree with it.
  const char code[3] = {static_cast<char>(a), static_cast<char>(b), '\0'};
  const DcmVR vr(code);
  if (vr.getEVR() != EVR_UNKNOWN && vr.getEVR() != EVR_UNKNOWN2B) {
    return VrKind::invalid;
  }
  return vr.usesExtendedLengthEncoding() ? VrKind::long_length : VrKind::short_length;
}

}  // namespace corvane::dicom
