// The `--inspect` report: opens one path exactly as the loader would, reads a few chosen pieces of it and
// prints one line per piece. Bilingual texts come out in Chinese, since the report never sets the language.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "dicom/scan.h"
#include "error.h"
#include "raster/raster.h"
#include "source/open_input.h"
#include "wsi/model.h"

namespace corvane {

Result<void> inspect_report(const std::filesystem::path& path);

// The report's branches; lines go to `out`, frame errors to `err`, times are measured from `start`.
struct ReportOutput {
  std::FILE* out;
  std::FILE* err;
  std::chrono::steady_clock::time_point start;
};
Result<void> report_opened(source::OpenedInput&& input, const ReportOutput& output);
Result<void> report_slide(const wsi::Slide& slide, const ReportOutput& output);
Result<void> report_dicom(const dicom::DicomScan& scan, const ReportOutput& output);

// The frames the report decodes of a stack of `count` frames: the first, the middle and the last, each once.
std::vector<std::size_t> report_frame_indices(std::size_t count);
// "{w} × {h} · {n} opaque or translucent pixels".
std::string describe_buffer(const RgbaBuffer& buffer);
// The overview pixel nearest the centre among those whose alpha is not 0; the centre itself when none is.
std::pair<std::uint32_t, std::uint32_t> overview_center_pixel(const RgbaBuffer& overview);
// The level-0 tile under an overview pixel.
wsi::TileKey detail_tile_key(std::pair<std::uint32_t, std::uint32_t> pixel, const RgbaBuffer& overview,
                             const wsi::SlideLevel& level0);

}  // namespace corvane
