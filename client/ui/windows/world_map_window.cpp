/*
 * Shows a session's regions as pins on a map picture, with roads between them, a progress row and
 * a side panel about the selected region. setup() builds the empty controls and starts _load(),
 * which fetches the picture, then the map data, and calls _render(). A render rebuilds pins,
 * progress and side panel from `data` and `selected`, while the overlay reads `data` as it draws.
 * Pins, roads and clouds share _picture_rect() and pin_xy(), which keeps them together when the
 * area changes size. A travel request closes the window on success and shows a toast on failure.
 */
#include "client/ui/windows/world_map_window.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"

#include "engine/platform/url.h"
#include "engine/render/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/texture_rect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Rect2;
using engine::Vec2;
using engine::Weak;

namespace {

const Color INK = Color::hex("#2b1d0e");
const Color INK_LOCKED = Color::hex("#5a5048");
const Color PARCHMENT = Color::hex("#f3e3bf");
const Color HERE_INK = Color::hex("#7a3b10");
const Color BOSS_COL = Color::hex("#ff9a7a");

struct BossSprite {
  std::string_view name, id;
};
constexpr std::array<BossSprite, 7> BOSS_SPRITES{{{"Thornwood Ancient", "022_1"},
                                                   {"Sandstorm Titan", "031_1"},
                                                   {"Frostwyrm Specter", "015_1"},
                                                   {"Leviathan Spawn", "010_1"},
                                                   {"Magma Colossus", "017_1"},
                                                   {"Shadow Revenant", "025_2"},
                                                   {"Plague Harbinger", "018_1"}}};

// Strict reading: a missing key, null, 1 or "true" all count as false, so a region without an
// "unlocked" boolean is treated as locked.
bool flag(const Json& j, std::string_view key) {
  const Json* v = engine::jfind(j, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Scales the colour channels and keeps the alpha; 0.3 leaves 70% of each channel.
Color darker(Color c, float by) { return Color{c.r * (1 - by), c.g * (1 - by), c.b * (1 - by), c.a}; }

engine::Label* add_label(engine::Control* parent, std::string text, float size, Color col) {
  return static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
}

engine::Label* wrapped(engine::Control* parent, std::string text, float size, Color col) {
  auto* l = add_label(parent, std::move(text), size, col);
  l->set_wrap(engine::TextWrap::word);
  return l;
}

// Takes a control's children out now and frees them on the next frame: a pin or journey button
// may be the one whose press asked for the new render.
void retire_children(engine::Control* parent, std::vector<std::unique_ptr<engine::Node>>& into) {
  while (parent->child_count() > 0) into.push_back(parent->remove_child(parent->child_at(parent->child_count() - 1)));
}

}  // namespace

const std::array<std::string_view, 7> WorldMapWindow::LORE{
    "Green hills and the quiet village where every journey begins.",
    "Sun-baked plains around the old trade city of Ashkar.",
    "A frozen pass through the northern peaks, where the wind bites.",
    "Broken stones along a drowned and haunted shore.",
    "Scorched earth beneath an ash-choked sky.",
    "Mist-bound marshes where the dead do not rest.",
    "The last road \u2014 to the heart of the Nadrel itself."};

// Draws the roads and the clouds over locked regions, under the pins.
class WorldMapOverlay : public engine::Control {
 public:
  // The plain window pointer relies on the overlay living inside that window's own tree.
  explicit WorldMapOverlay(WorldMapWindow* w) : engine::Control("Roads"), _w(w) {
    set_mouse_filter(engine::MouseFilter::ignore);
  }

 protected:
  void _draw(engine::DrawList& list) override {
    const Json& regions = _w->_regions();
    const int n = int(regions.size());
    if (n == 0) return;
    const Rect2 pic = _w->_picture_rect();
    const Color open_col = Color::hex("#7a3b10").with_alpha(0.85f);
    const Color shut_col = Color::hex("#4a3a2a").with_alpha(0.35f);
    // Road i joins region i - 1 to region i and takes its look from region i, so it turns solid
    // when its far end is unlocked.
    for (int i = 1; i < n; ++i) {
      const auto pts = WorldMapWindow::road(WorldMapWindow::pin_xy(pic, i - 1), WorldMapWindow::pin_xy(pic, i), i,
                                            pic.size.x);
      if (flag(regions[i], "unlocked")) {
        const Color c[1] = {open_col};
        list.add_polyline(pts, c, 3, engine::Antialias::on);
      } else {
        const Color c[1] = {shut_col};
        // Stepping by two draws the pieces 0-1, 2-3 and so on and leaves 1-2, 3-4 as gaps, which
        // makes the dashes.
        for (int k = 0; k + 1 < int(pts.size()); k += 2) {
          const Vec2 seg[2] = {pts[k], pts[k + 1]};
          list.add_polyline(seg, c, 2, engine::Antialias::on);
        }
      }
    }
    // Clouds come in a second pass so that they also cover the road ends. The six faint circles
    // are shifted by formulas of k alone, up to 26 px sideways and 14 px up or down, so a cloud
    // keeps its shape from one redraw to the next.
    for (int i = 0; i < n; ++i) {
      if (flag(regions[i], "unlocked")) continue;
      const Vec2 p = WorldMapWindow::pin_xy(pic, i);
      for (int k = 0; k < 6; ++k)
        list.add_circle(p + Vec2{26 * std::cos(1.1f * k), 14 * std::sin(1.7f * k)}, 34, Color{0.75f, 0.73f, 0.70f, 0.12f});
    }
  }

 private:
  WorldMapWindow* _w;
};

// --- rules ---

WorldMapWindow::State WorldMapWindow::state_of(const Json& r) {
  // The order of the tests decides: "current" wins over the other flags, and a region marked
  // cleared but not unlocked is still locked.
  if (flag(r, "current")) return State::current;
  if (!flag(r, "unlocked")) return State::locked;
  if (flag(r, "cleared")) return State::cleared;
  return State::open;
}

std::string_view WorldMapWindow::state_label(State s) {
  switch (s) {
    case State::current: return "You are here";
    case State::cleared: return "Cleared";
    case State::open: return "Open";
    case State::locked: return "Locked";
  }
  return "";
}

Color WorldMapWindow::state_colour(State s) {
  switch (s) {
    case State::current: return Color::hex("#f0c46a");
    case State::cleared: return Color::hex("#6fcf8a");
    case State::open: return Color::hex("#d9c9a3");
    case State::locked: return Color::hex("#6d7285");
  }
  return Color::white();
}

// Gives -1 when there is no boss object or no numeric region. Callers compare the result with
// indices from 0 up, so -1 marks no pin and no journey row. A fraction is cut: 2.9 gives 2.
int WorldMapWindow::boss_region(const Json& d) {
  const Json* boss = engine::jfind(d, "world_boss");
  if (!boss || !boss->is_object()) return -1;
  const Json* r = engine::jfind(*boss, "region");
  if (!r || !r->is_number()) return -1;
  return int(r->get<double>());
}

// The name must match exactly, case included. An unknown name gives an empty id, and the pin then
// goes without a portrait while the side panel still shows the boss line.
std::string_view WorldMapWindow::boss_sprite(std::string_view name) {
  for (const BossSprite& b : BOSS_SPRITES)
    if (b.name == name) return b.id;
  return {};
}

// An index outside the table falls back to its one-based number: 12, if the table ends before it,
// gives "13".
std::string WorldMapWindow::numeral(int i) {
  return i >= 0 && i < int(ROMAN.size()) ? std::string(ROMAN[std::size_t(i)]) : std::to_string(i + 1);
}

// Repeats the aspect-keeping, centred fit that the picture control uses, so that computed points
// land on the drawn picture. A 1400 x 800 picture in a 700 x 480 area gives k = min(0.5, 0.6) =
// 0.5, a size of 700 x 400 and a top margin of 40. With an empty picture or area size the area
// itself is returned, which also avoids dividing by zero.
Rect2 WorldMapWindow::img_rect(Rect2 a, Vec2 pic) {
  if (pic.x <= 0 || pic.y <= 0 || a.size.x <= 0 || a.size.y <= 0) return a;
  const float k = std::min(a.size.x / pic.x, a.size.y / pic.y);
  const Vec2 s = pic * k;
  return Rect2{a.position + (a.size - s) * 0.5f, s};
}

// Pin positions are percentages of the picture, so they hold at any window size: (25, 50) on a 700
// x 400 picture placed at (0, 40) gives (175, 240). A region beyond the table goes to the
// picture's centre.
Vec2 WorldMapWindow::pin_xy(Rect2 pic, int i) {
  const Vec2 pos = i >= 0 && i < int(PIN_POS.size()) ? PIN_POS[std::size_t(i)] : Vec2{50, 50};
  return pic.position + Vec2{pos.x / 100 * pic.size.x, pos.y / 100 * pic.size.y};
}

// Samples a quadratic curve from a to b whose control point is pushed sideways from the midpoint.
// For a = (0, 0), b = (200, 0), i = 1 and a 700 wide picture, the bend is min(63, 36) = 36, the
// control point is (100, 36), and the curve itself passes through (100, 18). Even roads bend to
// the other side, so the route winds.
std::vector<Vec2> WorldMapWindow::road(Vec2 a, Vec2 b, int i, float picture_w) {
  const Vec2 m = (a + b) * 0.5f;
  const Vec2 d = b - a;
  // Two pins on the same point, as with two regions beyond the position table, have length 0; the
  // floor of 1 prevents a division by zero, and the road shrinks to that point.
  const float L = std::max(1.0f, std::sqrt(d.x * d.x + d.y * d.y));
  float bend = std::min(0.09f * picture_w, 0.18f * L);
  if (i % 2 == 0) bend = -bend;
  const Vec2 c = m + Vec2{-d.y, d.x} / L * bend;
  std::vector<Vec2> out;
  out.reserve(ROAD_POINTS);
  for (int k = 0; k < ROAD_POINTS; ++k) {
    // Dividing by ROAD_POINTS - 1 makes t reach exactly 1 at the last sample, so the road ends on
    // the pin.
    const float t = float(k) / float(ROAD_POINTS - 1);
    const Vec2 p = a + (c - a) * t;
    const Vec2 q = c + (b - c) * t;
    out.push_back(p + (q - p) * t);
  }
  return out;
}

std::string WorldMapWindow::boss_line(const Json& boss) {
  std::string left;
  // Seconds become rounded minutes, with 1 as the lowest: 150 gives 3 and 20 gives 1 rather than
  // 0. A missing, non-numeric or zero time leaves this part out.
  if (const Json* t = engine::jfind(boss, "time_remaining"); t && t->is_number() && t->get<double>() != 0)
    left = fmt::format(" \u00b7 {} min left", std::max<long long>(1, std::llround(t->get<double>() / 60.0)));
  return fmt::format("\u2620 {} \u2014 World boss{}", engine::jstr(boss, "name"), left);
}

// The index must be valid, since it is not checked here; _render_side() checks `selected` first. A
// locked region names the dungeon of the region before it, with a general wording for region 0 or
// an empty dungeon name.
std::string WorldMapWindow::road_line(const Json& regions, int i) {
  const Json& r = regions[std::size_t(i)];
  if (flag(r, "unlocked"))
    return "\u2691 Travel from a town's fountain or bonfire \u2014 in Vadudadoz, the Duzuduzir Shrine.";
  std::string before = i > 0 ? engine::jstr(regions[std::size_t(i - 1)], "dungeon") : std::string();
  if (before.empty()) before = "the previous dungeon";
  return fmt::format("\U0001F512 Clear {} to open the road.", before);
}

// A tick replaces the numeral for a cleared region, but a region that is both current and cleared
// keeps its numeral, because state_of() reports it as current.
std::string WorldMapWindow::journey_text(const Json& r, int i, bool boss) {
  const State s = state_of(r);
  return fmt::format("{}   {}{}{}", s == State::cleared ? std::string("\u2713") : numeral(i), engine::jstr(r, "name"),
                     s == State::current ? "   here" : "", boss ? "   boss" : "");
}

std::string WorldMapWindow::map_path(std::string_view session_id) {
  return "/api/session/map?session_id=" + engine::percent_encode_form(session_id);
}

// --- the window ---

WorldMapWindow::WorldMapWindow() {
  set_name("WorldMapWindow");
  // Processing must stay on: _process() is where the controls put aside by a render are freed.
  set_process(true);
}
WorldMapWindow::~WorldMapWindow() = default;

// Gives an empty list until the data arrives or when "regions" is no array, so callers can loop
// without a test. Otherwise the reference points into `data` and must not be kept across a reload.
const Json& WorldMapWindow::_regions() const {
  static const Json none = Json::array();
  const Json* r = engine::jfind(data, "regions");
  return r && r->is_array() ? *r : none;
}

WorldMapWindow* WorldMapWindow::setup(bool can_travel) {
  travel = can_travel;
  build("World Map", 1120, 640, BodyScroll::no);
  auto* row = body->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "MapRow");
  row->set_separation(16);
  row->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* left = row->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Left");
  left->set_separation(8);
  left->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  area = left->make_child<engine::Control>("PictureArea");
  area->set_custom_minimum_size({700, 480});
  area->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  area->set_mouse_filter(engine::MouseFilter::ignore);
  area->set_clip_contents(engine::ClipContents::yes);
  picture = area->make_child<engine::TextureRect>();
  picture->set_name("Picture");
  picture->set_full_rect();
  picture->set_stretch(engine::StretchMode::keep_aspect_centered);
  picture->set_sizing(engine::TextureSizing::ignore);
  picture->set_mouse_filter(engine::MouseFilter::ignore);
  auto ov = std::make_unique<WorldMapOverlay>(this);
  // The order of adding matters: picture, then overlay, then pins, so that roads and clouds lie
  // over the picture and below the pins.
  overlay = static_cast<engine::Control*>(area->add_child(std::move(ov)));
  overlay->set_full_rect();
  pins = area->make_child<engine::Control>("Pins");
  pins->set_full_rect();
  pins->set_mouse_filter(engine::MouseFilter::pass);
  // Pin positions are computed in pixels, not anchored, so a resize has to place them again.
  area->resized.connect(this, [this] { _layout_pins(); });
  auto* prog = left->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Progress");
  prog->set_separation(6);
  progress = prog;

  auto* sc = row->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "SideScroll");
  sc->set_custom_minimum_size({330, 0});
  auto* col = sc->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Side");
  col->set_separation(10);
  side = col;
  message = wrapped(left, "", 13, Style::DANGER);
  message->set_name("Message");
  message->hide();
  // Started last because _load() writes to the picture, message, pins, progress and side controls,
  // which must all exist by then.
  engine::spawn(this, _load());
  return this;
}

