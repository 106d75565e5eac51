/*
 * Turns a character's look, a JSON object naming a part per slot, into walking sheets, attack
 * sheets, portraits and blink frames. A request derives a text key, answers from a cache or a
 * build already under way, and otherwise spawns a coroutine that fetches part pictures, blends
 * them in a worker pool job and then makes the texture. Sheets and attacks use pictures reduced by
 * 1.5, portraits crop finished sheets, and blinks are reduced after composing. Results live in
 * process-wide maps; forget_all() drops sheets and portraits and raises a generation number, so
 * builds begun earlier cannot store theirs.
 */
#include "client/world/entities/char_sheet.h"

#include "client/net/api.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/url.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace nadrel {

namespace {
// Missing, null and empty values become "-", so looks that differ just in how they leave a slot
// out share one key. A value that is not a string is written as its JSON text, so the number 3
// gives "3".
std::string part_text(const engine::Json& look, std::string_view key) {
  const engine::Json* v = engine::jfind(look, key);
  if (!v || v->is_null()) return "-";
  std::string s = v->is_string() ? v->get<std::string>() : engine::json_dump(*v);
  return s.empty() ? "-" : s;
}
}  // namespace

// Each slot keeps its place in the key even when unset: with three slots of which the second alone
// is "x", the result is "lpc_-.x.-". The key depends on the order of LOOK_KEYS and not on the
// order of members in the JSON. A look that is not an object yields a dash for each slot.
std::string CharSheet::look_key(const engine::Json& look) {
  std::string key = "lpc_";
  for (std::size_t i = 0; i < LOOK_KEYS.size(); ++i) {
    if (i) key += '.';
    key += look.is_object() ? part_text(look, LOOK_KEYS[i]) : "-";
  }
  return key;
}

// Lays equipment over the base look on a copy. A slot absent from eq keeps the base part, a null
// in eq takes the part off, and another value replaces it. If eq is not an object, the base look
// comes back unchanged.
engine::Json CharSheet::with_gear(const engine::Json& look, const engine::Json& eq) {
  engine::Json out = look.is_object() ? look : engine::Json::object();
  if (!eq.is_object()) return out;
  for (auto it = eq.begin(); it != eq.end(); ++it) {
    // The "gw" member is not a part to wear; portrait() reads it from the look as glow data, so
    // equipment must not overwrite it here.
    if (it.key() == "gw") continue;
    if (it.value().is_null()) {
      out.erase(it.key());
    } else {
      out[it.key()] = it.value();
    }
  }
  return out;
}

// In town the weapon is carried on the back: its value replaces whatever "back" held, and "weapon"
// becomes null, which part() reports as empty, so no weapon layer is requested. With no weapon
// set, the look is returned as it is and "back" keeps its own part.
engine::Json CharSheet::town_look(const engine::Json& look, bool in_town) {
  if (!in_town || !look.is_object()) return look;
  const engine::Json* weapon = engine::jfind(look, "weapon");
  if (!weapon || weapon->is_null() || (weapon->is_string() && weapon->get<std::string>().empty()))
    return look;
  engine::Json out = look;
  out["back"] = *weapon;
  out["weapon"] = nullptr;
  return out;
}


// The index found here is also the row number in the composed sheets, since run_sheet() fills row
// r from DIRS[r]. An unknown facing falls back to row 2.
int CharSheet::dir_row(std::string_view facing) {
  for (std::size_t i = 0; i < DIRS.size(); ++i) {
    if (DIRS[i] == facing) return static_cast<int>(i);
  }
  return 2;
}

std::optional<CharSheet::AttackAnim> CharSheet::attack_anim(std::string_view name) {
  for (const auto& a : ATTACK_ANIMS) {
    if (a.name == name) return a;
  }
  return std::nullopt;
}

namespace {
// An empty result means the weapon has no attack animation of its own; the callers rely on that to
// tell it from a match.
std::string_view weapon_anim(std::string_view weapon) {
  for (const auto& [w, anim] : CharSheet::WEAPON_ATTACK) {
    if (w == weapon) return anim;
  }
  return {};
}
}  // namespace

// The weapon decides first, so a listed weapon keeps its own animation even when kind is "spell".
// The kind counts just for bare hands or an unlisted weapon.
std::string CharSheet::attack_anim_for(const engine::Json& look, std::string_view kind) {
  const std::string_view anim = weapon_anim(part(look, "weapon"));
  if (!anim.empty()) return std::string(anim);
  return kind == "spell" || kind == "cast" ? "spellcast" : "slash";
}

std::string CharSheet::gather_tool(std::string_view kind) {
  for (const auto& [k, tool] : GATHER_TOOL) {
    if (k == kind) return std::string(tool);
  }
  return "pickaxe";
}

// Unlike part_text(), this reports an unset slot as an empty string, which the builders take as
// "request no picture for this layer".
std::string CharSheet::part(const engine::Json& look, std::string_view key) {
  if (!look.is_object()) return {};
  const engine::Json* v = engine::jfind(look, key);
  if (!v || v->is_null()) return {};
  return v->is_string() ? v->get<std::string>() : engine::json_dump(*v);
}

// Only the value is percent-encoded; dir and prefix are inserted as they stand and must already
// fit a URL path. The whole string, query included, is the cache key in layer() and raw_image(),
// so changing the version number also separates the cached entries.
std::string CharSheet::layer_url(std::string_view dir, std::string_view prefix, std::string_view value) {
  return "/static/avatars/anim/" + std::string(dir) + "/" + std::string(prefix) + "_" +
         engine::percent_encode_segment(value) + ".png?v=3";
}

std::string CharSheet::attack_url(std::string_view prefix, std::string_view value) {
  return "/static/avatars/anim/attack/" + std::string(prefix) + "_" + engine::percent_encode_segment(value) +
         ".png?v=2";
}

