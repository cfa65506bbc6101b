// Writes the seeds of the frame fuzz targets: the first, middle and last frame of every encapsulated DICOM
// file in a folder, each as its fragments behind the file's image description, one folder per target.
#include <cstdio>
#include <fstream>
#include <set>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include "dicom/elements.h"
#include "dicom/open.h"
#include "dicom/pixels.h"
#include "dicom/toolkit.h"
#include "frame_input.h"

namespace {

namespace fuzz = corvane::fuzz;
namespace dicom = corvane::dicom;

constexpr const char* targets[] = {"dicom_frame_rle", "dicom_frame_jpeg", "dicom_frame_jpegls",
                                   "dicom_frame_jpeg2000"};
// libFuzzer's largest input in the fuzz script.
constexpr std::size_t max_input_bytes = 1 << 20;
// Files larger than this hold no frame small enough to be a seed.
constexpr std::uintmax_t max_file_bytes = 64 << 20;

DcmPixelSequence* pixel_sequence(DcmDataset& set) {
  DcmElement* element = nullptr;
  if (set.findAndGetElement(DCM_PixelData, element).bad() || element == nullptr) {
    return nullptr;
  }
  auto& pixels = static_cast<DcmPixelData&>(*element);
  E_TransferSyntax syntax = EXS_Unknown;
  const DcmRepresentationParameter* parameters = nullptr;
  pixels.getOriginalRepresentationKey(syntax, parameters);
  DcmPixelSequence* sequence = nullptr;
  if (pixels.getEncapsulatedRepresentation(syntax, parameters, sequence).bad()) {
    return nullptr;
  }
  return sequence;
}

// The image description of a data set, with the syntax's index in its target's list.
std::optional<fuzz::FrameImage> image_of(DcmDataset& set, std::uint8_t syntax) {
  const auto columns = dicom::read_int_element(set, DCM_Columns);
  const auto rows = dicom::read_int_element(set, DCM_Rows);
  if (!columns || !rows || *columns < 1 || *rows < 1 || *columns > 65535 || *rows > 65535) {
    return std::nullopt;
  }
  fuzz::FrameImage image;
  image.columns = static_cast<std::uint16_t>(*columns);
  image.rows = static_cast<std::uint16_t>(*rows);
  image.samples = dicom::read_int_element(set, DCM_SamplesPerPixel) == 3 ? 3 : 1;
  image.bits_allocated = dicom::read_int_element(set, DCM_BitsAllocated).value_or(8) > 8 ? 16 : 8;
  image.bits_stored = static_cast<std::uint8_t>(
      std::clamp(dicom::read_int_element(set, DCM_BitsStored).value_or(8), 1, int{image.bits_allocated}));
  image.is_signed = dicom::read_int_element(set, DCM_PixelRepresentation) == 1;
  image.planar = dicom::read_int_element(set, DCM_PlanarConfiguration) == 1;
  image.syntax = syntax;
  const std::uint64_t frame_bytes =
      std::uint64_t{image.columns} * image.rows * image.samples * (image.bits_allocated / 8);
  if (frame_bytes > fuzz::frame_input_max_bytes) {
    return std::nullopt;
  }
  return image;
}

// Seeds of one file; how many were written.
std::size_t write_seeds(const std::filesystem::path& path, const std::filesystem::path& relative,
                        const std::filesystem::path& out) {
  std::error_code error;
  if (std::filesystem::file_size(path, error) > max_file_bytes || error) {
    return 0;
  }
  auto file = dicom::open_dicom_with_recovery(path, false);
  if (!file) {
    return 0;
  }
  OFString uid;
  (*file)->getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid);
  for (const char* target : targets) {
    const auto syntaxes = fuzz::frame_target_syntaxes(target);
    const auto found = std::find(syntaxes.begin(), syntaxes.end(), uid.c_str());
    if (found == syntaxes.end()) {
      continue;
    }
    DcmDataset& set = *(*file)->getDataset();
    const auto image = image_of(set, static_cast<std::uint8_t>(found - syntaxes.begin()));
    DcmPixelSequence* sequence = pixel_sequence(set);
    if (!image || sequence == nullptr) {
      return 0;
    }
    const auto frames =
        static_cast<std::uint32_t>(std::max(1, dicom::read_int_element(set, DCM_NumberOfFrames).value_or(1)));
    dicom::PixelObject object(*std::move(file));
    std::string name = relative.string();
    std::replace(name.begin(), name.end(), '/', '_');
    std::size_t written = 0;
    for (const std::uint32_t frame : std::set<std::uint32_t>{0, frames / 2, frames - 1}) {
      const std::uint32_t first = object.first_fragment(frame);
      const std::uint32_t end = object.fragment_end(frame);
      std::vector<std::vector<std::uint8_t>> fragments;
      for (std::uint32_t index = first; first != 0 && index < end; ++index) {
        DcmPixelItem* item = nullptr;
        Uint8* bytes = nullptr;
        if (sequence->getItem(item, index).good() && item->getUint8Array(bytes).good() && bytes != nullptr) {
          fragments.emplace_back(bytes, bytes + item->getLength());
        }
      }
      const auto input = fuzz::frame_input(*image, fragments);
      if (fragments.empty() || input.size() > max_input_bytes) {
        continue;
      }
      const auto folder = out / target;
      std::filesystem::create_directories(folder);
      std::ofstream(folder / (name + ".frame" + std::to_string(frame + 1)), std::ios::binary)
          .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
      ++written;
    }
    return written;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_frame_seeds DICOM_FOLDER OUT_FOLDER\n");
    return 2;
  }
  dicom::initialize_dicom_toolkit();
  const std::filesystem::path root = argv[1];
  std::error_code error;
  std::filesystem::recursive_directory_iterator entries(root, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", root.c_str(), error.message().c_str());
    return 2;
  }
  std::size_t written = 0;
  for (const auto& entry : entries) {
    if (entry.is_regular_file()) {
      written += write_seeds(entry.path(), std::filesystem::relative(entry.path(), root), argv[2]);
    }
  }
  std::printf("%zu seeds\n", written);
  return written > 0 ? 0 : 1;
}
