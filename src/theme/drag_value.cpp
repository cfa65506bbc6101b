// The draggable number cell, its text field, and the windowing rows built from it.
#include "theme/drag_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "localized_text.h"
#include "theme/controls.h"
#include "theme/text_helpers.h"
#include "ui/context.h"
#include "ui/text.h"
#include "ui/utf8.h"

namespace corvane::theme {

namespace {

// The text being typed into a field; the whole text stays selected (the next character replaces it) until
// the first key.
struct FieldEdit {
  std::string text;
  bool selected = true;
};

constexpr std::size_t max_field_text = 32;

bool number_character(char32_t c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

void type_into(FieldEdit& edit, std::string_view typed) {
  ui::for_each_codepoint(typed, [&](char32_t c, std::size_t) {
    if (!number_character(c)) {
      return;
    }
    if (edit.selected) {
      edit.text.clear();
      edit.selected = false;
    }
    if (edit.text.size() < max_field_text) {
      edit.text += static_cast<char>(c);
    }
  });
}

enum class EditEnd : std::uint8_t { None, Apply, Cancel };

// This frame's typing, in the order it came; how the edit ends, if it does.
EditEnd run_edit(const ui::FrameInput& input, FieldEdit& edit) {
  const std::string_view text = input.text;
  std::size_t typed = 0;
  const auto type_up_to = [&](std::size_t end) {
    end = std::clamp(end, typed, text.size());
    type_into(edit, text.substr(typed, end - typed));
    typed = end;
  };
  for (const ui::KeyPress& press : input.key_presses) {
    type_up_to(press.text_before);
    switch (press.key) {
      case ui::Key::Enter:
        return EditEnd::Apply;
      case ui::Key::Escape:
        return EditEnd::Cancel;
      case ui::Key::Backspace:
        if (edit.selected) {
          edit.text.clear();
        } else if (!edit.text.empty()) {
          edit.text.pop_back();
        }
        edit.selected = false;
        break;
      default:
        break;
    }
  }
  type_up_to(text.size());
  return EditEnd::None;
}

// The edited field: the text, its selection while whole, and a caret after it.
void paint_edit(const ui::Painter& painter, const ThemePalette& palette, ui::Rect rect,
                const FieldEdit& edit) {
  painter.rect_filled(rect, 6, palette.control_bg);
  painter.rect_stroke(rect, 6, ui::Stroke{1.0f, palette.accent}, ui::StrokeKind::Inside);
  const ui::FontId font = ui::monospace(12.5f);
  // a text longer than the field shows its end, where the caret is
  std::string_view shown = edit.text;
  float width = ui::text_width(painter.ctx(), shown, font);
  while (!shown.empty() && width > rect.width() - 12) {
    shown.remove_prefix(1);
    width = ui::text_width(painter.ctx(), shown, font);
  }
  const float left = std::round(rect.center().x - width * 0.5f);
  const float top = rect.center().y - 8;
  const float bottom = rect.center().y + 8;
  if (edit.selected && !shown.empty()) {
    painter.rect_filled(ui::Rect{{left - 2, top}, {left + width + 2, bottom}}, 3, palette.accent_border);
  }
  paint_text_in_rect(painter, rect, left, shown, font, palette.text);
  painter.line({left + width + 1, top}, {left + width + 1, bottom}, ui::Stroke{1.0f, palette.text});
}

}  // namespace

// Turns sideways drags into a bounded number and prints it compactly. `drag_value` updates the
// caller's value before painting, so the text shows the new number in the same frame;
// `window_drag_step` supplies a step for it.
std::string drag_value_text(float value, int decimals) {
  std::string text = fmt::format("{:.{}f}", value, std::clamp(decimals, 0, 9));
  // Without a decimal point the zeros are significant: "100" must not become "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') {
      text.pop_back();
    }
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  // With one decimal, -0.04 is formatted as "-0.0" and stripped to "-0".
  return text == "-0" ? "0" : text;
}

std::optional<float> parse_field_number(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

ui::Response drag_value(ui::Region& cell, const ThemePalette& palette, float& value, float step, float lo,
                        float hi, int decimals) {
  ui::Context& ctx = cell.ctx();
  ui::Response r = cell.allocate(cell.available_size(), ui::Sense::click_and_drag());
  const ui::Painter painter = cell.painter();
  if (r.enabled && !ctx.has_text_focus(r.id) && r.clicked()) {
    ctx.focus_text(r.id);
    ctx.temp<FieldEdit>(r.id) = FieldEdit{drag_value_text(value, decimals), true};
  }
  if (r.enabled && ctx.has_text_focus(r.id)) {
    FieldEdit& edit = ctx.temp<FieldEdit>(r.id);
    const ImGuiIO& io = ImGui::GetIO();
    const bool pressed_elsewhere =
        (io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2]) && !r.rect.contains(io.MousePos);
    EditEnd end = run_edit(ctx.input(), edit);
    if (end == EditEnd::None && pressed_elsewhere) {
      end = EditEnd::Apply;
    }
    if (end == EditEnd::None) {
      ctx.note_text_drawn();
      paint_edit(painter, palette, r.rect, edit);
      cell.ctx().set_cursor(ui::CursorIcon::Text);
      return r;
    }
    // a field left with its text untouched keeps its value: the text is the value rounded for display
    const std::optional<float> typed =
        end == EditEnd::Apply && !edit.selected ? parse_field_number(edit.text) : std::nullopt;
    if (typed && std::clamp(*typed, lo, hi) != value) {
      value = std::clamp(*typed, lo, hi);
      r.mark_changed();
    }
    ctx.release_text_focus();
    ctx.clear_temp(r.id);
    ctx.request_repaint();
  } else if (r.dragged_by(ui::PointerButton::Primary) && r.drag_delta.x != 0) {
    const float moved = value + r.drag_delta.x * step;
    if (std::isfinite(moved)) {
      value = std::clamp(moved, lo, hi);
      r.mark_changed();
    }
  }
  painter.rect_filled(r.rect, 6, r.hovered || r.dragged ? palette.hover_bg : palette.control_bg);
  paint_text_in_rect(painter, r.rect, std::nullopt, drag_value_text(value, decimals), ui::monospace(12.5f),
                     r.enabled ? palette.text : palette.text_muted);
  if (r.enabled && (r.hovered || r.dragged)) {
    ctx.set_cursor(ui::CursorIcon::ResizeHorizontal);
  }
  return r;
}

float window_drag_step(float width) {
  const float step = width * 0.005f;
  // std::clamp would pass NaN through, hence the separate test. A width of 400 gives 2.
  return std::isnan(step) ? 0.05f : std::clamp(step, 0.05f, 1000.0f);
}

void window_rows(ui::Region& region, const ThemePalette& palette, bool english,
                 ui::FunctionRef<ui::Response(ui::Region&)> level,
                 ui::FunctionRef<ui::Response(ui::Region&)> width) {
  theme::labelled_row(region, palette, pick(english, "窗位", "Window level"),
                      [&](ui::Region& control) { fixed_cell(control, level); });
  theme::labelled_row(region, palette, pick(english, "窗宽", "Window width"),
                      [&](ui::Region& control) { fixed_cell(control, width); });
}

}  // namespace corvane::theme