// Shrinks by 1.5 by picking source pixels near the centre of each target pixel, without averaging,
// so no new colours or half-transparent edges appear. Target columns 0, 1, 2, 3 read source
// columns 0, 2, 3, 5, and a 96 pixel frame becomes 64. An image too small to leave a pixel returns
// before the buffers are indexed.
engine::Image CharSheet::_native(const engine::Image& src) {
  const int sw = src.width();
  const int sh = src.height();
  const int tw = static_cast<int>(std::lround(sw / 1.5));
  const int th = static_cast<int>(std::lround(sh / 1.5));
  engine::Image out(tw, th);
  if (tw <= 0 || th <= 0) return out;
  const auto& in = src.pixels();
  auto& px = out.pixels();
  // The source column depends on x alone, so it is worked out once and reused for each row.
  std::vector<int> cols(tw);
  for (int x = 0; x < tw; ++x) cols[x] = std::min(static_cast<int>(std::floor(1.5 * x + 0.75)), sw - 1);
  for (int y = 0; y < th; ++y) {
    const int sy = std::min(static_cast<int>(std::floor(1.5 * y + 0.75)), sh - 1);
    for (int x = 0; x < tw; ++x) {
      std::memcpy(&px[(static_cast<std::size_t>(y) * tw + x) * 4],
                  &in[(static_cast<std::size_t>(sy) * sw + cols[x]) * 4], 4);
    }
  }
  return out;
}

// Stacks the layers of each direction into one row of cells, in list order, so later layers cover
// earlier ones. Null or empty layers are skipped, which leaves the rest of the figure intact.
engine::Image CharSheet::compose_sheet(
    const std::array<std::vector<std::shared_ptr<const engine::Image>>, 4>& rows) {
  engine::Image out(SHEET_W, SHEET_H);
  for (int r = 0; r < 4; ++r) {
    for (const auto& layer : rows[r]) {
      if (!layer || layer->empty()) continue;
      // Frames are taken to be square, so the layer's height is also its frame width. The offset o
      // centres the frame in its cell and goes negative for a frame larger than the cell: 32
      // pixels too large gives o = -16 and cut = 16, and the clipped middle lands exactly on the
      // cell's corner.
      const int f = layer->height();
      const int o = (CELL - f) / 2;
      // A frame larger than its cell is clipped to the cell: its middle part is drawn.
      const int cut = std::max(0, -o);
      const int side = std::min(f, CELL);
      for (int k = 0; k < COLUMNS; ++k) {
        // A strip with fewer frames than COLUMNS leaves the remaining cells without this layer. A
        // strip 200 wide and 64 high supplies three frames, because the fourth would end at 256.
        if ((k + 1) * f > layer->width()) break;
        out.blend_rect(*layer, engine::Rect2i{k * f + cut, cut, side, side}, CELL * k + o + cut, CELL * r + o + cut);
      }
    }
  }
  return out;
}

// Blends an attack strip of n frames by four rows and returns it with its cell size. Body art has
// 64 pixel frames, while a weapon may have larger ones, so the cell grows to the weapon and the
// body is centred. A weapon 768 wide with 6 frames gives wf = 128, F = 128, bo = 32 and wo = 0,
// hence a 768 by 512 sheet.
std::pair<engine::Image, int> CharSheet::compose_attack(
    const AttackAnim& anim, std::shared_ptr<const engine::Image> wings_bg,
    std::shared_ptr<const engine::Image> weapon_bg, const std::vector<std::shared_ptr<const engine::Image>>& body,
    std::shared_ptr<const engine::Image> weapon) {
  const int n = anim.frames;
  const int b = anim.block;
  // The front weapon picture alone sets wf; the background picture is cut with the same size.
  // Without a front picture wf is 64, and a picture narrower than n pixels gives 0, for which the
  // weapon draws below are skipped.
  const int wf = weapon && !weapon->empty() ? weapon->width() / n : 64;
  const int F = std::max(64, wf);
  const int bo = (F - 64) / 2;
  const int wo = (F - wf) / 2;
  engine::Image out(n * F, 4 * F);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < n; ++k) {
      const int cx = k * F;
      const int cy = r * F;
      // Body pictures stack their animations in blocks of four rows, one block per animation.
      // Block 2 with r = 1 reads row 9, which starts at y = 576.
      const engine::Rect2i body_src{64 * k, 64 * (4 * b + r), 64, 64};
      // The draw order gives depth: wings and the rear part of the weapon go behind the body, the
      // front part of the weapon goes over it.
      if (wings_bg) out.blend_rect(*wings_bg, body_src, cx + bo, cy + bo);
      if (weapon_bg && wf > 0) out.blend_rect(*weapon_bg, engine::Rect2i{k * wf, r * wf, wf, wf}, cx + wo, cy + wo);
      for (const auto& layer : body) {
        if (layer) out.blend_rect(*layer, body_src, cx + bo, cy + bo);
      }
      if (weapon && wf > 0) out.blend_rect(*weapon, engine::Rect2i{k * wf, r * wf, wf, wf}, cx + wo, cy + wo);
    }
  }
  return {std::move(out), F};
}

