/*
 * Draws a station's crafting window from one reply, `d`, and sends craft requests for the recipe
 * selected in it. setup() stores the reply and builds the frame once; after that each change
 * rebuilds the affected columns from `d`. Tab, search, filter and selection changes go through
 * _list(), which settles `sel` and ends in _detail(), while a quantity change redraws the detail
 * alone. craft() checks the choice, asks first for costly forge items and hands over to _send(),
 * whose answer may replace `d` and then redraws everything. `requests` holds the busy state that
 * keeps a second craft from starting while one is pending.
 */
#include "client/ui/windows/craft_window.h"

#include "client/game.h"
#include "client/keys.h"
#include "client/settings.h"
#include "client/ui/chat_dock.h"
#include "client/ui/item_cell.h"
#include "client/ui/items.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/window_parts.h"
#include "client/ui/windows/prop_picture.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_field.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace nadrel {

using engine::Control;
using engine::Json;
using engine::Weak;

namespace {

using parts::add_label;
using parts::trimmed;
using parts::add_button;

// The parent owns the new box; the returned pointer is good only until that parent clears its
// children, which the list, detail and pouch columns do on each redraw.
engine::BoxContainer* box(Control* parent, engine::Orientation o, float sep, std::string name = {}) {
  auto* b = parent->make_child<engine::BoxContainer>(o, std::move(name));
  b->set_separation(sep);
  return b;
}

constexpr engine::Color LIGHT_BLUE = engine::Color::from_rgba8(0x8c, 0xc8, 0xff, 255);

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of UTF-8 text can be where char is signed.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// Selection compares ids in this text form throughout, while _send() passes on the id in the JSON
// type it came with.
std::string id_of(const CraftRecipe& r) { return AckedRequest::id_text(r, "id"); }

// The result refers to data looked up in `d`, so it must not be kept across a replacement of `d`.
const Json& matinfo_of(const Json& d, const std::string& name) {
  return engine::jobj(engine::jobj(d, "matinfo"), name);
}

// "all" passes everything and "acc" gathers three jewellery types; any other tab key is itself an
// item_type and must match exactly.
bool in_tab(const CraftRecipe& r, std::string_view tab) {
  if (tab == "all") return true;
  const std::string t = engine::jstr(r, "item_type");
  if (tab == "acc") return t == "ring" || t == "bracelet" || t == "amulet";
  return t == tab;
}

// A cell for a material of the pouch or of a recipe row.
ItemRecord material_record(const Json& d, const std::string& name, std::int64_t quantity) {
  // A material without info still gets a usable record: its tier reads as 1, which mat_tier()
  // turns into "common".
  const Json& info = matinfo_of(d, name);
  ItemRecord r{{"name", name},
               {"item_type", "material"},
               {"tier", CraftWindow::mat_tier(engine::jint(info, "tier", 1))},
               {"description", engine::jstr(info, "desc") + "\n" + engine::jstr(info, "src")}};
  // Zero leaves the field out. Recipe rows pass 0 because they print "held / needed" beside the
  // cell; the pouch passes the held amount.
  if (quantity > 0) r["quantity"] = quantity;
  return r;
}

}  // namespace

// ---- rules ----

std::vector<CraftWindow::Tab> CraftWindow::tabs_of(std::string_view station) {
  // A station other than alchemy or workshop, including an absent one, gets the forge tabs.
  if (station == "alchemy") return {ALCHEMY_TABS.begin(), ALCHEMY_TABS.end()};
  if (station == "workshop") return {WORKSHOP_TABS.begin(), WORKSHOP_TABS.end()};
  return {FORGE_TABS.begin(), FORGE_TABS.end()};
}

// Sort rank, lowest first: legendary comes before epic here, the same order mat_tier() gives to 3
// and 4. Common and unknown tiers share rank 0.
int CraftWindow::tier_rank(std::string_view tier) {
  if (tier == "uncommon") return 1;
  if (tier == "legendary") return 2;
  if (tier == "epic") return 3;
  if (tier == "mythic") return 4;
  return 0;
}

// Turns a material's numeric tier into the tier name used for its colour. Numbers outside 2 to 4,
// such as 1, 0 or 7, give "common".
std::string CraftWindow::mat_tier(std::int64_t n) {
  switch (n) {
    case 2:
      return "uncommon";
    case 3:
      return "legendary";
    case 4:
      return "epic";
    default:
      return "common";
  }
}

