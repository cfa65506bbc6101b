// Command-line forms: `--inspect PATH` runs the report; `--inspect` alone is a usage error; anything else
// would open the window, which this build does not have yet.
#include "entry.h"

#include <filesystem>

#include "dicom/toolkit.h"
#include "report.h"

namespace corvane {

Result<void> run_viewer(std::span<const std::string> args) {
  dicom::initialize_dicom_toolkit();
  if (!args.empty() && args[0] == "--inspect") {
    if (args.size() < 2) {
      return fail(Error::plain("用法：corvane-viewer --inspect <路径>"));
    }
    return inspect_report(std::filesystem::path(args[1]));
  }
  return fail(
      LocalizedText::localized("此版本尚无查看器窗口，请使用 --inspect <路径>",
                               "The viewer window is not available in this build; use --inspect <path>"));
}

}  // namespace corvane
