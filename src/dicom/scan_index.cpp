// The study index built from the scan's maps: stacks ordered and labelled once, after the walk, with their
// frames moved rather than copied; and the display texts of stack dimensions.
#include "dicom/scan_index.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "dicom/order.h"

namespace corvane::dicom {

namespace {

// Both languages must match exactly. A label whose text is not held as a Chinese and English pair
// is never a Phase label, even if it reads "Phase".
bool is_phase_label(const DimensionLabel& label) {
  const auto* localized = std::get_if<LocalizedText::Localized>(&label.label.value());
  return localized != nullptr && localized->chinese == "时相" && localized->english == "Phase";
}

// The first rule that fits wins: reference stack, then the key's dimension labels, then the
// modality if the series also has a reference stack, then the general text. An unlabelled "CT"
// stack is thus "CT slices" beside reference images and "Original acquisition" without them.
LocalizedText stack_label(const StackKey& key, bool has_reference, const std::string& modality) {
  if (key.reference) {
    return LocalizedText::localized("参考图", "Reference images");
  }
  if (!key.labels.empty()) {
    return LocalizedText::localized(join_dimension_labels(key.labels, 0),
                                    join_dimension_labels(key.labels, 1));
  }
  if (has_reference) {
    return localized_format("{} 切片", "{} slices", modality);
  }
  return LocalizedText::localized("原始采集", "Original acquisition");
}

}  // namespace

std::vector<std::string> format_dimension_labels(std::span<const DimensionLabel> labels,
                                                 std::uint8_t language) {
  std::vector<std::string> out;
  out.reserve(labels.size());
  for (const DimensionLabel& label : labels) {
    out.push_back(fmt::format("{} {}", label.label.display_in(language), label.value));
  }
  return out;
}

// No labels give an empty string, and a single label gets no separator.
std::string join_dimension_labels(std::span<const DimensionLabel> labels, std::uint8_t language) {
  return fmt::format("{}", fmt::join(format_dimension_labels(labels, language), " \u00b7 "));
}

// Takes the labels by value so that each can be moved into its half; a caller that passes an
// lvalue keeps its own list.
std::pair<std::vector<DimensionLabel>, std::vector<DimensionLabel>> split_phase_labels(
    std::vector<DimensionLabel> labels) {
  std::pair<std::vector<DimensionLabel>, std::vector<DimensionLabel>> out;
  for (DimensionLabel& label : labels) {
    (is_phase_label(label) ? out.first : out.second).push_back(std::move(label));
  }
  return out;
}

bool dimension_labels_equal(std::span<const DimensionLabel> a, std::span<const DimensionLabel> b) {
  return std::ranges::equal(a, b);
}

// from_chars accepts a leading "-" but not a "+", so the plus is removed by hand: "+5" gives 5,
// "-2" gives -2 and "+-5" gives none.
std::optional<std::int32_t> parse_phase_value(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars would take a second sign after the "+".
    if (text.starts_with('-')) {
      return std::nullopt;
    }
  }
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The stop position must be the end of the text, so "3.5" and "12a" are refused. Empty text and
  // 2147483648, one past the largest value, come back as errors.
  if (error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::vector<DicomStack> build_series_stacks(
    StackMap&& stacks, bool has_reference, const std::string& modality,
    std::set<std::shared_ptr<const std::string>, SharedTextLess>& transfer_syntaxes) {
  std::vector<DicomStack> out;
  out.reserve(stacks.size());
  for (auto& [key, frames] : stacks) {
    // Collected before the frames are moved out below. The set compares the texts and not the
    // pointers, so each pointer must be non-null, and equal syntaxes from different files count
    // once.
    for (const FrameRecord& frame : frames) {
      transfer_syntaxes.insert(frame.transfer_syntax);
    }
    // Works on the frames in place, so it has to run before they are moved into the stack.
    LocalizedText order_label = order_stack_frames(frames);
    LocalizedText label = stack_label(key, has_reference, modality);
    // Map keys are const, so the labels are copied here. The stack's label above still includes
    // the Phase text that `others` leaves out.
    auto [phases, others] = split_phase_labels(key.labels);
    std::optional<std::int32_t> phase;
    // Only the first Phase label supplies the number. If it does not parse, the phase stays empty,
    // yet the label is still absent from the stack's dimension labels.
    if (!phases.empty()) {
      phase = parse_phase_value(phases.front().value);
    }
    out.push_back(DicomStack{std::move(others), std::move(frames), std::move(label), std::move(order_label),
                             phase, key.reference});
  }
  stacks.clear();
  return out;
}

DicomSeries build_dicom_series(std::string series_uid, SeriesEntry&& entry) {
  // Worked out for the whole series beforehand, because reference stacks sort last and the labels
  // of earlier stacks depend on the answer.
  const bool has_reference =
      std::ranges::any_of(entry.stacks, [](const auto& stack) { return stack.first.reference; });
  std::set<std::shared_ptr<const std::string>, SharedTextLess> transfer_syntaxes;
  // The modality is dereferenced here, so it must be set, and it is moved into the result only
  // afterwards.
  std::vector<DicomStack> stacks =
      build_series_stacks(std::move(entry.stacks), has_reference, *entry.modality, transfer_syntaxes);
  return DicomSeries{std::move(series_uid), std::move(stacks),         std::move(entry.label),
                     entry.series_number,   std::move(entry.modality), std::move(transfer_syntaxes)};
}

std::vector<DicomSeries> collect_dicom_series(SeriesMap&& series) {
  std::vector<DicomSeries> out;
  out.reserve(series.size());
  for (auto& [uid, entry] : series) {
    // The UID is a const map key and is copied, while the entry is moved. Walking the map in order
    // is what leaves the series sorted by UID.
    out.push_back(build_dicom_series(uid, std::move(entry)));
  }
  series.clear();
  return out;
}

std::vector<DicomStudy> collect_dicom_studies(StudyMap&& studies) {
  std::vector<DicomStudy> out;
  out.reserve(studies.size());
  for (auto& [uid, entry] : studies) {
    out.push_back(DicomStudy{uid, collect_dicom_series(std::move(entry.series)), std::move(entry.label)});
  }
  studies.clear();
  return out;
}

}  // namespace corvane::dicom
