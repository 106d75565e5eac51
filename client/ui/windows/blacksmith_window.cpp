/*
 * Draws the smith's two panes from four pieces of state: the equipment list, the gem list, the
 * selected index and the chosen gem tier. setup builds the fixed frame once; after that a click
 * changes the state and the panes are cleared and rebuilt from it, so widgets hold nothing that
 * must survive a redraw. The static rules at the top compute the chances, steps and labels that
 * the detail pane shows. An enhancement goes out through requests, its answer replaces the lists,
 * and the redraw waits until the result dialog closes.
 */
#include "client/ui/windows/blacksmith_window.h"

#include "client/game.h"
#include "client/ui/item_cell.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/texture_rect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::Weak;

namespace {

// _grid repeats this value as markup text in the cell's tooltip, so the two have to change
// together.
const Color WEARER_COL = Color::hex("#8fc7ff");
const Color WARM_GOLD = Color::hex("#f0c46a");
const Color AMBER = Color::hex("#f0a030");
const Color MAGENTA = Color::hex("#ff5ce1");
const Color VIOLET = Color::hex("#b48cff");

engine::Label* add_label(Control* parent, std::string text, float size, Color col, std::string name = {}) {
  auto* l = static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
  if (!name.empty()) l->set_name(std::move(name));
  return l;
}

engine::BoxContainer* box(Control* parent, engine::Orientation o, float sep, std::string name = {}) {
  auto* b = parent->make_child<engine::BoxContainer>(o, std::move(name));
  b->set_separation(sep);
  return b;
}

// A preview line: the text before the arrow's target, then the new value in its colour.
void line(Control* parent, const std::string& lead, const std::string& value, Color col, const std::string& tail = {},
          Color tail_col = MAGENTA) {
  // Labels drop trailing blanks when measured: the row's separation keeps the gap before the value.
  auto* row = box(parent, engine::Orientation::horizontal, 5, "preview_line");
  // The three labels carry fixed names inside the row, and the tail label exists only when there
  // is text for it, so a lookup of "tail" can come back with nothing.
  add_label(row, lead, 13, Style::TEXT, "lead");
  add_label(row, value, 13, col, "value");
  if (!tail.empty()) add_label(row, "  " + tail, 13, tail_col, "tail");
}

// The presence of effect_value decides, not its size: a piece with effect_value 0 and
// rolled_base_stat 50 shows 0.
std::int64_t main_stat(const ItemRecord& it) {
  if (engine::jfind(it, "effect_value")) return engine::jint(it, "effect_value");
  return engine::jint(it, "rolled_base_stat");
}

}  // namespace

// ---- rules ----

int BlacksmithWindow::success_rate(std::int64_t level, std::string_view tier) {
  // Levels 0 to 4 cannot fail whatever the gem, which is why fail_type gives an empty text for the
  // same range. The two thresholds belong together.
  if (level < 5) return 100;
  int base = 20;
  switch (level) {
    case 5: base = 65; break;
    case 6: base = 55; break;
    case 7: base = 45; break;
    case 8: base = 35; break;
    case 9: base = 25; break;
    default: break;
  }
  // The gem adds percentage points to the level's base. At level 5 a legendary gem gives 65 + 15 =
  // 80; at level 8 an epic one gives 35 + 25 = 60. A tier not named here, common included, adds
  // nothing.
  int bonus = 0;
  if (tier == "uncommon") bonus = 5;
  if (tier == "legendary") bonus = 15;
  if (tier == "epic") bonus = 25;
  return std::min(95, base + bonus);
}

// Gives the number of levels at risk as display text: "1" at level 6, "1-2" at 7 and "2" from 8
// on. Empty means no risk, and _show_preview then leaves the "On Fail" line out.
std::string BlacksmithWindow::fail_type(std::int64_t level) {
  if (level < 5) return {};
  if (level <= 6) return "1";
  if (level == 7) return "1-2";
  return "2";
}

std::string BlacksmithWindow::stat_label(std::string_view type) {
  if (type == "weapon") return "ATK";
  if (type == "armor" || type == "helm") return "DEF";
  if (type == "ring" || type == "bracelet" || type == "amulet") return "Bonus";
  return "Stat";
}

// Points that each bonus stat gains in the preview. Epic ranks above legendary here, as it does in
// success_rate, and every other tier gives 1.
int BlacksmithWindow::bonus_power(std::string_view tier) {
  if (tier == "legendary") return 2;
  if (tier == "epic") return 3;
  return 1;
}

