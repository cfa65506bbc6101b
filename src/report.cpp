// The inspection report's open step and its slide and picture branches. A slide or picture report stops at
// its first read error, which becomes the report's error.
#include "report.h"

#include <fmt/format.h>

#include "dicom/pixels.h"
#include "number_text.h"
#include "wsi/overview.h"

namespace corvane {

namespace {

// The steady clock does not jump when the system time is changed, so the difference cannot be
// distorted by a clock adjustment.
std::uint64_t elapsed_ms(const ReportOutput& output) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - output.start)
          .count());
}

// Writes by length, so the text is never read as a format string. Flushing after each piece shows
// progress at once and keeps output and error lines in order when both go to the same place.
void print(std::FILE* file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace

std::string describe_buffer(const RgbaBuffer& buffer) {
  std::uint64_t visible = 0;
  // Alpha is the fourth byte of each pixel, so the scan starts at 3 and steps by 4. The comparison
  // adds 0 or 1, counting a pixel with alpha 1 the same as one with alpha 255.
  for (std::size_t i = 3; i < buffer.data.size(); i += 4) {
    visible += buffer.data[i] != 0;
  }
  return fmt::format("{} × {} · {} opaque or translucent pixels", buffer.width, buffer.height, visible);
}

// Scans the whole picture for the smallest squared distance to the centre. In a 4 × 4 picture the
// centre is (2, 2). Only a strictly smaller distance replaces the best, so among equals the first
// in row order wins and the result is repeatable.
std::pair<std::uint32_t, std::uint32_t> overview_center_pixel(const RgbaBuffer& overview) {
  const std::uint32_t cx = overview.width / 2;
  const std::uint32_t cy = overview.height / 2;
  std::pair<std::uint32_t, std::uint32_t> best{cx, cy};
  bool found = false;
  std::uint32_t best_distance = 0;
  for (std::uint32_t y = 0; y < overview.height; ++y) {
    for (std::uint32_t x = 0; x < overview.width; ++x) {
      if (overview.pixel(x, y)[3] == 0) {
        continue;
      }
      // The coordinates are unsigned, so the smaller is taken from the larger to get the absolute
      // difference without wrapping.
      const std::uint32_t dx = x > cx ? x - cx : cx - x;
      const std::uint32_t dy = y > cy ? y - cy : cy - y;
      const std::uint32_t distance = dx * dx + dy * dy;
      if (!found || distance < best_distance) {
        found = true;
        best_distance = distance;
        best = {x, y};
      }
    }
  }
  return best;
}

wsi::TileKey detail_tile_key(std::pair<std::uint32_t, std::uint32_t> pixel, const RgbaBuffer& overview,
                             const wsi::SlideLevel& level0) {
  // An empty overview counts as one pixel wide and high, which keeps the divisions below from
  // dividing by zero.
  const std::uint64_t w = std::max<std::uint32_t>(overview.width, 1);
  const std::uint64_t h = std::max<std::uint32_t>(overview.height, 1);
  // Maps the middle of the overview pixel, not its left edge. For pixel 50 of 100 over a width of
  // 51200 this gives 101 × 51200 / 200 = 25856, which is column 101 with 256-pixel tiles; the left
  // edge would give 25600 and column 100.
  const std::uint64_t x0 = (2 * std::uint64_t{pixel.first} + 1) * level0.width / (2 * w);
  const std::uint64_t y0 = (2 * std::uint64_t{pixel.second} + 1) * level0.height / (2 * h);
  return wsi::TileKey{0, static_cast<std::uint32_t>(x0 / wsi::kTileSize),
                      static_cast<std::uint32_t>(y0 / wsi::kTileSize)};
}

// Works from the whole to the parts: the overview picks the detail tile, then come the tile at the
// far corner and the associated images. Lines printed before a failure stay printed. The slide
// must have at least one level, since the first is taken unchecked.
Result<void> report_slide(const wsi::Slide& slide, const ReportOutput& output) {
  const wsi::SlideLevel& level0 = slide.levels.front();
  print(output.out, fmt::format("{} · {} × {} · {} levels · ICC {}\n", slide.format_name, level0.width,
                                level0.height, slide.levels.size(), slide.has_icc));
  auto overview = wsi::render_slide_overview_for_report(slide);
  if (!overview) {
    return fail(std::move(overview.error()));
  }
  // The time is read after the overview has been rendered, so it covers everything from the
  // report's start up to the first picture.
  print(output.out,
        fmt::format("preview: {} · first image {} ms\n", describe_buffer(*overview), elapsed_ms(output)));

  const wsi::TileKey detail = detail_tile_key(overview_center_pixel(*overview), *overview, level0);
  auto detail_tile = wsi::slide_tile(slide, detail);
  if (!detail_tile) {
    return fail(std::move(detail_tile.error()));
  }
  // The origin is computed in 64 bits because a tile index times the tile size can exceed 32 bits.
  print(output.out, fmt::format("detail: {} · level-0 origin ({}, {})\n", describe_buffer(*detail_tile),
                                std::uint64_t{detail.column} * wsi::kTileSize,
                                std::uint64_t{detail.row} * wsi::kTileSize));

  // The bottom-right tile, which may be only partly filled. One is subtracted before dividing so
  // that an exact multiple stays inside the grid: width 1024 gives 1023 / 256 = 3, not 4. A zero
  // size is raised to 1 first, giving tile 0 instead of wrapping.
  const wsi::TileKey edge{0, (std::max<std::uint32_t>(level0.width, 1) - 1) / wsi::kTileSize,
                          (std::max<std::uint32_t>(level0.height, 1) - 1) / wsi::kTileSize};
  auto edge_tile = wsi::slide_tile(slide, edge);
  if (!edge_tile) {
    return fail(std::move(edge_tile.error()));
  }
  print(output.out, fmt::format("edge: {}\n", describe_buffer(*edge_tile)));

  for (const std::string& name : slide.associated_images) {
    auto picture = slide.backend->associated_image(name);
    if (!picture) {
      return fail(std::move(picture.error()));
    }
    print(output.out, fmt::format("{}: {}\n", name, describe_buffer(*picture)));
  }
  return {};
}

std::vector<std::size_t> report_frame_indices(std::size_t count) {
  std::vector<std::size_t> indices;
  // For a count of 0 the last entry wraps to a huge number, but the count test below rejects all
  // three. The candidates never decrease, so comparing with the last kept index is enough to drop
  // repeats: 5 gives 0, 2, 4; 2 gives 0, 1; 1 gives just 0.
  for (std::size_t i : {std::size_t{0}, count / 2, count - 1}) {
    if (count > 0 && (indices.empty() || indices.back() < i)) {
      indices.push_back(i);
    }
  }
  return indices;
}

// Unlike the slide branch, a frame that fails to decode does not stop the report: its error is
// printed, the loop goes on, and the last such error becomes the result. One pixel object cache is
// passed to every decode, across all studies and series.
Result<void> report_dicom(const dicom::DicomScan& scan, const ReportOutput& output) {
  dicom::PixelObjectCache cache;
  std::optional<Error> last_error;
  bool first_gray = true;
  for (const dicom::DicomStudy& study : scan.studies) {
    for (const dicom::DicomSeries& series : study.series) {
      // Only a view of the series' own string, valid here because the scan outlives the loop. A
      // series without a modality prints an empty field.
      const std::string_view modality = series.modality ? std::string_view(*series.modality) : "";
      for (const dicom::DicomStack& stack : series.stacks) {
        const std::size_t count = stack.frames.size();
        for (std::size_t i : report_frame_indices(count)) {
          const dicom::FrameRecord& record = stack.frames[i];
          auto frame = dicom::decode_dicom_frame(cache, record);
          if (!frame) {
            // The error must be printed before the next line moves it away.
            print(output.err, fmt::format("{:#}\n", frame.error()));
            last_error.emplace(std::move(frame.error()));
            continue;
          }
          if (const auto* gray = std::get_if<std::shared_ptr<const dicom::GrayFrame>>(&*frame)) {
            const dicom::GrayFrame& g = **gray;
            // The time line appears once, before the first grey frame's own line. Colour frames
            // neither print it nor clear the flag.
            if (first_gray) {
              print(output.out, fmt::format("first image {} ms\n", elapsed_ms(output)));
              first_gray = false;
            }
            print(output.out,
                  fmt::format("{} · {} · frame {}/{} · {} × {} · {} bits · [{}, {}] {} · {} · {}\n", modality,
                              stack.label, i + 1, count, g.columns, g.rows, g.bits_stored,
                              format_real_decimal(g.min), format_real_decimal(g.max),
                              g.rescale_type.value_or(""),
                              record.transfer_syntax ? *record.transfer_syntax : "", stack.order_label));
          } else {
            // The decoded frame holds either a grey or a colour pointer, so once the grey test has
            // failed this access matches.
            const dicom::RgbFrame& rgb = *std::get<std::shared_ptr<const dicom::RgbFrame>>(*frame);
            std::array<int, 4> top_left{0, 0, 0, 0};
            // A picture with fewer than four values reports zeros instead of reading past its end.
            if (rgb.pixels.size() >= 4) {
              top_left = {rgb.pixels[0], rgb.pixels[1], rgb.pixels[2], rgb.pixels[3]};
            }
            print(output.out, fmt::format("{} · {} · frame {}/{} · {} × {} · RGB 8 bit · [{}, {}, {}, {}]\n",
                                          modality, stack.label, i + 1, count, rgb.width, rgb.height,
                                          top_left[0], top_left[1], top_left[2], top_left[3]));
          }
        }
      }
    }
  }
  // Reached only after every chosen frame has been tried, so a failed result can still follow many
  // good lines.
  if (last_error) {
    return fail(std::move(*last_error));
  }
  return {};
}

// The two tests leave the DICOM scan as the remaining kind, where std::get would throw on anything
// else. The picture branch cannot return an error, since its data is already decoded when it
// arrives here.
Result<void> report_opened(source::OpenedInput&& input, const ReportOutput& output) {
  if (auto* picture = std::get_if<raster::RasterImage>(&input)) {
    print(output.out, raster::describe_raster_center(*picture) + "\n");
    return {};
  }
  if (auto* slide = std::get_if<wsi::Slide>(&input)) {
    return report_slide(*slide, output);
  }
  return report_dicom(*std::get<std::shared_ptr<const dicom::DicomScan>>(input), output);
}

Result<void> inspect_report(const std::filesystem::path& path) {
  // The clock starts before the input is opened, so the reported times include opening and
  // parsing. This order must stay for them to mean time to first image.
  const ReportOutput output{stdout, stderr, std::chrono::steady_clock::now()};
  auto opened = source::open_input(path, source::program_readers(), never_cancel);
  if (!opened) {
    return fail(std::move(opened.error()));
  }
  return report_opened(std::move(*opened), output);
}

}  // namespace corvane
