// Reading a TIFF pyramid: making a level current, decoding one tile or strip into RGBA through the
// one-chunk cache, and the region, reduced-level and associated-image reads built on it.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "numeric.h"
#include "wsi/tiff_chunk.h"
#include "wsi/tiff_file.h"

namespace corvane::wsi {

namespace {

// The tiles or strips of the current directory.
struct ChunkGrid {
  bool tiled = false;
  // A strip is treated as a chunk of the image's full width, so the same arithmetic serves tiles
  // and strips.
  std::uint32_t tw = 0;
  std::uint32_t th = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  // Chunks of one plane; with separate planes the numbering continues past it for the next plane.
  std::uint32_t count = 0;

  // The data size of chunk n: the chunk size, cut at the right and bottom edges.
  std::pair<std::uint32_t, std::uint32_t> data_size(std::uint32_t n) const {
    // n counts row by row from the top left and must be below columns * rows, since the unsigned
    // subtractions below would wrap. With width 1000 and tw 256, chunk 3 starts at 768 and has 232
    // columns of data.
    const std::uint64_t x = (n % columns) * tw;
    const std::uint64_t y = (n / columns) * th;
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(tw, width - x)),
            static_cast<std::uint32_t>(std::min<std::uint64_t>(th, height - y))};
  }
};

Result<ChunkGrid> chunk_grid(TiffDecoder& decoder) {
  TIFF* tif = decoder.handle();
  ChunkGrid grid;
  grid.width = decoder.width();
  grid.height = decoder.height();
  grid.tiled = TIFFIsTiled(tif) != 0;
  if (grid.tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &grid.tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &grid.th);
  } else {
    grid.tw = grid.width;
    // Without the tag libtiff supplies the largest 32-bit value, one strip for the whole image:
    // the row count below comes to 1, and data_size cuts the strip to the image's height.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &grid.th);
  }
  // An absent tile size tag leaves its 0 in place and ends here too, before the divisions.
  if (grid.tw == 0 || grid.th == 0) {
    return fail(LocalizedText::localized("TIFF 图块或条带尺寸无效", "Invalid TIFF tile or strip dimensions"));
  }
  // Rounds up so that a partial chunk at the edge counts: width 1000 with tw 256 gives 1255 / 256
  // = 4. The sum needs 64 bits, because the default rows per strip would overflow 32.
  grid.columns = (std::uint64_t{grid.width} + grid.tw - 1) / grid.tw;
  grid.rows = (std::uint64_t{grid.height} + grid.th - 1) / grid.th;
  // The product of two 32-bit counts fits 64 bits, so it is enough to check the result; libtiff's
  // chunk numbers have 32 bits.
  const auto count = checked_cast<std::uint32_t>(grid.columns * grid.rows);
  if (!count) {
    return fail(LocalizedText::localized("TIFF 图块数量溢出", "TIFF tile count overflow"));
  }
  grid.count = *count;
  return grid;
}

Error chunk_budget_error() {
  return Error(LocalizedText::localized("TIFF 图块的通道数据超出解码预算",
                                        "TIFF tile data exceeds the decoder\u2019s memory limit"));
}

// libtiff's decoded bytes of chunk n (one plane), in `raw`'s memory.
Result<std::vector<std::uint8_t>> read_raw_chunk(TiffDecoder& decoder, const ChunkGrid& grid, std::uint32_t n,
                                                 std::uint32_t rows, std::vector<std::uint8_t> raw) {
  TIFF* tif = decoder.handle();
  // The last strip may be shorter than the others, so its size is taken for the rows it has; a
  // tile is stored at full size even at the edge.
  const std::uint64_t size = grid.tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, rows);
  if (size > kTiffDecodingBufferLimit) {
    return fail(chunk_budget_error());
  }
  if (size == 0) {
    return fail(decoder.failure("TIFF: cannot size the chunk buffer"));
  }
  raw.resize(static_cast<std::size_t>(size));
  // Cleared after the size check, which may report messages of the sizing call, and before the
  // read, so that a failed read reports what it caused itself.
  decoder.clear_messages();
  const tmsize_t got = grid.tiled ? TIFFReadEncodedTile(tif, n, raw.data(), static_cast<tmsize_t>(size))
                                  : TIFFReadEncodedStrip(tif, n, raw.data(), static_cast<tmsize_t>(size));
  if (got < 0) {
    return fail(
        decoder.failure(grid.tiled ? "TIFFReadEncodedTile: read error" : "TIFFReadEncodedStrip: read error"));
  }
  // bytes libtiff did not write must not show an earlier chunk
  std::fill(raw.begin() + std::min<std::size_t>(static_cast<std::size_t>(got), raw.size()), raw.end(), 0);
  return raw;
}

