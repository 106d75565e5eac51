/*
 * Runs a three-step hero creation wizard: pick a class, set name and look, spend attribute points,
 * then send the result as one JSON text. The state half reads the server's payload and holds the
 * choices; the wizard half draws them and rebuilds a whole step from that state whenever _show
 * runs. Control goes from setup through _build to _show, and at the end from finish to _send.
 * Previews compose their sheets in coroutines and are animated from the wizard's _process. Layout
 * changes are gathered into one fit() at the end of the frame, which scales the page to the
 * screen.
 */
#include "client/ui/char_creator.h"

#include "client/game.h"
#include "client/ui/art.h"
#include "client/ui/dialogs.h"
#include "client/ui/game_window.h"
#include "client/ui/grad_bar.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_sheet.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/render/draw_list.h"
#include "engine/render/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_field.h"
#include "engine/ui/texture_rect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::jstr;
using engine::Vec2;
using engine::Weak;

namespace {

// Scans in table order, so the first match wins. The result is a view into the table or of the
// fallback, so the caller must keep that storage alive while using it.
template <std::size_t N>
std::string_view lookup(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                        std::string_view key, std::string_view fallback = {}) {
  for (const auto& [k, v] : table)
    if (k == key) return v;
  return fallback;
}

// One static object lives for the whole run, which lets cls() return a reference even when there
// is no class to refer to.
const Json& empty_object() {
  static const Json e = Json::object();
  return e;
}

// Takes the share a off each colour channel and leaves alpha alone: 0.35 keeps 65 percent of the
// brightness.
Color darkened(Color c, float a) { return {c.r * (1 - a), c.g * (1 - a), c.b * (1 - a), c.a}; }

// Rounds halves away from zero, so 2.5 reads "3" and -2.5 reads "-3".
std::string whole(double v) { return fmt::format("{}", static_cast<long long>(std::llround(v))); }

// The parent takes over the label; the returned pointer is only borrowed and lasts as long as the
// label stays in the tree.
engine::Label* add_label(Control* parent, std::string text, float size, Color col) {
  return static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
}

engine::PanelContainer* card(Control* parent, Color bg, Color border, float bw = 1, float pad = 14) {
  auto* p = parent->make_child<engine::PanelContainer>("card");
  p->set_frame_override("panel", Style::box(bg, border, 10, bw, pad));
  return p;
}

engine::BoxContainer* vbox(Control* parent, float sep = 8) {
  auto* b = parent->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  b->set_separation(sep);
  return b;
}

engine::BoxContainer* hbox(Control* parent, float sep = 8) {
  auto* b = parent->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  b->set_separation(sep);
  return b;
}

}  // namespace

// =============================================================================================
// State

bool CharCreatorState::setup(const Json& payload) {
  // A payload that is not an object becomes an empty one, so it ends in the same "no class" result
  // as an empty class list instead of needing its own path.
  data = payload.is_object() ? payload : Json::object();
  looks.clear();
  stat_max.clear();
  error_line.clear();
  step = 0;
  const int n = class_count();
  if (n == 0) {
    error_line = NO_CLASS_ERROR;
    return false;
  }
  // The fifth class is the first choice; a shorter list starts on its last.
  cls_i = std::min(FIRST_CLASS, n - 1);
  for (int i = 0; i < n; ++i) {
    const Json& c = classes()[std::size_t(i)];
    const std::string key = jstr(c, "key");
    // With a duplicate key the first entry's look is kept, since looks are stored by class key and
    // not by index.
    if (!looks.contains(key)) looks[key] = engine::jobj(c, "look");
    const Json& base = engine::jobj(c, "base");
    for (const CreatorStat& s : SHOW) {
      const double v = engine::jnum(base, s.key, 0);
      double& m = stat_max[std::string(s.key)];
      // Gathers the best base value over all classes, the full length of the stat bars. Bases of
      // 40, 65 and 50 give 65; the floor of 1 keeps the maximum above zero when every class has 0.
      m = std::max({m, v, 1.0});
    }
  }
  return true;
}

const Json& CharCreatorState::classes() const { return engine::jarr(data, "classes"); }

int CharCreatorState::class_count() const { return int(classes().size()); }

// Brings the index into range on every read, so cls_i may be stale: with 3 classes, 4 becomes 2.
// An empty list gives -1, which callers must check before indexing.
int CharCreatorState::chosen() const {
  const int n = class_count();
  return n == 0 ? -1 : std::clamp(cls_i, 0, n - 1);
}

// The reference points into data and is good until data is replaced. No class, or an entry that is
// not an object, gives the shared empty object, so readers fall through to their defaults.
const Json& CharCreatorState::cls() const {
  const int i = chosen();
  if (i < 0) return empty_object();
  const Json& c = classes()[std::size_t(i)];
  return c.is_object() ? c : empty_object();
}

std::string CharCreatorState::class_key(int i) const {
  if (i < 0 || i >= class_count()) return {};
  return jstr(classes()[std::size_t(i)], "key");
}

// Creates the entry on first use and replaces anything that is not an object. Looks are kept per
// class key, so edits to one class are still there after switching to another and back.
Json& CharCreatorState::look() {
  Json& l = looks[jstr(cls(), "key")];
  if (!l.is_object()) l = Json::object();
  return l;
}

