/*
 * Builds the HUD's child controls, keeps them scaled and placed, and shows the party state it is
 * given. The constructor makes just the cover; the other parts wait for the first entry into the
 * tree, and a flag keeps them from being made twice. set_self takes a state payload, fills or
 * hides the reusable party frames, updates the bag warning and passes the payload on to the
 * experience and action bars. A scale change goes through _apply_scale, while _process places the
 * bottom stack again on each frame. The arithmetic behind that placement, in _clear_chat, depends
 * on its argument alone.
 */
#include "client/world/hud/world_hud.h"

#include "client/keys.h"
#include "client/ui/chat_dock.h"
#include "client/ui/grad_bar.h"
#include "client/ui/quest_ui.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/hud/events_widget.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/touch_controls.h"
#include "client/world/sound/voice.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Vec2;

namespace {

struct FxIcon {
  const char* key;
  const char* icon;
};
constexpr FxIcon MEMBER_FX[] = {{"poison", "☠"}, {"burn", "🔥"}, {"stun", "✦"}, {"atk", "⚔"}, {"def", "🛡"}};

Color navy(float a) {
  Color c = WorldHud::NAVY;
  c.a = a;
  return c;
}

// The format must hold exactly two %lld conversions, matching the two arguments. Output longer
// than 95 bytes is cut short.
std::string fmt_int(const char* f, long long a, long long b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, f, a, b);
  return buf;
}

}  // namespace

WorldHud::WorldHud() : engine::Control("WorldHud") {
  root = this;
  set_full_rect();
  set_mouse_filter(engine::MouseFilter::ignore);
  set_theme(Style::theme());
  // The cover exists from the start: the world screen puts it up before the HUD has joined.
  _build_cover();
}

WorldHud::~WorldHud() = default;

// Outside the tree there is no clock, so the time reads 0.
double WorldHud::_now() const {
  if (auto* tree = get_tree()) return double(tree->clock().monotonic_ms()) / 1000.0;
  return 0.0;
}

engine::Scheduler* WorldHud::_sched() const {
  auto* tree = get_tree();
  return tree ? &tree->scheduler() : nullptr;
}

void WorldHud::_enter_tree() {
  engine::Control::_enter_tree();
  set_process(true);
  // Joining the tree again must not build a second set of children. The same flag makes set_self
  // ignore payloads that come before the parts exist.
  if (_built) return;
  _built = true;
  _build();
}

std::unique_ptr<engine::PanelContainer> WorldHud::_panel(float alpha, float radius, float margin) {
  auto p = std::make_unique<engine::PanelContainer>("HudPanel");
  p->set_frame_override("panel", Style::box(navy(alpha), Color::hex(SLATE), radius, 1, margin));
  return p;
}

std::unique_ptr<engine::ProgressBar> WorldHud::_progress(Color fill, float height) {
  auto bar = std::make_unique<engine::ProgressBar>("HudProgress");
  bar->set_show_percent(engine::ShowPercent::no);
  bar->set_mouse_filter(engine::MouseFilter::ignore);
  bar->set_frame_override("fill", Style::box(fill, Color::transparent(), 3, 0, 0));
  bar->set_frame_override("background", Style::box(Color{1, 1, 1, 0.07f}, Color::transparent(), 3, 0, 0));
  bar->set_custom_minimum_size({0, height});
  return bar;
}

