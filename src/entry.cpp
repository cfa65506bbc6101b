// Command-line forms: `--inspect PATH` runs the report; `--inspect` alone is a usage error; anything else
// opens the viewer's window, with the first argument as the path to open at start.
#include "entry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/create_app.h"
#include "app/icon.h"
#include "app/shell.h"
#include "dicom/toolkit.h"
#include "report.h"

namespace corvane {

namespace {

Result<void> open_viewer_window(std::optional<std::filesystem::path> start_path) {
  auto icon = app::decode_app_icon();
  if (!icon) {
    return fail(std::move(icon.error()));
  }
  platform::gui::WindowOptions options;
  options.title = "Corvane Viewer";
  options.width = 1260;
  options.height = 820;
  options.min_width = 720;
  options.min_height = 500;
  options.icon = std::move(*icon);
  options.accept_drops = true;
  return app::run_shell(options,
                        [start_path = std::move(start_path)](const app::ShellContext& context) mutable {
                          return app::create_app(context, std::move(start_path));
                        });
}

}  // namespace

void report_error(const Error& error) {
  const std::string text = "Error: " + error.debug_form() + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

Result<void> run_viewer(std::span<const std::string> args) {
  dicom::initialize_dicom_toolkit();
  if (!args.empty() && args[0] == "--inspect") {
    if (args.size() < 2) {
      return fail(Error::plain("用法：corvane-viewer --inspect <路径>"));
    }
    return inspect_report(std::filesystem::path(args[1]));
  }
  std::optional<std::filesystem::path> start_path;
  if (!args.empty()) {
    start_path = std::filesystem::path(args[0]);
  }
  const Result<void> shown = open_viewer_window(std::move(start_path));
  // The loader and the workstation's jobs are detached and may still be inside a codec: the process ends
  // here, without the static destructors they could race.
  if (!shown) {
    report_error(shown.error());
  }
  std::fflush(nullptr);
  std::_Exit(shown ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace corvane
