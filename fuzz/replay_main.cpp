// Replays a fuzz target over seed files and folders (recursively), for CI: every input must pass without a
// sanitizer finding, and each file named after --expect-ok must also be accepted by the reader.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  corvane::fuzz::fuzz_initialize();
  std::size_t replayed = 0;
  std::size_t failed = 0;
  for (int i = 1; i < argc; ++i) {
    const bool expect_ok = std::strcmp(argv[i], "--expect-ok") == 0;
    if (expect_ok && ++i >= argc) {
      break;
    }
    const std::filesystem::path root = argv[i];
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
          files.push_back(entry.path());
        }
      }
    } else {
      files.push_back(root);
    }
    for (const auto& file : files) {
      const auto bytes = read_file(file);
      const bool accepted = corvane::fuzz::fuzz_one(bytes);
      ++replayed;
      if (expect_ok && !accepted) {
        ++failed;
        std::fprintf(stderr, "seed not accepted by the reader: %s\n", file.c_str());
      }
    }
  }
  std::printf("%zu passed, %zu failed\n", replayed - failed, failed);
  return failed == 0 && replayed > 0 ? 0 : 1;
}