namespace {

using ImagePtr = std::shared_ptr<const engine::Image>;
using TexPtr = std::shared_ptr<engine::Texture>;

// Finished results and running builds sit in paired maps. A running build's future is handed to
// later callers with the same key, so the work is done once. The jobs sent to the worker pool
// touch none of these maps, and that must stay so, as no lock guards them.
struct Caches {
  std::unordered_map<std::string, ImagePtr> layers;  // null: failed for the run
  std::unordered_map<std::string, engine::Future<ImagePtr>> layers_pending;
  std::unordered_map<std::string, CharSheet::SheetEntry> sheets;
  std::unordered_map<std::string, engine::Future<CharSheet::SheetEntry>> sheets_building;
  std::unordered_map<std::string, TexPtr> portraits;
  std::unordered_map<std::string, engine::Future<TexPtr>> portraits_building;
  std::unordered_map<std::string, CharSheet::AttackSheet> attacks;
  std::unordered_map<std::string, engine::Future<CharSheet::AttackSheet>> attacks_building;
  // Raised by forget_all(). A sheet or portrait build remembers the value it started with and
  // compares it before storing.
  std::uint64_t generation = 0;
  int builds = 0;
};

Caches& caches() {
  static Caches c;
  return c;
}

// Wraps a cached value in an already fulfilled future, so callers await a hit and a miss in the
// same way.
template <class T>
engine::Future<T> ready_future(T value) {
  engine::Promise<T> p;
  p.set_value(std::move(value));
  return p.get_future();
}

// Fetches one picture, reduces it on the worker pool and records the outcome. No Api instance, an
// empty picture and an exception all end as null, which is stored as well, so the same URL is not
// requested again through layer().
engine::Task<void> run_layer(std::string url, engine::Promise<ImagePtr> promise) {
  ImagePtr reduced;
  try {
    Api* api = Api::inst();
    if (api) {
      engine::Future<std::shared_ptr<engine::Image>> fetched = api->fetch_image(url);
      std::shared_ptr<engine::Image> raw = co_await fetched;
      if (raw && !raw->empty()) {
        // The lambda holds its own shared pointer to the raw picture, which keeps the pixels alive
        // while the worker reads them.
        engine::Future<ImagePtr> job = engine::WorkerPool::shared().submit(
            nullptr, [raw]() -> ImagePtr { return std::make_shared<const engine::Image>(CharSheet::_native(*raw)); });
        reduced = co_await job;
      }
    }
  } catch (const std::exception& e) {
    ENGINE_LOG_WARNING("character part " + url + " failed: " + e.what());
    reduced = nullptr;
  }
  Caches& c = caches();
  // The result is stored before the pending entry goes and before the promise is fulfilled, so a
  // caller at any of these steps finds either the future or the finished picture and starts no
  // second fetch.
  c.layers[url] = reduced;
  c.layers_pending.erase(url);
  promise.set_value(reduced);
}

// Builds the walking sheet for one look. Failed parts are left out, and if the build as a whole
// throws, a blank sheet stands in, so awaiting callers need not handle a failed build separately.
engine::Task<void> run_sheet(std::string key, engine::Json look, engine::Promise<CharSheet::SheetEntry> promise) {
  Caches& c = caches();
  const std::uint64_t generation = c.generation;
  CharSheet::SheetEntry entry;
  try {
    // The requests for the four directions are all issued before the first await, so the downloads
    // can overlap. They are then awaited in the order issued, which keeps the layers in
    // SHEET_LAYERS order whichever picture arrives first.
    std::array<std::vector<engine::Future<ImagePtr>>, 4> pending;
    for (int r = 0; r < 4; ++r) {
      for (const auto& [prefix, lk] : CharSheet::SHEET_LAYERS) {
        const std::string value = CharSheet::part(look, lk);
        if (value.empty()) continue;
        pending[r].push_back(CharSheet::layer(CharSheet::layer_url(CharSheet::DIRS[r], prefix, value)));
      }
    }
    std::array<std::vector<ImagePtr>, 4> rows;
    for (int r = 0; r < 4; ++r) {
      for (auto& f : pending[r]) {
        ImagePtr img = co_await f;
        if (img) rows[r].push_back(std::move(img));
      }
    }
    engine::Future<std::shared_ptr<engine::Image>> job = engine::WorkerPool::shared().submit(
        nullptr, [rows = std::move(rows)]() { return std::make_shared<engine::Image>(CharSheet::compose_sheet(rows)); });
    std::shared_ptr<engine::Image> img = co_await job;
    entry.image = img;
    // The worker job handles pixels alone; the texture is created here, after the coroutine has
    // resumed.
    entry.tex = engine::Texture::from_image(*img);
  } catch (const std::exception& e) {
    ENGINE_LOG_WARNING("walking sheet " + key + " failed: " + e.what());
  }
  // The blank sheet is also stored under the key below, so the failed build is not repeated until
  // forget_all() clears it.
  if (!entry.tex) {
    auto blank = std::make_shared<engine::Image>(CharSheet::SHEET_W, CharSheet::SHEET_H);
    entry.image = blank;
    entry.tex = engine::Texture::from_image(*blank);
  }
  // A build that outlived forget_all() answers its callers but is not stored.
  if (generation == c.generation) c.sheets[key] = entry;
  // After forget_all() the same key may already belong to a newer build. Erasing without the
  // generation test would drop that build's future, and the next caller would start a duplicate.
  if (auto it = c.sheets_building.find(key); it != c.sheets_building.end() && generation == c.generation)
    c.sheets_building.erase(it);
  promise.set_value(entry);
}

// Narrows a sheet entry to its texture for callers of sheet(), with a blank one if the entry fails
// or carries none.
engine::Task<void> run_sheet_tex(engine::Future<CharSheet::SheetEntry> entry, engine::Promise<TexPtr> promise) {
  TexPtr tex;
  try {
    CharSheet::SheetEntry e = co_await entry;
    tex = e.tex;
  } catch (const std::exception&) {
  }
  if (!tex) tex = engine::Texture::from_image(engine::Image(CharSheet::SHEET_W, CharSheet::SHEET_H));
  promise.set_value(tex);
}

// Builds one attack sheet. It stores its result without a generation test because forget_all()
// leaves both attack maps alone.
engine::Task<void> run_attack(std::string key, engine::Json look, CharSheet::AttackAnim anim,
                              engine::Promise<CharSheet::AttackSheet> promise) {
  Caches& c = caches();
  CharSheet::AttackSheet out;
  // Set before anything can throw, since the fallback texture below takes its size from n and f.
  out.n = anim.frames;
  out.fps = anim.fps;
  try {
    const std::string weapon = CharSheet::part(look, "weapon");
    // The weapon is drawn only when its own animation is the one being built. A weapon listed for
    // "slash" is left out of a "spellcast" sheet, which then shows the body empty-handed.
    const bool armed = !weapon.empty() && weapon_anim(weapon) == anim.name;
    engine::Future<ImagePtr> weapon_f = armed ? CharSheet::layer(CharSheet::attack_url("weapon", weapon))
                                              : ready_future<ImagePtr>(nullptr);
    engine::Future<ImagePtr> weapon_bg_f = armed ? CharSheet::layer(CharSheet::attack_url("weaponbg", weapon))
                                                 : ready_future<ImagePtr>(nullptr);
    const std::string wings = CharSheet::part(look, "wings");
    engine::Future<ImagePtr> wings_f =
        wings.empty() ? ready_future<ImagePtr>(nullptr) : CharSheet::layer(CharSheet::attack_url("wingsbg", wings));
    // LAYER_ORDER is the back-to-front order of the body. The futures are collected first and
    // awaited in the same order, so compose_attack() receives the layers correctly stacked.
    std::vector<engine::Future<ImagePtr>> body_f;
    for (const auto& lk : CharSheet::LAYER_ORDER) {
      const std::string value = CharSheet::part(look, lk);
      if (!value.empty()) body_f.push_back(CharSheet::layer(CharSheet::attack_url(lk, value)));
    }
    ImagePtr weapon_img = co_await weapon_f;
    ImagePtr weapon_bg = co_await weapon_bg_f;
    ImagePtr wings_bg = co_await wings_f;
    std::vector<ImagePtr> body;
    for (auto& f : body_f) {
      ImagePtr img = co_await f;
      if (img) body.push_back(std::move(img));
    }
    engine::Future<std::pair<std::shared_ptr<engine::Image>, int>> job = engine::WorkerPool::shared().submit(
        nullptr, [anim, wings_bg, weapon_bg, body = std::move(body), weapon_img]() {
          auto [img, f] = CharSheet::compose_attack(anim, wings_bg, weapon_bg, body, weapon_img);
          return std::make_pair(std::make_shared<engine::Image>(std::move(img)), f);
        });
    auto [img, f] = co_await job;
    out.f = f;
    out.tex = engine::Texture::from_image(*img);
    out.image = img;
  } catch (const std::exception& e) {
    ENGINE_LOG_WARNING("attack sheet " + key + " failed: " + e.what());
  }
  if (!out.tex) out.tex = engine::Texture::from_image(engine::Image(out.n * out.f, 4 * out.f));
  // As in run_layer(), storing comes before erasing and before answering, so there is no moment at
  // which the key is in neither map.
  c.attacks[key] = out;
  c.attacks_building.erase(key);
  promise.set_value(out);
}

}  // namespace

