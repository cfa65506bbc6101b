// The element-header walk before the toolkit's parse: an explicit stack of sequences and items instead of the
// toolkit's recursion, values skipped by their lengths, and only two values read: the Transfer Syntax UID and
// a directory record's type.
#include "dicom/element_walk.h"

#include <algorithm>

#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "dicom/bytes.h"
#include "dicom/toolkit.h"
#include "dicom/vr.h"

namespace corvane::dicom {

namespace {

constexpr std::uint32_t undefined_length = 0xFFFFFFFF;
constexpr std::uint32_t pixel_data_tag = 0x7FE00010;
constexpr std::uint32_t transfer_syntax_tag = 0x00020010;
constexpr std::uint32_t directory_record_sequence_tag = 0x00041220;
constexpr std::uint32_t item_tag = 0xFFFEE000;
constexpr std::uint32_t directory_record_type_tag = 0x00041430;
// The toolkit's longest Code String value.
constexpr std::size_t code_string_length = 16;
// Values this walk reads are short; a longer one it does not wait for.
constexpr std::size_t longest_read_value = 1024;

std::optional<DcmEVR> dictionary_vr(std::uint16_t group, std::uint16_t element) {
  auto evr = guard_toolkit([&] { return DcmTag(group, element).getEVR(); });
  return evr ? std::optional(*evr) : std::nullopt;
}

// An implicit VR element is a sequence when the dictionary says so.
bool dictionary_sequence(std::uint16_t group, std::uint16_t element) {
  return dictionary_vr(group, element) == EVR_SQ;
}

// A standard element of the data set that the dictionary does not know: seen when the bytes are read in
// another encoding than they were written in.
bool unknown_standard_element(std::uint16_t group, std::uint16_t element) {
  if (group % 2 != 0 || group < 0x0008 || element == 0x0000) {
    return false;
  }
  const auto evr = dictionary_vr(group, element);
  return !evr || *evr == EVR_UNKNOWN;
}

std::string_view trimmed_text(std::span<const std::uint8_t> value) {
  std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
    text.remove_suffix(1);
  }
  return text;
}

Error too_deep_error() {
  return Error(LocalizedText::localized("DICOM 序列嵌套过深", "DICOM sequences are nested too deeply"));
}

Error invalid_record_type_error() {
  return Error(LocalizedText::localized("DICOM 目录记录类型无效", "Invalid DICOM directory record type"));
}

Error directory_structure_error() {
  return Error(
      LocalizedText::localized("DICOM 目录记录结构无效", "Invalid DICOM directory record structure"));
}

// The tag whose four bytes start at `p`.
std::uint32_t tag_at(const std::uint8_t* p, bool big_endian) {
  return std::uint32_t{read_u16(p, big_endian)} << 16 | read_u16(p + 2, big_endian);
}

// A Directory Record Sequence starts at `i`, in either byte order: its tag, then a sequence header in
// implicit VR (a 32-bit length) or in explicit VR (SQ, or a VR the toolkit takes for a sequence with an
// undefined length), then the header of its first item. Only that makes the toolkit read directory records;
// four stray bytes of the tag in a value do not.
bool directory_sequence_at(std::span<const std::uint8_t> bytes, std::size_t i) {
  const std::uint8_t* p = bytes.data() + i;
  const std::size_t left = bytes.size() - i;
  for (const bool big_endian : {false, true}) {
    if (left < 12 || tag_at(p, big_endian) != directory_record_sequence_tag) {
      continue;
    }
    if (tag_at(p + 8, big_endian) == item_tag) {
      return true;
    }
    const bool explicit_sequence =
        (p[4] == 'S' && p[5] == 'Q') || (toolkit_vr_kind(p[4], p[5]) == VrKind::long_length &&
                                         read_u32(p + 8, big_endian) == undefined_length);
    if (left >= directory_sequence_size && explicit_sequence && tag_at(p + 12, big_endian) == item_tag) {
      return true;
    }
  }
  return false;
}

bool pixel_data_tag_at(const std::uint8_t* p) {
  return tag_at(p, false) == pixel_data_tag || tag_at(p, true) == pixel_data_tag;
}

}  // namespace

