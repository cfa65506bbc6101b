// The DICOM folder scan: a study folder or one file turned into the index of studies, series, stacks and
// frames. The result is shared read-only by the loader, the shell and the workstation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "error.h"

namespace corvane::dicom {

struct DicomScan {
  std::vector<LocalizedText> warnings;
  std::uint64_t skipped_files = 0;
};

Result<std::shared_ptr<const DicomScan>> scan_dicom_folder(const std::filesystem::path& path,
                                                           const CancelCheck& cancel);
Result<std::shared_ptr<const DicomScan>> scan_dicom_folder_for_report(const std::filesystem::path& path);

}  // namespace corvane::dicom