std::vector<std::uint16_t> read_u16_list(TIFF* tif, ttag_t tag) {
  std::uint16_t count = 0;
  const std::uint16_t* values = nullptr;
  if (TIFFGetField(tif, tag, &count, &values) != 1 || values == nullptr) {
    return {};
  }
  return std::vector<std::uint16_t>(values, values + count);
}

// libtiff's ColorMap, 2^BitsPerSample entries per colour: it keeps one only when the file stores that many.
std::optional<std::array<const std::uint16_t*, 3>> libtiff_color_map(TIFF* tif) {
  std::array<const std::uint16_t*, 3> channels{};
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &channels[0], &channels[1], &channels[2]) != 1 ||
      std::find(channels.begin(), channels.end(), nullptr) != channels.end()) {
    return std::nullopt;
  }
  return channels;
}

// The PhotometricInterpretation as the file stores it: libtiff turns a Palette directory whose ColorMap it
// dropped into BlackIsZero or RGB.
Result<std::optional<std::uint16_t>> read_photometric(TiffDecoder& decoder) {
  std::uint16_t photometric = 0;
  if (TIFFGetField(decoder.handle(), TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
    return std::optional<std::uint16_t>();
  }
  // The stored tag is consulted where the value could stand for a lost Palette: BlackIsZero or RGB
  // without a colour map. Other directories are taken as libtiff reports them.
  if ((photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_RGB) ||
      libtiff_color_map(decoder.handle())) {
    return std::optional(photometric);
  }
  auto stored = decoder.stored_u16_values(TIFFTAG_PHOTOMETRIC, "PhotometricInterpretation");
  if (!stored) {
    return fail(std::move(stored.error()));
  }
  // Without exactly one stored value that says Palette, libtiff's answer stands.
  const bool palette = *stored && (*stored)->size() == 1 && (*stored)->front() == PHOTOMETRIC_PALETTE;
  return std::optional(palette ? std::uint16_t{PHOTOMETRIC_PALETTE} : photometric);
}

// Red entries, then green, then blue: libtiff's, or the stored list when libtiff dropped one of another
// length.
Result<std::optional<std::vector<std::uint16_t>>> read_color_map(TiffDecoder& decoder, std::uint16_t bits) {
  const auto channels = libtiff_color_map(decoder.handle());
  if (!channels) {
    return decoder.stored_u16_values(TIFFTAG_COLORMAP, "ColorMap");
  }
  // Depths of 32 and more count as 2^32 entries, far above the tag limit, and are to be refused
  // before the reserve. With 8 bits there are 256 entries per colour, 768 values, 1536 bytes.
  const std::uint64_t entries = bits < 32 ? std::uint64_t{1} << bits : std::uint64_t{1} << 32;
  if (auto checked = check_tiff_tag_value("ColorMap", entries * 3 * 2); !checked) {
    return fail(std::move(checked.error()));
  }
  std::vector<std::uint16_t> map;
  map.reserve(static_cast<std::size_t>(entries * 3));
  for (const std::uint16_t* channel : *channels) {
    map.insert(map.end(), channel, channel + entries);
  }
  return std::optional(std::move(map));
}

// Reads the samples plane by plane, has tiff_chunk_to_rgba convert them and applies the level's
// ICC transform, so the chunk that decode_tiff_chunk caches is already colour-converted.
// `rgba_storage` is old memory offered for the result.
Result<RgbaBuffer> decode_chunk_pixels(TiffSlideReader& reader, const ChunkGrid& grid, std::uint32_t index,
                                       std::uint32_t chunks_per_plane,
                                       std::vector<std::uint8_t> rgba_storage) {
  TiffDecoder& decoder = reader.decoder;
  TIFF* tif = decoder.handle();
  const auto [cw, ch] = grid.data_size(index);
  if (auto budget = check_region_budget(cw, ch); !budget) {
    return fail(std::move(budget.error()));
  }

  // what the samples are
  auto stored_photometric = read_photometric(decoder);
  if (!stored_photometric) {
    return fail(std::move(stored_photometric.error()));
  }
  if (!*stored_photometric) {
    return fail(localized_error("TIFF 图像目录缺少 PhotometricInterpretation",
                                "TIFF directory has no PhotometricInterpretation"));
  }
  const std::uint16_t photometric = **stored_photometric;
  std::uint16_t samples_per_pixel = 1;
  std::uint16_t bits = 1;
  std::uint16_t ink_set = 1;
  std::uint16_t sample_format = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples_per_pixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &ink_set);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sample_format);
  auto color = tiff_color_type(photometric, samples_per_pixel, bits, ink_set);
  if (!color) {
    return fail(std::move(color.error()));
  }
  std::uint16_t planar_config = 1;
  const bool planar =
      TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar_config) == 1 && planar_config == PLANARCONFIG_SEPARATE;
  std::vector<std::uint16_t> extra_samples = read_u16_list(tif, TIFFTAG_EXTRASAMPLES);
  auto samples = tiff_samples_per_pixel(*color);
  if (!samples) {
    return fail(std::move(samples.error()));
  }
  auto compression = read_tiff_compression(decoder);
  if (!compression) {
    return fail(std::move(compression.error()));
  }
  // An absent compression compares unequal and so counts as not JPEG.
  const bool jpeg = *compression == COMPRESSION_JPEG;
  if (color->kind == TiffColorKind::YCbCr && !jpeg) {
    // libtiff hands subsampled YCbCr over as packed blocks, which the pixel rules cannot read.
    std::uint16_t sub_h = 1;
    std::uint16_t sub_v = 1;
    // For an absent tag libtiff supplies 2 x 2, so a YCbCr directory without JPEG compression has
    // to state 1 x 1 to get through.
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &sub_h, &sub_v);
    if (sub_h != 1 || sub_v != 1) {
      return fail(localized_format("TIFF 色彩类型暂无法显示：{}", "Unsupported TIFF color type: {}",
                                   tiff_color_type_name(*color)));
    }
  }
  const std::uint32_t planes = planar ? *samples : 1;
  const std::uint32_t bit_depth = bits;
  // Budget for the unpacked samples of all planes together, with the depth rounded up to whole
  // bytes: 3 samples of 12 bits at 512 x 512 count 3 * 2 * 262144 = 1572864 bytes. The check in
  // read_raw_chunk covers one plane as libtiff delivers it.
  const std::uint64_t sample_bytes = std::uint64_t{*samples} * ((bit_depth + 7) / 8) * cw * ch;
  if (sample_bytes > kTiffDecodingBufferLimit) {
    return fail(chunk_budget_error());
  }
  auto element = tiff_element_type(sample_format, bits);
  if (!element) {
    return fail(std::move(element.error()));
  }

  // the samples of every plane
  TiffConversion input;
  input.color = *color;
  input.samples = *samples;
  input.bit_depth = bit_depth;
  input.planar = planar;
  // The stored row width comes first: tile rows are tw pixels wide even where the image ends
  // inside the tile, so with tw 256 and cw 232 the last 24 pixels of a row are padding. A separate
  // plane has one sample per pixel.
  const TiffRawLayout layout{grid.tiled ? grid.tw : cw, cw, ch, planar ? 1u : *samples, bits, *element};
  for (std::uint32_t p = 0; p < planes; ++p) {
    // Separate planes follow one another in the chunk numbering: with 12 chunks per plane, index 5
    // is read from chunks 5, 17 and 29.
    const auto offset = checked_mul<std::uint32_t>(p, chunks_per_plane);
    const auto n = offset ? checked_add<std::uint32_t>(index, *offset) : std::nullopt;
    if (!n) {
      return fail(LocalizedText::localized("TIFF 图块索引溢出", "TIFF tile index overflow"));
    }
    // The reader's memory goes to the first plane; further planes find raw_storage empty and
    // allocate. After a failed read it is gone, and the next decode starts from an empty vector.
    auto raw = read_raw_chunk(decoder, grid, *n, ch, std::move(reader.raw_storage));
    if (!raw) {
      return fail(std::move(raw.error()).context(tiff_chunk_context(*n)));
    }
    input.planes.push_back(unpack_tiff_samples(std::move(*raw), layout));
    // Done before the conversion, which then sees gray samples with 0 as black.
    if (photometric == PHOTOMETRIC_MINISWHITE && color->kind == TiffColorKind::Gray) {
      invert_tiff_samples(input.planes.back(), bits);
    }
  }
  if (color->kind == TiffColorKind::Palette) {
    auto map = read_color_map(decoder, bits);
    if (!map) {
      return fail(std::move(map.error()));
    }
    input.color_map = std::move(*map);
  }
  // The first extra sample alone decides, and it must be looked at before the list is moved away
  // below.
  input.premultiplied = !extra_samples.empty() && extra_samples[0] == EXTRASAMPLE_ASSOCALPHA;
  input.jpeg = jpeg;
  input.extra_samples = std::move(extra_samples);

  RgbaBuffer rgba = tiff_chunk_to_rgba(cw, ch, input, std::move(rgba_storage));
  // The last plane's memory returns to the reader if its samples are still held as bytes. With
  // another element type raw_storage stays empty and the next chunk allocates.
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&input.planes.back())) {
    reader.raw_storage = std::move(*bytes);
  }
  apply_icc_transform(reader.icc, rgba);
  return rgba;
}

}  // namespace