Result<bool> check_unwalked_bytes(std::span<const std::uint8_t> bytes, bool complete) {
  std::size_t starts = bytes.size();
  if (!complete) {
    starts = bytes.size() >= directory_sequence_size ? bytes.size() - directory_sequence_size + 1 : 0;
  }
  for (std::size_t i = 0; i < starts; ++i) {
    if (i + 4 <= bytes.size() && pixel_data_tag_at(bytes.data() + i)) {
      return true;
    }
    if (directory_sequence_at(bytes, i)) {
      return fail(directory_structure_error());
    }
  }
  return false;
}

std::optional<ElementEncoding> encoding_of_syntax(const std::string& transfer_syntax) {
  const auto known = guard_toolkit([&]() -> std::optional<ElementEncoding> {
    const DcmXfer syntax(transfer_syntax.c_str());
    if (syntax.getXfer() == EXS_Unknown) {
      return std::nullopt;
    }
    const bool deflated = syntax.getStreamCompression() == ESC_zlib;
    return ElementEncoding{syntax.isExplicitVR() || deflated,
                           !deflated && syntax.getByteOrder() == EBO_BigEndian, deflated};
  });
  return known ? *known : std::nullopt;
}

ElementEncoding guess_encoding(std::span<const std::uint8_t> first_header) {
  if (first_header.size() < 6) {
    return {};
  }
  ElementEncoding encoding;
  encoding.explicit_vr = vr_kind(first_header[4], first_header[5]) != VrKind::invalid;
  // A group that reads smaller from the other end is big endian.
  encoding.big_endian = read_u16(first_header.data(), true) < read_u16(first_header.data(), false);
  return encoding;
}

ElementWalk::ElementWalk(ElementEncoding encoding, WalkStop stop, std::uint64_t start)
    : encoding_(encoding), stop_(stop), position_(start) {}

const ElementEncoding& ElementWalk::encoding_here() const {
  return stack_.empty() ? encoding_ : stack_.back().encoding;
}

Result<void> ElementWalk::push(Container container) {
  if (container.sequence && ++sequences_ > max_sequence_depth) {
    return fail(too_deep_error());
  }
  stack_.push_back(container);
  return {};
}

void ElementWalk::pop() {
  if (stack_.back().sequence) {
    --sequences_;
  }
  stack_.pop_back();
}

Result<void> ElementWalk::lose() {
  lost_ = true;
  lost_in_pixel_data_ = !stack_.empty() && stack_.back().fragments;
  finish();
  // The toolkit reads on where the walk cannot, and may throw on the records it meets.
  if (std::ranges::any_of(stack_, &Container::directory)) {
    return fail(directory_structure_error());
  }
  return {};
}

void ElementWalk::finish(std::optional<std::uint64_t> stopped_at) {
  finished_ = true;
  stopped_at_ = stopped_at;
}

Result<void> ElementWalk::check_value(std::uint32_t tag, std::span<const std::uint8_t> value) {
  if (tag == transfer_syntax_tag && stack_.empty()) {
    transfer_syntax_ = std::string(trimmed_text(value));
    return {};
  }
  // The toolkit shortens an over-long last value of a directory record's type by a wrong amount and throws.
  const std::string_view text = trimmed_text(value);
  const std::size_t slash = text.rfind('\\');
  const std::size_t last = slash == std::string_view::npos ? text.size() : text.size() - slash - 1;
  if (last > code_string_length) {
    return fail(invalid_record_type_error());
  }
  return {};
}

