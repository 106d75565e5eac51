/*
 * Shows the party's gear, stats, quick potions, cosmetics and bag, and sends the player's changes
 * to the server. refresh starts _load, which fetches the party and then the bag as seen by the
 * member at idx, stores both and calls _render to rebuild the whole body from the stored records.
 * Gear changes travel through requests, while cosmetics and renames are HTTP posts; after them the
 * window reloads instead of editing its own records. A potion pick is the exception and updates
 * potions in place. The cell and tab pointers last until the next _render.
 */
#include "client/ui/windows/inventory_window.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/grad_bar.h"
#include "client/keys.h"
#include "client/ui/item_cell.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/url.h"
#include "engine/ui/box_container.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <any>
#include <cstdlib>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::Weak;

namespace {

constexpr const char* FALLEN_HEX = "#e05555";

engine::Label* add_label(Control* parent, std::string text, float size, Color col) {
  return static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
}

engine::BoxContainer* box(Control* parent, engine::Orientation o, float sep) {
  auto* b = parent->make_child<engine::BoxContainer>(o);
  b->set_separation(sep);
  return b;
}

engine::PanelContainer* card(Control* parent) {
  auto* p = parent->make_child<engine::PanelContainer>("card");
  p->set_frame_override("panel", Style::box(Style::PANEL_2, Style::BORDER, 10, 1, 12));
  return p;
}

// Does nothing without a UI or with an empty text, so callers need not test for either.
void toast(const std::string& text, std::optional<Color> col = {}) {
  if (UI* ui = UI::inst(); ui && !text.empty()) ui->toast(text, Sticky::no, col);
}

// Changes ASCII letters only. The bytes of a multi-byte UTF-8 character lie outside a to z and
// pass through untouched, so "poison" becomes "POISON" and accented letters stay as they are.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return s;
}

// The bag index of an entry, or -1 when it has none that could name a bag slot.
std::int64_t inv_idx_of(const ItemRecord& it) {
  const Json* v = engine::jfind(it, "inv_idx");
  // A string or a fraction counts as no index. 0 is a real bag slot, which is why failure is
  // reported as -1.
  if (!v || !v->is_number_integer()) return -1;
  const std::int64_t n = v->get<std::int64_t>();
  return n >= 0 ? n : -1;
}

// The pointer form of any_cast gives null for a foreign payload type instead of throwing, so the
// drop targets can refuse other drags with a plain test.
const DragPayload* payload_of(const engine::DragData& d) { return std::any_cast<DragPayload>(&d.payload); }

}  // namespace

InventoryWindow::InventoryWindow() { set_name("InventoryWindow"); }
InventoryWindow::~InventoryWindow() = default;

InventoryWindow* InventoryWindow::setup() {
  build("Inventory", WIDTH_PX, 0, BodyScroll::no);
  if (title_label) title_label->set_align(engine::TextAlign::center, engine::VAlign::center);
  refresh();
  return this;
}

void InventoryWindow::_enter_tree() {
  GameWindow::_enter_tree();
  set_process(true);
  if (Game* g = Game::inst()) {
    _net_conn = g->net_state.connect(this, [this](const std::string& text) {
      // An empty text, or any text while no request is out, is ignored; otherwise the pending
      // request is told that the connection was lost.
      if (text.empty() || !requests.busy()) return;
      requests.lost();
    });
  }
}

void InventoryWindow::_process(double delta_s) {
  GameWindow::_process(delta_s);
  // The pending request gets its sense of time from here, so processing has to stay switched on,
  // as _enter_tree does.
  requests.advance(delta_s);
}

void InventoryWindow::refresh() {
  if (!engine::SceneTree::current()) return;
  // Each refresh makes the loads before it stale. If load 5 for member 0 is still under way when a
  // tab click starts load 6 for member 1, the replies of load 5 find 5 != 6 and are dropped. idx
  // is passed by value, so a load keeps asking about the member it began with.
  engine::spawn(this, _load(++_load_token, idx));
}

