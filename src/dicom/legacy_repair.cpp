// The repair walk over element headers: an explicit stack of sequence and item markers, values skipped by
// moving the reader, edits collected and applied to the bytes before Pixel Data.
#include "dicom/legacy_repair.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <dcmtk/dcmdata/dctag.h>

#include "dicom/bytes.h"
#include "dicom/stream_layout.h"
#include "dicom/toolkit.h"
#include "dicom/vr.h"
#include "numeric.h"

namespace corvane::dicom {

namespace {

// The dictionary's VR of a tag when it names exactly one.
std::optional<std::array<std::uint8_t, 2>> dictionary_vr_of(std::uint16_t group, std::uint16_t element) {
  // The lookup goes to the toolkit's data dictionary, so the answer depends on the tag alone and
  // not on anything in the file.
  const DcmTag tag(group, element);
  DcmEVR evr = tag.getEVR();
  // The toolkit's internal VR for directory offsets is written to files as UL.
  if (evr == EVR_up) {
    evr = EVR_UL;
  }
  const DcmVR vr(evr);
  // Internal VRs, such as the one for "OB or OW", are not standard. They leave the choice open, so
  // they give no answer here.
  if (!vr.isStandard()) {
    return std::nullopt;
  }
  const char* name = vr.getVRName();
  if (name == nullptr || std::strlen(name) != 2) {
    return std::nullopt;
  }
  return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(name[0]), static_cast<std::uint8_t>(name[1])};
}

// The same, a dictionary failure counting as no VR.
std::optional<std::array<std::uint8_t, 2>> dictionary_vr(std::uint16_t group, std::uint16_t element) {
  auto known = guard_toolkit([&] { return dictionary_vr_of(group, element); });
  return known ? *known : std::nullopt;
}

// Reads two bytes from `vr` and two characters from `code`; both must have them.
bool is_vr(const std::uint8_t* vr, std::string_view code) {
  return vr[0] == static_cast<std::uint8_t>(code[0]) && vr[1] == static_cast<std::uint8_t>(code[1]);
}

using Tag = std::pair<std::uint16_t, std::uint16_t>;
// The stack holds the delimiter tags that would close the open levels: E0DD ends a sequence, E00D
// an item. A delimiter is therefore accepted by comparing it with the top of the stack.
constexpr Tag sequence_marker{0xFFFE, 0xE0DD};
constexpr Tag item_marker{0xFFFE, 0xE00D};

// How the walk over the elements ended, when no I/O failure ended it.
struct WalkStopped {};
using WalkEnd = std::variant<WalkStopped, RepairedBytes>;

struct RepairWalk {
  DicomFileReader& reader;
  std::uint64_t file_size;
  std::vector<Tag> stack;
  std::vector<RepairEdit> edits;
  struct GroupLength {
    std::uint64_t offset;
    std::uint32_t value;
    std::uint32_t added;
  };
  std::optional<GroupLength> group_length;
  std::optional<std::uint16_t> current_group;

  // Called when the top-level group changes, since only then is the growth of the group known. A
  // stored length of 100 with two elements turned into UN becomes 108. A group that did not grow
  // gets no edit.
  void flush_group_length() {
    if (group_length && group_length->added != 0) {
      if (const auto sum = checked_add(group_length->value, group_length->added)) {
        RepairEdit edit{{}, group_length->offset, group_length->offset + 4};
        append_u32(edit.replacement, *sum);
        edits.push_back(std::move(edit));
      }
    }
    group_length.reset();
  }

