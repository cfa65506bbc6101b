// The font set: named font data, the proportional and monospace families (lists of font names in order of
// preference), the sizes baked into ImGui's atlas with the FreeType builder, and characters added on demand.
// Text met in data whose characters the atlas lacks is noted while a frame is built; the atlas is rebuilt
// before the next frame, never inside one, and only when a new character came.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace corvane::ui {

enum class FontFamily : std::uint8_t { Proportional, Monospace };

struct FontId {
  FontFamily family = FontFamily::Proportional;
  float size = 13.0f;
  bool operator==(const FontId&) const = default;
  auto operator<=>(const FontId&) const = default;
};

inline constexpr FontId proportional(float size) {
  return {FontFamily::Proportional, size};
}
inline constexpr FontId monospace(float size) {
  return {FontFamily::Monospace, size};
}

// Static font bytes (never copied, never freed by the atlas) and how glyphs are placed.
struct FontData {
  std::span<const unsigned char> bytes;
  int face_index = 0;
  float scale = 1.0f;
  // Glyphs move down by this fraction of the font size (negative raises them).
  float y_offset_factor = 0.0f;
  float y_offset = 0.0f;
};

struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  std::vector<std::string> proportional;
  std::vector<std::string> monospace;

  // The toolkit's own fonts: a Latin proportional and a Latin monospace face.
  static FontDefinitions defaults();
  std::vector<std::string>& family(FontFamily f) {
    return f == FontFamily::Proportional ? proportional : monospace;
  }
  const std::vector<std::string>& family(FontFamily f) const {
    return f == FontFamily::Proportional ? proportional : monospace;
  }
};

// Every non-ASCII character of the interface's own texts (collected from the sources at build time).
std::u32string_view interface_text_characters();
// The characters baked at start: ASCII, Latin-1, general punctuation and the interface's texts.
std::u32string_view interface_characters();

class FontSet {
 public:
  // The sizes baked into the atlas.
  static constexpr float proportional_sizes[] = {10.5f, 11.0f, 11.5f, 12.0f, 12.5f,
                                                 13.0f, 15.0f, 16.0f, 19.0f};
  static constexpr float monospace_sizes[] = {11.5f, 12.0f, 12.5f};

  explicit FontSet(ImFontAtlas* atlas);

  // Installs a font set and bakes the atlas at once.
  void install(FontDefinitions definitions, float pixels_per_point = 1.0f);
  const FontDefinitions& definitions() const { return definitions_; }

  // The baked font of a family nearest to `size` (the exact one for every size the interface uses).
  ImFont* font(FontId id) const;
  // The body font (proportional, 13 points).
  ImFont* default_font() const;

  // Notes the characters of a text about to be drawn; those the atlas lacks are kept for the next rebuild.
  void note_text(std::string_view utf8);
  bool rebuild_pending() const { return !pending_.empty() || pixels_per_point_changed_; }
  // Between frames: bakes the atlas again when new characters were noted or the scale changed.
  // Returns true when it did (the renderer's font texture must then be uploaded again).
  bool rebuild_if_needed(float pixels_per_point);

  std::size_t baked_character_count() const { return characters_.size(); }
  // True when every baked size of the family draws `c` with a glyph of its own (not the fallback).
  bool has_glyph(char32_t c, FontFamily family) const;

 private:
  void build();

  ImFontAtlas* atlas_;
  FontDefinitions definitions_;
  float pixels_per_point_ = 1.0f;
  bool pixels_per_point_changed_ = false;
  std::set<char32_t> characters_;
  std::set<char32_t> pending_;
  std::set<char32_t> unavailable_;
  std::vector<ImWchar> ranges_;
  std::map<FontId, ImFont*> fonts_;
};

}  // namespace corvane::ui
