// Placement of items in the layouts, spacing, available space and stable identities.
#include "ui/region.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/area.h"
#include "ui/ui_harness.h"

namespace corvane::ui::test {
namespace {

// Places items of known size in a 400 by 300 region and compares the rectangles with sums worked
// out by hand. The children of one region stack downwards, so each expected top depends on the
// heights and spacing of those before it, and changing one size shifts the numbers below.
// Rectangles are collected inside the scene and checked after it. The identity test instead runs
// the same scene twice and compares ids.
TEST(Region, Layouts) {
  UiHarness h({400, 300});
  std::vector<Rect> row, rtl, centred, wrapped;
  float left_after_row = 0;
  h.scene([&](Region& r) {
    r.set_item_spacing({8, 6});
    r.horizontal([&](Region& c) {
      c.set_item_spacing({8, 6});
      row.push_back(c.allocate_space({30, 10}));
      row.push_back(c.allocate_space({20, 20}));
      // The spacing after the last item is already taken: 30 + 8 + 20 + 8 = 66 of the 400 points
      // are gone.
      left_after_row = c.available_width();
    });
    r.child_sized({400, 40}, Layout::right_to_left(), [&](Region& c) {
      c.set_item_spacing({2, 0});
      rtl.push_back(c.allocate_space({28, 28}));
      rtl.push_back(c.allocate_space({28, 28}));
    });
    r.child_sized({400, 30}, Layout::top_down(Align::Center), [&](Region& c) {
      centred.push_back(c.allocate_space({100, 10}));
    });
    r.child_sized({100, 100}, Layout::wrapping(), [&](Region& c) {
      c.set_item_spacing({4, 4});
      for (int i = 0; i < 3; ++i) {
        wrapped.push_back(c.allocate_space({40, 19}));
      }
    });
  });
  // Left to right in a row of the interaction height (28), items centred vertically.
  EXPECT_EQ(row[0], (Rect{{0, 9}, {30, 19}}));
  // Centred in the 28-point row: (28 - 20) / 2 = 4 from the top, starting at 30 + 8 = 38.
  EXPECT_EQ(row[1], (Rect{{38, 4}, {58, 24}}));
  EXPECT_FLOAT_EQ(left_after_row, 400 - 66);
  // Right to left from the right edge; a row takes its whole height, so the next starts 28 + 6 lower.
  EXPECT_EQ(rtl[0], (Rect{{372, 40}, {400, 68}}));
  // The child starts at 34 and is 40 high, so a 28-point item is centred at 34 + 6 = 40. The
  // second ends 2 points left of the first, at 370.
  EXPECT_EQ(rtl[1], (Rect{{342, 40}, {370, 68}}));
  EXPECT_EQ(centred[0], (Rect{{150, 80}, {250, 90}}));
  // Wrapping: two fit on a 100-point line, the third starts the next one.
  const float top = 80 + 30 + 6;
  EXPECT_EQ(wrapped[1], (Rect{{44, top}, {84, top + 19}}));
  // A third item would end at 88 + 40 = 128, past 100, so it drops by 19 + 4 = 23.
  EXPECT_EQ(wrapped[2], (Rect{{0, top + 23}, {40, top + 42}}));
}

TEST(Region, SpaceChildrenAndJustifiedCells) {
  UiHarness h({400, 300});
  Rect after_space, cell_item, child_used, next;
  h.scene([&](Region& r) {
    r.set_item_spacing({8, 6});
    r.add_space(10);
    after_space = r.allocate_space({50, 20});
    r.child_sized({108, 26}, Layout::centered_and_justified(Direction::LeftToRight), [&](Region& c) {
      cell_item = c.allocate_space({30, 10});
    });
    child_used = r.vertical([&](Region& c) {
      c.allocate_space({10, 10});
      c.allocate_space({20, 10});
    });
    // Only asks where an item would go: the column ends at 68 + 10 + 6 + 10 = 94, and the spacing
    // of 6 makes it 100.
    next = r.next_rect({5, 5});
  });
  EXPECT_EQ(after_space, (Rect{{0, 10}, {50, 30}}));
  EXPECT_EQ(cell_item, (Rect{{0, 36}, {108, 62}})) << "a justified item fills its cell";
  EXPECT_EQ(child_used, (Rect{{0, 68}, {20, 94}}));
  EXPECT_EQ(next.min, ImVec2(0, 100));
}

// A scroll area's content runs past its first screen: rows down there are as high as the first ones. Inside
// a bar laid out across, a row still keeps to the bar's height.
TEST(Region, RowsKeepTheirHeightWhereverTheyLie) {
  UiHarness h({400, 300});
  std::vector<Rect> rows;
  Rect in_bar;
  for (int frame = 0; frame < 2; ++frame) {
    rows.clear();
    h.scene([&](Region& r) {
      scroll_area(r, r.make_id("list"), 100.0f, [&](Region& list) {
        list.set_item_spacing({8, 6});
        for (int i = 0; i < 20; ++i) {
          rows.push_back(list.horizontal([&](Region& row) { row.allocate_space({40, 12}); }));
        }
      });
      r.child_sized({400, 20}, Layout::left_to_right(), [&](Region& bar) {
        in_bar = bar.horizontal([&](Region& row) { row.allocate_space({40, 12}); });
      });
    });
  }
  ASSERT_EQ(rows.size(), 20u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_FLOAT_EQ(rows[i].height(), 28) << "row " << i + 1;
    EXPECT_FLOAT_EQ(rows[i].min.y - rows[0].min.y, 34.0f * static_cast<float>(i)) << "row " << i + 1;
  }
  EXPECT_FLOAT_EQ(in_bar.height(), 20);
}

TEST(Region, IdentitiesAreStableAndDistinct) {
  UiHarness h;
  std::vector<ImGuiID> ids;
  for (int frame = 0; frame < 2; ++frame) {
    h.scene([&](Region& r) {
      ids.push_back(r.make_id("segment", 0));
      ids.push_back(r.make_id("segment", 1));
      ids.push_back(r.make_id("zoom", 0));
      ids.push_back(r.allocate({1, 1}, Sense::hover()).id);
      // The same label and index as the first id, but in a child region, so the region itself must
      // enter into the id.
      r.horizontal([&](Region& c) { ids.push_back(c.make_id("segment", 0)); });
    });
  }
  // Each frame adds five ids, so i and i + 5 are the same widget in successive frames, while the
  // inner loop compares each pair within the first frame.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ids[i], ids[i + 5]) << i;
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(ids[i], ids[j]) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace corvane::ui::test
