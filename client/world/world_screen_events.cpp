// The world screen's routing of server events: what each event reads and which layer, HUD part or
// service it reaches. Snapshots go on to world_screen_snap.cpp, map entry to world_screen.cpp.
#include "client/diag.h"
#include "client/game.h"
#include "client/world/sound/sfx.h"
#include "client/ui/ui.h"
#include "client/world/fx/fx.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/homestead/plot_layer.h"
#include "client/ui/quest_ui.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/map/portals.h"
#include "client/world/map/rifts.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_objects.h"
#include "client/world/world_screen.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/rich_text_markup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Json;

namespace {

// One colour per tier, read at tier - 1. _gathered clamps the tier to 1..4, so that clamp and the
// length of this list have to change together.
const char* const TIER_COLS[] = {"#d8d0c0", "#8ee89a", "#ffd76a", "#c89bff"};
// Compared with _now_s() times 1000, so it is in milliseconds, while the banner delay below is in
// seconds.
constexpr double TOAST_REPEAT_MS = 1500.0;
constexpr double SHARD_WHOLE_BANNER_S = 2.8;

// A region outside the list takes the nearest end: -1 gives the first colour, one past the end
// gives the last. The empty test has to come first, since the clamp's upper bound would otherwise
// be -1, below its lower one.
std::string shard_col(std::int64_t region) {
  const auto& cols = ShrineFx::SHARD_COLS;
  if (cols.empty()) return ShrineFx::WHOLE_COL;
  return cols[std::size_t(std::clamp<std::int64_t>(region, 0, std::int64_t(cols.size()) - 1))];
}

// A number of the payload as an integer, held inside a range that casts safely.
std::int64_t int_of(const Json& j, std::string_view key, std::int64_t def) {
  // Anything but a finite number gives def. The cast drops the fraction, so 2.9 becomes 2, and
  // 9e15 lies below 2^53, up to which a double still holds whole numbers exactly.
  const Json* v = engine::jfind(j, key);
  if (!v || !v->is_number()) return def;
  const double x = v->get<double>();
  if (!std::isfinite(x)) return def;
  return std::int64_t(std::clamp(x, -9e15, 9e15));
}

}  // namespace

