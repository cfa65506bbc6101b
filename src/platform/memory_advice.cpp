// Huge-page advice through madvise; the whole pages inside the block are advised, failures are ignored.
// Transparent huge pages in "madvise" mode (a common default) back only advised memory.
#include "platform/memory_advice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace corvane::platform {

void advise_huge_pages(const void* data, std::size_t bytes) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (data == nullptr || page <= 0) {
    return;
  }
  const auto page_size = static_cast<std::uintptr_t>(page);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  if (bytes > UINTPTR_MAX - start) {
    return;
  }
  const std::uintptr_t first = (start + page_size - 1) / page_size * page_size;
  const std::uintptr_t last = (start + bytes) / page_size * page_size;
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace corvane::platform
