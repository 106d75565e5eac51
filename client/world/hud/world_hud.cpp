#include "client/world/hud/world_hud.h"

#include "client/ui/chat_dock.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/fx/vfx.h"
#include "client/world/sound/voice.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "engine/core/tween.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"

#include <cstdlib>

#include <cstdio>

namespace nadrel {

namespace {
constexpr engine::Color COVER_COL{0.03f, 0.04f, 0.07f, 1.0f};
}

WorldHud::WorldHud() : engine::Control("WorldHud") {
  set_full_rect();
  set_mouse_filter(engine::MouseFilter::ignore);
  _cover = make_child<engine::ColorRect>(COVER_COL, "Cover");
  _cover->set_full_rect();
  _cover->set_mouse_filter(engine::MouseFilter::stop);
  _cover_label = _cover->make_child<engine::Label>("", "CoverTitle");
  _cover_label->set_full_rect();
  _cover_label->set_align(engine::TextAlign::center, engine::VAlign::center);
  _cover_label->set_font(Style::display(COVER_TITLE_PX, 700));
  _cover_label->set_font_size(COVER_TITLE_PX);
  _cover_label->set_color(Style::ACCENT_PALE);
  _cover_label->set_mouse_filter(engine::MouseFilter::ignore);
  _cover->hide();
  voice = make_child<Voice>();
}

void WorldHud::loading(const std::string& title) {
  StandInLog::record("hud.loading " + title);
  if (_fade) _fade->kill();
  _fade.reset();
  if (!title.empty()) {
    _covered = true;
    _cover_title = title;
    _cover_label->set_text(title);
    _cover->set_modulate(engine::Color::white());
    _cover->show();
    return;
  }
  _covered = false;
  _teleport(false);
  if (!_cover->visible()) return;
  _fade = engine::create_tween(this);
  _fade->tween_method<float>(
      [this](float a) {
        _cover->set_modulate(engine::Color{1, 1, 1, a});
      },
      1.0f, 0.0f, COVER_FADE_S);
  _fade->tween_callback([this] { _cover->hide(); });
}

bool WorldHud::blocking() const {
  auto* ui = UI::inst();
  return ui && ui->any_open();
}

bool WorldHud::typing() const {
  auto* ui = UI::inst();
  if (!ui) return false;
  auto* chat = dynamic_cast<ChatDock*>(ui->chat.get());
  return chat && chat->typing();
}

std::string WorldHud::_thousands(std::int64_t n) {
  // |INT64_MIN| does not fit an int64: work in unsigned.
  std::uint64_t mag = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
  std::string digits = std::to_string(mag);
  std::string out;
  int lead = int(digits.size() % 3);
  if (lead == 0) lead = 3;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (int(i) - lead) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

void WorldHud::entered(const engine::Json& entry) {
  StandInLog::record("hud.entered " + engine::jstr(entry, "area"));
}
void WorldHud::set_self(const engine::Json& self_state) {
  (void)self_state;
  StandInLog::record("hud.set_self");
}
void WorldHud::set_paused(bool paused, bool fade, bool text_ui, const engine::Json& dungeon) {
  StandInLog::record(std::string("hud.set_paused ") + (paused ? "1" : "0") + (fade ? " fade" : "") +
                     (text_ui ? " text_ui" : "") + (dungeon.is_object() ? " dungeon" : ""));
  if (paused && fade && world && world->me) _teleport(true);
  if (!paused) _teleport(false);
}

void WorldHud::_teleport(bool out) {
  if (out) _tp_pending = true;
  else if (!_tp_pending) return;
  Vfx* vfx = world ? world->vfx : nullptr;
  if (!vfx) return;
  engine::Node* hero = nullptr;
  if (auto it = world->ents.find(world->me_id); !world->me_id.empty() && it != world->ents.end()) hero = it->second.get();
  if (out) {
    vfx->tp_out(hero);
  } else {
    _tp_pending = false;
    vfx->tp_in(hero);
  }
}
void WorldHud::show_down(double seconds) {
  StandInLog::record("hud.show_down " + std::to_string(int(seconds)));
  is_down = true;
}
void WorldHud::hide_down(std::int64_t gold_lost) {
  StandInLog::record("hud.hide_down " + std::to_string(gold_lost));
  is_down = false;
}
void WorldHud::reward(const engine::Json& r) { StandInLog::record("hud.reward " + engine::jstr(r, "enemy")); }
void WorldHud::story_banner(const std::string& title, const std::string& line, const std::string& col) {
  StandInLog::record("hud.story_banner " + title + " | " + line + " | " + col);
}
void WorldHud::level_banner(int level, const std::string& name) {
  StandInLog::record("hud.level_banner " + std::to_string(level) + " " + name);
}
void WorldHud::npc_dialog(const std::string& name, const std::string& text, const std::string& vo) {
  StandInLog::record("hud.npc_dialog " + name + " | " + text + " | " + vo);
  if (!vo.empty() && voice) voice->play(name, vo);
}
void WorldHud::confirm(const engine::Json& payload) { StandInLog::record("hud.confirm " + engine::json_dump(payload)); }
void WorldHud::gathered(const engine::Json& payload) { StandInLog::record("hud.gathered " + engine::json_dump(payload)); }
void WorldHud::boss_event(const engine::Json& payload) { StandInLog::record("hud.boss_event " + engine::json_dump(payload)); }
void WorldHud::duel_state(const engine::Json& payload) { StandInLog::record("hud.duel_state " + engine::json_dump(payload)); }
void WorldHud::quest_event(const std::string& name, const engine::Json& payload) {
  StandInLog::record("hud.quest_event " + name + " " + engine::json_dump(payload));
}
void WorldHud::tutorial_event(const engine::Json& payload) { StandInLog::record("hud.tutorial_event " + engine::json_dump(payload)); }
void WorldHud::boss_state(const engine::Json& snap, MobEnt* ent) {
  (void)ent;
  StandInLog::record("hud.boss_state " + engine::jstr(snap, "id"));
}
void WorldHud::boss_near(const std::string& name) { StandInLog::record("hud.boss_near " + name); }
void WorldHud::hurt_flash() { StandInLog::record("hud.hurt_flash"); }
void WorldHud::telegraph(const engine::Json& ev) { StandInLog::record("hud.telegraph " + engine::jstr(ev, "k")); }
void WorldHud::gather_bar(double seconds, const std::string& kind, const engine::Json& node) {
  char b[64];
  std::snprintf(b, sizeof b, "%g", seconds);
  StandInLog::record("hud.gather_bar " + std::string(b) + " " + kind + " " + engine::json_dump(node));
}
void WorldHud::boss_say(const engine::Json& ev) {
  StandInLog::record("hud.boss_say " + engine::jstr(ev, "id"));
  const std::string vo = engine::jstr(ev, "vo");
  if (!vo.empty() && voice) voice->play(engine::jstr(ev, "vb"), vo);
}
void WorldHud::tick(double delta_s) { (void)delta_s; }
void WorldHud::toggle_journal() { StandInLog::record("hud.toggle_journal"); }
void WorldHud::channel_picker() { StandInLog::record("hud.channel_picker"); }
void WorldHud::reopen_events() { StandInLog::record("hud.events.reopen"); }
void WorldHud::tutorial_step_done(const std::string& step) { StandInLog::record("hud.quests.step_done " + step); }
void WorldHud::toggle_inventory() {}
void WorldHud::toggle_map() {}
void WorldHud::toggle_target(int member) { (void)member; }
void WorldHud::focus_chat() {}
void WorldHud::hint(const std::string& text) { (void)text; }
void WorldHud::feed(const std::string& rich_text) { StandInLog::record("hud.feed " + rich_text); }

}  // namespace nadrel
