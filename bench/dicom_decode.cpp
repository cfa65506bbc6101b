// A real CT series per transfer syntax through decode_dicom_frame against the bare decode of the same files;
// CORVANE_BENCH_DICOM names the folder made by bench/make_dicom_encodings.sh.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>

#include "dicom/frame_codec.h"
#include "dicom/header.h"
#include "dicom/jpeg2000_codec.h"
#include "dicom/jpegls_codec.h"
#include "dicom/open.h"
#include "dicom/pixels.h"
#include "dicom/toolkit.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane::dicom;

std::vector<FrameRecord> series_records(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<FrameRecord> records;
  for (const auto& file : files) {
    auto header = read_dicom_header(file);
    if (!header) {
      continue;
    }
    for (const auto& [key, stack] : header->stacks) {
      records.insert(records.end(), stack.begin(), stack.end());
    }
  }
  return records;
}

// The whole pipeline: object cache, decoder, float samples, range and windows.
void pipeline(benchmark::State& state, const std::vector<FrameRecord>& records) {
  for (auto _ : state) {
    for (const auto& record : records) {
      PixelObjectCache cache;
      auto frame = decode_dicom_frame(cache, record);
      if (!frame) {
        state.SkipWithError(frame.error().long_form().c_str());
        return;
      }
      benchmark::DoNotOptimize(&*frame);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

// One frame's samples as the decoder alone gives them, into a buffer of its own as every decoded frame needs:
// the toolkit's frame decode, or our JPEG 2000 and JPEG-LS decoders called directly on the joined fragments.
bool bare_frame(DcmFileFormat& file, std::unique_ptr<std::uint8_t[]>& out) {
  DcmDataset& set = *file.getDataset();
  DcmElement* element = nullptr;
  if (set.findAndGetElement(DCM_PixelData, element).bad() || element == nullptr) {
    return false;
  }
  auto& pixels = static_cast<DcmPixelData&>(*element);
  const E_TransferSyntax syntax = set.getOriginalXfer();
  const bool ours = syntax == EXS_JPEG2000LosslessOnly || syntax == EXS_JPEG2000 ||
                    syntax == EXS_JPEGLSLossless || syntax == EXS_JPEGLSLossy;
  if (!ours) {
    Uint32 size = 0;
    if (pixels.getUncompressedFrameSize(&set, size).bad()) {
      return false;
    }
    const Uint32 even = size + (size & 1);
    out = std::make_unique_for_overwrite<std::uint8_t[]>(even);
    Uint32 start = 0;
    OFString model;
    return pixels.getUncompressedFrame(&set, 0, start, out.get(), even, model).good();
  }
  const DcmRepresentationParameter* parameters = nullptr;
  E_TransferSyntax original = EXS_Unknown;
  pixels.getOriginalRepresentationKey(original, parameters);
  DcmPixelSequence* sequence = nullptr;
  ImageDescription image;
  if (pixels.getEncapsulatedRepresentation(original, parameters, sequence).bad() || sequence == nullptr ||
      read_image_description(set, image).bad()) {
    return false;
  }
  const bool jpeg2000 = syntax == EXS_JPEG2000LosslessOnly || syntax == EXS_JPEG2000;
  FrameBytes codestream;
  if (join_frame_fragments(*sequence, image.frames, 0, 1,
                           jpeg2000 ? FrameStartMarker::Jpeg2000 : FrameStartMarker::Jpeg, codestream)
          .bad()) {
    return false;
  }
  const auto size = static_cast<std::size_t>(image.frame_bytes());
  out = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  const std::span<std::uint8_t> samples(out.get(), size);
  return (jpeg2000 ? decode_jpeg2000_codestream(codestream.bytes, image, samples)
                   : decode_jpegls_codestream(codestream.bytes, image, samples))
      .good();
}

void bare(benchmark::State& state, const std::vector<FrameRecord>& records) {
  for (auto _ : state) {
    for (const auto& record : records) {
      std::unique_ptr<std::uint8_t[]> samples;
      auto file = open_dicom_with_recovery(*record.path, false);
      if (!file || !bare_frame(**file, samples)) {
        state.SkipWithError("bare decode failed");
        return;
      }
      benchmark::DoNotOptimize(samples.get());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

// Prints the usual table, then frames per second and the pipeline's cost over the bare decode per syntax,
// each from its fastest repetition: on a shared machine the slow ones measure the neighbours.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end() && !run.error_occurred && run.run_type == Run::RT_Iteration) {
        double& best = rates_[run.run_name.str()];
        best = std::max(best, rate->second.value);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %12s %12s %8s\n", "syntax", "pipeline f/s", "bare f/s", "ratio");
    for (const auto& [name, rate] : rates_) {
      if (!name.starts_with("pipeline/")) {
        continue;
      }
      const std::string syntax = name.substr(9);
      const auto bare = rates_.find("bare/" + syntax);
      if (bare == rates_.end()) {
        continue;
      }
      const double ratio = bare->second / rate;
      std::printf(
          "%-14s %12.1f %12.1f %8.3f%s\n", syntax.c_str(), rate, bare->second, ratio,
          syntax == "native" ? "" : (ratio <= 1.15 ? "  (target 1.15 met)" : "  (target 1.15 missed)"));
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* folder = std::getenv("CORVANE_BENCH_DICOM");
  if (!folder || !fs::is_directory(folder)) {
    std::fprintf(stderr, "Set CORVANE_BENCH_DICOM to the folder made by bench/make_dicom_encodings.sh\n");
    return 1;
  }
  initialize_dicom_toolkit();
  // Freed frames stay with the process, as they do in a running viewer, on both sides: otherwise whichever
  // side happens to free past glibc's trim threshold pays for the kernel handing the pages back each frame.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // Records are made once; the benchmarks keep references to them.
  static std::map<std::string, std::vector<FrameRecord>> series;
  for (const char* syntax : {"native", "jpeg-lossless", "jpeg-ls", "jpeg2000", "rle"}) {
    auto records = series_records(fs::path(folder) / syntax);
    if (records.empty()) {
      std::fprintf(stderr, "No DICOM files in %s/%s\n", folder, syntax);
      return 1;
    }
    const auto& held = series.emplace(syntax, std::move(records)).first->second;
    benchmark::RegisterBenchmark((std::string("pipeline/") + syntax).c_str(), pipeline, held)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("bare/") + syntax).c_str(), bare, held)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