// Filters the recipes of `d` by tab, by craftability and by search text, then sorts copies of
// those left. The copies stay valid when `d` is replaced.
std::vector<CraftRecipe> CraftWindow::recipe_set(const Json& d, std::string_view tab, bool only,
                                                 std::string_view search) {
  std::vector<CraftRecipe> out;
  // Trimming comes before the empty test, so a search of blanks only filters nothing.
  const std::string needle = lower(trimmed(std::string(search)));
  for (const Json& r : engine::jarr(d, "recipes")) {
    if (!r.is_object() || !in_tab(r, tab)) continue;
    if (only && engine::jint(r, "max") <= 0) continue;
    if (!needle.empty()) {
      // Material names count as hits too: "iron" finds a recipe that needs "Iron Ore" even when
      // the item's own name lacks the word.
      bool hit = lower(engine::jstr(r, "item")).find(needle) != std::string::npos;
      for (const auto& [name, _] : engine::jobj(r, "mats").items())
        hit = hit || lower(name).find(needle) != std::string::npos;
      if (!hit) continue;
    }
    out.push_back(r);
  }
  // Orders by tier, then item type, then name; full ties keep the reply's order. Having tiers
  // first lets _list() put a heading wherever the tier changes.
  std::stable_sort(out.begin(), out.end(), [](const CraftRecipe& a, const CraftRecipe& b) {
    const int ra = tier_rank(engine::jstr(a, "tier")), rb = tier_rank(engine::jstr(b, "tier"));
    if (ra != rb) return ra < rb;
    const std::string ta = engine::jstr(a, "item_type"), tb = engine::jstr(b, "item_type");
    if (ta != tb) return ta < tb;
    return engine::jstr(a, "item") < engine::jstr(b, "item");
  });
  return out;
}

// Picks the id to show after a redraw. With recipes A (max 0) and B (max 2) in the set and no
// earlier choice it returns B; if B also had max 0 it would return A, and an empty set gives an
// empty id.
std::string CraftWindow::keep_selection(const Json& d, const std::vector<CraftRecipe>& set,
                                        const std::string& sel) {
  // The old choice is looked up in the whole reply, not in the filtered set, so switching tabs or
  // typing a search does not change the recipe in the detail column.
  if (!sel.empty())
    for (const Json& r : engine::jarr(d, "recipes"))
      if (r.is_object() && id_of(r) == sel) return sel;
  for (const CraftRecipe& r : set)
    if (engine::jint(r, "max") > 0) return id_of(r);
  return set.empty() ? std::string() : id_of(set.front());
}

// Upper limit for the quantity buttons, kept within 1 to QTY_MAX. A recipe with max 0 still yields
// 1, so the count never shows 0; the Craft button checks the real max separately.
std::int64_t CraftWindow::max_qty(const CraftRecipe& r) {
  return std::max<std::int64_t>(1, std::min<std::int64_t>(QTY_MAX, engine::jint(r, "max", 1)));
}

// An empty result means no question is needed, and craft() then sends at once. Only legendary and
// epic recipes at the forge are asked about.
std::string CraftWindow::confirm_text(std::string_view station, const CraftRecipe& r, std::int64_t q) {
  const std::string tier = engine::jstr(r, "tier");
  if (station != "forge" || (tier != "legendary" && tier != "epic")) return {};
  std::string mats;
  for (const auto& [name, need] : engine::jobj(r, "mats").items()) {
    if (!mats.empty()) mats += ", ";
    // Amounts are for the whole batch: a need of 3 with q = 2 reads as 6. A need that is not a
    // number counts as 0.
    mats += std::to_string((need.is_number() ? need.get<std::int64_t>() : 0) * q) + " " + name;
  }
  return "Craft " + engine::jstr(r, "item") + (q > 1 ? " \u00d7" + std::to_string(q) : std::string()) +
         "? This uses " + mats + " and " + WorldHud::_thousands(engine::jint(r, "gold") * q) + " g.";
}

