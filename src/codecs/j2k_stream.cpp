// OpenJPEG over bytes in memory: OpenJPEG 2.5 offers only file streams, so the read, skip and seek callbacks
// here walk a span. Each decoder keeps its own first error message, so nothing is shared between decoders.
#include "codecs/j2k_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <openjpeg.h>

namespace corvane::codecs {

namespace {

// Recognises JPEG 2000 data by its first bytes and decodes it with OpenJPEG straight from memory.
// J2kDecoder::read_header builds a codec and a stream whose callbacks move one position through
// the caller's bytes, then reads the header into an image. components and color_space describe
// that image, and decode fills in its samples, once per decoder. One heap-held State owns the
// OpenJPEG handles, the read position and the first error message, and OpenJPEG keeps raw pointers
// into it.
constexpr std::array<std::uint8_t, 12> kJp2Signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                        0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::array<std::uint8_t, 4> kCodestreamStart = {0xFF, 0x4F, 0xFF, 0x51};

// The stream's user data. The three callbacks keep position between 0 and bytes.size(), which the
// subtractions in read_memory and skip_memory rely on.
struct MemoryInput {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

OPJ_SIZE_T read_memory(void* buffer, OPJ_SIZE_T count, void* user) {
  auto& in = *static_cast<MemoryInput*>(user);
  if (in.position >= in.bytes.size()) {
    // OpenJPEG takes the largest size value, not 0, as the end of the stream.
    return static_cast<OPJ_SIZE_T>(-1);
  }
  // A read near the end is cut short: with 10 bytes left and 64 asked for, 10 are copied and 10 is
  // returned.
  const std::size_t n = std::min<std::size_t>(count, in.bytes.size() - in.position);
  std::memcpy(buffer, in.bytes.data() + in.position, n);
  in.position += n;
  return n;
}

OPJ_OFF_T skip_memory(OPJ_OFF_T count, void* user) {
  auto& in = *static_cast<MemoryInput*>(user);
  if (count < 0) {
    // Negates in unsigned arithmetic, because negating the lowest signed value would overflow. A
    // count of -8 at position 20 gives back = 8 and moves to 12.
    const auto back = static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(count);
    // A skip to before the first byte is refused and leaves the position as it was.
    if (back > in.position) {
      return -1;
    }
    in.position -= static_cast<std::size_t>(back);
    return count;
  }
  // A forward skip stops at the end of the data, and the distance really moved is returned.
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(count), in.bytes.size() - in.position));
  in.position += n;
  return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL seek_memory(OPJ_OFF_T offset, void* user) {
  auto& in = *static_cast<MemoryInput*>(user);
  // An offset equal to the size is allowed; the next read then reports the end of the stream.
  if (offset < 0 || static_cast<std::uint64_t>(offset) > in.bytes.size()) {
    return OPJ_FALSE;
  }
  in.position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

void keep_first_error(const char* message, void* user) {
  auto& first = *static_cast<std::string*>(user);
  // Later messages are dropped, since they tend to be follow-ups of the first failure. The
  // trailing newline of library messages is trimmed so the text can serve as an error string.
  if (first.empty() && message != nullptr) {
    first = message;
    while (!first.empty() && (first.back() == '\n' || first.back() == ' ')) {
      first.pop_back();
    }
  }
}

J2kColorSpace color_space_of(OPJ_COLOR_SPACE space) {
  switch (space) {
    case OPJ_CLRSPC_UNSPECIFIED:
      return J2kColorSpace::Unspecified;
    case OPJ_CLRSPC_SRGB:
      return J2kColorSpace::Srgb;
    case OPJ_CLRSPC_GRAY:
      return J2kColorSpace::Gray;
    case OPJ_CLRSPC_SYCC:
      return J2kColorSpace::Sycc;
    case OPJ_CLRSPC_EYCC:
      return J2kColorSpace::Eycc;
    case OPJ_CLRSPC_CMYK:
      return J2kColorSpace::Cmyk;
    default:
      return J2kColorSpace::Unknown;
  }
}

}  // namespace

std::optional<J2kFormat> j2k_format_of(std::span<const std::uint8_t> bytes) {
  // The length test comes first because std::equal reads as many input bytes as the pattern holds.
  if (bytes.size() >= kJp2Signature.size() &&
      std::equal(kJp2Signature.begin(), kJp2Signature.end(), bytes.begin())) {
    return J2kFormat::Jp2;
  }
  if (bytes.size() >= kCodestreamStart.size() &&
      std::equal(kCodestreamStart.begin(), kCodestreamStart.end(), bytes.begin())) {
    return J2kFormat::Codestream;
  }
  return std::nullopt;
}

// Lives behind a unique_ptr so its address stays fixed when a J2kDecoder is moved; the codec
// points at first_error and the stream at input.
struct J2kDecoder::State {
  MemoryInput input;
  std::string first_error;
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  opj_image_t* image = nullptr;
  bool decompressing = false;

