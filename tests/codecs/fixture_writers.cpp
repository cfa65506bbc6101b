// Fixture encoders over libpng, libjpeg and libwebp writing to memory. Test inputs are well-formed, so the
// encoders' error paths simply abort the test program.
#include "codecs/fixture_writers.h"

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace corvane::testing {

namespace {

// Fixture descriptions become complete encoded files in memory. PNG and JPEG go through their
// libraries' streaming interfaces, where settings, metadata and pixel rows have to be supplied in
// a fixed order; WebP uses a one-call encoder. BMP and EXIF blocks are laid out by hand with the
// two byte-order helpers, the EXIF builder working out its offsets before it writes. Each encoder
// returns a vector of its own and releases the library's memory first.
void png_write_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given no flush callback, libpng falls back to its stdio one, which would treat the vector behind
// the io pointer as a FILE.
void png_flush_nothing(png_structp) {}

// 0x0112 is written as 12 01 in little-endian order and 01 12 in big-endian.
void put16(std::vector<std::uint8_t>& out, bool le, std::uint16_t v) {
  if (le) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
  } else {
    out.push_back(v >> 8);
    out.push_back(v & 0xFF);
  }
}

// Both the halves and the bytes within them follow the order: 0x8769 becomes 69 87 00 00 or 00 00
// 87 69.
void put32(std::vector<std::uint8_t>& out, bool le, std::uint32_t v) {
  if (le) {
    put16(out, le, v & 0xFFFF);
    put16(out, le, v >> 16);
  } else {
    put16(out, le, v >> 16);
    put16(out, le, v & 0xFFFF);
  }
}

}  // namespace

std::vector<std::uint8_t> encode_png(const PngFixture& f) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so it must be set before the calls that
  // can fail.
  if (setjmp(png_jmpbuf(png))) {
    std::abort();
  }
  png_set_write_fn(png, &out, png_write_to_vector, png_flush_nothing);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.color_type,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Only whole triples count: 7 bytes give two colours and the last byte is ignored.
  for (std::size_t i = 0; i + 2 < f.palette.size(); i += 3) {
    palette.push_back(png_color{f.palette[i], f.palette[i + 1], f.palette[i + 2]});
  }
  if (!palette.empty()) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (f.trns) {
    // An indexed picture takes one alpha value per palette entry. Otherwise the first two bytes
    // form one big-endian grey sample that is transparent: 01 02 gives 258.
    if (f.color_type == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, f.trns->data(), static_cast<int>(f.trns->size()), nullptr);
    } else {
      png_color_16 colour{};
      colour.gray = static_cast<png_uint_16>((*f.trns)[0] << 8 | (*f.trns)[1]);
      png_set_tRNS(png, info, nullptr, 0, &colour);
    }
  }
  if (f.phys) {
    png_set_pHYs(png, info, f.phys->x, f.phys->y, f.phys->unit);
  }
  if (f.srgb) {
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  }
  if (f.icc) {
    png_set_iCCP(png, info, "icc", 0, f.icc->data(), static_cast<png_uint_32>(f.icc->size()));
  }
  if (f.exif) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(f.exif->size()),
                   const_cast<png_bytep>(f.exif->data()));
  }
  png_write_info(png, info);
  // The info call above has written the header and palette, and the image data has not begun, so
  // the extra chunks land between them. libpng adds length and checksum; the type must have four
  // characters, since four are read.
  for (const PngChunk& chunk : f.chunks_before_data) {
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk.type.c_str()), chunk.data.data(),
                    chunk.data.size());
  }
  // libpng derives the packed row size from the header: 10 pixels at 1 bit take 2 bytes, 3 grey
  // pixels at 16 bits take 6. The fixture's rows must hold height times this many bytes.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(f.height);
  for (std::uint32_t y = 0; y < f.height; ++y) {
    rows[y] = const_cast<png_bytep>(f.rows.data()) + y * row_bytes;
  }
  // Writing the whole image at once lets libpng make the seven Adam7 passes itself when
  // interlacing is on.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> encode_jpeg(const JpegFixture& f) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  // The error handler has to be in place before the compressor is created, because creation can
  // already report errors.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  // Starting from null and zero makes libjpeg allocate the buffer and enlarge it as needed;
  // ownership passes to this function.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = f.width;
  cinfo.image_height = f.height;
  cinfo.input_components = f.components;
  cinfo.in_color_space = f.components == 1 ? JCS_GRAYSCALE : f.components == 4 ? JCS_CMYK : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. They also reset the
  // quantisation tables, so quality comes after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, f.quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Markers are only accepted between starting compression and the first scanline. The prefix is
  // added here because the fixture holds the bare block.
  if (f.exif) {
    std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), f.exif->begin(), f.exif->end());
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  if (f.icc) {
    // A marker segment is limited to 64 KB, so libjpeg splits larger profiles over several.
    jpeg_write_icc_profile(&cinfo, f.icc->data(), static_cast<unsigned>(f.icc->size()));
  }
  const std::size_t stride = std::size_t{f.width} * f.components;
  // libjpeg advances next_scanline itself. With a stride of 5, row 2 starts at sample 10.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(f.samples.data()) + cinfo.next_scanline * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Pointer and size are final only after finishing, which flushes the last bytes. Destroying the
  // compressor does not release this buffer, so it is freed separately.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> encode_webp(std::uint32_t width, std::uint32_t height, bool alpha,
                                      const std::vector<std::uint8_t>& samples) {
  std::uint8_t* data = nullptr;
  const int stride = static_cast<int>(width * (alpha ? 4 : 3));
  const std::size_t size = alpha ? WebPEncodeLosslessRGBA(samples.data(), static_cast<int>(width),
                                                          static_cast<int>(height), stride, &data)
                                 : WebPEncodeLosslessRGB(samples.data(), static_cast<int>(width),
                                                         static_cast<int>(height), stride, &data);
  std::vector<std::uint8_t> out(data, data + size);
  // The buffer comes from libwebp's allocator and goes back through its own release function.
  WebPFree(data);
  return out;
}

