// dlopen, dlsym and dlclose behind `Library`, and /proc/self/exe for the program's own path.
// Libraries are opened with RTLD_NODELETE: dlclose drops the reference but the code stays mapped.
#include "platform/library.h"

#include <dlfcn.h>

#include <system_error>

namespace corvane::platform {

Result<Library> Library::open(const std::filesystem::path& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    return fail(Error::plain("dlopen failed"));
  }
  return Library(handle);
}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) {
      dlclose(handle_);
    }
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Library::~Library() {
  if (handle_ != nullptr) {
    dlclose(handle_);
  }
}

void* Library::symbol(const char* name) const {
  return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return fail(Error::plain(ec.message()));
  }
  return path;
}

}  // namespace corvane::platform
