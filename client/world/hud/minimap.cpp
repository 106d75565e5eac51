/*
 * Turns a map into one base picture and shows a window of it, with a title, clock, channel button
 * and zoom buttons around it. build picks a ready-made picture from the index or paints one from
 * the tile layers, then sets the scale that ties picture pixels to map pixels; fog, if the map has
 * it, is a second picture into which _reveal copies tiles of the base. The small and the big view
 * share the widget but keep separate zoom steps, and view_window turns either into a scale and an
 * origin. Map positions are in pixels at 32 per tile.
 */
#include "client/world/hud/minimap.h"

#include "client/settings.h"
#include "client/settings_file.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/world_collision.h"
#include "client/world/world_screen.h"
#include "client/ui/quest_ui.h"

#include "engine/platform/data_files.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Vec2;

// Order matters, since _kind takes the first entry whose word occurs anywhere in a layer name.
// "mudstone" has to precede both "mud" and "stone", or such a layer would get the wrong colour.
// _fallback stores positions in this table, so the array size must match its rows.
const std::array<Minimap::KindColor, 14> Minimap::COLORS = {{
    {"water", Color::hex("#2f5d8a")},
    {"lava", Color::hex("#d2581e")},
    {"sand", Color::hex("#c9b27a")},
    {"snow", Color::hex("#dfe7ee")},
    {"ice", Color::hex("#b8d4e6")},
    {"grass", Color::hex("#4a7a3a")},
    {"mudstone", Color::hex("#7a5848")},
    {"mud", Color::hex("#5a4630")},
    {"dirt", Color::hex("#7a5c3a")},
    {"rock", Color::hex("#6d6a66")},
    {"stone", Color::hex("#8a8580")},
    {"gravel", Color::hex("#7d776d")},
    {"hole", Color::hex("#0b0b10")},
    {"earth", Color::hex("#8a6a48")},
}};

