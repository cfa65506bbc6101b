// Pointer responses of allocated areas: clicks by button, clicks after a drag, drags, double clicks,
// overlapping items and disabled regions.
#include "ui/response.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/ui_harness.h"

namespace corvane::ui::test {
namespace {

// Scripts a pointer through a headless UI, one frame per step, and checks the response an item
// returns in each frame. Most tests go through run, whose result has one response per step, so
// r[i] answers steps[i]; the overlap test drives the harness itself because it needs two items in
// the same frame. Press and drag state lives in the harness context between frames, so the order
// of steps is part of each case. Every script opens with the button up, so a press is seen as a
// change.
struct Step {
  ImVec2 mouse;
  int button = 0;
  bool down = false;
};

// Given as two corners, not a corner and a size; the overlap test relies on this when x = 250 lies
// in this area but beyond the bar's right edge at 200.
const Rect area{{100, 100}, {300, 200}};

// Runs the steps over one area sensing clicks and drags; returns its response of every frame.
std::vector<Response> run(const std::vector<Step>& steps, bool enabled = true) {
  UiHarness h;
  std::vector<Response> out;
  for (const Step& s : steps) {
    h.mouse = s.mouse;
    // Only the button named by the step can be down, so a step such as {p, 1} releases button 1
    // and leaves no other button held.
    h.down[0] = h.down[1] = h.down[2] = false;
    h.down[s.button] = s.down;
    h.scene([&](Region& r) {
      r.enabled_scope(enabled, [&](Region& inner) {
        out.push_back(inner.interact(area, inner.make_id("area"), Sense::click_and_drag()));
      });
    });
  }
  return out;
}

TEST(Response, ClicksAndDrags) {
  const ImVec2 p{150, 150};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int clicked_frame;  // -1: never
    int button;
    bool dragged;
  };
  const std::vector<Case> cases = {
      {"click", {{p}, {p, 0, true}, {p + ImVec2(2, 1), 0, true}, {p + ImVec2(2, 1)}}, 3, 0, false},
      {"secondary click", {{p}, {p, 1, true}, {p, 1}}, 2, 1, false},
      {"middle click", {{p}, {p, 2, true}, {p, 2}}, 2, 2, false},
      {"drag past the threshold",
       {{p}, {p, 0, true}, {p + ImVec2(20, 0), 0, true}, {p + ImVec2(40, 5), 0, true}, {p + ImVec2(40, 5)}},
       -1,
       0,
       true},
      {"pressed outside, released inside",
       {{{50, 50}}, {{50, 50}, 0, true}, {p, 0, true}, {p}},
       -1,
       0,
       false},
      {"pressed inside, released outside", {{p}, {p, 0, true}, {{50, 50}, 0, true}, {{50, 50}}}, -1, 0, true},
  };
  for (const Case& c : cases) {
    const std::vector<Response> r = run(c.steps);
    bool any_drag = false;
    for (std::size_t i = 0; i < r.size(); ++i) {
      // With clicked_frame at -1 no index matches, so every frame must be free of clicks; with 3,
      // frame 3 must report one and the others none.
      const bool expect_click = static_cast<int>(i) == c.clicked_frame;
      EXPECT_EQ(r[i].clicked_by[static_cast<std::size_t>(c.button)], expect_click)
          << c.name << " frame " << i;
      // A drag may show in one middle frame only, so it is gathered over the whole script and
      // compared once.
      any_drag = any_drag || r[i].dragged;
    }
    EXPECT_EQ(any_drag, c.dragged) << c.name;
  }
}

TEST(Response, DragStartDeltaStopAndPressOrigin) {
  const ImVec2 p{150, 150};
  const std::vector<Response> r = run(
      {{p}, {p, 1, true}, {p + ImVec2(10, 0), 1, true}, {p + ImVec2(15, 4), 1, true}, {p + ImVec2(15, 4)}});
  EXPECT_TRUE(r[1].pressed);
  EXPECT_FALSE(r[1].dragged);
  ASSERT_TRUE(r[1].press_origin);
  EXPECT_EQ(*r[1].press_origin, p);
  EXPECT_TRUE(r[2].drag_started);
  EXPECT_TRUE(r[2].dragged_by(PointerButton::Secondary));
  EXPECT_FALSE(r[2].dragged_by(PointerButton::Primary));
  // The delta counts from the previous frame, not from the press: 160 - 150 gives 10 here, then
  // 165 - 160 and 4 - 0 give (5, 4).
  EXPECT_EQ(r[2].drag_delta, ImVec2(10, 0));
  EXPECT_FALSE(r[3].drag_started);
  EXPECT_EQ(r[3].drag_delta, ImVec2(5, 4));
  EXPECT_TRUE(r[4].drag_stopped);
  EXPECT_FALSE(r[4].dragged);
  // The release that ends a drag must not count as a click too.
  EXPECT_FALSE(r[4].secondary_clicked());
}

TEST(Response, DoubleClick) {
  const ImVec2 p{150, 150};
  const std::vector<Response> r = run({{p}, {p, 0, true}, {p}, {p, 0, true}, {p}});
  EXPECT_FALSE(r[1].double_clicked);
  // The second press already reports the double click, in frame 3; both releases still count as
  // plain clicks.
  EXPECT_TRUE(r[3].double_clicked);
  EXPECT_TRUE(r[2].clicked() && r[4].clicked());
}

TEST(Response, DisabledAreasSenseNothingButKnowTheyAreHovered) {
  const ImVec2 p{150, 150};
  // The pointer rests for two frames before the press, since the window counts as hovered only
  // from the second one.
  const std::vector<Response> r = run({{p}, {p}, {p, 0, true}, {p}}, false);
  for (const Response& each : r) {
    EXPECT_FALSE(each.hovered || each.pressed || each.clicked());
    EXPECT_FALSE(each.enabled);
  }
  EXPECT_TRUE(r[1].hovered_disabled);
}

TEST(Response, LaterItemsCoverEarlierOnes) {
  UiHarness h;
  h.mouse = {150, 150};
  Response view;
  Response bar;
  const auto frame = [&] {
    h.scene([&](Region& r) {
      view = r.interact(area, r.make_id("view"), Sense::click_and_drag());
      // Added after the view and inside it, so the bar takes the pointer wherever the two overlap.
      bar = r.interact(Rect{{120, 120}, {200, 180}}, r.make_id("bar"), Sense::clicks());
    });
  };
  // The window is hovered from the second frame; the bar covers the view from the third.
  frame();
  frame();
  frame();
  EXPECT_TRUE(bar.hovered);
  EXPECT_FALSE(view.hovered);
  h.down[0] = true;
  frame();
  h.down[0] = false;
  frame();
  EXPECT_TRUE(bar.clicked());
  EXPECT_FALSE(view.clicked());
  // Outside the bar the view is hovered again.
  h.mouse = {250, 150};
  frame();
  frame();
  EXPECT_TRUE(view.hovered);
  EXPECT_FALSE(bar.hovered);
}

}  // namespace
}  // namespace corvane::ui::test
