// The start page: illustration, texts, open buttons and recent files, laid out top-down and centred.
#include "app/start_page.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "paths.h"
#include "theme/buttons.h"
#include "theme/icons.h"
#include "theme/rows.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/text.h"

namespace corvane::app {

namespace {

// The circle with the spinner while opening, else the picture pictogram.
void show_illustration(ui::Region& area, const theme::ThemePalette& palette, bool loading) {
  // The same 64-point square is taken in both states, so the texts below do not shift when loading
  // starts or ends.
  const ui::Rect rect = area.allocate_space({64, 64});
  const ImVec2 c = rect.center();
  const ui::Painter painter = area.painter();
  painter.circle_filled(c, 32, palette.surface);
  if (loading) {
    // The spinner gets its own region centred on the circle. It lies inside the square already
    // allocated, so it takes no further space from `area`, and it has to be given the area's clip
    // rectangle explicitly.
    ui::Region spot(area.ctx(), area.make_id("start spinner"), ui::Rect::from_center_size(c, {26, 26}),
                    ui::Layout::top_down());
    spot.set_clip_rect(area.clip_rect());
    ui::spinner(spot, 26, palette.accent);
    return;
  }
  const ui::Stroke stroke{1.8f, palette.accent_text};
  painter.rect_stroke({c + ImVec2{-15, -8}, c + ImVec2{15, 8}}, 3, stroke);
  painter.circle_stroke(c + ImVec2{4, 0}, 4.5f, stroke);
  painter.line(c + ImVec2{-8, -6}, c + ImVec2{-8, 6}, stroke);
}

// Both labels are measured before either button is laid out, because the row fills from the left
// and its lead must be known first. The measured texts and flags must match the buttons below, or
// the row sits off centre.
std::optional<FileAction> show_actions_row(ui::Region& area, const theme::ThemePalette& palette,
                                           bool english) {
  const std::string_view open_file = english ? "Open File" : "打开文件";
  const std::string_view open_folder = english ? "Open Folder" : "打开文件夹";
  const ui::FontId font = ui::proportional(13);
  std::optional<FileAction> chosen;
  area.horizontal([&](ui::Region& row) {
    // The same 8 points are counted as the gap in action_row_lead; change both together.
    row.set_item_spacing_x(8);
    row.add_space(action_row_lead(
        row.available_width(),
        theme::toolbar_button_width(ui::text_width(row.ctx(), open_file, font), true, false),
        theme::toolbar_button_width(ui::text_width(row.ctx(), open_folder, font), true, false)));
    if (theme::toolbar_button(row, palette, theme::Icon::File, open_file, theme::ButtonKind::Primary, false)
            .clicked()) {
      chosen = OpenFile{};
    }
    // Both buttons are laid out whatever was clicked, and a folder click would replace a file
    // click of the same frame.
    if (theme::toolbar_button(row, palette, theme::Icon::Folder, open_folder, theme::ButtonKind::Secondary,
                              false)
            .on_hover_text(english ? "Open a DICOM study folder" : "扫描 DICOM 检查目录")
            .clicked()) {
      chosen = OpenFolder{};
    }
  });
  return chosen;
}

// show_recent_card derives the card's size from this inner margin, so a new value here needs no
// change there.
ui::Frame recent_card_frame(const theme::ThemePalette& palette) {
  ui::Frame frame;
  frame.inner_margin = ui::Margins::same(12);
  frame.rounding = 6;
  frame.fill = palette.surface;
  frame.stroke = {1, theme::card_outline(palette)};
  frame.shadow = {{0, 2}, 14, 0, palette.shadow};
  return frame;
}

// The card around the recent rows: the rows are laid out first, on the draw list's upper channel, and the
// card is painted under them once their height is known.
std::optional<FileAction> show_recent_card(ui::Region& area, std::span<const std::filesystem::path> entries,
                                           const theme::ThemePalette& palette, bool english,
                                           float list_width) {
  const ui::Frame frame = recent_card_frame(palette);
  // The 14 points are also taken off in show_start_recent, so the rows fill the content exactly.
  // With a `list_width` of 300 the content is 286 wide and the card 286 + 12 + 12 = 310.
  const float content_width = std::max(list_width - 14, 0.0f);
  const float card_width = content_width + frame.inner_margin.left + frame.inner_margin.right;
  // Asks only for the position, with no height yet; the space itself is taken at the end, when the
  // height is known.
  const ImVec2 origin = area.next_rect({card_width, 0}).min;
  const ImVec2 content_min = origin + ImVec2{frame.inner_margin.left, frame.inner_margin.top};
  ImDrawList* list = area.painter().draw_list();
  // ImGui does not support nested splits of one draw list, so nothing drawn between here and the
  // merge may split this list again.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  ui::Region card(area.ctx(), area.make_id("recent card"),
                  {content_min, content_min + ImVec2{content_width, 1e6f}}, ui::Layout::top_down());
  card.set_clip_rect(area.clip_rect());
  std::optional<FileAction> chosen = show_start_recent(card, entries, palette, english, list_width);
  // Never above the content's top, so the card keeps at least its two margins. Rows reaching 100
  // points down give a height of 12 + 100 + 12 = 124.
  const float content_bottom = std::max(card.min_rect().max.y, content_min.y);
  const ui::Rect outer{origin, {origin.x + card_width, content_bottom + frame.inner_margin.bottom}};
  list->ChannelsSetCurrent(0);
  frame.paint(area.painter(), outer);
  list->ChannelsMerge();
  // Takes the whole card, margins included, so that whatever follows in the area starts below it.
  area.allocate_space(outer.size());
  return chosen;
}

}  // namespace

