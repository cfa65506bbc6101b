// Walking a UTF-8 text by code points (a malformed tail ends the walk).
#pragma once

#include <cstddef>
#include <string_view>

#include <imgui_internal.h>

namespace corvane::ui {

// Calls `f(code point, byte offset just past it)` for each code point of `text`.
template <typename F>
void for_each_codepoint(std::string_view text, F&& f) {
  const char* begin = text.data();
  const char* p = begin;
  const char* end = begin + text.size();
  while (p < end) {
    unsigned int c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      ++p;
    } else {
      const int n = ImTextCharFromUtf8(&c, p, end);
      if (n <= 0) {
        return;
      }
      p += n;
    }
    f(static_cast<char32_t>(c), static_cast<std::size_t>(p - begin));
  }
}

}  // namespace corvane::ui
