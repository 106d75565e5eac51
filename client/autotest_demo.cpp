// The driver's demonstration and probe steps: staged monsters and hits, gear glows, skill effects,
// voice and boss lines, the story scene, shrine states, the dungeon card, gathering, a shop, an
// inn and tooltips; the light, weather and shadow settings and the probes that print them.
// Staged things exist only in this client: monsters made here are not in the world screen's
// entity table, and events put on the bus reach the client's own handlers as server events do.
#include "client/autotest.h"

#include "client/autotest_steps.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/ui/items.h"
#include "client/ui/quest_ui.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/fx/vfx.h"
#include "client/world/fx/weather.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/map/relief.h"
#include "client/world/map/shadows.h"
#include "client/world/sound/voice.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/render/canvas_group.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/shader_globals.h"
#include "engine/ui/box_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;

// Flushes after the line, so what a step has printed is already out if the run is cut short.
void say(const std::string& line) { std::cout << line << std::endl; }

std::string point(Vec2 p) { return fmt::format("({:.0f}, {:.0f})", p.x, p.y); }
double num(const std::string& text) { return Autotest::number(text); }
int whole(const std::string& text) { return int(std::lround(num(text))); }

std::string colour(engine::Color c) { return fmt::format("({:.2f},{:.2f},{:.2f},{:.2f})", c.r, c.g, c.b, c.a); }

// Prints a shader value whatever type it holds, or a dash for a null pointer. The branch is picked
// at compile time for the type in the variant, so a new type with no branch of its own ends up in
// the last one.
std::string value_text(const engine::ShaderValue* v) {
  if (!v) return "-";
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, float>) {
          return fmt::format("{:.3f}", x);
        } else if constexpr (std::is_same_v<T, int>) {
          return std::to_string(x);
        } else if constexpr (std::is_same_v<T, Vec2>) {
          return fmt::format("({:.3f}, {:.3f})", x.x, x.y);
        } else if constexpr (std::is_same_v<T, engine::Vec3>) {
          return fmt::format("({:.3f}, {:.3f}, {:.3f})", x[0], x[1], x[2]);
        } else if constexpr (std::is_same_v<T, engine::Color>) {
          return colour(x);
        } else {
          // What is left here is tested for being set and nothing more: the line tells whether a
          // texture is bound, not which.
          return x ? "texture" : "none";
        }
      },
      *v);
}

// The effect layer's projectiles as a list that it takes back unchanged, without `leave_out`.
Json flying(const Vfx& fx, const std::string& leave_out = {}) {
  // Made an array from the start, so that an empty layer gives an empty list and not a JSON null.
  Json list = Json::array();
  for (const auto& [id, p] : fx.projs) {
    if (id == leave_out) continue;
    list.push_back(Json{{"id", id}, {"k", p.k}, {"n", p.n}, {"x", p.x}, {"y", p.y}, {"vx", p.vx}, {"vy", p.vy}});
  }
  return list;
}

// Shared by BOSSDEMO= and BSAY, so the spoken line carries the name of the staged boss.
constexpr const char* DEMO_BOSS = "Gorrmaw the Ashen";
constexpr const char* DEMO_BOSS_SUB = "Warden of the Cinder Pass";

}  // namespace

// Gives the world screen a hit event directly, not over the bus. The event names the monster by id
// and not by pointer, so the callers enter a staged monster in w->ents before they call this. Does
// nothing without a world or a monster.
void Autotest::_staged_hit(MobEnt* m, int amount) {
  WorldScreen* w = _world();
  if (!w || !m) return;
  w->_event(Json{{"t", "hit"}, {"id", m->id}, {"a", amount}, {"c", 0}});
}

