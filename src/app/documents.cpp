// Lookups and resets on the open documents.
#include "app/documents.h"

namespace corvane::app {

// Drops a study's shown frame and tells whether its selected stack is a reference; the reset
// leaves the selection, frame number, window and modes as they were.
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
  const dicom::DicomStack* stack = workstation::find_stack(*study->index, study->selection);
  return stack != nullptr && stack->reference;
}

}  // namespace corvane::app
