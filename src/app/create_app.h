// Creating the viewer's application on the shell: fonts and theme, the GPU render state, the loader, the
// "DICOM view" pipeline, the logo, the settings files and the start path; and the object that the shell
// updates every frame.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/shell_frame.h"
#include "app/viewer_app.h"
#include "error.h"

namespace corvane::app {

// Called once by the shell, on the interface thread. Failures, each ending the program: no GPU renderer in
// the shell's render state ("需要 GPU 渲染器" / "The GPU renderer is required"), the loader's thread refused,
// or the "DICOM view" pipeline not built.
Result<std::unique_ptr<ShellFrame>> create_app(const ShellContext& context,
                                               std::optional<std::filesystem::path> start_path);

// The program's services on the shell: the running loader with the shell's repaint handle, textures and the
// "DICOM view" pipeline on the shell's GPU, the desktop's dialogs and the settings folder. The same failures
// as `create_app`'s.
Result<AppServices> program_services(const ShellContext& context);

}  // namespace corvane::app
