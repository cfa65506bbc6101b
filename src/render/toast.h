// The toast: a transient notice over a view that fades in over 0.15 s, stays, and fades out over the last
// 0.5 s of its 4.2 s, rising 6 points as it appears and sinking as it goes.
#pragma once

namespace corvane::render {

inline constexpr float kToastLifetime = 4.2f;  // seconds

// True while a toast of this age (seconds since it was raised) is still shown, its last instant included.
bool toast_alive(float age);
// Its opacity, 0 … 1.
float toast_opacity(float age);
// How far below its anchor it sits at that opacity, in points.
float toast_drop(float opacity);

}  // namespace corvane::render
