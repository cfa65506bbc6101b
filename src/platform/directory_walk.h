// A depth-first directory walk in name order: a directory before its contents, symbolic links followed with
// loop detection, and unreadable entries reported as errors without stopping the walk.
#pragma once

#include <filesystem>
#include <functional>

#include "error.h"

namespace corvane::platform {

struct WalkEntry {
  enum class Kind { Directory, File, Other };
  std::filesystem::path path;
  // The type once links are followed; Other is anything that is neither a directory nor a regular file.
  Kind kind = Kind::Other;
};

// Receives each entry or walker error in walk order; returning false ends the walk.
using WalkVisitor = std::function<bool(Result<WalkEntry>&&)>;

// Walks `root` (followed when it is a link). Each directory's entries are sorted by the UTF-8 form of their
// name, byte by byte; a directory is listed whole and closed before its contents are visited, so at most one
// directory handle is open at a time.
void walk_directory(const std::filesystem::path& root, const WalkVisitor& visit);

}  // namespace corvane::platform
