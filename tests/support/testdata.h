// Locates the shared real test files: $CORVANE_TESTDATA, else ../shared/testdata beside the project.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace corvane::testing {

inline std::filesystem::path testdata_dir() {
  if (const char* dir = std::getenv("CORVANE_TESTDATA"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return CORVANE_DEFAULT_TESTDATA;
}

inline std::filesystem::path testdata(const std::filesystem::path& relative) {
  return testdata_dir() / relative;
}

}  // namespace corvane::testing