// Hits the staged monsters together and takes three pictures of the numbers. The ids of BOSSDEMO=,
// MOBDEMO= and MOBROW all begin with "demo_", so whichever of them stand on the actor layer are
// hit, and the server's monsters are left alone as long as their ids begin otherwise.
void Autotest::_hit_row() {
  WorldScreen* w = _world();
  if (!w || !w->map || !w->map->actors) return;
  // The hits add floating numbers to the map: the monsters are listed first.
  std::vector<engine::Weak<MobEnt>> row;
  for (const auto& c : w->map->actors->children()) {
    auto* m = dynamic_cast<MobEnt*>(c.get());
    if (m && m->id.starts_with("demo_")) row.emplace_back(m);
  }
  // The row holds weak references because a hit runs game code between two turns of this loop; a
  // monster that is gone by its turn is skipped.
  for (const engine::Weak<MobEnt>& weak : row) {
    MobEnt* m = weak.get();
    if (!m) continue;
    // An earlier HIT may have entered the demo monster already. That entry stays; one made here
    // lasts for the single hit and is taken out again, so the table ends with the same ids as
    // before.
    const bool known = w->ents.count(m->id) != 0;
    w->ents[m->id] = engine::Weak<engine::Node>(m);
    _staged_hit(m, 77);
    if (!known) w->ents.erase(m->id);
  }
  say(fmt::format("[hitrow] t={:.2f}", t));
  // Pictures of the numbers rising: after 0.03 s, then 0.09 s and 0.32 s later, each from the next
  // frame drawn. A slow machine (the software rasteriser, a loaded one) may draw a frame in half a
  // second, longer than the first pictures' ages: while they are taken, a frame moves the game,
  // its numbers and this driver by at most a 30 fps frame, so the pictures show the numbers at
  // those ages whatever the frame rate.
  if (engine::SceneTree* tree = get_tree(); tree && !_cap_before) {
    // The old cap is stored once. A second HITROW that starts while the first still takes its
    // pictures finds _cap_before set and skips this, otherwise it would store the lowered cap and
    // later restore that as the original.
    _cap_before = tree->max_delta_s();
    const double before = *_cap_before;
    // A cap of zero or less counts as no cap and is replaced. A cap already tighter is kept: with
    // 0.01 s before, the smaller of the two is still 0.01 s.
    tree->set_max_delta_s(before > 0 ? std::min(before, HITROW_FRAME_S) : HITROW_FRAME_S);
  }
  _after(0.03, [this] {
    _after_drawn([this] {
      _picture("hitrow_030.png");
      _after(0.09, [this] {
        _after_drawn([this] {
          _picture("hitrow_120.png");
          _after(0.32, [this] {
            _after_drawn([this] {
              _picture("hitrow_350.png");
              if (engine::SceneTree* tree = get_tree(); tree && _cap_before) tree->set_max_delta_s(*_cap_before);
              // Emptied with the last picture, so that the next HITROW reads the cap afresh.
              _cap_before.reset();
            });
          });
        });
      });
    });
  });
}

