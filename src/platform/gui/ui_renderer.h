// The toolkit's renderer on OpenGL: the backend's device objects and font texture, the painting of a frame's
// draw lists, and the resources of paint callbacks, kept until the frame they were added to is painted.
#pragma once

#include <imgui.h>

#include <memory>
#include <vector>

#include "error.h"

namespace corvane::platform::gui {

class UiRenderer {
 public:
  // Needs the toolkit's context and a current OpenGL 4.3 context; one renderer per toolkit context.
  static Result<std::shared_ptr<UiRenderer>> create();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  ~UiRenderer();

  // Before the toolkit's new frame. Drops what a frame that was never painted kept.
  void new_frame();
  // Paints the draw lists into the bound framebuffer, then drops what the frame's callbacks kept.
  void render(ImDrawData* draw_data);
  // Uploads the font atlas again after fonts were added to it between frames.
  void rebuild_font_texture();

  // Keeps `resource` alive until the current frame has been painted.
  void keep_until_painted(std::shared_ptr<const void> resource);
  // The draw data being painted, while `render` runs; null otherwise.
  const ImDrawData* painting() const { return painting_; }

 private:
  UiRenderer() = default;
  std::vector<std::shared_ptr<const void>> frame_resources_;
  const ImDrawData* painting_ = nullptr;
};

}  // namespace corvane::platform::gui