engine::Task<void> InventoryWindow::_load(std::uint64_t token, int char_idx) {
  Api* api = Api::inst();
  Game* game = Game::inst();
  if (!api) co_return;
  const std::string sid = engine::percent_encode_form(game ? game->session_id : std::string());
  Weak<InventoryWindow> self(this);
  RequestResult pr = co_await api->get_json("/api/session/party?session_id=" + sid);
  // The weak reference is tested first because is_closing and _load_token are members and must not
  // be read once the window is gone. The same test is needed after every co_await.
  if (!self.get() || is_closing() || token != _load_token) co_return;
  // Without a usable party reply the stored records and the picture on screen stay as they were.
  if (AckedRequest::reply_failed(pr) || !pr.json.is_object() || pr.json.contains("error")) co_return;
  RequestResult er = co_await api->get_json("/api/session/equippable?session_id=" + sid +
                                            "&char_idx=" + std::to_string(char_idx));
  if (!self.get() || is_closing() || token != _load_token) co_return;
  // Nothing is stored until both replies are in. A filter click can run _render between the two
  // requests, and it would otherwise mix the new party with the old bag.
  const Json& list = engine::jarr(pr.json, "party");
  party = list.is_array() ? list : Json::array();
  gold = engine::jint(pr.json, "gold");
  const Json* pots = engine::jfind(pr.json, "potions");
  // A missing entry becomes null, and _build_stats then leaves out the potion card.
  potions = pots ? *pots : Json();
  // A failed bag reply is treated as an empty bag, so the party is still shown with its fresh
  // data.
  const EquippableReply bag = AckedRequest::reply_failed(er) ? EquippableReply{} : EquippableReply::from(er.json);
  items = bag.items;
  other = bag.other;
  mats = bag.mats;
  _render();
}

std::string InventoryWindow::_auto_slot(const PartyMemberRecord& member, std::string_view type) const {
  return PartyGear::auto_slot(member, type);
}

std::string InventoryWindow::_compare(const ItemRecord& item) const { return PartyGear::compare(party, idx, item); }

void InventoryWindow::_equip(const ItemRecord& item) {
  if (idx < 0 || std::size_t(idx) >= party.size()) return;
  // auto_slot picks the slot from the member's gear and the item's type; an empty key means there
  // is nowhere to put the item, and nothing is sent.
  const std::string key = _auto_slot(party[std::size_t(idx)], engine::jstr(item, "item_type"));
  if (!key.empty()) _swap(item, key);
}

// Both a click on a bag item and a drop on a gear slot end here. The server is told the bag index
// and not the item, so an entry without an index cannot be sent.
void InventoryWindow::_swap(const ItemRecord& item, const std::string& slot) {
  const std::int64_t inv = inv_idx_of(item);
  if (busy() || inv < 0 || slot.empty()) return;
  Game* g = Game::inst();
  Json data = {{"session_id", g ? g->session_id : std::string()}, {"char_idx", idx}, {"inv_idx", inv}, {"slot", slot}};
  requests.send("party_swap_gear", data, [this](const Json& r, bool answered) { _answered(r, answered); });
}

void InventoryWindow::_unequip(const std::string& slot) {
  if (busy() || slot.empty()) return;
  Game* g = Game::inst();
  Json data = {{"session_id", g ? g->session_id : std::string()}, {"char_idx", idx}, {"slot", slot}};
  requests.send("party_unequip_gear", data, [this](const Json& r, bool answered) { _answered(r, answered); });
}

// AckedRequest drops answers once this window is gone, so `this` is alive here.
void InventoryWindow::_answered(const Json& reply, bool answered) {
  if (!answered) {
    toast(AckedRequest::NO_ANSWER_TEXT, Style::DANGER);
  } else if (AckedRequest::has_error(reply)) {
    const Json& e = reply["error"];
    toast(e.is_string() ? e.get<std::string>() : std::string("That was refused."));
  }
  // Reloads after success, refusal and silence alike: without an answer the window cannot know
  // whether the change was made, and the server's records settle it.
  if (!is_closing()) refresh();
}

// Returns null for an unknown key and before the first full render. The pointer must not be kept
// across a _render, which replaces every cell.
ItemCell* InventoryWindow::slot_cell(std::string_view key) const {
  for (const auto& [k, c] : _slot_cells) {
    if (k == key) return c;
  }
  return nullptr;
}

