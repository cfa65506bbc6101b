// Settings files read once at start and replaced whole when they change.
#include "app/settings.h"

#include <algorithm>
#include <climits>
#include <string>
#include <system_error>

#include "paths.h"
#include "platform/file_reader.h"
#include "platform/file_replace.h"

namespace corvane::app {

namespace {

// The most "recent.txt" holds as this viewer writes it: kRecentLimit paths of PATH_MAX bytes, each byte
// shown as up to three (U+FFFD), each line ended by a carriage return and a line feed.
constexpr std::size_t kRecentFileLimit = kRecentLimit * (3 * PATH_MAX + 2);
// "wheel-mode.txt" holds one word; the rest is room for white space an editor puts around it.
constexpr std::size_t kWheelModeFileLimit = 256;

// The file's text when it is a regular file of at most `limit` bytes; none for anything else, so that a
// folder, a pipe or a device in its place counts as a missing file.
std::optional<std::string> read_text(const std::optional<std::filesystem::path>& file, std::size_t limit) {
  if (!file) {
    return std::nullopt;
  }
  const auto reader = platform::FileReader::open_regular(*file);
  if (!reader || reader->size() > limit) {
    return std::nullopt;
  }
  // One byte more than the limit tells a file that grew past it since it was opened.
  std::string text(std::min<std::uint64_t>(reader->size(), limit) + 1, '\0');
  const auto got = reader->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (!got || *got > limit) {
    return std::nullopt;
  }
  text.resize(*got);
  return text;
}

void write_text(const std::optional<std::filesystem::path>& file, std::string_view text) {
  if (!file) {
    return;
  }
  // The error_code form reports failure without throwing; the result is ignored because the write
  // is attempted either way.
  std::error_code ignored;
  std::filesystem::create_directories(file->parent_path(), ignored);
  (void)platform::replace_file(*file, text);
}

// The components that make a path: empty ones (repeated or trailing separators) and "." after the first
// left out.
std::vector<std::filesystem::path> significant_components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    // "/a//b/./" and "/a/b" both reduce to "/", "a", "b". A leading "." is kept, and so is "..",
    // so "./a" stays different from "a".
    if (part.empty() || (part == "." && !parts.empty())) {
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

std::optional<std::filesystem::path> recent_file_path(const std::optional<std::filesystem::path>& folder) {
  if (!folder) {
    return std::nullopt;
  }
  return *folder / "recent.txt";
}

std::optional<std::filesystem::path> wheel_mode_file_path(
    const std::optional<std::filesystem::path>& folder) {
  if (!folder) {
    return std::nullopt;
  }
  return *folder / "wheel-mode.txt";
}

// Cuts the next line off the front of `text`, and the result views the same buffer. Nothing means
// the end, while an empty view is a blank line: "a\r\n\nb" gives "a", "", "b", then nothing.
std::optional<std::string_view> read_recent_line(std::string_view& text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  // Only a line closed by a newline loses its "\r"; an unterminated last line keeps it.
  if (end != std::string_view::npos && line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

std::vector<std::filesystem::path> parse_recent(std::string_view text) {
  std::vector<std::filesystem::path> recent;
  // The limit counts kept paths, not lines, so entries that no longer exist do not use up places.
  while (recent.size() < kRecentLimit) {
    const auto line = read_recent_line(text);
    if (!line) {
      break;
    }
    std::filesystem::path path(*line);
    std::error_code error;
    // With the error_code form, a path that cannot be checked is dropped instead of throwing.
    if (!line->empty() && std::filesystem::exists(path, error)) {
      recent.push_back(std::move(path));
    }
  }
  return recent;
}

std::vector<std::filesystem::path> load_recent(const std::optional<std::filesystem::path>& folder) {
  const auto text = read_text(recent_file_path(folder), kRecentFileLimit);
  return text ? parse_recent(*text) : std::vector<std::filesystem::path>{};
}

bool load_wheel_mode(const std::optional<std::filesystem::path>& folder) {
  const auto text = read_text(wheel_mode_file_path(folder), kWheelModeFileLimit);
  if (!text) {
    return false;
  }
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = text->find_first_not_of(kSpace);
  if (first == std::string::npos) {
    return false;
  }
  const std::size_t last = text->find_last_not_of(kSpace);
  return std::string_view(*text).substr(first, last - first + 1) == "zoom";
}

void save_recent(const std::optional<std::filesystem::path>& folder,
                 std::span<const std::filesystem::path> recent) {
  std::string text;
  for (std::size_t i = 0; i < recent.size(); ++i) {
    // Newlines go between entries only, and an empty list writes an empty text, which loads as no
    // entries.
    if (i > 0) {
      text += '\n';
    }
    text += path_display(recent[i]);
  }
  write_text(recent_file_path(folder), text);
}

void save_wheel_mode(const std::optional<std::filesystem::path>& folder, bool zoom) {
  write_text(wheel_mode_file_path(folder), zoom ? "zoom" : "slice");
}

// Compares the written components without touching the disk, so links are not followed.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return significant_components(a) == significant_components(b);
}

void remember_recent(std::vector<std::filesystem::path>& recent, const std::filesystem::path& opened) {
  // Erasing first moves a reopened file to the front instead of listing it twice: opening B in A,
  // B, C gives B, A, C.
  std::erase_if(recent, [&](const std::filesystem::path& entry) { return same_path(entry, opened); });
  recent.insert(recent.begin(), opened);
  if (recent.size() > kRecentLimit) {
    // Entries are newest first, so cutting the end drops the oldest.
    recent.resize(kRecentLimit);
  }
}

}  // namespace corvane::app
