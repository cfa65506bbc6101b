// What the window's views are drawn with: points and rectangles on screen in the toolkit's logical points,
// the textures the window makes from computed colours, and a document's textures per picture tile.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>

namespace corvane::render {

// A position on screen in logical points (y downwards).
struct ScreenPoint {
  float x = 0;
  float y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
  ScreenPoint min;
  ScreenPoint max;
};

// A texture made by the window layer; dropping it releases it.
class ViewTexture {
 public:
  virtual ~ViewTexture() = default;
  // The identifier under which the toolkit's painter draws it (`ImTextureID`).
  virtual void* toolkit_id() const = 0;
};

// A tile's top-left pixel in the picture, the key of its texture.
struct TileOrigin {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  auto operator<=>(const TileOrigin&) const = default;
};

// The textures made so far for a picture's tiles.
using TileTextures = std::map<TileOrigin, std::unique_ptr<ViewTexture>>;

}  // namespace corvane::render
