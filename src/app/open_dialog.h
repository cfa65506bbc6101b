// The open dialogs as the application asks for them: the title and the filters in the user's language and
// the start folder, shown through an interface so that the window-free logic can be run with a stand-in.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/file_dialog.h"

namespace corvane::app {

// The whole-slide extensions, in the order the file dialog's filters and the open button's tooltip list them.
inline constexpr std::array<std::string_view, 11> slide_extensions = {
    "svs", "ndpi", "scn", "bif", "mrxs", "vms", "vmu", "tif", "tiff", "kfb", "sxs"};

struct OpenDialogRequest {
  bool folder = false;
  std::string title;
  // None: the dialog's own default.
  std::optional<std::filesystem::path> start_folder;
  // For files only, the first selected.
  std::vector<platform::FileFilter> filters;
};

class OpenDialog {
 public:
  virtual ~OpenDialog() = default;
  // Blocks until the user picks a path or cancels (none).
  virtual std::optional<std::filesystem::path> run(const OpenDialogRequest& request) = 0;
};

// The request for the file or folder dialog, in English or Chinese, starting beside the current path.
OpenDialogRequest open_dialog_request(bool folder, bool english,
                                      const std::optional<std::filesystem::path>& current_path);

// The desktop's native dialogs.
std::unique_ptr<OpenDialog> native_open_dialog();

}  // namespace corvane::app
