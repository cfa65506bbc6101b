// Opening a TIFF pyramid: the directory chain and the SubIFD trees are walked under one budget of 256
// directories, reduced directories become levels, and the reader starts at level 0.
#include "wsi/tiff_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <unordered_set>

#include <fmt/format.h>

namespace corvane::wsi {

namespace {

// Counts distinct directories over both walks, the first one included: 256 pass, and the 257th
// ends the opening with an error.
constexpr std::size_t kDirectoryBudget = 256;

LocalizedText missing_directory() {
  return LocalizedText::localized("TIFF 缺少图像目录", "Missing TIFF image directory");
}

}  // namespace

bool tiff_level_accepted(std::uint32_t w, std::uint32_t h, std::uint32_t w0, std::uint32_t h0,
                         std::optional<std::uint32_t> subfile_type, bool from_sub_ifd) {
  // Both sides must be strictly smaller than level 0, so a second full-size image is no level. The
  // test for zero has to come before the divisions below.
  if (!(w < w0 && h < h0 && w > 0 && h > 0)) {
    return false;
  }
  // Relative difference of the two downsamples. With level 0 at 1000 x 800, a directory of 250 x
  // 195 gives 4 / 4.103, so r is about 0.025 and passes as rounding; 250 x 190 gives 4 / 4.211,
  // about 0.05, and does not.
  const double r = std::abs((static_cast<double>(w0) / w) / (static_cast<double>(h0) / h) - 1.0);
  const bool square = r < 0.04;
  if (!subfile_type) {
    return square;
  }
  const std::uint32_t value = *subfile_type;
  // The mask bit is tested first, so a value of 5 is refused although its reduced-image bit is
  // set. With the reduced bit and no mask, the shape is not tested at all.
  if ((value & 4) != 0) {
    return false;
  }
  if ((value & 1) != 0) {
    return true;
  }
  if (value == 0) {
    return square;
  }
  // Values such as 2, a page of a document, end up here: on the main chain the directory is a
  // separate image, in a SubIFD list it is a level if its shape fits.
  return square && from_sub_ifd;
}

Result<void> consider_tiff_level(std::vector<LevelCandidate>& candidates, TiffDecoder& decoder,
                                 std::uint64_t offset, std::uint32_t w0, std::uint32_t h0,
                                 bool from_sub_ifd) {
  const std::uint32_t w = decoder.width();
  const std::uint32_t h = decoder.height();
  std::optional<std::uint32_t> subfile_type;
  if (std::uint32_t value = 0; TIFFGetField(decoder.handle(), TIFFTAG_SUBFILETYPE, &value) == 1) {
    subfile_type = value;
  }
  if (tiff_level_accepted(w, h, w0, h0, subfile_type, from_sub_ifd)) {
    candidates.push_back(
        LevelCandidate{offset, static_cast<double>(w0) / w, static_cast<double>(h0) / h, w, h});
  }
  return {};
}

std::vector<LevelCandidate> order_tiff_levels(std::vector<LevelCandidate> candidates) {
  // Level 0 stays in front: its downsample is 1.0 and accepted directories are narrower, hence
  // above 1.0. Stability keeps the order of discovery among equals, so a main-chain directory wins
  // over a SubIFD of the same size.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const LevelCandidate& a, const LevelCandidate& b) {
                     return std::strong_order(a.downsample_x, b.downsample_x) < 0;
                   });
  std::vector<LevelCandidate> kept;
  for (const LevelCandidate& candidate : candidates) {
    // Compares with the last kept entry alone. Sizes 500 x 400, 500 x 390 and 500 x 400 share one
    // downsample along x, keep that order and are all kept.
    if (!kept.empty() && kept.back().width == candidate.width && kept.back().height == candidate.height) {
      continue;
    }
    kept.push_back(candidate);
  }
  return kept;
}

Result<std::vector<std::uint64_t>> read_sub_ifds(TiffDecoder& decoder) {
  std::uint16_t count = 0;
  std::uint64_t* offsets = nullptr;
  if (TIFFGetField(decoder.handle(), TIFFTAG_SUBIFD, &count, &offsets) != 1 || offsets == nullptr) {
    return std::vector<std::uint64_t>();
  }
  if (auto checked = check_tiff_tag_value("SubIFDs", std::uint64_t{count} * 8); !checked) {
    return fail(std::move(checked.error()));
  }
  // The array belongs to libtiff and does not outlast a change of directory, so the caller gets a
  // copy.
  return std::vector<std::uint64_t>(offsets, offsets + count);
}

