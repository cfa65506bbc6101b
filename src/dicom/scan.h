// The DICOM folder scan: a study folder or one file turned into the index of studies, series, stacks and
// frames. The result is shared read-only by the loader, the shell and the workstation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "dicom/header.h"
#include "error.h"

namespace corvane::dicom {

// Orders shared texts by the bytes they hold.
struct SharedTextLess {
  bool operator()(const std::shared_ptr<const std::string>& a,
                  const std::shared_ptr<const std::string>& b) const {
    return *a < *b;
  }
};

// The frames of one series that share a `StackKey`, in display order.
struct DicomStack {
  // The key's labels without its Phase label, in key order.
  std::vector<DimensionLabel> dimension_labels;
  // At least one.
  std::vector<FrameRecord> frames;
  LocalizedText label;
  // Names the order of `frames`.
  LocalizedText order_label;
  // The Phase label's value read as a decimal integer; none without a Phase label or when it is no integer.
  std::optional<std::int32_t> phase;
  // A stack of reference images; such a stack comes last in its series.
  bool reference = false;
};

struct DicomSeries {
  std::string series_uid;
  // In `StackKey` order: reference stacks last.
  std::vector<DicomStack> stacks;
  // Label, number and modality are those of the series' first indexed file.
  LocalizedText label;
  std::optional<std::int32_t> series_number;
  std::shared_ptr<const std::string> modality;
  // The transfer syntax of every frame, each once.
  std::set<std::shared_ptr<const std::string>, SharedTextLess> transfer_syntaxes;
};

struct DicomStudy {
  std::string study_uid;
  // Ascending by series UID, byte by byte.
  std::vector<DicomSeries> series;
  // The study label of the study's first indexed file.
  LocalizedText label;
};

// A finished scan; never changed once built. Frames are addressed by (study, series, stack, frame) indices.
struct DicomScan {
  // Ascending by study UID, byte by byte; never empty.
  std::vector<DicomStudy> studies;
  // At most `max_scan_warnings`, in walk order, frozen in both languages.
  std::vector<LocalizedText> warnings;
  // Walker errors and files that did not read.
  std::uint64_t skipped_files = 0;
};

inline constexpr std::size_t max_scan_warnings = 8;

// How much one scan may read before it fails.
struct ScanLimits {
  std::int32_t max_files = 250000;
  std::uint64_t max_frames = 250000;
};

// Scans a folder (every file below it, links followed) or a single file, asking `cancel` before each file.
Result<std::shared_ptr<const DicomScan>> scan_dicom_folder(const std::filesystem::path& path,
                                                           const CancelCheck& cancel);
// The same scan, never cancelled.
Result<std::shared_ptr<const DicomScan>> scan_dicom_folder_for_report(const std::filesystem::path& path);
// The scan with explicit limits.
Result<std::shared_ptr<const DicomScan>> scan_dicom_path(const std::filesystem::path& path,
                                                         const CancelCheck& cancel, const ScanLimits& limits);

// The failure text of a scan that found nothing, in `language` (0 Chinese, 1 English), with the first warning
// behind a colon when there is one.
std::string no_dicom_images_error(std::span<const LocalizedText> warnings, std::int32_t files_scanned,
                                  std::uint8_t language);

// The stack at (study, series, stack) of a scan; none when an index lies outside it.
const DicomStack* find_stack(const DicomScan& scan, std::uint64_t study, std::uint64_t series,
                             std::uint64_t stack);

// "无法打开 DICOM 影像" / "Couldn’t open DICOM image" over the error of a single file that did not read.
Error dicom_open_context(Error error);

}  // namespace corvane::dicom
