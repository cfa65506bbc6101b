// The toolkit's renderer on OpenGL and the lifetime of paint callback resources.
#include "platform/gui/ui_renderer.h"

#include <backends/imgui_impl_opengl3.h>

#include <utility>

namespace corvane::platform::gui {

// Wraps the OpenGL backend, which starts before the object exists, so a failed start leaves
// nothing for the destructor to shut down.
Result<std::shared_ptr<UiRenderer>> UiRenderer::create() {
  if (ImGui::GetCurrentContext() == nullptr || !ImGui_ImplOpenGL3_Init("#version 430 core")) {
    return fail(LocalizedText::localized("无法初始化界面渲染器", "Cannot start the user-interface renderer"));
  }
  return std::shared_ptr<UiRenderer>(new UiRenderer());
}

UiRenderer::~UiRenderer() {
  // Cleared by hand because members are otherwise destroyed after this body, once the backend is
  // gone.
  frame_resources_.clear();
  ImGui_ImplOpenGL3_Shutdown();
}

void UiRenderer::new_frame() {
  frame_resources_.clear();
  ImGui_ImplOpenGL3_NewFrame();
}

void UiRenderer::render(ImDrawData* draw_data) {
  painting_ = draw_data;
  // Null draw data paints nothing, yet the kept resources are still dropped below.
  if (draw_data != nullptr) {
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
  }
  painting_ = nullptr;
  frame_resources_.clear();
}

void UiRenderer::rebuild_font_texture() {
  // Creating overwrites the stored texture name, so the old texture must go first or it leaks.
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
}

void UiRenderer::keep_until_painted(std::shared_ptr<const void> resource) {
  frame_resources_.push_back(std::move(resource));
}

}  // namespace corvane::platform::gui
