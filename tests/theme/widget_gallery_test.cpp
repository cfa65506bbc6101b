// The widget gallery: every widget in every state (idle, hovered, pressed, selected or on, disabled), in both
// themes and both languages, written as PNG pictures for a person to look at. Each widget must draw inside
// its cell and rows must not overlap.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "numeric.h"
#include "theme/buttons.h"
#include "theme/controls.h"
#include "theme/rows.h"
#include "theme/sliders.h"
#include "theme/text_helpers.h"
#include "theme/widget_stage.h"
#include "ui/area.h"

namespace corvane::theme {
namespace {

// The numeric value doubles as the column: the test casts a state to pick its cell, and the icons
// row uses its parity. The array below must keep the same order.
enum class State { Idle, Hovered, Pressed, Selected, Disabled };
constexpr std::array<State, 5> states{State::Idle, State::Hovered, State::Pressed, State::Selected,
                                      State::Disabled};

// What a draw function learns about its place in the grid. Hovered and pressed are not passed on
// to the widget; those looks come from the real pointer in the test, so here only the selected
// state switches a widget on.
struct Cell {
  State state;
  bool english;
  ui::Rect rect;
  bool on() const { return state == State::Selected; }
  std::string_view t(std::string_view zh, std::string_view en) const { return english ? en : zh; }
};

using Draw = std::function<void(ui::Region&, const ThemePalette&, const Cell&)>;

// One row of the gallery. The height excludes the gap between rows, and the name also seeds the
// widget's region id, so it should be unique in the table.
struct Widget {
  const char* name;
  float height;
  bool interactive;  // hovered and pressed cells differ from idle
  Draw draw;
};

// Built once and shared, so the references and row numbers used by the layout, the drawing and the
// test all mean the same entry. Table order is row order; a new entry gets its place without
// further changes. A height above 60 also changes where the test puts the pointer.
const std::vector<Widget>& widgets() {
  static const std::vector<Widget> table = {
      {"icon_button", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         icon_button(r, p, Icon::SidePanel, c.t("信息面板    I", "Info panel    I"), c.on());
       }},
      {"small_icon_button", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         small_icon_button(r, p, Icon::Close, c.t("关闭", "Close"), c.on());
       }},
      {"toolbar_button primary", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         toolbar_button(r, p, Icon::File, c.t("打开", "Open"), ButtonKind::Primary, false);
       }},
      {"toolbar_button secondary", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         toolbar_button(r, p, Icon::Folder, c.t("打开文件夹", "Open folder"), ButtonKind::Secondary, true);
       }},
      {"toolbar_button ghost", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell&) {
         toolbar_button(r, p, Icon::None, "MPR", ButtonKind::Ghost, true);
       }},
      {"menu_row", 38, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         menu_row(r, p, Icon::Recent, c.t("打开文件…", "Open file…"), "Ctrl+O");
       }},
      {"menu_row long", 38, true,
       [](ui::Region& r, const ThemePalette& p, const Cell&) {
         menu_row(r, p, Icon::None,
                  "/data/studies/2024-03-11/胸部CT平扫/1.2.840.113619.2.55.3.604688119/series-0004/"
                  "IMG-0001-00042.dcm",
                  "");
       }},
      {"choice_row", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         choice_row(r, p, c.on(), c.t("胸部平扫 5 毫米 · 128 帧", "Chest plain 5 mm · 128 frames"));
       }},
      {"chip", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) { chip(r, p, c.t("肺窗", "Lung"), c.on()); }},
      {"toggle_row", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         // The value is a fresh local in each frame, so a press cannot flip it for the frames that
         // follow. The other widgets that take a value by reference are fed the same way.
         bool value = c.on();
         toggle_row(r, p, value, c.t("循环播放", "Loop"));
       }},
      {"theme_and_language_buttons", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         bool english = c.english;
         bool dark = p.dark;
         r.horizontal([&](ui::Region& row) { theme_and_language_buttons(row, english, dark, p); });
       }},
      {"show_language_menu", 70, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         bool english = c.english;
         show_language_menu(r, p, english);
       }},
      {"section_header", 40, false,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         section_header(r, p, c.t("窗宽窗位", "Window"));
       }},
      {"separator_line", 24, false,
       [](ui::Region& r, const ThemePalette& p, const Cell&) { separator_line(r, p); }},
      {"property_field", 44, false,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         property_field(r, p, c.t("像素间距", "Pixel spacing"), "0.703 × 0.703 mm");
       }},
      {"labels", 48, false,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         heading_label(r, "DICOM");
         colored_label(r, p.warning, c.t("■ 类别 3", "■ Class 3"));
       }},
      {"slider_bar", 32, true,
       [](ui::Region& r, const ThemePalette& p, const Cell&) { slider_bar(r, p, 220, 0.35f); }},
      {"slider_row speed", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         float v = 24;
         slider_row(r, p, speed_row, c.english, v);
       }},
      {"slider_row opacity", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         float v = 0.005f;
         slider_row(r, p, opacity_row, c.english, v);
       }},
      {"labelled_row", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         labelled_row(r, p, c.t("窗位", "Window level"), [&](ui::Region& right) {
           fixed_cell(right, [&](ui::Region& cell) {
             // ImGui's own widget edits this local, and the edit is dropped at the end of the
             // frame.
             float level = 40;
             return cell.add_imgui({fixed_cell_width, fixed_cell_height},
                                   [&] { ImGui::DragFloat("##level", &level, 1, 0, 0, "%.0f"); });
           });
         });
       }},
      {"segmented_control", 36, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         const SegmentItem items[] = {{c.t("向前", "Forward"), {}},
                                      {c.t("向后", "Backward"), {}},
                                      {c.t("往返", "Bounce"), c.t("需要至少三帧", "Needs three frames")}};
         // Backward is selected in the selected column, Forward elsewhere; Bounce stays
         // unavailable because of its tooltip text.
         segmented_control(r, p, items, c.on() ? 1 : 0);
       }},
      {"zoom_control + grid_control", 64, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         // Shrinking a 64-point cell by 12 on each side leaves a bar 40 points high, which both
         // controls share.
         const ui::Rect bar = c.rect.shrink(12);
         // 1.0004 still counts as actual size, so the selected column shows that segment active;
         // 0.05 does not.
         zoom_control(r, p, bar, c.on() ? 1.0004 : 0.05, true, false, zoom_texts(c.english));
         grid_control(r, p, bar, false, c.on(), "1 mm", grid_texts(c.english));
       }},
      {"zoom_control compact", 64, true,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         // A bar of 140 by 40 points with the same 12-point inset, narrow enough to need the
         // compact forms.
         const ui::Rect bar{c.rect.min + ImVec2(12, 12), c.rect.min + ImVec2(152, 52)};
         zoom_control(r, p, bar, 0.5, false, true, zoom_texts(c.english));
         grid_control(r, p, bar, true, c.on(), "1 mm", grid_texts(c.english));
       }},
      {"spinner", 36, false,
       [](ui::Region& r, const ThemePalette& p, const Cell&) { ui::spinner(r, 26, p.accent); }},
      {"icons", 36, false,
       [](ui::Region& r, const ThemePalette& p, const Cell& c) {
         // Twelve icons a cell: the first twelve in even columns, the rest in odd ones.
         const int first = static_cast<int>(c.state) % 2 == 0 ? 0 : 12;
         const ui::Painter painter = r.painter();
         // The bound by icon_count ends the second dozen early if there are fewer than 24 icons.
         for (int i = first; i < std::min(first + 12, icon_count); ++i) {
           // Centres are 28 points apart, starting 14 in: the twelfth lies at 14 + 28 × 11 = 322,
           // so its 16-point square ends at 330, inside the 364-point cell.
           paint_icon(painter, c.rect.min.x + 14 + 28.0f * static_cast<float>(i - first), c.rect.center().y,
                      static_cast<Icon>(i), p.text_secondary);
         }
       }},
  };
  return table;
}

