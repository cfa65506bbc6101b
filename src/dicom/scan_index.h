// The study index built from the scan's working maps, and the texts of stack dimensions: their display
// form, the Phase label split off, and their comparison.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dicom/header.h"
#include "dicom/scan.h"

namespace corvane::dicom {

// Frames of one series grouped by key, appended in walk order.
using StackMap = std::map<StackKey, std::vector<FrameRecord>>;

struct SeriesEntry {
  LocalizedText label;
  std::optional<std::int32_t> series_number;
  std::shared_ptr<const std::string> modality;
  StackMap stacks;
};
using SeriesMap = std::map<std::string, SeriesEntry>;

struct StudyEntry {
  LocalizedText label;
  SeriesMap series;
};
// Ordered by study UID; std::string compares its bytes as unsigned values, a prefix first.
using StudyMap = std::map<std::string, StudyEntry>;

// The index build; each consumes the map it is given.
std::vector<DicomStudy> collect_dicom_studies(StudyMap&& studies);
std::vector<DicomSeries> collect_dicom_series(SeriesMap&& series);
DicomSeries build_dicom_series(std::string series_uid, SeriesEntry&& entry);
// Orders each stack's frames and labels it; the transfer syntax of every frame goes into `transfer_syntaxes`.
// `has_reference` and `modality` are the series' own.
std::vector<DicomStack> build_series_stacks(
    StackMap&& stacks, bool has_reference, const std::string& modality,
    std::set<std::shared_ptr<const std::string>, SharedTextLess>& transfer_syntaxes);

// "{label} {value}" for each label, the label in `language` (0 Chinese, 1 English).
std::vector<std::string> format_dimension_labels(std::span<const DimensionLabel> labels,
                                                 std::uint8_t language);
// The texts of `format_dimension_labels` joined with " · ".
std::string join_dimension_labels(std::span<const DimensionLabel> labels, std::uint8_t language);
// The Phase labels and the others, each in input order.
std::pair<std::vector<DimensionLabel>, std::vector<DimensionLabel>> split_phase_labels(
    std::vector<DimensionLabel> labels);
// Same length, and pairwise equal labels and values.
bool dimension_labels_equal(std::span<const DimensionLabel> a, std::span<const DimensionLabel> b);
// A signed 32-bit decimal: an optional sign, then digits only; none for anything else or an overflow.
std::optional<std::int32_t> parse_phase_value(std::string_view text);

}  // namespace corvane::dicom
