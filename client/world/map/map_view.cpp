/*
 * Builds one map from its JSON description and keeps it moving. The build is a coroutine that
 * fetches the map document, prop index and pictures, then fills the ground (backdrop, tiles,
 * decals, flat props) and the y-sorted actors (standing props, signs). Parsing comes first and
 * bounds what it reads, so the drawing code can work from plain structs. The animation clock
 * advanced in each process step drives both the prop frames and the flicker that set_torches gives
 * the halos. Terrain questions are answered from a grid made at first use from the same layers.
 */
#include "client/world/map/map_view.h"

#include "client/net/api.h"
#include "client/ui/style.h"
#include "client/world/fx/sway.h"
#include "client/world/map/relief.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/core/task.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/tile_map_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/text_painter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace nadrel {

using engine::Json;

namespace {

constexpr uint32_t GID_MASK = 0x1FFFFFFFu;  // the top three bits are the flip flags
constexpr int Z_HALO_NIGHT = 4001;           // just over the darkness overlay
constexpr double COORD_LIMIT = 1.0e7;        // map pixels: anything further is nonsense

// NaN has to be caught before the clamp, which would let it through. NaN and both infinities
// become 0, while a large finite value is cut to the limit, so 5e9 gives 1e7.
float bounded(double v) {
  if (!std::isfinite(v)) return 0.0f;
  return float(std::clamp(v, -COORD_LIMIT, COORD_LIMIT));
}

// Four numbers in the order x, y, width, height. One entry that is not a number rejects the whole
// box, so callers see a full box or none; entries past the fourth are ignored.
std::optional<std::array<float, 4>> box_of(const Json& j) {
  if (!j.is_array() || j.size() < 4) return std::nullopt;
  std::array<float, 4> b{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!j[i].is_number()) return std::nullopt;
    b[i] = bounded(j[i].get<double>());
  }
  return b;
}

// Accepts flags written as booleans, numbers or strings. The strings "false", "0" and "" are false
// and other text is true, "False" included, as the comparison minds case. Null, arrays and objects
// are false, so a missing key can be passed as null.
bool truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return !s.empty() && s != "false" && s != "0";
  }
  return false;
}

// Reads 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Out-of-range values are clamped
// rather than masked, so a negative number turns black and one above 0xFFFFFF turns white.
engine::Color rgb24(int64_t v) {
  auto u = uint32_t(std::clamp<int64_t>(v, 0, 0xFFFFFF));
  return engine::Color::from_rgba8(int((u >> 16) & 0xFF), int((u >> 8) & 0xFF), int(u & 0xFF));
}

// Awaits a future and gives `fallback` when it fails (the service went away meanwhile).
template <class T>
engine::Task<T> settled(engine::Future<T> f, T fallback) {
  try {
    co_return co_await f;
  } catch (const std::exception&) {
    co_return fallback;
  }
}

// The address is taken by value because the coroutine can outlive the caller's string. An empty
// address, no service and a failed request all end as JSON null, so callers need one test and no
// exception handling.
engine::Task<Json> fetch_json(std::string url) {
  Api* api = Api::inst();
  if (url.empty() || !api) co_return Json(nullptr);
  co_return co_await settled(api->fetch_json(std::move(url)), Json(nullptr));
}

engine::Task<std::shared_ptr<engine::Texture>> fetch_texture(std::string url) {
  Api* api = Api::inst();
  if (url.empty() || !api) co_return nullptr;
  co_return co_await settled(api->fetch_texture(std::move(url)), std::shared_ptr<engine::Texture>());
}

engine::Task<std::shared_ptr<engine::Image>> fetch_image(std::string url) {
  Api* api = Api::inst();
  if (url.empty() || !api) co_return nullptr;
  co_return co_await settled(api->fetch_image(std::move(url)), std::shared_ptr<engine::Image>());
}

// One material shared by the halos of every map; a change made to it would show on them all.
const std::shared_ptr<engine::Material>& additive() {
  static std::shared_ptr<engine::Material> m = engine::Material::create(nullptr, engine::BlendMode::add);
  return m;
}

const std::shared_ptr<engine::Material>& plain() {
  static std::shared_ptr<engine::Material> m = engine::Material::create(nullptr);
  return m;
}

}  // namespace

// --- records ---------------------------------------------------------------------------------

const Json& MapObject::property(std::string_view name) const {
  // The static null gives the function something to return by reference when nothing matches. A
  // found value points into this object's properties, so it must not outlive them.
  static const Json null_value;
  if (!properties.is_array()) return null_value;
  for (const Json& p : properties) {
    if (p.is_object() && engine::jstr(p, "name") == name) {
      if (const Json* v = engine::jfind(p, "value")) return *v;
    }
  }
  return null_value;
}

bool MapObject::deco() const { return truthy(property("deco")); }

// Width and height stay empty when missing, which is different from 0: _add_prop then falls back
// to the picture's own height.
MapObject MapObject::from_json(const Json& j) {
  MapObject o;
  o.name = engine::jstr(j, "name");
  o.x = bounded(engine::jnum(j, "x"));
  o.y = bounded(engine::jnum(j, "y"));
  if (const Json* w = engine::jfind(j, "width"); w && w->is_number()) o.width = bounded(w->get<double>());
  if (const Json* h = engine::jfind(j, "height"); h && h->is_number()) o.height = bounded(h->get<double>());
  o.properties = engine::jarr(j, "properties");
  return o;
}

