// libpng behind setjmp: every function that calls into libpng keeps no object with a destructor alive across
// the call, so a longjmp from libpng's error callback skips nothing. Messages are copied into the context.
#include "codecs/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "codecs/decoder.h"
#include "codecs/exif.h"

namespace corvane::codecs {

namespace {

// Follows the chunk stream as libpng reads it, notes which chunks come before the first IDAT, and catches a
// chunk before it whose declared length runs past the end of the source or beyond the memory limit: libpng
// would allocate that length (it only warns about it) before finding the data missing.
struct ChunkWatch {
  std::uint64_t source_size = 0;
  std::uint64_t memory_limit = 0;
  std::uint64_t offset = 0;  // bytes fed so far
  std::uint64_t skip = 8;    // the signature
  std::uint8_t header[8] = {};
  std::size_t header_fill = 0;
  bool seen_idat = false;
  bool seen_actl = false;
  bool seen_trns = false;
  bool seen_srgb = false;
  std::optional<Error> refusal;

  void feed(const std::uint8_t* bytes, std::size_t count) {
    offset += count;
    while (count > 0 && !seen_idat && !refusal) {
      if (skip > 0) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(skip, count));
        skip -= take;
        bytes += take;
        count -= take;
        continue;
      }
      header[header_fill++] = *bytes++;
      --count;
      if (header_fill < 8) {
        continue;
      }
      header_fill = 0;
      const std::uint64_t length = std::uint64_t{header[0]} << 24 | std::uint64_t{header[1]} << 16 |
                                   std::uint64_t{header[2]} << 8 | header[3];
      const auto is = [&](const char* type) { return std::memcmp(header + 4, type, 4) == 0; };
      seen_idat = is("IDAT");
      seen_actl = seen_actl || is("acTL");
      seen_trns = seen_trns || is("tRNS");
      seen_srgb = seen_srgb || is("sRGB");
      skip = length + 4;
      check(length, offset - count);
    }
  }

  // `end` is the source offset just past the chunk's header; the image data are streamed, never held whole.
  void check(std::uint64_t length, std::uint64_t end) {
    if (seen_idat) {
      return;
    }
    // the type as the message shows it: bytes that are no ASCII letter (not yet checked by the decoder) as
    // "?"
    std::string type(reinterpret_cast<const char*>(header + 4), 4);
    for (char& c : type) {
      const auto byte = static_cast<unsigned char>(c);
      c = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ? c : '?';
    }
    if (length + 4 > source_size - std::min(end, source_size)) {
      refusal = localized_error("PNG 数据块 {} 超出文件末尾",
                                "PNG chunk {} is longer than the rest of the file", type);
    } else if (length > memory_limit) {
      refusal = memory_limit_error(length, memory_limit);
    }
  }
};

}  // namespace

struct PngReader::Context {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteSource source;
  ChunkWatch watch;
  PngHeader header;
  PngOutput output = PngOutput::Stored;
  std::uint64_t memory_limit = 0;
  bool has_trns = false;  // libpng kept a tRNS chunk, which expansion turns into alpha
  char message[256] = {};

  Context(ByteSource&& s, PngOutput o, std::uint64_t limit)
      : source(std::move(s)), output(o), memory_limit(limit) {
    watch.source_size = source.size();
    watch.memory_limit = limit;
  }
  ~Context() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }

  // The failure behind a longjmp: the watch's refusal, else libpng's message. Called once per failure.
  Error error() {
    if (watch.refusal) {
      return std::move(*watch.refusal);
    }
    return message[0] ? Error::plain(message) : localized_error("PNG 解码失败", "PNG decoding failed");
  }
};