LocalizedText tiff_chunk_context(std::uint32_t index) {
  return localized_format("TIFF 图块 {}", "TIFF tile {}", index);
}

Result<void> select_tiff_level(TiffSlideReader& reader, std::size_t level) {
  if (level == reader.current_level) {
    return {};
  }
  auto decoder = open_tiff_decoder(reader.path, reader.ifd_offsets.at(level));
  if (!decoder) {
    return fail(std::move(decoder.error()));
  }
  auto own = read_tiff_icc(*decoder);
  if (!own) {
    return fail(std::move(own.error()));
  }
  auto icc = tiff_level_icc(*own, reader.base_icc_profile);
  if (!icc) {
    return fail(std::move(icc.error()));
  }
  // The steps that can return an error are done and worked on locals, so a failed switch leaves
  // the old level usable. From here decoder, transform and level number change together.
  reader.icc = std::move(*icc);
  reader.decoder = std::move(*decoder);
  reader.current_level = level;
  // The cache is keyed by chunk index alone: chunk 5 of the old level would otherwise be returned
  // as chunk 5 of the new one.
  reader.cached_chunk.reset();
  return {};
}

Result<const RgbaBuffer*> decode_tiff_chunk(TiffSlideReader& reader, std::uint32_t index,
                                            std::uint32_t chunks_per_plane) {
  // The pointer leads into the cache and holds until another chunk is decoded or the level
  // changes, so callers copy their pixels before the next call.
  if (reader.cached_chunk && reader.cached_chunk->first == index) {
    return &reader.cached_chunk->second;
  }
  std::vector<std::uint8_t> storage;
  if (reader.cached_chunk) {
    // The old chunk gives up its memory to the new one, so its entry has to go first. If decoding
    // fails the cache stays empty, and the next call decodes again.
    storage = std::move(reader.cached_chunk->second.data);
    reader.cached_chunk.reset();
  }
  auto grid = chunk_grid(reader.decoder);
  if (!grid) {
    return fail(std::move(grid.error()));
  }
  auto rgba = decode_chunk_pixels(reader, *grid, index, chunks_per_plane, std::move(storage));
  if (!rgba) {
    return fail(std::move(rgba.error()));
  }
  reader.cached_chunk.emplace(index, std::move(*rgba));
  return &reader.cached_chunk->second;
}