// The first matching name takes the event, and a name that matches nothing is ignored. Branches
// test the layer pointers they use, so the part of an event meant for an absent layer is skipped,
// not queued for later.
void WorldScreen::_on_event(const std::string& name, const Json& d) {
  if (name == "world_enter") {
    std::string map_name = engine::jstr(d, "map");
    if (map_name.empty()) map_name = engine::jstr(d, "area");
    if (map_name.empty()) map_name = "?";
    if (auto* diag = Diag::inst()) diag->line("enter map " + map_name);
    _enter(d);
  } else if (name == "world_snap2") {
    // The payload may be JSON text or an object already parsed. Text that fails to parse, or that
    // parses to something other than an object, is dropped.
    if (d.is_string()) {
      auto parsed = engine::json_parse(d.get_ref<const std::string&>());
      if (parsed && parsed->is_object()) _on_snap(*parsed);
    } else if (d.is_object()) {
      _on_snap(d);
    }
  } else if (name == "world_snap") {
    if (d.is_object()) _on_snap(d);
  } else if (name == "world_self") {
    _on_self(d);
  } else if (name == "world_correct") {
    if (_active && me) {
      // The current position is the default, so a correction that names one axis leaves the other
      // as it is.
      me->x = engine::jnum(d, "x", me->x);
      me->y = engine::jnum(d, "y", me->y);
    }
  } else if (name == "world_pause") {
    paused = true;
    const Json* dg = engine::jfind(d, "dungeon");
    if (hud)
      hud->set_paused(true, engine::jbool(d, "fade"), engine::jbool(d, "text_ui"),
                      dg && dg->is_object() ? *dg : Json());
  } else if (name == "world_resume") {
    paused = false;
    // The self part goes first, so the x and y of the same payload have the last word on the
    // position. They are applied only when x is present; a missing y keeps the current one.
    if (const Json* self = engine::jfind(d, "self"); self && self->is_object()) _on_self(*self);
    if (engine::jfind(d, "x") && me) {
      me->x = engine::jnum(d, "x", me->x);
      me->y = engine::jnum(d, "y", me->y);
    }
    if (hud) hud->set_paused(false);
  } else if (name == "world_leave" || name == "game_stopped") {
    _leave();
  } else if (name == "world_down") {
    if (hud) hud->show_down(engine::jnum(d, "respawn_in", 10.0));
  } else if (name == "world_respawn") {
    if (me) {
      me->x = engine::jnum(d, "x", me->x);
      me->y = engine::jnum(d, "y", me->y);
    }
    if (hud) hud->hide_down(int_of(d, "gold_lost", 0));
  } else if (name == "world_reward") {
    if (hud) hud->reward(d);
    const Json* boss = engine::jfind(d, "boss");
    // Null, false and 0 count as no boss. Other values count as one, even an empty string or an
    // empty object.
    const bool boss_set = boss && !boss->is_null() && !(boss->is_boolean() && !boss->get<bool>()) &&
                          !(boss->is_number() && boss->get<double>() == 0.0);
    // The checklist's "kill" step.
    if (engine::jstr(d, "enemy") != "Chest" && !boss_set) {
      StandInLog::record("quest.step_done kill");
      if (hud) hud->tutorial_step_done("kill");
    }
  } else if (name == "dungeon_unseal") {
    const std::int64_t dg = int_of(d, "dg", -1);
    if (portals) portals->unseal(int(dg));
    // The stored map data is changed along with the portals layer, so later readers of data no
    // longer find the sealed key on that door. Testing contains first matters, because indexing a
    // missing key would add a null "doors" entry.
    if (Json* doors = data.is_object() && data.contains("doors") ? &data["doors"] : nullptr; doors && doors->is_array()) {
      for (auto& door : *doors) {
        if (door.is_object() && int_of(door, "dg", -1) == dg) door.erase("sealed");
      }
    }
  } else if (name == "shard_restore") {
    _shard_restore(d);
  } else if (name == "shard_whole") {
    _shard_whole(d);
  } else if (name == "plot_state") {
    if (plot && d.is_object()) {
      // The plot takes the whole payload before its tutorial part is passed on; with no plot layer
      // the tutorial part is skipped too.
      plot->apply(d);
      if (const Json* tut = engine::jfind(d, "tut"); tut && tut->is_object()) {
        StandInLog::record("quest.tutorial " + engine::json_dump(*tut));
        if (hud && hud->quests) hud->quests->tutorial(*tut);
      }
    }
  } else if (name == "world_dialog") {
    if (hud) hud->npc_dialog(engine::jstr(d, "name"), engine::jstr(d, "text"), engine::jstr(d, "vo"));
  } else if (name == "world_confirm") {
    if (hud) hud->confirm(d);
  } else if (name == "world_gathered") {
    _gathered(d);
  } else if (name == "world_node") {
    if (objects) {
      const Json* id = engine::jfind(d, "id");
      objects->set_node(id ? _id_text(*id) : "", engine::jnum(d, "r"));
    }
  } else if (name == "world_chest") {
    if (objects) {
      const Json* n = engine::jfind(d, "n");
      objects->set_chest(n ? _id_text(*n) : "", WorldObjects::opened(d));
    }
  } else if (name == "world_boss_event") {
    if (hud) hud->boss_event(d);
  } else if (name == "duel_state") {
    if (hud) hud->duel_state(d);
  } else if (name == "duel_info") {
    if (auto* ui = UI::inst()) ui->toast(engine::jstr(d, "msg"));
  } else if (name == "world_unstuck") {
    _unstuck(d);
  } else if (name == "toast") {
    _toast_event(d);
  } else if (name == "quest_state" || name == "quest_menu" || name == "quest_dialog" || name == "quest_note") {
    if (hud) hud->quest_event(name, d);
  } else if (name == "tutorial_state") {
    if (hud) hud->tutorial_event(d);
  }
}

// Takes three shapes of payload. In an object, "message" wins over "msg" whenever the key is
// present; a string is shown as it is; other values except null are shown as their JSON text. Only
// an object can ask for a sticky toast.
void WorldScreen::_toast_event(const Json& d) {
  std::string msg;
  bool sticky = false;
  if (d.is_object()) {
    msg = engine::jfind(d, "message") ? engine::jstr(d, "message") : engine::jstr(d, "msg");
    sticky = engine::jbool(d, "server");
  } else if (d.is_string()) {
    msg = d.get<std::string>();
  } else if (!d.is_null()) {
    msg = engine::json_dump(d);
  }
  const double now_ms = _now_s() * 1000.0;
  // Just the last text is remembered, so A, B, A in quick succession shows all three, while A, A
  // shows one.
  const bool repeat = msg == _last_toast && now_ms - _last_toast_at <= TOAST_REPEAT_MS;
  if (!repeat) {
    if (auto* ui = UI::inst()) ui->toast(msg, sticky ? Sticky::yes : Sticky::no);
    StandInLog::record("toast " + msg);
  }
  // The time moves on for a swallowed repeat as well. The same text at 0, 1000 and 2000 ms shows
  // once, and it shows again only after a gap of more than 1500 ms.
  _last_toast = msg;
  _last_toast_at = now_ms;
}

