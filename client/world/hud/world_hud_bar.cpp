// The bottom column (gather box, action bar, experience bar), the slots filled from the self
// state, the binding picker of the two mouse buttons and the potion target.
#include "client/world/hud/world_hud.h"

#include "client/game.h"
#include "client/keys.h"
#include "client/pad.h"
#include "client/settings.h"
#include "client/ui/art.h"
#include "client/ui/grad_bar.h"
#include "client/ui/style.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/touch_controls.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/separator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Vec2;

namespace {

Color alpha(Color c, float a) {
  c.a = a;
  return c;
}

// Bad input never reaches the caller: a record that isn't an object, a missing key, a non-number,
// and an infinite or NaN value all give the fallback.
double num(const Json& rec, const char* key, double fallback = 0) {
  if (!rec.is_object()) return fallback;
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_number()) return fallback;
  const double d = it->get<double>();
  return std::isfinite(d) ? d : fallback;
}

// Items are an object keyed by item name, with the count as the value. A name that isn't there
// counts as 0, just like a malformed entry.
long long count_of(const Json& items, const std::string& name) {
  if (!items.is_object()) return 0;
  auto it = items.find(name);
  if (it == items.end() || !it->is_number()) return 0;
  return (long long)WorldHud::whole(*it, 0);
}

// The format must consume exactly one long long, so it needs a single %lld. Results longer than 63
// bytes are cut off by the buffer size.
std::string fmt(const char* f, long long a) {
  char b[64];
  std::snprintf(b, sizeof b, f, a);
  return b;
}

// Returning a reference to one static object lets callers write "found ? state[key] :
// empty_object()" and bind the result to a const reference without a copy or a dangling temporary.
const Json& empty_object() {
  static const Json e = Json::object();
  return e;
}

}  // namespace

// --- what the bar asks of the world ---

const Json& WorldHud::_w_state() const { return world ? world->self_state : empty_object(); }

// With no world attached, the left button still reads as the basic attack and any other button as
// unbound, which is an empty string.
std::string WorldHud::_w_binding_of(const std::string& button) const {
  if (world) return world->binding_of(button);
  return button == "lmb" ? "attack" : "";
}

Json WorldHud::_w_skill(const std::string& name) const { return world ? world->skill(name) : Json::object(); }

std::optional<std::string> WorldHud::_w_potion_for(const std::string& kind) const {
  return world ? world->potion_for(kind) : std::nullopt;
}

// A click_source that has been set wins over the world's own mode; without either the answer is
// false.
bool WorldHud::_w_click_mode() const {
  if (click_source) return click_source();
  return world && world->click_mode();
}

bool WorldHud::_w_pad() const { return pad_source ? pad_source() : Pad::is_using(); }

bool WorldHud::_w_in_town() const { return world && world->me && world->in_town(); }

// The index is zero-based, so slot "s1" passes 0.
void WorldHud::_w_cast(int i) {
  if (world) world->cast_slot(i, world->default_aim());
}

void WorldHud::_w_potion(const std::string& kind) {
  if (world) world->use_potion(kind);
}

// --- the column ---

