// What the shell knows of the DICOM workstation before the workstation is part of the program: no
// workstation is ever built, and no stack can be compared or reconstructed, so the study view stays 2D.
#pragma once

#include "app/documents.h"
#include "dicom/scan.h"

namespace corvane::app {

// The workstation the application holds while it exists; it has no panes yet.
struct Workstation {};

inline bool study_can_compare(const dicom::DicomScan&, const StackAddress&) {
  return false;
}
inline bool study_can_reconstruct(const dicom::DicomScan&, const StackAddress&) {
  return false;
}

}  // namespace corvane::app
