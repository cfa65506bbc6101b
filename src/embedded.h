// Access to assets embedded at build time (cmake/embed.cmake): `CORVANE_EMBEDDED(name)` declares the bytes
// of one asset and `CORVANE_EMBEDDED_BYTES(name)` gives them as a span (without the trailing NUL the build
// adds).
#pragma once

#include <cstddef>
#include <span>

#define CORVANE_EMBEDDED(name)           \
  extern "C" const unsigned char name[]; \
  extern "C" const unsigned long long name##_size

#define CORVANE_EMBEDDED_BYTES(name) \
  std::span<const unsigned char>(name, static_cast<std::size_t>(name##_size))