void WorldMapWindow::_process(double) { _retired.clear(); }

// The window may close or be freed during either wait, so after each one the code goes through the
// weak handle, checks it and touches members through `w` alone. A picture that fails to load is
// skipped and the map data is still requested.
engine::Task<void> WorldMapWindow::_load() {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<WorldMapWindow> self(this);
  std::string picture_url = PICTURE_PATH;
  std::shared_ptr<engine::Texture> tex = co_await api->fetch_texture(std::move(picture_url));
  WorldMapWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  if (tex) {
    w->_pic_size = Vec2{float(tex->width()), float(tex->height())};
    w->picture->set_texture(tex);
    w->_layout_pins();
  }
  // The session id is read after the picture wait, so the request carries the session that is
  // current at that moment.
  const Game* game = Game::inst();
  std::string path = map_path(game ? game->session_id : std::string());
  RequestResult r = co_await api->get_json(std::move(path));
  w = self.get();
  if (!w || w->is_closing()) co_return;
  // A reply that is no object, or that has an "error" key of whatever value, shows the message
  // line and leaves `data` as it was. An empty reason is replaced by the general text.
  if (!r.json.is_object() || engine::jfind(r.json, "error")) {
    std::string why = r.json.is_object() ? engine::jstr(r.json, "error") : std::string();
    w->message->set_text(why.empty() ? std::string(NO_SERVER_TEXT) : why);
    w->message->show();
    co_return;
  }
  w->data = std::move(r.json);
  // A negative selection means nothing is chosen yet: take the current region, or the first when
  // none is marked. For an empty list it still becomes 0, which _render_side() catches with its
  // range check.
  if (w->selected < 0) {
    const Json& regions = w->_regions();
    w->selected = 0;
    for (std::size_t i = 0; i < regions.size(); ++i) {
      if (flag(regions[i], "current")) {
        w->selected = int(i);
        break;
      }
    }
  }
  w->_render();
}