// Gives nothing for a document that is no object or has a side outside the limits. Smaller defects
// are tolerated piece by piece: a bad layer is skipped and a bad cell stays 0.
std::optional<MapDocument> MapDocument::parse(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  MapDocument doc;
  int64_t w = engine::jint(j, "width"), h = engine::jint(j, "height");
  if (w < 1 || h < 1 || w > MAX_SIDE_TILES || h > MAX_SIDE_TILES) return std::nullopt;
  doc.width = int(w);
  doc.height = int(h);
  doc.properties = engine::jarr(j, "properties");
  const Json& sets = engine::jarr(j, "tilesets");
  // The first tileset alone sets the numbering for the whole map. Columns below 1 become 32,
  // because the drawing code divides tile ids by this number.
  if (!sets.empty()) {
    const Json& first = engine::jobj(sets, 0);
    doc.firstgid = int(std::clamp<int64_t>(engine::jint(first, "firstgid", 1), 0, GID_MASK));
    int64_t columns = engine::jint(first, "columns", 32);
    doc.columns = columns < 1 ? 32 : int(std::min<int64_t>(columns, GID_MASK));
  }
  const std::size_t cells = doc.cells();
  for (const Json& lj : engine::jarr(j, "layers")) {
    if (!lj.is_object()) continue;
    MapLayer layer;
    layer.name = engine::jstr(lj, "name");
    layer.type = engine::jstr(lj, "type");
    // A layer is hidden by an explicit false; a missing or non-boolean value leaves it visible.
    if (const Json* v = engine::jfind(lj, "visible"); v && v->is_boolean() && !v->get<bool>()) layer.visible = false;
    if (layer.type == "tilelayer") {
      const Json& data = engine::jarr(lj, "data");
      // A list of the wrong length fills only the cells it has.
      std::size_t n = std::min(data.size(), cells);
      layer.data.assign(n, 0);
      for (std::size_t i = 0; i < n; ++i) {
        const Json& v = data[i];
        if (v.is_number_unsigned() || v.is_number_integer()) {
          // An unsigned value is cut to 2^40 before the cast, as a huge one could otherwise turn
          // negative or wrap. The cut value is still above the 32-bit limit, so the next test
          // refuses it and the cell stays empty.
          int64_t t = v.is_number_unsigned() ? int64_t(std::min<uint64_t>(v.get<uint64_t>(), UINT64_C(1) << 40))
                                             : v.get<int64_t>();
          if (t >= 0 && t <= int64_t(UINT32_MAX)) layer.data[i] = uint32_t(t);
        }
      }
    } else if (layer.type == "objectgroup") {
      for (const Json& oj : engine::jarr(lj, "objects"))
        if (oj.is_object()) layer.objects.push_back(MapObject::from_json(oj));
    }
    doc.layers.push_back(std::move(layer));
  }
  return doc;
}

const Json& MapDocument::property(std::string_view name) const {
  static const Json null_value;
  for (const Json& p : properties) {
    if (p.is_object() && engine::jstr(p, "name") == name) {
      if (const Json* v = engine::jfind(p, "value")) return *v;
    }
  }
  return null_value;
}

// The distance from the picture's top to where the prop meets the ground. With h 96 and a foot box
// of y 70 and height 20 it is 90; a foot box reaching below the picture is cut to h, and without
// one the bottom edge counts.
float PropMeta::ground_line() const {
  if (!foot) return h;
  return std::min(h, (*foot)[1] + (*foot)[3]);
}

PropMeta PropMeta::from_json(const Json& j) {
  PropMeta m;
  m.x = bounded(engine::jnum(j, "x"));
  m.y = bounded(engine::jnum(j, "y"));
  m.w = bounded(engine::jnum(j, "w"));
  m.h = bounded(engine::jnum(j, "h"));
  m.flat = truthy(j.is_object() && j.contains("flat") ? j["flat"] : Json());
  if (const Json* f = engine::jfind(j, "foot")) m.foot = box_of(*f);
  if (const Json* d = engine::jfind(j, "door")) m.door = box_of(*d);
  for (const Json& a : engine::jarr(j, "anim"))
    if (a.is_string()) m.anim.push_back(a.get<std::string>());
  double fps = engine::jnum(j, "fps", 6.0);
  // A zero, negative or non-finite rate falls back to 6 frames a second, and high rates stop at
  // 240.
  m.fps = std::isfinite(fps) && fps > 0.0 ? std::min(fps, 240.0) : 6.0;
  // The glow is a list of x, y and a 24-bit colour, with the point measured from the picture's top
  // left corner. All three must be numbers or the prop has no glow.
  const Json& g = engine::jarr(j, "glow");
  if (g.size() >= 3 && g[0].is_number() && g[1].is_number() && g[2].is_number()) {
    PropMeta::Glow glow;
    glow.gx = bounded(g[0].get<double>());
    glow.gy = bounded(g[1].get<double>());
    glow.rgb = uint32_t(std::clamp<int64_t>(engine::jint(g, 2), 0, 0xFFFFFF));
    m.glow = glow;
  }
  if (const Json* c = engine::jfind(j, "cast"); c && c->is_number()) m.cast = bounded(c->get<double>());
  m.json = j;
  return m;
}

// Gives text for ids that are strings or numbers. A whole number prints as plain digits, a
// fraction as its JSON form, and any other type gives an empty string.
std::string MapMeta::id_text() const {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_integer()) return std::to_string(id.get<int64_t>());
  if (id.is_number()) return engine::json_dump(id);
  return {};
}

