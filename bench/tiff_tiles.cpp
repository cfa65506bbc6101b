// Tiles per second of the TIFF pyramid reader against OpenSlide and a bare JPEG decode: every level-0 tile of
// a large JPEG pyramid (bench/make_tiff_pyramid.sh), once each, single-threaded. Run: bench_tiff_tiles FILE
#include <benchmark/benchmark.h>
#include <openslide.h>
#include <tiffio.h>

#include <jpeglib.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "wsi/tiff_file.h"

namespace {

// Two parallel lists: the same index in both is the same tile, as a key for slide_tile and as a
// pixel rectangle for OpenSlide.
struct TileList {
  std::vector<corvane::wsi::TileKey> keys;
  std::vector<corvane::wsi::RegionRect> rects;
};

// Finds the grid's size by probing: tile_rect gives nothing past the last column or row. Column 0
// tests whether a row exists, then the inner loop walks it to its end. A grid of 3 columns and 2
// rows gives six entries, row by row. The slide must have at least one level.
TileList level0_tiles(const corvane::wsi::Slide& slide) {
  TileList list;
  const corvane::wsi::SlideLevel& level = slide.levels.front();
  for (std::uint32_t row = 0;; ++row) {
    if (!corvane::wsi::tile_rect(level, 0, row)) {
      break;
    }
    for (std::uint32_t column = 0;; ++column) {
      const auto rect = corvane::wsi::tile_rect(level, column, row);
      if (!rect) {
        break;
      }
      list.keys.push_back({0, column, row});
      list.rects.push_back(*rect);
    }
  }
  return list;
}

void corvane_tiles(benchmark::State& state, const std::string& path) {
  std::size_t tiles = 0;
  for (auto _ : state) {
    // Opening the file and listing its tiles stay outside the measured time. Each iteration opens
    // a new slide, so nothing held by the previous slide object helps the next one.
    state.PauseTiming();
    auto slide = corvane::wsi::open_tiff_slide(path);
    if (!slide) {
      state.SkipWithError(slide.error().long_form().c_str());
      return;
    }
    const TileList list = level0_tiles(*slide);
    state.ResumeTiming();
    for (const corvane::wsi::TileKey& key : list.keys) {
      auto tile = corvane::wsi::slide_tile(*slide, key);
      if (!tile) {
        state.SkipWithError(tile.error().long_form().c_str());
        return;
      }
      benchmark::DoNotOptimize(tile->data.data());
    }
    tiles += list.keys.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(tiles));
}

// Our own reader is opened here only to list the tiles, so OpenSlide is asked for the same
// rectangles that corvane_tiles decodes.
void openslide_tiles(benchmark::State& state, const std::string& path) {
  std::size_t tiles = 0;
  std::vector<std::uint32_t> argb(256 * 256);
  for (auto _ : state) {
    state.PauseTiming();
    auto slide = corvane::wsi::open_tiff_slide(path);
    openslide_t* osr = openslide_open(path.c_str());
    if (!slide || osr == nullptr) {
      state.SkipWithError("cannot open the pyramid");
      return;
    }
    const TileList list = level0_tiles(*slide);
    state.ResumeTiming();
    // The rectangles can be passed on unchanged because openslide_read_region takes its position
    // in level-0 pixels and level 0 is the one being read. The call returns no status; OpenSlide
    // records a failure on the handle, so one query after the loop covers all the reads.
    for (const corvane::wsi::RegionRect& rect : list.rects) {
      openslide_read_region(osr, argb.data(), rect.x, rect.y, 0, rect.width, rect.height);
      benchmark::DoNotOptimize(argb.data());
    }
    state.PauseTiming();
    const char* error = openslide_get_error(osr);
    openslide_close(osr);
    if (error != nullptr) {
      state.SkipWithError(error);
      return;
    }
    state.ResumeTiming();
    tiles += list.rects.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(tiles));
}

// Every level-0 tile of the file as a complete JPEG stream: the tables, then the tile's own data.
std::vector<std::vector<std::uint8_t>> jpeg_streams(const std::string& path) {
  std::vector<std::vector<std::uint8_t>> streams;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) {
    return streams;
  }
  std::uint32_t count = 0;
  const std::uint8_t* tables = nullptr;
  TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables);
  // the tables stream without its end marker, the tile without its start marker
  const std::size_t table_bytes = tables != nullptr && count >= 4 ? count - 2 : 0;
  std::vector<std::uint8_t> raw;
  for (ttile_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
    raw.resize(static_cast<std::size_t>(TIFFGetStrileByteCount(tif, t)));
    const tmsize_t got = TIFFReadRawTile(tif, t, raw.data(), static_cast<tmsize_t>(raw.size()));
    // This also catches the -1 of a failed read, and keeps the copied range below from ending
    // before it starts. The list then stops with the tiles gathered so far.
    if (got < 2) {
      break;
    }
    std::vector<std::uint8_t> stream(tables, tables + table_bytes);
    stream.insert(stream.end(), raw.begin() + (table_bytes > 0 ? 2 : 0), raw.begin() + got);
    streams.push_back(std::move(stream));
  }
  TIFFClose(tif);
  return streams;
}