// Pins are laid out after they are rebuilt, since new ones have no position yet. That step also
// redraws the overlay, so roads and clouds follow new data.
void WorldMapWindow::_render() {
  _render_pins();
  _layout_pins();
  _render_progress();
  _render_side();
}

// Makes one pin per region in list order; _layout_pins() depends on this, taking child i as region
// i.
void WorldMapWindow::_render_pins() {
  retire_children(pins, _retired);
  const Json& regions = _regions();
  const int boss_at = boss_region(data);
  const Json& boss = engine::jobj(data, "world_boss");
  for (int i = 0; i < int(regions.size()); ++i) {
    const Json& r = regions[std::size_t(i)];
    const State s = state_of(r);
    const Color col = state_colour(s);
    auto* pin = pins->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Pin");
    pin->set_separation(1);
    pin->set_alignment(engine::Alignment::center);
    pin->set_mouse_filter(engine::MouseFilter::stop);
    // The handler keeps a weak window and the index rather than a reference to the region, which
    // would dangle once `data` is replaced. The first press of a double click already selects and
    // rebuilds the pins, so the second press meets a new pin with the same index.
    Weak<WorldMapWindow> self(this);
    pin->gui_input.connect(pin, [self, i](const engine::InputEvent& e) {
      if (e.type != engine::InputEventType::mouse_button || !e.pressed || e.button != engine::MOUSE_LEFT) return;
      if (WorldMapWindow* w = self.get()) w->pin_pressed(i, e.double_click);
    });
    if (i == boss_at) {
      const std::string name = engine::jstr(boss, "name");
      if (const std::string_view id = boss_sprite(name); !id.empty()) {
        // The portrait has to be the pin's first child and carry this name: _layout_pins() looks
        // for exactly that to shift the pin upwards.
        auto* portrait = pin->make_child<engine::TextureRect>();
        portrait->set_name("Portrait");
        // The size is reserved before the image arrives, so the pin does not jump when it loads.
        portrait->set_custom_minimum_size({MEDAL_PX, MEDAL_PX});
        portrait->set_sizing(engine::TextureSizing::ignore);
        portrait->set_stretch(engine::StretchMode::keep_aspect_centered);
        portrait->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
        portrait->set_tooltip_text(fmt::format("{} \u2014 World Boss", name));
        portrait->set_mouse_filter(engine::MouseFilter::pass);
        // A later render can remove this portrait while its image is loading, hence the weak
        // handle.
        engine::spawn(this, _boss_tex(Weak<engine::Control>(portrait),
                                      "/images/monsters/Transparent/1x%20Size/" + std::string(id) + ".png"));
      }
    }
    auto* medal = pin->make_child<engine::PanelContainer>("Medal");
    medal->set_custom_minimum_size({MEDAL_PX, MEDAL_PX});
    medal->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
    medal->set_mouse_filter(engine::MouseFilter::pass);
    // A corner radius of half the medal's size turns the square into a disc; the selected region
    // gets the thicker ring.
    engine::FrameBox box = Style::box(Color::hex(s == State::locked ? "#14161c" : "#1a1408"), col, MEDAL_PX / 2,
                                      i == selected ? 3.0f : 2.0f, 0);
    if (s == State::current) {
      box.style.shadow = col.with_alpha(0.6f);
      box.style.shadow_size_px = 8;
    }
    medal->set_frame_override("panel", box);
    auto* glyph = add_label(medal, s == State::locked ? "\U0001F512" : s == State::cleared ? "\u2713" : numeral(i), 15, col);
    glyph->set_name("Glyph");
    glyph->set_font(Style::display(15, 700));
    glyph->set_align(engine::TextAlign::center, engine::VAlign::center);
    // The padlock character comes out of a fallback font as a faint smudge at this size: a
    // locked medal draws the drawn padlock in the same colour instead.
    if (s == State::locked) {
      // The text glyph is hidden only once the icon exists, so without an icon the padlock
      // character still shows.
      if (auto tex = Style::icon("lock", 18, col)) {
        glyph->hide();
        auto* lock = medal->make_child<engine::TextureRect>(tex, "Lock");
        lock->set_stretch(engine::StretchMode::keep_centered);
        lock->set_mouse_filter(engine::MouseFilter::pass);
      }
    }
    auto* name = add_label(pin, engine::jstr(r, "name"), 14, s == State::locked ? INK_LOCKED : INK);
    name->set_name("Name");
    name->set_font(Style::display(14, 700));
    name->set_outline(4, PARCHMENT);
    name->set_align(engine::TextAlign::center);
    if (s == State::current) {
      auto* here = add_label(pin, "You are here", 11, HERE_INK);
      here->set_name("Here");
      here->set_align(engine::TextAlign::center);
    }
    // The recursive call sets the pin itself to pass as well, so its own stop must be set again
    // afterwards. Presses on the medal or name then reach the pin's handler and go no further.
    pin->set_mouse_filter_recursive(engine::MouseFilter::pass);
    pin->set_mouse_filter(engine::MouseFilter::stop);
  }
}

