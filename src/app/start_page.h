// The start page of an empty window: the illustration (a spinner while opening), the title and subtitle,
// the two open buttons and the card of recent files.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/open_road.h"
#include "theme/palette.h"
#include "ui/region.h"

namespace corvane::app {

// The space before the centred action row: half of what `available` leaves beside both buttons and their
// 8-point gap, never negative, rounded to the nearest 1/32 point.
float action_row_lead(float available, float open_file_width, float open_folder_width);

// A recent entry's name (the path's last component, else the whole path) and its folder's name (the same of
// its parent; empty without a parent), invalid characters replaced.
std::string recent_entry_name(const std::filesystem::path& path);
std::string recent_folder_name(const std::filesystem::path& path);

// Runs in a top-down area centred horizontally. `loading` shows the spinner; `show_actions` the open buttons
// and, when there are entries, the recent card `list_width` wide. The chosen action, if any.
std::optional<FileAction> show_start_page(ui::Region& area, std::span<const std::filesystem::path> entries,
                                          const theme::ThemePalette& palette, bool loading,
                                          std::string_view title, std::string_view subtitle,
                                          bool show_actions, bool english, float list_width);

// The card's rows: the "Recent" caption and one row per entry; a click gives OpenRecent with its path (a
// later click in the same frame wins).
std::optional<FileAction> show_start_recent(ui::Region& card, std::span<const std::filesystem::path> entries,
                                            const theme::ThemePalette& palette, bool english,
                                            float list_width);

}  // namespace corvane::app
