#include "client/world/entities/mob_ent.h"

#include "client/world/fx/fx.h"
#include "client/world/map/shadows.h"

#include "engine/core/log.h"
#include "engine/platform/data_files.h"
#include "engine/render/sprite.h"
#include "engine/ui/label.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace nadrel {

namespace {
// The packaged file, through the mounted content packs.
std::optional<std::string> read_tables_file() { return engine::data_files::read(MobEnt::TABLES_FILE); }
}  // namespace

MobEnt::MobEnt() : engine::CanvasItem("MobEnt") {
  _blob = make_child<engine::Sprite>("Blob");
  _blob->set_texture(Shadows::blob_tex());
  _blob->set_position({2.0f, -1.0f});
  _blob->set_modulate(engine::Color{1, 1, 1, 0.5f});
  _label = static_cast<engine::Label*>(add_child(Fx::world_label(8)));
  _label->set_name("Label");
}

std::string MobEnt::level_color(int mob_level) {
  const int d = mob_level - my_level;
  if (d >= 4) return "#ee6a5c";
  if (d >= 2) return "#f0a14a";
  if (d <= -4) return "#8b8fa0";
  return "#e6dfcf";
}

void MobEnt::setup(const std::string& sprite, bool is_boss, bool is_fresh) {
  sprite_id = sprite;
  boss = is_boss;
  fresh = is_fresh;
  double k = 0.74;
  if (const engine::Json* rig = engine::jfind(engine::jobj(tables, "MOB_RIGS"), sprite); rig && rig->is_object())
    k = engine::jnum(*rig, "scale", 0.74);
  const float px = float(Shadows::BLOB_PX);
  _blob->set_scale({float(40.0 * k + 6.0) / px, float(14.0 * k + 3.0) / px});
  refresh_label();
}

void MobEnt::refresh_label() {
  char buf[512];
  if (boss) {
    _label->set_text("\u2620 " + mob_name);
    _label->set_color(engine::Color::hex("#e6dfcf"));
    Fx::center_label(_label, -(LABEL_H + 6.0f + 27.0f));
  } else if (!champion.empty()) {
    std::snprintf(buf, sizeof buf, "\u2605 Lv%d %s %s", lv, champion.c_str(), mob_name.c_str());
    _label->set_text(buf);
    _label->set_color(engine::Color::hex(CHAMPION_COL));
    Fx::center_label(_label, -(LABEL_H + 11.0f));
  } else {
    std::snprintf(buf, sizeof buf, "Lv%d %s", lv, mob_name.c_str());
    _label->set_text(buf);
    _label->set_color(engine::Color::hex(level_color(lv)));
    Fx::center_label(_label, -(LABEL_H + 9.0f));
  }
  _label->set_visible(!dying);
}

void MobEnt::set_champion(const std::string& title) {
  if (title.empty() || title == champion) return;
  champion = title;
  set_scale({CHAMPION_SCALE, CHAMPION_SCALE});
  refresh_label();
}

void MobEnt::interpolate(double t) {
  if (auto p = _samples.at(t, INTERP)) set_position(*p);
}

engine::Vec2 MobEnt::newest_pos() const { return _samples.newest().value_or(position()); }

void MobEnt::swing() { ++swings; }

void MobEnt::hit(bool crit, bool dot) {
  (void)crit;
  if (!dot) ++hits;
}

void MobEnt::set_status(const std::vector<std::string>& names) {
  _status = names;
  stunned = !dying && std::find(_status.begin(), _status.end(), "stun") != _status.end();
}

void MobEnt::die() {
  if (dying) return;
  dying = true;
  _death_clock = 0.0;
  _label->hide();
  set_process(true);
}

void MobEnt::_process(double delta_s) {
  if (!dying) return;
  _death_clock += delta_s;
  const double k = boss ? BOSS_DEATH_K : 1.0;
  const double fade = std::clamp((_death_clock - 0.7 * k) / (0.5 * k), 0.0, 1.0);
  set_modulate(engine::Color{1, 1, 1, float(1.0 - fade)});
  if (_death_clock >= DEATH_S * k && !is_queued_for_deletion()) queue_free();
}

std::optional<engine::Json> MobEnt::parse_tables(std::string_view text) {
  if (text.size() > MAX_TABLES_BYTES) return std::nullopt;
  auto doc = engine::json_parse(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

bool MobEnt::load_tables() {
  if (tables.is_object() && !tables.empty()) return true;
  tables = engine::Json::object();
  auto text = read_tables_file();
  if (!text) {
    ENGINE_LOG_WARNING(std::string(TABLES_FILE) + " is missing: the world runs without its tables");
    return false;
  }
  auto doc = parse_tables(*text);
  if (!doc) {
    ENGINE_LOG_WARNING(std::string(TABLES_FILE) + " is not a JSON object: the world runs without its tables");
    return false;
  }
  tables = std::move(*doc);
  return !tables.empty();
}

}  // namespace nadrel