void WorldHud::_build_bottom() {
  _bottom = make_child<engine::BoxContainer>(engine::Orientation::vertical, "Bottom");
  _bottom->set_separation(6);
  _bottom->set_alignment(engine::Alignment::end);
  _bottom->set_mouse_filter(engine::MouseFilter::ignore);
  Style::dock(_bottom, "bc", {0, 12});

  // The gather box.
  {
    auto p = _panel(0.88f, 10, 0);
    engine::FrameBox box = Style::box(alpha(NAVY, 0.88f), alpha(Style::ACCENT, 0.45f), 10, 1, 0);
    box.with_margins(10, 6, 10, 8);
    box.style.shadow = Color{0, 0, 0, 0.5f};
    box.style.shadow_size_px = 8;
    p->set_frame_override("panel", box);
    p->set_name("GatherBox");
    p->set_custom_minimum_size({220, 0});
    p->set_mouse_filter(engine::MouseFilter::ignore);
    p->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
    // Ownership moves into the column here; the member is a plain pointer to the same panel, valid
    // as long as the column keeps it.
    _gather_box = static_cast<engine::PanelContainer*>(_bottom->add_child(std::move(p)));
    auto* col = _gather_box->make_child<engine::BoxContainer>(engine::Orientation::vertical);
    col->set_separation(5);
    col->set_mouse_filter(engine::MouseFilter::ignore);
    _gather_label = col->make_child<engine::Label>("", "GatherText");
    _gather_label->set_font_size(12);
    _gather_label->set_color(Style::ACCENT_PALE);
    _gather_label->set_align(engine::TextAlign::center);
    auto bar = _progress(Style::ACCENT, 7);
    bar->set_custom_minimum_size({200, 7});
    bar->set_range(0, 100);
    _gather = static_cast<engine::ProgressBar*>(col->add_child(std::move(bar)));
    _gather_box->hide();
  }
  // The hotbar.
  {
    auto p = _panel(0.86f, 14, 6);
    engine::FrameBox box = Style::box(alpha(NAVY, 0.86f), Color::hex(SLATE), 14, 1, 6);
    box.style.shadow = Color{0, 0, 0, 0.45f};
    box.style.shadow_size_px = 10;
    p->set_frame_override("panel", box);
    p->set_name("Hotbar");
    p->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
    p->set_mouse_filter(engine::MouseFilter::ignore);
    _hotbar = static_cast<engine::PanelContainer*>(_bottom->add_child(std::move(p)));
    _bar = _hotbar->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Row");
    _bar->set_separation(6);
    _bar->set_mouse_filter(engine::MouseFilter::ignore);
    // SLOT_KEYS sets the left-to-right order of the row. "swap" and "div" become a button and a
    // separator and get no entry in _slots. _render_bar uses the slots lmb, rmb, s1 to s5, hp and
    // mp without a null check, so those keys have to stay in the list.
    for (const char* key : SLOT_KEYS) {
      const std::string k = key;
      if (k == "swap") {
        auto b = std::make_unique<engine::Button>("⇄", "Swap");
        b->set_flat(true);
        b->set_focus_mode(engine::FocusMode::none);
        b->set_color_override("font_color", Style::ACCENT_LIGHT);
        b->set_tooltip_text("Swap left and right mouse buttons");
        b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
        b->pressed.connect(this, [this] {
          // An open picker holds the bindings as they were when it opened, so it is closed before
          // a swap makes them out of date.
          _close_picker();
          if (auto* g = Game::inst()) g->emit("world_bind_swap", Json::object());
        });
        _swap_btn = static_cast<engine::Button*>(_bar->add_child(std::move(b)));
        continue;
      }
      if (k == "div") {
        auto sep = std::make_unique<engine::Separator>(engine::Orientation::vertical);
        sep->set_name("Div");
        sep->set_mouse_filter(engine::MouseFilter::ignore);
        _bar->add_child(std::move(sep));
        continue;
      }
      auto* s = _bar->make_child<HotSlot>();
      s->set_name("Slot_" + k);
      _slots[k] = s;
      if (k == "lmb" || k == "rmb") {
        s->pressed.connect(this, [this, k] { _open_picker(k); });
      } else if (k[0] == 's') {
        // The digit after the 's' becomes a zero-based index: "s3" gives '3' - '1' = 2. "swap"
        // also starts with 's' but was handled above and never gets here.
        const int i = k[1] - '1';
        s->pressed.connect(this, [this, i] { _w_cast(i); });
        // Number slots start hidden; _render_bar shows those that have a skill behind them.
        s->hide();
      } else {
        s->pressed.connect(this, [this, k] { _w_potion(k); });
      }
    }
  }
  // The experience bar.
  _exp = _bottom->make_child<GradBar>()->setup(Color::hex("#8a6a24"), Style::ACCENT_LIGHT, 14, 10);
  _exp->set_name("Exp");
  _exp->track = Color{0, 0, 0, 0.55f};
  _exp->border = Color::hex(SLATE);
  _exp->set_custom_minimum_size({EXP_MIN_W, 14});
  _exp->set_h_size_flags(engine::SIZE_SHRINK_CENTER);

  // The help strip.
  _help = static_cast<engine::PanelContainer*>(add_child(_panel(0.8f, 14, 6)));
  _help->set_name("Help");
  _help->set_mouse_filter(engine::MouseFilter::ignore);
  Style::dock(_help, "tc", {0, 12});
  _help_l = _help->make_child<engine::Label>("", "HelpText");
  _help_l->set_font_size(12);
  _help_l->set_color(Style::DIM);
  _help->hide();
}

// Gives nullptr for a key without a slot, including "swap" and "div".
HotSlot* WorldHud::slot(const std::string& key) const {
  auto it = _slots.find(key);
  return it == _slots.end() ? nullptr : it->second;
}

