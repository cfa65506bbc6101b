// Slide open dispatch. Only the KFB reader is built in so far: a file whose bytes 4..6 are "KFB" goes to it,
// and its answer is final; every other file is no slide.
#include "wsi/dispatch.h"

#include <array>
#include <fstream>

#include "wsi/kfb.h"

namespace corvane::wsi {

Result<std::optional<Slide>> open_slide(const std::filesystem::path& path) {
  std::array<char, 7> start{};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(start.data(), start.size()) || start[4] != 'K' || start[5] != 'F' || start[6] != 'B') {
    return std::optional<Slide>();
  }
  in.close();
  auto slide = open_kfb(path);
  if (!slide) {
    return fail(std::move(slide.error()));
  }
  return std::optional<Slide>(std::move(*slide));
}

}  // namespace corvane::wsi
