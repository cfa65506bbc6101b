// The toast's lifetime and fade.
#include "render/toast.h"

#include <algorithm>

namespace corvane::render {

bool toast_alive(float age) {
  // Written so that an age that is not a number counts as expired.
  return age <= kToastLifetime;
}

float toast_opacity(float age) {
  const float fade_in = std::clamp(age / 0.15f, 0.0f, 1.0f);
  const float fade_out = std::clamp(1.0f - 2.0f * std::max(age - 3.7f, 0.0f), 0.0f, 1.0f);
  return fade_in * fade_out;
}

float toast_drop(float opacity) {
  return (1.0f - opacity) * 6.0f;
}

}  // namespace corvane::render