void InventoryWindow::_render() {
  if (!body) return;
  clear_body();
  // These lists point into the body that was just emptied, so they are reset before the early
  // return below; an empty party then leaves a blank body and no stale pointers.
  _slot_cells.clear();
  _bag_cells.clear();
  _tabs.clear();
  _grid = nullptr;
  if (!party.is_array() || party.empty()) return;
  // The party may have shrunk since the tab was picked: idx 3 with two members left becomes 1.
  idx = std::clamp(idx, 0, int(party.size()) - 1);
  const PartyMemberRecord& m = party[std::size_t(idx)];

  // Party tabs.
  auto* tab_center = body->make_child<engine::CenterContainer>("party_tabs");
  auto* tabs = box(tab_center, engine::Orientation::horizontal, 8);
  for (std::size_t i = 0; i < party.size(); ++i) {
    const Json& p = party[i];
    const bool alive = engine::jbool(p, "is_alive", true);
    const std::string text = engine::jstr(p, "name") + "  Lv " + std::to_string(engine::jint(p, "level", 1));
    // A tab reloads instead of just redrawing, because the bag reply is made for one char_idx. The
    // previous member stays on screen until the new data arrives.
    auto* b = static_cast<engine::Button*>(tabs->add_child(Style::button(text, [this, i] {
      idx = int(i);
      refresh();
    })));
    // Being fallen wins over being selected, so a dead member's tab keeps the danger colour even
    // when it is the current one.
    b->set_color_override("font_color", !alive ? Style::DANGER : int(i) == idx ? Style::TEXT_BRIGHT : Style::TEXT);
    b->set_button_pressed(int(i) == idx);
    _tabs.push_back(b);
  }

  auto* row = box(body, engine::Orientation::horizontal, 14);
  auto* left = box(row, engine::Orientation::vertical, 10);
  left->set_custom_minimum_size({400, 0});
  _build_equipment(left, m);
  _build_stats(left, m);
  if (idx == 0) _build_cosmetics(left, m);
  auto* right = box(row, engine::Orientation::vertical, 8);
  right->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _build_bag(right);
}

void InventoryWindow::_build_equipment(Control* parent, const PartyMemberRecord& m) {
  auto* eq = card(parent);
  auto* line = box(eq, engine::Orientation::horizontal, 10);
  // Builds four slots starting at from: entries 0 to 3 of SLOTS stand left of the figure and 4 to
  // 7 right of it, so the table needs at least eight. m is captured by reference because the
  // lambda runs only during this call; the handlers inside outlive it and copy key and type.
  auto slot_column = [this, &m](Control* at, std::size_t from) {
    auto* col = box(at, engine::Orientation::vertical, 6);
    for (std::size_t i = from; i < from + 4; ++i) {
      const GearSlot& s = PartyGear::SLOTS[i];
      const std::string key(s.key);
      const std::string type(s.item_type);
      ItemRecord it = PartyGear::slot_item(m, key);
      // Has to be read before the record is moved into the cell below.
      const bool filled = !it.empty();
      auto* holder = col->make_child<engine::Control>("slot_" + key);
      holder->set_custom_minimum_size({float(CELL_PX), float(CELL_PX)});
      holder->set_mouse_filter(engine::MouseFilter::pass);
      auto* cell = static_cast<ItemCell*>(holder->add_child(ItemCell::make(std::move(it), CELL_PX, "slot")));
      Style::full(cell);
      cell->draggable = filled;
      cell->double_click = true;
      if (filled) {
        cell->activated.connect(this, [this, key](ItemCell*) { _unequip(key); });
        cell->alt_activated.connect(this, [this, key](ItemCell*) { _unequip(key); });
      } else {
        // The glyph and caption cover the empty cell, so they ignore the mouse and leave hovering
        // and drops to the cell itself.
        auto* glyph = box(cell, engine::Orientation::vertical, 0);
        glyph->set_mouse_filter(engine::MouseFilter::ignore);
        glyph->set_alignment(engine::Alignment::center);
        auto* g = add_label(glyph, std::string(s.glyph), 20, Color{1, 1, 1, 0.22f});
        g->set_align(engine::TextAlign::center);
        g->set_mouse_filter(engine::MouseFilter::ignore);
        auto* l = add_label(glyph, upper(std::string(s.label)), 8, Style::MUTED);
        l->set_align(engine::TextAlign::center);
        l->set_mouse_filter(engine::MouseFilter::ignore);
      }
      // Takes gear dragged from the bag whose type fits this slot; a drag from another slot has
      // the source "slot" and is refused. The drop names this exact slot, whereas _equip leaves
      // the choice to auto_slot.
      cell->set_drop_target(
          [type](engine::Vec2, const engine::DragData& d) {
            const DragPayload* p = payload_of(d);
            return p && p->item && p->source == "bag" && engine::jstr(*p->item, "item_type") == type;
          },
          [this, key](engine::Vec2, const engine::DragData& d) {
            if (const DragPayload* p = payload_of(d); p && p->item) _swap(*p->item, key);
          });
      _slot_cells.emplace_back(key, cell);
    }
  };
  slot_column(line, 0);

  auto* figure = box(line, engine::Orientation::vertical, 4);
  figure->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* portrait = figure->make_child<engine::TextureRect>(nullptr, "portrait");
  // Twice the 64 by 72 region cut below, so at this size every source pixel becomes an even 2 by 2
  // block under the nearest filter.
  portrait->set_custom_minimum_size({128, 144});
  portrait->set_sizing(engine::TextureSizing::ignore);
  portrait->set_stretch(engine::StretchMode::keep_aspect_centered);
  portrait->set_filter(engine::TextureFilter::nearest);
  if (const Json* look = engine::jfind(m, "look"); look && look->is_object() && engine::SceneTree::current()) {
    constexpr int cell = CharSheet::CELL;
    // Cuts from the first cell of the third row, centred across. The top lies 8 pixels above that
    // of a centred 64 pixel square and the bottom matches it: with a cell of 128 this would be x
    // 32, y 280, ending at 352.
    const engine::Rect2i region{(cell - 64) / 2, 2 * cell + (cell - 64) / 2 - 8, 64, 72};
    // The coroutine receives copies as parameters because the temporary lambda is gone by the time
    // it resumes. A redraw may have removed the portrait meanwhile, hence the weak reference.
    engine::spawn(portrait, [](Weak<engine::TextureRect> at, Json look, engine::Rect2i r) -> engine::Task<void> {
      engine::Future<std::shared_ptr<engine::Texture>> f = CharSheet::portrait(std::move(look), r);
      std::shared_ptr<engine::Texture> tex = co_await f;
      if (engine::TextureRect* t = at.get(); t && tex) t->set_texture(std::move(tex));
    }(Weak<engine::TextureRect>(portrait), *look, region));
  }
  auto* name_row = box(figure, engine::Orientation::horizontal, 6);
  name_row->set_alignment(engine::Alignment::center);
  auto* name = add_label(name_row, engine::jstr(m, "name"), 16, Style::ACCENT_PALE);
  name->set_font(Style::display(16));
  if (idx == 0) {
    auto* pen = static_cast<engine::Button*>(name_row->add_child(Style::button("\u270f", [this] { _rename(); })));
    pen->set_name("rename");
    pen->set_font_size(10);
    pen->set_tooltip_text("Rename");
  }
  std::string lvl = "Level " + std::to_string(engine::jint(m, "level", 1)) + " " + engine::jstr(m, "class");
  auto* lv_row = box(figure, engine::Orientation::horizontal, 0);
  lv_row->set_alignment(engine::Alignment::center);
  add_label(lv_row, lvl, 12, Style::DIM);
  if (!engine::jbool(m, "is_alive", true)) {
    add_label(lv_row, " \u00b7 ", 12, Style::DIM);
    add_label(lv_row, "\u271d Fallen", 12, Color::hex(FALLEN_HEX));
  }
  slot_column(line, 4);
}