engine::Task<void> WorldMapWindow::_boss_tex(Weak<engine::Control> portrait, std::string url) {
  Api* api = Api::inst();
  if (!api) co_return;
  std::shared_ptr<engine::Texture> tex = co_await api->fetch_texture(std::move(url));
  // The cast of a null pointer is null, so this one test covers a portrait that is gone; a failed
  // image leaves the space empty. The window itself is not touched after the wait.
  if (auto* p = dynamic_cast<engine::TextureRect*>(portrait.get()); p && tex) p->set_texture(tex);
}

// The result is in the picture area's own coordinates. The overlay and the pin layer both fill
// that area, so both can use it unchanged.
Rect2 WorldMapWindow::_picture_rect() const {
  if (!area) return {};
  return img_rect(Rect2{{0, 0}, area->get_size()}, _pic_size);
}

void WorldMapWindow::_layout_pins() {
  if (!pins) return;
  const Rect2 pic = _picture_rect();
  const int boss_at = boss_region(data);
  for (std::size_t i = 0; i < pins->child_count(); ++i) {
    auto* pin = static_cast<engine::Control*>(pins->child_at(i));
    const Vec2 size = pin->get_minimum_size();
    const Vec2 p = pin_xy(pic, int(i));
    const bool portrait = int(i) == boss_at && pin->child_count() > 0 && pin->child_at(0)->name() == "Portrait";
    // The medal's centre sits on the point, under a portrait (and the pin's 1 px gap) as well.
    const float above = MEDAL_PX / 2 + (portrait ? MEDAL_PX + 1 : 0);
    // Centres the pin sideways on its point and rounds to whole pixels: x = 175.4 with a width of
    // 91 gives 129.9, so 130.
    pin->set_position({std::round(p.x - size.x / 2), std::round(p.y - above)});
    pin->set_size(size);
  }
  // The overlay keeps no copy of the positions, so it must be told to draw again whenever the pins
  // are placed.
  overlay->queue_redraw();
}

