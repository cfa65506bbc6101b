// The test-side KFB writer: OpenJPEG's encoder over a growing byte list, JP2 box surgery, Little CMS
// profiles, and the KFB layout itself.
#include "wsi/kfb_builder.h"

#include "support/icc_profiles.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <lcms2.h>
#include <openjpeg.h>

namespace corvane::testing {

namespace {

// The position is kept apart from the size because the encoder goes back to fill in lengths after
// writing what follows them.
struct MemoryOutput {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

// Overwrites or extends, as the position demands. With 100 bytes stored and the position at 40, a
// write of 4 replaces bytes 40 to 43 and the size stays 100. Returning the full count tells
// OpenJPEG that nothing was left unwritten.
OPJ_SIZE_T write_memory(void* buffer, OPJ_SIZE_T count, void* user) {
  auto& out = *static_cast<MemoryOutput*>(user);
  if (out.bytes.size() < out.position + count) {
    out.bytes.resize(out.position + count);
  }
  std::memcpy(out.bytes.data() + out.position, buffer, count);
  out.position += count;
  return count;
}

// The count is relative and signed, hence the detour through OPJ_OFF_T. Skipping past the end
// fills the gap with zeros at once, so the result has its full length even if nothing is written
// there.
OPJ_OFF_T skip_memory(OPJ_OFF_T count, void* user) {
  auto& out = *static_cast<MemoryOutput*>(user);
  out.position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(out.position) + count);
  if (out.bytes.size() < out.position) {
    out.bytes.resize(out.position);
  }
  return count;
}

// The offset is absolute. Seeking past the end does not grow the list; the next write does.
OPJ_BOOL seek_memory(OPJ_OFF_T offset, void* user) {
  static_cast<MemoryOutput*>(user)->position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

OPJ_COLOR_SPACE opj_space(codecs::J2kColorSpace space) {
  switch (space) {
    case codecs::J2kColorSpace::Gray:
      return OPJ_CLRSPC_GRAY;
    case codecs::J2kColorSpace::Sycc:
      return OPJ_CLRSPC_SYCC;
    case codecs::J2kColorSpace::Unspecified:
      return OPJ_CLRSPC_UNSPECIFIED;
    default:
      return OPJ_CLRSPC_SRGB;
  }
}

// Each byte is widened before its shift, because a byte of 0x80 or more moved up by 24 would not
// fit a signed int.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The top-level boxes (or a box's children) of well-formed JP2 bytes with 32-bit sizes: (offset, size, type).
struct Box {
  // The offset counts from the start of the span given to boxes_of, and the size includes the
  // 8-byte header.
  std::size_t offset, size;
  std::string type;
};
std::vector<Box> boxes_of(std::span<const std::uint8_t> bytes) {
  std::vector<Box> out;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    std::size_t size = be32(bytes.data() + at);
    // In JP2 a size of 0 means that the box runs to the end of the data. It must be resolved here,
    // or the loop would never advance.
    if (size == 0) {
      size = bytes.size() - at;
    }
    out.push_back({at, size, std::string(reinterpret_cast<const char*>(bytes.data() + at + 4), 4)});
    at += size;
  }
  return out;
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The encoder needs at least one pixel at the coarsest resolution, so small images get fewer than
// the usual six. Component sizes round up: width 5 at dx 2 gives 3. A smallest side of 8 gives 4
// resolutions (8, 4, 2, 1), and from 32 on the cap of 6 applies.
std::uint32_t resolutions_for(const J2kLayout& layout) {
  std::uint32_t smallest = UINT32_MAX;
  for (const J2kComponentLayout& c : layout.components) {
    smallest = std::min({smallest, (layout.width + c.dx - 1) / c.dx, (layout.height + c.dy - 1) / c.dy});
  }
  std::uint32_t levels = 1;
  while (levels < 6 && (smallest >> levels) > 0) {
    ++levels;
  }
  return levels;
}

}  // namespace

std::vector<std::uint8_t> encode_j2k(const J2kLayout& layout) {
  std::vector<opj_image_cmptparm_t> parameters(layout.components.size());
  for (std::size_t i = 0; i < layout.components.size(); ++i) {
    const J2kComponentLayout& c = layout.components[i];
    opj_image_cmptparm_t& p = parameters[i];
    // Clears the fields that are not set below, such as the component's origin.
    std::memset(&p, 0, sizeof p);
    p.dx = c.dx;
    p.dy = c.dy;
    p.w = (layout.width + c.dx - 1) / c.dx;
    p.h = (layout.height + c.dy - 1) / c.dy;
    p.prec = c.precision;
    p.sgnd = c.is_signed ? 1 : 0;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(parameters.size()), parameters.data(),
                                        opj_space(layout.color_space));
  if (image == nullptr) {
    throw std::runtime_error("opj_image_create failed");
  }
  // opj_image_create does not set the image area. It is given in full-resolution pixels, while p.w
  // and p.h above are already subsampled.
  image->x0 = 0;
  image->y0 = 0;
  image->x1 = layout.width;
  image->y1 = layout.height;
  for (std::size_t i = 0; i < layout.components.size(); ++i) {
    opj_image_comp_t& comp = image->comps[i];
    // The creation parameters have no field for alpha, so the flag can be set only on the finished
    // component.
    comp.alpha = layout.components[i].alpha ? 1 : 0;
    for (std::uint32_t y = 0; y < comp.h; ++y) {
      for (std::uint32_t x = 0; x < comp.w; ++x) {
        // The sampler gets the component's own coordinates: at dx 2, x = 3 stands for image column
        // 6. Without a sampler every sample is 0.
        comp.data[std::size_t{y} * comp.w + x] = layout.sample ? layout.sample(i, x, y) : 0;
      }
    }
  }

  opj_cparameters_t encoding;
  opj_set_default_encoder_parameters(&encoding);
  encoding.tcp_numlayers = 1;
  // Rate 0 on the only layer means no rate limit, which with the default reversible wavelet keeps
  // the samples exact. Tests can then compare decoded values directly.
  encoding.tcp_rates[0] = 0;
  encoding.cp_disto_alloc = 1;
  // Components are stored as given. The colour transform would need three of equal size, which a
  // subsampled layout does not have.
  encoding.tcp_mct = 0;
  encoding.numresolution = static_cast<int>(resolutions_for(layout));

  opj_codec_t* codec =
      opj_create_compress(layout.format == codecs::J2kFormat::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  MemoryOutput out;
  // OPJ_FALSE makes this an output stream. No release function is passed because out is a local
  // that outlives the stream.
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, write_memory);
  opj_stream_set_skip_function(stream, skip_memory);
  opj_stream_set_seek_function(stream, seek_memory);
  // The order is fixed by OpenJPEG, and the chain stops at the first step that fails.
  const bool ok = opj_setup_encoder(codec, &encoding, image) && opj_start_compress(codec, image, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
  // Everything is released before ok is looked at, so the throw below leaks nothing.
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) {
    throw std::runtime_error("OpenJPEG encoding failed");
  }
  return out.bytes;
}

std::vector<std::uint8_t> rgb_j2k(
    std::uint32_t width, std::uint32_t height,
    const std::function<std::array<std::uint8_t, 3>(std::uint32_t, std::uint32_t)>& pixel,
    codecs::J2kFormat format) {
  J2kLayout layout;
  layout.format = format;
  layout.width = width;
  layout.height = height;
  // pixel is called anew for each component of a position, so it must give the same answer every
  // time. The captured reference is enough because encoding ends before this function returns.
  layout.sample = [&](std::size_t c, std::uint32_t x, std::uint32_t y) { return pixel(x, y)[c]; };
  return encode_j2k(layout);
}

std::vector<std::uint8_t> solid_j2k(std::uint32_t width, std::uint32_t height,
                                    std::array<std::uint8_t, 3> rgb, codecs::J2kFormat format) {
  return rgb_j2k(
      width, height, [&](std::uint32_t, std::uint32_t) { return rgb; }, format);
}

// The array of five is four letters and the closing zero, which is not copied. The length field
// counts its own header: 7 bytes of contents give 15.
std::vector<std::uint8_t> jp2_box(const char (&type)[5], std::span<const std::uint8_t> contents) {
  std::vector<std::uint8_t> out;
  append_be32(out, static_cast<std::uint32_t>(contents.size() + 8));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

// A new colr box may differ in length, so the enclosing jp2h box is rebuilt to get a matching
// size, while the other top-level boxes are copied unchanged. Only the first colr is replaced; if
// there is none, nothing is added.
std::vector<std::uint8_t> jp2_with_colr(std::span<const std::uint8_t> jp2,
                                        std::span<const std::uint8_t> contents) {
  std::vector<std::uint8_t> out;
  for (const Box& box : boxes_of(jp2)) {
    const auto whole = jp2.subspan(box.offset, box.size);
    if (box.type != "jp2h") {
      out.insert(out.end(), whole.begin(), whole.end());
      continue;
    }
    std::vector<std::uint8_t> children;
    bool replaced = false;
    // Past the header of jp2h, so the offsets of its children count from here and not from the
    // file's start.
    const auto inner = whole.subspan(8);
    for (const Box& child : boxes_of(inner)) {
      if (child.type == "colr" && !replaced) {
        const auto colr = jp2_box("colr", contents);
        children.insert(children.end(), colr.begin(), colr.end());
        replaced = true;
      } else {
        const auto bytes = inner.subspan(child.offset, child.size);
        children.insert(children.end(), bytes.begin(), bytes.end());
      }
    }
    const auto header = jp2_box("jp2h", children);
    out.insert(out.end(), header.begin(), header.end());
  }
  return out;
}

// Method 1 announces an enumerated colour space. With the two zero bytes and the 32-bit number the
// contents are 7 bytes long.
std::vector<std::uint8_t> colr_enumerated(std::uint32_t enumcs) {
  std::vector<std::uint8_t> out{1, 0, 0};
  append_be32(out, enumcs);
  return out;
}

// The caller picks the method byte, so the same profile can be wrapped under different methods.
std::vector<std::uint8_t> colr_profile(std::uint8_t method, std::span<const std::uint8_t> profile) {
  std::vector<std::uint8_t> out{method, 0, 0};
  out.insert(out.end(), profile.begin(), profile.end());
  return out;
}

// The primaries are those of sRGB and the curve is a straight line, so conversion to sRGB changes
// mid-tones clearly. One curve serves all three channels and is freed once.
std::vector<std::uint8_t> linear_rgb_profile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  return profile_bytes(profile);
}

// Patches bytes that already exist: at() throws if the field would reach past the end, so the
// buffer must have its size first.
void put_le32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void put_le64(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value) {
  put_le32(bytes, offset, static_cast<std::uint32_t>(value));
  put_le32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

// The index returned is how tiles and associated images refer to the bytes, and several may share
// one blob.
std::size_t KfbBuilder::add_blob(std::vector<std::uint8_t> bytes) {
  blobs_.push_back(std::move(bytes));
  return blobs_.size() - 1;
}

void KfbBuilder::add_tile(std::uint32_t level, std::uint32_t column, std::uint32_t row, std::size_t blob) {
  tiles_.push_back({level, column, row, blob});
}

void KfbBuilder::add_associated(const std::string& name, std::size_t blob) {
  associated_.emplace_back(name, blob);
}

// The data is laid out first and the header and tile records are patched afterwards, once the
// offsets are known. The order is header, tile records, blobs, then the associated records.
std::vector<std::uint8_t> KfbBuilder::build() const {
  std::vector<std::uint8_t> out(record_offset(tiles_.size()), 0);
  std::vector<std::size_t> blob_at;
  for (const auto& blob : blobs_) {
    blob_at.push_back(out.size());
    out.insert(out.end(), blob.begin(), blob.end());
  }
  std::vector<std::pair<std::string, std::size_t>> record_at;
  for (const auto& [name, blob] : associated_) {
    record_at.emplace_back(name, out.size());
    // An associated record is 52 bytes, zero but for the data length at 20, with its own copy of
    // the blob right behind it. The start is noted before the resize because the header must point
    // there.
    out.resize(out.size() + 52, 0);
    put_le32(out, record_at.back().second + 20, static_cast<std::uint32_t>(blobs_[blob].size()));
    out.insert(out.end(), blobs_[blob].begin(), blobs_[blob].end());
  }

  // With the four zero bytes before it this completes the seven-byte signature.
  std::memcpy(out.data() + 4, "KFB", 3);
  put_le32(out, 16, static_cast<std::uint32_t>(tiles_.size()));
  put_le32(out, 20, image_height);
  put_le32(out, 24, image_width);
  // The encoding name takes four bytes: a shorter one is padded with zeros, a longer one is cut.
  for (std::size_t i = 0; i < 4; ++i) {
    out[32 + i] = i < encoding.size() ? static_cast<std::uint8_t>(encoding[i]) : 0;
  }
  for (const auto& [name, at] : record_at) {
    // Macro and label have 32-bit offsets. Any other name goes to the single 64-bit field, so of
    // several such images the last one added is the one pointed to.
    if (name == "macro") {
      put_le32(out, 52, static_cast<std::uint32_t>(at));
    } else if (name == "label") {
      put_le32(out, 56, static_cast<std::uint32_t>(at));
    } else {
      put_le64(out, 60, at);
    }
  }
  put_le64(out, 68, kIndexOffset);
  // Stores the float's bit pattern; a plain conversion would drop the fraction.
  put_le32(out, 76, std::bit_cast<std::uint32_t>(microns_per_pixel));
  put_le32(out, 88, tile_size);

  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const Tile& tile = tiles_[i];
    const std::size_t at = record_offset(i);
    // Positions are in pixels: column 2 with 256-pixel tiles gives 512.
    put_le32(out, at + 4, tile.column * tile_size);
    put_le32(out, at + 8, tile.row * tile_size);
    put_le32(out, at + 12, tile_size);
    put_le32(out, at + 16, tile_size);
    // The scale is 2 to the power of minus the level, so level 0 gives 1.0 and level 3 gives
    // 0.125, both exact as floats.
    put_le32(out, at + 20, std::bit_cast<std::uint32_t>(std::ldexp(1.0f, -static_cast<int>(tile.level))));
    put_le32(out, at + 32, static_cast<std::uint32_t>(blobs_[tile.blob].size()));
    // Tile data is located relative to kIndexOffset, unlike the associated records, whose offsets
    // count from the file's start. Tiles that share a blob get the same value.
    put_le64(out, at + 36, blob_at[tile.blob] - kIndexOffset);
  }
  return out;
}

}  // namespace corvane::testing