void InventoryWindow::_build_stats(Control* parent, const PartyMemberRecord& m) {
  auto* st = card(parent);
  auto* col = box(st, engine::Orientation::vertical, 6);
  struct Bar {
    const char* label;
    const char* v;
    const char* mx;
    Color a, b;
  };
  const Bar bars[] = {
      {"HP", "hp", "max_hp", Color::hex("#2f8f3a"), Color::hex("#5fd06a")},
      {"MP", "mp", "max_mp", Color::hex("#2b5fae"), Color::hex("#5aa2ff")},
      {"EXP", "exp", "exp_next", Style::ACCENT.with_alpha(0.6f), Style::ACCENT_PALE},
  };
  for (const Bar& b : bars) {
    auto* r = box(col, engine::Orientation::horizontal, 8);
    add_label(r, b.label, 11, Style::DIM)->set_custom_minimum_size({34, 0});
    auto* bar = r->make_child<GradBar>();
    bar->setup(b.a, b.b, 7);
    bar->track = Color{1, 1, 1, 0.07f};
    bar->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    bar->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    const std::int64_t v = engine::jint(m, b.v);
    // The bar's maximum is raised to at least 1, while the text below shows the number as sent.
    // With exp 12 and exp_next 0 the bar gets 12 of 1 and the text reads "12 / 0".
    const std::int64_t mx = std::max<std::int64_t>(1, engine::jint(m, b.mx, 1));
    bar->set_values(double(v), double(mx));
    auto* t = add_label(r, std::to_string(v) + " / " + std::to_string(engine::jint(m, b.mx, 1)), 11, Style::TEXT);
    t->set_custom_minimum_size({72, 0});
    t->set_align(engine::TextAlign::right);
  }
  struct Tile {
    const char* label;
    const char* key;
    const char* tip;
  };
  const Tile tiles[] = {{"ATK", "atk", "Attack \u2014 base, then gear bonus"},
                        {"DEF", "defense", "Defense \u2014 base, then gear bonus"},
                        {"SPD", "spd", "Speed \u2014 base, then gear bonus"},
                        {"INT", "intel", "Intellect \u2014 base, then gear bonus"}};
  auto* grid = col->make_child<engine::GridContainer>(4, "stat_tiles");
  grid->set_separation(6, 6);
  const Json& base = engine::jobj(m, "base");
  for (const Tile& t : tiles) {
    auto* tile = grid->make_child<engine::PanelContainer>("tile");
    tile->set_frame_override("panel", Style::box(Style::PANEL_3, Style::BORDER, 6, 1, 6));
    tile->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    tile->set_tooltip_text(t.tip);
    auto* tv = box(tile, engine::Orientation::vertical, 1);
    add_label(tv, t.label, 9, Style::MUTED);
    const std::int64_t total = engine::jint(m, t.key);
    auto* n = add_label(tv, std::to_string(total), 18, Style::TEXT_BRIGHT);
    n->set_font(Style::display(18));
    if (const Json* b = engine::jfind(base, t.key); b && b->is_number()) {
      const std::int64_t bv = b->get<std::int64_t>();
      auto* line = box(tv, engine::Orientation::horizontal, 4);
      add_label(line, std::to_string(bv), 10, Style::DIM);
      const std::int64_t gear = total - bv;
      if (gear > 0) add_label(line, "+" + std::to_string(gear), 10, Color::hex("#6ee07a"));
      // The value is negated because the minus sign is already in the text; to_string would add a
      // second one.
      if (gear < 0) add_label(line, "\u2212" + std::to_string(-gear), 10, Color::hex("#ff7b7b"));
    }
  }
  // Returns the inner row that takes the labels, not the framed panel around it. That is why the
  // skill tooltip below is set on the parent.
  auto chip = [](Control* at, Color border) {
    auto* c = at->make_child<engine::PanelContainer>("chip");
    c->set_frame_override("panel", Style::box(Style::PANEL_3, border, 8, 1, 4));
    return box(c, engine::Orientation::horizontal, 4);
  };
  const Json& skills = engine::jarr(m, "skills");
  if (skills.is_array() && !skills.empty()) {
    auto* flow = col->make_child<engine::FlowContainer>("skills");
    flow->set_separation(4, 4);
    for (const Json& sk : skills) {
      auto* c = chip(flow, Style::BORDER);
      static_cast<Control*>(c->get_parent())->set_tooltip_text(engine::jstr(sk, "desc"));
      add_label(c, engine::jstr(sk, "name"), 10, Style::TEXT);
      add_label(c, std::to_string(engine::jint(sk, "mp")) + " MP", 10, Color::hex("#6aa8ff"));
    }
  }
  const Json& statuses = engine::jarr(m, "statuses");
  if (statuses.is_array() && !statuses.empty()) {
    auto* flow = col->make_child<engine::FlowContainer>("statuses");
    flow->set_separation(4, 4);
    for (const Json& st_text : statuses) {
      if (!st_text.is_string()) continue;
      add_label(chip(flow, Style::DANGER), upper(st_text.get<std::string>()), 10, Color::hex("#ff9a9a"));
    }
  }
  if (potions.is_object()) _build_potions(parent);
}

