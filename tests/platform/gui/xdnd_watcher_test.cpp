// The drag-and-drop watcher fed with synthetic client messages from a second X connection: which drags
// count as files hovering, and which messages end them.
#include "platform/gui/xdnd_watcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/x_server.h"

// Xlib last: its macros (None, Bool, Status) would rename names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace corvane::platform::gui {
namespace {

using namespace std::chrono_literals;

// Lister owns an XdndTypeList property, Plain has none, and Gone is the id of a window that is
// already destroyed.
enum class Source { Lister, Plain, Gone };
// The order matters: the value indexes the array of message names in the test.
enum class Kind { Enter, Position, Leave, Drop };

// One message and the answer expected from poll() after it. The first two flags are read for Enter
// alone.
struct Step {
  Kind kind;
  Source source;
  bool offers_files_inline = false;  // Enter: text/uri-list among the three types in the message
  bool lists_more = false;           // Enter: the source lists more than three types in XdndTypeList
  bool to_other_window = false;
  bool hovering_after = false;
};

// The steps of a case share one watcher, so a later step depends on the state the earlier ones
// left.
struct Case {
  const char* name;
  std::vector<Step> steps;
};

const Case kCases[] = {
    {"files offered in the entry message",
     {{Kind::Enter, Source::Lister, true, false, false, true},
      {Kind::Position, Source::Lister, false, false, false, true},
      {Kind::Leave, Source::Lister, false, false, false, false}}},
    {"a drag of text only",
     {{Kind::Enter, Source::Plain, false, false, false, false},
      {Kind::Position, Source::Plain, false, false, false, false}}},
    {"files found in the source's full type list", {{Kind::Enter, Source::Lister, false, true, false, true}}},
    {"the drop ends the hover",
     {{Kind::Enter, Source::Lister, true, false, false, true},
      {Kind::Drop, Source::Lister, false, false, false, false}}},
    {"another source's leave is not this drag's",
     {{Kind::Enter, Source::Lister, true, false, false, true},
      {Kind::Leave, Source::Plain, false, false, false, true},
      {Kind::Leave, Source::Lister, false, false, false, false}}},
    {"messages to another window", {{Kind::Enter, Source::Lister, true, false, true, false}}},
    {"a source that has gone before its type list is read",
     {{Kind::Enter, Source::Gone, false, true, false, false}}},
};

TEST(XdndWatcher, TellsWhenFilesHover) {
  CORVANE_START_X_SERVER(server);
  Display* watched = XOpenDisplay(nullptr);
  Display* sender = XOpenDisplay(nullptr);
  ASSERT_NE(watched, nullptr);
  ASSERT_NE(sender, nullptr);
  const Window window = XCreateSimpleWindow(watched, DefaultRootWindow(watched), 0, 0, 10, 10, 0, 0, 0);
  const Window other = XCreateSimpleWindow(watched, DefaultRootWindow(watched), 0, 0, 10, 10, 0, 0, 0);
  // Requests of two connections have no order between them, so the windows must exist on the
  // server before the sender addresses them.
  XSync(watched, False);

  const auto atom = [&](const char* name) { return XInternAtom(sender, name, False); };
  const Window lister = XCreateSimpleWindow(sender, DefaultRootWindow(sender), 0, 0, 1, 1, 0, 0, 0);
  const Window plain = XCreateSimpleWindow(sender, DefaultRootWindow(sender), 0, 0, 1, 1, 0, 0, 0);
  const Window gone = XCreateSimpleWindow(sender, DefaultRootWindow(sender), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(sender, gone);
  // text/uri-list is the fourth type, so it does not fit the three slots of an entry message and
  // has to be found in the property. Xlib takes format 32 data as an array of long, which is why
  // an array of Atom can be passed as it is.
  const Atom types[] = {atom("text/plain"), atom("image/png"), atom("text/html"), atom("text/uri-list")};
  XChangeProperty(sender, lister, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(types), 4);
  // The watcher looks from the other connection: the property must be set and the window gone by
  // then.
  XSync(sender, False);

  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    auto watcher = XdndWatcher::start(watched, window);
    for (std::size_t i = 0; i < test.steps.size(); ++i) {
      const Step& step = test.steps[i];
      SCOPED_TRACE(i);
      const Window source = step.source == Source::Lister  ? lister
                            : step.source == Source::Plain ? plain
                                                           : gone;
      const Window target = step.to_other_window ? other : window;
      const char* names[] = {"XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop"};
      // Zeroed, so type slots left unfilled hold None.
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = target;
      event.xclient.message_type = atom(names[static_cast<int>(step.kind)]);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(source);
      if (step.kind == Kind::Enter) {
        // The top byte carries the protocol version, 5, and bit 0 says that there are more than
        // three types: 0x05000001 with lists_more, else 0x05000000.
        event.xclient.data.l[1] = (5L << 24) | (step.lists_more ? 1 : 0);
        event.xclient.data.l[2] = static_cast<long>(atom("text/plain"));
        if (step.offers_files_inline) {
          event.xclient.data.l[3] = static_cast<long>(atom("text/uri-list"));
        }
      }
      // With an empty event mask the message goes to the client that created the window, here the
      // watched connection for both targets. So a message to the other window arrives as well, and
      // the watcher has to tell the two apart.
      XSendEvent(sender, target, False, NoEventMask, &event);
      XSync(sender, False);
      // the message is seen as the watched connection reads it
      ASSERT_TRUE(testing::wait_until([&] { return XPending(watched) > 0; }, 5s));
      // The events are read and thrown away; poll() comes only after that, once the message has
      // passed through the connection.
      while (XPending(watched) > 0) {
        XEvent received;
        XNextEvent(watched, &received);
      }
      EXPECT_EQ(watcher->poll(), step.hovering_after);
    }
  }
  XCloseDisplay(sender);
  XCloseDisplay(watched);
}

}  // namespace
}  // namespace corvane::platform::gui