// Runs one step of this group. It returns true when the kind is known here, even if the step could
// do nothing for lack of a world, player or layer, and false when the kind belongs elsewhere. A
// step that can't run is thus passed over and not mistaken for an unknown one.
bool Autotest::_demo_step_kind(const StepClass& c, const Step& s) {
  const std::vector<std::string> args = step_args(c.arg, c.sep);
  WorldScreen* w = _world();
  Game* game = Game::inst();
  const std::string& k = c.kind;
  // The player's own figure, looked up in the entity table by me_id. It can be null while w->me is
  // set, so the steps that need the figure test it apart from the player's record.
  CharEnt* hero = nullptr;
  if (w && w->me) {
    auto it = w->ents.find(w->me_id);
    if (it != w->ents.end()) hero = dynamic_cast<CharEnt*>(it->second.get());
  }
  // Without a player this stays at the origin, so the steps that place something near the player
  // test w->me themselves or through the demo helper.
  const Vec2 me = w && w->me ? Vec2{float(w->me->x), float(w->me->y)} : Vec2{};
  // A monster of this client only, on the map's actor layer.
  const auto demo = [&](const std::string& id, const std::string& name, int lv, double hp, double mhp, Vec2 at,
                        const std::string& sprite, bool boss) -> MobEnt* {
    if (!w || !w->me || !w->map || !w->map->actors) return nullptr;
    auto owned = std::make_unique<MobEnt>();
    // The layer takes ownership in add_child below. This plain pointer, taken before the move, is
    // what the rest of the helper and its caller use, and it owns nothing.
    MobEnt* m = owned.get();
    m->id = id;
    m->mob_name = name;
    m->lv = lv;
    m->hp = hp;
    m->mhp = mhp;
    m->state = "idle";
    m->set_position(at);
    w->map->actors->add_child(std::move(owned));
    // Runs last, when the id, level, health and place are set and the monster is already under the
    // actor layer.
    m->setup(sprite, boss);
    return m;
  };
  // Emits on the signal that server events arrive on, so the client's handlers run as they would
  // for a real one. Without a game the event is dropped.
  const auto bus = [game](const std::string& name, const Json& d) {
    if (game) game->server_event.emit(name, d);
  };

  if (k == "BOSSDEMO=") {
    // The argument is the sprite. The boss stands 180 to the right of the player and 20 below, at
    // 700 of 1000 health. HIT doesn't find it, since that step looks at demo_mob and the entity
    // table; HITROW does, as it walks the actor layer.
    if (MobEnt* m = demo("demo_boss", DEMO_BOSS, 12, 700, 1000, {me.x + 180, me.y + 20}, c.arg, true))
      m->enraged = true;
  } else if (k == "MOBDEMO=") {
    // Remembered weakly for HIT, which prefers this monster to the ones in the entity table. A
    // later MOBDEMO= takes over the reference.
    if (MobEnt* m = demo("demo_mob", "Bramble Lurker", 3, 80, 100, {me.x + 110, me.y + 10}, c.arg, false))
      demo_mob = engine::Weak<engine::Node>(m);
  } else if (k == "MOBROW") {
    // The sprites to stage: the comma-separated list in MOBROW_SPRITES with empty items dropped,
    // or, when that variable isn't set, the first sprite of the families in the rig table, named
    // by the key with "_1" added.
    std::vector<std::string> families;
    if (engine::env_has("MOBROW_SPRITES")) {
      for (const std::string& f : step_args(engine::env_get("MOBROW_SPRITES").value_or(""), ','))
        if (!f.empty()) families.push_back(f);
    } else {
      // The table is read just below, and no monster may have been made yet to load it.
      MobEnt::load_tables();
      const Json* rigs = engine::jfind(MobEnt::tables, "MOB_RIGS");
      if (rigs && rigs->is_object())
        for (auto it = rigs->begin(); it != rigs->end(); ++it) families.push_back(it.key() + "_1");
    }
    // Sorted so that a family keeps its place in the grid from run to run, whatever order the
    // variable listed them in, and pictures can be compared.
    std::sort(families.begin(), families.end());
    if (!w || !w->me) return true;
    for (size_t i = 0; i < families.size(); ++i) {
      // Eight to a row, 90 apart across and 110 down, counted from a corner up and left of the
      // player. Index 9 is column 1 of row 1: x is me.x - 330 + 90 = me.x - 240, and y is me.y -
      // 120 + 110 = me.y - 10.
      const Vec2 at{me.x - 330.0f + 90.0f * float(i % 8), me.y - 120.0f + 110.0f * float(i / 8)};
      demo("demo_" + families[i], families[i], 1, 100, 100, at, families[i], false);
    }
    say(fmt::format("[mobrow] {} families", families.size()));
  } else if (k == "HITROW") {
    _hit_row();
  } else if (k == "HIT") {
    if (!w || !w->me) return true;
    // The monster from MOBDEMO= comes first. If there is none, or it has gone, the nearest monster
    // in the entity table takes the hit.
    auto* target = dynamic_cast<MobEnt*>(demo_mob.get());
    if (target) {
      // The event finds its monster by id, so the staged one has to be in the table. The entry is
      // left there, and HITROW allows for that.
      w->ents[target->id] = engine::Weak<engine::Node>(target);
    } else {
      double best = 0;
      for (auto& [id, weak] : w->ents) {
        auto* m = dynamic_cast<MobEnt*>(weak.get());
        if (!m) continue;
        const double d = std::hypot(m->position().x - me.x, m->position().y - me.y);
        // The first monster found is taken whatever its distance, which makes the starting value
        // of best irrelevant. On a tie the earlier one stays.
        if (!target || d < best) {
          target = m;
          best = d;
        }
      }
    }
    if (!target) return true;
    say(fmt::format("[hit-demo] on {} at {} t={:.2f}", target->mob_name, point(target->position()), t));
    _staged_hit(target, 27);
  } else if (k == "GLOW=") {
    if (!hero) return true;
    // Takes three fields. The first becomes the key, and its value is a pair of the second as a
    // whole number and the third as text.
    hero->glow_override = Json{{args[0], Json::array({whole(args[1]), args[2]})}};
    // Comes after the override is stored, and passes no glow of its own.
    hero->set_glow(nullptr);
  } else if (k == "VFX=") {
    Vfx* fx = Vfx::inst();
    if (!fx || !w || !w->me) return true;
    const Vec2 at{me.x + 110, me.y};
    const Json area{{"n", c.arg}, {"x", at.x}, {"y", at.y}, {"r", 96}};
    // The answer decides the rest. If the layer has an area effect by this name, that is the whole
    // show; if not, the name is played as a damage spell cast from the player toward the same
    // spot.
    if (!fx->aoe(area)) {
      fx->cast(Json{{"n", c.arg}, {"e", "damage"}, {"x", at.x}, {"y", at.y}, {"r", 96}}, me);
      const Json look = fx->spec(c.arg, "damage");
      // A bolt is added only for a spell whose look has a "p" entry that isn't null; others show
      // their cast alone.
      if (look.is_object() && look.contains("p") && !look["p"].is_null()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        // Built from the steady clock, so two VFX= steps a millisecond or more apart get different
        // ids and the removal of one bolt leaves the other flying.
        const std::string id = fmt::format("demo{}", ms);
        // The layer takes whole lists, as each snapshot lists every projectile: the staged bolt
        // joins the ones in the air and later leaves alone, so the server's fly on.
        Json list = flying(*fx);
        list.push_back(
            Json{{"id", id}, {"k", "spell"}, {"n", c.arg}, {"x", me.x + 10}, {"y", me.y - 24}, {"vx", 300}, {"vy", 0}});
        fx->projectiles(list);
        // Taking the speed as units a second, the bolt covers 300 * 0.35 = 105 and gets from me.x
        // + 10 to me.x + 115, about where the effect was placed at me.x + 110. The id is captured
        // by value, as this method has long returned by then.
        _after(0.35, [id] {
          // Asked for again because the layer may have been replaced in the meantime. The bolt may
          // be gone as well, since a server snapshot replaces the whole list; then there is
          // nothing to remove.
          Vfx* fx = Vfx::inst();
          if (fx && fx->projs.count(id)) fx->projectiles(flying(*fx, id));
        });
      }
    }
    say(fmt::format("[vfx] {} t={:.1f}", c.arg, t));
  } else if (k == "VOICE=") {
    if (w && w->hud && w->hud->voice) w->hud->voice->play(args[0], args[1]);
  } else if (k == "BSAY") {
    if (!w || !w->hud) return true;
    // The plain step gives the introduction. A step of the same kind with more text after the word
    // gives the fight line.
    const bool intro = s.text == "BSAY";
    w->hud->boss_say(Json{{"intro", intro ? 1 : 0},
                          {"n", DEMO_BOSS},
                          {"sub", DEMO_BOSS_SUB},
                          {"s", intro ? "You walk on ashes that were once my kin." : "Burn, little hero!"}});
  } else if (k == "SCENE=") {
    const int key = whole(c.arg);
    Json lines;
    if (engine::env_has("NADREL_SCENE")) {
      if (auto j = engine::json_parse(engine::env_get("NADREL_SCENE").value_or("")); j && j->is_array()) lines = *j;
    }
    // Reached with lines still null when NADREL_SCENE is unset, doesn't parse or isn't an array.
    // The first built-in line has a voice key made from the scene number, such as scene3.0 for 3;
    // the second has an empty one.
    if (!lines.is_array())
      lines = Json::array({Json{{"s", "So the little light still flickers."}, {"vo", fmt::format("scene{}.0", key)}},
                           Json{{"s", "Come, then. Walk into my dark."}, {"vo", ""}}});
    MobEnt::load_tables();
    const Json* looks = engine::jfind(MobEnt::tables, "MOB_LOOKS");
    const Json* look = looks ? engine::jfind(*looks, "zizizoz") : nullptr;
    // Scene 0 is a smite, 6 a death and other numbers a taunt. A missing hero or look goes out as
    // an empty object, so the handler finds an object under those keys either way.
    bus("zizizoz_scene", Json{{"key", key},
                              {"kind", key == 0 ? "smite" : key == 6 ? "death" : "taunt"},
                              {"name", "Zizizoz"},
                              {"aura", "nadrel"},
                              {"hero_name", HERO_NAME},
                              {"hero", hero ? hero->look : Json::object()},
                              {"look", look ? *look : Json::object()},
                              {"lines", lines},
                              {"after", Json{{"s", "The dark recedes, for now."}, {"vo", "scene0.after"}}}});
  } else if (k == "SHRINE=") {
    ShrineFx* shrine = w ? w->shrine : nullptr;
    if (!shrine) return true;
    // "whole" and 7 both restore the seven shards, but only "whole" sets the flag for the joined
    // state. A count of 9 is treated as 7, and -2 as 0.
    const bool all = c.arg == "whole";
    // A count outside the seven shards is held to them.
    const int n = all ? 7 : std::clamp(whole(c.arg), 0, 7);
    // The story lists shards by index from zero, so a count of 3 becomes [0, 1, 2].
    Json restored = Json::array();
    for (int i = 0; i < n; ++i) restored.push_back(i);
    shrine->set_story(Json{{"restored", restored}, {"carrying", nullptr}, {"whole", all}});
    // Shown at once, without the ceremonies' reveals.
    for (int i = 0; i < n; ++i) shrine->_show[i] = 1.0;
    // Written in both cases, so that SHRINE=3 after SHRINE=whole takes the joined state back to 0.
    shrine->_whole_show = all ? 1.0 : 0.0;
    shrine->_gather = all ? 1.0 : 0.0;
  } else if (k == "SHRINECER=") {
    ShrineFx* shrine = w ? w->shrine : nullptr;
    if (!shrine) return true;
    if (c.arg == "whole") {
      shrine->whole_ceremony();
    } else {
      // Unlike the count in SHRINE=, this is a single shard's index and isn't held to a range
      // here, so the step has to name one the shrine has.
      shrine->ceremony(whole(c.arg));
    }
  } else if (k == "DGLOAD") {
    Json card;
    if (engine::env_has("NADREL_DGCARD")) {
      // Whatever JSON the variable holds is passed on. If it is unset or doesn't parse, the event
      // carries a null card.
      if (auto j = engine::json_parse(engine::env_get("NADREL_DGCARD").value_or(""))) card = *j;
    }
    bus("world_pause", Json{{"text_ui", false}, {"fade", true}, {"dungeon", card}});
  } else if (k == "GATHERDEMO") {
    bus("world_gathered", Json{{"k", "ore"},
                               {"node", "n1"},
                               {"full", false},
                               {"mats", Json::array({Json{{"name", "Copper Ore"}, {"qty", 2}, {"tier", 1}},
                                                     Json{{"name", "Rough Garnet"}, {"qty", 1}, {"tier", 2}}})}});
    bus("world_gathered", Json{{"k", "herb"},
                               {"node", "n2"},
                               {"full", false},
                               {"mats", Json::array({Json{{"name", "Moonleaf"}, {"qty", 1}, {"tier", 1}}})}});
    // Reads the feed a frame after the two events, once their rows have had a frame to appear. The
    // text is printed as parsed, so the log can be compared with what the rows show. Children
    // without a rich text label are passed over.
    _after_frames(1, [this] {
      WorldScreen* w = _world();
      engine::Node* feed = w && w->hud ? w->hud->feed_column() : nullptr;
      if (!feed) return;
      for (const auto& pop : feed->children()) {
        auto* rt = pop->find_child_of_type<engine::RichTextLabel>();
        if (rt) say("[feed] " + rt->get_parsed_text());
      }
    });
  } else if (k == "SHOPDEMO") {
    // The affordable flags are written by hand and have to agree with the gold: with 80, the
    // prices 25 and 60 can be paid and 120 can't. The player's items have indexes 0 and 3, so the
    // list position can't stand in for the index.
    bus("open_shop",
        Json{{"town_name", "Brindle Market"},
             {"gold", 80},
             {"shop_items", Json::array({Json{{"name", "Minor Healing Draught"}, {"tier", "common"}, {"item_type", "potion"},
                                              {"buy_price", 25}, {"description", "Restores a little health."},
                                              {"affordable", true}},
                                         Json{{"name", "Ironwood Staff"}, {"tier", "common"}, {"item_type", "weapon"},
                                              {"buy_price", 120}, {"description", "A sturdy staff."},
                                              {"affordable", false}},
                                         Json{{"name", "Leather Cap"}, {"tier", "common"}, {"item_type", "helm"},
                                              {"buy_price", 60}, {"description", "Keeps the rain off."},
                                              {"affordable", true}}})},
             {"my_items", Json::array({Json{{"index", 0}, {"name", "Minor Healing Draught"}, {"tier", "common"},
                                            {"item_type", "potion"}, {"value", 8}, {"quantity", 3}},
                                       Json{{"index", 3}, {"name", "Minor Mana Draught"}, {"tier", "common"},
                                            {"item_type", "mp_potion"}, {"value", 8}, {"quantity", 2}}})}});
  } else if (k == "INNDEMO") {
    // Windows left open by earlier steps, such as the shop, would otherwise share the screen with
    // the inn.
    if (UI* ui = UI::inst()) ui->close_all();
    // The gold equals the price of the private room, 80, which shows the border case of a price
    // that can just be paid. The hero is short of health and mana, 70 of 128 and 20 of 30, so a
    // rest has something to restore.
    bus("open_inn", Json{{"town", "The Sleeping Ox"},
                         {"greeting", "A warm bed and a hot meal, traveller?"},
                         {"gold", 80},
                         {"rested", false},
                         {"party", Json::array({Json{{"name", HERO_NAME}, {"level", 1}, {"hp", 70}, {"max_hp", 128},
                                                     {"mp", 20}, {"max_mp", 30}}})},
                         {"options", Json::array({Json{{"id", "1"}, {"cost", 30}, {"name", "Common room"},
                                                       {"desc", "A bench by the fire."}},
                                                  Json{{"id", "2"}, {"cost", 80}, {"name", "Private room"},
                                                       {"desc", "A soft bed and a locked door."}}})}});
  } else if (k == "TIPDEMO") {
    UI* ui = UI::inst();
    if (!ui || !ui->root) return true;
    const Json item{{"name", "Ashwood Longbow"},
                    {"tier", "common"},
                    {"item_type", "weapon"},
                    {"value", 12},
                    {"description", "Light, and stronger than it looks."}};
    if (engine::Control* tip = static_cast<engine::Control*>(ui->root->add_child(Items::tip_panel(Items::tip(item))))) {
      // The panel lies over the interface without a pointer on its item, so it and its children
      // let the mouse through to what is beneath.
      tip->set_mouse_filter_recursive(engine::MouseFilter::ignore);
      // With the anchors at the top left corner the rectangle below is a fixed place and doesn't
      // follow the size of the root. The size comes from the content, as the panel isn't being
      // laid out by a container.
      tip->set_anchors(0, 0, 0, 0);
      tip->set_rect({{80, 120}, tip->get_minimum_size()});
    }
    if (engine::Control* plain =
            static_cast<engine::Control*>(ui->root->add_child(engine::UiRoot::text_tooltip("World Map")))) {
      plain->set_anchors(0, 0, 0, 0);
      plain->set_rect({{80, 40}, plain->get_minimum_size()});
    }
    say(fmt::format("[tipdemo] k={:.2f}", ui->ui_factor()));
  } else if (k == "LOOK=") {
    // SHADOWPROBE measures from this point too, once it is set.
    if (w) w->cam_override = {float(num(args[0])), float(num(args[1]))};
  } else if (k == "HOUR=") {
    Relief::force_hour = float(num(c.arg));
  } else if (k == "RELIEF=" || k == "ABSHOT=") {
    // RELIEF= has the strength as its whole argument, while ABSHOT= has the picture's name first
    // and the strength second.
    Relief::force_k = float(num(k == "RELIEF=" ? c.arg : args[1]));
    if (k == "ABSHOT=") {
      const std::string name = args[0];
      // The delay lets frames be drawn with the new strength before the picture is taken. The name
      // is copied, since args is gone when the callback runs.
      _after(0.4, [this, name] {
        _picture("ab_" + picture_name(name) + ".png");
      });
      return true;
    }
    const engine::ShaderGlobals& g = engine::ShaderGlobals::instance();
    std::string tile0 = "-", mat = "-", nimg = "-";
    if (w && w->map && w->map->ground && w->map->ground->child_count() > 0) {
      // The first child of the ground stands for the rest: the line tells whether that one has a
      // material.
      auto* first = dynamic_cast<engine::CanvasItem*>(w->map->ground->child_at(0));
      tile0 = first ? first->name() : "-";
      mat = first && first->material() ? "yes" : "none";
    }
    if (w) {
      // The entry is looked for at the top of the world data first and then inside its map. A dash
      // in the output means it is in neither.
      const Json* v = engine::jfind(w->data, "props_nimg");
      if (!v) {
        if (const Json* map = engine::jfind(w->data, "map")) v = engine::jfind(*map, "props_nimg");
      }
      if (v) nimg = v->is_string() ? v->get<std::string>() : engine::json_dump(*v);
    }
    say(fmt::format("[relief] g_wind {} g_time {} k {} sun {} nmap {} tile0 {} mat {} props_nimg {}",
                    value_text(g.get("g_wind")), value_text(g.get("g_time")), value_text(g.get("g_relief")),
                    value_text(g.get("g_sun")), value_text(g.get("g_nmap")), tile0, mat, nimg));
  } else if (k == "RAIN=") {
    Weather* weather = w ? w->weather : nullptr;
    if (!weather) return true;
    weather->force_rain = num(c.arg);
    say(fmt::format("[rain] force {:.2f} can_rain {}", weather->force_rain, weather->can_rain ? "true" : "false"));
  } else if (k == "SHADOWVIEW" || k == "SHADOWPROBE") {
    Shadows* sh = w && w->map ? w->map->find_child_of_type<Shadows>() : nullptr;
    if (k == "SHADOWVIEW") {
      if (!sh || !w->map->actors) return true;
      engine::Color a = w->map->actors->modulate();
      // The figures are faded to 35 % so that the shadows they cover can be seen, and the shadow
      // group is brought to full opacity below.
      a.a = 0.35f;
      w->map->actors->set_modulate(a);
      if (sh->group()) {
        engine::Color g = sh->group()->modulate();
        g.a = 1.0f;
        sh->group()->set_modulate(g);
      }
      // Stops the shadows' own frame work, which could otherwise write the group's opacity again
      // on the next frame. From here on the shadows no longer follow the figures.
      sh->set_process(false);
      return true;
    }
    if (!sh) {
      say("[shadowprobe] no shadows node");
      return true;
    }
    Vec2 from = me;
    // A camera override that isn't finite counts as not set, and the player's place is used. The
    // world pointer holds here because the shadows node was found through it.
    if (std::isfinite(w->cam_override.x) && std::isfinite(w->cam_override.y)) from = w->cam_override;
    for (const Shadows::Cast& cast : sh->casts()) {
      // Only shadows within 220 of the point are printed, measured to the foot of the cast (x,
      // gy).
      if (std::hypot(cast.x - from.x, cast.gy - from.y) > 220.0) continue;
      // The silhouette may have gone while its cast is still listed; its fields then print as
      // dashes and vis as false. The region field shows the silhouette's position.
      engine::CanvasItem* sil = cast.sil.get();
      say(fmt::format("[shadowprobe] x={:.0f} gy={:.0f} vis={} region={} mod={} z={} blob={}", cast.x, cast.gy,
                      sil && sil->visible() ? "true" : "false", sil ? point(sil->position()) : "-",
                      sil ? colour(sil->modulate()) : "-", sh->group() ? sh->group()->z_index() : 0, "-"));
    }
  } else if (k == "PROBE") {
    // Needs a world but no player. The parts that are missing print as a dash or "none", or are
    // left out.
    if (!w) return true;
    const Vec2 vs = w->view ? w->view->get_size() : Vec2{};
    say(fmt::format("[probe] world render {} for a {} view (zoom {:.2f}, k {:.2f})",
                    w->sub ? fmt::format("{}x{}", w->sub->width(), w->sub->height()) : "-",
                    fmt::format("{:.0f}x{:.0f}", vs.x, vs.y), w->zoom, w->_k));
    WorldHud* hud = w->hud;
    if (!hud) return true;
    const auto& frames = hud->frames();
    say(fmt::format("[probe] view mod={} party bg={} tut bg={}",
                    hud->minimap ? colour(hud->minimap->self_modulate()) : "-",
                    frames.empty() || !frames[0].panel ? "none" : colour(frames[0].panel->self_modulate()), "-"));
    const std::pair<const char*, engine::Control*> parts[] = {
        {"tracker", hud->quests ? hud->quests->_tracker_panel : nullptr},
        {"minimap", hud->minimap},
        {"party", hud->party_box()},
        {"bottom", hud->bottom()}};
    for (const auto& [name, ctl] : parts) {
      if (!ctl) continue;
      // The rectangle is in root coordinates, while the offsets and anchors on the same line
      // relate to the control's parent, so the two needn't agree.
      const engine::Rect2 r = ctl->get_root_rect();
      say(fmt::format("[probe] {} rect=({:.0f}, {:.0f}, {:.0f}, {:.0f}) scale={} pivot={} offs={:.0f},{:.0f},{:.0f},{:.0f} "
                      "anchors={:.2f},{:.2f}",
                      name, r.position.x, r.position.y, r.size.x, r.size.y, point(ctl->scale()),
                      point(ctl->pivot_offset()), ctl->offset(engine::Side::left), ctl->offset(engine::Side::top),
                      ctl->offset(engine::Side::right), ctl->offset(engine::Side::bottom),
                      ctl->anchor(engine::Side::left), ctl->anchor(engine::Side::top)));
    }
  } else if (k == "PERF") {
    // The flag isn't cleared here, so a second PERF step does nothing. The census runs as a
    // coroutine over many frames, and this step returns at once.
    if (!_perf_started) {
      _perf_started = true;
      engine::spawn(this, _perf());
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace nadrel