namespace {

// The parsed index, kept once it parsed; missing or unreadable, it is looked for again.
std::optional<Json>& index_slot() {
  // One slot for the whole process, shared by every Minimap.
  static std::optional<Json> index;
  return index;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Darkens a wall to 45% of the ground colour under it, so the ground kind still shows through;
// alpha is kept.
Color dim_wall(Color c) { return Color{c.r * 0.45f, c.g * 0.45f, c.b * 0.45f, c.a}; }

// Reads a settings value leniently and returns it within 0..hi. Fractions are rounded down, and a
// string counts only if all of it is a number: "3" gives 3, while "3x", null or a record gives
// `def`. Out-of-range numbers are clamped rather than replaced, so 9 with hi 5 gives 5.
int clamp_int(const Json& v, int def, int hi) {
  std::int64_t n = def;
  if (v.is_number_integer()) n = v.get<std::int64_t>();
  else if (v.is_number_float() && std::isfinite(v.get<double>())) n = std::int64_t(std::floor(v.get<double>()));
  else if (v.is_string()) {
    const std::string s = v.get<std::string>();
    char* end = nullptr;
    const long long parsed = std::strtoll(s.c_str(), &end, 10);
    if (end && end != s.c_str() && *end == 0) n = parsed;
  }
  return int(std::clamp<std::int64_t>(n, 0, hi));
}

}  // namespace

Minimap::Minimap() : engine::PanelContainer("Minimap") { set_process(true); }
Minimap::~Minimap() = default;

// --- pure pieces ---

std::string Minimap::base_id(std::string_view area) {
  // Cuts at the first '#', then at the first '~' of what is left, so "cave~2#7" gives "cave". An
  // id with neither mark comes back whole, because substr accepts npos as a length.
  std::string_view s = area.substr(0, area.find('#'));
  return std::string(s.substr(0, s.find('~')));
}

std::optional<std::size_t> Minimap::_kind(std::string_view layer_name) {
  const std::string n = lower(layer_name);
  // Matches parts of names without regard to case: "Deep_Water_2" is water. No match gives
  // nullopt, and _fallback then ignores that layer.
  for (std::size_t i = 0; i < COLORS.size(); ++i)
    if (n.find(COLORS[i].kind) != std::string::npos) return i;
  return std::nullopt;
}

// Paints PX by PX pixels per tile in two passes: first the layers decide a kind for each cell,
// then the cells are filled. Later layers overwrite earlier ones, so the topmost known kind wins.
// Cells no layer claimed keep -1 and get the ground colour, which depends on `dark`. Without a
// collision map no cell is darkened as a wall.
engine::Image Minimap::_fallback(const MapDocument& doc, const WorldCollision* col, bool dark) {
  // Negative sizes become 0 before the multiplication; otherwise the cast to size_t would ask for
  // an enormous vector.
  const int w = std::max(0, doc.width), h = std::max(0, doc.height);
  const std::size_t cells = std::size_t(w) * std::size_t(h);
  std::vector<int> kind(cells, -1);
  for (const MapLayer& layer : doc.layers) {
    if (layer.type != "tilelayer" || !layer.visible) continue;
    const auto k = _kind(layer.name);
    if (!k) continue;
    // Only the cells the map has, and only as far as the layer's data goes.
    const std::size_t n = std::min(cells, layer.data.size());
    for (std::size_t i = 0; i < n; ++i)
      if (layer.data[i] != 0) kind[i] = int(*k);
  }
  engine::Image img(w * PX, h * PX);
  const Color ground = Color::hex(dark ? "#2a2620" : "#3d5a32");
  for (int ty = 0; ty < h; ++ty) {
    for (int tx = 0; tx < w; ++tx) {
      const int k = kind[std::size_t(ty) * std::size_t(w) + std::size_t(tx)];
      Color c = k >= 0 ? COLORS[std::size_t(k)].color : ground;
      if (col && col->wall(tx, ty)) c = dim_wall(c);
      img.fill_rect({tx * PX, ty * PX, PX, PX}, c);
    }
  }
  return img;
}

// Computes the scale `k` (view pixels per map pixel) and the origin `o` (the map position at the
// view's top left corner). In the big view `pan` is read and written; the small view ignores it
// and follows the player.
Minimap::Window Minimap::view_window(Vec2 view, Vec2 map_px, Vec2 player, bool big, int bz, int zi, Vec2& pan) {
  Window out;
  // Keeps an unknown or empty map from causing a division by zero below.
  const Vec2 m{std::max(1.0f, map_px.x), std::max(1.0f, map_px.y)};
  if (big) {
    const double fit = std::min(view.x / m.x, view.y / m.y);
    if (bz <= 0) {
      out.k = fit;
      // The whole map is centred, so the origin goes negative on the axis with room to spare. A
      // 300 by 200 view of a 1000 by 1000 map gives k 0.2 and an origin of (-250, 0).
      out.o = Vec2{float(-(view.x - m.x * fit) / 2 / fit), float(-(view.y - m.y * fit) / 2 / fit)};
      return out;
    }
    out.k = fit * MM_BIG[std::size_t(std::clamp(bz, 0, 3))];
    const Vec2 e{float(view.x / out.k), float(view.y / out.k)};
    const Vec2 c = player + pan;
    // A map narrower than the window has an upper limit of 0 here, which pins it to the left edge.
    out.o.x = std::clamp(c.x - e.x / 2, 0.0f, std::max(0.0f, m.x - e.x));
    out.o.y = std::clamp(c.y - e.y / 2, 0.0f, std::max(0.0f, m.y - e.y));
    // Hands back the pan that was really used after clamping. Without this, dragging past an edge
    // would pile up and the same distance would have to be dragged back before the view moved.
    pan = out.o + e / 2.0f - player;
    return out;
  }
  // The step chooses how many tiles fit across the view's width, so fewer tiles means a larger
  // scale.
  out.k = view.x / (MM_TILES[std::size_t(std::clamp(zi, 0, 5))] * 32.0);
  const Vec2 e{float(view.x / out.k), float(view.y / out.k)};
  // When the window is larger than the map the map is centred: a window of 1000 over a map of 640
  // gives an origin of -180. Otherwise the player is centred until the window would leave the map.
  auto axis = [](float p, float e, float m) { return e > m ? (m - e) / 2 : std::clamp(p - e / 2, 0.0f, m - e); };
  out.o = {axis(player.x, e.x, m.x), axis(player.y, e.y, m.y)};
  return out;
}

// Minutes since midnight, rounded down to a multiple of 5: hour 13.6 is minute 816, which gives
// 815. The label therefore changes only once per five game minutes.
int Minimap::clock_step(double hour) { return int(std::floor(hour * 60.0 / 5.0)) * 5; }

std::string Minimap::clock_text(int m) {
  // 815 reads "1:35 PM". Hour 0 and hour 12 both show as 12, and minute 1440 wraps to "12:00 AM".
  const int hours = (m / 60) % 24, minutes = m % 60;
  const int shown = hours % 12 == 0 ? 12 : hours % 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d %s", shown, minutes, hours < 12 ? "AM" : "PM");
  return buf;
}

// Rounds to the nearest multiple of `step`: 7.4 with step 5 gives 5. The step must not be 0.
double Minimap::round_to(double v, double step) { return std::round(v / step) * step; }

// --- the index ---

const Json* Minimap::_index() {
  // The pointer returned refers into the shared slot and is good until _forget_index. Failures are
  // not stored, so the next call reads the file again.
  auto& slot = index_slot();
  if (slot) return &*slot;
  const auto text = engine::data_files::read(INDEX_FILE);
  if (!text) return nullptr;
  // Parses without exceptions; bad text yields a discarded value, which the next line turns into
  // null.
  Json j = Json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return nullptr;
  slot = std::move(j);
  return &*slot;
}

// Makes the next _index call read the file anew. Pointers taken from the old index are dead
// afterwards.
void Minimap::_forget_index() { index_slot().reset(); }

// --- construction ---

void Minimap::_enter_tree() {
  engine::PanelContainer::_enter_tree();
  // The children stay with the widget when it leaves the tree, so entering again must not build a
  // second set or connect the signals twice.
  if (_built_ui) return;
  _built_ui = true;
  set_mouse_filter(engine::MouseFilter::stop);
  Color fill = WorldHud::NAVY;
  fill.a = 0.86f;
  set_frame_override("panel", Style::box(fill, Color::hex(WorldHud::SLATE), 10, 1, 6));
  Style::dock(this, "tr", {12, 12});
  if (auto* ui = UI::inst()) ui->fade_panel(this);

  const Json opts = SettingsFile::read_section("options");
  // The numbers are default and upper limit, not a range: the small view starts at step 2 and
  // accepts 0 to 5, the big view starts at 0 and accepts 0 to 3.
  _zi = clamp_int(opts.contains("mm_zi") ? opts["mm_zi"] : Json(2), 2, 5);
  _bz = clamp_int(opts.contains("mm_bz") ? opts["mm_bz"] : Json(0), 0, 3);

  auto* col = make_child<engine::BoxContainer>(engine::Orientation::vertical, "Column");
  col->set_separation(1);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  _title = col->make_child<engine::Label>("", "Title");
  _title->set_font(Style::display(14, 700));
  _title->set_font_size(14);
  _title->set_color(Style::ACCENT_WARM);
  _title->set_align(engine::TextAlign::center);
  _title->set_overflow(engine::TextOverflow::ellipsis);
  _title->set_custom_minimum_size({VIEW_PX, 0});
  _title->set_mouse_filter(engine::MouseFilter::ignore);

  auto* clock = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Clock");
  clock->set_separation(5);
  clock->set_alignment(engine::Alignment::center);
  clock->set_mouse_filter(engine::MouseFilter::ignore);
  _clock_icon = clock->make_child<engine::Label>("☀", "ClockIcon");
  _clock_icon->set_font_size(13);
  _clock_icon->set_color(Color::hex("#ffd27a"));
  _clock_time = clock->make_child<engine::Label>("", "ClockTime");
  _clock_time->set_font_size(12);
  _clock_time->set_color(Style::TEXT_BRIGHT);
  _clock_phase = clock->make_child<engine::Label>("", "ClockPhase");
  _clock_phase->set_font_size(10);
  _clock_phase->set_color(Style::DIM);
  for (auto* l : {_clock_icon, _clock_time, _clock_phase}) {
    l->set_mouse_filter(engine::MouseFilter::ignore);
    l->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  }

  {
    auto holder = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "ChannelRow");
    holder->set_alignment(engine::Alignment::center);
    holder->set_mouse_filter(engine::MouseFilter::ignore);
    auto b = std::make_unique<engine::Button>("Ch 1", "Channel");
    b->set_focus_mode(engine::FocusMode::none);
    b->set_font_size(11);
    b->set_color_override("font_color", Style::ACCENT_LIGHT);
    b->set_custom_minimum_size({54, 18});
    b->pressed.connect(this, [this] {
      // `world` and its HUD are looked up at the press, as they may be unset when the button is
      // made.
      if (world && world->hud) world->hud->channel_picker();
    });
    _channel = static_cast<engine::Button*>(holder->add_child(std::move(b)));
    col->add_child(std::move(holder));
    // Stays hidden until set_channel reports more than one channel.
    _channel->hide();
  }
  auto* gap = col->make_child<engine::Control>("Gap");
  gap->set_custom_minimum_size({0, 5});
  gap->set_mouse_filter(engine::MouseFilter::ignore);