namespace {

// libpng requires that this callback does not return. The text is copied, and cut to the buffer if
// longer, before the jump ends the failing call.
void on_error(png_structp png, png_const_charp text) {
  auto* context = static_cast<PngReader::Context*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", text ? text : "PNG decoding failed");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t count) {
  auto* context = static_cast<PngReader::Context*>(png_get_io_ptr(png));
  const std::size_t got = context->source.read(out, count);
  context->watch.feed(out, got);
  if (context->watch.refusal) {
    png_error(png, nullptr);
  }
  if (got < count) {
    png_error(png, context->source.read_error() ? context->source.read_error()->c_str()
                                                : "Unexpected end of PNG data");
  }
}

bool read_info(PngReader::Context& c) {
  if (setjmp(png_jmpbuf(c.png))) {
    return false;
  }
  png_read_info(c.png, c.info);
  c.header.width = png_get_image_width(c.png, c.info);
  c.header.height = png_get_image_height(c.png, c.info);
  c.header.bit_depth = png_get_bit_depth(c.png, c.info);
  c.header.color_type = png_get_color_type(c.png, c.info);
  c.has_trns = png_get_valid(c.png, c.info, PNG_INFO_tRNS) != 0;
  return true;
}

// libpng's row buffers are made here, for the widest pixel its transformations pass through.
bool start_rows(PngReader::Context& c) {
  if (setjmp(png_jmpbuf(c.png))) {
    return false;
  }
  if (c.output == PngOutput::Expanded8) {
    png_set_expand(c.png);
    png_set_scale_16(c.png);
  }
  png_set_interlace_handling(c.png);
  png_read_update_info(c.png, c.info);
  return true;
}

bool read_rows(PngReader::Context& c, png_bytepp rows) {
  // Set again because the frame of read_info is gone. The row table belongs to read_image, so a
  // jump out of here bypasses no destructor.
  if (setjmp(png_jmpbuf(c.png))) {
    return false;
  }
  png_read_image(c.png, rows);
  return true;
}

}  // namespace

PngReader::PngReader(std::unique_ptr<Context> context) : context_(std::move(context)) {}
PngReader::PngReader(PngReader&&) noexcept = default;
PngReader& PngReader::operator=(PngReader&&) noexcept = default;
PngReader::~PngReader() = default;

Result<PngReader> PngReader::open(ByteSource&& source, PngOutput output, std::uint64_t memory_limit) {
  auto context = std::make_unique<Context>(std::move(source), output, memory_limit);
  Context& c = *context;
  c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, on_error, on_warning);
  if (!c.png) {
    return fail(localized_error("无法创建 PNG 读取器", "Couldn't create the PNG reader"));
  }
  c.info = png_create_info_struct(c.png);
  if (!c.info) {
    return fail(localized_error("无法创建 PNG 读取器", "Couldn't create the PNG reader"));
  }
  png_set_read_fn(c.png, &c, on_read);
  png_set_user_limits(c.png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(c.png, static_cast<png_alloc_size_t>(memory_limit));
  // Text, scale and suggested-palette chunks are never shown; skipping them also keeps a compressed text bomb
  // from being inflated and their contents from being held.
  static constexpr png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0sCAL\0pCAL\0sPLT";
  png_set_keep_unknown_chunks(c.png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, 6);
  if (!read_info(c)) {
    return fail(c.error());
  }

  PngHeader& h = c.header;
  h.channels = h.color_type == PNG_COLOR_TYPE_RGB    ? 3
               : h.color_type == PNG_COLOR_TYPE_RGBA ? 4
               : h.color_type == PNG_COLOR_TYPE_GA   ? 2
                                                     : 1;
  h.has_trns = c.watch.seen_trns;
  h.has_srgb = c.watch.seen_srgb;
  h.animated = c.watch.seen_actl;
  png_colorp palette = nullptr;
  int palette_size = 0;
  if (png_get_PLTE(c.png, c.info, &palette, &palette_size) != 0) {
    h.palette_entries = static_cast<std::uint32_t>(palette_size);
  }
  png_uint_32 x = 0;
  png_uint_32 y = 0;
  int unit = 0;
  if (png_get_pHYs(c.png, c.info, &x, &y, &unit) != 0) {
    h.phys = PngPhys{x, y, static_cast<std::uint8_t>(unit)};
  }
  return PngReader(std::move(context));
}

const PngHeader& PngReader::header() const {
  return context_->header;
}

std::uint8_t PngReader::output_bit_depth() const {
  return context_->output == PngOutput::Expanded8 ? 8 : context_->header.bit_depth;
}

std::uint8_t PngReader::output_channels() const {
  const Context& c = *context_;
  if (c.output == PngOutput::Stored) {
    return c.header.channels;
  }
  // palettes become RGB; a tRNS chunk adds an alpha channel to a picture without one
  const std::uint8_t colour = c.header.color_type == PNG_COLOR_TYPE_PALETTE ? 3 : c.header.channels;
  return colour + (c.has_trns && colour % 2 == 1 ? 1 : 0);
}

std::uint64_t PngReader::output_row_bytes() const {
  return (std::uint64_t{context_->header.width} * output_bit_depth() * output_channels() + 7) / 8;
}