void InventoryWindow::_build_potions(Control* parent) {
  auto* pc = card(parent);
  auto* col = box(pc, engine::Orientation::vertical, 6);
  add_label(col, "QUICK POTIONS", 11, Style::ACCENT);
  const Json& options = engine::jobj(potions, "options");
  const Json* pick_rec = engine::jfind(potions, "pick");
  const Json pick = pick_rec && pick_rec->is_object() ? *pick_rec : Json::object();
  struct Row {
    const char* slot;
    const char* label;
    const char* action;
  };
  for (const Row& r : {Row{"hp", "HP potion", "hp_potion"}, Row{"mp", "MP potion", "mp_potion"}}) {
    auto* line = box(col, engine::Orientation::horizontal, 8);
    auto* cap = line->make_child<engine::PanelContainer>("key_cap");
    cap->set_frame_override("panel", Style::box(Style::PANEL_3, Style::BORDER, 4, 1, 3));
    add_label(cap, Keys::label(r.action), 10, Style::TEXT_BRIGHT);
    add_label(line, r.label, 12, Style::TEXT)->set_custom_minimum_size({80, 0});
    auto* list = line->make_child<engine::DropDown>(std::string("pick_") + r.slot);
    list->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    list->add_item("Auto \u2014 first in your bag");
    const Json* cur = engine::jfind(pick, r.slot);
    const std::string chosen = cur && cur->is_string() ? cur->get<std::string>() : std::string();
    // Entry 0 is "Auto", so 0 also serves as "no match found" in the loop below.
    int selected = 0;
    for (const Json& o : engine::jarr(options, r.slot)) {
      const std::string n = engine::jstr(o, "name");
      // The bare name is stored as the key next to the text with the count, so the handler can
      // send the name without taking the text apart.
      const int at = list->add_item(n + " \u00d7" + std::to_string(engine::jint(o, "count")), n);
      if (!chosen.empty() && n == chosen) selected = at;
    }
    // A chosen potion that has run out is added back so the list still shows the real setting.
    // With "Elixir" chosen and just "Tonic" in the bag, the entries are Auto 0, Tonic 1 and
    // "Elixir (none left)" 2, which is selected.
    if (!chosen.empty() && selected == 0) selected = list->add_item(chosen + " (none left)", chosen);
    list->select(selected);
    // Connected after select, so showing the current pick cannot send it back to the server.
    // "Auto" is sent as null.
    list->item_selected.connect(this, [this, list, slot = std::string(r.slot)](int i) {
      _pick_potion(slot, i <= 0 ? Json(nullptr) : Json(list->item_key(i)));
    });
  }
}