// A stored enh_step wins unless it is 0, which counts as not set. Otherwise the step is a tenth of
// the base, rounded, and at least 1: a base of 47 gives 5, a base of 3 gives 1. The base is looked
// up in the opposite order to main_stat, so a piece with effect_value 60 and rolled_base_stat 50
// previews 60 to 65.
std::int64_t BlacksmithWindow::_step(const ItemRecord& it) {
  if (const std::int64_t s = engine::jint(it, "enh_step"); s != 0) return s;
  double base = 0;
  if (engine::jfind(it, "rolled_base_stat")) {
    base = engine::jnum(it, "rolled_base_stat");
  } else {
    base = engine::jnum(it, "effect_value");
  }
  return std::max<std::int64_t>(1, std::int64_t(std::llround(base * 0.1)));
}

std::string BlacksmithWindow::wanted_tier(const ItemRecord& it) {
  const std::string tier = engine::jstr(it, "tier", "common");
  if (tier == "mythic") return "epic";
  // The default passed to jstr covers a missing tier; this check covers one that is present but
  // empty. Without it the gem filter in _detail would compare against an empty tier.
  return tier.empty() ? std::string("common") : tier;
}

std::string BlacksmithWindow::level_name(const ItemRecord& it) {
  std::string name = engine::jstr(it, "name");
  const std::int64_t level = engine::jint(it, "enhancement_level");
  const std::string mark = "+" + std::to_string(level);
  if (level > 0 && name.find(mark) == std::string::npos) name += " " + mark;
  return name;
}

// ---- window ----

BlacksmithWindow::BlacksmithWindow() { set_name("BlacksmithWindow"); }
BlacksmithWindow::~BlacksmithWindow() = default;

// Builds the frame, then fills it. build has to come first because the columns go into body, and
// _render has to come last because _detail uses _enhance without testing it.
BlacksmithWindow* BlacksmithWindow::setup(const Json& payload) {
  const Json& d = payload.is_object() ? payload : Json::object();
  const std::string name = engine::jstr(d, "blacksmith_name", "Blacksmith");
  const std::string title = engine::jstr(d, "blacksmith_title");
  build(title.empty() ? name : name + " \u2014 " + title, WIDTH_PX, HEIGHT_PX, BodyScroll::no);
  equipment = engine::jarr(d, "equipment");
  gems = engine::jarr(d, "gems");
  Weak<BlacksmithWindow> self(this);
  // Closing answers the prompt with an empty choice, through answer if one is set and through the
  // game otherwise. The weak handle turns the callback into a no-op once the window is gone.
  on_close = [self] {
    BlacksmithWindow* w = self.get();
    if (!w) return;
    if (w->answer) {
      w->answer("");
    } else if (Game* g = Game::inst()) {
      g->send_choice("");
    }
  };

  auto* columns = box(body, engine::Orientation::horizontal, 18, "columns");
  columns->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* left = columns->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "grid_scroll");
  left->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _grid_box = box(left, engine::Orientation::vertical, 6, "equipment");
  _grid_box->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* right = columns->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "detail_scroll");
  right->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _detail_box = box(right, engine::Orientation::vertical, 8, "detail");
  _detail_box->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _status = add_label(foot, PICK_TEXT, 13, Style::DIM, "status");
  _status->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _status->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _enhance = add_foot_button("ENHANCE", [self] {
    if (BlacksmithWindow* w = self.get()) w->enhance();
  }, ButtonLook::primary);
  _enhance->set_name("enhance");
  // Starts disabled, as nothing is selected yet. _show_preview is the one place that can enable
  // it.
  _enhance->set_disabled(true);
  _render();
  return this;
}

void BlacksmithWindow::_enter_tree() {
  GameWindow::_enter_tree();
  set_process(true);
  if (Game* g = Game::inst()) {
    // A non-empty state text while a request is pending ends that request at once through lost(),
    // so the player need not sit out the timeout. With no request pending the text is ignored.
    _net_conn = g->net_state.connect(this, [this](const std::string& text) {
      if (!text.empty() && requests.busy()) requests.lost();
    });
  }
}

void BlacksmithWindow::_process(double delta_s) {
  GameWindow::_process(delta_s);
  // Passes the frame time on to the pending request, whose timeout is counted from these deltas.
  requests.advance(delta_s);
}

