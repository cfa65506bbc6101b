// Helpers for tests of the OpenSlide bridge and the slide dispatch: a temporary folder that is removed again,
// files written into it, and the built stand-ins for the OpenSlide library placed where the bridge looks.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace corvane::testing {

// The three builds of the stand-in library: every entry point, the twelve of version 3, and the twelve with a
// part of the seven of version 4.
inline const std::filesystem::path kFakeOpenSlideFull = CORVANE_FAKE_OPENSLIDE_FULL;
inline const std::filesystem::path kFakeOpenSlideBase = CORVANE_FAKE_OPENSLIDE_BASE;
inline const std::filesystem::path kFakeOpenSlidePartial = CORVANE_FAKE_OPENSLIDE_PARTIAL;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (const char* made = mkdtemp(pattern.data())) {
      path_ = made;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the bytes to the relative path, creating its folders.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  // Places a link to a built library at the relative path.
  void link(const std::filesystem::path& relative, const std::filesystem::path& target) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(target, file);
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace corvane::testing