MapMeta MapMeta::from_json(const Json& j) {
  MapMeta m;
  if (!j.is_object()) return m;
  m.json = j;
  if (const Json* id = engine::jfind(j, "id")) m.id = *id;
  m.dark = truthy(j.value("dark", Json()));
  m.interior = truthy(j.value("interior", Json()));
  m.plot = truthy(j.value("plot", Json()));
  m.instance = truthy(j.value("instance", Json()));
  // A colour grade is a 24-bit 0xRRGGBB integer; anything else is no grade.
  if (const Json* g = engine::jfind(j, "grade"); g && (g->is_number_integer() || g->is_number_unsigned())) {
    // Signed and unsigned numbers are tested apart so that a huge unsigned value cannot look small
    // or negative after a cast. 16711680 fits and is 0xFF0000; -1 and 16777216 do not fit.
    const bool fits = g->is_number_unsigned() ? g->get<uint64_t>() <= 0xFFFFFFu
                                              : g->get<int64_t>() >= 0 && g->get<int64_t>() <= 0xFFFFFF;
    if (fits) m.grade = uint32_t(g->get<uint64_t>());
  }
  if (const Json* w = engine::jfind(j, "weather")) m.weather = *w;
  m.lights = engine::jarr(j, "lights");
  return m;
}

SignNode::SignNode() : engine::CanvasItem("sign") {}

std::string_view terrain_name(TerrainKind kind) {
  switch (kind) {
    case TerrainKind::none: return "none";
    case TerrainKind::grass: return "grass";
    case TerrainKind::dirt: return "dirt";
    case TerrainKind::rock: return "rock";
    case TerrainKind::sand: return "sand";
    case TerrainKind::snow: return "snow";
    case TerrainKind::ice: return "ice";
    case TerrainKind::mud: return "mud";
    case TerrainKind::water: return "water";
    case TerrainKind::edge: return "edge";
  }
  return "none";
}

std::optional<TerrainKind> terrain_kind(std::string_view name) {
  // The search walks the enum from 0 to edge, so a kind numbered after edge would not be found.
  // Both directions share terrain_name, which keeps names and kinds in step.
  for (int i = 0; i <= int(TerrainKind::edge); ++i)
    if (terrain_name(TerrainKind(i)) == name) return TerrainKind(i);
  return std::nullopt;
}

// --- tables ----------------------------------------------------------------------------------

const std::map<std::string, TerrainKind, std::less<>> MapView::KIND = {
    {"Grass", TerrainKind::grass},
    {"Grass_Light", TerrainKind::grass},
    {"Grass_Dark", TerrainKind::grass},
    {"Dirt_Brown", TerrainKind::dirt},
    {"Dirt_Tan", TerrainKind::dirt},
    {"Dirt_Dark", TerrainKind::dirt},
    {"Rock_Dark", TerrainKind::rock},
    {"Hole_Black", TerrainKind::none},
    {"Sand", TerrainKind::sand},
    {"Water", TerrainKind::water},
    {"Lava", TerrainKind::none},
    {"Earth_Cracked", TerrainKind::dirt},
    {"Mudstone_Brown", TerrainKind::rock},
    {"Stone_Tan", TerrainKind::rock},
    {"Stone_White", TerrainKind::rock},
    {"Water_Shallows_Sand", TerrainKind::water},
    {"Snow_1", TerrainKind::snow},
    {"Snow_2", TerrainKind::snow},
    {"Ice", TerrainKind::ice},
    {"Ice_Melting", TerrainKind::ice},
    {"Grass_Dead", TerrainKind::dirt},
    {"Gravel_1", TerrainKind::dirt},
    {"Rock_Gray", TerrainKind::rock},
    {"Rock_White", TerrainKind::rock},
    {"Mud_Brown", TerrainKind::mud},
    {"Dirt_Roots", TerrainKind::dirt},
    {"Rock_Black", TerrainKind::rock},
    {"Hole_Brown", TerrainKind::none},
    {"Water_Green", TerrainKind::water},
    {"Water_Purple", TerrainKind::water},
    {"Mudstone_Gray", TerrainKind::rock},
};

// The tile number that stands for a solid cell in each layer. A layer whose kind is dirt, rock,
// sand or mud needs an entry here, or terrain_grid marks all its used cells as edge.
const std::map<std::string, uint32_t, std::less<>> MapView::FILL = {
    {"Dirt_Brown", 101},     {"Dirt_Tan", 98},        {"Dirt_Dark", 104},  {"Rock_Dark", 113},
    {"Sand", 337},           {"Grass_Dead", 331},     {"Earth_Cracked", 785}, {"Mudstone_Brown", 797},
    {"Stone_Tan", 791},      {"Stone_White", 788},    {"Snow_1", 340},     {"Snow_2", 343},
    {"Ice", 839},            {"Ice_Melting", 682},    {"Gravel_1", 346},   {"Rock_Gray", 110},
    {"Rock_White", 107},     {"Mud_Brown", 125},      {"Dirt_Roots", 349}, {"Rock_Black", 116},
    {"Mudstone_Gray", 794},
};

// --- the view --------------------------------------------------------------------------------

MapView::MapView() : engine::CanvasItem("map") {
  set_process(true);
  // Remembers the current atlas generation, so the first process step does not take it for a
  // restart and redraw the signs.
  _text_generation = engine::TextPainter::shared().generation();
}

MapView::~MapView() = default;

engine::Future<bool> MapView::build(Json d) {
  engine::Promise<bool> promise;
  auto future = promise.get_future();
  // The flag is set before the task starts and is not cleared afterwards, so a view builds once,
  // even if that build failed. A second caller gets a future that already holds false.
  if (_build_started) {
    ENGINE_LOG_WARNING("[map] build asked twice; the second is refused");
    promise.set_value(false);
    return future;
  }
  _build_started = true;
  // The description moves into the task, which keeps it across the waits; the references into it
  // taken during the build depend on that.
  engine::spawn(this, _run_build(std::move(promise), std::move(d)));
  return future;
}