  _view = static_cast<MinimapView*>(col->add_child(std::make_unique<MinimapView>(this)));
  auto* zooms = _view->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Zoom");
  zooms->set_separation(2);
  zooms->set_position({5, 5});
  zooms->set_mouse_filter(engine::MouseFilter::ignore);
  auto zoom_btn = [&](const char* text, const char* tip, int dir) {
    auto b = std::make_unique<engine::Button>(text, std::string("Zoom") + (dir > 0 ? "In" : "Out"));
    b->set_focus_mode(engine::FocusMode::none);
    b->set_custom_minimum_size({20, 20});
    b->set_font_size(13);
    b->set_tooltip_text(tip);
    b->pressed.connect(this, [this, dir] { zoom(dir); });
    return static_cast<engine::Button*>(zooms->add_child(std::move(b)));
  };
  _zoom_in = zoom_btn("+", "Zoom in", 1);
  _zoom_out = zoom_btn("−", "Zoom out", -1);
  auto* north = _view->make_child<engine::Label>("N", "North");
  north->set_font_size(10);
  north->set_color(Style::ACCENT_PALE);
  north->set_outline(3, Color{0, 0, 0, 0.8f});
  north->set_mouse_filter(engine::MouseFilter::ignore);
  north->set_anchors(1, 0, 1, 0);
  north->set_offsets(-14, 3, -6, 16);

