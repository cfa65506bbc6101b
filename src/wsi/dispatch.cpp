// Slide open dispatch. No slide reader is built in yet, so no file is a slide.
#include "wsi/dispatch.h"

namespace corvane::wsi {

Result<std::optional<Slide>> open_slide(const std::filesystem::path&) {
  return std::optional<Slide>();
}

}  // namespace corvane::wsi
