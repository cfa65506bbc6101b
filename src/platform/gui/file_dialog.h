// The desktop's modal file and folder choosers: a title, a start folder and named extension filters that
// match names in any letter case, as the viewer's users expect from other systems.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

struct FileFilter {
  std::string name;
  // Without dots; "*" alone accepts every file.
  std::vector<std::string> extensions;
  bool operator==(const FileFilter&) const = default;
};

// Blocks until the user picks a file (the path) or cancels (none). The first filter is selected. None also
// when no desktop session can be reached.
std::optional<std::filesystem::path> pick_file(const std::string& title,
                                               const std::optional<std::filesystem::path>& start_folder,
                                               std::span<const FileFilter> filters);
// The same for a folder.
std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                 const std::optional<std::filesystem::path>& start_folder);

// Removes the files the choosers kept for themselves (see file_dialog.cpp); once no chooser is shown any
// more, when the window has closed.
void remove_dialog_files();

// Whether the chooser shows a file of that name under the filter.
bool file_filter_accepts(const FileFilter& filter, std::string_view file_name);

}  // namespace corvane::platform
