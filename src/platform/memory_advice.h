// Hints to the operating system about large memory blocks the program is about to fill.
// A hint that the system does not take changes nothing but speed.
#pragma once

#include <cstddef>

namespace corvane::platform {

// Asks for the block to be backed by huge pages where the system offers them, so filling a volume of
// hundreds of megabytes costs a few thousand page faults instead of a few hundred thousand.
void advise_huge_pages(const void* data, std::size_t bytes);

}  // namespace corvane::platform
