// The drag-and-drop watcher: Xlib's converter of client messages from the wire is wrapped, so every message
// is seen as it is read and then handed on unchanged to the window system library's event loop.
#include "platform/gui/xdnd_watcher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <atomic>
#include <climits>

namespace corvane::platform::gui {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// Xlib keeps one converter per event type and calls it without user data, so the watcher it serves is
// found here. Both are set before the converter is installed and cleared after it is removed.
std::atomic<XdndWatcher*> active_watcher{nullptr};
std::atomic<WireToEvent> wrapped_converter{nullptr};

Bool watch_client_message(Display* display, XEvent* event, xEvent* wire) {
  const WireToEvent convert = wrapped_converter.load();
  const Bool converted = convert(display, event, wire);
  if (converted && event->type == ClientMessage && event->xclient.format == 32) {
    if (XdndWatcher* watcher = active_watcher.load()) {
      watcher->receive(event->xclient.window, event->xclient.message_type, event->xclient.data.l);
    }
  }
  return converted;
}

int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

std::unique_ptr<XdndWatcher> XdndWatcher::start(_XDisplay* display, unsigned long window) {
  std::unique_ptr<XdndWatcher> watcher(new XdndWatcher(display, window));
  active_watcher.store(watcher.get());
  // No other thread reads the connection yet, so the converter is never called before it is known.
  WireToEvent previous = XESetWireToEvent(display, ClientMessage, watch_client_message);
  wrapped_converter.store(previous);
  return watcher;
}

XdndWatcher::XdndWatcher(_XDisplay* display, unsigned long window) : display_(display), window_(window) {
  enter_ = XInternAtom(display, "XdndEnter", False);
  leave_ = XInternAtom(display, "XdndLeave", False);
  drop_ = XInternAtom(display, "XdndDrop", False);
  type_list_ = XInternAtom(display, "XdndTypeList", False);
  uri_list_ = XInternAtom(display, "text/uri-list", False);
}

XdndWatcher::~XdndWatcher() {
  XESetWireToEvent(display_, ClientMessage, wrapped_converter.load());
  active_watcher.store(nullptr);
}

void XdndWatcher::receive(unsigned long window, unsigned long type, const long (&data)[5]) {
  if (window != window_) {
    return;
  }
  const auto source = static_cast<unsigned long>(data[0]);
  std::lock_guard lock(mutex_);
  if (type == enter_) {
    // the first three types travel in the message; bit 0 says the source lists more
    source_ = source;
    types_unread_ = (data[1] & 1) != 0;
    offers_files_ = false;
    for (int i = 2; i < 5; ++i) {
      offers_files_ = offers_files_ || static_cast<unsigned long>(data[i]) == uri_list_;
    }
  } else if ((type == leave_ || type == drop_) && source == source_) {
    source_ = 0;
    types_unread_ = false;
    offers_files_ = false;
  }
}

bool XdndWatcher::poll() {
  unsigned long source = 0;
  {
    std::lock_guard lock(mutex_);
    if (!types_unread_) {
      return source_ != 0 && offers_files_;
    }
    source = source_;
  }
  // the source's full list of types, read outside the lock since it waits for the server; a source that
  // has gone away meanwhile raises an X error, which must not reach the default handler (it exits)
  bool offers_files = false;
  XSync(display_, False);
  const XErrorHandler previous_handler = XSetErrorHandler(ignore_x_error);
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* value = nullptr;
  if (XGetWindowProperty(display_, source, type_list_, 0, LONG_MAX, False, XA_ATOM, &actual_type,
                         &actual_format, &count, &remaining, &value) == Success &&
      value != nullptr) {
    if (actual_type == XA_ATOM && actual_format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(value);
      for (unsigned long i = 0; i < count; ++i) {
        offers_files = offers_files || atoms[i] == uri_list_;
      }
    }
    XFree(value);
  }
  XSync(display_, False);
  XSetErrorHandler(previous_handler);
  std::lock_guard lock(mutex_);
  if (source_ == source && types_unread_) {
    types_unread_ = false;
    offers_files_ = offers_files;
  }
  return source_ != 0 && offers_files_;
}

}  // namespace corvane::platform::gui