engine::Task<void> MapView::_run_build(engine::Promise<bool> promise, Json d) {
  meta = MapMeta::from_json(engine::jobj(d, "meta"));
  std::string map_url = engine::jstr(d, "map_url");
  std::string props_url = engine::jstr(d, "props_url");
  std::string props_img = engine::jstr(d, "props_img");
  std::string props_nimg = engine::jstr(d, "props_nimg");

  Json doc_json = co_await fetch_json(map_url);
  Json index_json = co_await fetch_json(props_url);
  // The atlas is not required for a successful build. Without it frame() gives empty regions and
  // _add_prop places no sprites, but ground, signs and lights still come up and the promise gives
  // true.
  props_tex = co_await fetch_texture(props_img);
  if (props_tex) props_tex->set_filter(engine::TextureFilter::nearest);
  else ENGINE_LOG_WARNING(fmt::format("[map] the prop atlas {} did not load: no props", props_img));
  std::shared_ptr<engine::Texture> props_normals;
  if (!props_nimg.empty()) {
    props_normals = co_await fetch_texture(props_nimg);
    if (props_normals) props_normals->set_filter(engine::TextureFilter::nearest);
    else ENGINE_LOG_WARNING(fmt::format("[map] the prop normal map {} did not load", props_nimg));
  }

  // Past every wait this view is alive (the task dies with it), so the globals are ours to set.
  std::optional<MapDocument> parsed = MapDocument::parse(doc_json);
  // The map document and the prop index are the two inputs the build cannot do without. Nothing
  // has been added to the scene yet at this point, so the early exit leaves no half-made map.
  if (!parsed || !index_json.is_object()) {
    if (!doc_json.is_object())
      ENGINE_LOG_WARNING(fmt::format("[map] the map document {} did not arrive as a JSON object", map_url));
    else if (!parsed)
      ENGINE_LOG_WARNING(fmt::format("[map] the map document {} has a size outside 1 to {} tiles a side", map_url,
                                     MapDocument::MAX_SIDE_TILES));
    if (!index_json.is_object())
      ENGINE_LOG_WARNING(fmt::format("[map] the prop index {} did not arrive as a JSON object", props_url));
    // Set on failure as well: it says that the build has ended, while the promise tells whether
    // there is a map.
    _built = true;
    promise.set_value(false);
    co_return;
  }
  doc = std::move(*parsed);
  for (auto it = index_json.begin(); it != index_json.end(); ++it)
    if (it.value().is_object()) props_meta[it.key()] = PropMeta::from_json(it.value());
  // The map's normal map, or the flat one: a map without one never shows the last map's.
  Relief::set_props_normals(props_normals);

  size_px = {float(doc.width * T), float(doc.height * T)};
  ground = make_child<engine::CanvasItem>("ground");
  ground->set_z_index(GROUND_Z);
  // Children of this item are drawn by their y, which is why props and signs place their origin at
  // the ground line and shift the picture up with an offset.
  actors = make_child<engine::CanvasItem>("actors");
  actors->set_y_sort(true);

  if (std::string url = engine::jstr(d, "backdrop_url"); !url.empty()) {
    if (auto tex = co_await fetch_texture(url)) {
      auto* spr = ground->make_child<engine::Sprite>("backdrop");
      spr->set_centered(engine::Centered::no);
      spr->set_texture(std::move(tex));
    } else {
      ENGINE_LOG_WARNING(fmt::format("[map] the backdrop {} did not load", url));
    }
  }

  co_await _draw_tile_layers(d);

  // The decals load one after another in list order. One that fails is logged and skipped without
  // stopping the build.
  for (const Json& dj : engine::jarr(d, "decals")) {
    std::string url = engine::jstr(dj, "url");
    if (url.empty()) continue;
    auto tex = co_await fetch_texture(url);
    if (!tex) {
      ENGINE_LOG_WARNING(fmt::format("[map] the decal {} did not load", url));
      continue;
    }
    auto* spr = ground->make_child<engine::Sprite>("decal");
    spr->set_centered(engine::Centered::no);
    spr->set_texture(std::move(tex));
    spr->set_position({bounded(engine::jnum(dj, "x")), bounded(engine::jnum(dj, "y"))});
    spr->set_z_index(Z_DECALS);
    decals.push_back({spr, engine::jstr(dj, "k", "ice")});
  }

  // The atlas's pixels, which the texture no longer keeps: the torch picture is edited from them
  // and tall props are tested against them.
  if (props_tex) _props_img = co_await fetch_image(props_img);

  // Props are placed after the atlas pixels have arrived, and from here to the end there is no
  // further wait. A sign's finishing task, which waits a frame, therefore finds every rigid prop
  // already listed.
  for (const MapLayer& layer : doc.layers)
    if (layer.type == "objectgroup" && layer.name == "props")
      for (const MapObject& o : layer.objects) _add_prop(o);
  for (const Json& oj : engine::jarr(engine::jobj(d, "extras"), "props"))
    if (oj.is_object()) _add_prop(MapObject::from_json(oj));
  for (const MapLayer& layer : doc.layers)
    if (layer.type == "objectgroup" && layer.name == "signs")
      for (const MapObject& o : layer.objects) _add_sign(o);

  light_list = parse_lights(meta.lights);
  _built = true;
  promise.set_value(true);
}

