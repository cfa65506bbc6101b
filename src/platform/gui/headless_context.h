// An OpenGL 4.3 core context without a window (EGL on Mesa's surfaceless platform) and an offscreen colour
// target of a given size, for tests and benchmarks that draw and read pixels back without a display.
#pragma once

#include <cstdint>

#include "error.h"
#include "platform/gui/storage_thread.h"
#include "rgba_buffer.h"

namespace corvane::platform::gui {

// The context is current on the creating thread from creation until it is dropped.
class HeadlessContext {
 public:
  static Result<HeadlessContext> create();

  HeadlessContext(HeadlessContext&& other) noexcept;
  HeadlessContext& operator=(HeadlessContext&& other) noexcept;
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;
  ~HeadlessContext();

  // A second context sharing objects with this one, for a storage thread; it may outlive this one.
  Result<SharedContext> share() const;

 private:
  HeadlessContext(void* display, void* context) : display_(display), context_(context) {}
  void release();
  void* display_;
  void* context_;
};

// A framebuffer with one colour renderbuffer: 8-bit RGBA, or 8-bit sRGB-encoded RGBA with sRGB encoding on
// writes enabled while it is bound.
class OffscreenTarget {
 public:
  static Result<OffscreenTarget> create(std::uint32_t width, std::uint32_t height, bool srgb);

  OffscreenTarget(OffscreenTarget&& other) noexcept;
  OffscreenTarget& operator=(OffscreenTarget&& other) noexcept;
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
  ~OffscreenTarget();

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool srgb() const { return srgb_; }

  // Binds the framebuffer for drawing with a viewport and scissor over all of it.
  void bind() const;
  // Binds, then fills every pixel with the colour (components 0 to 1, encoded when the target is sRGB).
  void clear(float red, float green, float blue, float alpha) const;
  // Waits until every command issued so far has been carried out.
  void finish() const;
  // The stored bytes, rows top to bottom.
  RgbaBuffer read_pixels() const;

 private:
  OffscreenTarget(std::uint32_t framebuffer, std::uint32_t renderbuffer, std::uint32_t width,
                  std::uint32_t height, bool srgb)
      : framebuffer_(framebuffer), renderbuffer_(renderbuffer), width_(width), height_(height), srgb_(srgb) {}
  void release();
  std::uint32_t framebuffer_;
  std::uint32_t renderbuffer_;
  std::uint32_t width_;
  std::uint32_t height_;
  bool srgb_;
};

}  // namespace corvane::platform::gui
