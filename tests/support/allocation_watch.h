// The largest single allocation since the last reset, seen through the sanitizer runtime's allocation hooks;
// tests use it to show that a reader commits no memory for a size it has not checked.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header is not installed with this compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace corvane::testing {

class AllocationWatch {
 public:
  static void install() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free) != 0;
    (void)installed;
#endif
  }
  static void reset() {
    largest_ = 0;
  }
  static std::size_t largest() {
    return largest_;
  }

 private:
  static void on_malloc(const volatile void*, std::size_t size) {
    std::size_t seen = largest_.load();
    while (seen < size && !largest_.compare_exchange_weak(seen, size)) {
    }
  }
  static void on_free(const volatile void*) {}
  static inline std::atomic<std::size_t> largest_{0};
};

}  // namespace corvane::testing