// Children made later stand over earlier ones, so the order of the steps below is the stacking
// order. A new part belongs at the step whose layer it needs.
void WorldHud::_build() {
  // 1-2: the overlay itself and the voice player.
  voice = make_child<Voice>();
  // 3: the hurt flash under everything.
  _hurt = make_child<engine::ColorRect>(Color{0.8f, 0.05f, 0.05f, 1}, "Hurt");
  _hurt->set_full_rect();
  _hurt->set_mouse_filter(engine::MouseFilter::ignore);
  // The layer keeps its red and starts invisible through a modulate alpha of 0.
  _hurt->set_modulate(Color{1, 1, 1, 0});
  // 4-7.
  _build_party();
  _build_bottom();
  _build_feed();
  _build_dialog();
  // 8: the boss panel and the bag warning.
  _build_boss();
  {
    auto p = _panel(0.9f, 14, 7);
    p->set_frame_override("panel",
                          Style::box(navy(0.9f), Color::hex(SLATE), 14, 1, 7).with_margins(14, 7, 14, 7));
    p->set_name("BagWarn");
    p->set_mouse_filter(engine::MouseFilter::ignore);
    _bagwarn = static_cast<engine::PanelContainer*>(add_child(std::move(p)));
    Style::dock(_bagwarn, "tc", {0, 12});
    _bagwarn_l = _bagwarn->make_child<engine::Label>("", "BagWarnText");
    _bagwarn_l->set_font_size(12);
    _bagwarn_l->set_mouse_filter(engine::MouseFilter::ignore);
    _bagwarn->hide();
  }
  // 9: the death screen.
  _build_misc();
  // 10-12.
  auto mm = std::make_unique<Minimap>();
  // The pointer is set before add_child, so it is already there when the minimap joins the tree.
  mm->world = world;
  minimap = static_cast<Minimap*>(add_child(std::move(mm)));
  events = make_child<EventsWidget>();
  Style::dock(events, "bl", {12, 12});
  auto q = std::make_unique<QuestUI>();
  q->hud = this;
  quests = static_cast<QuestUI*>(add_child(std::move(q)));
  // 13.
  _build_extra();
  // 14.
  if (TouchControls::wanted()) {
    auto t = std::make_unique<TouchControls>();
    t->world = world;
    touch = static_cast<TouchControls*>(add_child(std::move(t)));
  }
  // 15: the cover was made first; it goes back over everything built since.
  move_child(_cover, children().size() - 1);
  // 16.
  if (auto* ui = UI::inst()) {
    ui->_watch_scale();
    // The touch controls are not among the scaled parts, so a new factor has to reach them through
    // their own layout call.
    ui->ui_scale_changed.connect(this, [this] {
      _apply_scale();
      if (touch) touch->_layout();
    });
  }
  // The new parts need their pivots and scale now, without waiting for a change signal. This also
  // covers a run without UI, where the factor is 1.
  _apply_scale();
}

void WorldHud::_build_party() {
  _party_box = make_child<engine::BoxContainer>(engine::Orientation::vertical, "Party");
  _party_box->set_separation(6);
  _party_box->set_mouse_filter(engine::MouseFilter::ignore);
  Style::dock(_party_box, "tl", {12, 12});
  _area_title = make_child<engine::Label>("", "AreaTitle");
  _area_title->set_font(Style::display(34, 700));
  _area_title->set_font_size(34);
  _area_title->set_color(Style::ACCENT_WARM);
  _area_title->set_outline(6, Color::black());
  _area_title->set_align(engine::TextAlign::center);
  _area_title->set_mouse_filter(engine::MouseFilter::ignore);
  _area_title->set_modulate(Color{1, 1, 1, 0});
  // Top and bottom share one anchor, so the title spans the full width at 18% of the HUD's height,
  // for example 129.6 px down on a 720 px screen.
  _area_title->set_anchors(0, 0.18f, 1, 0.18f);
}

void WorldHud::_build_extra() {
  _hint = static_cast<engine::PanelContainer*>(add_child(_panel()));
  _hint->set_name("Hint");
  {
    Color b = Style::ACCENT;
    b.a = 0.4f;
    _hint->set_frame_override("panel", Style::box(Color{0.03f, 0.04f, 0.08f, 0.85f}, b, 16, 1, 7));
  }
  _hint->set_mouse_filter(engine::MouseFilter::ignore);
  Style::dock(_hint, "bc", {0, 150});
  _hint_l = _hint->make_child<engine::Label>("", "HintText");
  _hint_l->set_font_size(15);
  _hint_l->set_color(Style::TEXT_BRIGHT);
  _hint->hide();
  _banner = make_child<engine::BoxContainer>(engine::Orientation::vertical, "Banner");
  _banner->set_mouse_filter(engine::MouseFilter::ignore);
  Style::dock(_banner, "tc", {0, 70});
  _banner->set_modulate(Color{1, 1, 1, 0});
  _build_duel();
}

// --- scaling ---

void WorldHud::add_scaled(engine::Control* panel) {
  if (!panel) return;
  // The panel is held weakly, so its owner may free it without telling the HUD.
  extra_scaled.emplace_back(panel);
  _apply_scale();
}

std::vector<engine::Control*> WorldHud::_scaled_parts() {
  std::vector<engine::Control*> out{_party_box, _bottom, minimap, _feed, _boss, _bagwarn, events, _dialog,
                                    _hint,      _banner, _duel,   _help};
  // Dead entries go before the loop below reads the list, which also keeps the list from growing
  // as panels come and go.
  std::erase_if(extra_scaled, [](const engine::Weak<engine::Control>& w) { return w.get() == nullptr; });
  for (auto& w : extra_scaled) out.push_back(w.get());
  if (quests) {
    out.push_back(quests->_tracker_panel);
    out.push_back(quests->_tut_panel);
  }
  // Parts that are not built yet, and quest panels that do not exist, are still null here. Callers
  // may use every returned pointer without a check, but should not keep it beyond the part's life.
  std::erase(out, nullptr);
  return out;
}

