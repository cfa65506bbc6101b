// An OpenGL context without a window on Mesa's surfaceless EGL platform, and an offscreen colour target.
#include "platform/gui/headless_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/gui/gl_check.h"

namespace corvane::platform::gui {

namespace {

// Draws without a window: `HeadlessContext` opens an EGL display, creates a core context and makes
// it current with no surface, and `OffscreenTarget` supplies the framebuffer that a window would
// have given. A context must be current before a target is created, used or released. The contexts
// share one display for the whole process, while each context and target owns its own handles and
// gives them up when moved from. Pixels go from the renderbuffer to memory through `read_pixels`,
// which turns them top row first.
Error egl_error(const char* step) {
  return localized_error("无法创建离屏 OpenGL 环境（{} 0x{:04X}）",
                         "Cannot create an offscreen OpenGL context ({} 0x{:04X})", step, eglGetError());
}

// Finds `name` as a whole word in a space-separated list. A bare `strstr` would also accept a
// longer name that merely contains it: searching "EGL_foo" in "EGL_foo_bar EGL_foo" skips the
// first hit, which is followed by '_', and accepts the second. A null list, as EGL returns when
// the query fails, holds nothing.
bool has_extension(const char* list, const char* name) {
  if (list == nullptr) {
    return false;
  }
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
    // The order matters: `at[-1]` is read only when the hit is not at the start of the list.
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) {
      return true;
    }
  }
  return false;
}

// Mesa's surfaceless platform first; the device platform where a driver offers only that.
EGLDisplay open_display() {
  // Asked without a display, EGL lists the client extensions, which tell what platforms can be
  // opened at all.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (has_extension(client, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE) {
      return display;
    }
  }
  if (has_extension(client, "EGL_EXT_platform_device")) {
    // An extension function, so its address is looked up at run time and may be null.
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    std::array<EGLDeviceEXT, 8> devices{};
    EGLint count = 0;
    if (query_devices != nullptr &&
        query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count) == EGL_TRUE) {
      // The first device that initializes wins; one that refuses is passed over. At most eight are
      // looked at, the size of the array.
      for (EGLint i = 0; i < count; ++i) {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE) {
          return display;
        }
      }
    }
  }
  return EGL_NO_DISPLAY;
}

// The display is opened once and never terminated: terminating it unloads the driver, which leaves its
// allocations behind, and every later context would load it anew.
EGLDisplay shared_display() {
  // Initialized on the first call, and a failure is kept too: later calls get `EGL_NO_DISPLAY`
  // without another try.
  static const EGLDisplay display = open_display();
  return display;
}

// OpenGL 4.3 core.
constexpr std::array<EGLint, 7> kAttributes = {EGL_CONTEXT_MAJOR_VERSION,
                                               4,
                                               EGL_CONTEXT_MINOR_VERSION,
                                               3,
                                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                               EGL_NONE};

}  // namespace

Result<HeadlessContext> HeadlessContext::create() {
  EGLDisplay display = shared_display();
  if (display == EGL_NO_DISPLAY) {
    return fail(egl_error("eglGetPlatformDisplay"));
  }
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!has_extension(extensions, "EGL_KHR_surfaceless_context") ||
      !has_extension(extensions, "EGL_KHR_no_config_context") || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    return fail(egl_error("EGL_KHR_surfaceless_context"));
  }
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kAttributes.data());
  if (context == EGL_NO_CONTEXT) {
    return fail(egl_error("eglCreateContext"));
  }
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
    Error error = egl_error("eglMakeCurrent");
    eglDestroyContext(display, context);
    return fail(std::move(error));
  }
  return HeadlessContext(display, context);
}

HeadlessContext::HeadlessContext(HeadlessContext&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)), context_(std::exchange(other.context_, nullptr)) {}

