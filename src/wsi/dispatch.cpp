// Slide open dispatch. The KFB signature decides alone; every other file is offered to OpenSlide first, and
// the TIFF pyramid reader serves TIFF files that OpenSlide does not recognise or, with a TIFF name, cannot
// open.
#include "wsi/dispatch.h"

#include <array>
#include <cstring>
#include <string>

#include "paths.h"
#include "platform/file_reader.h"
#include "wsi/kfb.h"
#include "wsi/slide.h"
#include "wsi/tiff_file.h"

namespace corvane::wsi {

namespace {

constexpr std::size_t kHeaderBytes = 132;

struct FileHeader {
  std::array<std::uint8_t, kHeaderBytes> bytes{};
  std::size_t size = 0;
};

// Up to the first 132 bytes; the file is closed again before returning.
Result<FileHeader> read_header(const std::filesystem::path& path) {
  auto file = platform::FileReader::open(path);
  if (!file) {
    return fail(std::move(file.error()));
  }
  FileHeader header;
  auto got = file->read_at(0, header.bytes);
  if (!got) {
    return fail(std::move(got.error()));
  }
  header.size = *got;
  return header;
}

bool has_bytes_at(const FileHeader& header, std::size_t offset, std::string_view text) {
  return header.size >= offset + text.size() &&
         std::memcmp(header.bytes.data() + offset, text.data(), text.size()) == 0;
}

bool has_kfb_signature(const FileHeader& header) {
  return header.size >= 7 && has_bytes_at(header, 4, "KFB");
}

// A DICOM file whose preamble starts like TIFF keeps its "DICM" at 128 and is no TIFF.
bool has_tiff_magic(const FileHeader& header) {
  if (header.size < 4 || (header.size == kHeaderBytes && has_bytes_at(header, 128, "DICM"))) {
    return false;
  }
  using namespace std::string_view_literals;
  return has_bytes_at(header, 0, "II\x2A\x00"sv) || has_bytes_at(header, 0, "II\x2B\x00"sv) ||
         has_bytes_at(header, 0, "MM\x00\x2A"sv) || has_bytes_at(header, 0, "MM\x00\x2B"sv);
}

std::string lower_extension(const std::filesystem::path& path) {
  const auto extension = path_extension(path);
  return extension ? ascii_lower(*extension) : std::string();
}

bool is_tiff_name(const std::string& extension) {
  return extension.empty() || extension == "tif" || extension == "tiff";
}

bool is_openslide_name(const std::string& extension) {
  for (const char* name : {"ndpi", "mrxs", "svs", "scn", "bif", "vms", "vmu"}) {
    if (extension == name) {
      return true;
    }
  }
  return false;
}

Result<std::optional<Slide>> as_optional(Result<Slide>&& slide) {
  if (!slide) {
    return fail(std::move(slide.error()));
  }
  return std::optional<Slide>(std::move(*slide));
}

}  // namespace

const SlideReaders& program_slide_readers() {
  static const SlideReaders readers{
      wsi::open_kfb,
      wsi::open_openslide,
      wsi::open_tiff_slide,
  };
  return readers;
}

Result<std::optional<Slide>> open_slide_with(const std::filesystem::path& path, const SlideReaders& readers) {
  auto header = read_header(path);
  if (!header) {
    return fail(std::move(header.error()));
  }
  if (has_kfb_signature(*header)) {
    return as_optional(readers.open_kfb(path));
  }
  const bool tiff = has_tiff_magic(*header);
  const std::string extension = lower_extension(path);

  auto opened = readers.open_openslide(path);
  if (opened && *opened) {
    return opened;
  }
  // not recognised by OpenSlide: only a TIFF can still be a slide
  if (opened) {
    if (tiff) {
      return as_optional(readers.open_tiff_slide(path));
    }
    return std::optional<Slide>();
  }
  // OpenSlide failed: a TIFF with a TIFF name (or none) is the TIFF reader's, which then has the last word
  if (tiff && is_tiff_name(extension)) {
    auto slide = readers.open_tiff_slide(path);
    if (slide) {
      return std::optional<Slide>(std::move(*slide));
    }
    const std::string outer = "OpenSlide\uFF1A" + opened.error().short_form();
    return fail(std::move(slide.error()).context(LocalizedText::verbatim(outer)));
  }
  // otherwise OpenSlide's error counts only for a TIFF or a file named as one of its formats
  if (tiff || is_openslide_name(extension)) {
    return opened;
  }
  return std::optional<Slide>();
}

Result<std::optional<Slide>> open_slide(const std::filesystem::path& path) {
  return open_slide_with(path, program_slide_readers());
}

}  // namespace corvane::wsi