// Sizes in points. Five columns make the picture 170 + 372 × 5 = 2030 wide.
constexpr float label_width = 170;
constexpr float cell_width = 372;
constexpr float row_gap = 6;
constexpr float header_height = 22;

struct Layout {
  std::vector<float> row_tops;
  float height = 0;
};

// Stacks the rows below the header: the first starts at 22, and being 36 high with a gap of 6 it
// puts the second at 64. The total height includes the gap after the last row.
Layout layout() {
  Layout l;
  float y = header_height;
  for (const Widget& w : widgets()) {
    l.row_tops.push_back(y);
    y += w.height + row_gap;
  }
  l.height = y;
  return l;
}

// Both the drawing and the test take cells from here, so the pointer and the copied area match
// what was drawn. Four points are left free on either side: column 1 starts at 170 + 372 = 542,
// and its cell runs from 546 to 910.
ui::Rect cell_rect(const Layout& l, std::size_t row, std::size_t column) {
  const float x = label_width + cell_width * static_cast<float>(column);
  return {{x + 4, l.row_tops[row]}, {x + cell_width - 4, l.row_tops[row] + widgets()[row].height}};
}

// Filled during one measured frame. The rows are added in table order, so their index is also the
// index into widgets().
struct Check {
  std::vector<std::string> failures;
  std::vector<ui::Rect> rows;
};