// Returns a pointer into equipment, or null for no selection, an index past the end or an entry
// that is not an object. The pointer is good until equipment is assigned again, so callers copy
// what they need later.
const Json* BlacksmithWindow::_chosen() const {
  if (selected < 0 || !equipment.is_array() || std::size_t(selected) >= equipment.size()) return nullptr;
  const Json& it = equipment[std::size_t(selected)];
  return it.is_object() ? &it : nullptr;
}

void BlacksmithWindow::_render() {
  _grid();
  _detail();
}

void BlacksmithWindow::_grid() {
  if (!_grid_box) return;
  // The vector holds plain pointers to cells that the next call removes, so it is emptied along
  // with them.
  _cells.clear();
  _grid_box->clear_children();
  if (!equipment.is_array() || equipment.empty()) {
    add_label(_grid_box, "No equipment in inventory", 13, Style::DIM);
    return;
  }
  auto* grid = _grid_box->make_child<engine::GridContainer>(GRID_COLUMNS, "grid");
  grid->set_separation(8, 8);
  for (std::size_t i = 0; i < equipment.size(); ++i) {
    // An entry that is not an object still gets a cell, built from an empty record. Skipping it
    // would shift the later cells away from their positions in equipment, and selected and
    // item_index rely on those positions.
    const ItemRecord it = equipment[i].is_object() ? equipment[i] : ItemRecord::object();
    auto* col = box(grid, engine::Orientation::vertical, 2, "piece");
    auto* cell = static_cast<ItemCell*>(col->add_child(ItemCell::make(it, GRID_CELL_PX, "blacksmith")));
    cell->draggable = false;
    cell->set_selected(int(i) == selected);
    const std::string wearer = engine::jstr(it, "equipped_by");
    // The wearer's name is escaped because the tooltip is parsed as markup; a bracket in a name
    // would otherwise be read as a tag.
    if (!wearer.empty()) cell->extra_tip = "\n[color=#8fc7ff]Equipped by " + engine::rich_escape(wearer) + "[/color]";
    const int index = int(i);
    cell->activated.connect(this, [this, index](ItemCell*) { select(index); });
    _cells.push_back(cell);
    auto* name = add_label(col, engine::jstr(it, "name"), 11, Items::tier_color(engine::jstr(it, "tier")));
    name->set_overflow(engine::TextOverflow::ellipsis);
    name->set_custom_minimum_size({float(GRID_CELL_PX), 0});
    name->set_h_size_flags(0);
    if (!wearer.empty()) add_label(col, wearer, 10, WEARER_COL);
  }
}

// Rebuilds the right pane for the chosen piece: header, tooltip, fitting gems and, once a gem tier
// is set, the preview. The stored button and preview pointers are dropped before the widgets they
// refer to. Each early return leaves ENHANCE disabled.
void BlacksmithWindow::_detail() {
  if (!_detail_box) return;
  _gem_buttons.clear();
  _preview = nullptr;
  _detail_box->clear_children();
  const Json* chosen = _chosen();
  if (!chosen) {
    add_label(_detail_box, PICK_TEXT, 14, Style::DIM);
    _enhance->set_disabled(true);
    return;
  }
  const ItemRecord& it = *chosen;
  auto* head = box(_detail_box, engine::Orientation::horizontal, 10, "chosen");
  auto* cell = static_cast<ItemCell*>(head->add_child(ItemCell::make(it, 64, "blacksmith")));
  cell->draggable = false;
  auto* name = add_label(head, level_name(it), 17, Items::tier_color(engine::jstr(it, "tier")), "chosen_name");
  name->set_font(Style::display(17));
  name->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  if (const std::string desc = engine::jstr(it, "desc"); !desc.empty())
    add_label(_detail_box, desc, 12, Style::DIM)->set_wrap(engine::TextWrap::word);
  auto* tip = _detail_box->make_child<engine::RichTextLabel>("tip");
  tip->set_fit_content(engine::FitContent::yes);
  tip->set_default_color(Style::TEXT);
  tip->set_text(Items::tip(it));
  if (const std::string wearer = engine::jstr(it, "equipped_by"); !wearer.empty()) {
    auto* row = box(_detail_box, engine::Orientation::horizontal, 8);
    add_label(row, "Equipped by", 12, Style::DIM);
    add_label(row, wearer, 12, WEARER_COL);
  }

  _detail_box->add_child(section("Gems"));
  const std::string want = wanted_tier(it);
  // Holds indices into gems, not copies. Every entry has the wanted tier, so the gem buttons
  // differ in name and quantity but not in rate.
  std::vector<std::size_t> fit;
  for (std::size_t i = 0; gems.is_array() && i < gems.size(); ++i)
    if (gems[i].is_object() && engine::jstr(gems[i], "tier") == want) fit.push_back(i);
  if (fit.empty()) {
    add_label(_detail_box, "No " + want + " gems available", 13, Style::DIM, "no_gems");
  } else if (gem_tier.empty() && fit.size() == 1) {
    // A single fitting gem is picked for the player, so the preview appears without a click. It
    // happens before the buttons are made so that this one is drawn as chosen.
    gem_tier = want;
  }
  const std::int64_t level = engine::jint(it, "enhancement_level");
  const std::int64_t step = _step(it);
  for (std::size_t i : fit) {
    const Json& g = gems[i];
    const std::string tier = engine::jstr(g, "tier");
    const int rate = success_rate(level, tier);
    const std::string text = fmt::format("{}   \u00d7{}\nPower: +{} | {}", engine::jstr(g, "name"), engine::jint(g, "quantity"),
                                         step, rate == 100 ? std::string("Guaranteed") : fmt::format("Success: {}%", rate));
    auto* b = static_cast<engine::Button*>(_detail_box->add_child(
        Style::button(text, [this, tier] { choose_gem(tier); }, tier == gem_tier ? ButtonLook::primary : ButtonLook::plain)));
    b->set_name("gem");
    b->set_text_align(engine::TextAlign::left);
    if (auto tex = Items::gem_texture(tier)) b->set_icon(tex);
    _gem_buttons.push_back(b);
  }
  if (gem_tier.empty()) {
    _enhance->set_disabled(true);
    return;
  }
  _show_preview(it);
}

