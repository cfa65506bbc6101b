// Colours as the interface stores them: RGBA, 8 bits per channel, premultiplied alpha; plus fading and
// the conversion to the straight-alpha colours Dear ImGui blends with.
#pragma once

#include <cstdint>

#include <imgui.h>

namespace corvane::ui {

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  // An opaque colour from 0xRRGGBB.
  static constexpr Color32 rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
            static_cast<std::uint8_t>(hex), 255};
  }
  // Black at alpha `a`.
  static constexpr Color32 black_alpha(std::uint8_t a) { return {0, 0, 0, a}; }
  // White at alpha `a`, premultiplied.
  static constexpr Color32 white_alpha(std::uint8_t a) { return {a, a, a, a}; }

  constexpr bool opaque() const { return a == 255; }
  bool operator==(const Color32&) const = default;
};

inline constexpr Color32 transparent{};
inline constexpr Color32 white = Color32::rgb(0xFFFFFF);

// Each of the four premultiplied channels multiplied by `factor`, rounded (add 0.5, truncate), clamped to
// 0 … 255; a factor that is not a number gives transparent.
Color32 faded(Color32 color, float factor);

// The straight-alpha colour that blends like `color` (ImGui's own form, IM_COL32 layout).
ImU32 to_imgui(Color32 color);
ImVec4 to_imgui_vec4(Color32 color);

}  // namespace corvane::ui
