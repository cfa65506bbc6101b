// The program's icon: a 128 x 128 RGBA PNG embedded at build time, used for the window and the logo.
#pragma once

#include <span>

#include "error.h"
#include "rgba_buffer.h"

namespace corvane::app {

std::span<const unsigned char> app_icon_png();

// The icon decoded; a failure is the PNG decoder's error.
Result<RgbaBuffer> decode_app_icon();

}  // namespace corvane::app
