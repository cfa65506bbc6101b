// The slide open dispatch: which slide reader, if any, opens a file.
#pragma once

#include <filesystem>
#include <optional>

#include "error.h"
#include "wsi/model.h"

namespace corvane::wsi {

// The slide, nothing when the file is no slide of a known kind, or the error of the reader that took it.
Result<std::optional<Slide>> open_slide(const std::filesystem::path& path);

}  // namespace corvane::wsi
