// The libFuzzer entry point and the scratch file shared by the fuzz targets.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "fuzz_target.h"

namespace corvane::fuzz {

std::filesystem::path scratch_file(std::span<const std::uint8_t> input, const char* extension) {
  // Set up on the first call only; the process id in the name keeps fuzzing processes running side
  // by side apart.
  static const std::filesystem::path folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("corvane-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
  }();
  const auto path = folder / (std::string("input") + extension);
  // One name per extension serves each input in turn: truncation drops the tail of a longer
  // earlier input, and the next call with that extension overwrites the file a caller got before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  return path;
}

}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::once_flag once;
  std::call_once(once, corvane::fuzz::fuzz_initialize);
  corvane::fuzz::fuzz_one(std::span<const std::uint8_t>(data, size));
  return 0;
}
