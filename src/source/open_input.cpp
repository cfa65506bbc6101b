// The open chain: file-system query, then folder scan, or slide, picture and single-file scan in that order.
// A reader that answers "not my kind" passes the path on; the first reader error ends the chain.
#include "source/open_input.h"

#include <system_error>

#include "wsi/dispatch.h"

namespace corvane::source {

// Decides what kind of input a path holds by asking readers in turn. One status query splits
// folders from regular files; a file then passes from reader to reader until one claims it or
// fails. Each reader's answer has two layers: a failed Result ends the chain, while an empty
// optional means the next reader should try. The readers come in as a parameter, so the chain
// itself holds no state.
const OpenReaders& program_readers() {
  static const OpenReaders readers{
      wsi::open_slide,
      raster::open_raster,
      dicom::scan_dicom_folder,
  };
  return readers;
}

LocalizedText unreadable_file_message(const std::filesystem::path& path) {
  const auto extension = path_extension(path);
  if (extension) {
    // Lower-casing first makes the match ignore case, so MRXS and mrxs get the same advice.
    const std::string lower = ascii_lower(*extension);
    if (lower == "mrxs" || lower == "vms" || lower == "vmu") {
      return LocalizedText::localized("切片格式未识别，请检查入口文件及同目录配套数据",
                                      "Unrecognized slide format. Check that the main slide file and its "
                                      "companion files are in the same folder");
    }
  }
  return LocalizedText::localized("影像文件无法读取", "Couldn\u2019t read the image file");
}

namespace {

Result<std::filesystem::file_status> query_status(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports failure without throwing. It follows symbolic links, so a link
  // to a folder is scanned as a folder.
  const auto status = std::filesystem::status(path, ec);
  if (ec) {
    return fail(Error::plain(ec.message()));
  }
  return status;
}

Result<OpenedInput> scan_as_input(Result<std::shared_ptr<const dicom::DicomScan>>&& scan) {
  if (!scan) {
    return fail(std::move(scan.error()));
  }
  return OpenedInput(std::move(*scan));
}

}  // namespace

Result<OpenedInput> open_input(const std::filesystem::path& path, const OpenReaders& readers,
                               const CancelCheck& cancel) {
  auto status = path_access_context(query_status(path), path);
  if (!status) {
    return fail(std::move(status.error()));
  }
  if (std::filesystem::is_directory(*status)) {
    // Errors of a folder scan pass on unchanged; the extension-based context is added only for a
    // single file.
    return scan_as_input(readers.scan_dicom(path, cancel));
  }
  if (!std::filesystem::is_regular_file(*status)) {
    return fail(LocalizedText::localized("请选择影像文件或 DICOM 检查目录",
                                         "Choose an image file or a DICOM study folder"));
  }
  // The slide and picture readers do not receive cancel, so a cancelled open is noticed only after
  // they return.
  auto slide = readers.open_slide(path);
  if (!slide) {
    return fail(std::move(slide.error()));
  }
  if (*slide) {
    return OpenedInput(std::move(**slide));
  }
  auto picture = readers.open_raster(path);
  if (!picture) {
    return fail(std::move(picture.error()));
  }
  if (*picture) {
    return OpenedInput(std::move(**picture));
  }
  return unreadable_file_context(scan_as_input(readers.scan_dicom(path, cancel)), path);
}

}  // namespace corvane::source
