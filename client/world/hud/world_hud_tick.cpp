// The HUD's frame step, the hurt flash and low-health heartbeat, the input state the world asks
// for, the controls help strip, the interaction hint and the warning banner.
#include "client/world/hud/world_hud.h"

#include "client/keys.h"
#include "client/pad.h"
#include "client/settings.h"
#include "client/settings_file.h"
#include "client/ui/chat_dock.h"
#include "client/ui/quest_ui.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/hud/minimap.h"
#include "client/world/sound/sfx.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/core/tween.h"
#include "engine/platform/config_file.h"
#include "engine/ui/box_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Color;

namespace {
// tick_watch may be empty, and calling an empty std::function throws, hence the test.
void step(const std::function<void(const char*)>& watch, const char* name) {
  if (watch) watch(name);
}
}  // namespace

// Runs the HUD's parts in a fixed order and tells tick_watch the name of each before it starts.
// Two orders matter: the hurt overlay fades before _beat raises it again, and the boss panel is
// updated before its size places the bag warning and the banner.
void WorldHud::tick(double dt) {
  const double now = _now();
  step(tick_watch, "down");
  if (is_down && _down_label) {
    // Rounded up and held at zero: 4.2 seconds left shows 5s, and a deadline already passed shows
    // 0s.
    const double left = std::max(0.0, std::ceil(_down_until - now));
    _down_label->set_text("Returning to the village… " + std::to_string(int(left)) + "s");
  }
  step(tick_watch, "gather");
  _gather_step(dt);
  step(tick_watch, "hurt");
  if (_hurt) {
    Color m = _hurt->modulate();
    // Fades by 1.5 per second, so the 0.18 set by hurt_flash is gone after 0.12 seconds.
    m.a = std::max(0.0f, m.a - float(1.5 * dt));
    _hurt->set_modulate(m);
  }
  step(tick_watch, "heartbeat");
  _beat(dt);
  step(tick_watch, "boss");
  _tick_boss(dt, now);
  step(tick_watch, "bag");
  const bool boss_open = _boss && _boss->visible();
  // The top margin of 12, the panel's height as drawn, and a gap of 10. A panel 80 high at scale
  // 1.5 gives 12 + 120 + 10 = 142. Without a boss panel it is 0, which lets the banner's own
  // minimum decide.
  const float under_boss = boss_open ? 12 + _boss->get_size().y * _boss->scale().y + 10 : 0;
  if (_bagwarn) {
    const float top = boss_open ? under_boss : 12;
    _bagwarn->set_offset(engine::Side::top, top);
    _bagwarn->set_offset(engine::Side::bottom, top);
  }
  // The banner column keeps its place under the top edge unless the boss panel reaches past it.
  if (_banner) {
    const float top = std::max(70.0f, under_boss);
    _banner->set_offset(engine::Side::top, top);
    _banner->set_offset(engine::Side::bottom, top);
  }
  step(tick_watch, "hotbar");
  _fade_hotbar(dt);
  step(tick_watch, "tutorial");
  if (quests && _party_box)
    quests->place_tutorial(_party_box->get_position().y + _party_box->get_size().y * _party_box->scale().y + 10);
  step(tick_watch, "quests");
  if (quests) quests->tick(dt);
  step(tick_watch, "duel");
  _tick_duel(now);
}

// Only sets the overlay's strength; tick fades it out.
void WorldHud::hurt_flash() {
  StandInLog::record("hud.hurt_flash");
  if (_hurt) _hurt->set_modulate(Color{1, 1, 1, 0.18f});
}

// Works out one frame of the low-health pulse from its arguments alone. beat_t, the time since the
// last beat, is the state carried between calls, and the caller keeps it.
WorldHud::Beat WorldHud::heartbeat_step(double frac, bool down, bool active, bool in_town, double& beat_t, double dt,
                                        double flash_now) {
  Beat b;
  // Written as a negation so that a NaN health fraction also counts as no heartbeat. Clearing
  // beat_t makes the next spell of low health start a fresh beat.
  if (!(frac < LOW_HP) || down || !active || in_town) {
    beat_t = 0;
    b.flash = flash_now;
    return b;
  }
  b.on = true;
  // Runs from 0 at the LOW_HP threshold to 1 at no health, which shortens the period from 1.15 to
  // 0.6 seconds.
  b.danger = 1.0 - frac / LOW_HP;
  b.period = 1.15 - 0.55 * b.danger;
  beat_t += dt;
  // Falls from 1 to 0 over the first 45% of the period. At half of LOW_HP the danger is 0.5 and
  // the period 0.875, so the pulse lasts about 0.39 seconds and the flash sinks from 0.18 to 0.10.
  const double pulse = std::max(0.0, 1.0 - beat_t / (0.45 * b.period));
  // Taking the larger value keeps a stronger hurt flash from being dimmed by the heartbeat.
  b.flash = std::max(flash_now, 0.05 + 0.1 * b.danger + 0.08 * pulse);
  // The sound falls at the end of a period, just before the pulse starts again, so the first one
  // comes a full period after health drops below the threshold.
  if (beat_t >= b.period) {
    beat_t = 0;
    b.sound = true;
  }
  return b;
}

void WorldHud::_beat(double dt) {
  if (!_hurt) return;
  const bool active = world && world->active();
  const bool town = _w_in_town();
  const Beat b = heartbeat_step(_hp_frac, is_down, active, town, _beat_t, dt, _hurt->modulate().a);
  // With no heartbeat the overlay is left to the fade in tick.
  if (!b.on) return;
  _hurt->set_modulate(Color{1, 1, 1, float(b.flash)});
  if (b.sound && world && world->sfx) world->sfx->heartbeat(b.danger);
}

