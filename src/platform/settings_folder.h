// Where the viewer keeps its two settings files: "Corvane Viewer" under $APPDATA when it is set, else under
// $XDG_CONFIG_HOME, else under ~/.config; no folder at all when none of them can be found.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::platform {

// Reads one environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
std::optional<std::string> process_environment(const char* name);

// The settings folder (it may not exist yet). An empty variable counts as unset; $XDG_CONFIG_HOME is used
// only when it is an absolute path, and ~/.config needs a non-empty $HOME.
std::optional<std::filesystem::path> settings_folder(
    const EnvironmentLookup& environment = process_environment);

}  // namespace corvane::platform