void WorldHud::_pivot(engine::Control* c) {
  const Vec2 s = c->get_size();
  // The pivot sits at the anchor's fraction of the part's own size, so scaling grows the part away
  // from the edge it is docked to. A 600 by 100 px part anchored at 0.5 and 1 pivots at (300,
  // 100): its bottom centre stays put at any factor.
  c->set_pivot_offset({c->anchor(engine::Side::left) * s.x, c->anchor(engine::Side::top) * s.y});
}

void WorldHud::_apply_scale() {
  const float k = UI::inst() ? float(UI::inst()->ui_factor()) : 1.0f;
  _last_scaled = _scaled_parts();
  for (engine::Control* c : _last_scaled) {
    const engine::ObjectId oid = c->object_id();
    // Index and generation together name one control for good. A new control that reuses a freed
    // index has another generation, so it gets its own resize hook.
    const std::uint64_t key = (std::uint64_t(oid.index) << 32) | oid.generation;
    // _apply_scale runs many times over the same parts. Without this check each run would add one
    // more resize handler to every part.
    if (!_pivot_seen.count(key)) {
      _pivot_seen[key] = true;
      engine::Weak<engine::Control> weak(c);
      c->resized.connect(c, [this, weak] {
        if (auto* w = weak.get()) _pivot(w);
      });
    }
    // The hook acts on later resizes; the pivot for the present size has to be set here.
    _pivot(c);
    c->set_scale({k, k});
  }
}

// --- party frames ---

PartyFrame& WorldHud::_frame_for(std::size_t i) {
  // Frames are made on demand and kept, so a shrinking party costs nothing but hiding. Growing the
  // vector can move its elements: a PartyFrame reference from an earlier call must not be used
  // after a call that adds frames.
  while (_frames.size() < i + 1) {
    const int index = int(_frames.size());
    PartyFrame f;
    auto p = _panel(0.82f, 10, 8);
    p->set_name("PartyFrame" + std::to_string(index));
    p->set_custom_minimum_size({200, 0});
    p->set_mouse_filter(engine::MouseFilter::stop);
    // The handler captures the index and not the PartyFrame, whose address changes when the vector
    // grows.
    p->gui_input.connect(p.get(), [this, index](const engine::InputEvent& e) {
      if (e.type == engine::InputEventType::mouse_button && e.pressed && e.button == engine::MOUSE_LEFT) {
        if (_frames.size() > std::size_t(index)) _frames[std::size_t(index)].panel->accept_event();
        _toggle_target(index);
      }
    });
    f.panel = static_cast<engine::PanelContainer*>(_party_box->add_child(std::move(p)));
    auto* col = f.panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
    col->set_separation(3);
    col->set_mouse_filter(engine::MouseFilter::ignore);
    auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
    row->set_mouse_filter(engine::MouseFilter::ignore);
    f.name = row->make_child<engine::Label>("", "Name");
    f.name->set_font_size(12);
    f.name->set_color(Style::TEXT_BRIGHT);
    f.name->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    f.name->set_clip_contents(engine::ClipContents::yes);
    f.name->set_mouse_filter(engine::MouseFilter::ignore);
    f.lv = row->make_child<engine::Label>("", "Level");
    f.lv->set_font_size(11);
    f.lv->set_color(Style::ACCENT_LIGHT);
    f.lv->set_mouse_filter(engine::MouseFilter::ignore);
    f.hp = col->make_child<GradBar>()->setup(Color::hex("#2d7a45"), Color::hex("#5cc37a"), 12);
    f.mp = col->make_child<GradBar>()->setup(Color::hex("#2a5a95"), Color::hex("#6aa6e8"), 12);
    f.mp->text_color = Color::hex("#eaf3ff");
    if (auto* ui = UI::inst()) ui->fade_panel(f.panel);
    _frames.push_back(f);
  }
  return _frames[i];
}