std::string CraftWindow::activity_line(const Json& reply) {
  const std::int64_t made = engine::jint(reply, "made", 1);
  // The item name is escaped because the line is markup; a bracket in the name would otherwise be
  // read as a tag.
  return "\u2692 Crafted [b]" + engine::rich_escape(engine::jstr(reply, "item")) + "[/b]" +
         (made > 1 ? " \u00d7" + std::to_string(made) : std::string());
}

// ---- window ----

CraftWindow::CraftWindow() { set_name("CraftWindow"); }
CraftWindow::~CraftWindow() = default;

// Call once before the other methods are of use: the columns, tabs and footer they draw into are
// created here. Data that is not an object becomes an empty one, so later lookups fall back to
// their defaults.
CraftWindow* CraftWindow::setup(const Json& data) {
  d = data.is_object() ? data : Json::object();
  build(engine::jstr(d, "title", "Crafting"), WIDTH_PX, HEIGHT_PX, BodyScroll::no);
  if (const Settings* s = Settings::inst()) only = s->get_bool("craft_only");

  auto* columns = box(body, engine::Orientation::horizontal, 14, "columns");
  columns->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  // A width of 0 marks the column that takes the space left over; the detail column uses it
  // between the fixed 300 and 280 wide ones.
  auto column = [&](float width, const char* name) {
    auto* sc = columns->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, name);
    sc->set_v_size_flags(engine::SIZE_EXPAND_FILL);
    sc->set_custom_minimum_size({width, HEIGHT_PX - CHROME_PX - 40});
    if (width <= 0) sc->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    auto* inner = box(sc, engine::Orientation::vertical, 6);
    inner->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    return inner;
  };
  _list_box = column(300, "recipes");
  _detail_box = column(0, "detail");
  _pouch_box = column(280, "pouch");

  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _only = foot->make_child<engine::CheckBox>("Only what I can craft", engine::CheckLook::box, "only");
  // Set before the signal is connected, so restoring the saved choice does not run set_only() and
  // write the setting back.
  _only->set_checked(only);
  _only->toggled.connect(this, [this](bool on) { set_only(on); });
  _search = foot->make_child<engine::TextField>("search");
  _search->set_placeholder("Search\u2026");
  _search->set_custom_minimum_size({220, 0});
  _search->text_changed.connect(this, [this](const std::string& t) {
    search = t;
    _list();
  });
  // Clearing goes through the field, so text_changed updates `search` and the list just as typing
  // does.
  add_button(foot, "\u2715", [this] {
    if (_search) _search->set_text("");
  })->set_name("clear");
  auto* spacer = foot->make_child<Control>();
  spacer->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _gold = add_label(foot, "", 14, Style::ACCENT_WARM);
  _gold->set_name("gold");
  _gold->set_v_size_flags(engine::SIZE_SHRINK_CENTER);

  _tabs = tabs_of(engine::jstr(d, "station"));
  tab_row->show();
  // Buttons are added in the order of `_tabs`, so one index serves both vectors; _restyle_tabs()
  // relies on this when it compares the index with `tab`.
  for (std::size_t i = 0; i < _tabs.size(); ++i) {
    auto* b = tab_row->make_child<engine::Button>(upper(std::string(_tabs[i].second)));
    b->set_focus_mode(engine::FocusMode::none);
    b->set_font_size(13);
    const int index = int(i);
    b->pressed.connect(this, [this, index] { set_tab(index); });
    _tab_buttons.push_back(b);
  }
  _restyle_tabs();
  // Comes last because it fills the columns and the gold label and reads `_tabs` for the current
  // filter.
  _redraw();
  return this;
}

void CraftWindow::_enter_tree() {
  GameWindow::_enter_tree();
  set_process(true);
  if (Game* g = Game::inst()) {
    // Non-empty state text is taken as trouble with the connection. A craft still waiting is then
    // reported as lost instead of leaving the window busy.
    _net_conn = g->net_state.connect(this, [this](const std::string& text) {
      if (!text.empty() && requests.busy()) requests.lost();
    });
  }
}

void CraftWindow::_process(double delta_s) {
  GameWindow::_process(delta_s);
  // Hands the frame time to the pending request; set_process(true) in _enter_tree() is what asks
  // for these calls.
  requests.advance(delta_s);
}

// An index outside the tabs falls back to "all", which also covers a call made before the tabs
// exist.
std::string CraftWindow::_tab_key() const {
  return tab >= 0 && std::size_t(tab) < _tabs.size() ? std::string(_tabs[std::size_t(tab)].first)
                                                     : std::string("all");
}

