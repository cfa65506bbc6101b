// Fuzz target: the frames of a DICOM file decoded from the bytes (first, middle and last of every stack its
// header yields), and the lookup tables of its data set.
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "dicom/header.h"
#include "dicom/lut.h"
#include "dicom/open.h"
#include "dicom/pixels.h"
#include "dicom/toolkit.h"
#include "fuzz_target.h"

namespace corvane::fuzz {

void fuzz_initialize() {
  dicom::initialize_dicom_toolkit();
}

bool fuzz_one(std::span<const std::uint8_t> input) {
  const auto path = scratch_file(input, ".dcm");
  auto header = dicom::read_dicom_header(path);
  if (!header) {
    return false;
  }
  bool ok = true;
  dicom::PixelObjectCache cache;
  for (const auto& [key, frames] : header->stacks) {
    for (std::size_t i : {std::size_t{0}, frames.size() / 2, frames.size() - 1}) {
      ok = dicom::decode_dicom_frame(cache, frames[i]).has_value() && ok;
    }
  }
  if (auto file = dicom::open_dicom_with_recovery(path, true)) {
    DcmDataset& data = *(*file)->getDataset();
    DcmItem* modality_lut = nullptr;
    if (data.findAndGetSequenceItem(DCM_ModalityLUTSequence, modality_lut).good() &&
        modality_lut != nullptr) {
      dicom::read_dicom_lut(*modality_lut, false);
    }
    DcmItem* voi_lut = nullptr;
    if (data.findAndGetSequenceItem(DCM_VOILUTSequence, voi_lut).good() && voi_lut != nullptr) {
      dicom::read_dicom_lut(*voi_lut, false);
    }
  }
  return ok;
}

}  // namespace corvane::fuzz