engine::Task<void> MapView::_draw_tile_layers(Json d) {
  // A sheet that fails to load leaves the map without tile layers but does not fail the build. The
  // normal map is optional too: without it the layers keep their default material.
  std::string url = engine::jstr(d, "tiles_img", DEFAULT_TILES_IMG);
  auto sheet = co_await fetch_texture(url);
  if (!sheet) {
    ENGINE_LOG_WARNING(fmt::format("[map] the tile sheet {} did not load: no tile layers", url));
    co_return;
  }
  sheet->set_filter(engine::TextureFilter::nearest);
  int margin = int(std::clamp<int64_t>(engine::jint(d, "tiles_margin", 1), 0, 4096));
  int spacing = int(std::clamp<int64_t>(engine::jint(d, "tiles_spacing", 2), 0, 4096));
  std::shared_ptr<engine::Material> material;
  if (std::string nurl = engine::jstr(d, "tiles_nimg"); !nurl.empty()) {
    if (auto nmap = co_await fetch_texture(nurl)) {
      nmap->set_filter(engine::TextureFilter::nearest);
      material = Relief::tile_material(nmap);
    } else {
      ENGINE_LOG_WARNING(fmt::format("[map] the tile normal map {} did not load", nurl));
    }
  }
  const int64_t first = doc.firstgid;
  const int64_t columns = doc.columns;
  for (std::size_t li = 0; li < doc.layers.size(); ++li) {
    const MapLayer& layer = doc.layers[li];
    if (layer.type != "tilelayer" || !layer.visible) continue;
    auto* tl = ground->make_child<engine::TileMapLayer>(layer.name);
    tl->set_z_index(Z_TILES);
    if (material) tl->set_material(material);
    tl->set_sheet(sheet, {float(T), float(T)}, margin, spacing);
    tl->set_size(doc.width, doc.height);
    for (std::size_t i = 0; i < layer.data.size(); ++i) {
      // The flip flags are stripped before the number is used, so a flipped tile is drawn in its
      // plain orientation.
      int64_t gid = int64_t(layer.data[i] & GID_MASK);
      if (gid == 0 || gid < first) continue;
      // With a first number of 1 and 32 columns, tile 785 has id 784 and sits in column 16, row 24
      // of the sheet. Numbers below the first, and rows past 32767, leave the cell empty.
      int64_t id = gid - first;
      int64_t col = id % columns, row = id / columns;
      if (row > INT16_MAX) continue;
      tl->set_cell(int(i % std::size_t(doc.width)), int(i / std::size_t(doc.width)), int(col), int(row));
    }
    tile_layers.push_back(tl);
    co_await engine::next_frame();  // one layer per frame
  }
  // The relief quad needs both a tile normal map that arrived and a map that is not an interior.
  if (material && !meta.interior) {
    if (auto quad = Relief::terrain_quad(*this)) relief_quad = static_cast<engine::CanvasItem*>(ground->add_child(std::move(quad)));
  }
}

// --- terrain ---------------------------------------------------------------------------------

const std::vector<TerrainKind>& MapView::terrain_grid() {
  // Made once from the document and then kept, so later changes to the layers would not show. The
  // first call has to come after the document is in place, or the grid is kept in the wrong size.
  if (_grid) return *_grid;
  _grid.emplace(doc.cells(), TerrainKind::none);
  std::vector<TerrainKind>& grid = *_grid;
  // Layers are laid over each other in document order, and the last one with a tile in a cell
  // decides it. Layers missing from KIND leave the grid alone; hidden ones still count, unlike in
  // drawing.
  for (const MapLayer& layer : doc.layers) {
    if (layer.type != "tilelayer") continue;
    auto k = KIND.find(layer.name);
    if (k == KIND.end()) continue;
    const TerrainKind kind = k->second;
    auto f = FILL.find(layer.name);
    std::optional<uint32_t> fill;
    if (f != FILL.end()) fill = f->second;
    // These layers count whole; the others only on their solid fill tile.
    bool whole = kind == TerrainKind::grass || kind == TerrainKind::snow || kind == TerrainKind::ice ||
                 kind == TerrainKind::water || kind == TerrainKind::none;
    std::size_t n = std::min(layer.data.size(), grid.size());
    for (std::size_t i = 0; i < n; ++i) {
      uint32_t t = layer.data[i];
      if (t == 0) continue;
      // The raw number is compared, flip flags included. In Dirt_Brown, 101 makes the cell dirt
      // and 100 makes it edge, replacing what a lower layer put there; any tile of Hole_Black sets
      // the cell back to none.
      grid[i] = (whole || (fill && t == *fill)) ? kind : TerrainKind::edge;
    }
  }
  return grid;
}

// One byte per cell, 255 where the kind matches and 0 elsewhere. The result is empty both for an
// unknown name and for a kind the map does not have, so callers can skip the layer with one test.
std::vector<uint8_t> MapView::kind_mask_bytes(std::string_view kind) {
  const auto& grid = terrain_grid();
  std::optional<TerrainKind> want = terrain_kind(kind);
  if (!want) return {};
  std::vector<uint8_t> out(grid.size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i] == *want) {
      out[i] = 255;
      any = true;
    }
  }
  if (!any) out.clear();
  return out;
}

std::shared_ptr<engine::Texture> MapView::kind_mask(std::string_view kind) {
  std::vector<uint8_t> bytes = kind_mask_bytes(kind);
  if (bytes.empty()) return nullptr;
  std::vector<uint8_t> rgba(bytes.size() * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The mask value goes into all three colour channels and alpha stays full, so a shader may
    // read any of red, green or blue.
    rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = bytes[i];
    rgba[i * 4 + 3] = 255;
  }
  return engine::Texture::from_rgba(doc.width, doc.height, rgba, engine::Alpha::straight,
                                    engine::TextureFilter::nearest);
}

std::vector<MapLight> MapView::bonfires() const {
  std::vector<MapLight> out;
  for (const MapLight& l : light_list)
    if (l.kind == "bonfire") out.push_back(l);
  return out;
}

std::vector<MapLight> MapView::beacons() const {
  std::vector<MapLight> out;
  for (const MapLight& l : light_list)
    if (l.kind == "beacon") out.push_back(l);
  return out;
}