// The upper bound for the comparison: the streams are built in memory before the loop, so no file
// access or TIFF parsing is timed. Creating and destroying a decompressor for each tile is.
void bare_decode(benchmark::State& state, const std::string& path) {
  const std::vector<std::vector<std::uint8_t>> streams = jpeg_streams(path);
  if (streams.empty()) {
    state.SkipWithError("no JPEG tiles in the pyramid");
    return;
  }
  std::vector<std::uint8_t> rgb;
  std::size_t tiles = 0;
  for (auto _ : state) {
    for (const std::vector<std::uint8_t>& stream : streams) {
      jpeg_decompress_struct info;
      jpeg_error_mgr errors;
      // The error handler must be in place before jpeg_create_decompress, which keeps this pointer
      // and clears the rest of the struct.
      info.err = jpeg_std_error(&errors);
      jpeg_create_decompress(&info);
      jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
      jpeg_read_header(&info, TRUE);
      info.out_color_space = JCS_RGB;
      jpeg_start_decompress(&info);
      const std::size_t stride = std::size_t{info.output_width} * 3;
      // The vector outlives the loop, so tiles of equal size reuse the first one's allocation.
      rgb.resize(stride * info.output_height);
      while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      jpeg_destroy_decompress(&info);
      benchmark::DoNotOptimize(rgb.data());
    }
    tiles += streams.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(tiles));
}

// Keeps each benchmark's best tiles per second over its repetitions (the machine may be busy with other
// work during some) for the ratios printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      // With repetitions the library also reports aggregates such as mean and standard deviation;
      // only the real runs may compete for the best. Rates of 900, 1,100 and 1,000 leave 1,100.
      if (run.run_type == Run::RT_Iteration && rate != run.counters.end()) {
        // The function name leaves out the suffixes added for iterations and repetitions, so main
        // can look a rate up by its registered name. A new entry starts at 0.
        double& best = rates[run.run_name.function_name];
        best = std::max(best, rate->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the benchmark flags it knows from argv, so the count below sees only the
  // program's name and the pyramid.
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [benchmark flags] PYRAMID.tif (made by bench/make_tiff_pyramid.sh)\n",
                 argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  using Run = void (*)(benchmark::State&, const std::string&);
  const std::pair<const char*, Run> runs[] = {
      {"corvane_tiles", corvane_tiles}, {"openslide_tiles", openslide_tiles}, {"bare_decode", bare_decode}};
  for (const auto& [name, run] : runs) {
    // One iteration goes through the whole pyramid once; the three repetitions give RateReporter
    // its choice of best.
    benchmark::RegisterBenchmark(name, run, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A benchmark that was filtered out or gave no rate counts as 0, which the test before the
  // ratios uses to avoid dividing by zero.
  const auto rate = [&reporter](const char* name) {
    const auto found = reporter.rates.find(name);
    return found == reporter.rates.end() ? 0.0 : found->second;
  };
  const double ours = rate("corvane_tiles");
  const double openslide = rate("openslide_tiles");
  const double bare = rate("bare_decode");
  std::printf("best tiles per second: TIFF reader %.0f, OpenSlide %.0f, bare JPEG decode %.0f\n", ours,
              openslide, bare);
  // For example, 1,500 tiles per second here against 500 for OpenSlide and 2,000 for the bare
  // decode prints 3.00 and 0.75. The targets are only printed; the exit code doesn't depend on
  // them.
  if (openslide > 0 && bare > 0) {
    std::printf("TIFF reader / OpenSlide: %.2f (target at least 2)\n", ours / openslide);
    std::printf("TIFF reader / bare decode: %.2f (target at least 0.7)\n", ours / bare);
  }
  return 0;
}
