#include "client/ui/quest_ui.h"

#include "client/ui/style.h"
#include "client/world/map/lighting.h"
#include "client/world/stand_in_log.h"

#include "engine/ui/label.h"

namespace nadrel {

QuestUI::QuestUI() : engine::Control("QuestUI") {
  set_full_rect();
  set_mouse_filter(engine::MouseFilter::ignore);
}

engine::Color QuestUI::mark_color(const std::string& m, bool story) {
  if (m == "…") return engine::Color::hex(MARK_BUSY);
  const bool offer = m == "!" || m == "*";
  if (story) return engine::Color::hex(offer ? MARK_STORY_OFFER : MARK_STORY_TURNIN);
  return engine::Color::hex(offer ? MARK_SIDE_OFFER : MARK_SIDE_TURNIN);
}

const engine::Font& QuestUI::mark_font() {
  static const engine::Font font = Style::ui_font().with_weight(900);
  return font;
}

void QuestUI::style_mark(engine::Label* label, const std::string& m, bool story) {
  if (!label) return;
  const engine::Color col = mark_color(m, story);
  label->set_font(mark_font());
  label->set_font_size(m == "*" ? 40.0f : 28.0f);
  label->set_color(col);
  label->set_outline(8, engine::Color::hex(MARK_OUTLINE));
  engine::Color glow = col;
  glow.a = m == "…" ? 0.0f : 0.8f;
  label->set_shadow(glow, {0, 0}, 18);
  label->set_z_mode(engine::ZMode::absolute);
  label->set_z_index(Lighting::Z_GLOW + 2);
}

engine::Json QuestUI::map_markers() const { return engine::Json::array(); }

void QuestUI::on_event(const std::string& name, const engine::Json& data) {
  StandInLog::record("hud.quests.on_event " + name + " " + engine::json_dump(data));
}
void QuestUI::tutorial(const engine::Json& data) {
  StandInLog::record("hud.quests.tutorial " + engine::json_dump(data));
}
void QuestUI::step_done(const std::string& step) { StandInLog::record("hud.quests.step_done " + step); }
void QuestUI::toggle_journal() { StandInLog::record("hud.quests.toggle_journal"); }
void QuestUI::entered(const engine::Json& d) { StandInLog::record("hud.quests.entered " + engine::jstr(d, "area")); }

}  // namespace nadrel