Result<void> ElementWalk::walk(std::span<const std::uint8_t> bytes, std::uint64_t offset, bool complete) {
  const std::uint64_t bytes_end = offset + bytes.size();
  // Waits for more bytes, or ends with the stream.
  const auto wait = [&]() -> Result<void> {
    if (complete) {
      cut_short_ = position_ != bytes_end || !stack_.empty();
      finish();
    }
    return {};
  };
  while (!finished_) {
    while (!stack_.empty() && stack_.back().end && position_ >= *stack_.back().end) {
      pop();
    }
    if (position_ < offset) {
      return lose();
    }
    if (position_ + 8 > bytes_end) {
      return wait();
    }
    const std::uint8_t* p = bytes.data() + (position_ - offset);
    const ElementEncoding& encoding = encoding_here();
    const std::uint16_t group = read_u16(p, encoding.big_endian);
    const std::uint16_t element = read_u16(p + 2, encoding.big_endian);
    const std::uint32_t tag = (std::uint32_t{group} << 16) | element;

    if (group == 0xFFFE) {
      const std::uint32_t length = read_u32(p + 4, encoding.big_endian);
      const bool in_sequence = !stack_.empty() && stack_.back().sequence;
      position_ += 8;
      if (element == 0xE000 && in_sequence) {
        const Container& sequence = stack_.back();
        if (sequence.fragments) {
          if (length == undefined_length) {
            return lose();
          }
          position_ += length;
          continue;
        }
        Container item{false, false, sequence.directory, sequence.encoding, std::nullopt};
        if (length != undefined_length) {
          item.end = position_ + length;
        }
        stack_.push_back(item);
        continue;
      }
      if (element == 0xE00D && !stack_.empty() && !stack_.back().sequence) {
        pop();
        continue;
      }
      if (element == 0xE0DD && in_sequence) {
        pop();
        continue;
      }
      return lose();
    }
    // Only items stand directly inside a sequence.
    if (!stack_.empty() && stack_.back().sequence) {
      return lose();
    }
    // The toolkit reads the file meta group as far as its group length says, and at least its group 0002.
    const bool past_meta_group = group != 0x0002 && (!meta_group_end_ || position_ >= *meta_group_end_);
    if (stack_.empty() && ((stop_.tag && tag >= *stop_.tag) || (stop_.after_meta_group && past_meta_group))) {
      finish(position_);
      return {};
    }

    std::uint32_t length = 0;
    std::uint64_t header = 8;
    bool sequence = false;
    ElementEncoding inside = encoding;
    if (encoding.explicit_vr) {
      switch (toolkit_vr_kind(p[4], p[5])) {
        case VrKind::long_length:
          if (position_ + 12 > bytes_end) {
            return wait();
          }
          length = read_u32(p + 8, encoding.big_endian);
          header = 12;
          break;
        case VrKind::short_length:
          length = read_u16(p + 6, encoding.big_endian);
          break;
        case VrKind::invalid:
          return lose();
      }
      const bool standard_vr = vr_kind(p[4], p[5]) != VrKind::invalid;
      if (!standard_vr) {
        // Read on as the toolkit does, but the bytes may well be in another encoding than declared.
        implausible_ = true;
      }
      sequence = p[4] == 'S' && p[5] == 'Q';
      if (length == undefined_length && ((p[4] == 'U' && p[5] == 'N') || !standard_vr)) {
        // The toolkit reads an undefined-length UN, or a VR it does not know, as a sequence in implicit VR
        // little endian.
        inside = ElementEncoding{false, false, false};
      }
    } else {
      length = read_u32(p + 4, encoding.big_endian);
      sequence = length == undefined_length || dictionary_sequence(group, element);
    }

    if (stack_.empty() && !stop_.after_meta_group) {
      if (tag < last_top_level_tag_ || unknown_standard_element(group, element)) {
        implausible_ = true;
      }
      last_top_level_tag_ = tag;
    }
    if (length != undefined_length && length % 2 != 0) {
      implausible_ = true;
    }
    position_ += header;
    if (length == undefined_length || sequence) {
      Container container{true, tag == pixel_data_tag && length == undefined_length,
                          tag == directory_record_sequence_tag, inside, std::nullopt};
      if (length != undefined_length) {
        container.end = position_ + length;
      }
      if (auto pushed = push(container); !pushed) {
        return pushed;
      }
      continue;
    }

    if (stop_.after_meta_group && stack_.empty() && tag == 0x00020000 && length == 4 &&
        position_ + 4 <= bytes_end) {
      meta_group_end_ = position_ + 4 + read_u32(bytes.data() + (position_ - offset));
    }
    const bool in_directory_record = !stack_.empty() && stack_.back().directory;
    if ((tag == transfer_syntax_tag && stack_.empty()) ||
        (tag == directory_record_type_tag && in_directory_record)) {
      if (length > longest_read_value) {
        if (tag == directory_record_type_tag) {
          return fail(invalid_record_type_error());
        }
      } else if (position_ + length > bytes_end) {
        position_ -= header;
        return wait();
      } else if (auto checked = check_value(tag, bytes.subspan(position_ - offset, length)); !checked) {
        return checked;
      }
    }
    position_ += length;
  }
  return {};
}

}  // namespace corvane::dicom