  _fade_view();
  if (auto* s = Settings::inst())
    s->changed.connect(this, [this](const std::string& key) {
      // The minimap has no opacity setting of its own and follows the chat's.
      if (key == "chat_opacity") _fade_view();
    });
  _update_zoom_buttons();
  // Has to come after the view and title exist, since it sizes both.
  _layout();
}

float Minimap::view_opacity() const {
  double pct = 94;
  if (auto* s = Settings::inst()) {
    const Json v = s->get_value("chat_opacity");
    if (v.is_number()) pct = v.get<double>();
  }
  // The setting is a percentage: 80 gives 0.8. The floor of 0.3 keeps the map visible even at 0,
  // and a value that is no number leaves the default of 94.
  return float(std::clamp(pct / 100.0, 0.3, 1.0));
}

void Minimap::_fade_view() {
  if (_view) _view->set_self_modulate(Color{1, 1, 1, view_opacity()});
}

void Minimap::_update_zoom_buttons() {
  if (!_zoom_in) return;
  // These limits must match the clamps in zoom(); each view mode looks at its own step.
  const bool at_max = big ? _bz >= 3 : _zi >= 5;
  const bool at_min = big ? _bz <= 0 : _zi <= 0;
  _zoom_in->set_disabled(at_max);
  _zoom_out->set_disabled(at_min);
  _zoom_in->set_modulate(Color{1, 1, 1, at_max ? 0.35f : 1.0f});
  _zoom_out->set_modulate(Color{1, 1, 1, at_min ? 0.35f : 1.0f});
}

// --- zoom, toggle, channel ---

void Minimap::_save_zoom() {
  // Each write re-reads the file, so what other writers stored in between stays.
  SettingsFile::set_entry("options", "mm_zi", _zi);
  SettingsFile::set_entry("options", "mm_bz", _bz);
}

void Minimap::zoom(int dir) {
  if (big) {
    _bz = std::clamp(_bz + dir, 0, 3);
    // At step 0 the whole map is fitted and the pan has no effect, so it is dropped; zooming in
    // again starts at the player.
    if (_bz == 0) _pan = {};
  } else {
    _zi = std::clamp(_zi + dir, 0, 5);
  }
  _save_zoom();
  _update_zoom_buttons();
  if (_view) _view->queue_redraw();
}

void Minimap::reset_zoom() {
  _zi = 2;
  _bz = 0;
  _pan = {};
  // A zero step changes nothing by itself but saves both values, refreshes the buttons and
  // redraws.
  zoom(0);
}

void Minimap::toggle() {
  big = !big;
  // A pan belongs to one opening of the big view, so each switch starts centred on the player.
  _pan = {};
  _layout();
  _update_zoom_buttons();
  if (_view) _view->queue_redraw();
  if (world && world->hud && world->hud->quests) world->hud->quests->step_done("map");
}