// Entries are lists of x, y, radius and then an optional colour and kind. A wrong type in one of
// the optional places keeps the default instead of dropping the light.
std::vector<MapLight> MapView::parse_lights(const Json& lights) {
  std::vector<MapLight> out;
  if (!lights.is_array()) return out;
  engine::Rng& rng = engine::default_rng();
  for (const Json& e : lights) {
    // x, y and the radius are needed; an entry with fewer numbers is skipped.
    if (!e.is_array() || e.size() < 3 || !e[0].is_number() || !e[1].is_number() || !e[2].is_number()) continue;
    MapLight l;
    l.x = bounded(e[0].get<double>());
    l.y = bounded(e[1].get<double>());
    l.r = bounded(e[2].get<double>());
    if (e.size() > 3 && e[3].is_number()) l.col = rgb24(engine::jint(e, 3));
    // A kind left empty is the plain fire, as one left out.
    if (e.size() > 4 && e[4].is_string() && !e[4].get_ref<const std::string&>().empty())
      l.kind = e[4].get<std::string>();
    // A random offset for each light, so that effects timed by it need not run in step.
    l.seed = rng.range(0.0, 100.0);
    out.push_back(std::move(l));
  }
  return out;
}

// --- props -----------------------------------------------------------------------------------

engine::AtlasRegion MapView::frame(std::string_view name) {
  // Only regions that passed the checks are remembered. A request made before the atlas has loaded
  // gives an empty region but is tried afresh next time.
  if (auto it = _frames.find(std::string(name)); it != _frames.end()) return it->second;
  if (!props_tex) return {};
  auto m = props_meta.find(name);
  if (m == props_meta.end()) return {};
  const PropMeta& p = m->second;
  // A box outside the atlas gives no picture.
  if (!(p.w > 0 && p.h > 0 && p.x >= 0 && p.y >= 0 && p.x + p.w <= float(props_tex->width()) &&
        p.y + p.h <= float(props_tex->height())))
    return {};
  engine::AtlasRegion r{props_tex, {p.x, p.y, p.w, p.h}};
  _frames.emplace(std::string(name), r);
  return r;
}

engine::Sprite* MapView::add_sprite(std::string_view name, float x, float foot_y, float dy) {
  if (!actors) return nullptr;
  engine::AtlasRegion r = frame(name);
  if (!r.valid()) return nullptr;
  auto* spr = actors->make_child<engine::Sprite>(std::string(name));
  spr->set_centered(engine::Centered::no);
  spr->set_region(r);
  // The position is the foot point that sorting uses, and the offset hangs the picture on it. A 40
  // by 60 picture at x 100, foot 200 and dy 4 covers x 80 to 120 and y 144 to 204, yet still sorts
  // at 200.
  spr->set_position({x, foot_y});
  spr->set_offset({-r.region.size.x / 2, dy - r.region.size.y});
  spr->set_material(Relief::sprite_material());
  return spr;
}

std::shared_ptr<engine::Texture> MapView::halo_texture() {
  static std::shared_ptr<engine::Texture> tex = [] {
    const std::pair<float, engine::Color> stops[] = {
        {0.0f, engine::Color(1, 1, 1, 0.9f)},
        {0.35f, engine::Color(1, 1, 1, 0.35f)},
        {1.0f, engine::Color(1, 1, 1, 0.0f)},
    };
    return engine::Texture::from_image(engine::Image::radial_gradient(HALO_TEX_PX, stops));
  }();
  return tex;
}

// The caller receives the halo unattached and must give it a parent. Its scale is 1 at
// HALO_RADIUS; set_torches later overwrites both the scale and the opacity set here.
std::unique_ptr<engine::Sprite> MapView::_glow(engine::Color col, float radius) {
  auto spr = std::make_unique<engine::Sprite>("halo");
  spr->set_texture(halo_texture());
  spr->set_modulate(col.with_alpha(0.55f));
  float k = radius / HALO_RADIUS;
  spr->set_scale({k, k});
  spr->set_material(additive());
  return spr;
}

void MapView::_add_prop(const MapObject& o) {
  // Handled before the index lookup, so the fountain needs no entry there. It gets no sprite here;
  // its object and centre are kept for others.
  if (o.name == "fountain") {
    fountain_obj = o;
    _fountain_center = engine::Vec2{o.x + 31, o.y + 40};
    return;
  }
  auto mit = props_meta.find(o.name);
  if (mit == props_meta.end()) return;
  const PropMeta& m = mit->second;
  engine::AtlasRegion picture = frame(o.name);
  if (!picture.valid()) return;
  bool deco = o.deco();
  // Flat props lie on the ground and leave here, so they get no sway, animation, glow or entry in
  // the prop lists.
  if (m.flat) {
    auto* spr = ground->make_child<engine::Sprite>(o.name);
    spr->set_centered(engine::Centered::no);
    spr->set_region(picture);
    spr->set_position({o.x, o.y});
    spr->set_z_index(Z_FLAT);
    return;
  }
  float h = m.h;
  float gl = m.ground_line();
  // The line on which the prop sorts against characters. At y 200 with a height of 96 it is 296,
  // or 298 for a decoration; a prop with a door and a ground line of 90 sorts at 290 instead.
  float sort_y = m.door ? o.y + gl : o.y + o.height.value_or(h) + (deco ? 2.0f : 0.0f);
  auto* spr = actors->make_child<engine::Sprite>(o.name);
  spr->set_centered(engine::Centered::no);
  spr->set_region(picture);
  spr->set_position({o.x, sort_y});
  // Takes back the shift to the sort line, so the top of the picture stays at the object's own y:
  // sorted at 296, an object at y 200 gets an offset of -96.
  spr->set_offset({0, o.y - sort_y});
  all_props.push_back({spr, o.name, o.x, o.y});
  if (m.door) door_props.push_back({spr, o.name, o.x, o.y, m, gl});
  float amp = Sway::amp_of(o.name);
  Sway::apply(spr, o.y - sort_y, o.y - sort_y + h, gl, amp, m.w, m.w / 2, 0.0f, true);
  // Props that do not sway are listed from their top to their ground line; wall_anchor searches
  // this list for the wall behind a sign.
  if (amp == 0.0f) rigid_rects.push_back({o.x, o.y, m.w, gl});
  if (m.foot) prop_sprites.emplace_back(o, spr);
  // Glow is set up below this exit, so a prop needs an animation list to get a halo, even if that
  // list yields a single valid frame.
  if (m.anim.empty()) return;
  auto rec = std::make_shared<PropAnim>();
  rec->sprite = spr;
  for (const std::string& f : m.anim) {
    engine::AtlasRegion r = frame(f);
    if (r.valid()) rec->frames.push_back(r);
  }
  engine::Rng& rng = engine::default_rng();
  // A rate varied by up to a fifth and a random starting frame keep equal props from moving in
  // unison.
  rec->fps = m.fps * rng.range(0.8, 1.2);
  rec->phase = rec->frames.empty() ? 0.0 : rng.range(0.0, double(rec->frames.size()));
  if (rec->frames.size() > 1) _anims.push_back(rec);
  if (!m.glow) return;
  engine::Color col = rgb24(m.glow->rgb);
  auto* halo = static_cast<engine::Sprite*>(spr->add_child(_glow(col, HALO_RADIUS)));
  // The halo is a child of a sprite standing at the sort line, so its y is counted from there:
  // with the object at 200, the line at 296 and a glow at 10 it is -86, which is map y 210, the
  // same as g.pos.
  halo->set_position({m.glow->gx, o.y - sort_y + m.glow->gy});
  halo->set_z_index(1);
  GlowProp g;
  g.spr = spr;
  g.rec = rec;
  g.pos = {o.x + m.glow->gx, o.y + m.glow->gy};
  g.col = col;
  g.seed = rng.range(0.0, 1000.0);
  g.torch = o.name == "torch";
  g.halo = halo;
  g.lit = picture;
  glow_props.push_back(std::move(g));
}