// With 400 available and buttons of 90.3 and 105, the row is 203.3 wide and half the rest is
// 98.35, which rounds to 3147/32 = 98.34375. When the row is wider than the space, the lead is 0
// and the row starts at the left edge.
float action_row_lead(float available, float open_file_width, float open_folder_width) {
  const float row = open_file_width + open_folder_width + 8;
  return std::round(std::max((available - row) / 2, 0.0f) * 32) / 32;
}

std::string recent_entry_name(const std::filesystem::path& path) {
  std::string name = path_file_name(path);
  return name.empty() ? path_display(path) : name;
}

// A bare root is its own parent path, so without the first test it would be shown as its own
// folder. "/data/a.svs" gives "data", "/a.svs" gives "/", and "a.svs" has an empty parent and
// gives an empty name.
std::string recent_folder_name(const std::filesystem::path& path) {
  if (!path.has_relative_path()) {
    return {};
  }
  const std::filesystem::path parent = path.parent_path();
  return parent.empty() ? std::string() : recent_entry_name(parent);
}

std::optional<FileAction> show_start_recent(ui::Region& card, std::span<const std::filesystem::path> entries,
                                            const theme::ThemePalette& palette, bool english,
                                            float list_width) {
  const ImVec2 origin = card.cursor();
  ui::Region rows(card.ctx(), card.make_id("recent rows"),
                  {origin, origin + ImVec2{std::max(list_width - 14, 0.0f), 1e6f}}, ui::Layout::top_down());
  rows.set_clip_rect(card.clip_rect());
  rows.set_item_spacing_y(2);
  rows.horizontal([&](ui::Region& caption) {
    caption.add_space(6);
    caption.label(english ? "Recent" : "最近打开", ui::proportional(11.5f), palette.text_muted, false);
  });
  rows.add_space(2);
  std::optional<FileAction> chosen;
  // The loop goes on after a click, so the list is complete in that frame too.
  for (const std::filesystem::path& entry : entries) {
    const ui::Response row = theme::menu_row(rows, palette, theme::Icon::Recent, recent_entry_name(entry),
                                             recent_folder_name(entry));
    // The full path tells apart entries whose file and folder names are the same.
    row.on_hover_text(path_display(entry));
    if (row.clicked()) {
      chosen = OpenRecent{entry};
    }
  }
  // `rows` is a separate region, so its extent has to be handed to `card`; show_recent_card reads
  // the card's height from there and would otherwise paint it too short.
  card.expand_to_include(rows.min_rect());
  return chosen;
}

std::optional<FileAction> show_start_page(ui::Region& area, std::span<const std::filesystem::path> entries,
                                          const theme::ThemePalette& palette, bool loading,
                                          std::string_view title, std::string_view subtitle,
                                          bool show_actions, bool english, float list_width) {
  // With no automatic spacing, the add_space calls below are the entire gaps between the parts.
  area.set_item_spacing_y(0);
  show_illustration(area, palette, loading);
  area.add_space(20);
  area.label(title, ui::proportional(19), palette.text, false);
  area.add_space(6);
  area.label(subtitle, ui::proportional(12.5f), palette.text_secondary, false);
  if (!show_actions) {
    return std::nullopt;
  }
  area.add_space(20);
  std::optional<FileAction> chosen = show_actions_row(area, palette, english);
  if (!entries.empty()) {
    area.add_space(24);
    // The card is laid out even when a button was clicked, and its choice then replaces the
    // button's. Without a click in the card the button's choice stands.
    if (auto recent = show_recent_card(area, entries, palette, english, list_width)) {
      chosen = std::move(recent);
    }
  }
  return chosen;
}

}  // namespace corvane::app
