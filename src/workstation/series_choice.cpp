// Comparison and reconstruction offers of a study, and the stack that replaces one that cannot be
// reconstructed.
#include "workstation/series_choice.h"

#include "workstation/geometry.h"

namespace corvane::workstation {

bool study_can_compare(const dicom::DicomScan& index, StackAddress stack) {
  const dicom::DicomStack* chosen = find_stack(index, stack);
  // Indexing the study below relies on the stack having been found in it.
  if (!chosen || chosen->reference) {
    return false;
  }
  std::uint64_t frames = 0;
  for (const dicom::DicomSeries& series : index.studies[stack.study].series) {
    for (const dicom::DicomStack& candidate : series.stacks) {
      if (!candidate.reference) {
        frames += candidate.frames.size();
        // Counts across series, so two single-frame stacks are enough, as is one stack with two
        // frames; the search stops there.
        if (frames >= 2) {
          return true;
        }
      }
    }
  }
  return false;
}

bool study_can_reconstruct(const dicom::DicomScan& index, StackAddress stack) {
  const dicom::DicomStack* chosen = find_stack(index, stack);
  if (!chosen || chosen->reference) {
    return false;
  }
  // The chosen stack is tested on its own because the search skips it.
  return validate_stack_geometry(*chosen, 1, 1) || find_reconstructable_series(index, stack).has_value();
}

std::optional<StackAddress> find_reconstructable_series(const dicom::DicomScan& index, StackAddress current) {
  // Callers may pass a stale address, so the study is checked before it is indexed.
  if (current.study >= index.studies.size()) {
    return std::nullopt;
  }
  std::optional<StackAddress> best;
  std::size_t best_frames = 0;
  const auto& series = index.studies[current.study].series;
  for (std::uint64_t se = 0; se < series.size(); ++se) {
    for (std::uint64_t sk = 0; sk < series[se].stacks.size(); ++sk) {
      const StackAddress address{current.study, se, sk};
      const dicom::DicomStack& stack = series[se].stacks[sk];
      // The cheap frame count comes first, so geometry is validated only for stacks that could
      // win. Only a strictly larger count replaces the best: valid stacks of 40, 60 and 60 frames
      // yield the second.
      if (address == current || (best && stack.frames.size() <= best_frames) ||
          !validate_stack_geometry(stack, 1, 1)) {
        continue;
      }
      best = address;
      best_frames = stack.frames.size();
    }
  }
  return best;
}

}  // namespace corvane::workstation
