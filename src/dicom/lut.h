// Modality and VOI lookup tables of DICOM frames: one sequence item's LUT Descriptor and LUT Data read into a
// table of 16-bit entries, whichever form the toolkit holds the data in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "error.h"

class DcmItem;
class DcmTagKey;

namespace corvane::dicom {

// A lookup table: input x maps to data[clamp(x - first_mapped, 0, entries - 1)]; a VOI table's output is
// divided by `max_value`. Never empty.
struct DicomLut {
  // 1 to 65536 entries.
  std::vector<std::uint16_t> data;
  // The input value of entry 0.
  std::int32_t first_mapped = 0;
  // 2^bits - 1 for the descriptor's bit count (8..16): the entry value of full output.
  float max_value = 0;

  bool operator==(const DicomLut&) const = default;
};

// Reads the LUT Descriptor and LUT Data of `item`; `signed_first_mapped` reads the descriptor's first mapped
// value as signed 16-bit (else unsigned).
Result<DicomLut> read_dicom_lut(DcmItem& item, bool signed_first_mapped);

// The first `count` bytes, one entry each.
std::vector<std::uint16_t> lut_from_bytes(std::span<const std::uint8_t> bytes, std::size_t count);
// One entry per byte pair, low byte first; an odd last byte is dropped.
std::vector<std::uint16_t> lut_from_le_words(std::span<const std::uint8_t> bytes);
// One entry per integer: its low 16 bits.
std::vector<std::uint16_t> lut_from_integers(std::span<const std::int32_t> values);

// The toolkit's missing-element error, naming the element: "Tag not found: LUTDescriptor (0028,3002)".
Error missing_element_error(const DcmTagKey& tag);
// The toolkit's value-conversion error, naming the element.
Error conversion_error(const DcmTagKey& tag);

}  // namespace corvane::dicom