// Shows what one level would change, worked out by the static rules. Take a +5 weapon with
// effect_value 60, enh_step 6, bonus stats 4 and 7 and a legendary gem: ATK goes 60 to 66, the
// bonuses become 6 and 9, and the chance is 80%. At MAX_LEVEL it replaces the status text and
// draws no preview.
void BlacksmithWindow::_show_preview(const ItemRecord& it) {
  const std::int64_t level = engine::jint(it, "enhancement_level");
  if (level >= MAX_LEVEL) {
    _status->set_text(AT_MAX_TEXT);
    _enhance->set_disabled(true);
    return;
  }
  const std::int64_t cur = main_stat(it);
  const std::int64_t step = _step(it);
  const std::string label = stat_label(engine::jstr(it, "item_type"));
  const int p = bonus_power(gem_tier);
  const int rate = success_rate(level, gem_tier);
  const Json& bonus = engine::jarr(it, "bonus_stats");
  std::int64_t bt = 0;
  for (const Json& b : bonus) bt += engine::jint(b, "value");

  _preview = box(_detail_box, engine::Orientation::vertical, 4, "preview");
  auto* head = add_label(_preview, "ENHANCEMENT PREVIEW", 13, WARM_GOLD);
  head->set_font(Style::display(13, 700));
  line(_preview, fmt::format("Level   +{} \u2192 ", level), fmt::format("+{}", level + 1), Style::SUCCESS);
  line(_preview, fmt::format("{} (base)   {} \u2192 ", label, cur), std::to_string(cur + step), Style::SUCCESS);
  for (const Json& b : bonus) {
    const std::int64_t v = engine::jint(b, "value");
    line(_preview, fmt::format("{}   +{} \u2192 ", engine::jstr(b, "stat_name", "Bonus"), v), fmt::format("+{}", v + p),
         Style::SUCCESS, engine::jbool(b, "is_max_roll") ? "LIMIT BREAK" : "");
  }
  if (!bonus.empty()) {
    // The new total adds one step to the main stat and the gem's power once per bonus stat. In the
    // example above 60 + 11 = 71 becomes 60 + 6 + 11 + 2 * 2 = 81.
    line(_preview, fmt::format("Total {}   {} \u2192 ", label, cur + bt),
         std::to_string(cur + step + bt + p * std::int64_t(bonus.size())), Style::SUCCESS);
  }
  const Color rate_col = rate == 100 ? Style::SUCCESS : rate >= 65 ? AMBER : Style::DANGER;
  line(_preview, "Success   ", rate == 100 ? std::string("Guaranteed") : fmt::format("{}%", rate), rate_col);
  if (const std::string f = fail_type(level); !f.empty()) line(_preview, "On Fail   ", "Downgrade -" + f, Style::DANGER);
  // The pane can be redrawn while an answer is still pending, for instance after a click on
  // another piece; the button must stay disabled then.
  _enhance->set_disabled(requests.busy());
}