int CharCreatorState::name_max() const { return int(engine::jint(data, "name_max", DEFAULT_NAME_MAX)); }
int CharCreatorState::points() const { return int(engine::jint(data, "points", DEFAULT_POINTS)); }
double CharCreatorState::haste_per_spd() const {
  return engine::jnum(data, "haste_per_spd", DEFAULT_HASTE_PER_SPD);
}

// An attribute without a label in the payload is shown under its own key.
std::string CharCreatorState::label_of(std::string_view attr) const {
  return jstr(engine::jobj(data, "labels"), attr, attr);
}

// A key missing from the colour table gets the accent colour, so a new class still draws.
Color CharCreatorState::class_color(std::string_view key) {
  const std::string_view hex = lookup(CLASS_COL, key);
  return hex.empty() ? Style::ACCENT : Color::hex(hex);
}

// Entries that are not strings are dropped. An empty result means the layer can't be chosen;
// arrow, randomize and the picker rows all skip such a layer.
std::vector<std::string> CharCreatorState::choices(std::string_view layer) const {
  std::vector<std::string> out;
  for (const Json& v : engine::jarr(engine::jobj(data, "looks"), layer))
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Uses find because operator[] would insert an entry, which a const method can't do. A class
// without a stored look gives an empty string.
std::string CharCreatorState::layer_value(std::string_view layer) const {
  auto it = looks.find(jstr(cls(), "key"));
  return it == looks.end() ? std::string() : jstr(it->second, layer);
}

// Keeps a plain gendered head in step with the body: going from a "male" to a "female" body turns
// head "male" into "female", while a head with another value stays. The reverse does not hold; a
// new head leaves the body alone.
void CharCreatorState::_set_layer(std::string_view layer, const std::string& value) {
  Json& l = look();
  l[std::string(layer)] = value;
  const bool gendered = value == "male" || value == "female";
  const std::string head = jstr(l, "head");
  if (layer == "body" && gendered && (head == "male" || head == "female")) l["head"] = value;
}

std::string CharCreatorState::arrow_value(std::string_view layer, int dir) const {
  const std::vector<std::string> c = choices(layer);
  if (c.empty()) return {};
  const auto at = std::find(c.begin(), c.end(), layer_value(layer));
  // A value that is not among the choices goes to the first one, whichever way the arrow points.
  if (at == c.end()) return c.front();
  const int n = int(c.size());
  const int i = int(at - c.begin());
  // Wraps at both ends. In C++ -1 % 3 is -1, so n is added before the second modulo: from index 0
  // of 3, a step back gives (-1 + 3) % 3 = 2. A dir of 0 counts as forward.
  return c[std::size_t(((i + (dir < 0 ? -1 : 1)) % n + n) % n)];
}

void CharCreatorState::arrow(std::string_view layer, int dir) {
  if (choices(layer).empty()) return;
  _set_layer(layer, arrow_value(layer, dir));
}

// Takes the picker as a parameter, so a caller can supply a fixed one for a repeatable result. It
// receives the number of choices and returns an index.
void CharCreatorState::randomize(const std::function<std::size_t(std::size_t)>& pick) {
  for (const auto& [layer, title] : LOOK_ROWS) {
    const std::vector<std::string> c = choices(layer);
    if (c.empty()) continue;
    // An index past the end is cut to the last choice. Going through _set_layer means a body pick
    // may also set the head; a head row that comes later in LOOK_ROWS then overwrites it with its
    // own pick.
    _set_layer(layer, c[std::min(pick(c.size()), c.size() - 1)]);
  }
}

// Drops the edits of the chosen class only; looks stored under other keys stay.
void CharCreatorState::class_default() { look() = engine::jobj(cls(), "look"); }

// Cuts blanks at both ends and keeps those inside: "  Ann Lee " becomes "Ann Lee". Text made of
// blanks alone becomes empty, and the early return keeps npos out of the length sum.
std::string CharCreatorState::trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// Checks the trimmed text byte by byte, so letters outside ASCII are refused: their UTF-8 bytes
// fall in none of the ranges. An empty or blank name passes, because the loop has nothing to
// reject.
bool CharCreatorState::name_ok(std::string_view name) {
  for (const char ch : trimmed(name)) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                    ch == ' ' || ch == '_' || ch == '\'' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

// Counts the keys in ATTRS only; an attribute without an entry in alloc counts as 0.
int CharCreatorState::spent() const {
  int n = 0;
  for (std::string_view a : ATTRS) {
    auto it = alloc.find(std::string(a));
    if (it != alloc.end()) n += it->second;
  }
  return n;
}

int CharCreatorState::points_left() const { return points() - spent(); }

// Sums, over all attributes, the points spent times what one point gives to this stat. With 3
// points in an attribute worth 2 and 1 point in one worth 5, the result is 11. Missing data adds
// 0.
double CharCreatorState::gain(std::string_view gain_key) const {
  const Json& per = engine::jobj(cls(), "per_point");
  double g = 0;
  for (std::string_view a : ATTRS) {
    auto it = alloc.find(std::string(a));
    g += engine::jnum(engine::jobj(per, a), gain_key, 0) * (it == alloc.end() ? 0 : it->second);
  }
  return g;
}

// Counts the speed gained from spent points, not the base speed. A gain of 4 with 0.01 haste per
// speed makes 4 percent.
double CharCreatorState::haste_percent() const { return gain("spd") * haste_per_spd() * 100.0; }

// Joins the gains of one point with spaces, such as "+2 ATK +8 MP" for two entries with those
// labels. A gain without a label shows its raw key, and values that are not numbers are skipped.
std::string CharCreatorState::per_point_text(std::string_view attr) const {
  std::string out;
  const Json& gains = engine::jobj(engine::jobj(cls(), "per_point"), attr);
  for (auto it = gains.begin(); it != gains.end(); ++it) {
    if (!it.value().is_number()) continue;
    if (!out.empty()) out += ' ';
    out += "+" + whole(it.value().get<double>()) + " " + std::string(lookup(GAIN_LABEL, it.key(), it.key()));
  }
  return out;
}

// The answer has a fixed shape: four look layers and all of ATTRS are present, with an empty
// string or 0 where nothing was chosen. The name is trimmed here, since hero_name holds the text
// as typed.
Json CharCreatorState::answer() const {
  Json look_out = Json::object();
  for (const char* layer : {"body", "head", "eyes", "hair"}) look_out[layer] = layer_value(layer);
  Json spent_out = Json::object();
  for (std::string_view a : ATTRS) {
    auto it = alloc.find(std::string(a));
    spent_out[std::string(a)] = it == alloc.end() ? 0 : it->second;
  }
  Json out = Json::object();
  out["class"] = jstr(cls(), "key");
  out["name"] = trimmed(hero_name);
  out["look"] = std::move(look_out);
  out["alloc"] = std::move(spent_out);
  return out;
}

// Turns "iron_sword" into "Iron Sword" and "LONG bow" into "Long Bow". Only ASCII letters change
// case; other bytes pass through, so UTF-8 text stays whole. A digit also counts as the start of a
// word: "2h_axe" gives "2h Axe".
std::string CharCreatorState::title_words(std::string_view ids) {
  std::string out;
  bool start = true;
  for (const char ch : ids) {
    if (ch == '_' || ch == ' ') {
      out += ' ';
      start = true;
      continue;
    }
    char c = ch;
    if (start && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (!start && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out += c;
    start = false;
  }
  return out;
}

std::string CharCreatorState::value_text(std::string_view value) {
  return value.empty() ? std::string("—") : title_words(value);
}

// Takes the user's scale unless the content would not fit at it. For a 1280 by 720 screen, content
// of 1000 by 900 and a user scale of 1, the height decides: min(1, 1.28, 0.8) = 0.8. The size
// check avoids a division by zero, and the clamp comes last, so below 0.4 the content may still
// overflow.
double CharCreatorState::fit_factor(double W, double H, double w, double h, double ui_factor) {
  double k = ui_factor;
  if (w > 0 && h > 0) k = std::min({k, W / w, H / h});
  return std::clamp(k, 0.4, 3.0);
}

// =============================================================================================
// Preview

CreatorPreview::CreatorPreview(Vec2 min_size) : engine::Control("preview") {
  set_custom_minimum_size(min_size);
  // A class card listens for presses over its whole area, so the preview inside it must not take
  // the mouse.
  set_mouse_filter(engine::MouseFilter::ignore);
}

// Each call takes a new number, which lets a slow composition find out that a later look has
// replaced it. The hat is erased from a copy, so the caller's look is unchanged.
void CreatorPreview::set_look(const Json& look) {
  const int seq = ++compositions;
  Json l = look.is_object() ? look : Json::object();
  l.erase("hat");
  engine::spawn(this, _compose(std::move(l), seq));
}

// The look is taken by value because the coroutine may still be waiting after the caller's object
// is gone. Until the new sheet arrives, _draw goes on showing the old one.
engine::Task<void> CreatorPreview::_compose(Json look, int seq) {
  std::shared_ptr<engine::Texture> tex = co_await CharSheet::sheet(std::move(look));
  // A newer look is on its way: this sheet is out of date.
  if (seq != compositions) co_return;
  sheet = std::move(tex);
  queue_redraw();
}

// Moves one place through the four entries of TURN_ORDER and wraps, so a left turn from place 0
// lands on place 3. A dir that is not in the list is treated as place 0. The value stored is the
// sheet row that _draw reads.
void CreatorPreview::turn(int d) {
  const auto at = std::find(TURN_ORDER.begin(), TURN_ORDER.end(), dir);
  const int i = at == TURN_ORDER.end() ? 0 : int(at - TURN_ORDER.begin());
  dir = TURN_ORDER[std::size_t(((i + (d < 0 ? -1 : 1)) % 4 + 4) % 4)];
  queue_redraw();
}

// Column 0 is the standing pose and columns 1 to 8 are the walk cycle. When 10 frames' worth of
// time has passed, 10 mod 8 = 2 gives column 3.
int CreatorPreview::column_at(double t_s, bool walk) {
  if (!walk) return 0;
  return 1 + int(std::fmod(std::floor(t_s * WALK_FPS), 8.0));
}

// Rounds down to half steps, so a ratio of 3.7 draws at 3.5 and the figure stays inside its area.
// Below 0.5 it stops shrinking and may reach over the edges.
float CreatorPreview::scale_for(Vec2 size) {
  const float s = std::min(size.x, size.y) / float(CharSheet::CELL);
  return std::max(0.5f, std::floor(s * 2.0f) / 2.0f);
}

// The first call only starts the timer, so a new preview holds its first facing for a full TURN_S.
// The next deadline counts from now, so after a long pause there is one turn and no burst to catch
// up.
void CreatorPreview::advance(double t_s) {
  if (!auto_turn) return;
  if (_drawn && t_s < _next_turn_s) return;
  if (_drawn) turn(+1);
  _drawn = true;
  _next_turn_s = t_s + TURN_S;
}

void CreatorPreview::_draw(engine::DrawList& list) {
  if (!sheet) return;
  const engine::SceneTree* tree = get_tree();
  const double t = tree ? tree->time_s() : 0.0;
  const Vec2 size = get_size();
  const float s = scale_for(size);
  const float cell = float(CharSheet::CELL) * s;
  const Vec2 at{(size.x - cell) / 2, (size.y - cell) / 2};
  // The shadow under the feet.
  const Vec2 feet{size.x / 2, at.y + cell * float(CharSheet::FEET_Y) / float(CharSheet::CELL)};
  // The shadow is a flat ellipse sized from the drawn cell: a cell of 200 gives radii of 32 and
  // 11.2. It is added to the list before the figure so that the figure covers it.
  const float rx = 0.16f * cell, ry = 0.35f * rx;
  std::array<Vec2, 24> ring;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const float a = float(i) / float(ring.size()) * 2.0f * std::numbers::pi_v<float>;
    ring[i] = {feet.x + rx * std::cos(a), feet.y + ry * std::sin(a)};
  }
  const Color shade{0, 0, 0, 0.35f};
  list.add_polygon(ring, std::span<const Color>(&shade, 1));
  const int col = column_at(t, walking);
  const float c = float(CharSheet::CELL);
  // Cuts one cell from the sheet, with the walk frame as column and the facing as row: frame 3 of
  // row 2 starts at 3 cells across and 2 down.
  list.add_texture_rect(sheet, {at, {cell, cell}}, Color::white(),
                        {{float(col) * c, float(dir) * c}, {c, c}});
}

// =============================================================================================
// The wizard

CharCreator::CharCreator() : engine::Control("CharCreator") {
  // Every live preview is redrawn each frame.
  set_process(true);
  // The generator is static, so it is seeded once and shared by all creators. The check for 0 is
  // needed because n - 1 would wrap to a huge upper bound.
  random_pick = [](std::size_t n) {
    static std::mt19937 rng{std::random_device{}()};
    return n == 0 ? std::size_t(0) : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
}

CharCreator::~CharCreator() = default;

// The frame is built even when the payload has no classes, because the error label is part of it.
// On failure no step is shown, only the message.
CharCreator* CharCreator::setup(const Json& payload) {
  const bool ok = CharCreatorState::setup(payload);
  _build();
  if (ok) {
    _show(0);
  } else {
    _set_error(error_line);
  }
  return this;
}

// _queue_fit does nothing outside the tree, so requests made before this point were dropped; the
// call at the end makes up for them.
void CharCreator::_enter_tree() {
  engine::Control::_enter_tree();
  if (UI* ui = UI::inst()) {
    ui->_watch_scale();
    ui->ui_scale_changed.connect(this, [this] { _queue_fit(); });
  }
  _queue_fit();
}

void CharCreator::_build() {
  // A second setup() keeps the existing frame and its connections; _show then refills the holders.
  if (_layout) return;
  Style::full(this);
  set_theme(Style::theme());
  set_mouse_filter(engine::MouseFilter::stop);
  auto* backdrop = make_child<engine::ColorRect>(BACKDROP, "backdrop");
  Style::full(backdrop);
  backdrop->set_mouse_filter(engine::MouseFilter::ignore);

  auto* margin = make_child<engine::MarginContainer>(28.0f, 18.0f, 28.0f, 18.0f, "layout");
  _layout = margin;
  auto* col = vbox(margin, 12);
  auto* header = hbox(col, 16);
  auto* heading = static_cast<engine::Label*>(header->add_child(Style::heading("Create your hero", 26)));
  heading->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  heading->set_align(engine::TextAlign::left);
  _strip = hbox(header, 4);
  _strip->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  auto* rule = col->make_child<engine::ColorRect>(Style::ACCENT.with_alpha(0.25f), "rule");
  rule->set_custom_minimum_size({0, 1});
  _body = vbox(col, 14);
  _body->set_name("step");
  _body->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  // The label sits outside the three holders that _clear_step empties, so it can be written to at
  // any time after the build.
  _error = add_label(col, "", 14, Style::DANGER);
  _error->set_name("error");
  _error->set_align(engine::TextAlign::right);
  _buttons = hbox(col, 12);
  _buttons->set_name("buttons");

  // A fit depends on two sizes, the screen's and the content's own minimum, so a change in either
  // asks for a new one.
  resized.connect(this, [this] { _queue_fit(); });
  _layout->minimum_size_changed.connect(this, [this] { _queue_fit(); });
  _ready = true;
}

// Filling a step can change the minimum size many times; the flag folds all those requests into
// one fit at the end of the frame.
void CharCreator::_queue_fit() {
  if (_fit_queued) return;
  engine::SceneTree* tree = get_tree();
  // Leaves before the flag is set. Otherwise it would stay true with no callback to clear it, and
  // later requests would be ignored.
  if (!tree) return;
  _fit_queued = true;
  tree->scheduler().end_of_frame(this, [this] {
    // Cleared before fit() runs, so a size change caused by the fit itself can queue another pass.
    _fit_queued = false;
    fit();
  });
}

void CharCreator::fit() {
  if (!_layout) return;
  const Vec2 size = get_size();
  if (size.x <= 0 || size.y <= 0) return;
  const UI* ui = UI::inst();
  const Vec2 want = _layout->get_minimum_size();
  _k = float(fit_factor(size.x, size.y, want.x, want.y, ui ? ui->ui_factor() : 1.0));
  _layout->set_position({0, 0});
  // The layout is sized in unscaled units and then scaled back to fill the screen. At a factor of
  // 0.8, a 1280 by 720 screen gives a layout of 1600 by 900, which draws at 1280 by 720 again.
  _layout->set_size({size.x / _k, size.y / _k});
  _layout->set_scale({_k, _k});
}

void CharCreator::_process(double) {
  const engine::SceneTree* tree = get_tree();
  const double t = tree ? tree->time_s() : 0.0;
  // The list holds weak references, so previews freed with their step drop out here before the
  // loop touches them.
  std::erase_if(_previews, [](const Weak<Control>& w) { return w.expired(); });
  for (const auto& w : _previews) {
    if (auto* p = dynamic_cast<CreatorPreview*>(w.get())) {
      p->advance(t);
      p->queue_redraw();
    }
  }
}

void CharCreator::_set_error(const std::string& text) {
  error_line = text;
  if (_error) _error->set_text(text);
}

// Shares the line with the wizard's own messages, so the next _show wipes it.
void CharCreator::error(const std::string& message) { _set_error(message); }

// Old widgets are hidden at once but only queued for freeing, because _show often runs inside the
// handler of a button or card that sits in these same holders. Destroying it there would pull the
// object out from under its own signal.
void CharCreator::_clear_step() {
  _previews.clear();
  _main_preview = {};
  for (Control* holder :
       {static_cast<Control*>(_strip), static_cast<Control*>(_body), static_cast<Control*>(_buttons)}) {
    if (!holder) continue;
    for (const auto& c : holder->children()) {
      if (auto* ctl = dynamic_cast<Control*>(c.get())) ctl->hide();
      c->queue_free();
    }
  }
}

// Shows the look of the chosen class. The entry in _previews is what gets the new preview animated
// by _process.
CreatorPreview* CharCreator::_preview(Control* parent, Vec2 min, bool walk, bool turns, int facing) {
  auto* p = parent->make_child<CreatorPreview>(min);
  p->walking = walk;
  p->auto_turn = turns;
  p->dir = facing;
  p->set_look(look());
  _previews.emplace_back(p);
  return p;
}

// Rebuilds the step from state, so handlers change the state first and then call this. It also
// clears the error line; a caller that wants to show a message must set it afterwards.
void CharCreator::_show(int s) {
  if (!_ready || class_count() == 0) return;
  step = std::clamp(s, 0, 2);
  cls_i = chosen();
  _set_error("");
  _clear_step();

  for (int i = 0; i < 3; ++i) {
    auto b = Style::button(fmt::format("{}  {}", i + 1, STEP_NAMES[std::size_t(i)]), [this, i] { _show(i); });
    b->set_flat(true);
    b->set_focus_mode(engine::FocusMode::none);
    // The current step is light, steps before it have the normal text colour and later ones are
    // muted. All three stay clickable, so the user can jump to any step.
    const Color c = i == step ? Style::ACCENT_LIGHT : i < step ? Style::TEXT : Style::MUTED;
    for (const char* k : {"font_color", "font_hover_color", "font_pressed_color"})
      b->set_color_override(k, c);
    if (i == step) {
      b->set_frame_override("normal", Style::box(Color::transparent(), Style::ACCENT_LIGHT, 6, 1, 8));
      b->set_frame_override("hover", Style::box(Color::transparent(), Style::ACCENT_LIGHT, 6, 1, 8));
    }
    _strip->add_child(std::move(b));
  }

  if (step == 0) {
    _class_step();
  } else if (step == 1) {
    _look_step();
  } else {
    _attr_step();
  }

  if (step > 0) _buttons->add_child(Style::button("←  Back", [this] { _show(step - 1); }));
  auto* spacer = _buttons->make_child<Control>("spacer");
  spacer->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  if (step < 2) {
    _buttons->add_child(Style::button(
        "Next  →", [this] { _show(step + 1); }, ButtonLook::primary));
  } else {
    auto begin = Style::button(
        "Begin your journey", [this] { finish(); }, ButtonLook::primary);
    begin->set_custom_minimum_size({220, 40});
    _buttons->add_child(std::move(begin));
  }
  // After a choice has been sent, the button row stays at half opacity on every step shown later.
  if (_sent) _buttons->set_modulate(Color{1, 1, 1, 0.5f});
  _queue_fit();
}

void CharCreator::_class_step() {
  const Json& c = cls();
  const std::string key = jstr(c, "key");
  const Color colour = class_color(key);

  auto* row = hbox(_body, 12);
  row->set_alignment(engine::Alignment::center);
  for (int i = 0; i < class_count(); ++i) {
    const Json& entry = classes()[std::size_t(i)];
    const bool on = i == chosen();
    const Color cc = class_color(jstr(entry, "key"));
    auto* p =
        on ? card(row, cc.with_alpha(0.14f), cc, 2, 10) : card(row, Style::PANEL_2, Style::BORDER, 1, 10);
    p->set_name("class_card");
    p->set_custom_minimum_size({150, 0});
    p->set_mouse_filter(engine::MouseFilter::stop);
    p->set_cursor_shape(engine::CursorShape::pointing_hand);
    // Picking a class changes only the index, then redraws step 0. Points already spent and the
    // typed name carry over to the new class.
    p->gui_input.connect(p, [this, i](const engine::InputEvent& e) {
      if (e.type == engine::InputEventType::mouse_button && e.pressed && e.button == engine::MOUSE_LEFT) {
        cls_i = i;
        _show(0);
      }
    });
    auto* v = vbox(p, 4);
    // Lets a press on the card's contents reach the card, where the handler is.
    v->set_mouse_filter(engine::MouseFilter::ignore);
    const std::string k = jstr(entry, "key");
    auto* prev = v->make_child<CreatorPreview>(Vec2{128, 104});
    prev->walking = on;
    // Built by hand instead of through _preview(), which would give every card the look of the
    // chosen class. Reading looks also means that edits from the look step show up on the cards.
    prev->set_look(looks[k]);
    _previews.emplace_back(prev);
    auto* name = add_label(v, jstr(entry, "name"), 16, on ? cc : Style::TEXT);
    name->set_align(engine::TextAlign::center);
    auto* main = add_label(v, "★ " + label_of(jstr(entry, "main")), 12, Style::DIM);
    main->set_align(engine::TextAlign::center);
  }

  auto* details = hbox(_body, 14);
  details->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* left = card(details, Style::PANEL, Style::BORDER);
  auto* big = _preview(left, {220, 220}, true, true);
  _main_preview = Weak<CreatorPreview>(big);

  auto* mid = card(details, Style::PANEL, Style::BORDER);
  mid->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* mv = vbox(mid, 8);
  std::string upper = jstr(c, "name");
  // The character goes in as unsigned because toupper is undefined for negative values, which
  // bytes of UTF-8 text can be where char is signed.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char ch) { return char(std::toupper(ch)); });
  auto* heading = static_cast<engine::Label*>(mv->add_child(Style::heading(upper, 22)));
  heading->set_name("class_name");
  heading->set_align(engine::TextAlign::left);
  heading->set_color_override("font_color", colour);
  auto* desc = add_label(mv, jstr(c, "desc"), 14, Style::TEXT);
  desc->set_wrap(engine::TextWrap::word);
  desc->set_custom_minimum_size({380, 0});
  const std::string main = jstr(c, "main");
  add_label(mv, fmt::format("★ Main stat: {} — {}", label_of(main), lookup(STAT_MAIN_TEXT, main)), 13,
            Style::ACCENT_LIGHT);
  std::vector<std::string> gear;
  for (const Json& g : engine::jarr(c, "gear"))
    if (g.is_string()) gear.push_back(title_words(g.get<std::string>()));
  if (!gear.empty()) {
    std::string text = "Starts with: ";
    for (std::size_t i = 0; i < gear.size(); ++i) text += (i ? ", " : "") + gear[i];
    auto* g = add_label(mv, text, 13, Style::DIM);
    g->set_wrap(engine::TextWrap::word);
  }
  auto* grid = mv->make_child<engine::GridContainer>(2, "stats");
  grid->set_separation(18, 6);
  const Json& base = engine::jobj(c, "base");
  for (const CreatorStat& s : SHOW) {
    auto* cell = hbox(grid, 8);
    auto* l = add_label(cell, std::string(s.label), 12, Style::DIM);
    l->set_custom_minimum_size({34, 0});
    auto* bar = cell->make_child<GradBar>();
    bar->setup(darkened(colour, 0.35f), colour, 10);
    bar->set_custom_minimum_size({150, 10});
    bar->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    const double v = engine::jnum(base, s.key, 0);
    // Bars compare classes with each other: a base of 40 where the best class has 80 is set as 40
    // out of 80. setup() has filled stat_max for every key in SHOW.
    bar->set_values(v, stat_max[std::string(s.key)]);
    auto* n = add_label(cell, whole(v), 12, Style::TEXT_BRIGHT);
    n->set_custom_minimum_size({30, 0});
  }

  auto* right = card(details, Style::PANEL, Style::BORDER);
  right->set_custom_minimum_size({300, 0});
  auto* rv = vbox(right, 8);
  rv->add_child(GameWindow::section("SKILLS"));
  // Scrolling keeps a long skill list from raising the page's minimum height, which would make
  // fit() shrink the whole wizard.
  auto* scroll = rv->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "skills");
  scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  scroll->set_custom_minimum_size({0, 120});
  auto* list = vbox(scroll, 10);
  list->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  for (const Json& sk : engine::jarr(c, "skills")) {
    auto* srow = hbox(list, 10);
    auto* pic = srow->make_child<engine::TextureRect>();
    pic->set_custom_minimum_size({34, 34});
    pic->set_texture(Art::skill(jstr(sk, "name")));
    pic->set_v_size_flags(engine::SIZE_SHRINK_BEGIN);
    auto* sv = vbox(srow, 2);
    sv->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    add_label(sv, jstr(sk, "name"), 14, Style::TEXT_BRIGHT);
    add_label(sv, fmt::format("Lv {} · {} MP", engine::jint(sk, "lvl", 0), engine::jint(sk, "mp", 0)), 11,
              Style::ACCENT_LIGHT);
    auto* d = add_label(sv, jstr(sk, "desc"), 12, Style::DIM);
    d->set_wrap(engine::TextWrap::word);
    d->set_custom_minimum_size({210, 0});
  }
}

void CharCreator::_look_step() {
  auto* row = hbox(_body, 18);
  row->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* left = card(row, Style::PANEL, Style::BORDER);
  auto* lv = vbox(left, 10);
  auto* big = _preview(lv, {330, 330}, true, false);
  _main_preview = Weak<CreatorPreview>(big);
  auto* turns = hbox(lv, 10);
  turns->set_alignment(engine::Alignment::center);
  // The button handlers hold a weak reference, because the preview goes away when the step is
  // rebuilt.
  Weak<CreatorPreview> pw(big);
  turns->add_child(Style::button("⟲", [pw] {
    if (CreatorPreview* p = pw.get()) p->turn(-1);
  }));
  auto walk = Style::button("Walk", {});
  walk->set_toggle_mode(engine::ToggleMode::yes);
  // Starts pressed to match the walking preview created above.
  walk->set_button_pressed(true);
  walk->toggled.connect(big, [pw](bool on) {
    if (CreatorPreview* p = pw.get()) p->walking = on;
  });
  turns->add_child(std::move(walk));
  turns->add_child(Style::button("⟳", [pw] {
    if (CreatorPreview* p = pw.get()) p->turn(+1);
  }));

  auto* right = card(row, Style::PANEL, Style::BORDER, 1, 18);
  right->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* rv = vbox(right, 10);
  rv->add_child(GameWindow::section("NAME"));
  auto* field = rv->make_child<engine::TextField>("name");
  field->set_max_length(name_max());
  field->set_placeholder(jstr(cls(), "name"));
  field->set_text(hero_name);
  field->set_custom_minimum_size({320, 0});
  // Stores the text untrimmed, as typed, so the field shows the same text when the step is
  // rebuilt. A bad character only raises the message here; finish() is what stops the name from
  // being sent.
  field->text_changed.connect(field, [this](const std::string& t) {
    hero_name = t;
    _set_error(name_ok(t) ? "" : NAME_ERROR);
  });

  rv->add_child(GameWindow::section("APPEARANCE"));
  // Four columns make one row per layer, so each pass of the loop must add exactly caption, left
  // arrow, value and right arrow, in that order.
  auto* grid = rv->make_child<engine::GridContainer>(4, "pickers");
  grid->set_separation(10, 8);
  for (const auto& [layer, title] : LOOK_ROWS) {
    if (choices(layer).empty()) continue;
    auto* caption = add_label(grid, std::string(title), 14, Style::DIM);
    caption->set_custom_minimum_size({70, 0});
    caption->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    const std::string lay(layer);
    auto prev = Style::button("◀", {});
    auto next = Style::button("▶", {});
    auto* pb = static_cast<engine::Button*>(grid->add_child(std::move(prev)));
    auto* value = add_label(grid, value_text(layer_value(layer)), 14, Style::TEXT_BRIGHT);
    value->set_name("value_" + lay);
    value->set_align(engine::TextAlign::center);
    value->set_custom_minimum_size({170, 0});
    value->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    auto* nb = static_cast<engine::Button*>(grid->add_child(std::move(next)));
    pb->set_name("prev_" + lay);
    nb->set_name("next_" + lay);
    // Updates the labels and the preview in place rather than calling _show(1), so the preview
    // keeps its facing and walk setting while the user steps through choices. Labels are found by
    // name, "value_" plus the layer, and a layer without a row is skipped.
    auto refresh = [this, grid, pw](const std::string& changed, int dir) {
      arrow(changed, dir);
      // A body can change the face too: every row shows its layer again.
      for (const auto& [l, title] : LOOK_ROWS) {
        if (auto* v = dynamic_cast<engine::Label*>(grid->find_child("value_" + std::string(l))))
          v->set_text(value_text(layer_value(l)));
      }
      if (CreatorPreview* p = pw.get()) p->set_look(look());
    };
    pb->pressed.connect(pb, [refresh, lay] { refresh(lay, -1); });
    nb->pressed.connect(nb, [refresh, lay] { refresh(lay, +1); });
  }
  auto* tools = hbox(rv, 10);
  // Many layers change at once here, so the step is rebuilt; the name field is filled again from
  // hero_name.
  tools->add_child(Style::button("🎲  Randomize", [this] {
    randomize(random_pick);
    _show(1);
  }));
  tools->add_child(Style::button("Class default", [this] {
    class_default();
    _show(1);
  }));
}

void CharCreator::_attr_step() {
  const Json& c = cls();
  const std::string main = jstr(c, "main");
  const Color colour = class_color(jstr(c, "key"));

  auto* row = hbox(_body, 16);
  row->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* left = card(row, Style::PANEL, Style::BORDER);
  auto* lv = vbox(left, 8);
  _main_preview = Weak<CreatorPreview>(_preview(lv, {200, 200}, true, true));
  // With a blank name the class name stands in, for display only; answer() still sends the name as
  // empty.
  const std::string shown = trimmed(hero_name).empty() ? jstr(c, "name") : trimmed(hero_name);
  auto* name = add_label(lv, shown, 20, Style::TEXT_BRIGHT);
  name->set_name("hero_name");
  name->set_align(engine::TextAlign::center);
  add_label(lv, "Level 1 " + jstr(c, "name"), 13, colour)->set_align(engine::TextAlign::center);

  auto* mid = card(row, Style::PANEL, Style::BORDER, 1, 16);
  mid->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* mv = vbox(mid, 10);
  auto* head = hbox(mv, 12);
  head->add_child(GameWindow::section("POINTS TO SPEND"));
  const int left_pts = points_left();
  auto* pts =
      add_label(head, std::to_string(left_pts), 20, left_pts > 0 ? Style::ACCENT_LIGHT : Style::SUCCESS);
  pts->set_name("points_left");
  for (std::string_view attr : ATTRS) {
    const std::string a(attr);
    const bool is_main = a == main;
    auto* p = is_main ? card(mv, Style::ACCENT.with_alpha(0.08f), Style::ACCENT.with_alpha(0.45f), 1, 10)
                      : card(mv, Style::PANEL_2, Style::BORDER, 1, 10);
    p->set_name("attr_" + a);
    auto* r = hbox(p, 10);
    auto* icon =
        add_label(r, std::string(lookup(STAT_ICON, attr)), 22, is_main ? Style::ACCENT_LIGHT : Style::TEXT);
    icon->set_custom_minimum_size({28, 0});
    auto* info = vbox(r, 4);
    info->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    add_label(info, label_of(attr) + (is_main ? "  ★" : ""), 15, Style::TEXT_BRIGHT);
    auto* what = add_label(info,
                           fmt::format("{} per point — {}", per_point_text(attr),
                                       lookup(is_main ? STAT_MAIN_TEXT : STAT_TEXT, attr)),
                           12, Style::DIM);
    what->set_name("per_point_" + a);
    auto* pips = hbox(info, 3);
    const int on = alloc[a];
    // Each row has one pip for every point of the whole budget: with 5 points and 2 spent here, 2
    // are lit and 3 are faint.
    for (int i = 0; i < points(); ++i) {
      auto* pip = pips->make_child<engine::ColorRect>(i < on ? Style::ACCENT : Color{1, 1, 1, 0.08f});
      pip->set_custom_minimum_size({12, 6});
    }
    // Both handlers check the limits against the current state before changing alloc, besides the
    // disabled flag set at build time. The rebuild then brings the pips, totals and the other
    // rows' buttons up to date.
    auto minus = Style::button("−", [this, a] {
      if (alloc[a] > 0) --alloc[a];
      _show(2);
    });
    minus->set_name("minus_" + a);
    minus->set_disabled(on == 0);
    minus->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    r->add_child(std::move(minus));
    auto* n = add_label(r, std::to_string(on), 16, Style::TEXT_BRIGHT);
    n->set_custom_minimum_size({24, 0});
    n->set_align(engine::TextAlign::center);
    n->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    auto plus = Style::button("+", [this, a] {
      if (points_left() > 0) ++alloc[a];
      _show(2);
    });
    plus->set_name("plus_" + a);
    plus->set_disabled(left_pts <= 0);
    plus->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    r->add_child(std::move(plus));
  }
  // The numbers in this sentence are fixed text, while the rows above read theirs from the
  // payload's per_point.
  auto* note =
      add_label(mv,
                "Every class gets +2 ATK from Strength, +2 SPD (faster basic attacks) from Dexterity and +8 "
                "MP from Spirit. The ★ main stat adds its bonus on top.",
                12, Style::DIM);
  note->set_wrap(engine::TextWrap::word);
  note->set_custom_minimum_size({420, 0});

  auto* right = card(row, Style::PANEL, Style::BORDER, 1, 16);
  right->set_custom_minimum_size({230, 0});
  auto* rv = vbox(right, 8);
  rv->add_child(GameWindow::section("YOUR HERO"));
  const Json& base = engine::jobj(c, "base");
  for (const CreatorStat& s : SHOW) {
    auto* line = hbox(rv, 8);
    auto* l = add_label(line, std::string(s.label), 14, Style::DIM);
    l->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    const double g = gain(s.gain);
    const double v = engine::jnum(base, s.key, 0) + g;
    // Shows the total followed by the part that came from points: a base of 12 with a gain of 4
    // reads "16  +4". Without a gain only the base is shown.
    std::string text = whole(v);
    if (g > 0) text += "  +" + whole(g);
    auto* val = add_label(line, text, 14, g > 0 ? Style::SUCCESS : Style::TEXT_BRIGHT);
    val->set_name(std::string("stat_") + std::string(s.key));
  }
  const double haste = haste_percent();
  if (haste > 0) {
    auto* h = add_label(rv, fmt::format("Attacks {}% faster", whole(haste)), 13, Style::SUCCESS);
    h->set_name("haste");
  }
}

void CharCreator::finish() {
  if (!name_ok(hero_name)) {
    // The step must be shown before the message is set, because _show clears the error line.
    _show(1);
    _set_error(NAME_ERROR);
    return;
  }
  // Leftover points don't block the start; they only ask for a confirmation, and _send runs when
  // the user accepts it.
  const int left = points_left();
  if (left > 0) {
    Dialogs::confirm(
        this, fmt::format("You still have {} point{} to spend. Start anyway?", left, left == 1 ? "" : "s"),
        [this] { _send(); }, "Start anyway", Danger::no, {}, "", this);
    return;
  }
  _send();
}

void CharCreator::_send() {
  if (class_count() == 0) return;
  const std::string text = engine::json_dump(answer());
  // Cleared before the choice goes out, so that a message set through error() in response is not
  // wiped.
  _set_error("");
  if (Game* game = Game::inst()) game->send_choice(text);
  _sent = true;
  if (_buttons) _buttons->set_modulate(Color{1, 1, 1, 0.5f});
}

}  // namespace nadrel
