// The one open chain of the viewer, shared by the loader and the inspection report: a folder goes to the
// DICOM scan; a file to the slide readers, then the picture reader, then the DICOM scan of that one file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "dicom/scan.h"
#include "error.h"
#include "paths.h"
#include "raster/raster.h"
#include "wsi/model.h"

namespace corvane::source {

// What opening a path yields: a picture, a slide with its reader, or a shared DICOM scan.
using OpenedInput = std::variant<raster::RasterImage, wsi::Slide, std::shared_ptr<const dicom::DicomScan>>;

// The readers the chain calls, in its order. The program uses `program_readers`; tests may replace any.
struct OpenReaders {
  std::function<Result<std::optional<wsi::Slide>>(const std::filesystem::path&)> open_slide;
  std::function<Result<std::optional<raster::RasterImage>>(const std::filesystem::path&)> open_raster;
  // The folder scan, asking `cancel` before each file.
  std::function<Result<std::shared_ptr<const dicom::DicomScan>>(const std::filesystem::path&,
                                                                const CancelCheck&)>
      scan_dicom;
};

const OpenReaders& program_readers();

// Opens the path; the report passes `never_cancel`.
Result<OpenedInput> open_input(const std::filesystem::path& path, const OpenReaders& readers,
                               const CancelCheck& cancel);

// "无法访问 {}" / "Couldn’t access {}" over a failed query of the path's file-system information.
template <typename T>
Result<T> path_access_context(Result<T>&& result, const std::filesystem::path& path) {
  return with_context(std::move(result),
                      localized_format("无法访问 {}", "Couldn\u2019t access {}", path_display(path)));
}

// The context of the last step of the chain (the DICOM scan of a single file), chosen by the extension.
LocalizedText unreadable_file_message(const std::filesystem::path& path);
template <typename T>
Result<T> unreadable_file_context(Result<T>&& result, const std::filesystem::path& path) {
  if (result) {
    return std::move(result);
  }
  return with_context(std::move(result), unreadable_file_message(path));
}

}  // namespace corvane::source
