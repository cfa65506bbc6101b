// Popups toggled by their widget and closed by Escape, an outside press or a choice; tooltips after the
// theme's delay, for disabled widgets too.
#include "ui/area.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ui/text.h"
#include "ui/ui_harness.h"

namespace corvane::ui::test {
namespace {

// Drives popups and tooltips from one anchor rectangle through scripted pointer, button and key
// input. Each scene struct owns a harness and replays the same small interface every frame, with
// flags that a test flips between frames to change what the widgets do. State such as the open
// popup or the time the pointer has rested lives in the harness context, so the order and number
// of frames matter.
const Rect anchor_rect{{100, 100}, {180, 128}};
const ImVec2 on_anchor{140, 114};

struct PopupScene {
  UiHarness h;
  ImGuiID popup_id = 0;
  bool choose = false;
  bool anchor_shown = true;
  Rect anchor_at = anchor_rect;
  float row_height = 28;
  float popup_width = 0;
  Rect popup_rect;

  void frame(FrameInput input = {}) {
    h.scene(
        [&](Region& r) {
          if (!anchor_shown) {
            return;
          }
          const Response anchor = r.interact(anchor_at, r.make_id("anchor"), Sense::clicks());
          popup_id = r.make_id("popup");
          popup_below(r, anchor, popup_id, {150, false}, [&](Region& p) {
            const Response row = p.allocate({p.available_width(), row_height}, Sense::clicks());
            if (row.clicked() && choose) {
              p.ctx().close_popup();
            }
          });
        },
        std::move(input),
        [&] {
          const ImGuiWindow* w = ImGui::FindWindowByName(fmt::format("##popup {:08x}", popup_id).c_str());
          popup_width = w != nullptr && w->Active ? w->Size.x : 0;
          popup_rect = w != nullptr && w->Active ? Rect::from_min_size(w->Pos, w->Size) : Rect{};
        });
  }
  void click_at(ImVec2 p) {
    h.mouse = p;
    frame();
    h.down[0] = true;
    frame();
    h.down[0] = false;
    frame();
  }
  bool open() const { return h.ctx.is_popup_open(popup_id); }
};

TEST(Popup, ToggledByItsWidgetAndClosedByEscapeOutsidePressOrChoice) {
  PopupScene s;
  s.frame();
  s.click_at(on_anchor);
  ASSERT_TRUE(s.open());
  s.frame();
  EXPECT_GE(s.popup_width, 150) << "minimum width";
  EXPECT_FALSE(s.h.ctx.keyboard_free());
  // The widget lies outside the popup. If the press closed the popup as an outside press and the
  // release then toggled it, it would end up open.
  s.click_at(on_anchor);
  EXPECT_FALSE(s.open()) << "a second click on the widget closes it";

  s.click_at(on_anchor);
  ASSERT_TRUE(s.open());
  FrameInput escape;
  escape.key_presses.push_back({Key::Escape, {}, false});
  s.frame(escape);
  EXPECT_FALSE(s.open());
  EXPECT_TRUE(s.h.ctx.keyboard_free());

  s.click_at(on_anchor);
  s.frame();
  s.click_at({600, 600});
  EXPECT_FALSE(s.open()) << "a press outside closes it";

  s.click_at(on_anchor);
  s.frame();
  s.click_at({140, 150});
  EXPECT_TRUE(s.open()) << "a click inside that chooses nothing keeps it open";
  s.choose = true;
  s.click_at({140, 150});
  EXPECT_FALSE(s.open()) << "a choice closes it";

  s.click_at(on_anchor);
  ASSERT_TRUE(s.open());
  // Without the anchor, popup_below is not called at all, so the context itself has to notice that
  // nobody shows the popup any more.
  s.anchor_shown = false;
  s.frame();
  EXPECT_FALSE(s.open()) << "a popup whose widget is gone closes";
  EXPECT_TRUE(s.h.ctx.keyboard_free());
  // The same id comes back, so a popup that had merely been hidden would reappear here.
  s.anchor_shown = true;
  s.frame();
  EXPECT_FALSE(s.open()) << "and stays closed when the widget returns";
}

// Frames after which the window must draw more without input: the click's release, the popup opening
// and its area taking its size; an idle frame with everything in place is settled.
TEST(Popup, FramesStayUnsettledUntilTheOpenedPopupHasItsSize) {
  PopupScene s;
  s.frame();
  s.frame();
  EXPECT_FALSE(s.h.ctx.unsettled()) << "nothing changed";
  s.h.mouse = on_anchor;
  s.frame();
  s.h.down[0] = true;
  s.frame();
  EXPECT_TRUE(s.h.ctx.unsettled()) << "a press";
  s.h.down[0] = false;
  s.frame();
  ASSERT_TRUE(s.open());
  EXPECT_TRUE(s.h.ctx.unsettled()) << "the release opened the popup";
  int follow_ups = 0;
  while (s.h.ctx.unsettled() && follow_ups < 5) {
    s.frame();
    ++follow_ups;
  }
  EXPECT_FALSE(s.h.ctx.unsettled());
  EXPECT_GE(follow_ups, 1) << "the popup's area takes its size in a later frame";
  EXPECT_GE(s.popup_width, 150);

  FrameInput escape;
  escape.key_presses.push_back({Key::Escape, {}, false});
  s.frame(escape);
  EXPECT_FALSE(s.open());
  EXPECT_TRUE(s.h.ctx.unsettled()) << "the popup closed";
  s.frame();
  EXPECT_FALSE(s.h.ctx.unsettled());
}

// Opened against the window's edges, a popup is moved inside it once it has its size: above an anchor at
// the bottom, left of one at the right edge, and as low as it fits when there is room neither below nor
// above.
TEST(Popup, StaysInsideTheWindow) {
  struct Case {
    Rect anchor;
    float row_height;
    bool above;
  };
  for (const Case& c :
       {Case{{{1180, 792}, {1260, 820}}, 56, true}, Case{{{1200, 100}, {1260, 128}}, 28, false},
        Case{{{100, 400}, {180, 428}}, 700, false}}) {
    PopupScene s;
    s.anchor_at = c.anchor;
    s.row_height = c.row_height;
    s.frame();
    s.click_at(c.anchor.center());
    for (int i = 0; i < 10 && s.h.ctx.unsettled(); ++i) {
      s.frame();
    }
    ASSERT_TRUE(s.open());
    const Rect& p = s.popup_rect;
    EXPECT_GE(p.height(), c.row_height) << c.anchor.min.x << ", " << c.anchor.min.y;
    EXPECT_TRUE(p.min.x >= 0 && p.min.y >= 0 && p.max.x <= 1260 && p.max.y <= 820)
        << p.min.x << ", " << p.min.y << " – " << p.max.x << ", " << p.max.y;
    EXPECT_EQ(p.max.y <= c.anchor.min.y, c.above) << c.anchor.min.y;
  }
}

struct TooltipScene {
  UiHarness h;
  bool enabled = true;
  bool shown = false;
  void frame() {
    h.scene(
        [&](Region& r) {
          r.enabled_scope(enabled, [&](Region& inner) {
            inner.interact(anchor_rect, inner.make_id("button"), Sense::clicks())
                .on_hover_text("适应窗口    F");
          });
        },
        {}, [&] { shown = window_shown("##corvane tooltip"); });
  }
};

TEST(Tooltip, AppearsAfterTheDelayForEnabledAndDisabledWidgets) {
  for (bool enabled : {true, false}) {
    TooltipScene s;
    s.enabled = enabled;
    s.h.dt = 0.05f;
    s.h.mouse = on_anchor;
    s.frame();
    s.frame();
    // Resting from here: 0.35 s is seven frames of 50 ms.
    double waited = 0;
    bool asked_for_the_end = false;
    // The limit of one second ends the loop if the tooltip never shows.
    while (!s.shown && waited < 1.0) {
      s.frame();
      for (double d : s.h.repaints) {
        // Zero would mean a frame at once; a delay up to 0.35 s shows that the context asks to be
        // woken later, without which an idle interface might never draw the tooltip.
        asked_for_the_end = asked_for_the_end || (d > 0 && d <= 0.35);
      }
      waited += s.h.dt;
    }
    EXPECT_TRUE(s.shown) << enabled;
    // The tolerance allows about two 50 ms frames either way.
    EXPECT_NEAR(waited, 0.35, 0.11) << enabled;
    EXPECT_TRUE(asked_for_the_end) << "a frame is asked for when the delay runs out";
    s.frame();
    EXPECT_TRUE(s.shown) << "it stays while the pointer rests";
    s.h.mouse = {500, 500};
    s.frame();
    EXPECT_FALSE(s.shown);
  }
}

TEST(Tooltip, MovingThePointerRestartsTheDelay) {
  TooltipScene s;
  s.h.dt = 0.05f;
  s.h.mouse = on_anchor;
  for (int i = 0; i < 12; ++i) {
    // The pointer swings between x 140 and 141, staying on the widget. Twelve frames last 0.6 s,
    // well past the 0.35 s delay, so only the restart keeps the tooltip away.
    s.h.mouse.x = on_anchor.x + static_cast<float>(i % 2);
    s.frame();
    EXPECT_FALSE(s.shown) << i;
  }
}

// Two buttons with tooltips, the pointer resting on one of them until its tooltip shows and the frames it
// leaves unsettled are drawn; the tooltip's rectangle on the screen then.
struct TwoTooltips {
  UiHarness h;
  Rect first{{100, 100}, {128, 128}};
  Rect second{{140, 100}, {168, 128}};
  std::string first_text = "x";
  std::string second_text;
  Rect shown;