// Uses its own acknowledgement instead of requests.send, so it neither waits for a pending gear
// change nor reloads the window.
void InventoryWindow::_pick_potion(const std::string& slot, const Json& name) {
  Json data = {{"slot", slot}, {"name", name}};
  Weak<InventoryWindow> self(this);
  SocketIO::AckFn ack = [self, slot, name](const Json& reply) {
    InventoryWindow* w = self.get();
    if (!w || w->is_closing()) return;
    if (reply.is_object() && engine::jbool(reply, "ok") && !AckedRequest::has_error(reply)) {
      if (!w->potions.is_object()) w->potions = Json::object();
      // Stored without a redraw, since the list already shows the new choice; a later _render,
      // such as on a filter click, reads it from here.
      w->potions["pick"] = engine::jobj(reply, "pick");
      toast(std::string(slot == "hp" ? "HP" : "MP") + " potion key: " +
            (name.is_string() ? name.get<std::string>() : std::string("auto")));
      return;
    }
    const std::string err = engine::jstr(reply, "error");
    toast(err.empty() ? PICK_REFUSED_TEXT : err);
    // potions still holds the earlier pick, so redrawing puts the list back to it.
    w->_render();
  };
  if (requests.sender) {
    requests.sender("set_quick_potion", data, std::move(ack));
  } else if (Game* g = Game::inst()) {
    g->emit("set_quick_potion", data, std::move(ack));
  }
}

void InventoryWindow::_build_cosmetics(Control* parent, const PartyMemberRecord& m) {
  auto* cc = card(parent);
  auto* col = box(cc, engine::Orientation::vertical, 6);
  add_label(col, "COSMETICS", 11, Style::ACCENT);
  struct Row {
    const char* slot;
    const char* label;
    const char* key;
  };
  for (const Row& r : {Row{"wings", "Wings", "cosmetic_wings"}, Row{"aura", "Glow", "cosmetic_aura"}}) {
    auto* line = box(col, engine::Orientation::horizontal, 8);
    const std::string worn = engine::jstr(m, r.key);
    // The member record holds just the name of a worn cosmetic, so a small item record is made up
    // for the cell to draw. An empty name gives an empty cell.
    ItemRecord it = worn.empty() ? ItemRecord::object()
                                 : ItemRecord{{"name", worn}, {"tier", "epic"}, {"item_type", "cosmetic"}};
    auto* cell = static_cast<ItemCell*>(line->add_child(ItemCell::make(std::move(it), 40, "cosmetic")));
    cell->draggable = false;
    auto* text = add_label(line, std::string(r.label) + ": " + (worn.empty() ? std::string("\u2014") : worn), 12,
                           Style::MUTED);
    text->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    text->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    if (!worn.empty()) {
      auto* off = static_cast<engine::Button*>(line->add_child(
          Style::button("Take off", [this, slot = std::string(r.slot)] { _cosmetic(Json{{"slot", slot}}); })));
      off->set_name(std::string("take_off_") + r.slot);
      off->set_font_size(11);
    }
  }
}

