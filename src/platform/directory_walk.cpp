// The directory walk over std::filesystem. Loops of links are found by the device and inode of the
// directories on the way down; entries that vanish or cannot be read become error entries.
#include "platform/directory_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "paths.h"

namespace corvane::platform {

namespace {

namespace fs = std::filesystem;

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

Error walk_error(const fs::path& path, const std::string& message) {
  return Error::plain(fmt::format("{}: {}", path_display(path), message));
}

// Type and identity of a path with links followed.
Result<std::pair<WalkEntry::Kind, FileId>> describe(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return fail(walk_error(path, std::error_code(errno, std::generic_category()).message()));
  }
  WalkEntry::Kind kind = WalkEntry::Kind::Other;
  if (S_ISDIR(info.st_mode)) {
    kind = WalkEntry::Kind::Directory;
  } else if (S_ISREG(info.st_mode)) {
    kind = WalkEntry::Kind::File;
  }
  return std::pair{kind, FileId{info.st_dev, info.st_ino}};
}

// A directory's entries sorted by name; an error when the directory cannot be listed.
Result<std::vector<fs::path>> list_sorted(const fs::path& directory) {
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) {
    return fail(walk_error(directory, ec.message()));
  }
  std::vector<std::pair<std::string, fs::path>> named;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      break;
    }
    const fs::path& path = it->path();
    const std::string name = path_file_name(path);
    named.emplace_back(name.empty() ? path_display(path) : name, path);
  }
  if (ec) {
    return fail(walk_error(directory, ec.message()));
  }
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  out.reserve(named.size());
  for (auto& entry : named) {
    out.push_back(std::move(entry.second));
  }
  return out;
}

class Walker {
 public:
  explicit Walker(const WalkVisitor& visit) : visit_(visit) {}

  // Visits `path` and, for a directory, everything below it. False when the visitor ended the walk.
  bool visit_path(const fs::path& path) {
    auto described = describe(path);
    if (!described) {
      return visit_(std::unexpected(std::move(described.error())));
    }
    const auto [kind, id] = *described;
    if (kind == WalkEntry::Kind::Directory &&
        std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
      return visit_(fail(Error::plain(
          fmt::format("File system loop found: {} points to an ancestor directory", path_display(path)))));
    }
    if (!visit_(WalkEntry{path, kind})) {
      return false;
    }
    if (kind != WalkEntry::Kind::Directory) {
      return true;
    }
    auto children = list_sorted(path);
    if (!children) {
      return visit_(std::unexpected(std::move(children.error())));
    }
    ancestors_.push_back(id);
    for (const fs::path& child : *children) {
      if (!visit_path(child)) {
        return false;
      }
    }
    ancestors_.pop_back();
    return true;
  }

 private:
  const WalkVisitor& visit_;
  std::vector<FileId> ancestors_;
};

}  // namespace

void walk_directory(const std::filesystem::path& root, const WalkVisitor& visit) {
  Walker walker(visit);
  walker.visit_path(root);
}

}  // namespace corvane::platform
