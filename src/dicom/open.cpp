// Opening of DICOM files: the first bytes recognised as a DICOM file with or without preamble, a bare file
// meta group or a bare data set with a made-up meta group; DICOM files go through the legacy repair.
#include "dicom/open.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <dcmtk/dcmdata/dcfilefo.h>

#include "dicom/buffered_reader.h"
#include "dicom/bytes.h"
#include "dicom/legacy_repair.h"
#include "dicom/stream_layout.h"
#include "dicom/vr.h"

namespace corvane::dicom {

namespace {

// One explicit VR little endian element with a 16-bit length (UI) or a 32-bit one (OB).
void append_meta_element(std::vector<std::uint8_t>& out, std::uint16_t element, std::string_view vr,
                         std::string_view value) {
  append_u16(out, 0x0002);
  append_u16(out, element);
  append_text(out, vr);
  const std::size_t padded = value.size() + (value.size() % 2);
  if (vr == "OB") {
    append_u16(out, 0);
    append_u32(out, static_cast<std::uint32_t>(padded));
  } else {
    append_u16(out, static_cast<std::uint16_t>(padded));
  }
  append_text(out, value);
  if (padded != value.size()) {
    out.push_back(0);
  }
}

// "DICM" and a file meta group naming `transfer_syntax`, for a data set that has none.
std::vector<std::uint8_t> made_up_meta_group(std::string_view transfer_syntax) {
  constexpr std::string_view placeholder_uid = "2.25.0";
  std::vector<std::uint8_t> body;
  append_meta_element(body, 0x0001, "OB", std::string_view("\x00\x01", 2));
  append_meta_element(body, 0x0002, "UI", placeholder_uid);
  append_meta_element(body, 0x0003, "UI", placeholder_uid);
  append_meta_element(body, 0x0010, "UI", transfer_syntax);
  std::vector<std::uint8_t> out = {'D', 'I', 'C', 'M'};
  append_u16(out, 0x0002);
  append_u16(out, 0x0000);
  append_text(out, "UL");
  append_u16(out, 4);
  append_u32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

Result<std::unique_ptr<DcmFileFormat>> open_dicom_with_recovery(const std::filesystem::path& path,
                                                                bool header_only) {
  auto reader = DicomFileReader::open(path);
  if (!reader) {
    return std::unexpected(std::move(reader.error()));
  }
  std::array<std::uint8_t, 132> head{};
  auto n = reader->read_some(head);
  if (!n) {
    return std::unexpected(std::move(n.error()));
  }
  if (auto r = reader->seek(0); !r) {
    return std::unexpected(std::move(r.error()));
  }
  const auto magic_at = [&](std::size_t offset) { return std::memcmp(head.data() + offset, "DICM", 4) == 0; };

  auto layout = std::make_shared<StreamLayout>();
  layout->path = path;

  std::optional<std::uint64_t> magic;
  if (*n == 132 && magic_at(128)) {
    magic = 128;
  } else if (*n >= 4 && magic_at(0)) {
    magic = 0;
  }

  if (magic) {
    // A DICOM file, repaired in memory when its element headers need it.
    auto repair = legacy_header_context(repair_legacy_dicom(*reader, *magic));
    if (!repair) {
      return std::unexpected(std::move(repair.error()));
    }
    if (*magic == 0) {
      layout->prefix.assign(preamble_size, 0);
    }
    if (auto* repaired = std::get_if<RepairedBytes>(&*repair)) {
      layout->prefix.insert(layout->prefix.end(), repaired->bytes.begin(), repaired->bytes.end());
      layout->file_start = reader->position();
    } else if (auto r = reader->seek(0); !r) {
      return std::unexpected(std::move(r.error()));
    }
    return read_layout(std::move(layout), std::move(*reader), header_only);
  }

  if (*n >= 8 && read_u16(head.data()) == 0x0002) {
    // A bare file meta group: only the magic is missing.
    layout->prefix.assign(preamble_size, 0);
    append_text(layout->prefix, "DICM");
    return read_layout(std::move(layout), std::move(*reader), header_only);
  }
  if (*n < 8) {
    return fail(LocalizedText::localized("文件太短，无法读取 DICOM 文件头",
                                         "File is too short to contain a DICOM header"));
  }

  // A bare data set: its transfer syntax guessed from the first element header.
  const bool vr_test = vr_kind(head[4], head[5]) != VrKind::invalid;
  const bool small_little_endian_group = head[1] == 0 && head[0] <= 0x28;
  const bool big_endian_group = head[0] == 0 && head[1] >= 0x08 && head[1] <= 0x28;
  std::string_view syntax;
  if (vr_test && small_little_endian_group) {
    syntax = "1.2.840.10008.1.2.1";
  } else if (vr_test && big_endian_group) {
    syntax = "1.2.840.10008.1.2.2";
  } else if (!vr_test && small_little_endian_group) {
    syntax = "1.2.840.10008.1.2";
  } else {
    return fail(LocalizedText::localized("文件头无法识别为 DICOM", "Unrecognized DICOM header"));
  }
  layout->prefix.assign(preamble_size, 0);
  const auto meta = made_up_meta_group(syntax);
  layout->prefix.insert(layout->prefix.end(), meta.begin(), meta.end());
  return read_layout(std::move(layout), std::move(*reader), header_only);
}

}  // namespace corvane::dicom
