// Fuzz target: a DICOM file opened from the bytes header only and whole, and its header read into frame
// records.
#include <dcmtk/dcmdata/dcfilefo.h>

#include "dicom/header.h"
#include "dicom/open.h"
#include "dicom/toolkit.h"
#include "fuzz_target.h"

namespace corvane::fuzz {

void fuzz_initialize() {
  dicom::initialize_dicom_toolkit();
}

bool fuzz_one(std::span<const std::uint8_t> input) {
  const auto path = scratch_file(input, ".dcm");
  const bool header_only = dicom::open_dicom_with_recovery(path, true).has_value();
  const bool whole = dicom::open_dicom_with_recovery(path, false).has_value();
  const bool header = dicom::read_dicom_header(path).has_value();
  return header_only && whole && header;
}

}  // namespace corvane::fuzz
