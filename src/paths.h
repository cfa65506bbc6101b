// Paths as the viewer shows and classifies them: lossy UTF-8 text, the extension from the path's own bytes,
// the last component, and ASCII lower-casing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The path shown as text (lossy UTF-8).
std::string path_display(const std::filesystem::path& path);
// The last component's bytes; empty when the path ends in "..", "." or has no component.
std::string path_file_name_bytes(const std::filesystem::path& path);
// The last component shown as text; empty when there is none.
std::string path_file_name(const std::filesystem::path& path);
// The extension after the last dot of the last component. None when the name has no dot, only a leading one,
// an empty extension, or an extension that is not valid UTF-8.
std::optional<std::string> path_extension(const std::filesystem::path& path);
// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);
// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace corvane
