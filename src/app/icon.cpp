// Decoding the embedded icon with the program's own PNG decoder.
#include "app/icon.h"

#include "codecs/byte_source.h"
#include "codecs/decoder.h"
#include "codecs/pixels.h"
#include "embedded.h"

// Embeds the icon's PNG bytes in the program and decodes them to RGBA on request, afresh on each
// call, handing the first decoder error to the caller.
CORVANE_EMBEDDED(corvane_icon_png);

namespace corvane::app {

std::span<const unsigned char> app_icon_png() {
  return CORVANE_EMBEDDED_BYTES(corvane_icon_png);
}

Result<RgbaBuffer> decode_app_icon() {
  auto decoder = codecs::open_png_decoder(codecs::ByteSource::memory(app_icon_png()), 1 << 20);
  if (!decoder) {
    return fail(std::move(decoder.error()));
  }
  // Decoding consumes the decoder, so it must not be used after this.
  auto picture = std::move(*decoder).decode();
  if (!picture) {
    return fail(std::move(picture.error()));
  }
  return codecs::to_rgba8(*picture);
}

}  // namespace corvane::app
