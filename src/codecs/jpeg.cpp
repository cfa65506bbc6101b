// JPEG decoding with libjpeg-turbo behind setjmp, over a byte source. Grey pictures decode to L8; RGB, YCbCr,
// CMYK and YCCK ones to Rgb8, CMYK converted here (inverted when an Adobe marker says so). Premature end of
// data is an error rather than a grey-padded picture.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "codecs/decoder.h"
#include "codecs/exif.h"

namespace corvane::codecs {

namespace {

// Decodes JPEG data from a ByteSource in two stages that share one JpegContext. open_jpeg_decoder
// installs the error callbacks, and read_header then reads up to the image data and picks the
// output colour space. JpegBackend keeps the context and later serves the saved ICC and Exif
// markers and the pixels. libjpeg pulls its input through on_fill_input, and a fatal error stores
// a message and jumps back to the setjmp of read_header or read_pixels. The context must not
// change its address, because libjpeg holds pointers into it.
struct JpegContext {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr input{};
  std::jmp_buf jump{};
  ByteSource source;
  char message[JMSG_LENGTH_MAX] = {};
  bool cmyk = false;

  explicit JpegContext(ByteSource&& s) : source(std::move(s)) {}
  // Also runs after a failed read_header. Since cinfo starts zeroed, destroying it before libjpeg
  // has set up its memory manager does nothing.
  ~JpegContext() { jpeg_destroy_decompress(&cinfo); }

  Error error() const {
    return message[0] ? Error::plain(message) : localized_error("JPEG 解码失败", "JPEG decoding failed");
  }
};

JpegContext& context_of(j_common_ptr cinfo) {
  return *static_cast<JpegContext*>(cinfo->client_data);
}

// libjpeg requires that error_exit does not return, so the text is formatted first and control
// then jumps to the latest setjmp.
void on_error_exit(j_common_ptr cinfo) {
  JpegContext& c = context_of(cinfo);
  (*cinfo->err->format_message)(cinfo, c.message);
  std::longjmp(c.jump, 1);
}

// Drops warnings and trace messages, which libjpeg's default handler would print to stderr.
void on_message(j_common_ptr, int) {}

void on_init_source(j_decompress_ptr) {}
void on_term_source(j_decompress_ptr) {}

boolean on_fill_input(j_decompress_ptr cinfo) {
  JpegContext& c = context_of(reinterpret_cast<j_common_ptr>(cinfo));
  const std::span<const std::uint8_t> run = c.source.next_chunk();
  // An empty run means the end or a read failure. It jumps out instead of returning FALSE, which
  // libjpeg would take as a request to suspend.
  if (run.empty()) {
    std::snprintf(c.message, sizeof c.message, "%s",
                  c.source.read_error() ? c.source.read_error()->c_str() : "Premature end of JPEG data");
    std::longjmp(c.jump, 1);
  }
  // libjpeg reads directly from the source's chunk without a copy, so the chunk has to stay valid
  // until the next one is requested.
  cinfo->src->next_input_byte = run.data();
  cinfo->src->bytes_in_buffer = run.size();
  return TRUE;
}

void on_skip_input(j_decompress_ptr cinfo, long count) {
  if (count <= 0) {
    return;
  }
  auto remaining = static_cast<std::size_t>(count);
  // Skips may span chunks. With 10 bytes buffered and a skip of 25, the loop uses up the 10, loads
  // the next chunk and leaves 15 to drop from it. Data that ends during the skip is an error
  // through on_fill_input.
  while (remaining > cinfo->src->bytes_in_buffer) {
    remaining -= cinfo->src->bytes_in_buffer;
    on_fill_input(cinfo);
  }
  cinfo->src->next_input_byte += remaining;
  cinfo->src->bytes_in_buffer -= remaining;
}

bool read_header(JpegContext& c, std::uint64_t limit) {
  if (setjmp(c.jump)) {
    return false;
  }
  jpeg_create_decompress(&c.cinfo);
  c.cinfo.client_data = &c;
  // Set after jpeg_create_decompress, which creates mem. The cap at LONG_MAX matters where long
  // has 32 bits.
  c.cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(limit, LONG_MAX));
  c.input.init_source = on_init_source;
  c.input.fill_input_buffer = on_fill_input;
  c.input.skip_input_data = on_skip_input;
  c.input.resync_to_restart = jpeg_resync_to_restart;
  c.input.term_source = on_term_source;
  c.cinfo.src = &c.input;
  // libjpeg discards APP markers unless asked beforehand. APP1 is kept for exif_block and APP2 for
  // the ICC profile; a marker's length field has 16 bits, so 0xFFFF keeps it whole.
  jpeg_save_markers(&c.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&c.cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&c.cinfo, TRUE);
  switch (c.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      c.cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // libjpeg can turn YCCK into CMYK but not into RGB, so both kinds come out as CMYK and
      // read_pixels does the last step.
      c.cinfo.out_color_space = JCS_CMYK;
      c.cmyk = true;
      break;
    default:
      c.cinfo.out_color_space = JCS_RGB;
      break;
  }
  return true;
}

std::uint8_t multiply255(std::uint32_t a, std::uint32_t b) {
  // Adding 127 rounds to the nearest value: 10 x 13 = 130 gives (130 + 127) / 255 = 1, where plain
  // division would give 0.
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// One CMYK row (4 bytes per pixel) to RGB; Adobe writes the inks inverted.
void cmyk_row_to_rgb(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool inverted) {
  for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
    // Both branches yield 255 minus the ink, that is, the light let through. Inverted samples
    // already hold that value, so they are used as they are.
    const std::uint32_t k = inverted ? in[3] : 255u - in[3];
    for (int i = 0; i < 3; ++i) {
      out[i] = multiply255(inverted ? in[i] : 255u - in[i], k);
    }
  }
}

bool read_pixels(JpegContext& c, std::uint8_t* out, std::uint32_t row_bytes, std::uint8_t* cmyk_row) {
  // Needs its own setjmp, because the frame of read_header has returned and must not be jumped
  // into. The buffers belong to the caller, so a jump skips no destructor here.
  if (setjmp(c.jump)) {
    return false;
  }
  jpeg_start_decompress(&c.cinfo);
  const int expected_components = c.cmyk ? 4 : c.cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
  // The caller sized its buffers from the header's width, height and colour, so any other output
  // layout is refused before a row is written.
  if (c.cinfo.output_width != c.cinfo.image_width || c.cinfo.output_height != c.cinfo.image_height ||
      c.cinfo.output_components != expected_components) {
    std::snprintf(c.message, sizeof c.message, "%s", "Unexpected JPEG output layout");
    return false;
  }
  while (c.cinfo.output_scanline < c.cinfo.output_height) {
    std::uint8_t* row = out + std::size_t{c.cinfo.output_scanline} * row_bytes;
    // CMYK rows have four bytes per pixel and would overrun a three-byte RGB row, so they pass
    // through the scratch row.
    JSAMPROW target = c.cmyk ? cmyk_row : row;
    if (jpeg_read_scanlines(&c.cinfo, &target, 1) != 1) {
      std::snprintf(c.message, sizeof c.message, "%s", "Premature end of JPEG data");
      return false;
    }
    if (c.cmyk) {
      cmyk_row_to_rgb(cmyk_row, row, c.cinfo.output_width, c.cinfo.saw_Adobe_marker);
    }
  }
  return true;
}

class JpegBackend final : public DecoderBackend {
 public:
  JpegBackend(std::unique_ptr<JpegContext> context, std::uint64_t limit)
      : context_(std::move(context)), limit_(limit) {}