Result<RgbaBuffer> TiffSlideReader::read_region(std::uint64_t level, const RegionRect& rect) {
  // Must come before chunk_grid, which describes the directory the decoder stands at.
  if (auto selected = select_tiff_level(*this, static_cast<std::size_t>(level)); !selected) {
    return fail(std::move(selected.error()));
  }
  auto grid = chunk_grid(decoder);
  if (!grid) {
    return fail(std::move(grid.error()));
  }
  if (auto budget = check_region_budget(rect.width, rect.height); !budget) {
    return fail(std::move(budget.error()));
  }
  if (rect.x % grid->tw == 0 && rect.y % grid->th == 0) {
    // a region that is exactly one chunk is a copy of it
    const std::uint64_t index = grid->columns * (rect.y / grid->th) + rect.x / grid->tw;
    // The size must equal the chunk's own, cut at the edges: at x 768 of a level 1000 wide with tw
    // 256, a region 232 wide can take this path.
    if (grid->data_size(static_cast<std::uint32_t>(index)) == std::pair(rect.width, rect.height)) {
      auto chunk = decode_tiff_chunk(*this, static_cast<std::uint32_t>(index), grid->count);
      if (!chunk) {
        return fail(std::move(chunk.error()));
      }
      return **chunk;
    }
  }
  RgbaBuffer out = RgbaBuffer::zeroed(rect.width, rect.height);
  const std::uint64_t x = rect.x;
  const std::uint64_t y = rect.y;
  const std::uint64_t x_end = x + rect.width;
  const std::uint64_t y_end = y + rect.height;
  // The last row and column are inclusive, hence the - 1: a region that ends at 512 with th 256
  // stops at row 1.
  for (std::uint64_t r = y / grid->th; r <= (y_end - 1) / grid->th; ++r) {
    for (std::uint64_t c = x / grid->tw; c <= (x_end - 1) / grid->tw; ++c) {
      auto chunk = decode_tiff_chunk(*this, static_cast<std::uint32_t>(grid->columns * r + c), grid->count);
      if (!chunk) {
        return fail(std::move(chunk.error()));
      }
      const RgbaBuffer& pixels = **chunk;
      const std::uint64_t cx = c * grid->tw;
      const std::uint64_t cy = r * grid->th;
      // With x 300, width 400 and tw 256, chunk column 1 supplies positions 300 to 511, 212 pixels
      // from its column 44 to output column 0; chunk column 2 supplies 512 to 699, 188 pixels from
      // its column 0 to output column 212.
      const std::uint64_t i0 = std::max(x, cx);
      const std::uint64_t i1 = std::min(x_end, cx + pixels.width);
      const std::uint64_t j1 = std::min(y_end, cy + pixels.height);
      // An edge chunk can end before the region begins; the unsigned i1 - i0 in the copy length
      // would then wrap.
      if (i0 >= i1) {
        continue;
      }
      for (std::uint64_t j = std::max(y, cy); j < j1; ++j) {
        std::memcpy(out.pixel(static_cast<std::uint32_t>(i0 - x), static_cast<std::uint32_t>(j - y)),
                    pixels.pixel(static_cast<std::uint32_t>(i0 - cx), static_cast<std::uint32_t>(j - cy)),
                    static_cast<std::size_t>(i1 - i0) * 4);
      }
    }
  }
  return out;
}

