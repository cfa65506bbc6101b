// Forms of an error chain and the freezing of errors into stored bilingual texts.
// The language of an error is chosen when it is shown, never when it is made.
#include "error.h"

namespace corvane {

// Wraps, renders and freezes error chains, which are kept outermost message first. Wrapping
// consumes the old error and moves its messages behind the new one. The text forms ask each
// message for its display text as they run, so the bilingual functions can render one chain twice,
// under language 0 and then 1, and store both results.
Error Error::context(LocalizedText outer) && {
  Error wrapped;
  wrapped.chain_.reserve(chain_.size() + 1);
  wrapped.chain_.push_back(std::move(outer));
  for (auto& message : chain_) {
    wrapped.chain_.push_back(std::move(message));
  }
  // Leaves the source without messages, so `message()`, `short_form()` and `debug_form()` must not
  // be called on it afterwards.
  chain_.clear();
  return wrapped;
}

std::string Error::short_form() const {
  return std::string(message().display());
}

std::string Error::long_form() const {
  std::string out;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (i > 0) {
      out += ": ";
    }
    out += chain_[i].display();
  }
  return out;
}

namespace {

// Appends `text`, indenting every line after the first by `indent` blanks.
void append_indented(std::string& out, std::string_view text, std::size_t indent) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    out += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) {
      return;
    }
    out += '\n';
    out.append(indent, ' ');
    // With indent 4, "a\nb" becomes "a", a line end, four blanks and "b".
    start = end + 1;
  }
}

}  // namespace

std::string Error::debug_form() const {
  std::string out(message().display());
  if (chain_.size() < 2) {
    return out;
  }
  out += "\n\nCaused by:";
  // The chain counts the outer message too, so more than 2 means at least two causes.
  const bool numbered = chain_.size() > 2;
  for (std::size_t i = 1; i < chain_.size(); ++i) {
    out += '\n';
    if (numbered) {
      // Numbers start at 0; five columns plus ": " make 7, the indent that aligns continuation
      // lines.
      out += fmt::format("{:>5}: ", i - 1);
      append_indented(out, chain_[i].display(), 7);
    } else {
      out += "    ";
      append_indented(out, chain_[i].display(), 4);
    }
  }
  return out;
}

LocalizedText format_bilingual(const Error& error) {
  std::string chinese;
  std::string english;
  {
    // Each scope closes with its block, before the other language is set.
    LanguageScope scope(0);
    chinese = error.long_form();
  }
  {
    LanguageScope scope(1);
    english = error.long_form();
  }
  return LocalizedText::localized(std::move(chinese), std::move(english));
}

LocalizedText format_bilingual_with_name(const Error& error, std::string_view name) {
  std::string chinese;
  std::string english;
  {
    LanguageScope scope(0);
    chinese = fmt::format("{}: {}", name, error.long_form());
  }
  {
    LanguageScope scope(1);
    english = fmt::format("{}: {}", name, error.long_form());
  }
  return LocalizedText::localized(std::move(chinese), std::move(english));
}

Error cancelled_error() {
  return Error(LocalizedText::localized("读取已取消", "Read canceled"));
}

}  // namespace corvane