void CraftWindow::_restyle_tabs() {
  for (std::size_t k = 0; k < _tab_buttons.size(); ++k) {
    engine::Button* b = _tab_buttons[k];
    const bool on = int(k) == tab;
    b->set_frame_override("normal", _tab_box(on));
    b->set_frame_override("pressed", _tab_box(true));
    b->set_frame_override("hover", _tab_box(on, true));
    b->set_color_override("font_color", on ? Style::ACCENT_WARM : Style::DIM);
    b->set_color_override("font_hover_color", on ? Style::ACCENT_WARM : Style::TEXT);
  }
}

void CraftWindow::set_tab(int i) {
  tab = i;
  _restyle_tabs();
  _list();
}

// Reached from the check box and from code alike, so it brings filter, box and saved setting into
// step before the list is rebuilt.
void CraftWindow::set_only(bool on) {
  only = on;
  // The comparison ends the round trip: when the box itself started the change, it already holds
  // the new value and is left alone.
  if (_only && _only->is_checked() != on) _only->set_checked(on);
  if (Settings* s = Settings::inst()) s->set_value("craft_only", on);
  _list();
}

void CraftWindow::set_search(const std::string& text) {
  if (_search) {
    _search->set_text(text);  // redraws through text_changed
  } else {
    search = text;
  }
}

// A new choice starts again at quantity 1 and drops the last craft's message, which belonged to
// the previous recipe.
void CraftWindow::select(const std::string& id) {
  sel = id;
  qty = 1;
  msg.reset();
  _list();
}

// Stores the value unchecked; the minus, plus and Max buttons clamp it before calling.
void CraftWindow::set_qty(std::int64_t q) {
  qty = q;
  _detail();
}

void CraftWindow::_redraw() {
  _gold_line();
  _list();
  _pouch();
}

void CraftWindow::_gold_line() {
  if (!_gold) return;
  std::string text = WorldHud::_thousands(engine::jint(d, "gold")) + " g";
  // `bag` is a pair read by position and shown as first / second, so [12, 40] appears as "Bag 12 /
  // 40". Without an array that part is left out.
  if (const Json* bag = engine::jfind(d, "bag"); bag && bag->is_array())
    text += "   \u00b7   Bag " + std::to_string(engine::jint(*bag, 0)) + " / " +
            std::to_string(engine::jint(*bag, 1));
  _gold->set_text(text);
}

// Rebuilds the recipe column, settles the selection and then redraws the detail, so callers need
// not call _detail() themselves.
void CraftWindow::_list() {
  if (!_list_box) return;
  _list_box->clear_children();
  _recipe_buttons.clear();
  _headings.clear();
  const std::vector<CraftRecipe> set = recipe_set(d, _tab_key(), only, search);
  // Must run before the buttons are made, since each one compares its id with `sel` to choose its
  // look and name.
  sel = keep_selection(d, set, sel);
  const bool forge = engine::jstr(d, "station") == "forge";
  if (set.empty()) {
    auto* l = add_label(_list_box, EMPTY_LIST_TEXT, 13, Style::DIM);
    l->set_wrap(engine::TextWrap::word);
  }
  std::string last_tier;
  bool first = true;
  for (const CraftRecipe& r : set) {
    const std::string tier = engine::jstr(r, "tier");
    // `first` is needed because a first recipe with an empty tier would equal the initial
    // `last_tier` and get no heading.
    if (forge && (first || tier != last_tier)) {
      add_label(_list_box, upper(tier), 11, Items::tier_color(tier))->set_name("heading");
      _headings.push_back(upper(tier));
    }
    first = false;
    last_tier = tier;
    const std::int64_t can = engine::jint(r, "max");
    const std::string id = id_of(r);
    auto* b = add_button(
        _list_box, engine::jstr(r, "item") + (can > 0 ? "   \u00d7" + std::to_string(can) : std::string()),
        [this, id] { select(id); }, id == sel ? ButtonLook::primary : ButtonLook::plain);
    b->set_text_align(engine::TextAlign::left);
    b->set_color_override("font_color", can > 0 ? Items::tier_color(tier) : Style::MUTED);
    b->set_name(id == sel ? "selected" : "recipe");
    _recipe_buttons.push_back(b);
    // Furniture shows its prop from the map's sheet while a map is shown; the rest their item icon.
    bool pictured = false;
    if (const std::string prop = engine::jstr(r, "prop"); !prop.empty()) {
      if (engine::AtlasRegion region = PropPicture::of(prop); region.valid()) {
        b->set_icon_region(std::move(region), {28, 28});
        // Asks the button rather than assuming success, so a picture that did not take still leads
        // to the item icon below.
        pictured = b->icon_region().valid();
      }
    }
    std::string icon = engine::jstr(r, "herb");
    if (icon.empty()) icon = engine::jstr(r, "item");
    if (!pictured && !icon.empty() && engine::SceneTree::current()) {
      // The button is held weakly because the list may be rebuilt while the icon loads. Button and
      // name are passed as parameters, not captured: parameters live in the coroutine's frame,
      // whereas captures would go with the temporary lambda at the first suspension.
      engine::spawn(b, [](Weak<engine::Button> at, std::string name) -> engine::Task<void> {
        std::shared_ptr<engine::Texture> tex = co_await Items::icon(std::move(name));
        if (engine::Button* btn = at.get(); btn && tex) btn->set_icon(std::move(tex), {28, 28});
      }(Weak<engine::Button>(b), icon));
    }
  }
  _detail();
}

