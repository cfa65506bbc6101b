// Watches the X drag-and-drop messages that reach the window, to tell when files are dragged over it. The
// window system library delivers drops only; its own drop handling goes on undisturbed, since the watcher
// only looks at each message as the X library reads it from the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

struct _XDisplay;

namespace corvane::platform::gui {

class XdndWatcher {
 public:
  // Watches the messages sent to `window` on `display`; one watcher at a time. Start it before any other
  // thread uses the connection.
  static std::unique_ptr<XdndWatcher> start(_XDisplay* display, unsigned long window);
  ~XdndWatcher();
  XdndWatcher(const XdndWatcher&) = delete;
  XdndWatcher& operator=(const XdndWatcher&) = delete;

  // True from a drag's entry message, when it offers files, until its leave or drop message. Call it
  // on the thread that owns the window, after the events have been processed.
  bool poll();

  // Called for every 32-bit client message the connection reads, on whichever thread reads it.
  void receive(unsigned long window, unsigned long type, const long (&data)[5]);

 private:
  XdndWatcher(_XDisplay* display, unsigned long window);

  _XDisplay* display_;
  unsigned long window_;
  unsigned long enter_ = 0;
  unsigned long leave_ = 0;
  unsigned long drop_ = 0;
  unsigned long type_list_ = 0;
  unsigned long uri_list_ = 0;

  std::mutex mutex_;
  unsigned long source_ = 0;  // the window of the drag in progress, 0 for none
  bool offers_files_ = false;
  bool types_unread_ = false;  // the drag offers more than three types: read its type list
};

}  // namespace corvane::platform::gui
