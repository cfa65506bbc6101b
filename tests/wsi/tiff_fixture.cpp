// Writes TIFF fixtures through libtiff and by hand, and reads reference PNGs for comparisons.
#include "wsi/tiff_fixture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/files.h"

namespace corvane::testing {

namespace {

// Appends to the string that write_tiff hands over as user data, so one page can collect several
// messages before they are checked. Text beyond 1023 characters is cut by vsnprintf. Returning 1
// marks the message as handled, which keeps libtiff from also passing it to its global handler.
int record_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  *static_cast<std::string*>(user_data) += std::string(module ? module : "") + ": " + text + "\n";
  return 1;
}

// Returning 1 without printing anything stops libtiff from passing the warning on to its global
// handler, so warnings never reach the test's output.
int ignore_warning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Rounds up to whole bytes because a row starts on a byte boundary: 10 pixels of one 1-bit sample
// take (10 + 7) / 8 = 2 bytes. With separate planes a row holds one sample per pixel.
std::size_t row_bytes(const TiffPage& page, std::uint32_t pixels) {
  const std::size_t samples = page.planar == 2 ? 1 : page.samples;
  return (std::size_t{pixels} * samples * page.bits + 7) / 8;
}

void write_page_data(TIFF* tif, const TiffPage& page) {
  const std::size_t stride = row_bytes(page, page.width);
  const std::size_t planes = page.planar == 2 ? page.samples : 1;
  const std::size_t plane_bytes = stride * page.height;
  std::vector<std::uint8_t> pixels = page.pixels;
  // Works on a copy brought to the exact size: missing pixel data becomes zeros and surplus data
  // is cut, so the offsets below stay inside the buffer.
  pixels.resize(plane_bytes * planes, 0);
  for (std::size_t p = 0; p < planes; ++p) {
    const std::uint8_t* plane = pixels.data() + p * plane_bytes;
    if (page.tile) {
      const auto [tw, th] = *page.tile;
      // The tile copy finds a column by byte offset, which needs pixels that start on a byte
      // boundary.
      ASSERT_EQ(page.bits % 8, 0) << "tiled fixtures take whole-byte samples";
      const std::size_t pixel_bytes = row_bytes(page, 1);
      const std::size_t tile_stride = pixel_bytes * tw;
      for (std::uint32_t ty = 0; ty < page.height; ty += th) {
        for (std::uint32_t tx = 0; tx < page.width; tx += tw) {
          // Tiles are stored whole even where they reach past the image, so the part outside stays
          // zero. With width 40 and 32-pixel tiles, the second tile gets 8 pixels per row and 24
          // of padding.
          std::vector<std::uint8_t> tile(tile_stride * th, 0);
          for (std::uint32_t y = ty; y < std::min(page.height, ty + th); ++y) {
            const std::size_t n = std::min<std::size_t>(tw, page.width - tx) * pixel_bytes;
            std::memcpy(tile.data() + (y - ty) * tile_stride, plane + y * stride + tx * pixel_bytes, n);
          }
          // With separate planes the tile numbers of plane p follow those of the planes before it;
          // with interleaved samples p is just 0.
          const ttile_t index = TIFFComputeTile(tif, tx, ty, 0, static_cast<tsample_t>(p));
          ASSERT_GE(TIFFWriteEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tile.size())), 0);
        }
      }
    } else {
      const std::uint32_t rows = page.rows_per_strip == 0 ? page.height : page.rows_per_strip;
      for (std::uint32_t y = 0; y < page.height; y += rows) {
        // The last strip may be shorter: 300 rows in strips of 64 give four full strips and one of
        // 44 rows.
        const std::uint32_t n = std::min(rows, page.height - y);
        const tstrip_t index = TIFFComputeStrip(tif, y, static_cast<tsample_t>(p));
        // libtiff takes a non-const buffer. The cast is sound because plane points into the local
        // copy, not into the caller's page.
        ASSERT_GE(TIFFWriteEncodedStrip(tif, index, const_cast<std::uint8_t*>(plane + y * stride),
                                        static_cast<tmsize_t>(n * stride)),
                  0);
      }
    }
  }
}

