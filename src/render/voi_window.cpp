// The embedded text of the VOI window functions.
#include "render/voi_window.h"

#include "embedded.h"

CORVANE_EMBEDDED(corvane_voi_window_glsl);

namespace corvane::render {

std::string_view voi_window_glsl() {
  const auto bytes = CORVANE_EMBEDDED_BYTES(corvane_voi_window_glsl);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace corvane::render
