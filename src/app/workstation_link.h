// Which workstation modes the study view may switch to: comparison needs a second image to compare with,
// MPR and 3D a series that can be reconstructed.
#pragma once

#include <cstdint>

#include "app/documents.h"
#include "dicom/scan.h"
#include "workstation/series_choice.h"
#include "workstation/state.h"

namespace corvane::app {

inline bool workstation_mode_possible(const dicom::DicomScan& index, const StackAddress& stack,
                                      std::uint8_t mode) {
  if (mode == static_cast<std::uint8_t>(workstation::WorkstationMode::Compare)) {
    return workstation::study_can_compare(index, stack);
  }
  return workstation::study_can_reconstruct(index, stack);
}

}  // namespace corvane::app