// Looks for a finished picture, then for a fetch in progress, and only then starts one. A null
// result means the fetch failed earlier.
engine::Future<std::shared_ptr<const engine::Image>> CharSheet::layer(std::string url) {
  Caches& c = caches();
  if (auto it = c.layers.find(url); it != c.layers.end()) return ready_future(it->second);
  if (auto it = c.layers_pending.find(url); it != c.layers_pending.end()) return it->second;
  engine::Promise<ImagePtr> promise;
  engine::Future<ImagePtr> future = promise.get_future();
  // The future must be registered before the task is spawned. If the task could finish at once,
  // its erase would find nothing and the later insert would leave an entry that nobody removes.
  c.layers_pending[url] = future;
  engine::spawn(nullptr, run_layer(url, std::move(promise)));
  return future;
}

// Besides serving sheet(), this gives portraits the sheet's pixels as well as its texture. The key
// is taken before look is moved into the build.
engine::Future<CharSheet::SheetEntry> CharSheet::sheet_entry(engine::Json look) {
  Caches& c = caches();
  std::string key = look_key(look);
  if (auto it = c.sheets.find(key); it != c.sheets.end()) return ready_future(it->second);
  if (auto it = c.sheets_building.find(key); it != c.sheets_building.end()) return it->second;
  engine::Promise<SheetEntry> promise;
  engine::Future<SheetEntry> future = promise.get_future();
  c.sheets_building[key] = future;
  ++c.builds;
  engine::spawn(nullptr, run_sheet(key, std::move(look), std::move(promise)));
  return future;
}

// A stored sheet is answered directly, which saves the extra coroutine that otherwise unwraps the
// texture from the entry.
engine::Future<std::shared_ptr<engine::Texture>> CharSheet::sheet(engine::Json look) {
  Caches& c = caches();
  if (auto it = c.sheets.find(look_key(look)); it != c.sheets.end()) return ready_future(it->second.tex);
  engine::Future<SheetEntry> entry = sheet_entry(std::move(look));
  engine::Promise<TexPtr> promise;
  engine::Future<TexPtr> future = promise.get_future();
  engine::spawn(nullptr, run_sheet_tex(std::move(entry), std::move(promise)));
  return future;
}

engine::Future<CharSheet::AttackSheet> CharSheet::attack(engine::Json look, std::string anim) {
  Caches& c = caches();
  // An unknown name becomes "slash". The fallback is evaluated on each call, even for a known
  // name, so ATTACK_ANIMS must contain "slash" or the dereference is invalid.
  const AttackAnim a = attack_anim(anim).value_or(*attack_anim("slash"));
  // The resolved name goes into the key, so an unknown animation shares the cached sheet of
  // "slash" instead of building a copy.
  std::string key = look_key(look) + "|" + std::string(a.name);
  if (auto it = c.attacks.find(key); it != c.attacks.end()) return ready_future(it->second);
  if (auto it = c.attacks_building.find(key); it != c.attacks_building.end()) return it->second;
  engine::Promise<AttackSheet> promise;
  engine::Future<AttackSheet> future = promise.get_future();
  c.attacks_building[key] = future;
  ++c.builds;
  engine::spawn(nullptr, run_attack(key, std::move(look), a, std::move(promise)));
  return future;
}