void WorldHud::_member_style(PartyFrame& f, bool lead, bool target, bool down) {
  Color border = Color::hex(SLATE);
  // The frame is built from scratch on every call, so a highlight from the previous state cannot
  // linger. The potion target wins over the lead: a hero who is both gets the green border and
  // glow.
  engine::FrameBox box = Style::box(navy(0.82f), border, 10, 1, 0).with_margins(9, 7, 9, 8);
  if (target) {
    box.style.border = Color::hex("#6fd08a");
    box.style.shadow = Color::hex("#6fd08a");
    box.style.shadow.a = 0.35f;
    box.style.shadow_size_px = 6;
  } else if (lead) {
    box.style.border = Style::ACCENT;
    box.style.border.a = 0.4f;
  }
  f.panel->set_frame_override("panel", box);
  f.panel->set_modulate(down ? Color{0.7f, 0.7f, 0.7f, 0.5f} : Color::white());
}

std::string WorldHud::_fx_icons(const engine::Json& fx) {
  std::string out;
  if (!fx.is_array()) return out;
  for (const auto& rec : fx) {
    out += ' ';
    const std::string k = engine::jstr(rec, "k");
    for (const auto& row : MEMBER_FX)
      if (k == row.key) out += row.icon;
  }
  return out;
}

std::int64_t WorldHud::whole(const engine::Json& v, std::int64_t fallback) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) return std::int64_t(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Infinity and NaN have no integer value and give the fallback.
    if (!std::isfinite(d)) return fallback;
    // Converting a double outside the int64 range is undefined, so the bounds stop slightly inside
    // it, at 9.2e18 against a limit of about 9.22e18. Within them the fraction is cut toward zero:
    // 2.9 gives 2 and -2.9 gives -2.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return std::int64_t(d);
  }
  return fallback;
}

namespace {
// A record that is no object, a missing key, a value that is no number and a non-finite number all
// give the fallback, so the bars never receive NaN.
double num(const engine::Json& rec, const char* key, double fallback = 0) {
  if (!rec.is_object()) return fallback;
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_number()) return fallback;
  const double d = it->get<double>();
  return std::isfinite(d) ? d : fallback;
}
// Ids may come as numbers or as strings; 7 and "7" both become "7", so they compare equal to the
// stored potion target. Null becomes "", which never counts as a target.
std::string id_text(const engine::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  return engine::json_dump(v);
}
}  // namespace

std::optional<WorldHud::BagWarn> WorldHud::bag_warning(const engine::Json& bag) {
  if (!bag.is_array() || bag.size() != 2 || !bag[0].is_number() || !bag[1].is_number()) return std::nullopt;
  const double used = bag[0].get<double>(), cap = bag[1].get<double>();
  if (!std::isfinite(used) || !std::isfinite(cap)) return std::nullopt;
  BagWarn w;
  // The warning starts two slots before the limit. With a capacity of 40, 37 used stays hidden, 38
  // shows "38/40" and 40 switches to the full text. The text is filled in even when show is false.
  w.show = used >= cap - 2;
  if (used >= cap) {
    w.text = "🎒 Bag full — new loot goes to your stash";
    w.color = "#ff8a7a";
  } else {
    w.text = fmt_int("🎒 Bag almost full (%lld/%lld)", (long long)used, (long long)cap);
    w.color = "#ffcf7a";
  }
  return w;
}