  // Each handle may still be null, because read_header can fail at any stage and leaves the
  // cleanup to this destructor.
  ~State() {
    if (image != nullptr) {
      opj_image_destroy(image);
    }
    if (stream != nullptr) {
      opj_stream_destroy(stream);
    }
    if (codec != nullptr) {
      opj_destroy_codec(codec);
    }
  }

  // Prefers the message caught by keep_first_error and falls back to the given text. Clearing
  // afterwards lets a later step record its own message.
  Error library_error(const char* fallback) {
    std::string text = first_error.empty() ? std::string(fallback) : std::move(first_error);
    first_error.clear();
    return Error::plain(std::move(text));
  }
};

J2kDecoder::J2kDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
J2kDecoder::J2kDecoder(J2kDecoder&&) noexcept = default;
J2kDecoder& J2kDecoder::operator=(J2kDecoder&&) noexcept = default;
// Defined here, like the moves, because State is incomplete in the header and unique_ptr needs the
// full type to delete it.
J2kDecoder::~J2kDecoder() = default;

Result<J2kDecoder> J2kDecoder::read_header(std::span<const std::uint8_t> bytes, J2kFormat format,
                                           J2kStrictness strictness) {
  auto state = std::make_unique<State>();
  state->input.bytes = bytes;
  state->codec = opj_create_decompress(format == J2kFormat::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (state->codec == nullptr) {
    return fail(Error::plain("OpenJPEG could not create a decompressor"));
  }
  // Installed before the setup and header calls so that their failures are captured too.
  opj_set_error_handler(state->codec, keep_first_error, &state->first_error);
  opj_set_warning_handler(state->codec, nullptr, nullptr);
  opj_set_info_handler(state->codec, nullptr, nullptr);

  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(state->codec, &parameters)) {
    return fail(state->library_error("OpenJPEG could not set up the decoder"));
  }
  if (strictness == J2kStrictness::Strict && !opj_decoder_set_strict_mode(state->codec, OPJ_TRUE)) {
    return fail(state->library_error("OpenJPEG could not set strict mode"));
  }

  // The stream's buffer is no larger than the input, so a 5,000-byte image takes a 5,000-byte
  // buffer instead of a full chunk. The lower bound of 1 covers empty input.
  const std::size_t chunk = std::clamp<std::size_t>(bytes.size(), 1, OPJ_J2K_STREAM_CHUNK_SIZE);
  state->stream = opj_stream_create(chunk, OPJ_TRUE);
  if (state->stream == nullptr) {
    return fail(Error::plain("OpenJPEG could not create a stream"));
  }
  // The null free function leaves input in State's ownership.
  opj_stream_set_user_data(state->stream, &state->input, nullptr);
  // OpenJPEG needs the total length to tell how many bytes remain, since the callbacks do not
  // report it.
  opj_stream_set_user_data_length(state->stream, bytes.size());
  opj_stream_set_read_function(state->stream, read_memory);
  opj_stream_set_skip_function(state->stream, skip_memory);
  opj_stream_set_seek_function(state->stream, seek_memory);

  if (!opj_read_header(state->stream, state->codec, &state->image) || state->image == nullptr) {
    return fail(state->library_error("OpenJPEG could not read the header"));
  }
  state->decompressing = true;
  return J2kDecoder(std::move(state));
}

std::vector<J2kComponent> J2kDecoder::components() const {
  std::vector<J2kComponent> out;
  const opj_image_t& image = *state_->image;
  if (image.comps == nullptr) {
    return out;
  }
  out.reserve(image.numcomps);
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    J2kComponent component{c.w, c.h, c.prec, c.sgnd != 0, c.alpha != 0, {}, c.dx, c.dy};
    if (c.data != nullptr) {
      // The span borrows OpenJPEG's own sample memory, so it is valid only while this decoder, or
      // the one it was moved into, lives. The product is computed in size_t to avoid 32-bit
      // overflow.
      component.samples = std::span<const std::int32_t>(c.data, std::size_t{c.w} * c.h);
    }
    out.push_back(component);
  }
  return out;
}

J2kColorSpace J2kDecoder::color_space() const {
  return color_space_of(state_->image->color_space);
}

Result<void> J2kDecoder::decode() {
  if (!state_->decompressing) {
    return fail(Error::plain("OpenJPEG decompression already ended"));
  }
  // Cleared before the attempt, so a failed decode cannot be retried either; a second call gets
  // the error above.
  state_->decompressing = false;
  if (!opj_decode(state_->codec, state_->stream, state_->image)) {
    return fail(state_->library_error("OpenJPEG could not decode the image"));
  }
  if (!opj_end_decompress(state_->codec, state_->stream)) {
    return fail(state_->library_error("OpenJPEG could not end the decompression"));
  }
  return {};
}

}  // namespace corvane::codecs