  // The file before the Pixel Data element at `t`, with the edits applied.
  Result<WalkEnd> repaired_prefix(std::uint64_t t) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(t));
    // Reading exactly `t` bytes from offset 0 leaves the reader at the Pixel Data element, as the
    // result promises.
    if (auto r = reader.seek(0); !r) {
      return std::unexpected(std::move(r.error()));
    }
    if (auto r = reader.read_exact(bytes); !r) {
      return std::unexpected(std::move(r.error()));
    }
    // A group length edit is recorded after the edits of its group's elements but lies before them
    // in the file, so the list has to be sorted.
    std::ranges::stable_sort(edits, {}, &RepairEdit::start);
    // Applied from the back, because an edit that changes the size moves everything behind it. The
    // offsets of the edits still to come stay valid.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
      const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(it->start);
      const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(it->end);
      const auto at = bytes.erase(first, last);
      bytes.insert(at, it->replacement.begin(), it->replacement.end());
    }
    return RepairedBytes{std::move(bytes)};
  }

  // Names the VR of a top-level zero-VR element at `t` where the dictionary can: a private data element
  // becomes UN, whose header has a 32-bit length (4 bytes more), and an element the dictionary gives one
  // short VR takes that VR. Any other is left as it is.
  void add_vr_edit(std::uint64_t t, std::uint16_t group, std::uint16_t element, std::uint32_t length) {
    if (group % 2 == 1 && element >= 0x1000) {
      RepairEdit edit{{'U', 'N', 0, 0}, t + 4, t + 8};
      append_u32(edit.replacement, length);
      edits.push_back(std::move(edit));
      if (group_length) {
        group_length->added += 4;
      }
      return;
    }
    const auto known = dictionary_vr(group, element);
    if (known && vr_kind((*known)[0], (*known)[1]) == VrKind::short_length) {
      edits.push_back(RepairEdit{{(*known)[0], (*known)[1]}, t + 4, t + 6});
    }
  }

  // Walks element headers from the reader's position; an error is an I/O failure.
  Result<WalkEnd> run() {
    for (;;) {
      const std::uint64_t t = reader.position();
      if (t > repair_window - 1) {
        return WalkStopped{};
      }
      std::array<std::uint8_t, 8> header{};
      if (auto r = reader.read_exact(header); !r) {
        return std::unexpected(std::move(r.error()));
      }
      const std::uint16_t group = read_u16(&header[0]);
      const std::uint16_t element = read_u16(&header[2]);
      const std::uint8_t* vr = &header[4];

      if (group == 0xFFFE) {
        const std::uint32_t length = read_u32(&header[4]);
        if (stack.empty()) {
          return WalkStopped{};
        }
        if (element == 0xE000 && length == 0xFFFFFFFF) {
          if (stack.back() != sequence_marker) {
            return WalkStopped{};
          }
          stack.push_back(item_marker);
          continue;
        }
        if (element == 0xE000 && stack.back() == sequence_marker) {
          auto skipped = skip_dicom_value(reader, length, file_size);
          if (!skipped) {
            return std::unexpected(std::move(skipped.error()));
          }
          if (*skipped == SkipOutcome::refused) {
            return WalkStopped{};
          }
          continue;
        }
        if (length == 0 && stack.back() == Tag{0xFFFE, element}) {
          stack.pop_back();
          continue;
        }
        return WalkStopped{};
      }

      if (!stack.empty() && stack.back() == sequence_marker) {
        return WalkStopped{};
      }
      if (stack.empty() && current_group != group) {
        flush_group_length();
        current_group = group;
      }

      std::uint32_t length = read_u16(&header[6]);
      const bool zero_vr = vr[0] == 0 && vr[1] == 0;
      if (zero_vr && group > 2 && stack.empty()) {
        if (edits.size() > 255) {
          return WalkStopped{};
        }
        add_vr_edit(t, group, element, length);
      }
      // Any other VR bytes are read on as the toolkit reads them, a zero VR the repair cannot name with a
      // 16-bit length.
      switch (toolkit_vr_kind(vr[0], vr[1])) {
        case VrKind::long_length: {
          std::array<std::uint8_t, 4> extra{};
          if (auto r = reader.read_exact(extra); !r) {
            return std::unexpected(std::move(r.error()));
          }
          length = read_u32(extra.data());
          break;
        }
        case VrKind::short_length:
          break;
        case VrKind::invalid:
          return WalkStopped{};
      }

      if (stack.empty() && group == 0x7FE0 && element == 0x0010) {
        const bool value_fits = reader.position() + length <= file_size;
        if (!edits.empty() && (is_vr(vr, "OB") || is_vr(vr, "OW")) && length % 2 == 0 && length != 0 &&
            value_fits) {
          return repaired_prefix(t);
        }
        return WalkStopped{};
      }
      if (stack.empty() && element == 0x0000 && is_vr(vr, "UL") && length == 4) {
        std::array<std::uint8_t, 4> value{};
        if (auto r = reader.read_exact(value); !r) {
          return std::unexpected(std::move(r.error()));
        }
        group_length = GroupLength{t + 8, read_u32(value.data()), 0};
        continue;
      }

      if (length == 0xFFFFFFFF) {
        if ((is_vr(vr, "SQ") || is_vr(vr, "UN")) && stack.size() <= 63) {
          stack.push_back(sequence_marker);
          continue;
        }
        return WalkStopped{};
      }
      auto skipped = skip_dicom_value(reader, length, file_size);
      if (!skipped) {
        return std::unexpected(std::move(skipped.error()));
      }
      if (*skipped == SkipOutcome::refused) {
        return WalkStopped{};
      }
    }
  }
};

}  // namespace

Result<SkipOutcome> skip_dicom_value(DicomFileReader& reader, std::uint32_t length, std::uint64_t file_size) {
  // The sum is formed in 64 bits and can't wrap for a 32-bit length. An undefined length is
  // refused too, 0xFFFFFFFF being odd.
  const std::uint64_t end = reader.position() + length;
  if (length % 2 != 0 || end > file_size || end > repair_window) {
    return SkipOutcome::refused;
  }
  if (auto r = reader.seek(end); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return SkipOutcome::skipped;
}

Result<RepairOutcome> repair_legacy_dicom(DicomFileReader& reader, std::uint64_t magic_offset) {
  // Only Explicit VR Little Endian files are ever repaired.
  const auto meta = read_file_meta_group(reader, magic_offset, repair_window - magic_offset);
  if (!meta || meta->transfer_syntax != "1.2.840.10008.1.2.1") {
    return RepairNotNeeded{};
  }
  const std::uint64_t after_meta = meta->end;

  // No element has been walked yet, so an I/O failure here only means that no repair applies.
  if (!reader.seek(after_meta)) {
    return RepairNotNeeded{};
  }
  RepairWalk walk{reader, reader.size(), {}, {}, std::nullopt, std::nullopt};
  Result<WalkEnd> end = walk.run();
  // Until an element header has been rewritten, the toolkit reads the file as well unchanged.
  const bool repairing = !walk.edits.empty();
  if (!end) {
    if (repairing) {
      return std::unexpected(std::move(end.error()));
    }
    return RepairNotNeeded{};
  }
  if (auto* repaired = std::get_if<RepairedBytes>(&*end)) {
    return RepairOutcome(std::move(*repaired));
  }
  if (repairing) {
    return fail(
        LocalizedText::localized("无法确认异常字段的长度或像素边界",
                                 "Couldn\u2019t determine where the damaged field or pixel data ends"));
  }
  return RepairNotNeeded{};
}

Result<RepairOutcome> legacy_header_context(Result<RepairOutcome>&& result) {
  return with_context(
      std::move(result),
      LocalizedText::localized("DICOM 元数据兼容读取失败", "Couldn\u2019t recover the legacy DICOM header"));
}

}  // namespace corvane::dicom
