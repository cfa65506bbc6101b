// File choosers with GTK 3, run modally on the calling (user-interface) thread. GTK's name patterns are
// case-sensitive, so each extension becomes a pattern with both cases of every letter ("*.[sS][vV][sS]").
// Recording chosen files in the desktop's recent-files list is turned off and the chooser's own preferences
// stay in memory: the viewer writes nothing but its own settings.
#include "platform/gui/file_dialog.h"

#include <gtk/gtk.h>

#include <cctype>

namespace corvane::platform {

namespace {

// GTK is initialised once, on the first dialog; false when there is no display to show it on.
bool gtk_ready() {
  static const bool ready = [] {
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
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