Result<RgbaBuffer> TiffSlideReader::associated_image(const std::string&) {
  return fail(LocalizedText::localized("TIFF 无关联图", "This TIFF has no associated images"));
}

namespace {

// Runs of output positions whose source positions fall into the same chunk.
struct SourceRun {
  std::uint64_t first_source = 0;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> positions;  // (output position, source position)
};

std::vector<SourceRun> source_runs(std::uint32_t outputs, std::uint64_t source_size,
                                   std::uint64_t chunk_size) {
  std::vector<SourceRun> runs;
  for (std::uint32_t i = 0; i < outputs; ++i) {
    // Rounds down, which keeps the source below source_size; the product is formed in 64 bits. 4
    // outputs over 1000 with chunk size 256 take 0, 250, 500 and 750, in chunks 0, 0, 1 and 2:
    // three runs.
    const std::uint64_t source = std::uint64_t{i} * source_size / outputs;
    // Sources do not decrease as i grows, so comparing with the latest run is enough to give a
    // chunk a single run.
    if (runs.empty() || runs.back().first_source / chunk_size != source / chunk_size) {
      runs.push_back(SourceRun{source, {}});
    }
    runs.back().positions.emplace_back(i, source);
  }
  return runs;
}

}  // namespace

Result<std::optional<RgbaBuffer>> TiffSlideReader::read_level_scaled(std::uint64_t level, std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     const CancelCheck& cancel) {
  if (auto selected = select_tiff_level(*this, static_cast<std::size_t>(level)); !selected) {
    return fail(std::move(selected.error()));
  }
  auto grid = chunk_grid(decoder);
  if (!grid) {
    return fail(std::move(grid.error()));
  }
  // too many chunks or decoded pixels for one reduced read: the caller composes from tiles instead
  const std::uint64_t chunks =
      std::min<std::uint64_t>(grid->columns, width) * std::min<std::uint64_t>(grid->rows, height);
  // Cut to the image, because th can be far larger than the height when a file has one strip.
  const auto chunk_pixels =
      checked_mul<std::uint64_t>(std::min(grid->tw, grid->width), std::min(grid->th, grid->height));
  const auto pixels = chunk_pixels ? checked_mul<std::uint64_t>(chunks, *chunk_pixels) : std::nullopt;
  // An empty optional is no error. With chunks of 256 x 256 the pixel limit is reached first:
  // 100000000 / 65536 allows 1525 chunks.
  if (!pixels || chunks > 4096 || *pixels > 100000000) {
    return std::optional<RgbaBuffer>();
  }
  if (auto budget = check_region_budget(width, height); !budget) {
    return fail(std::move(budget.error()));
  }

  const std::vector<SourceRun> columns = source_runs(width, grid->width, grid->tw);
  const std::vector<SourceRun> rows = source_runs(height, grid->height, grid->th);
  RgbaBuffer out = RgbaBuffer::zeroed(width, height);
  // Goes chunk by chunk rather than by output row, so a chunk is decoded once for all its output
  // pixels. Row order would push chunks out of the one-chunk cache and decode them again for the
  // next row.
  for (const SourceRun& row : rows) {
    for (const SourceRun& column : columns) {
      // Asked before a chunk is decoded, the costly step; a cancelled read drops what it has
      // copied so far.
      if (cancel()) {
        return fail(cancelled_error());
      }
      const std::uint64_t index =
          column.first_source / grid->tw + grid->columns * (row.first_source / grid->th);
      auto chunk = decode_tiff_chunk(*this, static_cast<std::uint32_t>(index), grid->count);
      if (!chunk) {
        return fail(std::move(chunk.error()));
      }
      const RgbaBuffer& pixels = **chunk;
      for (const auto& [j, sy] : row.positions) {
        const auto cy = static_cast<std::uint32_t>(sy % grid->th);
        for (const auto& [i, sx] : column.positions) {
          const auto cx = static_cast<std::uint32_t>(sx % grid->tw);
          // A chunk's data may be smaller than tw x th; a position past it is skipped and keeps
          // the buffer's initial value.
          if (cx < pixels.width && cy < pixels.height) {
            std::memcpy(out.pixel(i, j), pixels.pixel(cx, cy), 4);
          }
        }
      }
    }
  }
  return std::optional(std::move(out));
}

}  // namespace corvane::wsi
