// The EXIF rows of a picture: nine fields of IFD0 and the Exif directory, each written in its own form.
// A field stored with another type than expected is written in the general form of its type.
#include <variant>

#include "codecs/exif.h"
#include "number_text.h"
#include "raster/raster.h"

namespace corvane::raster {

namespace {

using codecs::ExifDirectory;
using codecs::ExifValue;

// Tells the first item by `out` still being empty, which works because the formats used here give
// some text for each item. An empty list gives an empty string.
template <typename Items, typename Format>
std::string joined(const Items& items, Format format) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) {
      out += ", ";
    }
    out += format(item);
  }
  return out;
}

// The result is printable ASCII whatever the input: quotes and backslashes get a backslash, other
// bytes outside 0x20 to 0x7E become hexadecimal escapes. The UTF-8 bytes C3 A9 come out as
// \xc3\xa9.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xE9 would be negative; the cast keeps the range test
    // and the two hexadecimal digits right.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20 || byte > 0x7E) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Both parts are converted before dividing, so 28/10 gives 2.8 and not 2. A zero denominator goes
// through floating-point division, giving infinity or NaN, and not through an integer division by
// zero.
double quotient(const auto& rational) {
  return static_cast<double>(rational.numerator) / static_cast<double>(rational.denominator);
}

// Any value in the general form of its type: quoted strings, decimal integers, n/d rationals, reals, and
// undefined bytes in hexadecimal.
std::string general_text(const ExifValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, codecs::ExifAscii>) {
          return joined(v.strings, quoted_text);
        } else if constexpr (std::is_same_v<T, codecs::ExifRationals> ||
                             std::is_same_v<T, codecs::ExifSignedRationals>) {
          return joined(v.values,
                        [](const auto& r) { return fmt::format("{}/{}", r.numerator, r.denominator); });
        } else if constexpr (std::is_same_v<T, codecs::ExifReals>) {
          return joined(v.values, format_real);
        } else if constexpr (std::is_same_v<T, codecs::ExifBytes>) {
          std::string out = "0x";
          for (const std::uint8_t b : v.values) {
            out += fmt::format("{:02x}", b);
          }
          return out;
        } else {
          // Takes every alternative not named above, so a type added to the variant lands here and
          // must have a `values` list that fmt can print.
          return joined(v.values, [](auto n) { return fmt::format("{}", n); });
        }
      },
      value);
}

// Calls `each` on every rational of a RATIONAL or SRATIONAL value; false for other types.
template <typename Each>
bool for_rationals(const ExifValue& value, std::string& out, Each each) {
  // `out` is written only when the result is true, so callers can fall back to general_text on
  // false. An empty list still counts as a match and leaves `out` empty. The signed and unsigned
  // rationals are different types, hence the generic lambdas passed as `each`.
  if (const auto* r = std::get_if<codecs::ExifRationals>(&value)) {
    out = joined(r->values, each);
    return true;
  }
  if (const auto* s = std::get_if<codecs::ExifSignedRationals>(&value)) {
    out = joined(s->values, each);
    return true;
  }
  return false;
}

