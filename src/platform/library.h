// Shared libraries loaded at run time by path, and the program's own executable path. A loaded library stays
// mapped after it is released, so libraries that leave allocations behind never leave dangling memory.
#pragma once

#include <filesystem>
#include <utility>

#include "error.h"

namespace corvane::platform {

class Library {
 public:
  // Loads the library: a path with a slash is taken as it is, a bare name is looked up by the system loader.
  // The failure text is "dlopen failed".
  static Result<Library> open(const std::filesystem::path& path);

  Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // The address of the exported symbol, or null when the library has none of that name.
  void* symbol(const char* name) const;

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_;
};

// The running program's executable, resolved from /proc/self/exe; a failure is the I/O error.
Result<std::filesystem::path> executable_path();

}  // namespace corvane::platform
