#pragma once
// Art finds the packaged interface pictures (skill, effect, basic-attack and potion icons) by key
// through the manifest data/art/manifest.json, an object from key to a file name under data/art.
// Pictures may be PNG, JPEG or WebP files, or SVG drawings (drawn at their own size).
//
// Lifetime: static members only, never instantiated. The manifest is read on first need (again on
// the next call while it is missing) and every key's texture, or its absence, is kept for the run.
// Main thread only.
#include "engine/platform/json.h"
#include "engine/render/texture.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nadrel {

class Art {
 public:
  Art() = delete;

  static constexpr const char* MANIFEST = "data/art/manifest.json";
  static constexpr const char* FOLDER = "data/art/";

  // The texture of a manifest key, or null when the key has no file or the file does not load.
  static std::shared_ptr<engine::Texture> get_tex(std::string_view key);
  // "skill:" + name, else "effect:" + effect.
  static std::shared_ptr<engine::Texture> skill(std::string_view name, std::string_view effect = "");
  // The basic-attack icon for the hero whose state is `self_state` (its `skills`, entries with the
  // name `n`, and its attack `kind`).
  static std::shared_ptr<engine::Texture> attack(const engine::Json& self_state);
  // "potion:" + kind ("hp", "mp").
  static std::shared_ptr<engine::Texture> potion(std::string_view kind);

  // The manifest key of the basic-attack icon for these skill names and attack kind.
  static std::string attack_key(const std::vector<std::string>& skills, std::string_view kind);
  static std::string attack_key(const engine::Json& self_state);

  // Forgets the manifest and every loaded picture (after a content pack was mounted).
  static void reload();
};

}  // namespace nadrel
