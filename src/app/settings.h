// The two settings files, "recent.txt" (the recent paths, newest first) and "wheel-mode.txt" ("zoom" or
// "slice"), and the recent list's rules. Every settings failure is silent: reads give the defaults and
// failed writes are ignored.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvane::app {

inline constexpr std::size_t kRecentLimit = 8;

// The files in the settings folder; none without a folder.
std::optional<std::filesystem::path> recent_file_path(const std::optional<std::filesystem::path>& folder);
std::optional<std::filesystem::path> wheel_mode_file_path(const std::optional<std::filesystem::path>& folder);

// Takes the next line off `text`, without its line feed and without one carriage return before it; none
// once the text is used up.
std::optional<std::string_view> read_recent_line(std::string_view& text);
// The recent list in a file's text: the lines naming paths that exist, at most kRecentLimit.
std::vector<std::filesystem::path> parse_recent(std::string_view text);

// The recent list and the wheel mode (true: the wheel zooms) from the folder.
std::vector<std::filesystem::path> load_recent(const std::optional<std::filesystem::path>& folder);
bool load_wheel_mode(const std::optional<std::filesystem::path>& folder);

// Writes the file, creating the folder first; the old content stays whole until the new one is complete.
void save_recent(const std::optional<std::filesystem::path>& folder,
                 std::span<const std::filesystem::path> recent);
void save_wheel_mode(const std::optional<std::filesystem::path>& folder, bool zoom);

// Two paths are the same when their components are: separators repeated or at the end and "." components
// after the first do not count.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// Moves the opened path to the front of the list, without duplicates, and keeps the first kRecentLimit.
void remember_recent(std::vector<std::filesystem::path>& recent, const std::filesystem::path& opened);

}  // namespace corvane::app
