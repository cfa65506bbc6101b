// The loader's events applied to the application: documents made, textures uploaded, the tile cache filled,
// status messages set and the loading flag cleared, with the events of older requests dropped.
#pragma once

#include <cstdint>

#include "app/viewer_app.h"
#include "rgba_buffer.h"
#include "source/events.h"

namespace corvane::app {

// The largest side of an associated image's texture.
inline constexpr std::uint32_t kAssociatedTextureSide = 4096;

// Applies every waiting event, in order, without waiting for more.
void drain_loader(ViewerApp& app);
// Applies one event, or drops it when a newer request has made it stale.
void apply_loader_message(ViewerApp& app, source::LoaderMessage&& message);

// A picture larger than 4096 on either side reduced to fit within 4096 × 4096 with its proportions, each
// target pixel the average of the source pixels on it; smaller pictures are returned as they are.
RgbaBuffer fit_associated_image(RgbaBuffer&& picture);

}  // namespace corvane::app