// Compares characters directly, so the locale plays no part. Empty text would pass, but
// exif_date_time hands over only parts of two or four characters.
bool is_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY:MM:DD HH:MM:SS" as "YYYY-MM-DD HH:MM:SS"; none for any other string.
std::optional<std::string> exif_date_time(std::string_view s) {
  // The length test has to come first, as it keeps the indexes up to 16 and the substrings below
  // in range. Characters after the nineteenth are ignored, and only digits are checked, not
  // calendar ranges: month 13 passes.
  if (s.size() < 19 || s[4] != ':' || s[7] != ':' || s[10] != ' ' || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  const std::string_view parts[] = {s.substr(0, 4),  s.substr(5, 2),  s.substr(8, 2),
                                    s.substr(11, 2), s.substr(14, 2), s.substr(17, 2)};
  for (const std::string_view part : parts) {
    if (!is_digits(part)) {
      return std::nullopt;
    }
  }
  return fmt::format("{}-{}-{} {}:{}:{}", parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

// Each string is judged by itself: "2021:05:03 10:20:30" becomes 2021-05-03 10:20:30, while a
// blank or malformed date is shown quoted, as stored.
std::string date_text(const ExifValue& value) {
  const auto* ascii = std::get_if<codecs::ExifAscii>(&value);
  if (!ascii) {
    return general_text(value);
  }
  return joined(ascii->strings,
                [](const std::string& s) { return exif_date_time(s).value_or(quoted_text(s)); });
}

std::string orientation_phrase(std::uint32_t v) {
  static constexpr std::string_view kPhrases[] = {
      "row 0 at top and column 0 at left",     "row 0 at top and column 0 at right",
      "row 0 at bottom and column 0 at right", "row 0 at bottom and column 0 at left",
      "row 0 at left and column 0 at top",     "row 0 at right and column 0 at top",
      "row 0 at right and column 0 at bottom", "row 0 at left and column 0 at bottom",
  };
  // The stored values start at 1 and the array at 0, so 6 picks entry 5, "row 0 at right and
  // column 0 at top". The test keeps 0 and values above 8 from indexing outside the array.
  if (v >= 1 && v <= 8) {
    return std::string(kPhrases[v - 1]);
  }
  return fmt::format("[reserved orientation {}]", v);
}

std::string orientation_text(const ExifValue& value) {
  const auto* numbers = std::get_if<codecs::ExifUnsigned>(&value);
  return numbers ? joined(numbers->values, orientation_phrase) : general_text(value);
}

std::string exposure_text(const ExifValue& value) {
  std::string out;
  const bool rational = for_rationals(value, out, [](const auto& r) {
    // Times under a second are shown as a reciprocal: 10/1250 becomes "1/" and 125, while 3/2 is
    // written as 1.5. Requiring a numerator above zero keeps zero out of the divisor and sends
    // negative values to the plain quotient.
    if (0 < r.numerator && r.numerator < r.denominator) {
      return "1/" + format_real(static_cast<double>(r.denominator) / static_cast<double>(r.numerator));
    }
    return format_real(quotient(r));
  });
  // The unit is added to the fallback text as well, so a value of another type also ends in " s".
  return (rational ? out : general_text(value)) + " s";
}

std::string quotients_text(const ExifValue& value) {
  std::string out;
  return for_rationals(value, out, [](const auto& r) { return format_real(quotient(r)); })
             ? out
             : general_text(value);
}

}  // namespace

void exif_rows(std::vector<MetadataRow>& rows, std::span<const std::uint8_t> block) {
  const auto exif = codecs::parse_exif(block);
  if (!exif) {
    return;
  }
  struct Field {
    std::string_view zh;
    std::string_view en;
    std::uint16_t tag;
    ExifDirectory directory;
    // A plain function pointer keeps the table constexpr; the lambdas below convert to it because
    // they capture nothing.
    std::string (*text)(const ExifValue&);
  };
  // The order here is the order of the rows. A tag is looked up only in the directory named beside
  // it, so both must be right for a field to be found.
  static constexpr Field kFields[] = {
      {"设备厂商", "Make", 0x010F, ExifDirectory::Primary, general_text},
      {"设备型号", "Model", 0x0110, ExifDirectory::Primary, general_text},
      {"拍摄时间", "Date taken", 0x9003, ExifDirectory::Exif, date_text},
      {"EXIF 方向", "EXIF orientation", 0x0112, ExifDirectory::Primary, orientation_text},
      {"曝光时间", "Exposure", 0x829A, ExifDirectory::Exif, exposure_text},
      {"光圈", "Aperture", 0x829D, ExifDirectory::Exif,
       [](const ExifValue& v) { return "f/" + quotients_text(v); }},
      {"感光度", "ISO", 0x8827, ExifDirectory::Exif, general_text},
      {"焦距", "Focal length", 0x920A, ExifDirectory::Exif,
       [](const ExifValue& v) { return quotients_text(v) + " mm"; }},
      {"软件", "Software", 0x0131, ExifDirectory::Primary, general_text},
  };
  // A field the block lacks adds no row. The pointer comes from `exif`, which stays alive for the
  // whole loop.
  for (const Field& field : kFields) {
    if (const ExifValue* value = exif->find(field.directory, field.tag)) {
      push_metadata_row(rows, field.zh, field.en, field.text(*value));
    }
  }
}

}  // namespace corvane::raster