  Result<std::optional<std::vector<std::uint8_t>>> icc_profile() override {
    JOCTET* data = nullptr;
    unsigned int length = 0;
    if (!jpeg_read_icc_profile(&context_->cinfo, &data, &length) || !data) {
      return std::optional<std::vector<std::uint8_t>>();
    }
    // The library allocates the profile with malloc, hence the copy into a vector and the
    // std::free.
    std::vector<std::uint8_t> profile(data, data + length);
    std::free(data);
    return std::optional(std::move(profile));
  }

  Result<std::optional<std::vector<std::uint8_t>>> exif_block() override {
    static constexpr std::uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = context_->cinfo.marker_list; m; m = m->next) {
      // APP1 also carries other data such as XMP, so the prefix decides. The first Exif marker
      // wins, and its six prefix bytes are left out of the result.
      if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, kPrefix, 6) == 0) {
        return std::optional(std::vector<std::uint8_t>(m->data + 6, m->data + m->data_length));
      }
    }
    return std::optional<std::vector<std::uint8_t>>();
  }

  Result<DecodedImage> decode() override {
    JpegContext& c = *context_;
    const std::uint32_t width = c.cinfo.image_width;
    const std::uint32_t height = c.cinfo.image_height;
    const ColorType color = c.cinfo.out_color_space == JCS_GRAYSCALE ? ColorType::L8 : ColorType::Rgb8;
    // Checked against the limit before the pixel buffer is allocated; the value returned is that
    // buffer's size in bytes.
    auto size = check_output_size(width, height, color, limit_);
    if (!size) {
      return fail(std::move(size.error()));
    }
    DecodedImage image{width, height, color, std::vector<std::uint8_t>(*size)};
    std::vector<std::uint8_t> cmyk_row(c.cmyk ? std::size_t{width} * 4 : 0);
    if (!read_pixels(c, image.bytes.data(), width * bytes_per_pixel(color), cmyk_row.data())) {
      return fail(c.error());
    }
    return image;
  }

 private:
  std::unique_ptr<JpegContext> context_;
  std::uint64_t limit_;
};

}  // namespace

Result<ImageDecoder> open_jpeg_decoder(ByteSource&& source, std::uint64_t allocation_limit) {
  auto context = std::make_unique<JpegContext>(std::move(source));
  // The error manager and client_data must be in place before read_header, since
  // jpeg_create_decompress can already report an error. That call keeps these two fields while it
  // zeroes the rest.
  context->cinfo.err = jpeg_std_error(&context->errors);
  context->errors.error_exit = on_error_exit;
  context->errors.emit_message = on_message;
  context->cinfo.client_data = context.get();
  if (!read_header(*context, allocation_limit)) {
    return fail(context->error());
  }
  // Remains valid in the return statement, because moving the unique_ptr does not move the
  // JpegContext itself.
  const jpeg_decompress_struct& cinfo = context->cinfo;
  const ColorType color = cinfo.out_color_space == JCS_GRAYSCALE ? ColorType::L8 : ColorType::Rgb8;
  return ImageDecoder(ImageFormat::Jpeg, cinfo.image_width, cinfo.image_height, color,
                      std::make_unique<JpegBackend>(std::move(context), allocation_limit));
}

}  // namespace corvane::codecs
