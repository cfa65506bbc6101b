// The drag source speaks just enough XDND for one drop: entry, position, drop, and the selection reply.
#include "support/xdnd_source.h"

#include <cstdio>

#include "support/x_server.h"

// Xlib last: its macros (None, Bool, Status) would rename names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace corvane::testing {

// When no display is reached, `window_` and `uri_list_` stay 0 and only `valid` tells the caller.
// The sending and serving methods pass `display_` to Xlib unchecked, so `valid` has to be tested
// before any of them is called.
DragSource::DragSource() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) {
    return;
  }
  // The window is never mapped: it only gives the drag an identity, as the source in each message
  // and as the owner of the selection.
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  uri_list_ = atom("text/uri-list");
  // Owning XdndSelection makes the X server deliver the target's request for the data to
  // `window_`, as the SelectionRequest that `serve` waits for.
  XSetSelectionOwner(display_, atom("XdndSelection"), window_, CurrentTime);
}

DragSource::~DragSource() {
  if (display_ != nullptr) {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
}

unsigned long DragSource::atom(const char* name) {
  return XInternAtom(display_, name, False);
}

void DragSource::send(unsigned long target, const char* type, long l1, long l2) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atom(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(window_);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  // With an empty event mask the message goes to the client that created the target window,
  // whatever events that client selected.
  XSendEvent(display_, target, False, NoEventMask, &event);
  XFlush(display_);
}

void DragSource::enter(unsigned long target) {
  // The protocol version sits in the top byte, so 5 gives 0x05000000. The low bit stays 0, which
  // means that the offered types are in the message itself, here one, and not in a property of the
  // source.
  send(target, "XdndEnter", 5L << 24, static_cast<long>(uri_list_));
}

void DragSource::position(unsigned long target) {
  // The pointer position is packed as x in the high 16 bits and y in the low 16: (100, 100)
  // becomes 6553700.
  send(target, "XdndPosition", 0, (100L << 16) | 100L);
}

bool DragSource::drop(unsigned long target, const std::string& uris, std::chrono::milliseconds limit) {
  send(target, "XdndDrop", 0, CurrentTime);
  return serve(uris, limit);
}

bool DragSource::serve(const std::string& uris, std::chrono::milliseconds limit) {
  return wait_until(
      [&] {
        // Takes everything queued before going back to sleep. Other events, such as the target's
        // status messages, are read and dropped, so the drop does not depend on them.
        while (XPending(display_) > 0) {
          XEvent event;
          XNextEvent(display_, &event);
          if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            // The data must be in the requestor's property before the notification goes out,
            // because the notification tells the requestor to read it. Format 8 makes the length a
            // count of bytes.
            XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uris.data()),
                            static_cast<int>(uris.size()));
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = request.property;
            reply.xselection.time = request.time;
            XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
            XFlush(display_);
            return true;
          }
        }
        return false;
      },
      limit);
}

std::string file_uri_list(const std::string& path) {
  std::string uri = "file://";
  for (const char c : path) {
    // Where char is signed, a byte from 0x80 up would be negative and print as more than two hex
    // digits. As an unsigned char, 0xE7 gives "%E7".
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                       c == '/';
    if (plain) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri + "\r\n";
}

}  // namespace corvane::testing
