// Our own walk over the element headers of an encoded data set, run before the toolkit parses it: it refuses
// what would bring the toolkit's recursive parser down (sequences nested too deeply, a directory record type
// it cannot shorten) and finds where header-only reading stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error.h"

namespace corvane::dicom {

// Nested sequences a data set may hold; real files stay far below.
inline constexpr std::size_t max_sequence_depth = 128;

// How elements are encoded.
struct ElementEncoding {
  bool explicit_vr = true;
  bool big_endian = false;
  // The data set is deflated; once inflated it is explicit VR little endian.
  bool deflated = false;
};

// The encoding the toolkit reads a data set with, from its Transfer Syntax UID; none for a UID it does not
// know.
std::optional<ElementEncoding> encoding_of_syntax(const std::string& transfer_syntax);
// The encoding guessed from a data set's first element header, as the toolkit does without a known syntax.
ElementEncoding guess_encoding(std::span<const std::uint8_t> first_header);

// Where a top-level element makes the walk stop: before the first one whose tag is at or above `tag`
// (header-only reading), or before the first one outside group 0002 and past the group length (the file meta
// group).
struct WalkStop {
  std::optional<std::uint32_t> tag;
  bool after_meta_group = false;
};

// The most bytes a Directory Record Sequence's start takes: its explicit VR header and its first item's.
inline constexpr std::size_t directory_sequence_size = 16;

// Bytes the walk could not follow, up to the first Pixel Data tag, checked for what the toolkit is known to
// fail on there: a Directory Record Sequence (its header followed by an item), whose records it may throw on,
// fails with "DICOM 目录记录结构无效" / "Invalid DICOM directory record structure" (images hold no directory
// records). Every offset is examined at which such a start fits in `bytes`, or every offset when `complete`
// (the stream ends with `bytes`); the caller's next window starts `directory_sequence_size - 1` bytes before
// the end of this one. True once a Pixel Data tag is met and no further bytes need checking.
Result<bool> check_unwalked_bytes(std::span<const std::uint8_t> bytes, bool complete);

class ElementWalk {
 public:
  ElementWalk(ElementEncoding encoding, WalkStop stop, std::uint64_t start);

  // Walks on through `bytes`, the stream from `offset` (at or before `next()`), as far as they hold whole
  // element headers (and the whole values it reads). Fails with "DICOM 序列嵌套过深" / "DICOM sequences
  // are nested too deeply" or "DICOM 目录记录类型无效" / "Invalid DICOM directory record type"; with
  // `complete` the stream ends with `bytes`.
  Result<void> walk(std::span<const std::uint8_t> bytes, std::uint64_t offset, bool complete);

  // The stream offset of the next element header the walk needs.
  std::uint64_t next() const { return position_; }
  // The walk is over: it reached its stop or the end, or met bytes it does not follow (the toolkit then
  // judges them on its own).
  bool finished() const { return finished_; }
  // The walk met bytes it does not follow; from `next()` on the toolkit reads what the walk could not check.
  bool lost() const { return lost_; }
  // It was lost inside encapsulated Pixel Data, whose fragments hold no elements to check.
  bool lost_in_pixel_data() const { return lost_in_pixel_data_; }
  // The offset of the top-level element the walk stopped before; none when it ended otherwise.
  std::optional<std::uint64_t> stopped_at() const { return stopped_at_; }
  // The stream ended inside an element header or value, or inside a sequence or item, of elements that look
  // encoded as declared (even lengths, ascending top-level tags the dictionary knows): its bytes end before
  // what they declare.
  bool cut_short() const { return cut_short_ && !implausible_; }
  // The Transfer Syntax UID met at the top level, without its padding.
  const std::optional<std::string>& transfer_syntax() const { return transfer_syntax_; }

 private:
  struct Container {
    bool sequence = false;             // a sequence (else an item)
    bool fragments = false;            // encapsulated pixel data: its items hold no elements
    bool directory = false;            // the Directory Record Sequence, or one of its items
    ElementEncoding encoding;          // of the elements inside
    std::optional<std::uint64_t> end;  // defined length: the offset just past it
  };

  const ElementEncoding& encoding_here() const;
  // The whole value of an element this walk reads is in `bytes`; `value` is its first byte.
  Result<void> check_value(std::uint32_t tag, std::span<const std::uint8_t> value);
  Result<void> push(Container container);
  void pop();
  void finish(std::optional<std::uint64_t> stopped_at = std::nullopt);
  // Gives up; inside a directory record that is the failure of `check_unwalked_bytes`.
  Result<void> lose();

  ElementEncoding encoding_;
  WalkStop stop_;
  std::uint64_t position_;
  std::vector<Container> stack_;
  std::size_t sequences_ = 0;
  bool finished_ = false;
  bool lost_ = false;
  bool lost_in_pixel_data_ = false;
  bool cut_short_ = false;
  bool implausible_ = false;
  std::uint32_t last_top_level_tag_ = 0;
  // Where the file meta group ends by its group length.
  std::optional<std::uint64_t> meta_group_end_;
  std::optional<std::uint64_t> stopped_at_;
  std::optional<std::string> transfer_syntax_;
};

}  // namespace corvane::dicom
