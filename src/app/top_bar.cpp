// The top bar's contents and rules, the File and grid menus, and the workstation strip's panel.
#include "app/top_bar.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/open_dialog.h"
#include "app/start_page.h"
#include "app/workstation_link.h"
#include "grid/grid_overlay.h"
#include "localized_text.h"
#include "paths.h"
#include "theme/buttons.h"
#include "theme/rows.h"
#include "theme/text_helpers.h"
#include "theme/widget_common.h"
#include "ui/area.h"
#include "ui/panels.h"
#include "ui/text.h"

namespace corvane::app {

namespace {

// The popup options in show_main_toolbar and hold_min_width inside show_file_menu both take this
// width, so the popup and its contents agree.
constexpr float file_menu_min_width = 260;
constexpr float grid_menu_min_width = 132;
// Measured after name_margin is taken off on both sides, so the two parts of the bar must be at
// least 80 + 2 × 16 = 112 points apart for a name to appear.
constexpr float min_name_room = 80;
constexpr float name_margin = 16;
constexpr float badge_gap = 8;
constexpr float badge_height = 18;

std::string open_file_tooltip() {
  return fmt::format("JPEG / PNG / WebP / DICOM / {}", fmt::join(slide_extensions, " / "));
}

// A 1 × 16 area with a vertical line at its centre in the separator colour.
void vertical_separator(ui::Region& row, const theme::ThemePalette& palette) {
  const ui::Rect rect = row.allocate_space({1, 16});
  const float x = rect.center().x;
  row.painter().line({x, rect.min.y}, {x, rect.max.y}, {1, palette.separator});
}

// Without a document the button is disabled and drawn unselected, but `info_panel` keeps its
// value, so the user's choice is back in effect once something is open.
void show_info_panel_toggle(ui::Region& row, bool document_open, const theme::ThemePalette& palette,
                            bool english, bool& info_panel) {
  row.enabled_scope(document_open, [&](ui::Region& scope) {
    const ui::Response r =
        theme::icon_button(scope, palette, theme::Icon::SidePanel,
                           pick(english, "信息面板    I", "Info panel    I"), info_panel && document_open);
    if (r.clicked()) {
      info_panel = !info_panel;
    }
  });
}

// The open file's name and format badge, centred on the bar between `left_end` and the controls placed so
// far.
void show_file_name(ui::Region& row, const ViewerApp& app, const theme::ThemePalette& palette, ui::Rect bar,
                    float left_end) {
  // Dereferenced without a test, so the caller must have checked that a path is set, as
  // show_top_bar_controls does.
  const std::filesystem::path& path = *app.current_path;
  // The row is filled from right to left, so the left edge of what it holds so far is the limit
  // for the name. A control added after this call would not be counted and could overlap the name.
  const float right_start = row.min_rect().min.x;
  const std::optional<float> room = file_name_room(left_end, right_start);
  if (!room) {
    return;
  }
  const bool dicom = std::holds_alternative<StudyDocument>(app.document) || app.path_is_folder;
  const std::optional<std::string> badge = file_badge_text(path, dicom);
  ui::Context& ctx = row.ctx();
  const ui::FontId badge_font = ui::proportional(10.5f);
  const ui::FontId name_font = ui::proportional(13);
  const float badge_width = badge ? ui::text_width(ctx, *badge, badge_font) + 12 : 0;
  const float gap = badge ? badge_gap : 0;
  const ui::Painter painter = row.painter();
  // The badge is never shortened; the name gives way instead. With 200 points of room and a badge
  // text 30 wide, the badge takes 42 and the gap 8, which leaves 150 for the name.
  const std::string name =
      theme::fit_text_middle(painter, recent_entry_name(path), name_font, *room - badge_width - gap);
  // Measured again after the shortening, so that the group is centred by the text really drawn and
  // the badge sits right behind it.
  const float name_width = ui::text_width(ctx, name, name_font);
  const float total = name_width + gap + badge_width;
  const float x = file_name_left(bar.center().x, left_end, right_start, total);
  const ui::Rect group{{x, bar.min.y}, {x + total, bar.max.y}};
  theme::paint_text_in_rect(painter, group, x, name, name_font, palette.text);
  if (badge) {
    const ui::Rect badge_rect = ui::Rect::from_min_size(
        {x + name_width + badge_gap, bar.center().y - badge_height * 0.5f}, {badge_width, badge_height});
    painter.rect_filled(badge_rect, 5, palette.control_bg);
    theme::paint_text_in_rect(painter, badge_rect, std::nullopt, *badge, badge_font, palette.text_secondary);
  }
  // Name and badge were only painted, which gives them no response of their own. This one area
  // covers both and shows the full path, which the shortened name may hide.
  row.interact(group, row.make_id("file name"), ui::Sense::hover()).on_hover_text(path_display(path));
}

// Runs inside a right-to-left region, so the first control placed is the rightmost. The file name
// must stay last, because show_file_name takes the left edge of the controls already placed as its
// right limit.
void show_top_bar_controls(ui::Region& row, TopBarChoices& choices, ViewerApp& app,
                           const theme::ThemePalette& palette, bool english, ui::Rect bar, float left_end) {
  row.set_item_spacing_x(2);
  choices.theme_changed = theme::theme_and_language_buttons(row, app.english, app.dark, palette);
  row.add_space(6);
  vertical_separator(row, palette);
  row.add_space(6);
  show_info_panel_toggle(row, !std::holds_alternative<EmptyDocument>(app.document), palette, english,
                         app.info_panel);
  if (app.current_path) {
    show_file_name(row, app, palette, bar, left_end);
  }
}

void show_main_toolbar(ui::Region& row, ViewerApp& app, const theme::ThemePalette& palette, bool english,
                       TopBarChoices& choices, ui::Rect bar) {
  row.set_item_spacing_x(6);
  // The space is taken even when there is no logo texture, so the controls after it keep their
  // position.
  const ui::Rect logo_rect = row.allocate({20, 20}, ui::Sense::hover()).rect;
  if (app.logo_texture) {
    row.painter().image(app.logo_texture->toolkit_id(), logo_rect, {0, 0}, {1, 1}, ui::white, 5);
  }
  row.add_space(4);
  const ui::Response open = theme::toolbar_button(
      row, palette, theme::Icon::Folder, pick(english, "打开", "Open"), theme::ButtonKind::Ghost, true);
  // The menu only records the chosen action in `choices`; update_frame dispatches it once the top
  // bar has been drawn.
  ui::popup_below(row, open, theme::attached_popup_id(open.id), {.min_width = file_menu_min_width},
                  [&](ui::Region& menu) { show_file_menu(menu, choices.file_action, app, palette); });

  // A click on the switch is held here until the whole bar is drawn. Switching at once would
  // change the app while `study` still points into its document and the controls on the right are
  // still to be drawn from it.
  std::optional<std::uint8_t> switch_to;
  if (auto* study = std::get_if<StudyDocument>(&app.document); study != nullptr && study->index) {
    row.add_space(2);
    vertical_separator(row, palette);
    row.add_space(2);
    const auto items = view_switch_items(study_modes(*study), english);
    if (const auto clicked = theme::segmented_control(row, palette, items, view_switch_selected(app))) {
      switch_to = view_switch_codes[*clicked];
    }
  }
  // Taken after the logo, the Open button and any view switch are placed and before the right-hand
  // region opens, so it marks where the left part ends.
  const float left_end = row.min_rect().max.x;
  row.right_to_left([&](ui::Region& right) {
    show_top_bar_controls(right, choices, app, palette, english, bar, left_end);
  });
  if (switch_to) {
    switch_study_view(app, *switch_to);
  }
}

}  // namespace

// Builds the menu as plain data, which show_file_menu then draws. The two open rows are always
// there; the recent group and the close row each bring their own separator, so no separator is
// left dangling. Two recent entries and an open path give nine lines: two open rows, separator,
// heading, two entries, the clear row, separator and the close row.
std::vector<FileMenuLine> file_menu_lines(std::span<const std::filesystem::path> recent, bool current_path,
                                          bool english) {
  using Kind = FileMenuLine::Kind;
  std::vector<FileMenuLine> lines;
  // The braces below fill FileMenuLine by position, so the arguments must follow the order of its
  // fields.
  const auto add = [&](Kind kind, theme::Icon icon, std::string label, std::string detail,
                       std::string tooltip, std::optional<FileAction> action) {
    lines.push_back({kind, icon, std::move(label), std::move(detail), std::move(tooltip), std::move(action)});
  };
  const auto separator = [&] { add(Kind::Separator, theme::Icon::None, {}, {}, {}, std::nullopt); };
  add(Kind::Row, theme::Icon::File, std::string(pick(english, "打开文件…", "Open File…")), "Ctrl+O",
      open_file_tooltip(), OpenFile{});
  add(Kind::Row, theme::Icon::Folder, std::string(pick(english, "打开 DICOM 文件夹…", "Open DICOM Folder…")),
      "⇧Ctrl+O", {}, OpenFolder{});
  if (!recent.empty()) {
    separator();
    add(Kind::RecentHeading, theme::Icon::None, std::string(pick(english, "最近打开", "Recent")), {}, {},
        std::nullopt);
    for (const std::filesystem::path& entry : recent) {
      add(Kind::Row, theme::Icon::Recent, recent_entry_name(entry), recent_folder_name(entry),
          path_display(entry), OpenRecent{entry});
    }
    add(Kind::Row, theme::Icon::None, std::string(pick(english, "清除记录", "Clear Recent")), {}, {},
        ClearRecent{});
  }
  if (current_path) {
    separator();
    add(Kind::Row, theme::Icon::Close, std::string(pick(english, "关闭当前影像", "Close Image")), {}, {},
        CloseImage{});
  }
  return lines;
}

// A segment without a reason is enabled. MPR and 3D share one reason because both need a
// reconstructable series: if only `can_reconstruct` is false, those two are disabled and Compare
// stays open. A stack that is not viewable disables all three with the same text, whatever the
// other flags say.
std::array<theme::SegmentItem, 4> view_switch_items(const StudyModes& modes, bool english) {
  std::optional<std::string_view> volume;
  std::optional<std::string_view> compare;
  if (!modes.viewable) {
    volume = compare = pick(english, "参考图仅供二维浏览", "Reference images open in the original view");
  } else {
    if (!modes.can_reconstruct) {
      volume = pick(english, "当前检查无可三维重建的序列", "No reconstructable series in this study");
    }
    if (!modes.can_compare) {
      compare = pick(english, "对照需要至少两幅可用的灰阶影像",
                     "Comparison requires at least two grayscale images");
    }
  }
  // The order must match view_switch_codes, which show_main_toolbar indexes with the clicked
  // segment, and view_switch_selected, which counts the same positions.
  return {{
      {pick(english, "原片", "Original"), std::nullopt},
      {pick(english, "三平面", "MPR"), volume},
      {pick(english, "对照", "Compare"), compare},
      {pick(english, "三维", "3D"), volume},
  }};
}

// The + 1 skips the Original segment, so the mode's values must run from 0 in the order MPR,
// Compare, 3D. A workstation that exists but is hidden still selects Original.
std::size_t view_switch_selected(const ViewerApp& app) {
  if (app.workstation && app.workstation_shown) {
    return static_cast<std::size_t>(app.workstation->mode) + 1;
  }
  return 0;
}

// The last dot decides: "scan.ome.tif" gives "TIF". The extension is not checked against any list,
// so an unknown one is shown as well.
std::optional<std::string> file_badge_text(const std::filesystem::path& path, bool dicom) {
  if (dicom) {
    return "DICOM";
  }
  const std::string name = path_file_name_bytes(path);
  const std::size_t dot = name.rfind('.');
  // A name without a dot, with only a leading one (".hidden") or ending in one has no extension.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
    return std::nullopt;
  }
  std::string text = lossy_utf8(std::string_view(name).substr(dot + 1));
  // Only the letters a to z change. Bytes of multi-byte UTF-8 characters lie outside that range,
  // so the text stays valid and does not depend on the locale.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

// With `left_end` at 300 and `right_start` at 412 the room is 396 − 316 = 80, which is just
// enough; at 411 there is none.
std::optional<float> file_name_room(float left_end, float right_start) {
  const float room = (right_start - name_margin) - (left_end + name_margin);
  // Written as a negated comparison so that a NaN room is refused too.
  if (!(room >= min_name_room)) {
    return std::nullopt;
  }
  return room;
}

float file_name_left(float bar_center, float left_end, float right_start, float total) {
  const float lower = left_end + name_margin;
  // std::clamp requires its lower bound not to exceed the upper one. A group wider than the room
  // would reverse them, so the upper bound is raised and the group starts at the left limit.
  const float upper = std::max(right_start - name_margin - total, lower);
  return std::clamp(bar_center - total * 0.5f, lower, upper);
}

TopBarChoices show_top_bar(ui::Context& ctx, ViewerApp& app, const theme::ThemePalette& palette) {
  TopBarChoices choices;
  // Copied before the language button is handed `app.english`, so the labels given this copy keep
  // one language for the whole frame.
  const bool english = app.english;
  ui::top_panel(ctx, "top bar", top_bar_height, {{10, 10, 0, 0}, palette.panel}, [&](ui::Region& panel) {
    // The full panel rectangle, not the row's remaining space, so that the file name is centred on
    // the window's bar.
    const ui::Rect bar = panel.max_rect();
    panel.horizontal_centered(
        [&](ui::Region& row) { show_main_toolbar(row, app, palette, english, choices, bar); });
  });
  return choices;
}

void show_file_menu(ui::Region& menu, std::optional<FileAction>& action, const ViewerApp& app,
                    const theme::ThemePalette& palette) {
  menu.reserve_width(file_menu_min_width);
  menu.set_item_spacing_y(2);
  bool chosen = false;
  for (const FileMenuLine& line : file_menu_lines(app.recent, app.current_path.has_value(), app.english)) {
    switch (line.kind) {
      case FileMenuLine::Kind::Separator:
        theme::separator_line(menu, palette);
        break;
      case FileMenuLine::Kind::RecentHeading:
        menu.add_space(2);
        menu.label(line.label, ui::proportional(11), palette.text_muted, false);
        break;
      case FileMenuLine::Kind::Row: {
        const ui::Response r = theme::menu_row(menu, palette, line.icon, line.label, line.detail);
        if (!line.tooltip.empty()) {
          r.on_hover_text(line.tooltip);
        }
        if (r.clicked() && line.action) {
          action = *line.action;
          chosen = true;
        }
        break;
      }
    }
  }
  if (chosen) {
    menu.ctx().close_popup();
  }
}

void show_grid_menu(ui::Region& menu, ViewerApp& app, const theme::ThemePalette& palette, bool calibrated) {
  menu.reserve_width(grid_menu_min_width);
  if (!calibrated) {
    menu.label(pick(app.english, "未标定 · 按像素", "Uncalibrated · pixels"), ui::proportional(11.5f),
               palette.text_muted, false);
  }
  const std::span<const grid::GridPreset> presets =
      calibrated ? std::span<const grid::GridPreset>(grid::kPhysicalGridPresets)
                 : std::span<const grid::GridPreset>(grid::kPixelGridPresets);
  std::uint64_t& index = calibrated ? app.physical_grid_preset : app.pixel_grid_preset;
  for (std::uint64_t i = 0; i < presets.size(); ++i) {
    if (theme::choice_row(menu, palette, index == i, presets[i].label).clicked()) {
      index = i;
      app.grid_shown = true;
      menu.ctx().close_popup();
    }
  }
}

void show_workstation_strip_panel(ui::Context& ctx, const theme::ThemePalette& palette, ui::Body strip) {
  ui::top_panel(ctx, "workstation strip", workstation_strip_height, {{10, 10, 0, 0}, palette.toolbar}, strip);
}

}  // namespace corvane::app
