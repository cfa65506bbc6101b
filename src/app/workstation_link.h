// Which workstation modes the study view may switch to: comparison needs a second image to compare with,
// MPR and 3D a series that can be reconstructed. The answers walk every stack of the study, so a document
// keeps them for its selection.
#pragma once

#include <cstdint>

#include "app/documents.h"
#include "dicom/scan.h"

namespace corvane::app {

StudyModes find_study_modes(const dicom::DicomScan& index, const StackAddress& stack);
// The modes of the document's selected stack, worked out again only when the selection has moved.
const StudyModes& study_modes(StudyDocument& study);
bool workstation_mode_possible(const StudyModes& modes, std::uint8_t mode);

}  // namespace corvane::app
