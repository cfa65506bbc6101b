// Titles, filters and start folder of the open dialogs, and the bridge to the desktop's file choosers.
#include "app/open_dialog.h"

#include <system_error>

namespace corvane::app {

namespace {

std::vector<platform::FileFilter> file_filters(bool english) {
  auto pick = [english](const char* chinese, const char* text) {
    return std::string(english ? text : chinese);
  };
  const std::vector<std::string> slides(slide_extensions.begin(), slide_extensions.end());
  std::vector<std::string> images = slides;
  images.insert(images.end(), {"jpg", "jpeg", "png", "webp", "dcm", "dicom", "ima"});
  return {
      {pick("影像文件", "Image Files"), std::move(images)},
      {pick("全片切片", "Whole Slide Images"), slides},
      {"JPEG / PNG / WebP", {"jpg", "jpeg", "png", "webp"}},
      {"DICOM", {"dcm", "dicom", "ima"}},
      {pick("所有文件", "All Files"), {"*"}},
  };
}

// The current path itself when it is a folder, else its parent, else the path itself.
std::filesystem::path start_folder_of(const std::filesystem::path& current) {
  // The overload with an error code does not throw; a path that is gone or cannot be read counts
  // as no folder and falls through to its parent.
  std::error_code error;
  if (std::filesystem::is_directory(current, error)) {
    return current;
  }
  // A root is its own parent, hence the second test, and a bare file name has no parent at all;
  // both return the path unchanged. "/data/scan.svs" gives "/data".
  if (current.has_parent_path() && current.parent_path() != current) {
    return current.parent_path();
  }
  return current;
}

class NativeOpenDialog final : public OpenDialog {
 public:
  std::optional<std::filesystem::path> run(const OpenDialogRequest& request) override {
    // The folder chooser takes no filters, so the request leaves them empty in that case.
    if (request.folder) {
      return platform::pick_folder(request.title, request.start_folder);
    }
    return platform::pick_file(request.title, request.start_folder, request.filters);
  }
};

}  // namespace

OpenDialogRequest open_dialog_request(bool folder, bool english,
                                      const std::optional<std::filesystem::path>& current_path) {
  OpenDialogRequest request;
  request.folder = folder;
  // Without a current path the start folder stays unset instead of becoming an empty path.
  if (current_path) {
    request.start_folder = start_folder_of(*current_path);
  }
  if (folder) {
    request.title = english ? "Open DICOM Study Folder" : "打开 DICOM 检查目录";
  } else {
    request.title = english ? "Open Image" : "打开影像";
    request.filters = file_filters(english);
  }
  return request;
}

std::unique_ptr<OpenDialog> native_open_dialog() {
  return std::make_unique<NativeOpenDialog>();
}

}  // namespace corvane::app