// The pointer leads into `d` and is good only until `d` is replaced, which is why callers copy the
// recipe. Null means that nothing is selected or the id is not in the reply.
const CraftRecipe* CraftWindow::_selected() const {
  const CraftRecipe* found = nullptr;
  for (const Json& r : engine::jarr(d, "recipes"))
    if (r.is_object() && !sel.empty() && id_of(r) == sel) found = &r;
  return found;
}

void CraftWindow::_detail() {
  if (!_detail_box) return;
  _detail_box->clear_children();
  // Both widgets went with the cleared children. They are reset before the early return so that no
  // stale pointer remains when no recipe is selected.
  _craft = nullptr;
  _msg = nullptr;
  const CraftRecipe* rp = _selected();
  if (!rp) {
    add_label(_detail_box, "Pick a recipe.", 14, Style::DIM);
    return;
  }
  const CraftRecipe r = *rp;
  const std::int64_t q = std::max<std::int64_t>(1, qty);
  const std::string tier = engine::jstr(r, "tier");
  const std::string type = engine::jstr(r, "item_type");

  auto* head = box(_detail_box, engine::Orientation::horizontal, 12);
  std::unique_ptr<PropPicture> pic;
  if (const std::string prop = engine::jstr(r, "prop"); !prop.empty())
    pic = PropPicture::make(prop, {64, 64});
  if (pic) {
    head->add_child(std::move(pic));
  } else {
    std::string name = engine::jstr(r, "herb");
    if (name.empty()) name = engine::jstr(r, "item");
    auto* cell = static_cast<ItemCell*>(head->add_child(
        ItemCell::make(ItemRecord{{"name", name}, {"tier", tier}, {"item_type", type}}, 64, "craft")));
    cell->draggable = false;
  }
  auto* names = box(head, engine::Orientation::vertical, 2);
  names->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  add_label(names, engine::jstr(r, "item"), 18, Items::tier_color(tier))->set_name("item");
  std::string shown_type = type;
  std::replace(shown_type.begin(), shown_type.end(), '_', ' ');
  add_label(names, upper(tier) + "  \u00b7  " + shown_type, 12, Style::DIM);

  if (const std::string desc = engine::jstr(r, "description"); !desc.empty())
    add_label(_detail_box, desc, 13, Style::TEXT)->set_wrap(engine::TextWrap::word);
  if (type == "weapon" || type == "armor" || type == "helm") {
    auto* note =
        add_label(_detail_box,
                  std::string("Crafted gear is rolled like a drop: +0 \u2026 +15 % on ") +
                      (type == "weapon" ? "ATK" : "DEF") +
                      (tier == "legendary" || tier == "epic" ? ", plus random bonus stats" : "") + ".",
                  12, LIGHT_BLUE);
    note->set_wrap(engine::TextWrap::word);
  }
  _detail_box->add_child(
      section("Materials" + (q > 1 ? " (\u00d7" + std::to_string(q) + ")" : std::string())));
  const Json& mats = engine::jobj(d, "mats");
  for (const auto& [name, need_j] : engine::jobj(r, "mats").items()) {
    // With a need of 3, q = 2 and 5 held, the row shows "5 / 6" in the danger colour.
    const std::int64_t need = (need_j.is_number() ? need_j.get<std::int64_t>() : 0) * q;
    const std::int64_t held = engine::jint(mats, name);
    auto* row = box(_detail_box, engine::Orientation::horizontal, 8, "mat_row");
    const ItemRecord rec = material_record(d, name, 0);
    auto* cell = static_cast<ItemCell*>(row->add_child(ItemCell::make(rec, 32, "craft_mat")));
    cell->draggable = false;
    auto* n = add_label(row, name, 13, Items::tier_color(engine::jstr(rec, "tier")));
    n->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    n->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    auto* c = add_label(row, std::to_string(held) + " / " + std::to_string(need), 13,
                        held >= need ? Style::SUCCESS : Style::DANGER);
    c->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    c->set_name("count");
  }
  const std::int64_t fee = engine::jint(r, "gold") * q;
  add_label(_detail_box, "Crafting fee: " + WorldHud::_thousands(fee) + " g", 13,
            engine::jint(d, "gold") >= fee ? Style::ACCENT_LIGHT : Style::DANGER)
      ->set_name("fee");

  auto* actions = box(_detail_box, engine::Orientation::horizontal, 6, "actions");
  const std::int64_t most = max_qty(r);
  // The quantity buttons hold `q` and `most` by value. That works because set_qty() redraws this
  // column and so makes new buttons with the new numbers.
  if (engine::jbool(r, "stack") || engine::jint(r, "max") > 1) {
    add_button(actions, "\u2212", [this, q] {
      set_qty(std::max<std::int64_t>(1, q - 1));
    })->set_name("minus");
    auto* n = add_label(actions, std::to_string(q), 15, Style::TEXT_BRIGHT);
    n->set_name("qty");
    n->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    n->set_custom_minimum_size({32, 0});
    n->set_align(engine::TextAlign::center);
    add_button(actions, "+", [this, q, most] { set_qty(std::min(most, q + 1)); })->set_name("plus");
    add_button(actions, "Max", [this, most] { set_qty(most); })->set_name("max");
  }
  _craft = add_button(
      actions, requests.busy() ? "Crafting\u2026" : "Craft", [this] { craft(); }, ButtonLook::primary);
  _craft->set_name("craft");
  // Compares with the chosen quantity, not just with zero: max 2 and q 3 disables the button, as
  // does max 0 with q 1.
  _craft->set_disabled(requests.busy() || engine::jint(r, "max") < q);
  // The message lives in `msg`, not in the label, so it survives redraws until another recipe is
  // selected or a new answer replaces it.
  if (msg) {
    _msg = add_label(_detail_box, msg->second, 13, msg->first ? Style::SUCCESS : Style::DANGER);
    _msg->set_name("msg");
    _msg->set_wrap(engine::TextWrap::word);
  }
}

