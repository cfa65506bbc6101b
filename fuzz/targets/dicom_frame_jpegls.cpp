// Fuzz target: one encapsulated frame of JPEG-LS lossless and near-lossless, decoded by CharLS, behind a
// fixed data set, as the loader decodes it.
#include "dicom/toolkit.h"
#include "frame_input.h"
#include "fuzz_target.h"

namespace corvane::fuzz {

void fuzz_initialize() {
  dicom::initialize_dicom_toolkit();
}

bool fuzz_one(std::span<const std::uint8_t> input) {
  static const auto syntaxes = frame_target_syntaxes("dicom_frame_jpegls");
  return decode_frame_input(input, syntaxes);
}

}  // namespace corvane::fuzz