// Level and experience come from the first party member, gold from the state itself. With no party
// the fallbacks stand in; the one for the next threshold is 1, not 0, so missing data doesn't give
// the bar an empty range.
void WorldHud::_refresh_exp(const Json& state) {
  if (!_exp) return;
  const Json& party = state.contains("party") ? state["party"] : empty_object();
  const Json m0 = party.is_array() && !party.empty() ? party[0] : Json::object();
  const std::int64_t lv = whole(m0.contains("lv") ? m0["lv"] : Json(), 1);
  const std::int64_t exp = whole(m0.contains("exp") ? m0["exp"] : Json(), 0);
  const std::int64_t next = whole(m0.contains("next") ? m0["next"] : Json(), 1);
  const std::int64_t gold = whole(state.contains("gold") ? state["gold"] : Json(), 0);
  _exp->set_values(double(exp), double(next),
                   "Lv " + std::to_string(lv) + " · " + _thousands(exp) + " / " + _thousands(next) + " EXP · " +
                       _thousands(gold) + "g");
}

void WorldHud::_render_bar(const Json& state) {
  if (_slots.empty()) return;
  const bool click = _w_click_mode();
  const bool pad = _w_pad();
  const Json& skills = state.contains("skills") && state["skills"].is_array() ? state["skills"] : empty_object();
  const Json& party = state.contains("party") ? state["party"] : empty_object();
  const bool has_party = party.is_array() && !party.empty();
  // Without a party the mana is unknown. The cost checks below therefore also ask has_party, so
  // that the 0 used here doesn't grey out each skill that costs something.
  const double my_mp = has_party ? num(party[0], "mp") : 0;

  slot("lmb")->set_visible(!click);
  slot("rmb")->set_visible(!click);
  _swap_btn->set_visible(!click);

  for (int i = 0; i < 5; ++i) {
    HotSlot* s = slot("s" + std::to_string(i + 1));
    const bool has = skills.is_array() && std::size_t(i) < skills.size();
    // Number slots need click mode or a pad, and a skill at that index. With three skills, s1 to
    // s3 show and s4 and s5 stay hidden.
    s->set_visible((click || pad) && has);
    // A hidden slot keeps its old contents, which does no harm because they are filled in again on
    // the pass that shows it.
    if (!s->visible()) continue;
    const Json& k = skills[std::size_t(i)];
    const std::string name = engine::jstr(k, "n");
    const long long cost = (long long)whole(k.contains("mp") ? k["mp"] : Json(), 0);
    s->key_text = pad ? Pad::label("skill" + std::to_string(i + 1)) : std::to_string(i + 1);
    s->icon = Art::skill(name, engine::jstr(k, "e"));
    s->sub_text = fmt("%lld MP", cost);
    // Mana equal to the cost is enough: with 15 mana a 15 MP skill stays enabled, with 14 it is
    // disabled.
    s->disabled = has_party && my_mp < double(cost);
    // The tip is markup, so the name and description are escaped; a '[' in them would otherwise be
    // read as the start of a tag.
    s->tip = "[b]" + engine::rich_escape(name) + "[/b]\n" + engine::rich_escape(engine::jstr(k, "d")) + " (" +
             std::to_string(cost) + " MP)\n[color=#8b8fa0]Key " + std::to_string(i + 1) +
             " · aims at the cursor[/color]";
    s->set_cooldown(num(k, "rem"), num(k, "cd"));
  }

  for (const char* b : {"lmb", "rmb"}) {
    HotSlot* s = slot(b);
    const std::string btn = b;
    const std::string bind = _w_binding_of(btn);
    s->key_text = pad ? Pad::label(btn == "lmb" ? "attack" : "skill") : (btn == "lmb" ? "LMB" : "RMB");
    // The order of these cases matters: an empty binding and "attack" are settled first, so the
    // last branch looks up real skill names.
    if (bind.empty()) {
      s->icon = nullptr;
      s->sub_text.clear();
      s->disabled = true;
      s->tip = "Nothing bound — learn a skill to bind it here";
    } else if (bind == "attack") {
      s->icon = Art::attack(state);
      s->sub_text.clear();
      s->disabled = false;
      s->tip = "[b]Attack[/b]\nBasic attack — click to change";
    } else {
      const Json k = _w_skill(bind);
      const long long cost = (long long)whole(k.contains("mp") ? k["mp"] : Json(), 0);
      s->icon = Art::skill(bind, engine::jstr(k, "e"));
      s->sub_text = fmt("%lld MP", cost);
      s->disabled = has_party && my_mp < double(cost);
      s->tip = "[b]" + engine::rich_escape(bind) + "[/b]\n" + engine::rich_escape(engine::jstr(k, "d")) + " (" +
               std::to_string(cost) + " MP)\n[color=#8b8fa0]Click to change[/color]";
      s->set_cooldown(num(k, "rem"), num(k, "cd"));
    }
  }

  for (const char* kind : {"hp", "mp"}) {
    HotSlot* s = slot(kind);
    const std::string kd = kind;
    // No value means there is no potion to use for this kind. That alone disables the slot; the
    // count is just shown as text.
    const auto pick = _w_potion_for(kd);
    s->icon = Art::potion(kd);
    s->key_text = Keys::label(kd == "hp" ? "hp_potion" : "mp_potion");
    const Json& items = state.contains("items") ? state["items"] : empty_object();
    s->sub_text = pick ? fmt("×%lld", count_of(items, *pick)) : "";
    s->disabled = !pick;
    if (pick)
      s->tip = engine::rich_escape(*pick) + " → " +
               (_potion_target.empty() ? "whoever needs it most" : "your pick (1–4 / party frames)");
    else
      s->tip = kd == "hp" ? "No HP potion" : "No MP potion";
    // Each kind has its own remaining time, item_rem_hp or item_rem_mp, while both share the full
    // length in item_cd, taken as 6 when absent.
    s->set_cooldown(num(state, ("item_rem_" + kd).c_str()), num(state, "item_cd", 6));
  }
  // The fields above are assigned directly, so a redraw is requested once for all slots after they
  // are filled.
  for (auto& [k, s] : _slots) s->queue_redraw();
}