void CraftWindow::_pouch() {
  if (!_pouch_box) return;
  _pouch_box->clear_children();
  _pouch_names.clear();
  _pouch_box->add_child(section("Materials pouch"));
  const Json& mats = engine::jobj(d, "mats");
  std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> by_kind;
  bool any = false;
  for (const auto& [name, n] : mats.items()) {
    const std::int64_t held = n.is_number() ? n.get<std::int64_t>() : 0;
    if (held <= 0) continue;
    any = true;
    // Materials without a kind are grouped as "ore".
    by_kind[engine::jstr(matinfo_of(d, name), "kind", "ore")].emplace_back(name, held);
  }
  if (!any) {
    auto* l = add_label(_pouch_box,
                        "Empty. Mine ore veins, chop marked trees and gather herbs out in the wilds (" +
                            Keys::label("interact") + ") \u2014 monsters drop hides, bosses drop essences.",
                        12, Style::DIM);
    l->set_wrap(engine::TextWrap::word);
    return;
  }
  // KINDS, not the map's alphabetical order, decides the order of the groups, and kinds with
  // nothing held get no heading.
  for (const auto& [kind, label] : KINDS) {
    auto it = by_kind.find(std::string(kind));
    if (it == by_kind.end()) continue;
    auto list = it->second;
    // Lowest tier first; materials of equal tier keep the order in which they were gathered from
    // `mats`.
    std::stable_sort(list.begin(), list.end(), [this](const auto& a, const auto& b) {
      return engine::jint(matinfo_of(d, a.first), "tier") < engine::jint(matinfo_of(d, b.first), "tier");
    });
    add_label(_pouch_box, std::string(label), 12, Style::ACCENT_LIGHT)->set_name("kind");
    auto* flow = _pouch_box->make_child<engine::FlowContainer>("kind_row");
    flow->set_separation(4, 4);
    for (const auto& [name, held] : list) {
      auto* cell = static_cast<ItemCell*>(
          flow->add_child(ItemCell::make(material_record(d, name, held), 44, "pouch")));
      cell->draggable = false;
      _pouch_names.push_back(name);
    }
  }
}