// One frame's interface: every widget in every state; `check` collects what drew outside its cell.
void gallery(ui::Region& region, const ThemePalette& p, bool english, const Layout& l, Check* check) {
  const ui::Painter painter = region.painter();
  for (std::size_t c = 0; c < states.size(); ++c) {
    // Headings in the order of the states array; a new state needs a name here too.
    static constexpr const char* names[] = {"idle", "hovered", "pressed", "selected / on", "disabled"};
    const float x = label_width + cell_width * static_cast<float>(c) + 4;
    paint_text_in_rect(painter, {{x, 0}, {x + cell_width, header_height}}, x, names[c], ui::proportional(11),
                       p.text_muted);
  }
  for (std::size_t row = 0; row < widgets().size(); ++row) {
    const Widget& w = widgets()[row];
    paint_text_in_rect(painter, {{8, l.row_tops[row]}, {label_width, l.row_tops[row] + w.height}}, 8.0f,
                       w.name, ui::monospace(11.5f), p.text_muted);
    ui::Rect used_row;
    for (std::size_t column = 0; column < states.size(); ++column) {
      const Cell cell{states[column], english, cell_rect(l, row, column)};
      ImDrawList* list = ImGui::GetWindowDrawList();
      // Vertices appended to this window's draw list from here on belong to the current cell.
      // Shapes that go to another window's list are not covered by the check.
      const int first_vertex = list->VtxBuffer.Size;
      // The column is part of the id, so the five copies of a widget keep separate interaction
      // state.
      ui::Region area(region.ctx(), region.make_id(w.name, column), cell.rect, ui::Layout::top_down(),
                      cell.state != State::Disabled);
      // The region's flag above disables the toolkit's widgets; this does the same for plain ImGui
      // ones, such as the drag field. Each begin needs its matching end before the next cell.
      if (cell.state == State::Disabled) {
        ImGui::BeginDisabled(true);
      }
      w.draw(area, p, cell);
      if (cell.state == State::Disabled) {
        ImGui::EndDisabled();
      }
      if (check == nullptr) {
        continue;
      }
      // Anti-aliased edges reach half a point past the shapes.
      const ui::Rect allowed = cell.rect.expand(1);
      // Reports the first stray vertex of a cell and stops, to keep one misplaced widget from
      // flooding the output.
      for (int i = first_vertex; i < list->VtxBuffer.Size; ++i) {
        if (!allowed.contains(list->VtxBuffer[i].pos)) {
          check->failures.push_back(fmt::format("{} ({}) drew at ({}, {})", w.name, column,
                                                list->VtxBuffer[i].pos.x, list->VtxBuffer[i].pos.y));
          break;
        }
      }
      // The space a widget claims is checked apart from its vertices, since it may reserve room
      // without drawing there.
      const ui::Rect used = area.min_rect();
      if (!allowed.contains(used.min) || !allowed.contains(used.max)) {
        check->failures.push_back(
            fmt::format("{} ({}) took {}×{}", w.name, column, used.width(), used.height()));
      }
      // Column 0 replaces the default rectangle instead of joining it, so that rectangle cannot
      // stretch the row's extent.
      used_row = column == 0 ? used : used_row.union_with(used);
    }
    if (check != nullptr) {
      check->rows.push_back(used_row);
    }
  }
}