// Running mean over 2 * radius + 1 values, with the end values repeated beyond the borders. Each
// step adds the value entering the window and subtracts the one leaving, so the cost does not grow
// with the radius. With radius 1, {0, 0, 3, 0} becomes {0, 1, 1, 1}.
void CharSheet::_box(std::vector<float>& v, int radius) {
  const int n = static_cast<int>(v.size());
  if (n == 0 || radius <= 0) return;
  // The means overwrite v while later steps still subtract original values, so those must come
  // from a copy.
  const std::vector<float> src = v;
  const auto at = [&](int i) { return src[std::clamp(i, 0, n - 1)]; };
  const float width = static_cast<float>(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += at(i);
  for (int i = 0; i < n; ++i) {
    v[i] = static_cast<float>(sum / width);
    sum += at(i + radius + 1) - at(i - radius);
  }
}

// Blurs the opacity of piece and paints the result in one colour onto out at the same coordinates,
// so both must show the same region. The piece's own colours play no part. The glow stops at the
// edge of the piece, because nothing is painted outside its size.
void CharSheet::_halo(const engine::Image& piece, engine::Image& out, engine::Color colour, int radius,
                      double strength) {
  const int w = piece.width();
  const int h = piece.height();
  if (w <= 0 || h <= 0) return;
  std::vector<float> a(static_cast<std::size_t>(w) * h);
  const auto& px = piece.pixels();
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = px[i * 4 + 3] / 255.0f;
  std::vector<float> line;
  // Averaging rows and then columns equals a square window, and doing it twice makes the falloff
  // smoother than a single flat average.
  for (int pass = 0; pass < 2; ++pass) {
    line.resize(w);
    for (int y = 0; y < h; ++y) {
      std::copy_n(a.begin() + static_cast<std::ptrdiff_t>(y) * w, w, line.begin());
      _box(line, radius);
      std::copy_n(line.begin(), w, a.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    line.resize(h);
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h; ++y) line[y] = a[static_cast<std::size_t>(y) * w + x];
      _box(line, radius);
      for (int y = 0; y < h; ++y) a[static_cast<std::size_t>(y) * w + x] = line[y];
    }
  }
  engine::Image dot(1, 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The gain lifts the thin blurred edge and the cap holds it at full strength before the
      // colour's own alpha applies. At strength 2, a blurred value of 0.1 gives 0.48 and 0.25 is
      // capped at 1.
      const double k = std::min(1.0, a[static_cast<std::size_t>(y) * w + x] * strength * 2.4) * colour.a;
      // Values of about one step in 255 or less would hardly show, so the blend is skipped.
      if (k <= 0.004) continue;
      engine::Color c = colour;
      c.a = static_cast<float>(k);
      dot.set_pixel(0, 0, c);
      out.blend_rect(dot, engine::Rect2i{0, 0, 1, 1}, x, y);
    }
  }
}

namespace {
// An unknown, missing or non-string tier gets the amber default, so a glowing slot has a colour in
// each case.
engine::Color tier_colour(const engine::Json* tier) {
  const std::string name = tier && tier->is_string() ? tier->get<std::string>() : "";
  for (const auto& t : CharSheet::PORTRAIT_GLOW_TIER) {
    if (t.name == name) return engine::Color::from_rgba8(t.r, t.g, t.b);
  }
  return engine::Color::from_rgba8(255, 193, 7);
}
std::optional<engine::Color> aura_colour(std::string_view aura) {
  for (const auto& a : CharSheet::AURA_COLS) {
    if (a.name == aura) return engine::Color::from_rgba8(a.r, a.g, a.b);
  }
  return std::nullopt;
}
}  // namespace

// Lists the glows to paint, in drawing order. A known aura replaces the slot glows altogether; an
// unknown or empty one lets them through. Entries in gw must be arrays of at least two members,
// level first and tier second, and malformed ones are skipped.
std::vector<CharSheet::HaloPlan> CharSheet::halo_plan(const engine::Json& gw, std::string_view aura) {
  std::vector<HaloPlan> out;
  if (auto col = aura_colour(aura)) {
    out.push_back({"aura", 3, 2.0, *col});
    return out;
  }
  if (!gw.is_object()) return out;
  for (const auto& slot : PORTRAIT_GLOW_PARTS) {
    const engine::Json* v = engine::jfind(gw, slot.slot);
    if (!v || !v->is_array() || v->size() < 2 || !(*v)[0].is_number()) continue;
    // The fraction is dropped, so 9.9 counts as 9. Level 8 gives radius 3 and strength 2, level 9
    // gives 4 and 3, and level 10 and above gives 5 and 4 plus a thin white rim drawn over the
    // glow.
    const int level = std::min(10, static_cast<int>((*v)[0].get<double>()));
    if (level < 8) continue;
    out.push_back({std::string(slot.slot), level - 5, static_cast<double>(level - 6), tier_colour(&(*v)[1])});
    if (level == 10) out.push_back({std::string(slot.slot) + "_rim", 1, 1.0, engine::Color(1, 1, 1, 0.9f)});
  }
  return out;
}

namespace {
// Builds a portrait from the walking sheet's pixels: glow shapes first, then the figure. The
// shapes come from further sheet_entry() calls, so they share the sheet cache. On failure the
// texture is null and is not stored, and a later request tries again.
engine::Task<void> run_portrait(std::string key, engine::Json look, engine::Rect2i region, engine::Json gw,
                                std::string aura, engine::Promise<TexPtr> promise) {
  const std::uint64_t generation = caches().generation;
  TexPtr tex;
  try {
    engine::Future<CharSheet::SheetEntry> full_f = CharSheet::sheet_entry(look);
    CharSheet::SheetEntry full = co_await full_f;
    if (full.image) {
      std::vector<CharSheet::Halo> halos;
      for (const auto& plan : CharSheet::halo_plan(gw, aura)) {
        // An aura surrounds the whole figure, so its shape is the full sheet. A slot glow needs
        // the outline of that slot's parts alone, which takes a sheet of its own.
        if (plan.what == "aura") {
          halos.push_back({full.image->cropped(region), plan.colour, plan.radius, plan.strength});
          continue;
        }
        // A rim entry carries the slot name plus "_rim". Taking the first character finds the slot
        // in both cases, which holds only while slot names are one character long.
        const std::string slot = plan.what.substr(0, 1);
        // Copying just the slot's worn parts into a small look makes sheet_entry() draw them in
        // the same places as on the full sheet, so the glow lines up with the figure.
        engine::Json partial = engine::Json::object();
        for (const auto& s : CharSheet::PORTRAIT_GLOW_PARTS) {
          if (s.slot != slot) continue;
          for (const auto& p : s.parts) {
            if (!p.empty() && !CharSheet::part(look, p).empty()) partial[std::string(p)] = look[std::string(p)];
          }
        }
        if (partial.empty()) continue;
        engine::Future<CharSheet::SheetEntry> part_f = CharSheet::sheet_entry(partial);
        CharSheet::SheetEntry piece = co_await part_f;
        if (piece.image) halos.push_back({piece.image->cropped(region), plan.colour, plan.radius, plan.strength});
      }
      std::shared_ptr<const engine::Image> sheet = full.image;
      engine::Future<std::shared_ptr<engine::Image>> job =
          engine::WorkerPool::shared().submit(nullptr, [sheet, region, halos = std::move(halos)]() {
            auto out = std::make_shared<engine::Image>(region.w, region.h);
            // Glows go down before the figure, which then covers their inner area and leaves them
            // visible around its outline and through transparent pixels.
            for (const auto& h : halos) CharSheet::_halo(h.piece, *out, h.colour, h.radius, h.strength);
            const engine::Image figure = sheet->cropped(region);
            out->blend_rect(figure, engine::Rect2i{0, 0, figure.width(), figure.height()}, 0, 0);
            return out;
          });
      std::shared_ptr<engine::Image> img = co_await job;
      tex = engine::Texture::from_image(*img);
    }
  } catch (const std::exception& e) {
    ENGINE_LOG_WARNING("portrait " + key + " failed: " + e.what());
    tex = nullptr;
  }
  // A build that outlived forget_all() answers its callers but is not stored.
  Caches& c = caches();
  if (generation == c.generation) {
    if (tex) c.portraits[key] = tex;
    // Kept inside the generation test for the same reason as in run_sheet(): the entry may by now
    // belong to a newer build.
    c.portraits_building.erase(key);
  }
  promise.set_value(tex);
}
}  // namespace

