// ICC profiles made by Little CMS for tests: a profile handle saved to bytes, and the built-in sRGB profile.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace corvane::testing {

// The profile's bytes; the handle is closed.
inline std::vector<std::uint8_t> profile_bytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

inline std::vector<std::uint8_t> srgb_profile_bytes() {
  return profile_bytes(cmsCreate_sRGBProfile());
}

}  // namespace corvane::testing