void WorldHud::set_self(const engine::Json& state) {
  StandInLog::record("hud.set_self");
  if (!_built) return;
  const engine::Json party = state.is_object() && state.contains("party") && state["party"].is_array()
                                 ? state["party"]
                                 : engine::Json::array();
  // Counts the valid members and not the array positions, so an entry that is no object leaves no
  // empty frame and does not shift the hero away from frame 0.
  std::size_t count = 0;
  for (const auto& m : party) {
    if (!m.is_object()) continue;
    const std::size_t i = count++;
    PartyFrame& f = _frame_for(i);
    f.panel->show();
    const std::string id = id_text(m.contains("id") ? m["id"] : engine::Json());
    const bool target = !_potion_target.empty() && _potion_target == id;
    const std::string name = engine::jstr(m, "n");
    f.name->set_text((target ? "🧪 " : "") + name + _fx_icons(m.contains("fx") ? m["fx"] : engine::Json()));
    const long long lv = (long long)whole(m.contains("lv") ? m["lv"] : engine::Json(), 1);
    f.lv->set_text("Lv " + std::to_string(lv));
    const double hp = num(m, "hp"), mhp = num(m, "mhp", 1), mp = num(m, "mp"), mmp = num(m, "mmp", 1);
    f.hp->set_values(hp, mhp, fmt_int("%lld/%lld", (long long)hp, (long long)mhp));
    f.mp->set_values(mp, mmp, fmt_int("%lld/%lld", (long long)mp, (long long)mmp));
    const bool down = whole(m.contains("d") ? m["d"] : engine::Json(), 0) == 1;
    // A downed hero is stored as full health, not as 0. Otherwise 30 of 120 gives 0.25, and the
    // floor of 1 under the maximum prevents a division by zero.
    if (i == 0) _hp_frac = down ? 1.0 : std::clamp(hp / std::max(1.0, mhp), 0.0, 1.0);
    _member_style(f, i == 0, target, down);
    // Key labels are looked up for target1 to target4 alone, so the hero's own frame and members
    // past the fourth get a tooltip that names no key.
    if (i >= 1 && i <= 4) {
      const std::string key = Keys::label("target" + std::to_string(i));
      f.panel->set_tooltip_text(target ? "Potions go to " + name + " — click (or " + key + ") for auto"
                                       : "Click (or " + key + ") to use potions on " + name);
    } else {
      f.panel->set_tooltip_text(target ? "Potions go to " + name + " — click for auto"
                                       : "Click to use potions on " + name);
    }
    if (i == 0) {
      // The level is limited before it is narrowed to int, since the payload may hold any 64-bit
      // number. MobEnt::my_level is static, so this one write serves all monsters.
      MobEnt::my_level = int(std::clamp<long long>(lv, -1000000, 1000000));
      _refresh_exp(state);
    }
  }
  // Frames left over from a larger party are hidden and wait for reuse. A payload without a party
  // hides them all.
  for (std::size_t i = count; i < _frames.size(); ++i) _frames[i].panel->hide();
  // A payload with no bag, or with a malformed one, leaves the warning as it was.
  if (state.is_object() && state.contains("bag")) {
    if (auto w = bag_warning(state["bag"])) {
      _bagwarn->set_visible(w->show);
      _bagwarn_l->set_text(w->text);
      _bagwarn_l->set_color(Color::hex(w->color));
    }
  }
  _render_bar(state);
}

// --- the bottom-left stack ---

WorldHud::ChatPlace WorldHud::_clear_chat(const ChatClear& in) {
  ChatPlace out;
  float lift = in.has_chat ? in.lift : 0.0f;
  // The stack must also clear the joystick: at factor 1 that is 2 * 74 + 80 = 228 px. The higher
  // of the dock and the joystick decides; the two do not add up.
  if (in.touch) lift = std::max(lift, (2 * TouchControls::JOY_R + 80) * in.k);
  float y = 12 + lift;
  out.events_bottom = y;
  // Heights are unscaled and need the factor, while the dock's lift is already in pixels. With a
  // lift of 200 and a 100 px events panel at factor 1, the events stand at 212 and the feed at
  // 320.
  if (in.events_visible) y += in.events_h * in.k + 8;
  const float cw = in.has_chat ? in.cover_w + 8 : 0.0f;
  const float bw = in.bottom_w * in.k;
  const float left = (in.width - bw) / 2;
  // The column moves right just far enough to clear the dock. At width 1280 and a 600 px column,
  // left is 340; a dock covering 400 px needs 408, so the shift is 68.
  float shift = std::max(0.0f, cw - left);
  // The shift stops 8 px before the right edge, at 332 in the same example. A column too wide for
  // the screen gets a limit of 0 and does not move right.
  shift = std::min(shift, std::max(0.0f, in.width - bw - 8 - left));
  // An events panel that would stand as low as the bottom column (the dock folded) goes up above
  // it, so it never covers the action bar's end.
  if (in.events_visible && out.events_bottom < 12 + in.bottom_h * in.k) {
    // With a 120 px column at factor 1 and no lift, 12 is below 132, so the events panel rises to
    // 140. The feed's height has to be worked out again from there.
    out.events_bottom = 12 + in.bottom_h * in.k + 8;
    y = out.events_bottom + in.events_h * in.k + 8;
  }
  out.feed_bottom = y;
  // The left edge holds two stacks: the party frames and the getting-started card from the top,
  // the chat dock, the events panel and the feed from the bottom. When the events panel would
  // reach up into the top stack, it and the feed stand in a second column right of that stack.
  if (in.events_visible && in.top_bottom > 0) {
    // This is the panel's upper edge measured from the top. At height 720, with the events at 212
    // and 100 px tall, it is 408; a top stack ending at 420 needs 428, so the panel and the feed
    // move aside.
    const float events_top = in.height - out.events_bottom - in.events_h * in.k;
    if (events_top < in.top_bottom + 8) out.left = in.top_right + 10;
  }
  if (in.touch) {
    // This comes last so that the button cluster outranks the dock. At width 1280 the limit is
    // 860; a 600 px column at 340 would end at 940, so its shift becomes -80. The floor of -left
    // keeps the column's left edge on the screen.
    const float limit = in.width - TouchControls::CLUSTER_W * in.k;
    if (left + shift + bw > limit) shift = std::max(-left, limit - bw - left);
  }
  out.shift = shift;
  return out;
}

