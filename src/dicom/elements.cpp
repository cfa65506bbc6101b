// Element readers over the toolkit's data sets. The toolkit's numeric getters are strict about the VR, so
// every reader dispatches on it; texts are converted to UTF-8 here, value by value where a whole element does
// not convert, so that no invalid sequence ever leaves a reader.
#include "dicom/elements.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmdata/dcvrat.h>
#include <dcmtk/ofstd/ofchrenc.h>
#include <fmt/format.h>

#include "dicom/toolkit.h"
#include "numeric.h"
#include "paths.h"

namespace corvane::dicom {

namespace {

// A toolkit call that throws counts as a value the toolkit cannot convert: the reader's empty result.
template <typename F>
std::invoke_result_t<F&> unconverted_as_none(F&& read) {
  // Three outcomes collapse here: a converted value, a reader's own empty result, and a guarded
  // call that failed. The last becomes the value-initialised return type, so a null pointer, an
  // empty optional or an empty vector. Callers cannot tell a toolkit exception from an absent
  // element.
  auto value = guard_toolkit(read);
  return value ? *std::move(value) : std::invoke_result_t<F&>{};
}

}  // namespace

// OFFalse keeps the search in this item, so an element with the same tag inside a nested sequence
// is not returned. The pointer refers to the element inside the item, which keeps ownership; it
// must not outlive the item.
DcmElement* find_element(DcmItem& item, const DcmTagKey& tag) {
  return unconverted_as_none([&]() -> DcmElement* {
    DcmElement* element = nullptr;
    if (item.findAndGetElement(tag, element, OFFalse).bad()) {
      return nullptr;
    }
    return element;
  });
}

namespace {

bool is_sequence(DcmElement& element) {
  return element.ident() == EVR_SQ;
}

// Compressed pixel data shows up in two shapes: as a pixel sequence, or as a Pixel Data element of
// undefined length. Native pixel data has a defined length and is not matched here.
bool is_encapsulated_pixel_data(DcmElement& element) {
  return element.ident() == EVR_pixelSQ ||
         (element.ident() == EVR_PixelData && element.getLengthField() == DCM_UndefinedLength);
}

// A plain value: neither a sequence nor encapsulated pixel data.
DcmElement* find_plain_element(DcmItem& item, const DcmTagKey& tag) {
  // The value readers start from this lookup, so none of them asks a sequence or a fragment list
  // for numbers or text. Null covers both an absent element and one of the wrong kind.
  DcmElement* element = find_element(item, tag);
  if (element == nullptr || is_sequence(*element) || is_encapsulated_pixel_data(*element)) {
    return nullptr;
  }
  return element;
}

// Only the two ends are stripped, and blanks between words stay. The result is a view into the
// caller's text, empty when there is nothing but blanks and NULs.
std::string_view trim_blanks_and_nuls(std::string_view text) {
  const auto is_trimmed = [](char c) { return c == ' ' || c == '\0'; };
  while (!text.empty() && is_trimmed(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_trimmed(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// ---------------------------------------------------------------------------------------------------------
// Character sets

// VRs whose bytes the Specific Character Set governs.
bool is_character_set_text(DcmEVR vr) {
  // `to_utf8` looks up a character set for these VRs alone. Non-ASCII bytes under any other VR are
  // treated as UTF-8 with possible errors.
  switch (vr) {
    case EVR_SH:
    case EVR_LO:
    case EVR_ST:
    case EVR_LT:
    case EVR_PN:
    case EVR_UC:
    case EVR_UT:
      return true;
    default:
      return false;
  }
}

// The characters at which ISO 2022 code extensions return to their initial state.
const char* code_extension_delimiters(DcmEVR vr) {
  // Person names also reset at the component and group separators, because each part starts in the
  // initial sets again. In the long text VRs a backslash is an ordinary character, so there only
  // line and page controls reset.
  switch (vr) {
    case EVR_PN:
      return "\\^=";
    case EVR_SH:
    case EVR_LO:
    case EVR_UC:
      return "\\";
    default:
      return "\r\n\t\f";
  }
}

bool is_plain_ascii(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // ESC counts as non-ASCII although it is below 0x80: ISO 2022 text such as ESC $ B followed by
    // two-byte characters may consist of 7-bit bytes alone and would otherwise pass unconverted.
    if (b >= 0x80 || b == 0x1B) {
      return false;
    }
  }
  return true;
}

const std::string replacement_character = "\xEF\xBF\xBD";

// The input is converted as a unit: an unavailable encoding, a failed conversion or an invalid
// result turns all of it into a single U+FFFD. `decode_code_extensions` therefore passes one run
// of Japanese characters at a time, which limits the loss to that run.
std::string convert_encoding(const char* from, std::string_view bytes) {
  OFCharacterEncoding encoding;
  OFString out;
  if (encoding.selectEncoding(from, "UTF-8").bad() ||
      encoding.convertString(bytes.data(), bytes.size(), out).bad()) {
    return replacement_character;
  }
  std::string text(out.c_str(), out.length());
  return is_valid_utf8(text) ? text : replacement_character;
}

// One value that the toolkit could not convert, decoded byte by byte under ISO 2022 code extensions. The
// Japanese sets (JIS X 0201 katakana, JIS X 0208, JIS X 0212) are re-encoded as EUC-JP, which the system
// converter knows; bytes of any other non-ASCII set become U+FFFD, one per run, and escape sequences vanish.
std::string decode_code_extensions(std::string_view value, const std::string& charset) {
  // The decoder keeps two pieces of state. `g0` says how bytes below 0x80 are read; for bytes from
  // 0x80 up it is enough to know whether G1 holds katakana, since nothing else there is decoded.
  enum class Set { ascii, jis_x0208, jis_x0212, unknown };
  const bool katakana_initially = charset.starts_with("ISO 2022 IR 13") || charset.starts_with("ISO_IR 13");
  Set g0 = Set::ascii;
  bool g1_katakana = katakana_initially;

  std::string out;
  std::string euc;
  bool replaced = false;
  // Japanese characters gather in `euc` so that a run is converted in one call. Whatever else is
  // appended to `out` must flush first, or it would land ahead of characters that precede it in
  // the value.
  const auto flush = [&] {
    if (!euc.empty()) {
      out += convert_encoding("EUC-JP", euc);
      euc.clear();
    }
  };
  const auto replace = [&] {
    flush();
    // `replaced` stays set until something decodes again, so five undecodable bytes in a row give
    // one U+FFFD, not five.
    if (!replaced) {
      out += replacement_character;
      replaced = true;
    }
  };
  const auto emit_ascii = [&](char c) {
    flush();
    out.push_back(c);
    replaced = false;
  };

  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto b = static_cast<unsigned char>(value[i]);
    if (b == 0x1B) {
      // ESC, intermediate bytes 0x20-0x2F, one final byte.
      std::size_t j = i + 1;
      // In ESC $ ( D the scan passes `$` and `(`, both in 0x20-0x2F, and stops with `j` on the
      // final byte `D`.
      while (j < value.size() && value[j] >= 0x20 && value[j] <= 0x2F) {
        ++j;
      }
      // The view leaves out ESC but takes in the final byte: for ESC $ B at `i` = 0, `j` is 2 and
      // the length 2 gives "$B". If the value ends before a final byte, the view holds just the
      // intermediate bytes that are there.
      const std::string_view sequence = value.substr(i + 1, j < value.size() ? j - i : j - i - 1);
      if (sequence == "(B" || sequence == "(J") {
        g0 = Set::ascii;
      } else if (sequence == "$B" || sequence == "$@") {
        g0 = Set::jis_x0208;
      } else if (sequence == "$(D") {
        g0 = Set::jis_x0212;
      } else if (sequence == ")I") {
        // The designations with `)` concern G1, so `g0` is left alone: bytes below 0x80 keep their
        // current meaning while those from 0xA1 to 0xDF change.
        g1_katakana = true;
      } else if (sequence.starts_with(")") || sequence.starts_with("$)")) {
        g1_katakana = false;
      } else {
        g0 = Set::unknown;
      }
      // `i` is left on the final byte and the loop's increment steps past it. For a truncated
      // sequence `i` becomes the size, which ends the loop.
      i = j < value.size() ? j : value.size();
      continue;
    }
    if (b == '^' || b == '=' || b == '\\' || b == '\r' || b == '\n' || b == '\t' || b == '\f') {
      // Delimiters return to the initial sets.
      g0 = Set::ascii;
      g1_katakana = katakana_initially;
      emit_ascii(static_cast<char>(b));
      continue;
    }
    if (b >= 0x80) {
      if (g1_katakana && b >= 0xA1 && b <= 0xDF) {
        // EUC-JP writes half-width katakana as 0x8E followed by the unchanged JIS X 0201 byte, so
        // 0xB1 becomes 8E B1.
        euc.push_back(static_cast<char>(0x8E));
        euc.push_back(static_cast<char>(b));
        replaced = false;
      } else {
        replace();
      }
      continue;
    }
    switch (g0) {
      case Set::ascii:
        // NUL is kept because it may be padding, which `read_trimmed_string` strips from the ends
        // later. Other control characters that are not delimiters are replaced.
        if (b >= 0x20 || b == 0) {
          emit_ascii(static_cast<char>(b));
        } else {
          replace();
        }
        break;
      case Set::jis_x0208:
      case Set::jis_x0212: {
        // A missing second byte is taken as 0, which fails the range check below. On failure only
        // the first byte is consumed, so the following one is examined afresh and an ESC there
        // still takes effect.
        const auto next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0;
        if (b < 0x21 || b > 0x7E || next < 0x21 || next > 0x7E) {
          replace();
          break;
        }
        if (g0 == Set::jis_x0212) {
          euc.push_back(static_cast<char>(0x8F));
        }
        // EUC-JP is the 7-bit code with the high bit set on both bytes: 30 21 becomes B0 A1. A JIS
        // X 0212 character carries the prefix 0x8F as well, which tells it apart from JIS X 0208.
        euc.push_back(static_cast<char>(b | 0x80));
        euc.push_back(static_cast<char>(next | 0x80));
        replaced = false;
        ++i;
        break;
      }
      case Set::unknown:
        replace();
        break;
    }
  }
  // A value may end in the middle of a Japanese run; without this flush its last characters would
  // be dropped.
  flush();
  return out;
}

// The raw Specific Character Set in effect for an element held by `holder`: the nearest enclosing data set
// or item that has one.
std::optional<std::string> character_set_of(DcmItem& holder) {
  // The walk goes up through the parents, passing over the sequences between items. An item's own
  // character set thus overrides that of the data set around it. The first one found ends the
  // search even when its value cannot be read; it then counts as an empty string.
  for (DcmObject* object = &holder; object != nullptr; object = object->getParent()) {
    const DcmEVR kind = object->ident();
    if (kind != EVR_item && kind != EVR_dataset && kind != EVR_dirRecord) {
      continue;
    }
    auto* item = static_cast<DcmItem*>(object);
    DcmElement* element = find_element(*item, DCM_SpecificCharacterSet);
    if (element != nullptr) {
      OFString value;
      if (element->getOFStringArray(value, OFFalse).good()) {
        return std::string(value.c_str(), value.length());
      }
      return std::string();
    }
  }
  return std::nullopt;
}

// None means that the set was refused, the bytes did not convert, or the result is not valid
// UTF-8. `to_utf8` answers each of these by trying a smaller piece or its own decoder, so this
// must not return partial text.
std::optional<std::string> convert_with(const std::string& charset, std::string_view bytes, DcmEVR vr) {
  DcmSpecificCharacterSet converter;
  if (converter.selectCharacterSet(OFString(charset.data(), charset.size())).bad()) {
    return std::nullopt;
  }
  OFString out;
  if (converter.convertString(bytes.data(), bytes.size(), out, code_extension_delimiters(vr)).bad()) {
    return std::nullopt;
  }
  std::string text(out.c_str(), out.length());
  if (!is_valid_utf8(text)) {
    return std::nullopt;
  }
  return text;
}

// The cheap cases come first: plain ASCII needs neither the parent walk nor a converter. A missing
// character set and an unreadable one are both passed on as an empty string.
std::string to_utf8(DcmItem& holder, DcmEVR vr, std::string_view bytes) {
  if (is_plain_ascii(bytes)) {
    return std::string(bytes);
  }
  if (!is_character_set_text(vr)) {
    return lossy_utf8(bytes);
  }
  const std::string charset = character_set_of(holder).value_or(std::string());
  // The bytes are declared as UTF-8 already, so there is nothing to convert and only invalid
  // sequences need replacing.
  if (charset == "ISO_IR 192") {
    return lossy_utf8(bytes);
  }
  if (auto whole = convert_with(charset, bytes, vr)) {
    return *std::move(whole);
  }
  // Value by value; what the toolkit still cannot convert is decoded here.
  std::string out;
  std::size_t start = 0;
  for (;;) {
    // Each round takes one value and puts its separator back afterwards. A trailing backslash
    // leads to a last, empty value, so the number of separators in the output matches the input.
    const std::size_t end = bytes.find('\\', start);
    const std::string_view value =
        bytes.substr(start, end == std::string_view::npos ? bytes.npos : end - start);
    if (auto converted = convert_with(charset, value, vr)) {
      out += *converted;
    } else {
      out += decode_code_extensions(value, charset);
    }
    if (end == std::string_view::npos) {
      break;
    }
    out.push_back('\\');
    start = end + 1;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Numbers

std::optional<std::int64_t> parse_decimal_integer(std::string_view text) {
  text = trim_blanks_and_nuls(text);
  // `from_chars` takes a minus sign but no plus, so one leading plus is removed: "+5" gives 5. A
  // doubled sign such as "+-5" keeps its plus and is rejected below.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be consumed: "12a" and "3.0" give none rather than 12 and 3, and a
  // number outside 64 bits reports an error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// Unlike the integer parser this takes fractions and exponents, so "1.5e3" is 1500. `from_chars`
// also accepts "inf" and "nan"; `read_f64_values` sorts those out.
std::optional<double> parse_real(std::string_view text) {
  text = trim_blanks_and_nuls(text);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

bool is_string_vr(DcmElement& element) {
  return element.isaString() != OFFalse;
}

// Value `index` of a text element, as the toolkit holds it; none for a binary VR.
std::optional<std::string> string_value(DcmElement& element, unsigned long index) {
  // This check lets `integer_value` and `real_value` fall through to text for any VR they do not
  // list: a binary one ends here as none instead of being parsed from a printed form.
  if (!is_string_vr(element)) {
    return std::nullopt;
  }
  OFString text;
  if (element.getOFString(text, index, OFTrue).bad()) {
    return std::nullopt;
  }
  return std::string(text.c_str(), text.length());
}

// Value `index` as an integer, by the element's VR.
std::optional<std::int64_t> integer_value(DcmElement& element, unsigned long index) {
  switch (element.ident()) {
    case EVR_US:
    // The undecided US or SS type is read as unsigned here. A caller that knows the pixels are
    // signed goes through `read_pixel_value_element` instead.
    case EVR_xs: {
      Uint16 v = 0;
      return element.getUint16(v, index).good() ? std::optional<std::int64_t>(v) : std::nullopt;
    }
    case EVR_SS: {
      Sint16 v = 0;
      return element.getSint16(v, index).good() ? std::optional<std::int64_t>(v) : std::nullopt;
    }
    case EVR_UL:
    case EVR_up: {
      Uint32 v = 0;
      return element.getUint32(v, index).good() ? std::optional<std::int64_t>(v) : std::nullopt;
    }
    case EVR_SL: {
      Sint32 v = 0;
      return element.getSint32(v, index).good() ? std::optional<std::int64_t>(v) : std::nullopt;
    }
    case EVR_SV: {
      Sint64 v = 0;
      return element.getSint64(v, index).good() ? std::optional<std::int64_t>(v) : std::nullopt;
    }
    case EVR_UV: {
      Uint64 v = 0;
      if (element.getUint64(v, index).bad()) {
        return std::nullopt;
      }
      // Unsigned values above the signed 64-bit maximum give none instead of wrapping to a
      // negative number.
      return checked_cast<std::int64_t>(v);
    }
    default:
      break;
  }
  // Text VRs must hold a whole number, so a decimal string "2.5" yields none, not 2.
  const auto text = string_value(element, index);
  return text ? parse_decimal_integer(*text) : std::nullopt;
}

// Value `index` as a real number, by the element's VR.
std::optional<double> real_value(DcmElement& element, unsigned long index) {
  switch (element.ident()) {
    case EVR_FD:
    case EVR_OD: {
      Float64 v = 0;
      return element.getFloat64(v, index).good() ? std::optional<double>(v) : std::nullopt;
    }
    case EVR_FL:
    case EVR_OF: {
      Float32 v = 0;
      return element.getFloat32(v, index).good() ? std::optional<double>(v) : std::nullopt;
    }
    case EVR_US:
    case EVR_xs:
    case EVR_SS:
    case EVR_UL:
    case EVR_up:
    case EVR_SL:
    case EVR_SV:
    case EVR_UV: {
      // Integer VRs reuse the integer reader and so share its limits. Magnitudes beyond 2^53 may
      // be rounded when they become a double.
      const auto v = integer_value(element, index);
      return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
    }
    default:
      break;
  }
  const auto text = string_value(element, index);
  return text ? parse_real(*text) : std::nullopt;
}

// The element's values as text: binary reals in their shortest form, everything else as the toolkit
// writes it.
std::optional<std::string> element_text(DcmElement& element) {
  const DcmEVR vr = element.ident();
  if (vr == EVR_FD || vr == EVR_FL || vr == EVR_OD || vr == EVR_OF) {
    std::string out;
    const unsigned long count = element.getVM();
    for (unsigned long i = 0; i < count; ++i) {
      const auto v = real_value(element, i);
      if (!v) {
        return std::nullopt;
      }
      if (i > 0) {
        out.push_back('\\');
      }
      // Narrowing back to float matters for the shortest form: a stored single-precision 0.1
      // prints as "0.1", while the widened double would print as 0.10000000149011612.
      out += vr == EVR_FL || vr == EVR_OF ? fmt::format("{}", static_cast<float>(*v)) : fmt::format("{}", *v);
    }
    return out;
  }
  OFString text;
  if (element.getOFStringArray(text, OFFalse).bad()) {
    return std::nullopt;
  }
  return std::string(text.c_str(), text.length());
}

}  // namespace

DcmItem* find_functional_group_element(DcmItem& top, DcmItem* shared, DcmItem* per_frame,
                                       const DcmTagKey& macro, const DcmTagKey& element) {
  // The per-frame item is asked first so that a frame's own value wins over the shared one. A
  // group whose macro item lacks `element` does not end the search; the next place is tried. The
  // result is the holder, from which the caller still reads the value.
  for (DcmItem* group : {per_frame, shared}) {
    if (group == nullptr) {
      continue;
    }
    if (DcmItem* item = first_sequence_item(*group, macro); item != nullptr && item->tagExists(element)) {
      return item;
    }
  }
  return top.tagExists(element) ? &top : nullptr;
}

std::optional<std::string> read_trimmed_string(DcmItem& item, const DcmTagKey& tag) {
  return unconverted_as_none([&]() -> std::optional<std::string> {
    DcmElement* element = find_plain_element(item, tag);
    if (element == nullptr) {
      return std::nullopt;
    }
    const auto raw = element_text(*element);
    if (!raw) {
      return std::nullopt;
    }
    // Conversion runs before trimming and takes `item` as the starting point for the character set
    // lookup. `trimmed` is a view into this local text, hence the copy on return.
    const std::string text = to_utf8(item, element->ident(), *raw);
    const std::string_view trimmed = trim_blanks_and_nuls(text);
    if (trimmed.empty()) {
      return std::nullopt;
    }
    return std::string(trimmed);
  });
}

std::optional<std::int32_t> read_int_element(DcmItem& item, const DcmTagKey& tag) {
  return unconverted_as_none([&]() -> std::optional<std::int32_t> {
    DcmElement* element = find_plain_element(item, tag);
    if (element == nullptr || element->getVM() == 0) {
      return std::nullopt;
    }
    const auto value = integer_value(*element, 0);
    // A value outside the 32-bit range gives none: an unsigned 3000000000 is not wrapped. Further
    // values of the element are ignored.
    return value ? checked_cast<std::int32_t>(*value) : std::nullopt;
  });
}

std::optional<std::int32_t> read_pixel_value_element(DcmItem& item, const DcmTagKey& tag,
                                                     bool signed_pixels) {
  return unconverted_as_none([&]() -> std::optional<std::int32_t> {
    DcmElement* element = find_plain_element(item, tag);
    // The same 16 bits are reinterpreted, so a stored 0xF830, which is 63536 unsigned, becomes
    // -2000. VRs with a sign of their own, and texts, go to `read_int_element` unchanged.
    if (signed_pixels && element != nullptr && (element->ident() == EVR_US || element->ident() == EVR_xs)) {
      Uint16 v = 0;
      if (element->getVM() == 0 || element->getUint16(v, 0).bad()) {
        return std::nullopt;
      }
      return static_cast<std::int16_t>(v);
    }
    return read_int_element(item, tag);
  });
}

std::optional<std::vector<std::int32_t>> read_int_values(DcmItem& item, const DcmTagKey& tag) {
  return unconverted_as_none([&]() -> std::optional<std::vector<std::int32_t>> {
    DcmElement* element = find_plain_element(item, tag);
    if (element == nullptr || element->getVM() == 0) {
      return std::nullopt;
    }
    std::vector<std::int32_t> values;
    const unsigned long count = element->getVM();
    for (unsigned long i = 0; i < count; ++i) {
      const auto v = integer_value(*element, i);
      const auto fits = v ? checked_cast<std::int32_t>(*v) : std::nullopt;
      // One bad value rejects the list; skipping it would shift the later values to wrong
      // positions.
      if (!fits) {
        return std::nullopt;
      }
      values.push_back(*fits);
    }
    return values;
  });
}

std::optional<std::vector<double>> read_f64_values(DcmItem& item, const DcmTagKey& tag) {
  return unconverted_as_none([&]() -> std::optional<std::vector<double>> {
    DcmElement* element = find_plain_element(item, tag);
    if (element == nullptr || element->getVM() == 0) {
      return std::nullopt;
    }
    std::vector<double> values;
    const unsigned long count = element->getVM();
    for (unsigned long i = 0; i < count; ++i) {
      const auto v = real_value(*element, i);
      // Infinities and NaNs can come from binary reals as well as from texts, so the check sits
      // here, where both meet.
      if (!v || !std::isfinite(*v)) {
        return std::nullopt;
      }
      values.push_back(*v);
    }
    return values;
  });
}

namespace {

template <std::size_t N>
std::optional<std::array<double, N>> read_f64_exactly(DcmItem& item, const DcmTagKey& tag) {
  const auto values = read_f64_values(item, tag);
  // A longer list is not cut down and a shorter one is not padded: a triple read from two or four
  // values is none.
  if (!values || values->size() != N) {
    return std::nullopt;
  }
  std::array<double, N> out{};
  std::copy(values->begin(), values->end(), out.begin());
  return out;
}

}  // namespace

std::optional<double> read_f64_single(DcmItem& item, const DcmTagKey& tag) {
  const auto value = read_f64_exactly<1>(item, tag);
  return value ? std::optional<double>((*value)[0]) : std::nullopt;
}

std::optional<std::array<double, 2>> read_f64_pair(DcmItem& item, const DcmTagKey& tag) {
  return read_f64_exactly<2>(item, tag);
}

std::optional<std::array<double, 3>> read_f64_triple(DcmItem& item, const DcmTagKey& tag) {
  return read_f64_exactly<3>(item, tag);
}

DcmItem* first_sequence_item(DcmItem& item, const DcmTagKey& tag) {
  const auto items = sequence_items(item, tag);
  return items.empty() ? nullptr : items.front();
}

std::vector<DcmItem*> sequence_items(DcmItem& item, const DcmTagKey& tag) {
  return unconverted_as_none([&]() -> std::vector<DcmItem*> {
    std::vector<DcmItem*> items;
    DcmElement* element = find_element(item, tag);
    // The type must be checked before the static cast below, which does no check of its own.
    if (element == nullptr || !is_sequence(*element)) {
      return items;
    }
    auto* sequence = static_cast<DcmSequenceOfItems*>(element);
    const unsigned long count = sequence->card();
    items.reserve(count);
    for (unsigned long i = 0; i < count; ++i) {
      // Null entries are left out, so callers may dereference each pointer they get.
      if (DcmItem* entry = sequence->getItem(i); entry != nullptr) {
        items.push_back(entry);
      }
    }
    return items;
  });
}

std::vector<std::optional<DcmTagKey>> read_dimension_pointers(std::span<DcmItem* const> items) {
  return unconverted_as_none([&]() -> std::vector<std::optional<DcmTagKey>> {
    std::vector<std::optional<DcmTagKey>> pointers;
    pointers.reserve(items.size());
    for (DcmItem* item : items) {
      std::optional<DcmTagKey> pointer;
      DcmElement* element = item != nullptr ? find_plain_element(*item, DCM_DimensionIndexPointer) : nullptr;
      // Only an AT element may be cast to `DcmAttributeTag` below, so the VR is tested first.
      if (element != nullptr && element->ident() == EVR_AT && element->getVM() > 0) {
        DcmTagKey key;
        if (static_cast<DcmAttributeTag*>(element)->getTagVal(key, 0).good()) {
          pointer = key;
        }
      }
      // An entry is added even for a null item or an unreadable pointer, which keeps entry i
      // matched to item i. A toolkit exception, however, empties the whole result.
      pointers.push_back(pointer);
    }
    return pointers;
  });
}

}  // namespace corvane::dicom
