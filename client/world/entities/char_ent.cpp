#include "client/world/entities/char_ent.h"

#include "client/world/entities/char_sheet.h"
#include "client/world/fx/fx.h"
#include "client/world/map/shadows.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/label.h"

#include <algorithm>

namespace nadrel {

namespace {
constexpr float BLOB_W = 30.0f;
constexpr float BLOB_H = 11.0f;
constexpr float BLOB_ALPHA = 0.5f;
constexpr float BAR_Y = -58.0f;
}  // namespace

CharEnt::CharEnt() : engine::CanvasItem("CharEnt") {
  _blob = make_child<engine::Sprite>("Blob");
  _blob->set_texture(Shadows::blob_tex());
  _blob->set_position({2.0f, -1.0f});
  _blob->set_scale({BLOB_W / float(Shadows::BLOB_PX), BLOB_H / float(Shadows::BLOB_PX)});
  _blob->set_modulate(engine::Color{1, 1, 1, BLOB_ALPHA});

  _body = make_child<engine::Sprite>("Body");
  _body->set_centered(engine::Centered::no);
  _body->set_offset({-48.0f, -78.0f});

  _name = static_cast<engine::Label*>(add_child(Fx::world_label(8)));
  _name->set_name("Name");
  _name->hide();

  _bar = make_child<engine::CanvasItem>("Bar");
  _bar->set_position({0.0f, BAR_Y});
  _bar->hide();
}

void CharEnt::set_look(const engine::Json& l) {
  std::string key = CharSheet::look_key(l);
  if (key == _look_key) return;
  _look_key = std::move(key);
  look = l.is_object() ? l : engine::Json::object();
}

void CharEnt::set_name_text(const std::string& n, const std::string& col, const std::string& title,
                            const std::string& guild) {
  _name->set_text(n);
  _name->set_color(engine::Color::hex(col));
  _name->set_visible(!n.empty());
  Fx::center_label(_name, NAME_Y);

  if (!guild.empty() && !_guild) {
    _guild = static_cast<engine::Label*>(add_child(Fx::world_label(7)));
    _guild->set_name("Guild");
    _guild->set_color(engine::Color::hex(GUILD_COL));
  }
  if (_guild) {
    _guild->set_text(guild.empty() ? "" : "«" + guild + "»");
    _guild->set_visible(!guild.empty());
    Fx::center_label(_guild, GUILD_Y);
  }
  if (!title.empty() && !_title) {
    _title = static_cast<engine::Label*>(add_child(Fx::world_label(7)));
    _title->set_name("Title");
    _title->set_color(engine::Color::hex(TITLE_COL));
  }
  if (_title) {
    _title->set_text(title);
    _title->set_visible(!title.empty());
    Fx::center_label(_title, guild.empty() ? GUILD_Y : TITLE_Y_WITH_GUILD);
  }
}

void CharEnt::push(double t, engine::Vec2 p) { _samples.push(t, p); }

void CharEnt::snap_to(engine::Vec2 p) {
  _samples.clear();
  set_position(p);
  _ref_point = p;
}

void CharEnt::interpolate(double t) {
  if (auto p = _samples.at(t, INTERP)) set_position(*p);
}

void CharEnt::set_glow(const engine::Json& gw) { _glow = gw; }

void CharEnt::set_aura(const std::string& aura) { _aura = aura; }

void CharEnt::attack(const std::string& kind) {
  attacking = true;
  _attack_kind = kind;
}

void CharEnt::end_attack() {
  attacking = false;
  _attack_kind.clear();
}

}  // namespace nadrel
