// Checking a texture's descriptor and making its storage in the context current on the calling thread,
// shared by the device and the storage thread. Internal to the GPU layer.
#pragma once

#include <cstdint>

#include "error.h"
#include "localized_text.h"
#include "platform/gui/gpu.h"

namespace corvane::platform::gui {

// Fails for a size of zero, a 2D texture with depth, or a side beyond the limits.
Result<void> check_texture(const TextureDescriptor& descriptor, const GpuLimits& limits);
// "Cannot create texture" with the descriptor's label, the context of every failure to make one.
LocalizedText texture_failure(const TextureDescriptor& descriptor);
// The name of a new labelled texture with one immutable level of the checked descriptor's size and its
// sampling; nothing is left behind on failure.
Result<std::uint32_t> make_texture_storage(const TextureDescriptor& descriptor);

}  // namespace corvane::platform::gui