void MapView::animate(double dt) {
  _t += dt;
  for (const auto& a : _anims) {
    if (a->frozen || a->frames.size() < 2) continue;
    engine::Sprite* spr = a->sprite.get();
    if (!spr) continue;
    double n = double(a->frames.size());
    // Frames follow from the total time rather than from a counter, so a slow frame skips pictures
    // instead of slowing the animation. At time 1.0, rate 6 and phase 1.5 the step is 7, which in
    // a cycle of four is frame 3.
    double f = std::floor(_t * a->fps + a->phase);
    if (!std::isfinite(f)) continue;
    int index = int(std::fmod(std::fmod(f, n) + n, n));
    if (index == a->shown) continue;
    a->shown = index;
    spr->set_region(a->frames[std::size_t(index)]);
  }
}

void MapView::_process(double delta_s) {
  animate(delta_s);
  // Sign text points into the interface's glyph atlas; when the atlas starts over it is recorded
  // again (the boards stand under no interface root that would do it).
  uint64_t gen = engine::TextPainter::shared().generation();
  if (gen != _text_generation) {
    _text_generation = gen;
    // Board and text each keep their own recording, so the board's children are asked to redraw as
    // well. Signs that are already gone are skipped.
    for (const auto& s : sign_nodes) {
      engine::Control* board = s.get() ? s.get()->board.get() : nullptr;
      if (!board) continue;
      board->queue_redraw();
      for (std::size_t i = 0; i < board->child_count(); ++i)
        if (auto* c = dynamic_cast<engine::CanvasItem*>(board->child_at(i))) c->queue_redraw();
    }
  }
}

void MapView::set_torches(bool lit, float night) {
  for (GlowProp& g : glow_props) {
    engine::Sprite* spr = g.spr.get();
    engine::Sprite* halo = g.halo.get();
    // The switch affects props named torch; other glowing props keep burning whatever `lit` says.
    // The off flag lets the change of picture happen once, and the continue keeps an unlit torch
    // out of the flicker below.
    if (g.torch && !lit) {
      if (!g.off) {
        g.off = true;
        // animate() skips a frozen record; otherwise its next step would put a burning frame over
        // the unlit picture.
        if (g.rec) g.rec->frozen = true;
        if (spr) {
          if (auto tex = torch_off_texture()) {
            // The unlit picture is not part of the atlas, so the atlas's normals do not apply to it.
            g.lit_material = spr->material();
            spr->set_texture(tex);
            spr->set_material(plain());
          }
        }
        if (halo) halo->hide();
      }
      continue;
    }
    if (g.off) {
      g.off = false;
      if (g.rec) {
        g.rec->frozen = false;
        // If the old index stayed, animate() would take that frame for the one on screen and leave
        // the unlit picture up until the index changed.
        g.rec->shown = -1;  // the lit frames come back with the next animation step
      }
      if (spr) {
        // A torch that does not animate gets its own picture back at once.
        if (!g.rec || g.rec->frames.size() < 2) spr->set_region(g.lit);
        if (g.lit_material) spr->set_material(g.lit_material);
      }
      if (halo) halo->show();
    }
    if (!halo) continue;
    double t = _t + g.seed;
    // Two sines of unrelated speed give an uneven flicker f between 0 and 1. By day the opacity
    // runs from 0.35 to 0.6 and the scale from 0.9 to 1.08; at night level 1 the scale reaches
    // 2.34 to about 2.81.
    double f = 0.5 + 0.28 * std::sin(7.3 * t) + 0.22 * std::sin(13.1 * t + 1.7);
    float alpha = float((0.35 + 0.25 * f) * (1.0 + 0.7 * night));
    float scale = float((0.9 + 0.18 * f) * (1.0 + 1.6 * night));
    halo->set_modulate(g.col.with_alpha(alpha));
    halo->set_scale({scale, scale});
    // By day the halo sorts with its prop, so things in front can cover it. At night it moves to
    // an absolute height, since at the prop's own height the darkness overlay would dim it.
    if (night <= 0.05f) {
      halo->set_z_mode(engine::ZMode::relative);
      halo->set_z_index(1);
    } else {
      halo->set_z_mode(engine::ZMode::absolute);
      halo->set_z_index(Z_HALO_NIGHT);
    }
  }
}

