// The folder scan. No DICOM reader is built in yet: every scan finds nothing and fails with the
// empty-result message.
#include "dicom/scan.h"

namespace corvane::dicom {

Result<std::shared_ptr<const DicomScan>> scan_dicom_folder(const std::filesystem::path& path,
                                                           const CancelCheck&) {
  return scan_dicom_folder_for_report(path);
}

Result<std::shared_ptr<const DicomScan>> scan_dicom_folder_for_report(const std::filesystem::path&) {
  return fail(localized_format("目录未找到可列出的 DICOM 图像（检查 {} 个文件）{}",
                               "No DICOM images found. Files scanned: {}{}", 0, ""));
}

}  // namespace corvane::dicom