std::vector<std::uint8_t> encode_bmp(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& rgb) {
  // Rows are padded to a multiple of four bytes: 5 pixels need 15 and take 16. A 5 x 3 picture
  // thus has 48 image bytes and a file size of 54 + 48 = 102, where 54 is the 14-byte file header
  // plus the 40-byte info header.
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t image = row * height;
  std::vector<std::uint8_t> out = {'B', 'M'};
  put32(out, true, 54 + image);
  put32(out, true, 0);
  put32(out, true, 54);
  put32(out, true, 40);
  put32(out, true, width);
  // A positive height declares the rows bottom-up, which the loop below has to match.
  put32(out, true, height);
  put16(out, true, 1);
  put16(out, true, 24);
  put32(out, true, 0);
  put32(out, true, image);
  put32(out, true, 2835);
  put32(out, true, 2835);
  put32(out, true, 0);
  put32(out, true, 0);
  // Testing before decrementing lets the unsigned counter run from height - 1 down to 0 without
  // wrapping.
  for (std::uint32_t y = height; y-- > 0;) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = rgb.data() + (std::size_t{y} * width + x) * 3;
      // BMP stores blue, green, red.
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
    out.resize(out.size() + (row - width * 3), 0);
  }
  return out;
}

std::vector<std::uint8_t> build_exif(bool le, const std::vector<ExifEntry>& ifd0,
                                     const std::vector<ExifEntry>& exif) {
  // Layout: header, IFD0, Exif IFD, then every value longer than four bytes.
  const auto ifd_size = [](std::size_t entries) { return 2 + entries * 12 + 4; };
  const std::size_t ifd0_entries = ifd0.size() + (exif.empty() ? 0 : 1);
  const std::size_t ifd0_at = 8;
  const std::size_t exif_at = ifd0_at + ifd_size(ifd0_entries);
  // Example: three IFD0 fields plus the link take 2 + 4 x 12 + 4 = 54 bytes, so the Exif directory
  // starts at 62; with one field it takes 18, and long values start at 80.
  std::size_t data_at = exif_at + (exif.empty() ? 0 : ifd_size(exif.size()));
  std::vector<std::uint8_t> out =
      le ? std::vector<std::uint8_t>{'I', 'I'} : std::vector<std::uint8_t>{'M', 'M'};
  put16(out, le, 42);
  put32(out, le, ifd0_at);
  std::vector<std::uint8_t> data;
  // Writes one directory and queues its long values. Count and type are written as given, without
  // comparing them with the value's size, so tests can build fields that claim too much. Calls
  // must follow the layout order, because the offsets are already fixed.
  const auto write_ifd = [&](const std::vector<ExifEntry>& entries, bool link) {
    put16(out, le, static_cast<std::uint16_t>(entries.size() + (link ? 1 : 0)));
    for (const ExifEntry& e : entries) {
      put16(out, le, e.tag);
      put16(out, le, e.type);
      put32(out, le, e.count);
      // Short values sit in the entry itself, left-aligned in both byte orders: a big-endian 6 is
      // 00 06 00 00.
      if (e.value.size() <= 4) {
        std::vector<std::uint8_t> inline_value = e.value;
        inline_value.resize(4, 0);
        out.insert(out.end(), inline_value.begin(), inline_value.end());
      } else {
        // The offset is taken before the value is queued, so it names the value's first byte.
        // Values follow one another without padding.
        put32(out, le, static_cast<std::uint32_t>(data_at + data.size()));
        data.insert(data.end(), e.value.begin(), e.value.end());
      }
    }
    // The link is always the last entry, whatever the other tags are; the test that patches it
    // relies on that position.
    if (link) {
      put16(out, le, 0x8769);
      put16(out, le, 4);
      put32(out, le, 1);
      put32(out, le, static_cast<std::uint32_t>(exif_at));
    }
    put32(out, le, 0);
  };
  write_ifd(ifd0, !exif.empty());
  if (!exif.empty()) {
    write_ifd(exif, false);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<std::uint8_t> exif_short(bool le, std::uint16_t value) {
  std::vector<std::uint8_t> out;
  put16(out, le, value);
  return out;
}

std::vector<std::uint8_t> exif_rational(bool le, std::uint32_t numerator, std::uint32_t denominator) {
  std::vector<std::uint8_t> out;
  put32(out, le, numerator);
  put32(out, le, denominator);
  return out;
}

// The NUL is part of the value, so an entry's count has to include it: "x" has count 2.
std::vector<std::uint8_t> exif_ascii(const std::string& text) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// Replaces an existing file. The stream closes on return, so the file can be opened straight
// afterwards.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace corvane::testing