void WorldHud::_fade_hotbar(double dt) {
  if (!_hotbar) return;
  const bool town = _w_in_town();
  const float goal = town ? 0.0f : 1.0f;
  // Moves a share of the remaining distance each frame. At dt = 1/60 the share is about 0.133, so
  // entering town takes the alpha from 1 to 0.867 and then 0.751. The cap at 1 makes any frame
  // longer than 0.125 s land on the goal instead of overshooting.
  _hot_alpha += (goal - _hot_alpha) * float(std::min(1.0, 8.0 * dt));
  Color m = _hotbar->modulate();
  m.a = _hot_alpha;
  _hotbar->set_modulate(m);
  // The mouse filter switches at once while the alpha is still fading, so in town a half-visible
  // slot already ignores clicks.
  const auto filter = town ? engine::MouseFilter::ignore : engine::MouseFilter::stop;
  for (auto& [k, s] : _slots) s->set_mouse_filter(filter);
  if (_swap_btn) _swap_btn->set_mouse_filter(filter);
}

// --- the binding picker ---

std::string WorldHud::choice_event(const std::string& name, const std::string& cur, const std::string& other) {
  // Picking what the other button holds trades the two, so neither binding is lost. If both
  // buttons hold the same entry, picking it is a plain bind, since a swap would change nothing.
  return name == other && name != cur ? "world_bind_swap" : "world_bind";
}

// Clearing the pointer at once lets a new picker open while the old panel is still queued for
// deletion. Calling this with no picker open is harmless.
void WorldHud::_close_picker() {
  if (_picker) _picker->queue_free();
  _picker = nullptr;
  _picker_btn.clear();
}