void InventoryWindow::_wear(const std::string& cosmetic) {
  // Cosmetics belong to the member at index 0, the same rule by which _render shows the cosmetics
  // card.
  if (idx != 0) {
    toast(HERO_ONLY_TEXT);
    return;
  }
  _cosmetic(Json{{"item", cosmetic}});
}

// The request takes two forms: {"item": name} puts a cosmetic on and {"slot": slot} takes one off.
// The session id is added in _post_cosmetic.
void InventoryWindow::_cosmetic(Json request) {
  if (busy() || !engine::SceneTree::current()) return;
  // Raised before the coroutine starts. Every way out of _post_cosmetic that still has a window
  // must lower it again, or it would stay set.
  _cosmetic_busy = true;
  engine::spawn(this, _post_cosmetic(std::move(request)));
}

engine::Task<void> InventoryWindow::_post_cosmetic(Json request) {
  Api* api = Api::inst();
  if (!api) {
    _cosmetic_busy = false;
    co_return;
  }
  Game* g = Game::inst();
  request["session_id"] = g ? g->session_id : std::string();
  Weak<InventoryWindow> self(this);
  RequestResult r = co_await api->post_json("/api/session/cosmetic", std::move(request));
  // From here on the code goes through w, because the window may have been freed during the wait.
  InventoryWindow* w = self.get();
  if (!w) co_return;
  w->_cosmetic_busy = false;
  if (r.json.is_object() && AckedRequest::has_error(r.json)) {
    const Json& e = r.json["error"];
    toast(e.is_string() ? e.get<std::string>() : std::string("That was refused."));
  }
  if (!w->is_closing()) w->refresh();
}

void InventoryWindow::_rename() {
  UI* ui = UI::inst();
  if (!ui || idx < 0 || std::size_t(idx) >= party.size()) return;
  Weak<InventoryWindow> self(this);
  // Fixed when the prompt opens, so the name goes to the member it was opened for even if idx
  // changes before the player confirms.
  const int char_idx = idx;
  ui->prompt(
      "RENAME", "New name (up to 20 letters, numbers, spaces, ' _ -):",
      [self, char_idx](const std::string& text) {
        InventoryWindow* w = self.get();
        if (!w || w->is_closing()) return;
        // Trims the ends and sends nothing for a blank name. For "  Ann " first is 2 and last is
        // 4, so substr(2, 3) gives "Ann".
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return;
        const auto last = text.find_last_not_of(" \t\r\n");
        engine::spawn(w, w->_post_rename(char_idx, text.substr(first, last - first + 1)));
      },
      "Name", engine::Secret::no, RENAME_MAX, engine::jstr(party[std::size_t(idx)], "name"), this);
}

engine::Task<void> InventoryWindow::_post_rename(int char_idx, std::string name) {
  Api* api = Api::inst();
  if (!api) co_return;
  Game* g = Game::inst();
  Json body = {{"session_id", g ? g->session_id : std::string()}, {"char_idx", char_idx}, {"name", name}};
  Weak<InventoryWindow> self(this);
  RequestResult r = co_await api->post_json("/api/session/rename-char", std::move(body));
  InventoryWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  // Success needs a good transport, an "ok" flag and no error. Anything else shows the server's
  // text, or RENAME_FAILED_TEXT when there is none, and leaves the window as it is.
  if (r.ok && r.json.is_object() && engine::jbool(r.json, "ok") && !AckedRequest::has_error(r.json)) {
    w->refresh();
    co_return;
  }
  const std::string err = engine::jstr(r.json, "error");
  toast(err.empty() ? RENAME_FAILED_TEXT : err);
}