void WorldScreen::_gathered(const Json& d) {
  const Json* mats = d.is_object() ? engine::jfind(d, "mats") : nullptr;
  if (mats && mats->is_array() && !mats->empty()) {
    // Played once for the event, however many materials it lists.
    if (sfx) sfx->pickup();
    int i = 0;
    for (const auto& m : *mats) {
      if (!m.is_object()) continue;
      if (map && me) {
        const std::int64_t tier = std::clamp<std::int64_t>(int_of(m, "tier", 1), 1, 4);
        char text[256];
        std::snprintf(text, sizeof text, "+%lld %s", (long long)int_of(m, "qty", 1), engine::jstr(m, "name").c_str());
        // Each line starts 14 units higher than the one before: 10, 24, then 38 above the player.
        // Since i skips entries that are not objects, they leave no gap in the stack.
        _float({float(me->x), float(me->y - (10.0 + 14.0 * i))}, text, TIER_COLS[tier - 1], false, -64.0f, 0.0f);
      }
      ++i;
    }
  }
  if (hud) hud->gathered(d);
}

void WorldScreen::_shard_restore(const Json& d) {
  _ceremony_at = _now_s();
  const Json* story = engine::jfind(d, "story");
  // A payload without a story stores an empty object, so the previous story does not linger in
  // data.
  if (data.is_object()) data["story"] = story ? *story : Json::object();
  const std::int64_t region = int_of(d, "region", -1);
  const std::string col = shard_col(region);
  if (shrine) {
    shrine->set_story(story ? *story : Json::object());
    shrine->ceremony(int(region));
  }
  // Rifts belong to one region at a time here; restoring a shard of another region leaves them as
  // they are.
  if (rifts && rifts->region() == region) rifts->heal();
  char line[160];
  // The doubled percent sign prints one, so a bless of 5 reads "+5% ATK". The fixed text is about
  // 60 bytes and int_of holds the number to 17 characters, so the line fits its buffer.
  std::snprintf(line, sizeof line, "Blessing of the Shards \u00b7 your party +%lld%% ATK, INT and max HP",
                (long long)int_of(d, "bless", 0));
  const std::string title = engine::jstr(d, "title", "Shard") + " restored";
  if (hud) hud->story_banner(title, line, col);
}

void WorldScreen::_shard_whole(const Json& d) {
  // Set 4 s ahead, later than the banner's 2.8 s delay, where _shard_restore uses the present
  // moment.
  _ceremony_at = _now_s() + 4.0;
  const Json* story = engine::jfind(d, "story");
  if (data.is_object()) data["story"] = story ? *story : Json::object();
  if (shrine) shrine->whole_ceremony();
  const std::string title = engine::jstr(d, "title", "The Duzuduzir is whole");
  if (auto* tree = get_tree()) {
    // The HUD may be gone when the delay ends, so the callback holds a weak handle and its own
    // copy of the title. Without a scene tree there is no banner.
    engine::Weak<WorldHud> weak_hud(hud);
    tree->scheduler().after(this, SHARD_WHOLE_BANNER_S, [weak_hud, title] {
      if (auto* h = weak_hud.get()) h->story_banner(title, "Its light shines over Vadudadoz", ShrineFx::WHOLE_COL);
    });
  }
}

void WorldScreen::_unstuck(const Json& d) {
  if (engine::jbool(d, "ok")) {
    if (me) {
      me->x = engine::jnum(d, "x", me->x);
      me->y = engine::jnum(d, "y", me->y);
      me->moving = false;
    }
    if (hud) hud->feed("[color=#ffd75e]You find your way back to town.[/color]");
    return;
  }
  std::string msg = engine::jstr(d, "msg", "Can't do that right now.");
  const std::int64_t w = int_of(d, "wait", 0);
  // A wait of 125 adds " (2m 5s)", 60 adds " (1m 0s)" and 45 adds " (45s)"; zero or a missing wait
  // adds nothing.
  if (w != 0) {
    char b[64];
    if (w >= 60)
      std::snprintf(b, sizeof b, " (%lldm %llds)", (long long)(w / 60), (long long)(w % 60));
    else
      std::snprintf(b, sizeof b, " (%llds)", (long long)w);
    msg += b;
  }
  // The server's text goes into markup: its brackets must not open tags of their own.
  if (hud) hud->feed("[color=#e05555]" + engine::rich_escape(msg) + "[/color]");
}

void WorldScreen::_float(engine::Vec2 at, const std::string& text, const std::string& col, bool big, float rise,
                         float size) {
  if (!map) return;
  Fx::float_text(map, at, text, engine::Color::hex(col), big, rise, size);
  // The log line carries the same values as the drawn text: "+3 Oak" of tier 1 from _gathered is
  // recorded as "float +3 Oak #d8d0c0 -64 0".
  char b[96];
  std::snprintf(b, sizeof b, " %s %g %g%s", col.c_str(), double(rise), double(size), big ? " big" : "");
  StandInLog::record("float " + text + b);
}

}  // namespace nadrel
