// The error value of the whole viewer: an outer message over a chain of causes, shown short, long or in debug
// form; plus the freezing of an error into a bilingual text and the cancellation test of long reads.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "localized_text.h"

namespace corvane {

class Error {
 public:
  // A new error whose only message is `message`.
  explicit Error(LocalizedText message) { chain_.push_back(std::move(message)); }
  // A library's or the platform's own error text, shown as it is.
  static Error plain(std::string text) { return Error(LocalizedText::verbatim(std::move(text))); }

  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  // This error as the first cause beneath a new outer message.
  Error context(LocalizedText outer) &&;

  // The outermost message, then each cause from the nearest to the deepest.
  std::span<const LocalizedText> chain() const { return chain_; }
  const LocalizedText& message() const { return chain_.front(); }

  // Outermost message only.
  std::string short_form() const;
  // Every message, outermost first, joined by ": ".
  std::string long_form() const;
  // Outermost message, then "Caused by:" and the causes, numbered when there are two or more.
  std::string debug_form() const;

 private:
  Error() = default;
  std::vector<LocalizedText> chain_;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(LocalizedText message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}

template <typename... Args>
Error localized_error(std::string_view chinese, std::string_view english, const Args&... args) {
  return Error(localized_format(chinese, english, args...));
}

// Passes a success through; puts `outer` over a failure.
template <typename T>
Result<T> with_context(Result<T>&& result, LocalizedText outer) {
  if (result) {
    return std::move(result);
  }
  return std::unexpected(std::move(result.error()).context(std::move(outer)));
}

// The long form rendered in Chinese and in English; the thread's language byte is restored.
LocalizedText format_bilingual(const Error& error);
// "{name}: {long form}" in Chinese and in English.
LocalizedText format_bilingual_with_name(const Error& error, std::string_view name);

// Asked before each unit of a long read; true means stop.
using CancelCheck = std::function<bool()>;
// "读取已取消" / "Read canceled".
Error cancelled_error();
// The check of reads that are never cancelled (the inspection report).
inline bool never_cancel() {
  return false;
}

}  // namespace corvane

// "{}" is the short form, "{:#}" the long form.
template <>
struct fmt::formatter<corvane::Error> {
  bool alternate = false;
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '#') {
      alternate = true;
      ++it;
    }
    if (it != ctx.end() && *it != '}') {
      throw fmt::format_error("invalid format for Error");
    }
    return it;
  }
  template <typename Context>
  auto format(const corvane::Error& error, Context& ctx) const {
    const std::string text = alternate ? error.long_form() : error.short_form();
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};
