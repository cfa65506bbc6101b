// Display, debug form and the per-thread language byte of bilingual texts.
// Selection happens at display time, so a text made on one thread reads right on another.
#include "localized_text.h"

namespace corvane {

std::uint8_t& language_flag() {
  thread_local std::uint8_t flag = 0;
  return flag;
}

std::string_view LocalizedText::display() const {
  return display_in(language_flag());
}

std::string_view LocalizedText::display_in(std::uint8_t language) const {
  if (const auto* verbatim = std::get_if<Verbatim>(&value_)) {
    return verbatim->text;
  }
  const auto& localized = std::get<Localized>(value_);
  return (language & 1) ? std::string_view(localized.english) : std::string_view(localized.chinese);
}

namespace {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string LocalizedText::debug() const {
  if (const auto* verbatim = std::get_if<Verbatim>(&value_)) {
    return "Verbatim(" + quoted(verbatim->text) + ")";
  }
  const auto& localized = std::get<Localized>(value_);
  return "Localized(" + quoted(localized.chinese) + ", " + quoted(localized.english) + ")";
}

}  // namespace corvane
