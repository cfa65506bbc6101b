// File choosers with GTK 3, run modally on the calling (user-interface) thread. GTK's name patterns are
// case-sensitive, so each extension becomes a pattern with both cases of every letter ("*.[sS][vV][sS]").
// Recording chosen files in the desktop's recent-files list is turned off, the chooser's own preferences
// stay in memory, and the files GTK keeps of its own go to a private folder: the viewer writes nothing but
// its own settings.
#include "platform/gui/file_dialog.h"

#include <gtk/gtk.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace corvane::platform {

namespace {

// The folder of the process's own under the temporary folder that GTK's files go to, once made.
std::optional<std::filesystem::path>& private_folder() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

std::optional<std::filesystem::path> make_private_folder() {
  std::error_code error;
  std::string name = (std::filesystem::temp_directory_path(error) / "corvane-gtk-XXXXXX").string();
  if (error || mkdtemp(name.data()) == nullptr) {
    return std::nullopt;
  }
  return std::filesystem::path(name);
}

// GTK writes files of its own even with the recent list off: the chooser records a chosen file in the
// desktop's recent list in the user's data folder (creating the folder), the places view creates the
// config folder's "gtk-3.0" for its server list, and without XDG_RUNTIME_DIR GLib creates the cache folder
// to stand in for it. GLib reads each folder once, at its first use, so the data and cache folders (and
// the config folder when it has no "gtk-3.0" with settings to read) are pointed into the private folder
// while they are first read, and the environment is put back.
void keep_gtk_files_private() {
  std::optional<std::filesystem::path>& folder = private_folder();
  folder = make_private_folder();
  if (!folder) {
    return;
  }
  const auto env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
  };
  std::filesystem::path config;
  if (const auto xdg = env("XDG_CONFIG_HOME")) {
    config = *xdg;
  } else if (const auto home = env("HOME")) {
    config = std::filesystem::path(*home) / ".config";
  }
  std::error_code error;
  const bool keep_config = !config.empty() && std::filesystem::is_directory(config / "gtk-3.0", error);
  struct Swap {
    const char* name;
    const char* folder;
    std::optional<std::string> previous;
  };
  std::vector<Swap> swaps{{"XDG_DATA_HOME", "data", {}}, {"XDG_CACHE_HOME", "cache", {}}};
  if (!keep_config) {
    swaps.push_back({"XDG_CONFIG_HOME", "config", {}});
  }
  for (Swap& swap : swaps) {
    swap.previous = env(swap.name);
    g_setenv(swap.name, (*folder / swap.folder).c_str(), TRUE);
  }
  g_get_user_data_dir();
  g_get_user_cache_dir();
  g_get_user_config_dir();
  g_get_user_runtime_dir();
  for (const Swap& swap : swaps) {
    if (swap.previous) {
      g_setenv(swap.name, swap.previous->c_str(), TRUE);
    } else {
      g_unsetenv(swap.name);
    }
  }
}

// GTK is initialised once, on the first dialog; false when there is no display to show it on.
bool gtk_ready() {
  static const bool ready = [] {
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    keep_gtk_files_private();
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
      return false;
    }
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    return true;
  }();
  return ready;
}

std::string any_case_pattern(std::string_view extension) {
  if (extension == "*") {
    return "*";
  }
  std::string pattern = "*.";
  for (const char c : extension) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte) != 0 && byte < 0x80) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(byte));
      pattern += static_cast<char>(std::toupper(byte));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkFileFilter* make_filter(const FileFilter& filter) {
  GtkFileFilter* made = gtk_file_filter_new();
  gtk_file_filter_set_name(made, filter.name.c_str());
  for (const auto& extension : filter.extensions) {
    gtk_file_filter_add_pattern(made, any_case_pattern(extension).c_str());
  }
  return made;
}

// Lets GTK unmap the closed dialog before the caller's window draws again.
void drain_gtk_events() {
  while (gtk_events_pending() != FALSE) {
    gtk_main_iteration();
  }
}

std::optional<std::filesystem::path> run_chooser(GtkFileChooserAction action, const char* accept,
                                                 const std::string& title,
                                                 const std::optional<std::filesystem::path>& start_folder,
                                                 std::span<const FileFilter> filters) {
  if (!gtk_ready()) {
    return std::nullopt;
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (start_folder) {
    gtk_file_chooser_set_current_folder(chooser, start_folder->c_str());
  }
  for (const auto& filter : filters) {
    gtk_file_chooser_add_filter(chooser, make_filter(filter));
  }
  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser); name != nullptr) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  drain_gtk_events();
  return chosen;
}

}  // namespace

std::optional<std::filesystem::path> pick_file(const std::string& title,
                                               const std::optional<std::filesystem::path>& start_folder,
                                               std::span<const FileFilter> filters) {
  return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", title, start_folder, filters);
}

std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                 const std::optional<std::filesystem::path>& start_folder) {
  return run_chooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", title, start_folder, {});
}

void remove_dialog_files() {
  std::optional<std::filesystem::path>& folder = private_folder();
  if (folder) {
    std::error_code error;
    std::filesystem::remove_all(*folder, error);
    folder.reset();
  }
}

bool file_filter_accepts(const FileFilter& filter, std::string_view file_name) {
  GtkFileFilter* made = make_filter(filter);
  g_object_ref_sink(made);
  const std::string name(file_name);
  GtkFileFilterInfo info{};
  info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME);
  info.display_name = name.c_str();
  const bool accepted = gtk_file_filter_filter(made, &info) != FALSE;
  g_object_unref(made);
  return accepted;
}

}  // namespace corvane::platform