void WorldMapWindow::_render_progress() {
  // These are plain labels that cannot have started the render, so they may be freed at once,
  // unlike the pins and the side panel.
  progress->clear_children();
  const Json& regions = _regions();
  if (regions.empty()) return;
  add_label(progress, "SHARDS RESTORED", 11, Style::DIM);
  int cleared = 0;
  for (const Json& r : regions) {
    // Reads the flag itself, not state_of(), so a current region that is also cleared counts.
    // Clearing the first two of seven shows two filled marks, five hollow ones and "2/7".
    const bool c = flag(r, "cleared");
    cleared += c;
    add_label(progress, c ? "\u25c6" : "\u25c7", 14, c ? Style::ACCENT : Style::MUTED);
  }
  add_label(progress, fmt::format("{}/{}", cleared, regions.size()), 13, Style::ACCENT_LIGHT)->set_name("Count");
}

void WorldMapWindow::_render_side() {
  retire_children(side, _retired);
  const Json& regions = _regions();
  // Leaves the panel empty for an empty list or a selection out of range; the indexing below and
  // road_line() rely on this.
  if (selected < 0 || selected >= int(regions.size())) return;
  const Json& r = regions[std::size_t(selected)];
  const State s = state_of(r);
  const Color col = state_colour(s);
  const bool open = flag(r, "unlocked");
  const int boss_at = boss_region(data);

  auto* card = side->make_child<engine::PanelContainer>("Card");
  card->set_frame_override("panel", Style::box(Color::hex("#151b2d"), darker(col, 0.3f), 8, 1, 12));
  auto* c = card->make_child<engine::BoxContainer>(engine::Orientation::vertical, "CardBox");
  c->set_separation(8);
  auto* top = c->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Top");
  auto* num = add_label(top, numeral(selected), 15, Style::ACCENT);
  num->set_font(Style::display(15, 700));
  num->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  add_label(top, std::string(state_label(s)), 13, col)->set_name("State");
  auto* heading = static_cast<engine::Label*>(c->add_child(Style::heading(engine::jstr(r, "name"), 22)));
  heading->set_name("RegionName");
  heading->set_align(engine::TextAlign::left);
  // The texts go by region index; a region beyond the table gets an empty label.
  wrapped(c, selected < int(LORE.size()) ? std::string(LORE[std::size_t(selected)]) : std::string(), 13, Style::DIM)
      ->set_name("Lore");
  c->add_child(kv("Town", open ? engine::jstr(r, "town") : "???"));
  c->add_child(kv("Dungeon", open ? engine::jstr(r, "dungeon") + (flag(r, "cleared") ? "  \u2713 cleared" : "") : "???"));
  if (selected == boss_at) add_label(c, boss_line(engine::jobj(data, "world_boss")), 13, BOSS_COL)->set_name("Boss");
  // Three endings for the card: the current region says so, an unlocked one offers the button if
  // this window may travel, and the rest get road_line(), which tells either where to travel from
  // or what to clear first.
  if (s == State::current) {
    add_label(c, "\u2691 You are here", 13, Style::ACCENT_LIGHT)->set_name("Last");
  } else if (open && travel) {
    const int i = selected;
    Weak<WorldMapWindow> self(this);
    // The index is copied into the callback, so a press travels to the region this card was built
    // for.
    auto b = Style::button(fmt::format("Travel to {}", engine::jstr(r, "name")), [self, i] {
      if (WorldMapWindow* w = self.get()) w->_warp(i);
    }, ButtonLook::primary);
    b->set_name("Travel");
    c->add_child(std::move(b));
  } else {
    wrapped(c, road_line(regions, selected), 13, Style::DIM)->set_name("Last");
  }

  side->add_child(section("Journey"));
  for (int i = 0; i < int(regions.size()); ++i) {
    Weak<WorldMapWindow> self(this);
    // Locked regions get a working row too, since selecting only inspects them.
    auto b = Style::button(journey_text(regions[std::size_t(i)], i, i == boss_at), [self, i] {
      if (WorldMapWindow* w = self.get()) w->_select(i);
    });
    b->set_name("Journey");
    b->set_flat(true);
    b->set_text_align(engine::TextAlign::left);
    const Color tc = i == selected ? Style::TEXT_BRIGHT : state_colour(state_of(regions[std::size_t(i)]));
    b->set_color_override("font_color", tc);
    b->set_color_override("font_hover_color", tc);
    side->add_child(std::move(b));
  }
  wrapped(side,
          travel ? "Click a region to inspect it \u00b7 double-click to travel"
                 : "Click a region to inspect it \u00b7 travel from a town's fountain, bonfire or Vadudadoz's shrine",
          11, Style::MUTED)
      ->set_name("Hint");
}

