// A user-visible text in Simplified Chinese and English, shown in the language of the calling thread.
// The per-thread language byte lives here too.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

namespace corvane {

// The calling thread's language byte: bit 0 clear selects Chinese, set selects English. Starts at 0.
std::uint8_t& language_flag();

class LocalizedText {
 public:
  struct Verbatim {
    std::string text;
    auto operator<=>(const Verbatim&) const = default;
  };
  struct Localized {
    std::string chinese;
    std::string english;
    auto operator<=>(const Localized&) const = default;
  };

  static LocalizedText verbatim(std::string text) { return LocalizedText(Verbatim{std::move(text)}); }
  static LocalizedText localized(std::string chinese, std::string english) {
    return LocalizedText(Localized{std::move(chinese), std::move(english)});
  }

  bool is_verbatim() const { return std::holds_alternative<Verbatim>(value_); }
  const std::variant<Verbatim, Localized>& value() const { return value_; }

  // The text for the calling thread's language.
  std::string_view display() const;
  // The text for an explicit language (0 Chinese, 1 English; only bit 0 counts).
  std::string_view display_in(std::uint8_t language) const;
  // Diagnostic form: Verbatim("a") or Localized("中", "en").
  std::string debug() const;

  auto operator<=>(const LocalizedText&) const = default;
  bool operator==(const LocalizedText&) const = default;

 private:
  explicit LocalizedText(std::variant<Verbatim, Localized> value) : value_(std::move(value)) {}
  std::variant<Verbatim, Localized> value_;
};

// A Localized text whose two templates are filled with the same arguments ("{}" placeholders).
template <typename... Args>
LocalizedText localized_format(std::string_view chinese, std::string_view english, const Args&... args) {
  return LocalizedText::localized(fmt::format(fmt::runtime(chinese), args...),
                                  fmt::format(fmt::runtime(english), args...));
}

// Sets the calling thread's language byte for its lifetime and restores the old value afterwards.
class LanguageScope {
 public:
  explicit LanguageScope(std::uint8_t language) : saved_(language_flag()) { language_flag() = language; }
  ~LanguageScope() { language_flag() = saved_; }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  std::uint8_t saved_;
};

// One text of a fixed pair, for widgets that draw in the application's language: the English text when
// `english`, else the Chinese one.
constexpr std::string_view pick(bool english, std::string_view chinese, std::string_view english_text) {
  return english ? english_text : chinese;
}

// The language number of `LocalizedText::display_in` for an English flag: 1 English, 0 Chinese.
constexpr std::uint8_t language(bool english) {
  return english ? 1 : 0;
}

}  // namespace corvane

template <>
struct fmt::formatter<corvane::LocalizedText> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const corvane::LocalizedText& text, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(text.display(), ctx);
  }
};
