// Checking OpenGL's error flags around object creation.
#include "platform/gui/gl_check.h"

#include <GL/glcorearb.h>

namespace corvane::platform::gui {

namespace {
// A lost context may keep reporting; a bound keeps the loops finite.
constexpr int kMaxFlags = 16;
}  // namespace

void clear_gl_errors() {
  for (int i = 0; i < kMaxFlags && glGetError() != GL_NO_ERROR; ++i) {
  }
}

Result<void> check_gl_errors() {
  const GLenum first = glGetError();
  if (first == GL_NO_ERROR) {
    return {};
  }
  clear_gl_errors();
  if (first == GL_OUT_OF_MEMORY) {
    return fail(LocalizedText::localized("GPU 内存不足", "Out of GPU memory"));
  }
  return fail(localized_format("OpenGL 错误 0x{:04X}", "OpenGL error 0x{:04X}", first));
}

}  // namespace corvane::platform::gui
