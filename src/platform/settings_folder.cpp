// The settings folder from the environment, looked up once per call and never cached.
#include "platform/settings_folder.h"

#include <cstdlib>

namespace corvane::platform {

namespace {

constexpr const char* kFolderName = "Corvane Viewer";

// Folds an empty value into "not set", so the lookup moves on to the next variable. Without it, an
// empty $APPDATA would give the relative path "Corvane Viewer".
std::optional<std::string> non_empty(const EnvironmentLookup& environment, const char* name) {
  auto value = environment(name);
  if (value && value->empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::string> process_environment(const char* name) {
  if (const char* value = std::getenv(name); value != nullptr) {
    // Copied at once, since a later change to the environment may invalidate the pointer that
    // getenv returns.
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> settings_folder(const EnvironmentLookup& environment) {
  if (auto app_data = non_empty(environment, "APPDATA")) {
    return std::filesystem::path(*app_data) / kFolderName;
  }
  if (auto config = non_empty(environment, "XDG_CONFIG_HOME")) {
    const std::filesystem::path base(*config);
    // A relative value such as "cfg" does not end the search; control falls through to $HOME.
    if (base.is_absolute()) {
      return base / kFolderName;
    }
  }
  if (auto home = non_empty(environment, "HOME")) {
    return std::filesystem::path(*home) / ".config" / kFolderName;
  }
  return std::nullopt;
}

}  // namespace corvane::platform