HeadlessContext& HeadlessContext::operator=(HeadlessContext&& other) noexcept {
  if (this != &other) {
    release();
    display_ = std::exchange(other.display_, nullptr);
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

HeadlessContext::~HeadlessContext() {
  release();
}

Result<SharedContext> HeadlessContext::share() const {
  EGLDisplay display = display_;
  EGLContext shared = eglCreateContext(display, EGL_NO_CONFIG_KHR, context_, kAttributes.data());
  if (shared == EGL_NO_CONTEXT) {
    return fail(egl_error("eglCreateContext"));
  }
  return SharedContext{[display, shared] {
                         return eglBindAPI(EGL_OPENGL_API) == EGL_TRUE &&
                                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, shared) == EGL_TRUE;
                       },
                       [display, shared] {
                         eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
                         eglDestroyContext(display, shared);
                       }};
}

// A null display marks an object that owns nothing. The context is unbound first, because EGL puts
// off destroying one that is still current; the display stays open for other contexts.
void HeadlessContext::release() {
  if (display_ == nullptr) {
    return;
  }
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  display_ = nullptr;
  context_ = nullptr;
}

Result<OffscreenTarget> OffscreenTarget::create(std::uint32_t width, std::uint32_t height, bool srgb) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  // Checked before the casts to the signed `GLsizei` below, so they cannot turn negative.
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(largest) ||
      height > static_cast<std::uint32_t>(largest)) {
    return fail(localized_format("离屏目标尺寸无效：{} × {}", "Invalid offscreen target size: {} × {}", width,
                                 height));
  }
  // Errors left by earlier calls would otherwise be blamed on this target by the check below.
  clear_gl_errors();
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  glCreateFramebuffers(1, &framebuffer);
  glCreateRenderbuffers(1, &renderbuffer);
  // Takes ownership before anything is checked, so both names are deleted on each failure path.
  OffscreenTarget target(framebuffer, renderbuffer, width, height, srgb);
  glNamedRenderbufferStorage(renderbuffer, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, static_cast<GLsizei>(width),
                             static_cast<GLsizei>(height));
  glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  if (auto checked = check_gl_errors(); !checked) {
    return fail(std::move(checked.error()));
  }
  // An incomplete framebuffer raises no OpenGL error by itself, so it needs its own test.
  if (glCheckNamedFramebufferStatus(framebuffer, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return fail(LocalizedText::localized("离屏帧缓冲不完整", "The offscreen framebuffer is incomplete"));
  }
  return target;
}

// Only the two names are taken away from `other`; its size and format stay readable, but it no
// longer owns anything.
OffscreenTarget::OffscreenTarget(OffscreenTarget&& other) noexcept
    : framebuffer_(std::exchange(other.framebuffer_, 0)),
      renderbuffer_(std::exchange(other.renderbuffer_, 0)),
      width_(other.width_),
      height_(other.height_),
      srgb_(other.srgb_) {}

OffscreenTarget& OffscreenTarget::operator=(OffscreenTarget&& other) noexcept {
  if (this != &other) {
    release();
    framebuffer_ = std::exchange(other.framebuffer_, 0);
    renderbuffer_ = std::exchange(other.renderbuffer_, 0);
    width_ = other.width_;
    height_ = other.height_;
    srgb_ = other.srgb_;
  }
  return *this;
}

OffscreenTarget::~OffscreenTarget() {
  release();
}

void OffscreenTarget::release() {
  if (framebuffer_ != 0) {
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }
  if (renderbuffer_ != 0) {
    glDeleteRenderbuffers(1, &renderbuffer_);
    renderbuffer_ = 0;
  }
}

void OffscreenTarget::bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // sRGB encoding is a switch of the context, not of the framebuffer, so it is set both ways;
  // otherwise a plain target would inherit it from an sRGB one bound before.
  if (srgb_) {
    glEnable(GL_FRAMEBUFFER_SRGB);
  } else {
    glDisable(GL_FRAMEBUFFER_SRGB);
  }
  glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
  glScissor(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
}

void OffscreenTarget::clear(float red, float green, float blue, float alpha) const {
  bind();
  // `glClear` obeys the scissor test and the colour mask, so either could leave pixels unfilled.
  // Both settings stay changed afterwards: a caller that wants scissoring must enable it again.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
}

void OffscreenTarget::finish() const {
  glFinish();
}

RgbaBuffer OffscreenTarget::read_pixels() const {
  RgbaBuffer pixels = RgbaBuffer::zeroed(width_, height_);
  const std::size_t row_bytes = std::size_t{width_} * 4;
  // OpenGL delivers the bottom row first, so the pixels pass through this buffer to be flipped.
  std::vector<std::uint8_t> bottom_up(pixels.data.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  // Tightly packed rows, as the copy below expects. With an alignment of 8, a row of 3 pixels
  // would take 16 bytes instead of 12.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
               bottom_up.data());
  for (std::uint32_t row = 0; row < height_; ++row) {
    // With a height of 3, row 0 is copied from row 2 of the buffer, row 1 from row 1 and row 2
    // from row 0.
    std::memcpy(pixels.pixel(0, row), bottom_up.data() + (height_ - 1 - row) * row_bytes, row_bytes);
  }
  return pixels;
}

}  // namespace corvane::platform::gui