void Minimap::set_channel(const Json& c) {
  // Anything but a record counts as channel 1 of 1, which hides the button.
  const bool rec = c.is_object();
  const std::int64_t ch = rec ? engine::jint(c, "ch", 1) : 1;
  const std::int64_t n = rec ? engine::jint(c, "n", 1) : 1;
  if (!_channel) return;
  _channel->set_text("Ch " + std::to_string(ch));
  _channel->set_visible(n > 1);
}

// --- layout ---

void Minimap::_layout() {
  // The view exists only after the first entry into the tree, which calls this again itself.
  if (!_view) return;
  Vec2 size{VIEW_PX, VIEW_PX};
  if (big) {
    Vec2 screen{1280, 720};
    if (auto* p = get_parent_control(); p && p->get_size().x > 0) screen = p->get_size();
    // The parent's size is divided by the widget's own scale to get the room in unscaled units;
    // the floor avoids a division by zero.
    const float s = std::max(0.01f, scale().x);
    const Vec2 room = screen / s;
    const float w = std::min(546.0f, 0.72f * room.x - 14.0f);
    float h = w;
    // Height follows the map's proportions within 160 and 70% of the room. At 1280 by 720 and
    // scale 1 the width is 546: a 100 by 50 map gets 273, a 100 by 200 map would need 1092 and is
    // held to 504.
    if (_mw > 0 && _mh > 0) h = std::clamp(w * float(_mh) / float(_mw), 160.0f, std::max(160.0f, 0.7f * room.y));
    size = {w, h};
  }
  _view->set_custom_minimum_size(size);
  _view->set_size(size);
  _title->set_custom_minimum_size({size.x, 0});
  set_size({0, 0});
  Style::dock(this, "tr", {12, 12});
  _view->queue_redraw();
}

// --- build ---

void Minimap::build(MapView* map, const std::string& title, const Json& d) {
  std::string up = title;
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (_title) _title->set_text(up);
  set_channel(d.is_object() && d.contains("channel") ? d["channel"] : Json());
  // No clock step is -1, so the next tick rewrites the labels even if the hour has not moved.
  _clock_shown = -1;
  _pan = {};
  _mw = map ? map->doc.width : 0;
  _mh = map ? map->doc.height : 0;
  // Copies of an area share one index entry, which is why the id is stripped before the lookup.
  const std::string id = base_id(d.is_object() ? engine::jstr(d, "area") : "");
  const Json* index = _index();
  const Json* entry = nullptr;
  if (index && !id.empty()) {
    if (auto it = index->find(id); it != index->end() && it->is_object()) entry = &*it;
  }
  _torches.clear();
  bool have = false;
  if (entry) {
    const std::string file = engine::jstr(*entry, "file");
    if (!file.empty() && engine::data_files::valid_name(file)) {
      if (auto bytes = engine::data_files::read(std::string(DATA_DIR) + file)) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes->data());
        std::span<const std::uint8_t> span(p, bytes->size());
        // The content is checked, not the file's extension; anything that is not WebP leads to the
        // painted map.
        if (engine::Image::sniff(span) == engine::ImageFormat::webp) {
          if (auto img = engine::Image::decode(span)) {
            // A picture whose width is no whole multiple of the map's tiles would not line up
            // with the map: the painted one stands in.
            if (_mw > 0 && !img->empty() && img->width() % _mw == 0 && img->width() / _mw >= 1) {
              _base = std::move(*img);
              have = true;
            }
          }
        }
      }
    }
    if (have) {
      // Torches are read only along with the ready-made picture. Entries that are not at least two
      // numbers are skipped.
      for (const Json& t : engine::jarr(*entry, "torches")) {
        if (t.is_array() && t.size() >= 2 && t[0].is_number() && t[1].is_number())
          _torches.push_back({t[0].get<float>(), t[1].get<float>()});
      }
    }
  }
  if (!have) {
    if (map) _base = _fallback(map->doc, world ? world->col.get() : nullptr, map->meta.dark);
    else _base = engine::Image(PX, PX, Color::hex("#3d5a32"));
    // A map without cells paints an empty picture; a single tile of ground takes its place so the
    // texture has something to show and the width below is not 0.
    if (_base.empty()) _base = engine::Image(PX, PX, Color::hex("#3d5a32"));
  }
  // Map pixels per picture pixel. A map 100 tiles wide with a picture 400 wide gives 8, which
  // makes 4 picture pixels per tile.
  _base_scale = _mw > 0 ? 32.0 * _mw / double(_base.width()) : 32.0 / PX;
  _seen_tiles.clear();
  _last_fog = -1;
  _fog.reset();
  // Only instances that are not plots get fog. Their texture starts fully covered, and _seen_tiles
  // holds one flag per tile, row by row, as _reveal and _seen expect.
  if (map && map->meta.instance && !map->meta.plot) {
    _seen_tiles.assign(std::size_t(_mw) * std::size_t(_mh), 0);
    _fog = engine::Image(_base.width(), _base.height(), Color::hex(FOG_COLOR));
    _shown = engine::Texture::from_image(*_fog, engine::TextureFilter::nearest);
  } else {
    _shown = engine::Texture::from_image(_base, engine::TextureFilter::nearest);
  }
  _layout();
  if (_view) _view->queue_redraw();
}

