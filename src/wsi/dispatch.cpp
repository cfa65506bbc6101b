// Slide open dispatch. Until the other slide readers arrive, a file with the TIFF signature goes to the TIFF
// pyramid reader and every other file is no slide.
#include "wsi/dispatch.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "wsi/tiff_file.h"

namespace corvane::wsi {

namespace {

bool has_tiff_magic(const std::array<unsigned char, 132>& head, std::size_t n) {
  if (n < 4 || (n == 132 && std::memcmp(head.data() + 128, "DICM", 4) == 0)) {
    return false;
  }
  static constexpr unsigned char kMagic[4][4] = {
      {0x49, 0x49, 0x2A, 0x00}, {0x49, 0x49, 0x2B, 0x00}, {0x4D, 0x4D, 0x00, 0x2A}, {0x4D, 0x4D, 0x00, 0x2B}};
  for (const auto& magic : kMagic) {
    if (std::memcmp(head.data(), magic, 4) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::optional<Slide>> open_slide(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return fail(Error::plain(std::generic_category().message(errno)));
  }
  std::array<unsigned char, 132> head{};
  const std::size_t n = std::fread(head.data(), 1, head.size(), file);
  const bool read_failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  if (read_failed) {
    return fail(Error::plain(std::generic_category().message(code)));
  }
  if (!has_tiff_magic(head, n)) {
    return std::optional<Slide>();
  }
  auto slide = open_tiff_slide(path);
  if (!slide) {
    return fail(std::move(slide.error()));
  }
  return std::optional(std::move(*slide));
}

}  // namespace corvane::wsi
