// Lookups and resets on the open documents.
#include "app/documents.h"

namespace corvane::app {

const dicom::DicomStack* find_stack(const dicom::DicomScan& index, const StackAddress& address) {
  if (address.study >= index.studies.size()) {
    return nullptr;
  }
  const auto& study = index.studies[address.study];
  if (address.series >= study.series.size()) {
    return nullptr;
  }
  const auto& series = study.series[address.series];
  if (address.stack >= series.stacks.size()) {
    return nullptr;
  }
  return &series.stacks[address.stack];
}

void clear_study_frame(StudyDocument& study) {
  study.frame_shown.reset();
  study.rgb_texture.reset();
  study.gpu_frame.reset();
  study.gray_frame.reset();
}

bool shows_reference_stack(const OpenDocument& document) {
  const auto* study = std::get_if<StudyDocument>(&document);
  if (study == nullptr || !study->index) {
    return false;
  }
  const dicom::DicomStack* stack = find_stack(*study->index, study->selection);
  return stack != nullptr && stack->reference;
}

}  // namespace corvane::app
