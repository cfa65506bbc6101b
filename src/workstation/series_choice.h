// Which studies allow comparison or reconstruction, and which other stack of a study to offer when the
// chosen one cannot be reconstructed.
#pragma once

#include <optional>

#include "dicom/scan.h"
#include "workstation/state.h"

namespace corvane::workstation {

// The study's non-reference stacks hold at least two frames together.
bool study_can_compare(const dicom::DicomScan& index, StackAddress stack);
// The stack, or another stack of its study, can be reconstructed.
bool study_can_reconstruct(const dicom::DicomScan& index, StackAddress stack);
// The reconstructable stack of the study with the most frames, the earlier one on a tie; never `current`.
std::optional<StackAddress> find_reconstructable_series(const dicom::DicomScan& index, StackAddress current);

}  // namespace corvane::workstation
