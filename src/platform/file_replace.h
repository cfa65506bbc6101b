// Replacing a small file's whole content so that readers see either the old or the new content, never a
// partly written or empty file, even when the writer is interrupted.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.h"

namespace corvane::platform {

// Writes `content` to a new file in the target's folder, flushes it to the disk and renames it over the
// target. On failure the target is untouched and the new file removed. Failure: the system's error.
Result<void> replace_file(const std::filesystem::path& target, std::string_view content);

}  // namespace corvane::platform