// Works in the order libtiff needs: tags first, since they fix the chunk layout, then the pixel
// data, then the directory itself. Sub-pages recurse with is_sub_ifd set, which ends the nesting
// after one level.
void write_page(TIFF* tif, const TiffPage& page, bool is_sub_ifd) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, page.sample_format);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, page.planar);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
  if (page.photometric == PHOTOMETRIC_SEPARATED) {
    TIFFSetField(tif, TIFFTAG_INKSET, page.ink_set);
  }
  // Written out even for 1 x 1 because TIFF's default for a missing entry is 2 x 2, which would
  // not fit the unsubsampled rows of row_bytes.
  if (page.photometric == PHOTOMETRIC_YCBCR && page.compression != COMPRESSION_JPEG) {
    const auto [h, v] = page.ycbcr_subsampling.value_or(std::pair<std::uint16_t, std::uint16_t>{1, 1});
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, h, v);
  }
  if (page.tile) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.tile->first);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, page.tile->second);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rows_per_strip == 0 ? page.height : page.rows_per_strip);
  }
  if (page.subfile_type) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, *page.subfile_type);
  }
  if (!page.extra_samples.empty()) {
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(page.extra_samples.size()),
                 page.extra_samples.data());
  }
  if (page.resolution_unit) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, *page.resolution_unit);
  }
  if (page.resolution) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(page.resolution->first));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(page.resolution->second));
  }
  if (page.icc) {
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(page.icc->size()), page.icc->data());
  }
  if (!page.color_map.empty()) {
    // The map is three runs of equal length, red, green and blue. For 8-bit samples that is 768
    // entries, so n is 256.
    const std::size_t n = page.color_map.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, page.color_map.data(), page.color_map.data() + n,
                 page.color_map.data() + 2 * n);
  }
  // The zeros are placeholders. libtiff fills in the real offsets as the next directories are
  // written, one for each slot, which is why the sub-pages must follow their parent at once.
  std::vector<std::uint64_t> sub_offsets(page.sub_ifds.size(), 0);
  if (!is_sub_ifd && !page.sub_ifds.empty()) {
    TIFFSetField(tif, TIFFTAG_SUBIFD, static_cast<std::uint16_t>(sub_offsets.size()), sub_offsets.data());
  }
  // Asks libtiff for the chunk size, which it derives from the tags set above. The other chunks of
  // the page get no data.
  if (page.first_chunk_only) {
    std::vector<std::uint8_t> zeros(
        static_cast<std::size_t>(page.tile ? TIFFTileSize64(tif) : TIFFStripSize64(tif)));
    ASSERT_GE(page.tile ? TIFFWriteEncodedTile(tif, 0, zeros.data(), static_cast<tmsize_t>(zeros.size()))
                        : TIFFWriteEncodedStrip(tif, 0, zeros.data(), static_cast<tmsize_t>(zeros.size())),
              0);
  } else {
    write_page_data(tif, page);
  }
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  if (!is_sub_ifd) {
    for (const TiffPage& sub : page.sub_ifds) {
      write_page(tif, sub, true);
    }
  }
}

