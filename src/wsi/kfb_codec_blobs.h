// The KFB reader's bridge to the image codecs: blobs that are neither a JP2 file nor a raw JPEG 2000
// codestream (PNG, JPEG, WebP, BMP and whatever else the first bytes may name) go through these two.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "error.h"
#include "wsi/model.h"

namespace corvane::wsi {

// The embedded profile of such a blob: none for an unrecognised format; the codecs' error for a recognised
// format that is not decoded here or whose decoder cannot be opened.
Result<std::optional<std::vector<std::uint8_t>>> codec_blob_icc_profile(std::span<const std::uint8_t> bytes);

// Such a blob decoded to RGBA (no colour conversion). A format without a decoder fails under
// `kfb_encoding_context(encoding)`.
Result<RgbaBuffer> decode_codec_blob(std::span<const std::uint8_t> bytes, std::string_view encoding);

}  // namespace corvane::wsi