bool WorldHud::typing() const {
  auto* ui = UI::inst();
  if (!ui) return false;
  auto* chat = dynamic_cast<ChatDock*>(ui->chat.get());
  return chat && chat->typing();
}

// Quest windows are checked first because they do not need the UI object; after them come the UI's
// windows and popups, then an open question.
bool WorldHud::blocking() const {
  if (quests && quests->is_open()) return true;
  auto* ui = UI::inst();
  if (!ui) return false;
  if (ui->any_open() || ui->current_popup()) return true;
  // An open yes/no question counts too, so a pad player can answer it.
  if (ui->root) {
    for (const auto& c : ui->root->children()) {
      auto* ctl = dynamic_cast<engine::Control*>(c.get());
      // The question is recognised by its node name, so renaming that node would break this test.
      // One queued for deletion is still among the children but no longer counts.
      if (ctl && ctl->name() == "confirm" && ctl->visible() && !ctl->is_queued_for_deletion()) return true;
    }
  }
  return false;
}

void WorldHud::focus_chat() {
  auto* ui = UI::inst();
  if (!ui) return;
  if (auto* chat = dynamic_cast<ChatDock*>(ui->chat.get())) chat->focus();
}

void WorldHud::toggle_journal() {
  StandInLog::record("hud.toggle_journal");
  if (quests) quests->toggle_journal();
}

void WorldHud::toggle_inventory() {
  if (auto* ui = UI::inst()) ui->action("party");
}

void WorldHud::toggle_map() {
  // The minimap reports the tutorial's "map" step itself.
  if (minimap) minimap->toggle();
}

void WorldHud::quest_event(const std::string& name, const engine::Json& payload) {
  StandInLog::record("hud.quest_event " + name + " " + engine::json_dump(payload));
  if (quests) quests->on_event(name, payload);
}

void WorldHud::tutorial_event(const engine::Json& payload) {
  StandInLog::record("hud.tutorial_event " + engine::json_dump(payload));
  if (quests) quests->tutorial(payload);
}

// An empty text hides the hint; any other replaces what is shown.
void WorldHud::hint(const std::string& text) {
  if (!_hint) return;
  if (text.empty()) {
    _hint->hide();
    return;
  }
  _hint_l->set_text(text);
  _hint->show();
}

// Key names are looked up on each call, so changed bindings appear the next time the text is
// built.
std::string WorldHud::help_text(bool click_mode) {
  const auto k = [](const char* id) { return Keys::label(id); };
  if (click_mode)
    return "Click to move (hold to keep walking) · click a monster to attack it · 1–5 skills · " + k("hp_potion") +
           "/" + k("mp_potion") + " potions · " + k("sprint") + " sprint · " + k("interact") +
           " or click townsfolk to interact · Options → Controls to switch styles";
  return k("up") + k("left") + k("down") + k("right") + " move · " + k("sprint") +
         " sprint · Left / Right click: your two actions · ⇄ swaps them · " + k("hp_potion") + "/" + k("mp_potion") +
         " potions · " + k("interact") + " or click townsfolk to interact · keys can be changed in Options";
}

// The strip shows at full strength the first time and at 0.35 after that. The stored flag must be
// read before it is set below, or the first showing would already be faint.
void WorldHud::_show_help() {
  if (!_help) return;
  bool seen = false;
  {
    const engine::Json opts = SettingsFile::read_section(Settings::SECTION);
    seen = engine::jbool(opts, "world_help_seen", false);
  }
  const bool click = _w_click_mode();
  _help_l->set_text(help_text(click));
  _help->set_modulate(Color{1, 1, 1, seen ? 0.35f : 1.0f});
  _help->show();
  SettingsFile::set_entry(Settings::SECTION, "world_help_seen", true);
  // A new showing restarts the timing.
  if (_help_tw) _help_tw->kill();
  // Waits HELP_STAY_S, fades over one second from the strength it was shown at, so there is no
  // jump, and then hides the strip.
  _help_tw = engine::create_tween(this);
  _help_tw->tween_interval(HELP_STAY_S);
  _help_tw->tween_method<float>(
      [this](float a) {
        Color m = _help->modulate();
        m.a = a;
        _help->set_modulate(m);
      },
      seen ? 0.35f : 1.0f, 0.0f, 1.0);
  _help_tw->tween_callback([this] { _help->hide(); });
}

// Replaces any banner still showing. The new one fades in over 0.4 seconds, holds for 5 and fades
// out over 1, which makes 6.4 in all.
void WorldHud::banner(const std::string& title, const std::string& sub) {
  if (!_banner) return;
  _banner->clear_children();
  auto* t = _banner->make_child<engine::Label>(title, "BannerTitle");
  t->set_font(Style::display(24, 700));
  t->set_font_size(24);
  t->set_color(Color::hex("#ff6a4a"));
  t->set_outline(6, Color{0, 0, 0, 0.9f});
  t->set_align(engine::TextAlign::center);
  auto* s = _banner->make_child<engine::Label>(sub, "BannerSub");
  s->set_font_size(13);
  s->set_color(Style::ACCENT_PALE);
  s->set_outline(4, Color::black());
  s->set_align(engine::TextAlign::center);
  _banner->set_modulate(Color{1, 1, 1, 0});
  // An unfinished animation from the previous banner would go on setting the same opacity and
  // fight the new one.
  if (_banner_tw) _banner_tw->kill();
  _banner_tw = engine::create_tween(this);
  const auto set = [this](float a) { _banner->set_modulate(Color{1, 1, 1, a}); };
  _banner_tw->tween_method<float>(set, 0.0f, 1.0f, 0.4);
  _banner_tw->tween_interval(5.0);
  _banner_tw->tween_method<float>(set, 1.0f, 0.0f, 1.0);
}

}  // namespace nadrel