// Stores the value little-endian whatever the host's byte order. The vector must already reach at
// + 4, as nothing here grows it.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// Failures reach the test in two ways: the assertions on return values, and the text gathered in
// errors. That string must outlive the TIFF handle, whose handler keeps a pointer to it.
void write_tiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages,
                TiffWriteOptions options) {
  std::string errors;
  TIFFOpenOptions* open_options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(open_options, record_error, &errors);
  TIFFOpenOptionsSetWarningHandlerExtR(open_options, ignore_warning, nullptr);
  // The mode string carries the format: "wl" is classic little-endian, "wb8" is big-endian
  // BigTIFF.
  std::string mode = "w";
  mode += options.big_endian ? "b" : "l";
  if (options.big_tiff) {
    mode += "8";
  }
  TIFF* tif = TIFFOpenExt(path.c_str(), mode.c_str(), open_options);
  TIFFOpenOptionsFree(open_options);
  ASSERT_NE(tif, nullptr) << errors;
  for (const TiffPage& page : pages) {
    write_page(tif, page, false);
  }
  TIFFClose(tif);
  // Checked after TIFFClose because closing can still write and report errors.
  EXPECT_EQ(errors, "");
}

// Works in two passes. The first fixes the offset of each directory, the second writes them, so
// links may point forward, backward or at the directory itself. Indices in sub_ifds and next must
// be below ifds.size().
RawTiff raw_tiff(const std::vector<RawIfd>& ifds) {
  std::uint32_t strip = 0;
  for (const RawIfd& ifd : ifds) {
    // The shared strip is as large as the largest directory needs; smaller ones use its beginning.
    strip = std::max(strip, ifd.width * ifd.height);
  }
  // header, shared strip, then each directory followed by its SubIFD list
  std::vector<std::size_t> offsets;
  // Rounds the strip up to an even length, as TIFF wants directories on word boundaries: a strip
  // of 3 bytes puts the first directory at 8 + 4 = 12.
  std::size_t at = 8 + ((strip + 1) & ~std::size_t{1});
  for (const RawIfd& ifd : ifds) {
    offsets.push_back(at);
    // The 9 must match the number of unconditional entries pushed in the second pass, or the
    // offsets no longer fit what is written.
    const std::size_t entries = 9 + (ifd.subfile_type ? 1 : 0) + (ifd.sub_ifds.empty() ? 0 : 1);
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link, so nine entries take
    // 114 bytes.
    at += 2 + entries * 12 + 4;
    // A single SubIFD offset fits into the entry's own value field; two or more need a list behind
    // the directory.
    if (ifd.sub_ifds.size() > 1) {
      at += ifd.sub_ifds.size() * 4;
    }
  }
  std::vector<std::uint8_t> out(at, 0);
  out[0] = 'I';
  out[1] = 'I';
  put16(out, 2, 42);
  put32(out, 4, static_cast<std::uint32_t>(offsets.empty() ? 0 : offsets[0]));
  for (std::size_t i = 0; i < ifds.size(); ++i) {
    const RawIfd& ifd = ifds[i];
    struct Entry {
      std::uint16_t tag, type;
      std::uint32_t count, value;
    };
    std::vector<Entry> entries;
    if (ifd.subfile_type) {
      // Entries are pushed in ascending tag order, as TIFF requires, so 254 comes first and 330
      // last.
      entries.push_back({254, 4, 1, *ifd.subfile_type});
    }
    entries.push_back({256, 4, 1, ifd.width});
    entries.push_back({257, 4, 1, ifd.height});
    entries.push_back({258, 3, 1, 8});
    entries.push_back({259, 3, 1, 1});
    entries.push_back({262, 3, 1, 1});
    entries.push_back({273, 4, 1, 8});
    entries.push_back({277, 3, 1, 1});
    entries.push_back({278, 4, 1, ifd.height});
    entries.push_back({279, 4, 1, ifd.width * ifd.height});
    // The position just behind this directory's link, where the offset list goes. The SubIFD entry
    // is not pushed yet and is therefore added to the count.
    std::size_t end = offsets[i] + 2 + (entries.size() + (ifd.sub_ifds.empty() ? 0 : 1)) * 12 + 4;
    if (ifd.sub_ifds.size() == 1) {
      entries.push_back({330, 13, 1, static_cast<std::uint32_t>(offsets[ifd.sub_ifds[0]])});
    } else if (!ifd.sub_ifds.empty()) {
      entries.push_back(
          {330, 13, static_cast<std::uint32_t>(ifd.sub_ifds.size()), static_cast<std::uint32_t>(end)});
      for (std::size_t k = 0; k < ifd.sub_ifds.size(); ++k) {
        put32(out, end + 4 * k, static_cast<std::uint32_t>(offsets[ifd.sub_ifds[k]]));
      }
    }
    std::size_t p = offsets[i];
    put16(out, p, static_cast<std::uint16_t>(entries.size()));
    p += 2;
    for (const Entry& e : entries) {
      put16(out, p, e.tag);
      put16(out, p + 2, e.type);
      put32(out, p + 4, e.count);
      if (e.type == 3) {
        put16(out, p + 8, static_cast<std::uint16_t>(e.value));
      } else {
        put32(out, p + 8, e.value);
      }
      p += 12;
    }
    // A link of 0 ends the chain. Pointing next at an earlier directory makes a cycle.
    put32(out, p, ifd.next ? static_cast<std::uint32_t>(offsets[*ifd.next]) : 0);
  }
  return RawTiff{std::move(out), std::vector<std::uint64_t>(offsets.begin(), offsets.end())};
}