// The index is checked against the present list. A double click travels only when the window
// allows it and the region is unlocked and not the current one; otherwise it selects like a single
// click.
void WorldMapWindow::pin_pressed(int i, bool double_click) {
  const Json& regions = _regions();
  if (i < 0 || i >= int(regions.size())) return;
  const Json& r = regions[std::size_t(i)];
  if (double_click && travel && flag(r, "unlocked") && !flag(r, "current")) {
    _warp(i);
    return;
  }
  _select(i);
}

// Renders everything again because the medal ring, the card and the journey colours all depend on
// the selection.
void WorldMapWindow::_select(int i) {
  selected = i;
  _render();
}

// Allows one request at a time. The flag is set before the task starts, so a second press during
// the wait is ignored.
void WorldMapWindow::_warp(int i) {
  if (warping || is_closing()) return;
  warping = true;
  engine::spawn(this, _run_warp(i));
}

engine::Task<void> WorldMapWindow::_run_warp(int i) {
  Api* api = Api::inst();
  const Game* game = Game::inst();
  if (!api) {
    warping = false;
    co_return;
  }
  Weak<WorldMapWindow> self(this);
  std::string session_id = game ? game->session_id : std::string();
  // The server gets the zero-based list position, the same index that pins and rows use.
  Json body{{"session_id", std::move(session_id)}, {"region_index", i}};
  std::string path = "/api/session/warp";
  RequestResult r = co_await api->post_json(std::move(path), std::move(body));
  WorldMapWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  // Released before the reply is judged, so after a refusal the player can try again.
  w->warping = false;
  // Success needs a boolean "ok" that is true; any other reply keeps the window open and shows the
  // server's reason or the general text.
  if (r.json.is_object() && flag(r.json, "ok")) {
    w->close();
    co_return;
  }
  std::string why = r.json.is_object() ? engine::jstr(r.json, "error") : std::string();
  if (UI* ui = UI::inst()) ui->toast("\u26a0 " + (why.empty() ? std::string(NO_SERVER_TEXT) : why));
}

}  // namespace nadrel
