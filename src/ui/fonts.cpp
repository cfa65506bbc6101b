// The font set: baking the families at the interface's sizes with FreeType, and adding characters met in
// data between frames.
#include "ui/fonts.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "embedded.h"
#include "ui/utf8.h"

// Chooses which characters are baked into ImGui's atlas and at which sizes, and hands out the
// resulting fonts. install sets the definitions and builds; note_text then collects unknown
// characters during a frame, and rebuild_if_needed bakes them between frames. Both routes end in
// build, which replaces all fonts, so an ImFont pointer must not be kept across it.
CORVANE_EMBEDDED(corvane_font_latin);
CORVANE_EMBEDDED(corvane_font_mono);
CORVANE_EMBEDDED(corvane_interface_chars);

namespace corvane::ui {

namespace {

constexpr char32_t max_codepoint = 0xFFFF;  // ImGui's atlas holds the Basic Multilingual Plane

}  // namespace

// The family lists hold keys of `font_data`; build skips a name without an entry.
FontDefinitions FontDefinitions::defaults() {
  FontDefinitions d;
  d.font_data["Corvane Latin"] = FontData{CORVANE_EMBEDDED_BYTES(corvane_font_latin)};
  d.font_data["Corvane Mono"] = FontData{CORVANE_EMBEDDED_BYTES(corvane_font_mono)};
  d.proportional = {"Corvane Latin"};
  d.monospace = {"Corvane Mono"};
  return d;
}

std::u32string_view interface_text_characters() {
  // Decoded once and kept for the life of the program, so the returned view stays valid.
  static const std::u32string characters = [] {
    std::u32string out;
    const auto texts = CORVANE_EMBEDDED_BYTES(corvane_interface_chars);
    for_each_codepoint({reinterpret_cast<const char*>(texts.data()), texts.size()},
                       [&](char32_t c, std::size_t) { out.push_back(c); });
    return out;
  }();
  return characters;
}

std::u32string_view interface_characters() {
  static const std::u32string characters = [] {
    std::u32string out;
    for (char32_t c = 0x20; c <= 0x7E; ++c) {
      out.push_back(c);
    }
    // Starts at 0xA0 because 0x7F to 0x9F are control characters.
    for (char32_t c = 0xA0; c <= 0xFF; ++c) {
      out.push_back(c);
    }
    for (char32_t c = 0x2000; c <= 0x206F; ++c) {
      out.push_back(c);
    }
    const auto texts = interface_text_characters();
    out.append(texts.begin(), texts.end());
    // std::unique removes only neighbouring duplicates, so sorting has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }();
  return characters;
}

FontSet::FontSet(ImFontAtlas* atlas) : atlas_(atlas) {}

void FontSet::install(FontDefinitions definitions, float pixels_per_point) {
  definitions_ = std::move(definitions);
  // A zero, negative or non-finite scale would give unusable pixel sizes, so it counts as 1.
  pixels_per_point_ = pixels_per_point > 0 && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
  pixels_per_point_changed_ = false;
  const auto start = interface_characters();
  characters_.insert(start.begin(), start.end());
  // Characters noted before the fonts were installed join this build instead of causing a second
  // one.
  characters_.insert(pending_.begin(), pending_.end());
  pending_.clear();
  build();
}

// An unbaked size gets the nearest one of the same family: with 10 and 13 baked, 12 gives 13. The
// default font steps in only when the family has none.
ImFont* FontSet::font(FontId id) const {
  ImFont* best = nullptr;
  float best_distance = 0;
  for (const auto& [key, font] : fonts_) {
    if (key.family != id.family) {
      continue;
    }
    const float distance = std::fabs(key.size - id.size);
    if (best == nullptr || distance < best_distance) {
      best = font;
      best_distance = distance;
    }
  }
  return best != nullptr ? best : default_font();
}

ImFont* FontSet::default_font() const {
  const auto it = fonts_.find(proportional(13.0f));
  if (it != fonts_.end()) {
    return it->second;
  }
  return atlas_->Fonts.empty() ? nullptr : atlas_->Fonts[0];
}

void FontSet::note_text(std::string_view utf8) {
  for_each_codepoint(utf8, [&](char32_t c, std::size_t) {
    // ASCII is always baked.
    if (c >= 0x80 && c <= max_codepoint && !characters_.contains(c) && !unavailable_.contains(c)) {
      // Only collected here, because the atlas must not change during a frame; the glyph appears
      // after the next rebuild.
      pending_.insert(c);
    }
  });
}

bool FontSet::rebuild_if_needed(float pixels_per_point) {
  if (pixels_per_point > 0 && std::isfinite(pixels_per_point) && pixels_per_point != pixels_per_point_) {
    pixels_per_point_ = pixels_per_point;
    pixels_per_point_changed_ = true;
  }
  if (pending_.empty() && !pixels_per_point_changed_) {
    return false;
  }
  const std::set<char32_t> added = std::move(pending_);
  // A moved-from set has an unspecified content, so it is emptied explicitly.
  pending_.clear();
  characters_.insert(added.begin(), added.end());
  pixels_per_point_changed_ = false;
  build();
  // A character no font has is not asked for again.
  for (char32_t c : added) {
    if (!has_glyph(c, FontFamily::Proportional) && !has_glyph(c, FontFamily::Monospace)) {
      characters_.erase(c);
      // Without this record note_text would ask again whenever the character is drawn, and the
      // atlas would be rebuilt each time.
      unavailable_.insert(c);
    }
  }
  return true;
}

bool FontSet::has_glyph(char32_t c, FontFamily family) const {
  if (c > max_codepoint) {
    return false;
  }
  bool any = false;
  for (const auto& [key, font] : fonts_) {
    if (key.family != family) {
      continue;
    }
    // The lookup without fallback matters, since the replacement glyph would make any character
    // seem present. One size lacking it is enough for false.
    if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
      return false;
    }
    any = true;
  }
  return any;
}

void FontSet::build() {
  atlas_->Clear();
  fonts_.clear();
  atlas_->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas_->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;

  // Runs of consecutive characters, as ImGui's zero-terminated range pairs.
  ranges_.clear();
  // Relies on ascending order: 0x41, 0x42, 0x43, 0x45 become the pairs 0x41–0x43 and 0x45–0x45.
  // The same order lets the loop stop at the first run beyond the limit.
  for (auto it = characters_.begin(); it != characters_.end();) {
    const char32_t first = *it;
    char32_t last = first;
    for (++it; it != characters_.end() && *it == last + 1; ++it) {
      last = *it;
    }
    if (first > max_codepoint) {
      break;
    }
    ranges_.push_back(static_cast<ImWchar>(first));
    ranges_.push_back(static_cast<ImWchar>(std::min(last, max_codepoint)));
  }
  ranges_.push_back(0);

  const auto add_family = [&](FontFamily family, std::span<const float> sizes) {
    for (float size : sizes) {
      ImFont* font = nullptr;
      for (const std::string& name : definitions_.family(family)) {
        const auto data = definitions_.font_data.find(name);
        if (data == definitions_.font_data.end() || data->second.bytes.empty()) {
          continue;
        }
        const FontData& d = data->second;
        ImFontConfig config;
        config.FontData = const_cast<unsigned char*>(d.bytes.data());
        config.FontDataSize = static_cast<int>(d.bytes.size());
        // The atlas borrows the bytes and does not free them, so they must outlive its use of
        // them.
        config.FontDataOwnedByAtlas = false;
        config.FontNo = d.face_index;
        // Baked in physical pixels for sharpness: size 13 at 1.5 pixels per point is 19.5 pixels,
        // and the scale of 1 / 1.5 set at the end brings it back to 13 points.
        config.SizePixels = size * d.scale * pixels_per_point_;
        config.GlyphOffset = ImVec2(0, (d.y_offset_factor * size + d.y_offset) * pixels_per_point_);
        // ImGui keeps this pointer until Build, so `ranges_` must stay unchanged after the first
        // AddFont.
        config.GlyphRanges = ranges_.data();
        config.OversampleH = 1;
        config.OversampleV = 1;
        // The first usable file creates the font and later ones merge into it, filling in
        // characters it lacks; the list order is thus the priority.
        config.MergeMode = font != nullptr;
        ImFormatString(config.Name, IM_ARRAYSIZE(config.Name), "%s %.1f", name.c_str(), size);
        ImFont* added = atlas_->AddFont(&config);
        if (font == nullptr) {
          font = added;
        }
      }
      if (font != nullptr) {
        fonts_[FontId{family, size}] = font;
      }
    }
  };
  add_family(FontFamily::Proportional, proportional_sizes);
  add_family(FontFamily::Monospace, monospace_sizes);

  if (fonts_.empty() || !atlas_->Build()) {
    // Never leave the toolkit without a font: fall back to ImGui's built-in one.
    atlas_->Clear();
    // With the map empty, font() falls through to the atlas's first font, which is the built-in
    // one.
    fonts_.clear();
    atlas_->AddFontDefault();
    atlas_->Build();
    return;
  }
  for (auto& [key, font] : fonts_) {
    font->Scale = 1.0f / pixels_per_point_;
  }
}

}  // namespace corvane::ui
