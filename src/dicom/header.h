// The header of one DICOM file as the study index needs it: identifiers, labels and one record per frame,
// grouped into stacks by the key that separates phases, echoes, diffusion steps and other dimensions.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dicom/elements.h"
#include "error.h"

namespace corvane::dicom {

// The plane of a frame in patient coordinates (mm): Image Orientation (Patient) values 1-3 and 4-6, and
// Image Position (Patient), the centre of the first transmitted pixel. Stored as read, not normalised.
struct SliceGeometry {
  std::array<double, 3> row_cosines{};
  std::array<double, 3> column_cosines{};
  std::array<double, 3> position{};
  bool operator==(const SliceGeometry&) const = default;
};

// Patient-direction letters of the four image edges.
struct OrientationMarkers {
  std::string left;
  std::string right;
  std::string top;
  std::string bottom;
  bool operator==(const OrientationMarkers&) const = default;
};

// One frame of one file. The shared fields are one immutable value per file, held by every frame of it.
struct FrameRecord {
  // None unless the orientation and position are complete and the cosines orthonormal.
  std::optional<SliceGeometry> geometry;
  // Pixel Spacing in mm in the file's order (between rows, then between columns); both values above 0.
  std::optional<std::array<double, 2>> patient_pixel_spacing;
  // Acquisition Time as seconds since midnight.
  std::optional<double> acquisition_time;
  // Relative pixel size for display, same order: Pixel Spacing, else Imager Pixel Spacing, else Pixel Aspect
  // Ratio.
  std::optional<std::array<double, 2>> display_spacing;
  // Dimension Index Values of the frame; empty when absent.
  std::vector<std::int32_t> dimension_index;
  // Filled by `order_stack_frames` when it orders a stack geometrically; none when read.
  std::optional<OrientationMarkers> orientation_markers;
  std::optional<std::int32_t> instance_number;
  std::optional<std::int32_t> in_stack_position;
  // The file's path as the caller gave it.
  std::shared_ptr<const std::filesystem::path> path;
  // Transfer Syntax UID of the file meta group.
  std::shared_ptr<const std::string> transfer_syntax;
  // Modality, "DICOM" when absent; the same value as the header's.
  std::shared_ptr<const std::string> modality;
  std::uint32_t columns = 1;
  std::uint32_t rows = 1;
  // Frame of Reference UID; null when absent.
  std::shared_ptr<const std::string> frame_of_reference;
  // Frame number within the file, from 0.
  std::uint32_t frame = 0;
};

// One dimension of a stack: shown as the label in the current language, a blank, and the value.
struct DimensionLabel {
  LocalizedText label;
  std::string value;
  // Label first (Verbatim before Localized, texts byte by byte), then value.
  auto operator<=>(const DimensionLabel&) const = default;
  bool operator==(const DimensionLabel&) const = default;
};

// Lexicographic over the pairs, a list that is the beginning of the other first.
std::strong_ordering compare_dimension_labels(std::span<const DimensionLabel> a,
                                              std::span<const DimensionLabel> b);

// Frames with equal keys form one stack. Ordered by `reference` (false first, so reference stacks come last),
// then by `labels` as `compare_dimension_labels` orders them.
struct StackKey {
  bool reference = false;
  // Empty for reference images.
  std::vector<DimensionLabel> labels;
  auto operator<=>(const StackKey&) const = default;
  bool operator==(const StackKey&) const = default;
};

// The result for one file.
struct DicomFileHeader {
  std::string study_uid;
  std::string series_uid;
  // Empty when absent.
  std::string sop_instance_uid;
  // Study Description, else Study Date (Verbatim), else "检查" / "Study".
  LocalizedText study_label;
  // Series Description, else Protocol Name (Verbatim), else "序列" / "Series".
  LocalizedText series_label;
  std::optional<std::int32_t> series_number;
  // Modality, else "DICOM".
  std::shared_ptr<const std::string> modality;
  // Each key's non-empty list of records in ascending frame number.
  std::map<StackKey, std::vector<FrameRecord>> stacks;
};

// Reads one file's header (pixel data is never read) and builds a record for each of its frames.
Result<DicomFileHeader> read_dicom_header(const std::filesystem::path& path);

// Acquisition Time as seconds since midnight: "HHMMSS.frac" with at least the seconds digit present.
std::optional<double> parse_acquisition_time(std::string_view text);

}  // namespace corvane::dicom