// Copies the same area from one picture to the other, four bytes per pixel. The bounds are limited
// to the target only, so the source must be at least as large; here both come from the same stage.
void copy_rect(const RgbaBuffer& from, RgbaBuffer& to, ui::Rect r) {
  const auto x0 = saturating_cast<std::uint32_t>(r.min.x);
  const auto y0 = saturating_cast<std::uint32_t>(r.min.y);
  const auto x1 = std::min(saturating_cast<std::uint32_t>(r.max.x), to.width);
  const auto y1 = std::min(saturating_cast<std::uint32_t>(r.max.y), to.height);
  // The subtraction below is unsigned, so an empty width would wrap to a huge count. An empty
  // height needs no check, because the loop simply does not run.
  if (x1 <= x0) {
    return;
  }
  for (std::uint32_t y = y0; y < y1; ++y) {
    std::copy_n(from.pixel(x0, y), (x1 - x0) * 4, to.pixel(x0, y));
  }
}

TEST(WidgetGallery, EveryWidgetInEveryStateThemeAndLanguage) {
  const Layout l = layout();
  const auto width = saturating_cast<std::uint32_t>(label_width + cell_width * states.size());
  const auto height = saturating_cast<std::uint32_t>(l.height);
  for (const bool dark : {true, false}) {
    // One stage serves both languages of a theme, so pointer and button must be back at rest when
    // a language is done.
    auto stage = test::WidgetStage::create(width, height, dark);
    ASSERT_TRUE(stage);
    for (const bool english : {false, true}) {
      const std::string name =
          fmt::format("widget_gallery_{}_{}", dark ? "dark" : "light", english ? "en" : "zh");
      SCOPED_TRACE(name);
      const ThemePalette& p = palette(dark);
      Check check;
      const auto body = [&](ui::Region& r) { gallery(r, p, english, l, nullptr); };
      // Twice: characters met in the first frame are baked before the second.
      stage->mouse = {-1000, -1000};
      stage->frame(body);
      // Only this second frame is measured and kept. It is the base picture, in which the hovered
      // and pressed cells still look idle until they are replaced below.
      RgbaBuffer picture = stage->frame([&](ui::Region& r) { gallery(r, p, english, l, &check); });
      for (const std::string& failure : check.failures) {
        ADD_FAILURE() << failure;
      }
      // Compares the space neighbouring rows really took, not their planned heights.
      for (std::size_t i = 1; i < check.rows.size(); ++i) {
        EXPECT_LE(check.rows[i - 1].max.y, check.rows[i].min.y)
            << widgets()[i - 1].name << " / " << widgets()[i].name;
      }
      // Hovered and pressed cells: the pointer rests on the cell's first widget (its left part), then
      // presses.
      for (std::size_t row = 0; row < widgets().size(); ++row) {
        if (!widgets()[row].interactive) {
          continue;
        }
        for (const State s : {State::Hovered, State::Pressed}) {
          const ui::Rect cell = cell_rect(l, row, static_cast<std::size_t>(s));
          // Tall cells get a point further in. For a bar inset by 12, (30, 32) is 18 points from
          // its left edge and halfway down its 40 points, which falls on the first zoom segment;
          // (12, 12) would only touch the bar's corner.
          const bool bar = widgets()[row].height > 60;
          stage->mouse = cell.min + ImVec2(bar ? 30 : 12, bar ? 32 : 12);
          // The first frame brings the pointer onto the widget, the second shows the result.
          stage->frame(body);
          RgbaBuffer shown = stage->frame(body);
          if (s == State::Pressed) {
            stage->down = true;
            // The pressed look is captured while the button is down. The pointer then leaves
            // before the release, so the press does not end as a click on the widget.
            shown = stage->frame(body);
            stage->mouse = {-1000, -1000};
            stage->frame(body);
            stage->down = false;
          }
          // Only this cell is taken over; the rest of the frame, including any tooltip outside the
          // cell, stays out of the picture.
          copy_rect(shown, picture, cell);
        }
      }
      // Parks the pointer and runs a frame, so the last release is processed and the next language
      // starts without hover.
      stage->mouse = {-1000, -1000};
      stage->frame(body);
      const std::filesystem::path written = corvane::testing::save_screenshot(name, picture);
      EXPECT_TRUE(std::filesystem::exists(written));
    }
  }
}

}  // namespace
}  // namespace corvane::theme