void InventoryWindow::_build_bag(Control* parent) {
  auto* head = box(parent, engine::Orientation::horizontal, 10);
  auto* title = add_label(head, "BAG", 14, Style::ACCENT_LIGHT);
  title->set_font(Style::display(14));
  title->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  add_label(head, WorldHud::_thousands(gold) + "g", 14, Style::ACCENT_WARM);

  auto* pills = parent->make_child<engine::FlowContainer>("filters");
  pills->set_separation(6, 6);
  for (const auto& [key, label] : PartyGear::FILTERS) {
    // Stays 0 for "all", whose pill shows no number; a filter with nothing in it shows its plain
    // label too.
    std::size_t count = 0;
    if (key == "other") count = other.size();
    else if (key == "mats") count = mats.size();
    else if (key != "all")
      count = std::size_t(std::count_if(items.begin(), items.end(),
                                        [k = key](const ItemRecord& it) { return engine::jstr(it, "item_type") == k; }));
    std::string text(label);
    if (key != "all" && count > 0) text += " " + std::to_string(count);
    auto* b = static_cast<engine::Button*>(pills->add_child(Style::button(text, [this, k = std::string(key)] {
      // Filtering works on records already loaded, so it redraws without asking the server.
      filter = k;
      _render();
    })));
    b->set_font_size(11);
    b->set_toggle_mode(engine::ToggleMode::yes);
    b->set_button_pressed(filter == key);
  }

  auto* scroll = parent->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "bag_scroll");
  scroll->set_custom_minimum_size({0, GRID_MIN_H_PX});
  scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* grid = scroll->make_child<engine::GridContainer>(GRID_COLUMNS, "bag_grid");
  grid->set_separation(GRID_GAP_PX, GRID_GAP_PX);
  _grid = grid;
  // Accepts worn gear dragged out of a slot and takes it off. The slot's name comes from the
  // dragged item's own "slot" field, and _unequip ignores an empty one. The target is set on the
  // scroll area and on each cell, since the cells lie on top of it.
  auto drop_here = [this](Control* c) {
    c->set_drop_target(
        [](engine::Vec2, const engine::DragData& d) {
          const DragPayload* p = payload_of(d);
          return p && p->item && p->source == "slot";
        },
        [this](engine::Vec2, const engine::DragData& d) {
          if (const DragPayload* p = payload_of(d); p && p->item) _unequip(engine::jstr(*p->item, "slot"));
        });
  };
  drop_here(scroll);
  const bool hero = idx == 0;
  int shown = 0;
  // Every cell goes through here, fillers included, so _bag_cells and shown stay in step.
  auto add_cell = [&](ItemRecord it, const char* source) {
    auto* c = static_cast<ItemCell*>(grid->add_child(ItemCell::make(std::move(it), CELL_PX, source)));
    c->double_click = true;
    drop_here(c);
    _bag_cells.push_back(c);
    ++shown;
    return c;
  };
  // "other" and "mats" name whole lists and not item types, so gear is left out for them.
  if (filter != "other" && filter != "mats") {
    for (const ItemRecord& it : items) {
      if (filter != "all" && engine::jstr(it, "item_type") != filter) continue;
      ItemCell* c = add_cell(it, "bag");
      c->extra_tip = _compare(it);
      if (inv_idx_of(it) < 0) {
        c->draggable = false;  // no bag index to name: shown, but sends nothing
        continue;
      }
      // The handlers read the item from the cell when clicked; a reference to it would dangle once
      // a reload replaces items.
      c->activated.connect(this, [this](ItemCell* cell) { _equip(*cell->item); });
      c->alt_activated.connect(this, [this](ItemCell* cell) { _equip(*cell->item); });
    }
  }
  if (filter == "all" || filter == "other") {
    for (const ItemRecord& it : other) {
      ItemCell* c = add_cell(it, "bag_other");
      c->draggable = false;
      if (engine::jstr(it, "item_type") == "cosmetic") {
        c->extra_tip = hero ? "\nDouble-click to wear it" : "\nOnly your hero can wear it";
        auto wear = [this](ItemCell* cell) { _wear(engine::jstr(*cell->item, "name")); };
        c->activated.connect(this, wear);
        c->alt_activated.connect(this, wear);
      }
    }
  }
  if (filter == "all" || filter == "mats") {
    // Iterates by value because the record is completed and then moved into the cell; mats itself
    // stays unchanged.
    for (ItemRecord it : mats) {
      if (!engine::jfind(it, "quantity")) it["quantity"] = 0;
      ItemCell* c = add_cell(std::move(it), "bag_mats");
      c->draggable = false;
    }
  }
  // Pads the grid with dimmed empty cells up to MIN_CELLS, with add_cell raising shown each time
  // round. The fillers accept drops from gear slots like the others, and they also sit in
  // _bag_cells, so an entry there may hold an empty record.
  while (shown < MIN_CELLS) {
    ItemCell* c = add_cell(ItemRecord::object(), "bag");
    c->draggable = false;
    c->set_modulate(Color{1, 1, 1, 0.45f});
  }

  auto* hint = add_label(parent, filter == "mats" ? MATS_HINT_TEXT : HINT_TEXT, 11, Style::MUTED);
  hint->set_wrap(engine::TextWrap::word);
  hint->set_align(engine::TextAlign::center);
}

}  // namespace nadrel