  void frame() {
    h.scene(
        [&](Region& r) {
          r.interact(first, r.make_id("first"), Sense::clicks()).on_hover_text(first_text);
          r.interact(second, r.make_id("second"), Sense::clicks()).on_hover_text(second_text);
        },
        {},
        [&] {
          const ImGuiWindow* w = ImGui::FindWindowByName("##corvane tooltip");
          shown = w != nullptr && w->Active ? Rect::from_min_size(w->Pos, w->Size) : Rect{};
        });
  }
  Rect rest_on(const Rect& button) {
    h.dt = 0.1f;
    h.mouse = button.center();
    shown = {};
    for (int i = 0; i < 20 && shown.width() <= 0; ++i) {
      frame();
    }
    // then only the frames the window draws without input
    for (int i = 0; i < 10 && h.ctx.unsettled(); ++i) {
      frame();
    }
    return shown;
  }
};

TEST(Tooltip, StaysInsideTheWindowAtItsEdges) {
  const ImVec2 display{1260, 820};
  const Rect screen{{0, 0}, display};
  for (const Rect button :
       {Rect{{1222, 8}, {1250, 36}}, Rect{{600, 792}, {628, 820}}, Rect{{1232, 792}, {1260, 820}}}) {
    TwoTooltips s;
    s.second = button;
    s.second_text = "切换到浅色主题";
    const Rect tip = s.rest_on(button);
    EXPECT_GT(tip.width(), 40) << button.min.x << ", " << button.min.y;
    EXPECT_TRUE(screen.contains(tip.min) && tip.max.x <= display.x && tip.max.y <= display.y)
        << tip.min.x << ", " << tip.min.y << " – " << tip.max.x << ", " << tip.max.y;
    EXPECT_FALSE(tip.contains(s.h.mouse)) << "the tooltip leaves the pointer free";
  }
}

// A tooltip shown after a shorter one is as wide as its own text, in either language.
TEST(Tooltip, ShortcutTextsShowWhole) {
  for (const char* text :
       {"适应窗口    F", "信息面板    I", "缩小    −", "Fit to window    F", "Info panel    I"}) {
    TwoTooltips s;
    s.second_text = text;
    s.rest_on(s.first);
    const Rect tip = s.rest_on(s.second);
    const Margins& m = Frame::popup(s.h.ctx.style()).inner_margin;
    const float width = text_width(s.h.ctx, text, s.h.ctx.style().font(TextStyle::Body));
    EXPECT_GE(tip.width(), std::floor(width + m.left + m.right)) << text;
  }
}

}  // namespace
}  // namespace corvane::ui::test
