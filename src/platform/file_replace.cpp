// Whole-file replacement by a temporary file beside the target and rename(2), which swaps the name in one
// step on the same file system.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/file_reader.h"

namespace corvane::platform {

namespace {

// Writes the new content to a uniquely named sibling of the target, syncs and closes it, and only
// then renames it over the target. Once the sibling exists, the first failure is kept, skips the
// rename and leads to the unlink.
std::unexpected<Error> system_failure(int error_number) {
  return fail(Error::plain(system_message(error_number)));
}

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return system_failure(errno);
    }
    // write may take fewer bytes than asked: after 4096 of 10000, the loop goes on with the
    // remaining 5904.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) {
    return system_failure(errno);
  }
  return {};
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& target, std::string_view content) {
  std::string temporary = target.string() + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return system_failure(errno);
  }
  auto written = write_all(fd, content);
  // Closed after a failed write too, so the descriptor does not leak; a close error counts only
  // when no earlier one is held.
  const int close_result = ::close(fd);
  if (written && close_result != 0) {
    written = system_failure(errno);
  }
  if (written && std::rename(temporary.c_str(), target.c_str()) != 0) {
    written = system_failure(errno);
  }
  if (!written) {
    ::unlink(temporary.c_str());
  }
  return written;
}

}  // namespace corvane::platform
