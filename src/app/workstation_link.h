// Which workstation modes the study view may switch to. The workstation's panes are not drawn in the window
// yet, so every mode is refused and the study view stays 2D; the rule it will follow is the workstation's
// own: comparison needs `study_can_compare`, MPR and 3D need `study_can_reconstruct`.
#pragma once

#include <cstdint>

#include "app/documents.h"
#include "dicom/scan.h"

namespace corvane::app {

inline bool workstation_mode_possible(const dicom::DicomScan&, const StackAddress&, std::uint8_t) {
  return false;
}

}  // namespace corvane::app
