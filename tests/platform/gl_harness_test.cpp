// The headless toolkit frames themselves: injected pointer, keys, wheel, text and frame time reach the
// toolkit as a window's backend would deliver them, and the toolkit leaves no files behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/gl_harness.h"
#include "support/temp_folder.h"

namespace corvane::testing {
namespace {

// A button reports its click on release, with the pointer still over it. The four results are
// therefore the layout frame, hover, press and release, and only the last is true.
TEST(GlHarness, PointerPressAndReleaseClickAButton) {
  auto created = GlHarness::create({.width = 160, .height = 120});
  ASSERT_TRUE(created) << created.error().long_form();
  GlHarness& harness = **created;
  std::vector<bool> clicked;
  ImVec2 centre;
  const auto ui = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("buttons", nullptr, ImGuiWindowFlags_NoDecoration);
    clicked.push_back(ImGui::Button("Open"));
    centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                    (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::End();
  };
  // The button's place is known only after it has been laid out once, so this frame fills in the
  // centre that the injected pointer uses.
  harness.run_frame(ui);
  ToolkitInput hover;
  hover.mouse_position = centre;
  ToolkitInput press = hover;
  press.mouse_down[0] = true;
  const ToolkitInput frames[] = {hover, press, hover};
  harness.run_frames(ui, frames);
  EXPECT_EQ(clicked, (std::vector<bool>{false, false, false, true}));
}

TEST(GlHarness, KeysWheelTextAndFrameTimeReachTheToolkit) {
  auto created = GlHarness::create();
  ASSERT_TRUE(created) << created.error().long_form();
  GlHarness& harness = **created;
  ToolkitInput input;
  // Letters are given by character code, while named keys go through the harness to get the index
  // the toolkit looks up.
  input.keys_down = {'F', GlHarness::key(ImGuiKey_Escape)};
  input.ctrl = true;
  input.wheel = -2;
  input.text = "中a";
  input.delta_time = 0.25F;
  // Each of these starts with a value other than the expected one, so a frame that did not run the
  // callback would fail the checks.
  bool f = false;
  bool escape = false;
  bool page_down = true;
  bool ctrl = false;
  float wheel = 0;
  float delta = 0;
  std::vector<ImWchar> typed;
  // The values are copied out inside the frame, because the toolkit clears the wheel and the typed
  // characters when the frame ends.
  harness.run_frame(
      [&] {
        const ImGuiIO& io = ImGui::GetIO();
        f = ImGui::IsKeyPressed('F');
        escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
        page_down = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_PageDown));
        ctrl = io.KeyCtrl;
        wheel = io.MouseWheel;
        delta = io.DeltaTime;
        typed.assign(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end());
      },
      input);
  EXPECT_TRUE(f);
  EXPECT_TRUE(escape);
  EXPECT_FALSE(page_down);
  EXPECT_TRUE(ctrl);
  EXPECT_EQ(wheel, -2);
  EXPECT_EQ(delta, 0.25F);
  // The three UTF-8 bytes of the first character arrive as one code point.
  EXPECT_EQ(typed, (std::vector<ImWchar>{0x4E2D, 'a'}));
}

TEST(GlHarness, ToolkitWritesNoFiles) {
  const TempFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  // The toolkit's default settings path is relative, so a file would land in the working
  // directory. That directory belongs to the whole process and is put back before the folder is
  // removed.
  std::filesystem::current_path(folder.path());
  {
    // The inner scope destroys the harness before the folder is checked, so a file written at
    // shutdown would be seen too.
    auto created = GlHarness::create();
    ASSERT_TRUE(created) << created.error().long_form();
    // A movable window is what the toolkit would remember in its settings file.
    (*created)->run_frame([] {
      ImGui::Begin("remembered");
      ImGui::Text("text");
      ImGui::End();
    });
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace corvane::testing
