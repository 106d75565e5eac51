/*
 * Looks up interface pictures by key and caches the results. get_tex is the centre: it makes sure
 * the manifest is loaded, then returns the cached texture or decodes the file and stores the
 * outcome. The other lookups only build keys for it. The manifest and texture maps live in one
 * shared State, which reload empties so that the next lookup reads everything again.
 */
#include "client/ui/art.h"

#include "engine/core/log.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/render/image.h"
#include "engine/render/svg_raster.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <unordered_map>

namespace nadrel {

namespace {

struct State {
  std::unordered_map<std::string, std::string> files;  // key to file name; empty until read
  std::unordered_map<std::string, std::shared_ptr<engine::Texture>> textures;  // null: none
};

// Built on the first call, so it does not depend on the initialisation order of other static
// objects.
State& state() {
  static State s;
  return s;
}

// Packaged data through the mounted content packs, in front of the packaged folder.
std::optional<std::string> read_packaged(const std::string& name) {
  if (!engine::data_files::valid_name(name)) return std::nullopt;
  return engine::data_files::read(name);
}

void load_manifest() {
  State& s = state();
  // An empty map means "not loaded", so a failed read is retried on the next call, as is a
  // manifest without any string values.
  if (!s.files.empty()) return;
  auto text = read_packaged(Art::MANIFEST);
  if (!text) return;
  auto doc = engine::json_parse(*text);
  if (!doc || !doc->is_object()) {
    ENGINE_LOG_WARNING(std::string(Art::MANIFEST) + " is not a JSON object");
    return;
  }
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it->is_string()) s.files.emplace(it.key(), it->get<std::string>());
}

// Judges by content, not file extension: after leading blanks, "<svg" or "<?xml" counts as a
// drawing.
bool looks_like_svg(std::string_view bytes) {
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  return bytes.starts_with("<svg") || bytes.starts_with("<?xml");
}

std::shared_ptr<engine::Texture> load_picture(const std::string& file) {
  // The manifest is data: a name climbing out of the art folder is refused by valid_name.
  auto bytes = read_packaged(Art::FOLDER + file);
  if (!bytes) return nullptr;
  std::optional<engine::Image> img;
  if (looks_like_svg(*bytes)) {
    img = engine::SvgRaster::rasterize(*bytes);
  } else {
    // The span only borrows the bytes, so `bytes` must stay alive through the decode.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
    img = engine::Image::decode(std::span<const uint8_t>(data, bytes->size()));
  }
  if (!img || img->empty()) return nullptr;
  return engine::Texture::from_image(std::move(*img));
}

bool has_any(const std::vector<std::string>& skills, std::initializer_list<std::string_view> names) {
  return std::any_of(skills.begin(), skills.end(), [&](const std::string& s) {
    return std::find(names.begin(), names.end(), s) != names.end();
  });
}

}  // namespace

std::shared_ptr<engine::Texture> Art::get_tex(std::string_view key) {
  State& s = state();
  load_manifest();
  if (s.files.empty()) return nullptr;  // no manifest yet: ask again next time
  const std::string k(key);
  if (auto it = s.textures.find(k); it != s.textures.end()) return it->second;
  std::shared_ptr<engine::Texture> tex;
  if (auto f = s.files.find(k); f != s.files.end()) tex = load_picture(f->second);
  // A null result is stored as well, so an unknown key or broken file is not tried again until
  // reload.
  s.textures.emplace(k, tex);
  return tex;
}

std::shared_ptr<engine::Texture> Art::skill(std::string_view name, std::string_view effect) {
  // The effect picture is the fallback both when the skill has no entry and when its file fails to
  // load.
  if (auto tex = get_tex("skill:" + std::string(name))) return tex;
  return get_tex("effect:" + std::string(effect));
}

// The order decides when several groups match: "Arrow Shot" with "Heal" gives the bow whatever the
// kind. Healing skills count only for a ranged attack, so "Heal" with any other kind gives the
// sword.
std::string Art::attack_key(const std::vector<std::string>& skills, std::string_view kind) {
  if (has_any(skills, {"Arrow Shot", "Double Shot"})) return "attack:bow";
  if (has_any(skills, {"Quick Strike", "Poison Blade"})) return "attack:dagger";
  if (kind == "ranged" && has_any(skills, {"Heal", "Mend", "Holy Light"})) return "attack:holy";
  if (kind == "ranged") return "attack:staff";
  return "attack:sword";
}

std::string Art::attack_key(const engine::Json& self_state) {
  std::vector<std::string> names;
  const engine::Json& skills = engine::jarr(self_state, "skills");
  // Entries that are not objects are skipped.
  for (const auto& entry : skills)
    if (entry.is_object()) names.push_back(engine::jstr(entry, "n"));
  return attack_key(names, engine::jstr(self_state, "kind"));
}

std::shared_ptr<engine::Texture> Art::attack(const engine::Json& self_state) {
  return get_tex(attack_key(self_state));
}

std::shared_ptr<engine::Texture> Art::potion(std::string_view kind) {
  return get_tex("potion:" + std::string(kind));
}

// Both maps must go together, or cached textures and remembered failures would outlast the old
// manifest. Textures already handed out live on through their shared pointers, so holders must ask
// again to see new pictures.
void Art::reload() {
  State& s = state();
  s.files.clear();
  s.textures.clear();
}

}  // namespace nadrel