void WorldHud::_open_picker(const std::string& button) {
  if (_picker) {
    // The same button again just closes the picker; the other button closes it and goes on to open
    // its own. The comparison must come before _close_picker, which clears _picker_btn.
    const bool same = _picker_btn == button;
    _close_picker();
    if (same) return;
  }
  const Json& state = _w_state();
  const Json binds = state.contains("binds") && state["binds"].is_object() ? state["binds"] : Json::object();
  const std::string cur = engine::jstr(binds, button);
  const std::string other = engine::jstr(binds, button == "lmb" ? "rmb" : "lmb");

  auto panel = _panel(0.96f, 10, 8);
  panel->set_name("Picker");
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(3);
  auto* head = col->make_child<engine::Label>(button == "lmb" ? "Left click" : "Right click", "Head");
  head->set_font(Style::display(11, 700));
  head->set_font_size(11);
  head->set_color(Style::ACCENT_WARM);

  // The basic attack comes first and needs no skill data, so the list is never empty.
  std::vector<std::string> names{"attack"};
  if (state.contains("skills") && state["skills"].is_array())
    for (const auto& k : state["skills"]) {
      const std::string n = engine::jstr(k, "n");
      if (!n.empty()) names.push_back(n);
    }
  for (const std::string& n : names) {
    const bool attack = n == "attack";
    const Json k = attack ? Json::object() : _w_skill(n);
    std::string tag;
    // The current binding is tested first, so an entry held by both buttons reads "Bound".
    if (n == cur) tag = "Bound";
    else if (n == other) tag = button == "lmb" ? "On RMB" : "On LMB";
    else if (!attack) tag = fmt("%lld MP", (long long)whole(k.contains("mp") ? k["mp"] : Json(), 0));
    const std::string desc = attack ? "Basic attack · no MP" : engine::jstr(k, "d");
    auto b = std::make_unique<engine::Button>((attack ? std::string("Attack") : n) + "   " + tag + "\n" + desc,
                                              "Choice_" + n);
    b->set_focus_mode(engine::FocusMode::none);
    b->set_text_align(engine::TextAlign::left);
    b->set_font_size(12);
    b->set_custom_minimum_size({300, 40});
    b->set_icon(attack ? Art::attack(state) : Art::skill(n, engine::jstr(k, "e")), {30, 30});
    if (n == cur) {
      auto box = Style::box(alpha(Style::ACCENT, 0.15f), Style::ACCENT, 6, 1, 6);
      b->set_frame_override("normal", box);
      b->set_frame_override("hover", box);
    }
    // Everything is captured by value because the press comes long after these locals are gone.
    // cur and other are therefore the bindings at opening time.
    b->pressed.connect(this, [this, n, cur, other, button] {
      const std::string ev = choice_event(n, cur, other);
      if (auto* g = Game::inst()) {
        if (ev == "world_bind_swap") {
          g->emit("world_bind_swap", Json::object());
        } else {
          Json d{{"btn", button}, {"name", n}};
          g->emit("world_bind", d);
        }
      }
      // A plain bind is also written into the local state, so the bar shows it without waiting for
      // an update. A swap is only emitted and changes nothing here.
      if (ev == "world_bind" && world && world->self_state.contains("binds") &&
          world->self_state["binds"].is_object()) {
        world->self_state["binds"][button] = n;
        const Json copy = world->self_state;
        set_self(copy);
      }
      // Closing comes last because this handler belongs to a button inside the picker being
      // removed.
      _close_picker();
    });
    col->add_child(std::move(b));
  }
  _picker = static_cast<engine::Control*>(add_child(std::move(panel)));
  _picker_btn = button;
  // The panel may be freed or replaced before the next frame. The weak handle covers the first
  // case and the comparison with _picker the second: opening LMB then RMB within one frame makes
  // the LMB callback do nothing.
  engine::Weak<engine::Control> weak(_picker);
  if (auto* sch = _sched())
    sch->next_frame(this, [this, weak, button] {
      if (weak.get() && weak.get() == _picker) _place_picker(button);
    });
}

// Needs the panel's laid-out height, hence the one-frame delay in _open_picker. Root coordinates
// become local ones by subtracting the HUD's own origin. With the HUD at (0, 0), a slot at (400,
// 700) and a panel 120 high, the panel goes to (400, 570), leaving a gap of 10 above the slot.
void WorldHud::_place_picker(const std::string& button) {
  HotSlot* s = slot(button);
  if (!_picker || !s) return;
  const engine::Rect2 r = s->get_root_rect();
  const engine::Rect2 mine = get_root_rect();
  const Vec2 size = _picker->get_size();
  _picker->set_position({r.position.x - mine.position.x, r.position.y - mine.position.y - 10 - size.y});
}

// --- the potion target ---

void WorldHud::toggle_target(int i) {
  if (!world) return;
  const Json& state = world->self_state;
  if (!state.contains("party") || !state["party"].is_array()) return;
  const Json& party = state["party"];
  // The index is zero-based; one outside the party is ignored and leaves the current target alone.
  if (i < 0 || std::size_t(i) >= party.size()) return;
  const Json& m = party[std::size_t(i)];
  std::string id;
  if (m.is_object() && m.contains("id")) {
    const Json& v = m["id"];
    // Ids are compared as text, so the integer 7 and the string "7" name the same member. Other
    // value types use their JSON text.
    id = v.is_string() ? v.get<std::string>() : (v.is_number_integer() ? std::to_string(v.get<std::int64_t>()) : engine::json_dump(v));
  }
  // Choosing the current target again clears it, and an empty string means no fixed target. A
  // member without an id also gives an empty string, so choosing one leaves no target.
  _potion_target = _potion_target == id ? "" : id;
  // The state itself hasn't changed; running it through set_self again lets the HUD pick up the
  // new target.
  const Json copy = state;
  set_self(copy);
}

}  // namespace nadrel