// Returns the given region of the sheet with its glows. Callers may receive a null texture when
// the build fails.
engine::Future<std::shared_ptr<engine::Texture>> CharSheet::portrait(engine::Json look, engine::Rect2i region) {
  engine::Json gw = look.is_object() && engine::jfind(look, "gw") ? look["gw"] : engine::Json();
  // When this variable is set, its JSON replaces the glow data of each portrait requested. Text
  // that does not parse becomes a null value and so gives no slot glows.
  if (auto fake = engine::env_get("NADREL_FAKE_GW")) {
    gw = engine::json_parse(*fake).value_or(engine::Json());
  }
  const engine::Json* a = look.is_object() ? engine::jfind(look, "aura") : nullptr;
  const std::string aura = a && a->is_string() ? a->get<std::string>() : "";
  // The look key alone would not tell apart two crops or two glows of the same character, so
  // region, glow data and aura are added. The key must be finished before look and gw are moved
  // into the build.
  const std::string key = look_key(look) + "|" + std::to_string(region.x) + "," + std::to_string(region.y) + "," +
                          std::to_string(region.w) + "," + std::to_string(region.h) + "|" +
                          (gw.is_object() ? engine::json_dump(gw) : "") + "|" + aura;
  Caches& c = caches();
  if (auto it = c.portraits.find(key); it != c.portraits.end()) return ready_future(it->second);
  if (auto it = c.portraits_building.find(key); it != c.portraits_building.end()) return it->second;
  engine::Promise<TexPtr> promise;
  engine::Future<TexPtr> future = promise.get_future();
  c.portraits_building[key] = future;
  ++c.builds;
  engine::spawn(nullptr, run_portrait(key, std::move(look), region, std::move(gw), aura, std::move(promise)));
  return future;
}

// Finds the drawn areas in the first 96 by 96 pixels of the eye picture, as boxes with inclusive
// corners {left, top, right, bottom}. Pixels that touch, diagonally too, are gathered with a
// stack; nearby boxes are then joined, so that one eye drawn in separate strokes counts as one.
std::vector<std::array<int, 4>> CharSheet::_eye_boxes(const engine::Image& eyes) {
  const int w = std::min(96, eyes.width());
  const int h = std::min(96, eyes.height());
  std::vector<std::array<int, 4>> boxes;
  std::vector<char> seen(static_cast<std::size_t>(std::max(0, w * h)), 0);
  const auto drawn = [&](int x, int y) { return eyes.pixels()[(static_cast<std::size_t>(y) * eyes.width() + x) * 4 + 3] > 0; };
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (seen[y * w + x] || !drawn(x, y)) continue;
      std::array<int, 4> box{x, y, x, y};
      seen[y * w + x] = 1;
      stack.push_back({x, y});
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        box = {std::min(box[0], px), std::min(box[1], py), std::max(box[2], px), std::max(box[3], py)};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[ny * w + nx] || !drawn(nx, ny)) continue;
            // Marked when pushed rather than when popped, so a pixel with several drawn neighbours
            // enters the stack once.
            seen[ny * w + nx] = 1;
            stack.push_back({nx, ny});
          }
      }
      boxes.push_back(box);
    }
  }
  bool merged = true;
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j) {
        const auto& p = boxes[i];
        const auto& q = boxes[j];
        // Joins boxes that come within 3 pixels of each other on both axes. Where the rows
        // overlap, columns 10 to 14 and 17 to 20 merge into 10 to 20, while 10 to 14 and 18 to 20
        // stay apart.
        if (p[0] - 3 <= q[2] && q[0] - 3 <= p[2] && p[1] - 3 <= q[3] && q[1] - 3 <= p[3]) {
          boxes[i] = {std::min(p[0], q[0]), std::min(p[1], q[1]), std::max(p[2], q[2]), std::max(p[3], q[3])};
          boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
          // The scan starts again after a merge, as the grown box may now reach one already
          // passed. Each merge removes a box, so the loop ends.
          merged = true;
        }
      }
    }
  }
  return boxes;
}