void WorldHud::_place_stack() {
  if (!_feed || !_bottom) return;
  ChatClear in;
  auto* ui = UI::inst();
  in.k = ui ? float(ui->ui_factor()) : 1.0f;
  in.width = get_size().x;
  in.bottom_w = _bottom->get_size().x;
  in.touch = touch != nullptr;
  if (ui) {
    // The cast gives null when there is no chat or it is another kind of control; the dock then
    // counts as absent and takes no room.
    if (auto* chat = dynamic_cast<ChatDock*>(ui->chat.get())) {
      in.has_chat = true;
      in.lift = chat->cover_height();
      in.cover_w = chat->cover_width();
    }
  }
  in.events_visible = events && events->visible();
  in.events_h = events ? events->get_size().y : 0;
  in.bottom_h = _bottom->get_size().y;
  in.height = get_size().y;
  const auto take = [&in](const engine::Control* c) {
    // Hidden pieces take no room, including those hidden through a parent.
    if (!c || !c->is_visible_in_tree()) return;
    // get_size is unscaled, so the factor is applied here; the maximum merges several pieces into
    // one block.
    in.top_bottom = std::max(in.top_bottom, c->get_position().y + c->get_size().y * c->scale().y);
    in.top_right = std::max(in.top_right, c->get_position().x + c->get_size().x * c->scale().x);
  };
  take(_party_box);
  if (quests) take(quests->tutorial_card());
  const ChatPlace p = _clear_chat(in);
  if (events) {
    // Distances count upward from the bottom while offsets run downward, hence the minus. Opposite
    // sides get the same value, so the offsets add no size of their own.
    events->set_offset(engine::Side::bottom, -p.events_bottom);
    events->set_offset(engine::Side::top, -p.events_bottom);
    events->set_offset(engine::Side::left, p.left);
    events->set_offset(engine::Side::right, p.left);
  }
  _feed->set_offset(engine::Side::bottom, -p.feed_bottom);
  _feed->set_offset(engine::Side::top, -p.feed_bottom);
  _feed->set_offset(engine::Side::left, p.left);
  _feed->set_offset(engine::Side::right, p.left);
  // Half the width centres the column on its anchor before the shift is added: 600 px wide with a
  // shift of 68 gives -232. The unscaled width is right here because scaling happens around the
  // pivot.
  const float half = _bottom->get_size().x / 2;
  _bottom->set_offset(engine::Side::left, -half + p.shift);
  _bottom->set_offset(engine::Side::right, -half + p.shift);
}

void WorldHud::_process(double delta_s) {
  // Runs on every frame, since the dock, the events panel and the party frames can change size or
  // visibility without telling the HUD.
  _place_stack();
  _feed_expire();
  _iris_step();
  _plain_step(delta_s);
  // After a long frame the motes advance by at most 0.05 s and do not leap.
  _tick_motes(std::min(delta_s, 0.05));
}

std::string WorldHud::_thousands(std::int64_t n) {
  // |INT64_MIN| does not fit an int64: work in unsigned.
  std::uint64_t mag = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
  std::string digits = std::to_string(mag);
  std::string out;
  // The first group takes the digits left over from groups of three, or a full group when none are
  // left over: 1234567 starts with one digit and 123456 with three.
  int lead = int(digits.size() % 3);
  if (lead == 0) lead = 3;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in at the start of each later group, so 1234567 gets them before digits 1 and
    // 4, counted from 0, and reads 1,234,567. The test for 0 is needed because a first group of
    // three gives -3 there, which also divides by 3 and would put a comma in front.
    if (i != 0 && (int(i) - lead) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// --- displays of other parts ---

void WorldHud::reopen_events() {
  if (events) events->reopen();
}
void WorldHud::tutorial_step_done(const std::string& step) {
  // Who reported which step, for the routing tests.
  StandInLog::record("hud.quests.step_done " + step);
  // The report is logged even before the quest layer exists, but the step itself is then dropped.
  if (quests) quests->step_done(step);
}

}  // namespace nadrel
