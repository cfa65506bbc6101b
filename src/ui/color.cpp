// Fading and straight-alpha conversion of premultiplied colours.
#include "ui/color.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

// Fades premultiplied colours by scaling the four channels alike, and divides alpha back out of
// red, green and blue for ImGui.
std::uint8_t scale_channel(std::uint8_t channel, float factor) {
  const float value = std::clamp(static_cast<float>(channel) * factor + 0.5f, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(value);
}

// A premultiplied channel divided by alpha, rounded to the nearest integer and clamped to 255.
std::uint8_t unpremultiply(std::uint8_t channel, std::uint8_t alpha) {
  // Channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha must not be 0; to_imgui returns
  // earlier for it.
  const unsigned value = (static_cast<unsigned>(channel) * 255u + alpha / 2u) / alpha;
  return static_cast<std::uint8_t>(std::min(value, 255u));
}

}  // namespace

Color32 faded(Color32 color, float factor) {
  // A NaN would survive the clamp, and converting it to an integer is undefined.
  if (std::isnan(factor)) {
    return transparent;
  }
  return {scale_channel(color.r, factor), scale_channel(color.g, factor), scale_channel(color.b, factor),
          scale_channel(color.a, factor)};
}

ImU32 to_imgui(Color32 color) {
  if (color.a == 0) {
    return 0;
  }
  if (color.a == 255) {
    return IM_COL32(color.r, color.g, color.b, 255);
  }
  return IM_COL32(unpremultiply(color.r, color.a), unpremultiply(color.g, color.a),
                  unpremultiply(color.b, color.a), color.a);
}

ImVec4 to_imgui_vec4(Color32 color) {
  return ImGui::ColorConvertU32ToFloat4(to_imgui(color));
}

}  // namespace corvane::ui