engine::Image MapView::make_torch_off(const engine::Image& lit) {
  engine::Image img = lit;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      uint32_t px = img.get_rgba8(x, y);
      engine::Color c = engine::Color::from_packed(px);
      int a = int(std::lround(c.a * 255));
      if (a == 0) continue;
      int r = int(std::lround(c.r * 255)), g = int(std::lround(c.g * 255)), b = int(std::lround(c.b * 255));
      // Picks the bright yellowish pixels of the flame. In the upper 16 rows they are cleared, and
      // below that they turn dark brown with their opacity kept: (255, 200, 80) vanishes in row 10
      // and becomes (74, 56, 40) in row 20.
      if (!(r > 150 && g > 120 && b < 160)) continue;
      if (y < 16)
        img.set_pixel(x, y, engine::Color::transparent());
      else
        img.set_pixel(x, y, engine::Color::from_rgba8(74, 56, 40, a));
    }
  }
  // Three bars, 6, 4 and 2 pixels wide, narrow upward from row 15 to row 12 as a burnt-out tip.
  // The coordinates are fixed, so they suit the torch picture's present size and layout.
  img.fill_rect({13, 14, 6, 2}, engine::Color::hex("#2e2622"));
  img.fill_rect({14, 13, 4, 1}, engine::Color::hex("#4a403a"));
  img.fill_rect({15, 12, 2, 1}, engine::Color::hex("#4a403a"));
  return img;
}

std::shared_ptr<engine::Texture> MapView::torch_off_texture() {
  // The flag is set before any work, so a failed attempt is remembered too and gives null from
  // then on. The first call should therefore come after the atlas pixels have loaded.
  if (_torch_off_made) return _torch_off;
  _torch_off_made = true;
  engine::AtlasRegion r = frame("torch_0");
  if (!r.valid()) r = frame("torch");
  if (!r.valid() || !_props_img) return nullptr;
  engine::Rect2i box{int(r.region.position.x), int(r.region.position.y), int(r.region.size.x),
                     int(r.region.size.y)};
  engine::Image lit = _props_img->cropped(box);
  if (lit.empty()) return nullptr;
  _torch_off = engine::Texture::from_image(make_torch_off(lit), engine::TextureFilter::nearest);
  return _torch_off;
}

// --- signs -----------------------------------------------------------------------------------

void MapView::_add_sign(const MapObject& o) {
  // The object's name is the fallback text. A label property replaces it, and one that is not a
  // string, such as a number, is shown in its JSON form.
  std::string text = o.name;
  if (const Json& label = o.property("label"); label.is_string()) text = label.get<std::string>();
  else if (!label.is_null()) text = engine::json_dump(label);
  auto* node = actors->make_child<SignNode>();
  node->x = o.x;
  // The sign stands 100 pixels below its object's point and sorts there. The board hangs 110 above
  // that, so for an object at y 200 the ground is 300 and the board's top is 190.
  node->ground = o.y + 100;
  node->set_position({o.x, o.y + 100});
  auto* board = node->make_child<engine::PanelContainer>("board");
  board->set_theme(Style::theme());
  board->set_frame_override("panel", Style::box(engine::Color::hex("#5a3a1e"), engine::Color::hex("#2c1a0c"), 3, 2, 3));
  board->set_mouse_filter(engine::MouseFilter::ignore);
  auto* label = board->make_child<engine::Label>("text");
  label->set_font(Style::display(11, 700));
  label->set_font_size(11);
  label->set_color(engine::Color::hex("#f5e2b3"));
  label->set_text(text);
  label->set_mouse_filter(engine::MouseFilter::ignore);
  label->set_use_parent_material(true);
  board->set_size({});  // down to what the text needs
  // The x is a placeholder until _finish_sign knows the board's width and centres it; the y stays.
  board->set_position({-24, -110});
  node->board = board;
  sign_nodes.push_back(node);
  engine::spawn(this, _finish_sign(node, board));
}

float MapView::wall_anchor(float x, float ground) const {
  // The first rigid prop that spans x and whose ground line is less than 60 from the sign's gives
  // its centre; otherwise x comes back unchanged. A prop from x 100 to 180 ending at y 300 anchors
  // a sign at x 120, ground 310, to x 140.
  for (const engine::Rect2& r : rigid_rects) {
    bool inside = x >= r.position.x && x <= r.end().x;
    if (inside && std::abs(r.end().y - ground) < 60.0f) return r.position.x + r.size.x / 2;
  }
  return x;
}

engine::Task<void> MapView::_finish_sign(engine::Weak<SignNode> node_ref, engine::Weak<engine::Control> board_ref) {
  // The board's size is read a frame after it was asked to shrink to its text. Sign and board may
  // be freed during the wait, hence the weak references and the test after it.
  co_await engine::next_frame();
  SignNode* node = node_ref.get();
  engine::Control* board = board_ref.get();
  if (!node || !board) co_return;
  engine::Vec2 size = board->get_size();
  float bw = size.x, bh = size.y;
  float left = -bw / 2;
  board->set_position({left, board->get_position().y});
  float anchor = wall_anchor(node->x, node->ground);
  // The anchor is passed relative to the board's left edge. With the sign at x 120, a board 60
  // wide and the anchor at 140, the left edge is at 90 and the value is 50.
  Sway::apply(board, 0, bh, 100 + bh / 2, 0, bw, anchor - (node->x + left), 100 - bh / 2, false);
}

}  // namespace nadrel