// Replaces a file that already exists, which lets tests use one path for several fixtures.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

void set_tiff_entry_count(const std::filesystem::path& path, std::size_t directory, std::uint16_t tag,
                          std::uint32_t count) {
  std::vector<std::uint8_t> bytes = read_file_bytes(path);
  ASSERT_GE(bytes.size(), 8u);
  ASSERT_EQ(bytes[0], 'I') << "little-endian files only";
  const auto u16 = [&bytes](std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
  };
  const auto u32 = [&](std::size_t at) { return std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16; };
  std::size_t at = u32(4);
  for (std::size_t i = 0; i < directory; ++i) {
    ASSERT_LT(at + 2, bytes.size());
    // Skips the 2-byte count and the 12-byte entries to reach the link to the next directory.
    // SubIFDs are not on this path, so they cannot be addressed by the directory number.
    at = u32(at + 2 + std::size_t{u16(at)} * 12);
  }
  ASSERT_LT(at + 2, bytes.size());
  const std::size_t entries = u16(at);
  for (std::size_t e = 0; e < entries; ++e) {
    const std::size_t entry = at + 2 + e * 12;
    if (u16(entry) == tag) {
      // The count sits 4 bytes into the entry, after tag and type. The value field and the data it
      // refers to stay as they were.
      put32(bytes, entry + 4, count);
      write_bytes(path, bytes);
      return;
    }
  }
  FAIL() << "tag " << tag << " not in directory " << directory;
}

RgbaBuffer read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  RgbaBuffer out;
  // The first libpng call reads the header, which gives the size for the buffer; the pixels are
  // decoded by the second call, in the format set in between.
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << "cannot read " << path << ": " << image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGBA;
  out = RgbaBuffer::zeroed(image.width, image.height);
  if (png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
  }
  png_image_free(&image);
  return out;
}

std::vector<double> mean_abs_difference(const RgbaBuffer& a, const RgbaBuffer& b) {
  std::vector<double> sums(4, 0.0);
  if (a.data.size() != b.data.size() || a.data.empty()) {
    ADD_FAILURE() << "pictures differ in size";
    // Returns the largest possible difference, so a caller's tolerance check fails as well.
    return {255, 255, 255, 255};
  }
  for (std::size_t i = 0; i < a.data.size(); ++i) {
    // The samples are interleaved, so i % 4 is the channel. Red differences of 3 and 5 in a
    // two-pixel picture give 8 / 2 = 4.
    sums[i % 4] += std::abs(int{a.data[i]} - int{b.data[i]});
  }
  const double pixels = static_cast<double>(a.data.size() / 4);
  for (double& s : sums) {
    s /= pixels;
  }
  return sums;
}

}  // namespace corvane::testing
