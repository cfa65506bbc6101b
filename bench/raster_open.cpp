// Opening ordinary pictures with open_raster against decoding the same files with the bare libraries into
// RGBA. The pictures come from bench/make_raster_pictures.sh; CORVANE_BENCH_PICTURES names their folder.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "raster/raster.h"

namespace {

namespace fs = std::filesystem;

// Uses libpng's simplified read interface. An empty vector reports a file that can't be opened or
// has no valid PNG header, which decode_with_library turns into a skipped benchmark.
std::vector<std::uint8_t> bare_png(const fs::path& path) {
  png_image image{};
  // libpng checks this field before it reads the file and refuses the image if it doesn't match;
  // the other fields must start as zero.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    return {};
  }
  // The format comes before the size because PNG_IMAGE_SIZE depends on it: at four bytes a pixel,
  // 3840 × 2160 gives 33,177,600 bytes. The zero stride passed below means rows packed without
  // gaps.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
  return out;
}

std::vector<std::uint8_t> bare_jpeg(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    return {};
  }
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // The output colour space can only be chosen between reading the header and starting the
  // decompressor. This one is a libjpeg-turbo extension that writes four bytes a pixel, so the
  // buffer size and row offsets below use 4.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  std::vector<std::uint8_t> out(std::size_t{cinfo.output_width} * cinfo.output_height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out again each
    // time: at 1800 pixels wide, row 10 starts at byte 72,000.
    JSAMPROW row = out.data() + std::size_t{cinfo.output_scanline} * cinfo.output_width * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return out;
}

std::vector<std::uint8_t> bare_webp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int width = 0;
  int height = 0;
  // libwebp allocates the pixels itself, so they are copied into the vector and released with
  // WebPFree. That copy, like the reading of the file above, counts in the measured time.
  std::uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  std::vector<std::uint8_t> out(pixels, pixels + std::size_t(width) * height * 4);
  WebPFree(pixels);
  return out;
}

void open_with_raster(benchmark::State& state, fs::path path) {
  for (auto _ : state) {
    auto picture = corvane::raster::open_raster(path);
    // The result has two layers, and both must hold a value before the image is reached.
    if (!picture || !*picture) {
      state.SkipWithError("open_raster failed");
      return;
    }
    benchmark::DoNotOptimize((*picture)->image.data.data());
  }
}

void decode_with_library(benchmark::State& state, fs::path path) {
  const std::string extension = path.extension().string();
  for (auto _ : state) {
    // The extension is matched exactly, and whatever is neither .png nor .jpg goes to the WebP
    // decoder.
    const std::vector<std::uint8_t> pixels = extension == ".png"   ? bare_png(path)
                                             : extension == ".jpg" ? bare_jpeg(path)
                                                                   : bare_webp(path);
    if (pixels.empty()) {
      state.SkipWithError("library decode failed");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = std::getenv("CORVANE_BENCH_PICTURES");
  if (!folder || !fs::is_directory(folder)) {
    std::fprintf(stderr, "Set CORVANE_BENCH_PICTURES to the folder made by bench/make_raster_pictures.sh\n");
    return 1;
  }
  for (const char* name : {"photo-3840x2160.png", "photo-1800x1200.jpg", "photo-3840x2160.webp"}) {
    const fs::path path = fs::path(folder) / name;
    benchmark::RegisterBenchmark((std::string("open_raster/") + name).c_str(), open_with_raster, path)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("library/") + name).c_str(), decode_with_library, path)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
