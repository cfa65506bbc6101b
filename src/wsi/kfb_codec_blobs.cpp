// KFB blobs in ordinary picture formats. The image codecs are not wired in yet: every such blob is taken
// as carrying no profile and fails to decode under the encoding context, with a cause that says why.
#include "wsi/kfb_codec_blobs.h"

#include "wsi/kfb.h"

namespace corvane::wsi {

Result<std::optional<std::vector<std::uint8_t>>> codec_blob_icc_profile(std::span<const std::uint8_t>) {
  return std::optional<std::vector<std::uint8_t>>();
}

Result<RgbaBuffer> decode_codec_blob(std::span<const std::uint8_t>, std::string_view encoding) {
  return fail(Error::plain("image codecs for KFB blobs are not built in yet")
                  .context(kfb_encoding_context(encoding)));
}

}  // namespace corvane::wsi