// Takes the most frequent fully opaque colour in a fixed window of the head picture as the skin
// tone. Pixels whose channels add up to 300 or less are ignored, which keeps dark outlines from
// winning. With no pixel left, there is no tone and the caller paints no lids.
std::optional<std::array<uint8_t, 4>> CharSheet::_skin_tone(const engine::Image& head) {
  std::unordered_map<uint32_t, int> counts;
  uint32_t best = 0;
  int best_n = 0;
  for (int y = 30; y <= 55 && y < head.height(); ++y) {
    for (int x = 20; x <= 75 && x < head.width(); ++x) {
      const uint8_t* p = &head.pixels()[(static_cast<std::size_t>(y) * head.width() + x) * 4];
      if (p[3] != 255 || p[0] + p[1] + p[2] <= 300) continue;
      const uint32_t key = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      const int n = ++counts[key];
      if (n > best_n) {
        best_n = n;
        best = key;
      }
    }
  }
  if (best_n == 0) return std::nullopt;
  return std::array<uint8_t, 4>{uint8_t(best >> 16), uint8_t(best >> 8), uint8_t(best), 255};
}

// Draws the first frame of each direction with closed eyes, one above the other. Work is done at
// the served size in 144 pixel cells and reduced at the end, which gives a 96 by 384 picture.
engine::Image CharSheet::compose_blink(const std::array<BlinkRow, 4>& rows) {
  constexpr int BIG = 144;
  engine::Image big(BIG, BIG * 4);
  for (int r = 0; r < 4; ++r) {
    for (const auto& [key, img] : rows[r].layers) {
      if (!img || img->empty()) continue;
      const int f = img->height();
      const int cut = std::max(0, (f - BIG) / 2);
      const int side = std::min(f, BIG);
      // Frames are centred in the cell: 96 pixels start at 24, and 192 pixels are cut by 24 on
      // each side and start at 0.
      big.blend_rect(*img, engine::Rect2i{cut, cut, side, side}, (BIG - f) / 2 + cut, BIG * r + (BIG - f) / 2 + cut);
      // Lids are painted right after the head, so that layers listed later, such as anything lying
      // over the face, still cover them. Row 0 gets no lids, and neither does a row without an eye
      // or head picture.
      if (key != "head" || r == 0 || !rows[r].eyes || !rows[r].head) continue;
      const auto skin = _skin_tone(*rows[r].head);
      if (!skin) continue;
      const std::array<uint8_t, 4> lid{uint8_t((*skin)[0] >> 1), uint8_t((*skin)[1] >> 1), uint8_t((*skin)[2] >> 1), 255};
      // The boxes are measured in a 96 pixel frame, and 24 is the margin that centres such a frame
      // in the cell: (144 - 96) / 2.
      const int bx = 24;
      const int by = BIG * r + 24;
      auto& px = big.pixels();
      const auto paint = [&](int x, int y, const std::array<uint8_t, 4>& c) {
        if (x < 0 || y < 0 || x >= 96 || y >= 96) return;  // inside the eye frame's box only
        const std::size_t i = (static_cast<std::size_t>(by + y) * BIG + bx + x) * 4;
        // Pixels still transparent stay so, which keeps the lids inside the figure already drawn.
        if (px[i + 3] == 0) return;
        std::memcpy(&px[i], c.data(), 4);
      };
      for (const auto& b : _eye_boxes(*rows[r].eyes)) {
        // Skin covers the box with one extra pixel around it. The lid line follows as two rows in
        // half-bright skin, 60 percent of the way down: for a box from 40 to 50 these are rows 46
        // and 47.
        for (int y = b[1] - 1; y <= b[3] + 1; ++y)
          for (int x = b[0] - 1; x <= b[2] + 1; ++x) paint(x, y, *skin);
        const int ly = static_cast<int>(std::lround(b[1] + 0.6 * (b[3] - b[1])));
        for (int y = ly; y <= ly + 1; ++y)
          for (int x = b[0]; x <= b[2]; ++x) paint(x, y, lid);
      }
    }
  }
  // The 24 pixel margin is 1.5 times 16, so for 96 pixel frames the reduction picks the same
  // source pixels as layer() does, and the blink matches the walking sheet.
  return _native(big);
}

namespace {
// Raw served pictures (not reduced), per URL; a failed one as none.
std::unordered_map<std::string, engine::Future<ImagePtr>>& raw_images() {
  static std::unordered_map<std::string, engine::Future<ImagePtr>> m;
  return m;
}

// A failure is answered with null and not logged. The null stays in the map through its future, so
// the picture is not fetched again.
engine::Task<void> run_raw(std::string url, engine::Promise<ImagePtr> promise) {
  ImagePtr img;
  try {
    if (Api* api = Api::inst()) {
      engine::Future<std::shared_ptr<engine::Image>> f = api->fetch_image(url);
      img = co_await f;
    }
  } catch (const std::exception&) {
    img = nullptr;
  }
  promise.set_value(img);
}

// One map of futures serves both running and finished fetches, since a fulfilled future can be
// handed out again.
engine::Future<ImagePtr> raw_image(const std::string& url) {
  auto& m = raw_images();
  if (auto it = m.find(url); it != m.end()) return it->second;
  engine::Promise<ImagePtr> promise;
  engine::Future<ImagePtr> future = promise.get_future();
  m[url] = future;
  engine::spawn(nullptr, run_raw(url, std::move(promise)));
  return future;
}

std::unordered_map<std::string, TexPtr>& blinks() {
  static std::unordered_map<std::string, TexPtr> m;
  return m;
}
std::unordered_map<std::string, engine::Future<TexPtr>>& blinks_building() {
  static std::unordered_map<std::string, engine::Future<TexPtr>> m;
  return m;
}

// Gathers unreduced pictures for compose_blink(). Requests within a direction overlap, but each
// direction is awaited before the next one starts. A null picture may enter the layer list, since
// composing skips it.
engine::Task<void> run_blink(std::string key, engine::Json look, engine::Promise<TexPtr> promise) {
  TexPtr tex;
  try {
    std::array<CharSheet::BlinkRow, 4> rows;
    const std::string eyes = CharSheet::part(look, "eyes");
    for (int r = 0; r < 4; ++r) {
      std::vector<std::pair<std::string_view, engine::Future<ImagePtr>>> pending;
      for (const auto& [prefix, lk] : CharSheet::SHEET_LAYERS) {
        // The eyes are kept out of the drawn layers and fetched separately; they serve as a mask
        // that shows where the lids belong.
        if (lk == "eyes") continue;
        const std::string value = CharSheet::part(look, lk);
        if (value.empty()) continue;
        pending.push_back({prefix == lk ? lk : prefix, raw_image(CharSheet::layer_url(CharSheet::DIRS[r], prefix, value))});
      }
      engine::Future<ImagePtr> eyes_f = raw_image(CharSheet::layer_url(CharSheet::DIRS[r], "eyes", eyes));
      for (auto& [k, f] : pending) {
        ImagePtr img = co_await f;
        if (k == "head") rows[r].head = img;
        rows[r].layers.push_back({k, img});
      }
      rows[r].eyes = co_await eyes_f;
    }
    engine::Future<std::shared_ptr<engine::Image>> job = engine::WorkerPool::shared().submit(
        nullptr, [rows = std::move(rows)]() { return std::make_shared<engine::Image>(CharSheet::compose_blink(rows)); });
    std::shared_ptr<engine::Image> img = co_await job;
    tex = engine::Texture::from_image(*img);
  } catch (const std::exception& e) {
    ENGINE_LOG_WARNING("blink frames " + key + " failed: " + e.what());
    tex = nullptr;
  }
  // Only a finished texture is stored, so a build that threw can be started again by a later call.
  if (tex) blinks()[key] = tex;
  blinks_building().erase(key);
  promise.set_value(tex);
}
}  // namespace

