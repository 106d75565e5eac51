#pragma once
// Shows a texture in its rectangle: stretched, kept at its aspect (fit inside, centred), or at its
// own size centred; filtered nearest (pixel art) or linear; tinted. The minimum size is the
// texture's size unless told to ignore it. Ignores the mouse. Owned like any control.
#include "engine/render/texture.h"
#include "engine/ui/control.h"

#include <memory>

namespace engine {

enum class StretchMode : uint8_t { scale, keep_aspect_centered, keep_centered };
enum class TextureSizing : uint8_t { texture_size, ignore };

class TextureRect : public Control {
 public:
  explicit TextureRect(std::shared_ptr<Texture> texture = nullptr, std::string name = {});

  void set_texture(std::shared_ptr<Texture> texture);
  const std::shared_ptr<Texture>& texture() const { return _texture; }
  void set_stretch(StretchMode mode);
  void set_sizing(TextureSizing sizing);
  void set_filter(TextureFilter filter);
  void set_tint(Color c);
  // Where the picture lands now, in the control's coordinates.
  Rect2 picture_rect() const;

  std::string_view theme_kind() const override { return "texture_rect"; }

 protected:
  Vec2 _get_minimum_size() const override;
  void _draw(DrawList& list) override;

 private:
  std::shared_ptr<Texture> _texture;
  StretchMode _stretch = StretchMode::keep_aspect_centered;
  TextureSizing _sizing = TextureSizing::texture_size;
  Color _tint = Color::white();
};

}  // namespace engine
