// The properties panel: dispatch by document, the slide's badges, properties and image cards, the study's
// series tree and stack facts, and the windowing controls of a grey frame.
#include "app/properties_panel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/raster_view_draw.h"
#include "app/status.h"
#include "localized_text.h"
#include "theme/controls.h"
#include "theme/drag_value.h"
#include "theme/icons.h"
#include "theme/rows.h"
#include "theme/text_helpers.h"
#include "theme/widget_common.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/text.h"
#include "workstation/series_panel.h"

namespace corvane::app {

namespace {

// Used both to compute the width of a card and to space the cards in a row; the two must agree for
// a pair to fill the row.
constexpr float card_gap = 8;
// Added below a card's picture part for its label, so a card is this much taller than its image
// height.
constexpr float card_label_band = 28;
constexpr ui::FontId value_font = ui::proportional(12.5f);

void value_row(ui::Region& region, const theme::ThemePalette& palette, std::string_view label,
               std::string_view value, ui::Color32 color) {
  theme::labelled_row(region, palette, label,
                      [&](ui::Region& control) { control.label(value, value_font, color, false); });
}

void show_format_badges(ui::Region& region, const theme::ThemePalette& palette,
                        std::string_view format_name) {
  const std::vector<std::string> badges = format_badges(format_name);
  region.wrapping([&](ui::Region& wrap) {
    wrap.set_item_spacing({4, 4});
    const ui::FontId font = ui::proportional(11);
    for (const std::string& badge : badges) {
      const float width = ui::text_width(wrap.ctx(), badge, font);
      // The badge is 14 wider than its text. Its corner radius of 10 is more than half the height
      // of 19, which rounds the ends fully.
      const ui::Rect rect = wrap.allocate_space({width + 14, 19});
      const ui::Painter painter = wrap.painter();
      painter.rect_filled(rect, 10, palette.control_bg);
      theme::paint_text_in_rect(painter, rect, std::nullopt, badge, font, palette.text_secondary);
    }
  });
}

void show_slide(ui::Region& region, const ViewerApp& app, const SlideDocument& slide,
                const theme::ThemePalette& palette, PropertiesChoices& choices) {
  const bool english = app.english;
  const source::SlideInfo& info = slide.info;
  region.add_space(8);
  region.label(pick(english, "全片切片", "Whole Slide Image"), ui::proportional(15), palette.text, false);
  region.add_space(2);
  show_format_badges(region, palette, info.format_name);
  theme::section_header(region, palette, pick(english, "属性", "Properties"));
  const wsi::SlideLevel& base = info.levels.front();
  value_row(region, palette, pick(english, "图像尺寸", "Dimensions"),
            fmt::format("{} × {} px", base.width, base.height), palette.text);
  value_row(region, palette, pick(english, "金字塔层级", "Pyramid levels"),
            fmt::format("{}", info.levels.size()), palette.text);
  if (info.microns_per_pixel) {
    value_row(region, palette, pick(english, "像素间距", "Pixel spacing"),
              pixel_spacing_text(info.microns_per_pixel->first, info.microns_per_pixel->second),
              palette.text);
  }
  if (info.has_icc) {
    value_row(region, palette, pick(english, "色彩空间", "Color space"), "ICC → sRGB",
              palette.text_secondary);
  }
  // The list is built anew on each call, so thumbnails that have arrived since show up without
  // further notice. It is empty for a slide without associated images, and the section is then
  // left out.
  const std::vector<AssociatedItem> items = associated_items(slide, english);
  if (items.empty()) {
    return;
  }
  theme::section_header(region, palette, pick(english, "图像", "Images"));
  // One size, taken from the full width before the rows begin, serves all the cards.
  const ImageCardSize size = image_card_size(region.available_width());
  // Cards go in pairs: five items make rows of two, two and one. The inner limit stops at the end
  // of the list, and a single last card keeps its half width.
  for (std::size_t first = 0; first < items.size(); first += 2) {
    region.child(ui::Layout::left_to_right(ui::Align::Min), [&](ui::Region& row) {
      row.set_item_spacing_x(card_gap);
      for (std::size_t i = first; i < std::min(first + 2, items.size()); ++i) {
        const AssociatedItem& item = items[i];
        // Both sides are optional names. The card of the whole slide has none, so it counts as
        // selected exactly when no associated image is chosen.
        const bool selected = item.name == slide.associated_name;
        // The call draws the card, so it has to stand first in the condition; with the selected
        // test in front, the selected card would not be drawn.
        if (associated_image_card(row, palette, size, item, selected).clicked() && !selected) {
          // A choice without a name asks for the slide itself, whereas an unset choice means that
          // nothing was clicked.
          choices.image = ImageChoice{item.name};
        }
      }
    });
  }
}

// Needs a grey frame, which the caller checks. Unlike the choices of series and images, which are
// handed back, changes made here are written straight into the study.
void show_windowing(ui::Region& region, const theme::ThemePalette& palette, bool english,
                    StudyDocument& study) {
  const dicom::GrayFrame& frame = *study.gray_frame;
  auto& window = study.window;
  theme::separator_line(region, palette);
  theme::section_header(region, palette, pick(english, "灰阶显示", "Windowing"));
  ui::combo_box(
      region, region.make_id("window preset"), region.available_width(),
      window_preset_label(frame, window, english), [&](ui::Region& list) {
        for (const dicom::WindowPreset& preset : frame.windows) {
          // Exact comparison works because choosing a preset copies its very numbers into the
          // window. Once a value has been dragged away, no preset matches unless it happens to
          // land on one.
          const bool equal = static_cast<std::int32_t>(preset.function) == window.function &&
                             preset.center == window.center && preset.width == window.width;
          if (theme::choice_row(list, palette, equal, preset.label.display_in(language(english))).clicked()) {
            window.function = static_cast<std::int32_t>(preset.function);
            window.center = preset.center;
            window.width = preset.width;
          }
        }
        theme::separator_line(list, palette);
        // Resetting restores the frame's default window and also turns the inversion off, while
        // choosing a preset leaves the inversion as it is. The row is never marked, even when the
        // defaults are in force.
        if (theme::choice_row(list, palette, false, pick(english, "重置显示", "Reset to default"))
                .clicked()) {
          window.function = static_cast<std::int32_t>(frame.default_function);
          window.center = frame.default_center;
          window.width = frame.default_width;
          study.invert = false;
        }
      });
  region.add_space(4);
  // Taken once before the fields are drawn, so level and width are dragged with the same step even
  // in a frame where the width changes.
  const float step = theme::window_drag_step(window.width);
  // With a lookup table the fields are shown but disabled. The preset list above stays usable,
  // which is the way back to an adjustable window.
  region.enabled_scope(window.function != static_cast<std::int32_t>(dicom::VoiFunction::Lut),
                       [&](ui::Region& scope) { show_window_fields(scope, palette, english, window, step); });
  if (frame.rescale_type) {
    value_row(region, palette, pick(english, "单位", "Units"), *frame.rescale_type, palette.text);
  }
  region.add_space(2);
  theme::toggle_row(region, palette, study.invert, pick(english, "反相", "Invert grayscale"));
  theme::separator_line(region, palette);
  value_row(region, palette, pick(english, "图像尺寸", "Dimensions"),
            fmt::format("{} × {} px", frame.columns, frame.rows), palette.text);
  // For 12 stored bits with a sign the text reads "12 bit · signed".
  value_row(
      region, palette, pick(english, "存储位深", "Stored bit depth"),
      fmt::format("{} bit · {}", frame.bits_stored,
                  frame.is_signed ? pick(english, "有符号", "signed") : pick(english, "无符号", "unsigned")),
      palette.text);
}

// The series of study `i`, with the stack list under the selected series when it has one.
void show_series_list(ui::Region& list, const dicom::DicomStudy& study, std::uint64_t i,
                      const StackAddress& selection, const theme::ThemePalette& palette, bool english,
                      PropertiesChoices& choices) {
  list.set_item_spacing_y(3);
  for (std::uint64_t j = 0; j < study.series.size(); ++j) {
    const dicom::DicomSeries& series = study.series[j];
    // Series numbers start again in each study, so both indexes have to match.
    const bool selected = i == selection.study && j == selection.series;
    const std::string text = fmt::format("{} · {}", series.modality ? *series.modality : std::string(),
                                         series.label.display_in(language(english)));
    const ui::Response row = theme::choice_row(list, palette, selected, text);
    row.on_hover_text(series.series_uid);
    if (row.clicked() && !selected) {
      // A series picked by its row starts at its first stack. The address holds positions in the
      // index, in the order study, series, stack.
      choices.stack_pick = StackAddress{i, j, 0};
    }
    // A single ordinary stack gets no list, since the series row already selects it. A single
    // stack of reference images is listed nevertheless.
    const bool stack_list =
        series.stacks.size() > 1 || (series.stacks.size() == 1 && series.stacks[0].reference);
    if (!selected || !stack_list) {
      continue;
    }
    list.indent([&](ui::Region& stacks) {
      stacks.set_item_spacing_y(3);
      for (std::uint64_t n = 0; n < series.stacks.size(); ++n) {
        const dicom::DicomStack& stack = series.stacks[n];
        const std::string label =
            fmt::format("{} ({})", stack.label.display_in(language(english)), stack.frames.size());
        // The row is drawn by the call, so it comes before the test. Comparing the stack number
        // alone is enough, because only the selected series gets this far.
        if (theme::choice_row(stacks, palette, n == selection.stack, label).clicked() &&
            n != selection.stack) {
          choices.stack_pick = StackAddress{i, j, n};
        }
      }
    });
  }
}

void show_study(ui::Region& region, const ViewerApp& app, StudyDocument& study,
                const theme::ThemePalette& palette, PropertiesChoices& choices) {
  const bool english = app.english;
  const dicom::DicomScan& index = *study.index;
  const StackAddress& selection = study.selection;
  const ui::Color32 title_color = palette.text_secondary;
  theme::section_header(region, palette, pick(english, "DICOM 检查", "DICOM Study"));
  for (std::uint64_t i = 0; i < index.studies.size(); ++i) {
    const dicom::DicomStudy& entry = index.studies[i];
    // The id comes from the study's UID, seeded by the region, not from its title or position, so
    // studies with equal titles stay apart and a study keeps its id when the order changes.
    const ImGuiID id = ImHashStr(entry.study_uid.data(), entry.study_uid.size(), region.make_id("study"));
    ui::collapsing_header(
        region, id, entry.label.display_in(language(english)), value_font, title_color, i == selection.study,
        [&](ui::Region& list) { show_series_list(list, entry, i, selection, palette, english, choices); });
  }
  theme::separator_line(region, palette);
  const dicom::DicomStack* stack =
      dicom::find_stack(index, selection.study, selection.series, selection.stack);
  // The rest describes the selected stack, so without one the panel ends after the study list,
  // before the transfer syntaxes, the skipped items and the windowing.
  if (stack == nullptr) {
    return;
  }
  // Relies on the lookup above: a stack was found under this address, so the study and series
  // indexes are in range.
  const dicom::DicomSeries& series = index.studies[selection.study].series[selection.series];
  // An ordinary stack shows its slice order. For reference images an error message takes
  // precedence over the pixel format, which appears only once an RGB texture exists.
  if (!stack->reference) {
    theme::property_field(region, palette, pick(english, "层序", "Slice order"),
                          stack->order_label.display_in(language(english)));
  } else if (app.status) {
    region.label(status_text(app), ui::proportional(13), palette.error);
  } else if (study.rgb_texture) {
    theme::property_field(region, palette, pick(english, "像素格式", "Pixel format"), "RGB · 8 bit");
  }
  region.add_space(2);
  ui::collapsing_header(region, region.make_id("transfer syntax"),
                        pick(english, "传输语法 UID", "Transfer Syntax UID"), value_font, title_color, false,
                        [&](ui::Region& list) {
                          for (const auto& syntax : series.transfer_syntaxes) {
                            list.label(*syntax, ui::monospace(11.5f), palette.text_secondary);
                          }
                        });
  // The number in the title is the count of skipped files, kept separately from the list of
  // warnings shown beneath it.
  if (index.skipped_files > 0) {
    const std::string title = english ? fmt::format("Skipped items ({})", index.skipped_files)
                                      : fmt::format("跳过 {} 个目录项", index.skipped_files);
    ui::collapsing_header(region, region.make_id("skipped items"), title, value_font, title_color, false,
                          [&](ui::Region& list) {
                            for (const LocalizedText& warning : index.warnings) {
                              list.label(warning.display_in(language(english)), ui::proportional(12),
                                         palette.text_muted);
                            }
                          });
  }
  // Both tests are needed: the section dereferences the grey frame, and a freshly chosen stack has
  // no window function until one is set.
  if (study.gray_frame && study.window.function != render::kNoVoiFunction) {
    show_windowing(region, palette, english, study);
  }
}

}  // namespace

std::vector<std::string> format_badges(std::string_view format_name) {
  std::vector<std::string> pieces;
  // Strings rather than characters, because in UTF-8 the dot takes two bytes and the bullet three.
  constexpr std::string_view separators[] = {"/", "·", "•"};
  constexpr std::string_view blanks = " \t\r\n\v\f";
  std::size_t start = 0;
  // Trims the piece from start up to the given end and keeps it only if something is left, so
  // doubled, leading and trailing separators make no empty badges. "Generic / TIFF · " gives
  // "Generic" and "TIFF".
  const auto cut = [&](std::size_t end) {
    std::string_view piece = format_name.substr(start, end - start);
    const std::size_t first = piece.find_first_not_of(blanks);
    if (first != std::string_view::npos) {
      // Both positions are inclusive, hence the + 1: in "  TIFF " the first is 2 and the last 5,
      // which makes 4 characters.
      piece = piece.substr(first, piece.find_last_not_of(blanks) - first + 1);
      pieces.emplace_back(piece);
    }
  };
  // The scan goes byte by byte. That cannot split a character, since in UTF-8 the start of a
  // separator never matches the middle of another character.
  for (std::size_t at = 0; at < format_name.size();) {
    const auto separator = std::ranges::find_if(
        separators, [&](std::string_view s) { return format_name.substr(at).starts_with(s); });
    if (separator == std::end(separators)) {
      ++at;
      continue;
    }
    cut(at);
    // Skips the whole separator, whose length differs, so that none of its bytes ends up in the
    // next piece.
    at += separator->size();
    start = at;
  }
  // The text after the last separator has no separator to end it. A name without any separator
  // becomes one badge here, and an empty name none.
  cut(format_name.size());
  return pieces;
}

std::string pixel_spacing_text(double x, double y) {
  // Spacings that differ by less than a millionth count as square and are written once. 0.25 and
  // 0.25 give "0.2500 μm", while 0.25 and 0.26 give "0.2500 × 0.2600 μm".
  if (std::abs(x - y) < 1e-6) {
    return fmt::format("{:.4f} μm", x);
  }
  return fmt::format("{:.4f} × {:.4f} μm", x, y);
}

std::vector<AssociatedItem> associated_items(const SlideDocument& slide, bool english) {
  std::vector<AssociatedItem> items;
  const source::SlideInfo& info = slide.info;
  // Without associated images there is nothing to switch between, so even the entry for the whole
  // slide is left out.
  if (info.associated_images.empty()) {
    return items;
  }
  // This entry comes first and has no name, which is how a choice says "the slide itself".
  AssociatedItem whole{std::string(pick(english, "全片", "Whole slide")), std::nullopt};
  if (slide.tiles.overview && !info.levels.empty()) {
    // The overview is the slide made small: it has the slide's aspect.
    whole.thumbnail = slide.tiles.overview->toolkit_id();
    whole.thumbnail_size = {static_cast<float>(info.levels.front().width),
                            static_cast<float>(info.levels.front().height)};
  }
  items.push_back(std::move(whole));
  for (const std::string& name : info.associated_images) {
    AssociatedItem item;
    // Only the label shown is translated. Names not known here are shown as they are.
    if (name == "label") {
      item.label = pick(english, "标签", "Label");
    } else if (name == "macro") {
      item.label = pick(english, "宏观图", "Overview");
    } else if (name == "preview" || name == "thumbnail") {
      item.label = pick(english, "缩略图", "Thumbnail");
    } else {
      item.label = name;
    }
    // The untranslated name is kept for the comparison with the current choice and for the request
    // to the loader, so changing the language does not affect either.
    item.name = name;
    // A thumbnail may have no entry yet, or an entry without a texture; in both cases the item
    // stays without a picture and its card shows an icon.
    if (const auto found = slide.thumbnails.find(name);
        found != slide.thumbnails.end() && found->second.texture) {
      item.thumbnail = found->second.texture->toolkit_id();
      item.thumbnail_size = {static_cast<float>(found->second.size.first),
                             static_cast<float>(found->second.size.second)};
    }
    items.push_back(std::move(item));
  }
  return items;
}

ImageCardSize image_card_size(float available) {
  // Two cards and the gap share the width, rounded down so that they never exceed it. An available
  // 300 gives (300 − 8) / 2 = 146, and a picture part of 102 from 102.2; 301 gives 146 as well.
  const float width = std::floor((available - card_gap) * 0.5f);
  return {width, std::round(width * 0.7f)};
}

ui::Response associated_image_card(ui::Region& region, const theme::ThemePalette& palette, ImageCardSize size,
                                   const AssociatedItem& item, bool selected) {
  // The space and the click area cover the label too, so a click on the text selects the card.
  const ui::Response r =
      region.allocate({size.width, size.image_height + card_label_band}, ui::Sense::clicks());
  const ui::Rect card = r.rect;
  const ui::Painter painter = region.painter();
  // Selection wins over hovering, so a selected card looks the same under the pointer.
  if (selected) {
    painter.rect_filled(card, 8, palette.selected_bg);
  } else if (r.hovered) {
    painter.rect_filled(card, 8, palette.hover_bg);
  }
  // The well is set in by 4 at the left, right and top, and ends where the label band begins. A
  // card 146 wide with an image height of 102 has a well of 138 × 98.
  const ui::Rect well{{card.min.x + 4, card.min.y + 4}, {card.max.x - 4, card.min.y + size.image_height}};
  painter.rect_filled(well, 6, palette.control_bg);
  // A size of zero would divide by zero in the scale below, so such an item gets the icon even if
  // it has a texture.
  const bool has_picture =
      item.thumbnail != nullptr && item.thumbnail_size.x > 0 && item.thumbnail_size.y > 0;
  if (has_picture) {
    const ui::Rect inset = well.shrink(4);
    // Fits the picture with its aspect kept, and enlarges small ones as well. In an inset of 130 ×
    // 90 a picture of 400 × 200 takes the scale 0.325 and becomes 130 × 65.
    const float scale =
        std::min(inset.width() / item.thumbnail_size.x, inset.height() / item.thumbnail_size.y);
    const ui::Rect picture = ui::Rect::from_center_size(inset.center(), item.thumbnail_size * scale);
    painter.image(item.thumbnail, picture, {0, 0}, {1, 1}, ui::white, 3);
  } else {
    theme::paint_icon(painter, well.center().x, well.center().y, theme::Icon::Image, palette.text_muted);
  }
  // Drawn after the well and the picture, and outside the well's edge, so the outline covers none
  // of the picture.
  if (selected) {
    painter.rect_stroke(well, 6, {1.5f, palette.accent}, ui::StrokeKind::Outside);
  }
  const ui::Color32 label_color =
      selected ? palette.accent_text : (r.hovered ? palette.text : palette.text_secondary);
  const ui::Rect band{{card.min.x, card.min.y + size.image_height}, card.max};
  theme::paint_text_in_rect(painter, band, std::nullopt, item.label, ui::proportional(12), label_color);
  theme::show_pointing_hand(r);
  return r;
}

std::string window_preset_label(const dicom::GrayFrame& frame, const render::VoiWindow& window,
                                bool english) {
  // The first preset whose function, centre and width all match gives the label, so of two with
  // equal numbers the earlier one is named. A window changed by hand matches none and is called
  // custom.
  for (const dicom::WindowPreset& preset : frame.windows) {
    if (static_cast<std::int32_t>(preset.function) == window.function && preset.center == window.center &&
        preset.width == window.width) {
      return std::string(preset.label.display_in(language(english)));
    }
  }
  return std::string(pick(english, "自定义", "Custom"));
}

float window_width_floor(std::int32_t function) {
  // A linear window may not be narrower than 1. The other functions only need a width above zero,
  // for which 0.001 stands as the limit.
  return function == static_cast<std::int32_t>(dicom::VoiFunction::Linear) ? 1.0f : 0.001f;
}

void show_window_fields(ui::Region& region, const theme::ThemePalette& palette, bool english,
                        render::VoiWindow& window, float step) {
  theme::window_rows(
      region, palette, english,
      [&](ui::Region& cell) {
        return theme::drag_value(cell, palette, window.center, step, -FLT_MAX, FLT_MAX, 3);
      },
      [&](ui::Region& cell) {
        return theme::drag_value(cell, palette, window.width, step, window_width_floor(window.function),
                                 FLT_MAX, 3);
      });
}

PropertiesChoices show_properties_panel(ui::Region& region, ViewerApp& app,
                                        const theme::ThemePalette& palette) {
  // Stays empty unless something is clicked in this frame. The caller acts on it afterwards, so
  // the document is not replaced while the panel is still drawing it.
  PropertiesChoices choices;
  // The workstation brings a side panel of its own.
  if (app.workstation_shown && app.workstation) {
    workstation::show_series_panel(*app.workstation, region, palette, app.english);
    return choices;
  }
  // A raster picture needs the graphics device for its panel and shows nothing without one. It and
  // the study are taken as mutable because their panels change settings in place, whereas the
  // slide is only read.
  if (auto* picture = std::get_if<raster::RasterDocument>(&app.document)) {
    if (app.gpu) {
      show_raster_panel(*picture, region, app.view, app.english, palette, *app.gpu);
    }
  } else if (const auto* slide = std::get_if<SlideDocument>(&app.document)) {
    show_slide(region, app, *slide, palette, choices);
  } else if (auto* study = std::get_if<StudyDocument>(&app.document); study != nullptr && study->index) {
    show_study(region, app, *study, palette, choices);
  }
  return choices;
}

PropertiesChoices properties_side_panel_body(ui::Region& region, ViewerApp& app,
                                             const theme::ThemePalette& palette) {
  PropertiesChoices choices;
  // The choices are carried out of the scrolled content through the captured variable, because the
  // callback itself returns nothing.
  ui::scroll_area(region, region.make_id("properties"), std::nullopt,
                  [&](ui::Region& content) { choices = show_properties_panel(content, app, palette); });
  return choices;
}

}  // namespace corvane::app