// No value means that the directory has no profile, an empty vector that it has one without bytes;
// tiff_level_icc depends on the difference.
Result<std::optional<std::vector<std::uint8_t>>> read_tiff_icc(TiffDecoder& decoder) {
  std::uint32_t count = 0;
  const std::uint8_t* data = nullptr;
  if (TIFFGetField(decoder.handle(), TIFFTAG_ICCPROFILE, &count, &data) != 1) {
    // libtiff leaves out an entry without bytes, which still counts as a profile
    return decoder.stored_bytes(TIFFTAG_ICCPROFILE, "ICCProfile");
  }
  if (auto checked = check_tiff_tag_value("ICCProfile", count); !checked) {
    return fail(std::move(checked.error()));
  }
  if (data == nullptr) {
    return std::optional(std::vector<std::uint8_t>());
  }
  return std::optional(std::vector<std::uint8_t>(data, data + count));
}

std::optional<std::pair<double, double>> tiff_pixel_size(std::optional<double> x_resolution,
                                                         std::optional<double> y_resolution,
                                                         double microns_per_unit) {
  if (!x_resolution || !y_resolution) {
    return std::nullopt;
  }
  // A resolution of 0 divides to infinity and is dropped by the test below, as are NaN and
  // negative values. For 40000 pixels per centimetre, 10000 / 40000 gives 0.25 micrometres.
  const double x = microns_per_unit / *x_resolution;
  const double y = microns_per_unit / *y_resolution;
  if (std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0) {
    return std::pair(x, y);
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> read_tiff_resolution(TiffDecoder& decoder, double microns_per_unit) {
  // libtiff hands both resolutions over as 32-bit floats, exact enough for a pixel size.
  const auto read = [&decoder](ttag_t tag) -> std::optional<double> {
    float value = 0;
    if (TIFFGetField(decoder.handle(), tag, &value) != 1) {
      return std::nullopt;
    }
    return value;
  };
  return tiff_pixel_size(read(TIFFTAG_XRESOLUTION), read(TIFFTAG_YRESOLUTION), microns_per_unit);
}

Result<std::optional<std::uint16_t>> read_tiff_compression(TiffDecoder& decoder) {
  std::uint16_t value = 0;
  if (TIFFGetField(decoder.handle(), TIFFTAG_COMPRESSION, &value) != 1) {
    return std::optional<std::uint16_t>();
  }
  return std::optional(value);
}

Result<std::optional<double>> tiff_microns_per_unit(std::optional<std::uint64_t> unit) {
  if (!unit) {
    return std::optional<double>();
  }
  if (*unit > 0xFFFF) {
    return fail(tiff_u16_range_error("ResolutionUnit", *unit));
  }
  if (*unit == 2) {
    return std::optional(25400.0);
  }
  if (*unit == 3) {
    return std::optional(10000.0);
  }
  // Unit 1, which names no physical length, lands here together with unknown values: no pixel
  // size, but no error either.
  return std::optional<double>();
}

Result<std::optional<IccTransform>> tiff_level_icc(const std::optional<std::vector<std::uint8_t>>& own,
                                                   const std::optional<std::vector<std::uint8_t>>& base) {
  // Presence decides, not content: an own profile of zero bytes still displaces the base one.
  const auto& profile = own ? own : base;
  if (!profile) {
    return std::optional<IccTransform>();
  }
  auto transform = make_icc_transform(*profile);
  if (!transform) {
    return fail(std::move(transform.error()));
  }
  return std::optional(std::move(*transform));
}

Result<Slide> open_tiff_slide(const std::filesystem::path& path) {
  auto decoder = open_tiff_decoder(path, std::nullopt);
  if (!decoder) {
    return fail(std::move(decoder.error()));
  }
  const std::uint32_t w0 = decoder->width();
  const std::uint32_t h0 = decoder->height();
  if (w0 == 0 || h0 == 0) {
    return fail(LocalizedText::localized("TIFF 尺寸无效", "Invalid TIFF dimensions"));
  }
  const std::optional<std::uint64_t> first = decoder->directory_offset();
  if (!first) {
    return fail(missing_directory());
  }

  // the pixel size of level 0, when its resolution unit is physical
  std::optional<std::uint64_t> unit;
  // This is not the defaulted getter, so a file without the tag gets no pixel size instead of
  // being taken for inches.
  if (std::uint16_t value = 0; TIFFGetField(decoder->handle(), TIFFTAG_RESOLUTIONUNIT, &value) == 1) {
    unit = value;
  }
  auto microns_per_unit = tiff_microns_per_unit(unit);
  if (!microns_per_unit) {
    return fail(std::move(microns_per_unit.error()));
  }
  std::optional<std::pair<double, double>> microns_per_pixel;
  if (*microns_per_unit) {
    microns_per_pixel = read_tiff_resolution(*decoder, **microns_per_unit);
  }
  // Has to happen before the chain is walked, while the decoder still stands at the first
  // directory; the same holds for the resolution above and the SubIFD list below.
  auto base_icc = read_tiff_icc(*decoder);
  if (!base_icc) {
    return fail(std::move(base_icc.error()));
  }

  std::vector<LevelCandidate> candidates{{*first, 1.0, 1.0, w0, h0}};
  std::unordered_set<std::uint64_t> visited{*first};
  auto work = read_sub_ifds(*decoder);
  if (!work) {
    return fail(std::move(work.error()));
  }

  // the main chain: every further directory, each once
  while (decoder->has_next_directory()) {
    if (auto next = decoder->next_directory(); !next) {
      return fail(std::move(next.error()));
    }
    const std::optional<std::uint64_t> offset = decoder->directory_offset();
    if (!offset) {
      return fail(missing_directory());
    }
    // Unlike in the SubIFD walk, a repeated offset is an error here, because following a cyclic
    // chain would not end.
    if (!visited.insert(*offset).second || visited.size() > kDirectoryBudget) {
      return fail(LocalizedText::localized("TIFF 图像目录链超出预算",
                                           "TIFF directory chain is cyclic or exceeds the scan limit"));
    }
    if (auto considered = consider_tiff_level(candidates, *decoder, *offset, w0, h0, false); !considered) {
      return fail(std::move(considered.error()));
    }
    auto children = read_sub_ifds(*decoder);
    if (!children) {
      return fail(std::move(children.error()));
    }
    work->insert(work->end(), children->begin(), children->end());
  }

  // the SubIFD trees, depth first from the last offset named; their own chains are not followed
  while (!work->empty()) {
    const std::uint64_t offset = work->back();
    work->pop_back();
    // Offsets are checked when they are taken off the list, so a directory may be named twice, or
    // belong to the main chain, without being scanned again.
    if (!visited.insert(offset).second) {
      continue;
    }
    if (visited.size() > kDirectoryBudget) {
      return fail(LocalizedText::localized("TIFF SubIFD 数量超出预算", "Too many TIFF subdirectories"));
    }
    // A decoder of its own leaves the main decoder's place alone and closes at the end of the
    // round.
    auto sub = open_tiff_decoder(path, offset);
    if (!sub) {
      return fail(std::move(sub.error()));
    }
    if (auto considered = consider_tiff_level(candidates, *sub, offset, w0, h0, true); !considered) {
      return fail(std::move(considered.error()));
    }
    auto children = read_sub_ifds(*sub);
    if (!children) {
      return fail(std::move(children.error()));
    }
    work->insert(work->end(), children->begin(), children->end());
  }

  const std::vector<LevelCandidate> levels = order_tiff_levels(std::move(candidates));
  std::vector<std::uint64_t> ifd_offsets;
  Slide slide;
  slide.format_name = "TIFF";
  slide.microns_per_pixel = microns_per_pixel;
  // Both lists are filled in step, because select_tiff_level finds a level's directory in
  // ifd_offsets by its index in slide.levels.
  for (const LevelCandidate& level : levels) {
    ifd_offsets.push_back(level.ifd_offset);
    slide.levels.push_back(SlideLevel{level.downsample_x, level.downsample_y, level.width, level.height});
  }

  // Level 0 is the directory that the base profile came from, so there is no own profile to pass.
  // This must precede the move of base_icc into the reader.
  auto icc = tiff_level_icc(std::nullopt, *base_icc);
  if (!icc) {
    return fail(std::move(icc.error()));
  }
  slide.has_icc = icc->has_value();
  // The walk left the decoder at the last directory of the chain. The reader begins with
  // current_level 0, and select_tiff_level returns early for the current level, so without this
  // step level 0 would be decoded from the wrong directory.
  if (auto rewound = decoder->first_directory(); !rewound) {
    return fail(std::move(rewound.error()));
  }
  slide.backend = std::make_unique<TiffSlideReader>(std::move(*decoder), std::move(*icc), path,
                                                    std::move(ifd_offsets), std::move(*base_icc));
  return slide;
}

}  // namespace corvane::wsi