ColorType PngReader::output_color_type() const {
  // Only the channel count is looked at, so the answer fits 8-bit output such as Expanded8
  // produces.
  switch (output_channels()) {
    case 1:
      return ColorType::L8;
    case 2:
      return ColorType::La8;
    case 3:
      return ColorType::Rgb8;
    default:
      return ColorType::Rgba8;
  }
}

std::optional<std::vector<std::uint8_t>> PngReader::icc_profile() const {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(context_->png, context_->info, &name, &compression, &profile, &length) == 0 || !profile) {
    return std::nullopt;
  }
  // The profile belongs to libpng's info struct and goes away with the reader, hence the copy.
  return std::vector<std::uint8_t>(profile, profile + length);
}

std::optional<std::vector<std::uint8_t>> PngReader::exif_block() const {
  png_uint_32 length = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(context_->png, context_->info, &length, &exif) == 0 || !exif) {
    return std::nullopt;
  }
  const auto block = strip_exif_prefix(std::span<const std::uint8_t>(exif, length));
  return std::vector<std::uint8_t>(block.begin(), block.end());
}

Result<void> PngReader::read_image(std::span<std::uint8_t> out, std::uint64_t row_stride) {
  const std::uint32_t height = context_->header.height;
  if (row_stride < output_row_bytes() || out.size() / std::max<std::uint64_t>(row_stride, 1) < height) {
    return fail(localized_error("PNG 输出缓冲区过小", "PNG output buffer is too small"));
  }
  // libpng holds two rows of its widest intermediate pixel while it decodes: 16-bit samples are expanded
  // before they are scaled to 8 bits
  Context& c = *context_;
  const std::uint64_t widest_bits =
      c.output == PngOutput::Stored
          ? std::uint64_t{c.header.bit_depth} * c.header.channels
          : std::uint64_t{output_channels()} * std::max<std::uint8_t>(c.header.bit_depth, 8);
  const std::uint64_t row_buffers = 2 * ((std::uint64_t{c.header.width} * widest_bits + 7) / 8 + 64);
  if (row_buffers > c.memory_limit) {
    return fail(memory_limit_error(row_buffers, c.memory_limit));
  }
  if (!start_rows(c)) {
    return fail(c.error());
  }
  if (png_get_rowbytes(c.png, c.info) != output_row_bytes() ||
      png_get_channels(c.png, c.info) != output_channels()) {
    return fail(localized_error("PNG 行布局与文件头不符", "PNG row layout differs from its header"));
  }
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = out.data() + y * row_stride;
  }
  if (!read_rows(c, rows.data())) {
    return fail(c.error());
  }
  return {};
}

namespace {

class PngBackend final : public DecoderBackend {
 public:
  PngBackend(PngReader&& reader, std::uint64_t limit) : reader_(std::move(reader)), limit_(limit) {}

  Result<std::optional<std::vector<std::uint8_t>>> icc_profile() override { return reader_.icc_profile(); }
  Result<std::optional<std::vector<std::uint8_t>>> exif_block() override { return reader_.exif_block(); }

  Result<DecodedImage> decode() override {
    const PngHeader& h = reader_.header();
    const ColorType color = reader_.output_color_type();
    auto size = check_output_size(h.width, h.height, color, limit_);
    if (!size) {
      return fail(std::move(size.error()));
    }
    DecodedImage image{h.width, h.height, color, std::vector<std::uint8_t>(*size)};
    // The stride has no padding, as DecodedImage demands. It equals libpng's row size because
    // Expanded8 leaves 8 bits per channel.
    auto read = reader_.read_image(image.bytes, std::uint64_t{h.width} * bytes_per_pixel(color));
    if (!read) {
      return fail(std::move(read.error()));
    }
    return image;
  }

 private:
  PngReader reader_;
  std::uint64_t limit_;
};

}  // namespace

Result<ImageDecoder> open_png_decoder(ByteSource&& source, std::uint64_t allocation_limit) {
  // Expanded8 is what makes output_color_type and the stride in PngBackend::decode correct. The
  // allocation limit serves twice, here for single chunks and later for the decoded picture.
  auto reader = PngReader::open(std::move(source), PngOutput::Expanded8, allocation_limit);
  if (!reader) {
    return fail(std::move(reader.error()));
  }
  const PngHeader header = reader->header();
  const ColorType color = reader->output_color_type();
  return ImageDecoder(ImageFormat::Png, header.width, header.height, color,
                      std::make_unique<PngBackend>(std::move(*reader), allocation_limit));
}

}  // namespace corvane::codecs