void BlacksmithWindow::select(int index) {
  selected = index;
  // The gem tier belongs to the previous piece and may not fit the new one. _detail can set it
  // again if exactly one gem fits.
  gem_tier.clear();
  _render();
}

void BlacksmithWindow::choose_gem(const std::string& tier) {
  // The string may live in the callback of the pressed button, which _detail removes, so it is
  // copied first and not read afterwards.
  gem_tier = tier;
  _detail();
}

// Sends one request at a time, and not while the window is closing. The checks are repeated here
// rather than left to the button's state, since the method is public.
void BlacksmithWindow::enhance() {
  const Json* it = _chosen();
  if (!it || gem_tier.empty() || requests.busy() || is_closing()) return;
  if (engine::jint(*it, "enhancement_level") >= MAX_LEVEL) return;
  _enhance->set_disabled(true);
  // Copied before sending, because the answer replaces equipment and the result dialog still needs
  // the name the piece had.
  const std::string name = engine::jstr(*it, "name");
  Json data{{"gem_tier", gem_tier}, {"item_index", selected}};
  // AckedRequest drops answers once this window is gone, so `this` is alive in the callback.
  requests.send("enhance_item", data, [this, name](const Json& ack, bool answered) {
    if (!answered) {
      _status->set_text(AckedRequest::NO_ANSWER_TEXT);
      // Rebuilding the pane runs _show_preview again, which sets the button from requests.busy().
      _detail();
      return;
    }
    if (!ack.is_object()) {
      _detail();
      return;
    }
    if (AckedRequest::has_error(ack)) {
      const std::string e = engine::jstr(ack, "error");
      _status->set_text(e.empty() ? std::string("Error") : e);
      return;
    }
    if (const Json* data = engine::jfind(ack, "data"); data && data->is_object()) {
      // Each list is replaced only when the answer carries it as an array; otherwise the old one
      // stays on show.
      if (const Json* e = engine::jfind(*data, "equipment"); e && e->is_array()) equipment = *e;
      if (const Json* g = engine::jfind(*data, "gems"); g && g->is_array()) gems = *g;
    }
    // Forces a fresh choice from the new gem list, since the gem just used may have been the last
    // of its tier.
    gem_tier.clear();
    _result(ack, name);
  });
}

// Reports the outcome in a dialog of its own. The lists are already new at this point, but the
// panes behind keep the old picture until the dialog closes, so the outcome is read first. Without
// a UI the panes are redrawn at once.
void BlacksmithWindow::_result(const Json& ack, const std::string& name) {
  UI* ui = UI::inst();
  if (!ui) {
    _render();
    return;
  }
  const bool ok = engine::jbool(ack, "success");
  const std::int64_t level = engine::jint(ack, "new_level");
  auto dlg = std::make_unique<GameWindow>(ok ? "\u2726 ENHANCEMENT SUCCESSFUL \u2726" : "\u2726 ENHANCEMENT FAILED \u2726", 440.0f);
  dlg->set_name("enhance_result");
  dlg->title_label->set_color(ok ? Style::SUCCESS : Style::DANGER);
  auto* text = add_label(dlg->body, ok ? fmt::format("{} is now +{}", name, level) : fmt::format("{} downgraded to +{}", name, level),
                         15, Style::TEXT_BRIGHT, "result_text");
  text->set_wrap(engine::TextWrap::word);
  if (ok && engine::jbool(ack, "max_burst")) add_label(dlg->body, "\u2605 MAX BURST ACTIVATED \u2605", 14, VIOLET, "burst");
  if (!ok) add_label(dlg->body, "The gem was consumed", 13, Style::DIM, "consumed");
  // Taken before ownership moves to the UI at the end. The Continue button may keep this plain
  // pointer because it is a child of the dialog it closes.
  GameWindow* d = dlg.get();
  Weak<BlacksmithWindow> self(this);
  d->on_close = [self] {
    // The smith's window can be closed or freed while the dialog is still up, hence both tests
    // before the redraw.
    if (BlacksmithWindow* w = self.get(); w && !w->is_closing()) w->_render();
  };
  d->add_foot_button("Continue", [d] { d->close(); }, ButtonLook::primary);
  ui->open(std::move(dlg));
}

}  // namespace nadrel
