// The element readers every DICOM module uses on the toolkit's data sets, and the functional-group lookup of
// enhanced multi-frame objects. Every text they return is valid UTF-8, converted from the Specific Character
// Set in effect for the element; what does not convert becomes U+FFFD.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dctagkey.h>

class DcmElement;
class DcmItem;

namespace corvane::dicom {

// The element with the tag directly in the item, or null.
DcmElement* find_element(DcmItem& item, const DcmTagKey& tag);

// The data set that holds `element` for one frame: the first item of `macro` in the frame's per-frame item,
// else in the shared item, else the top level; none when none of them holds it.
DcmItem* find_functional_group_element(DcmItem& top, DcmItem* shared, DcmItem* per_frame,
                                       const DcmTagKey& macro, const DcmTagKey& element);

// The value as text (several values joined with a backslash) without leading and trailing blanks and NULs;
// none when absent, a sequence, encapsulated pixel data or empty after trimming.
std::optional<std::string> read_trimmed_string(DcmItem& item, const DcmTagKey& tag);
// The first value as a signed 32-bit integer: numbers must fit, texts are decimal integers.
std::optional<std::int32_t> read_int_element(DcmItem& item, const DcmTagKey& tag);
// Like `read_int_element`, for a value in the pixel sample range (Pixel Padding Value, its Range Limit and
// the like): a value still typed US is read as signed 16-bit when `signed_pixels` (Pixel Representation 1).
std::optional<std::int32_t> read_pixel_value_element(DcmItem& item, const DcmTagKey& tag, bool signed_pixels);
// Every value as a signed 32-bit integer; none when absent, empty or any value does not convert.
std::optional<std::vector<std::int32_t>> read_int_values(DcmItem& item, const DcmTagKey& tag);
// Every value as a 64-bit float; none when absent, empty, or any value is not a finite number.
std::optional<std::vector<double>> read_f64_values(DcmItem& item, const DcmTagKey& tag);
// Exactly one, two or three finite values; none otherwise.
std::optional<double> read_f64_single(DcmItem& item, const DcmTagKey& tag);
std::optional<std::array<double, 2>> read_f64_pair(DcmItem& item, const DcmTagKey& tag);
std::optional<std::array<double, 3>> read_f64_triple(DcmItem& item, const DcmTagKey& tag);
// The first item of a sequence; null when absent, not a sequence, or empty.
DcmItem* first_sequence_item(DcmItem& item, const DcmTagKey& tag);
// All items of a sequence in order; empty when absent or not a sequence.
std::vector<DcmItem*> sequence_items(DcmItem& item, const DcmTagKey& tag);
// For each item of Dimension Index Sequence, the first Dimension Index Pointer when it holds tags.
std::vector<std::optional<DcmTagKey>> read_dimension_pointers(std::span<DcmItem* const> items);

}  // namespace corvane::dicom
