#include "client/world/entities/char_sheet.h"

namespace nadrel {

namespace {
std::string part_text(const engine::Json& look, std::string_view key) {
  const engine::Json* v = engine::jfind(look, key);
  if (!v || v->is_null()) return "-";
  std::string s = v->is_string() ? v->get<std::string>() : engine::json_dump(*v);
  return s.empty() ? "-" : s;
}
}  // namespace

std::string CharSheet::look_key(const engine::Json& look) {
  std::string key = "lpc_";
  for (std::size_t i = 0; i < LOOK_KEYS.size(); ++i) {
    if (i) key += '.';
    key += look.is_object() ? part_text(look, LOOK_KEYS[i]) : "-";
  }
  return key;
}

engine::Json CharSheet::with_gear(const engine::Json& look, const engine::Json& eq) {
  engine::Json out = look.is_object() ? look : engine::Json::object();
  if (!eq.is_object()) return out;
  for (auto it = eq.begin(); it != eq.end(); ++it) {
    if (it.key() == "gw") continue;
    if (it.value().is_null()) {
      out.erase(it.key());
    } else {
      out[it.key()] = it.value();
    }
  }
  return out;
}

engine::Json CharSheet::town_look(const engine::Json& look, bool in_town) {
  if (!in_town || !look.is_object()) return look;
  const engine::Json* weapon = engine::jfind(look, "weapon");
  if (!weapon || weapon->is_null() || (weapon->is_string() && weapon->get<std::string>().empty()))
    return look;
  engine::Json out = look;
  out["back"] = *weapon;
  out["weapon"] = nullptr;
  return out;
}

}  // namespace nadrel
