// The sending side of an X drag and drop, on a connection of its own: one source window that offers a file
// list to a target window, drops it there and answers the target's request for the list.
#pragma once

#include <chrono>
#include <string>

struct _XDisplay;

namespace corvane::testing {

class DragSource {
 public:
  // Needs an X display (DISPLAY); `valid` tells whether one was reached.
  DragSource();
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  bool valid() const { return display_ != nullptr; }
  // One XDND client message of `type` to the target, the source window in its first field.
  void send(unsigned long target, const char* type, long l1, long l2 = 0);
  // The drag enters the target offering "text/uri-list", and moves over it.
  void enter(unsigned long target);
  void position(unsigned long target);
  // The drop, then the file list served when the target asks for it; true once it has been answered.
  bool drop(unsigned long target, const std::string& uris, std::chrono::milliseconds limit);
  // Serves the target's request for the file list; true once it has been answered.
  bool serve(const std::string& uris, std::chrono::milliseconds limit);

 private:
  unsigned long atom(const char* name);
  _XDisplay* display_;
  unsigned long window_ = 0;
  unsigned long uri_list_ = 0;
};

// "file://" and the path with every byte outside the unreserved set and "/" percent-encoded, then a line end.
std::string file_uri_list(const std::string& path);

}  // namespace corvane::testing
