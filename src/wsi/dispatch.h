// The slide open dispatch: which slide reader, if any, opens a file, chosen from its first bytes, its
// extension and what the OpenSlide library makes of it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "error.h"
#include "wsi/model.h"

namespace corvane::wsi {

// The three slide readers the dispatch chooses from. The program uses `program_slide_readers`; tests may
// replace any.
struct SlideReaders {
  std::function<Result<Slide>(const std::filesystem::path&)> open_kfb;
  std::function<Result<std::optional<Slide>>(const std::filesystem::path&)> open_openslide;
  std::function<Result<Slide>(const std::filesystem::path&)> open_tiff_slide;
};

const SlideReaders& program_slide_readers();

// The slide, nothing when the file is no slide of a known kind, or the error of the reader that took it.
Result<std::optional<Slide>> open_slide_with(const std::filesystem::path& path, const SlideReaders& readers);
// The same with the program's readers.
Result<std::optional<Slide>> open_slide(const std::filesystem::path& path);

}  // namespace corvane::wsi