// A look without eyes has nothing to close and gets a null texture at once, before any map is
// consulted. The blink maps are separate from Caches, so forget_all() does not clear them.
engine::Future<std::shared_ptr<engine::Texture>> CharSheet::blink(engine::Json look) {
  if (part(look, "eyes").empty()) return ready_future<TexPtr>(nullptr);
  const std::string key = "blink_" + look_key(look);
  if (auto it = blinks().find(key); it != blinks().end()) return ready_future(it->second);
  if (auto it = blinks_building().find(key); it != blinks_building().end()) return it->second;
  engine::Promise<TexPtr> promise;
  engine::Future<TexPtr> future = promise.get_future();
  blinks_building()[key] = future;
  engine::spawn(nullptr, run_blink(key, std::move(look), std::move(promise)));
  return future;
}

// Scales pixel art smoothly: epx_sub() doubles the resolution by copying a neighbour's colour into
// a corner where two adjacent neighbours match, and shade() blends the four nearest doubled
// pixels. Transparent texels are read as plain zero so they compare equal. Blending uses
// premultiplied colours, which prevents fringes at transparent edges. The floor keeps coordinate
// -1 outside the picture, where truncation would give texel 0. As flash_k goes from 0 to 1, the
// tint moves to three times white.
const char* const CharSheet::SMOOTH_SHADER = R"(
uniform float flash_k;
vec4 epx_px(ivec2 p, ivec2 size) {
  if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) return vec4(0.0);
  vec4 t = texelFetch(u_texture, p, 0);
  if (u_tex_premul == 1) t.rgb = t.a > 0.0 ? t.rgb / t.a : vec3(0.0);
  return t.a > 0.0 ? t : vec4(0.0);
}
vec4 epx_sub(ivec2 c, ivec2 size) {
  ivec2 p = ivec2(floor(vec2(c) * 0.5));
  ivec2 s = c - p * 2;
  vec4 P = epx_px(p, size);
  vec4 A = epx_px(p + ivec2(0, -1), size);
  vec4 B = epx_px(p + ivec2(1, 0), size);
  vec4 C = epx_px(p + ivec2(-1, 0), size);
  vec4 D = epx_px(p + ivec2(0, 1), size);
  if (s.y == 0) {
    if (s.x == 0) { if (C == A && C != D && A != B) return A; }
    else { if (A == B && A != C && B != D) return B; }
  } else {
    if (s.x == 0) { if (D == C && D != B && C != A) return C; }
    else { if (B == D && B != A && D != C) return D; }
  }
  return P;
}
vec4 premul(vec4 c) { return vec4(c.rgb * c.a, c.a); }
vec4 shade(vec2 uv, vec4 color) {
  ivec2 size = textureSize(u_texture, 0);
  vec2 v = uv * vec2(size) * 2.0 - 0.5;
  vec2 i = floor(v);
  vec2 f = v - i;
  ivec2 c = ivec2(i);
  vec4 c00 = premul(epx_sub(c, size));
  vec4 c10 = premul(epx_sub(c + ivec2(1, 0), size));
  vec4 c01 = premul(epx_sub(c + ivec2(0, 1), size));
  vec4 c11 = premul(epx_sub(c + ivec2(1, 1), size));
  vec4 m = mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y);
  vec4 o = m.a > 0.0 ? vec4(m.rgb / m.a, m.a) : vec4(0.0);
  return o * mix(color, vec4(3.0, 3.0, 3.0, 1.0), clamp(flash_k, 0.0, 1.0));
}
)";

const std::shared_ptr<engine::Shader>& CharSheet::smooth_shader() {
  static const std::shared_ptr<engine::Shader> shader = engine::Shader::create(SMOOTH_SHADER);
  return shader;
}

// One material is created on first use and shared by its callers. Changing flash_k on it changes
// whatever is drawn with it, so it starts at 0, which means no flash.
const std::shared_ptr<engine::Material>& CharSheet::smooth_material() {
  static const std::shared_ptr<engine::Material> material = [] {
    auto m = engine::Material::create(smooth_shader());
    m->set_param("flash_k", 0.0f);
    return m;
  }();
  return material;
}

// Builds already running are not stopped; the raised generation keeps their results out of the
// emptied maps while their callers still get an answer. Part pictures, attack sheets and blinks
// stay cached, so rebuilding a sheet need not download its parts again.
void CharSheet::forget_all() {
  Caches& c = caches();
  c.sheets.clear();
  c.sheets_building.clear();
  c.portraits.clear();
  c.portraits_building.clear();
  ++c.generation;
}

// Counts sheet, attack and portrait builds begun so far, including the partial sheets made for
// glows. Cache hits, joined builds, picture fetches and blinks do not add to it, and forget_all()
// does not reset it.
int CharSheet::builds_started() { return caches().builds; }

}  // namespace nadrel