// ---- crafting ----

void CraftWindow::craft() {
  // Checks busy, closing and quantity again rather than relying on the disabled button, since this
  // can also be called directly.
  if (requests.busy() || is_closing()) return;
  const CraftRecipe* rp = _selected();
  if (!rp) return;
  const CraftRecipe r = *rp;
  const std::int64_t q = std::max<std::int64_t>(1, qty);
  if (engine::jint(r, "max") < q) return;
  const std::string ask = confirm_text(engine::jstr(d, "station"), r, q);
  UI* ui = UI::inst();
  if (ask.empty() || !ui) {
    _send(r, q);
    return;
  }
  Weak<CraftWindow> self(this);
  ui->confirm(
      ask,
      [self, r, q] {
        // Time passes while the question is open, so the window may be gone, closing or busy by
        // now. The recipe and quantity are copies, so what is sent is what the question named.
        if (CraftWindow* w = self.get(); w && !w->is_closing() && !w->requests.busy()) w->_send(r, q);
      },
      "Craft", Danger::no, {}, "CRAFT", this);
}

void CraftWindow::_send(const CraftRecipe& r, std::int64_t q) {
  Json data{{"station", engine::jstr(d, "station")},
            {"id", engine::jfind(r, "id") ? r["id"] : Json("")},
            {"qty", q}};
  // Copied into a local so that the callbacks own their logger; `late` can then write to the chat
  // without touching the window.
  auto log = activity;
  if (!log) {
    log = [](const std::string& line) {
      UI* ui = UI::inst();
      // The chat is looked up when a line is written, not when the request goes out; without a
      // ChatDock the line is dropped.
      if (auto* chat = ui ? dynamic_cast<ChatDock*>(ui->chat.get()) : nullptr) chat->activity(line);
    };
  }
  // Serves an answer that arrives after the window is gone: a success still reaches the activity
  // log, a refusal is passed over.
  auto late = [log](const Json& ack) {
    if (ack.is_object() && engine::jbool(ack, "ok")) log(activity_line(ack));
  };
  // AckedRequest drops answers once this window is gone (they go to `late`), so `this` is alive
  // in the first callback.
  requests.send(
      "craft_make", data,
      [this, log](const Json& ack, bool answered) {
        // No answer leaves `d` and the quantity as they were and only shows the message in the
        // detail column.
        if (!answered) {
          msg = std::make_pair(false, std::string(AckedRequest::NO_ANSWER_TEXT));
          _detail();
          return;
        }
        if (!ack.is_object()) return;
        // Only a reply that carries a recipe list replaces `d`. A bare refusal therefore keeps the
        // recipes, pouch and gold on screen.
        if (const Json* rec = engine::jfind(ack, "recipes"); rec && rec->is_array()) d = ack;
        const bool ok = engine::jbool(ack, "ok");
        if (ok) {
          msg = std::make_pair(true, engine::jstr(ack, "msg"));
          // Back to 1 after a success, since the old quantity may exceed what the remaining
          // materials allow; after a refusal the chosen quantity stays.
          qty = 1;
          log(activity_line(ack));
        } else {
          msg = std::make_pair(false, engine::jstr(ack, "error", REFUSED_TEXT));
        }
        _redraw();
      },
      late);
  // Redraws after the request is handed over, so the button reads "Crafting…" and is disabled
  // while it is pending.
  _detail();
}

}  // namespace nadrel
