// Which workstation modes the study view may switch to, kept per selection in the study document.
#include "app/workstation_link.h"

#include "workstation/geometry.h"
#include "workstation/series_choice.h"
#include "workstation/state.h"

namespace corvane::app {

StudyModes find_study_modes(const dicom::DicomScan& index, const StackAddress& stack) {
  StudyModes modes{.stack = stack};
  const dicom::DicomStack* found = workstation::find_stack(index, stack);
  if (found == nullptr || found->reference) {
    return modes;
  }
  modes.spatial = workstation::stack_is_spatial(*found);
  modes.viewable = true;
  modes.can_reconstruct = workstation::study_can_reconstruct(index, stack);
  modes.can_compare = workstation::study_can_compare(index, stack);
  return modes;
}

const StudyModes& study_modes(StudyDocument& study) {
  // The stack inside the stored answer is the cache key. The index is not compared, so changing it
  // under the same selection requires a reset of `modes`.
  if (!study.modes || study.modes->stack != study.selection) {
    study.modes = find_study_modes(*study.index, study.selection);
  }
  return *study.modes;
}

bool workstation_mode_possible(const StudyModes& modes, std::uint8_t mode) {
  if (!modes.viewable) {
    return false;
  }
  // Every mode number other than Compare gets the reconstruction answer.
  return mode == static_cast<std::uint8_t>(workstation::WorkstationMode::Compare) ? modes.can_compare
                                                                                  : modes.can_reconstruct;
}

}  // namespace corvane::app