// --- fog ---

bool Minimap::_reveal(Vec2 p) {
  if (!_fog || _mw <= 0 || _mh <= 0) return false;
  const long long tx = (long long)std::floor(p.x / 32.0), ty = (long long)std::floor(p.y / 32.0);
  const long long idx = ty * _mw + tx;
  // Standing in the same tile uncovers nothing new, so the disc is scanned only when the tile
  // changes.
  if (idx == _last_fog) return false;
  _last_fog = idx;
  const int s = std::max(1, int(std::lround(32.0 / _base_scale)));
  bool any = false;
  for (int dy = -FOG_REVEAL; dy <= FOG_REVEAL; ++dy) {
    for (int dx = -FOG_REVEAL; dx <= FOG_REVEAL; ++dx) {
      // Keeps a disc of radius FOG_REVEAL out of the square being scanned.
      if (dx * dx + dy * dy > FOG_REVEAL * FOG_REVEAL) continue;
      const long long cx = tx + dx, cy = ty + dy;
      if (cx < 0 || cy < 0 || cx >= _mw || cy >= _mh) continue;
      const std::size_t i = std::size_t(cy) * std::size_t(_mw) + std::size_t(cx);
      if (_seen_tiles[i]) continue;
      _seen_tiles[i] = 1;
      // blit_rect clips to both pictures.
      _fog->blit_rect(_base, {int(cx) * s, int(cy) * s, s, s}, int(cx) * s, int(cy) * s);
      any = true;
    }
  }
  // The texture is updated once after the whole disc, and not at all when every tile in it was
  // already seen.
  if (any && _shown) _shown->update(*_fog);
  return any;
}

bool Minimap::_seen(Vec2 p) const {
  // A map without fog counts as seen everywhere; with fog, positions off the map count as unseen.
  // The bounds test must come before the flag is read.
  if (!_fog) return true;
  const double tx = std::floor(p.x / 32.0), ty = std::floor(p.y / 32.0);
  if (tx < 0 || ty < 0 || tx >= _mw || ty >= _mh) return false;
  return _seen_tiles[std::size_t(ty) * std::size_t(_mw) + std::size_t(tx)] != 0;
}

// --- clock and frames ---

void Minimap::_tick_clock() {
  if (!world || !_clock_time) return;
  const double h = world->world_hour();
  if (!std::isfinite(h)) return;
  const int m = clock_step(h);
  if (m == _clock_shown) return;
  _clock_shown = m;
  const DayLight dl = WorldScreen::day_light(h);
  _clock_time->set_text(clock_text(m));
  std::string phase = dl.phase;
  for (char& c : phase) c = char(std::toupper(static_cast<unsigned char>(c)));
  _clock_phase->set_text(phase);
  // The comparison uses the phase as delivered, not the upper-case copy made for the label. Phases
  // other than "Night" and "Day" share the half-disc icon.
  if (dl.phase == "Night") {
    _clock_icon->set_text("☾");
    _clock_icon->set_color(Color::hex("#c9d6ff"));
  } else if (dl.phase == "Day") {
    _clock_icon->set_text("☀");
    _clock_icon->set_color(Color::hex("#ffd27a"));
  } else {
    _clock_icon->set_text("◐");
    _clock_icon->set_color(Color::hex("#ffab6b"));
  }
}

void Minimap::_process(double delta_s) {
  (void)delta_s;
  ++_frames;
  // The clock is checked every 30th frame and the view redrawn every second one, as both change
  // slowly enough. A hidden view is not redrawn, but its clock keeps going.
  if (_frames % 30 == 0) _tick_clock();
  if (_frames % 2 == 0 && _shown && _view && is_visible_in_tree()) _view->queue_redraw();
}

}  // namespace nadrel
