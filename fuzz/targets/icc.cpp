// Fuzz target: a colour transform made from the bytes as an ICC profile and applied to a small picture.
#include "wsi/icc.h"
#include "fuzz_target.h"

namespace corvane::fuzz {

void fuzz_initialize() {}

bool fuzz_one(std::span<const std::uint8_t> input) {
  auto transform = wsi::make_icc_transform(input);
  if (!transform) {
    return false;
  }
  RgbaBuffer picture = RgbaBuffer::zeroed(37, 3);
  for (std::size_t i = 0; i < picture.data.size(); ++i) {
    picture.data[i] = static_cast<std::uint8_t>(i * 7);
  }
  wsi::apply_icc_transform(&*transform, picture);
  return true;
}

}  // namespace corvane::fuzz
