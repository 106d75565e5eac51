// The driver's staging and probe steps on a built map, through the main shell, on a hand-stepped
// clock: what each puts on the map, the HUD or the camera, what it prints, and the steps that
// refuse their arguments and leave everything as it was.
#include "client/pad.h"
#include "client/ui/quest_ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/vfx.h"
#include "client/world/fx/weather.h"
#include "client/world/hud/dungeon_load.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/touch_controls.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/relief.h"
#include "tests/client/autotest_world.h"

#include "engine/core/env.h"
#include "engine/render/camera_2d.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/node_names.h"
#include "engine/ui/texture_rect.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nadrel::testing_world {
namespace {

using engine::Vec2;

CharEnt* hero_of(WorldScreen* w) {
  auto it = w->ents.find(w->me_id);
  return it == w->ents.end() ? nullptr : dynamic_cast<CharEnt*>(it->second.get());
}

MobEnt* staged(WorldScreen* w, const std::string& id) {
  for (const auto& c : w->map->actors->children()) {
    auto* m = dynamic_cast<MobEnt*>(c.get());
    if (m && m->id == id) return m;
  }
  return nullptr;
}

// The texts of the labels under a node, depth first.
std::vector<std::string> label_texts(const engine::Node* n) {
  std::vector<std::string> out;
  if (!n) return out;
  if (auto* l = dynamic_cast<const engine::Label*>(n)) out.push_back(l->text());
  for (const auto& c : n->children())
    for (std::string& t : label_texts(c.get())) out.push_back(std::move(t));
  return out;
}

bool near(Vec2 a, Vec2 b, float tolerance = 1.0f) { return std::hypot(a.x - b.x, a.y - b.y) <= tolerance; }

// Skill looks for the effect steps: an area skill and a bolt that flies; other names have none.
const Json SKILLS{{"Frost Nova", {{"el", "frost"}, {"aoe", "nova"}}}, {"Fire Bolt", {{"el", "fire"}, {"p", "bolt"}}}};

TEST_F(AutotestWorld, StagedLooksOnTheMapAndTheirRefusals) {
  struct Case {
    const char* plan;
    std::vector<std::string> lines;
    std::function<void(WorldScreen*, Vec2 me)> check;
    Json more = Json::object();
  };
  const std::vector<Case> cases = {
      // A gear glow at level 9 of a known tier; an unknown tier shows as legendary.
      {"GLOW=w:9:epic", {}, [](WorldScreen* w, Vec2) {
         EXPECT_TRUE(hero_of(w)->glow_signature().starts_with("w9epic:")) << hero_of(w)->glow_signature();
       }},
      {"GLOW=w:10:shiny", {}, [](WorldScreen* w, Vec2) {
         EXPECT_TRUE(hero_of(w)->glow_signature().starts_with("w10legendary:")) << hero_of(w)->glow_signature();
       }},
      // Below level 8, or a level that is no number: the override is set, and no glow shows.
      {"GLOW=w:5:epic", {}, [](WorldScreen* w, Vec2) {
         EXPECT_TRUE(hero_of(w)->glow_override.has_value());
         EXPECT_EQ(hero_of(w)->glow_signature(), "");
       }},
      {"GLOW=w:lots:epic", {}, [](WorldScreen* w, Vec2) { EXPECT_EQ(hero_of(w)->glow_signature(), ""); }},
      // Too few parts: nothing is overridden.
      {"GLOW=w:9", {}, [](WorldScreen* w, Vec2) { EXPECT_FALSE(hero_of(w)->glow_override.has_value()); }},
      // The boss stands beside the hero, enraged, and stays out of the entity table.
      {"BOSSDEMO=wolf_1", {}, [](WorldScreen* w, Vec2 me) {
         MobEnt* b = staged(w, "demo_boss");
         ASSERT_TRUE(b);
         EXPECT_TRUE(b->boss);
         EXPECT_TRUE(b->enraged);
         EXPECT_EQ(b->lv, 12);
         EXPECT_EQ(b->hp, 700);
         EXPECT_EQ(b->mhp, 1000);
         EXPECT_EQ(b->state, "idle");
         EXPECT_EQ(b->mob_name, "Gorrmaw the Ashen");
         EXPECT_EQ(b->position(), me + Vec2(180, 20));
         EXPECT_EQ(w->ents.count("demo_boss"), 0u);
       }},
      // An area skill bursts at its point, 110 px east of the hero, and sends no projectile.
      {"VFX=Frost Nova", {"[vfx] Frost Nova t="}, [](WorldScreen* w, Vec2 me) {
         const Vec2 at = me + Vec2(110, 0);
         bool ground = false;
         for (const auto& s : w->vfx->sprites()) ground = ground || (s->ground && near(s->pos, at));
         EXPECT_TRUE(ground) << "the nova's ground glow at its point";
         EXPECT_TRUE(w->vfx->projs.empty());
       }},
      // A skill with no look draws nothing and still prints its line.
      {"VFX=Nothing Known", {"[vfx] Nothing Known t="}, [](WorldScreen* w, Vec2) {
         EXPECT_TRUE(w->vfx->sprites().empty());
         EXPECT_TRUE(w->vfx->particles().empty());
         EXPECT_TRUE(w->vfx->projs.empty());
       }},
      // The boss's introduction: name and subtitle above the line; any longer text a later line.
      {"BSAY", {}, [](WorldScreen* w, Vec2) {
         EXPECT_EQ(label_texts(w->hud->boss_line()),
                   (std::vector<std::string>{"GORRMAW THE ASHEN", "WARDEN OF THE CINDER PASS",
                                             "\u201cYou walk on ashes that were once my kin.\u201d"}));
       }},
      {"BSAY2", {}, [](WorldScreen* w, Vec2) {
         EXPECT_EQ(label_texts(w->hud->boss_line()),
                   (std::vector<std::string>{"Gorrmaw the Ashen:  \u201cBurn, little hero!\u201d"}));
       }},
      // A snowy map cannot rain: the level is forced all the same, and the line says so.
      {"RAIN=0.8", {"[rain] force 0.80 can_rain false"}, [](WorldScreen* w, Vec2) {
         ASSERT_TRUE(w->weather);
         EXPECT_FALSE(w->weather->can_rain);
         EXPECT_DOUBLE_EQ(w->weather->force_rain, 0.8);
       }, Json{{"meta", {{"id", "town"}, {"weather", "snow"}}}}},
      {"RAIN=-1", {"[rain] force -1.00 can_rain true"}, [](WorldScreen* w, Vec2) {
         EXPECT_DOUBLE_EQ(w->weather->force_rain, -1.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    Autotest* a = play(c.plan, c.more);
    ASSERT_TRUE(world && world->me && world->vfx && world->hud);
    world->vfx->skill_fx = SKILLS;
    world->vfx->effect_fallback = Json::object();
    const Vec2 me{float(world->me->x), float(world->me->y)};
    const std::string o = until_played(a, 1);
    ASSERT_EQ(a->played.size(), 1u);
    for (const std::string& line : c.lines) EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
    c.check(world, me);
  }
}

TEST_F(AutotestWorld, ASkillThatFliesSendsOneBoltThatEndsWithItsImpact) {
  Autotest* a = play("VFX=Fire Bolt");
  ASSERT_TRUE(world && world->vfx);
  Vfx* fx = world->vfx;
  fx->skill_fx = SKILLS;
  // The server's own bolt, in the air meanwhile.
  fx->projectiles(Json::array({Json{{"id", "s1"}, {"k", "spell"}, {"n", "Fire Bolt"}, {"x", 400}, {"y", 300}}}));
  const Vec2 me{float(world->me->x), float(world->me->y)};
  const std::string o = until_played(a, 1, 1);
  EXPECT_NE(o.find("[vfx] Fire Bolt t="), std::string::npos) << o;
  ASSERT_EQ(fx->projs.size(), 2u);
  std::string id;
  for (const auto& [pid, p] : fx->projs)
    if (pid != "s1") id = pid;
  ASSERT_TRUE(id.starts_with("demo")) << id;
  const VfxProj& bolt = fx->projs.at(id);
  EXPECT_EQ(bolt.k, "spell");
  EXPECT_EQ(bolt.n, "Fire Bolt");
  EXPECT_EQ(bolt.vx, 300);
  EXPECT_EQ(bolt.vy, 0);
  EXPECT_NEAR(bolt.y, me.y - 24, 1.0);
  EXPECT_GE(bolt.x, me.x + 10);
  EXPECT_LT(bolt.x, me.x + 10 + 300 * 0.1);
  // 0.35 s on, the staged bolt ends with its impact where it flew to; the server's flies on.
  Vec2 last{bolt.x, bolt.y};
  for (int i = 0; i < 25 && fx->projs.count(id); ++i) {
    last = {fx->projs.at(id).x, fx->projs.at(id).y};
    tick();
  }
  EXPECT_EQ(fx->projs.count(id), 0u);
  EXPECT_GT(last.x, me.x + 100) << "it flew east";
  bool impact = false;
  for (const auto& sp : fx->sprites()) impact = impact || near(sp->pos, last, 8.0f);
  EXPECT_TRUE(impact) << "a flash where it ended";
  EXPECT_EQ(fx->projs.count("s1"), 1u) << "a bolt of the server's is not the driver's to end";
}

TEST_F(AutotestWorld, TheDungeonCardShowsOnTheCoverAndGoesWithTheResume) {
  struct Case {
    std::optional<std::string> card;
    const char* name;  // shown on the card; empty: a plain cover, no card
  };
  const Case cases[] = {
      {R"({"name":"Cinder Vault","sub":"Where the ash sleeps","level":7,"boss":"Gorrmaw"})", "CINDER VAULT"},
      {std::nullopt, ""},
      {"not a card {", ""},
      {"[1, 2]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card.value_or("(unset)"));
    engine::env_override("NADREL_DGCARD", c.card);
    Autotest* a = play("DGLOAD");
    ASSERT_TRUE(world && world->hud && world->hud->dungeon_load());
    DungeonLoad* dg = world->hud->dungeon_load();
    const std::string o = until_played(a, 1, 60);  // the iris closes
    EXPECT_NE(o.find("[world_pause] t="), std::string::npos) << o;
    EXPECT_TRUE(world->paused);
    EXPECT_TRUE(world->hud->covered());
    EXPECT_EQ(dg->active, *c.name != 0);
    if (*c.name) {
      EXPECT_TRUE(dg->visible());
      EXPECT_EQ(dg->shown().name, c.name);
      EXPECT_EQ(dg->shown().sub, "Where the ash sleeps");
      EXPECT_EQ(dg->shown().meta, "Dungeon \u00b7 Lv 7   \u00b7   Boss: Gorrmaw");
    }
    // The server's resume: the card keeps its three seconds, fades, and the cover lifts.
    event("world_resume", Json::object());
    tick(60);
    if (*c.name) EXPECT_TRUE(dg->active) << "held for its minimum";
    tick(240);
    EXPECT_FALSE(dg->active);
    EXPECT_FALSE(dg->visible());
    EXPECT_FALSE(world->paused);
    EXPECT_FALSE(world->hud->covered());
  }
}

TEST_F(AutotestWorld, GatheringPopsUpInTheFeedAndOverTheHero) {
  Autotest* a = play("GATHERDEMO");
  ASSERT_TRUE(world && world->map);
  const std::string o = until_played(a, 1);
  for (const char* line : {"[feed] \u26cf Gathered Copper Ore \u00d72, Rough Garnet\n", "[feed] \U0001f33f Gathered Moonleaf\n"})
    EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
  std::vector<std::string> floating;
  for (const auto& c : world->map->children())
    if (auto* l = dynamic_cast<engine::Label*>(c.get()); l && l->text().starts_with("+")) floating.push_back(l->text());
  EXPECT_EQ(floating, (std::vector<std::string>{"+2 Copper Ore", "+1 Rough Garnet", "+1 Moonleaf"}));
}

TEST_F(AutotestWorld, TheProbePrintsTheRenderAndTheHudsPlaces) {
  Autotest* a = play("PROBE");
  ASSERT_TRUE(world && world->hud && world->sub);
  const std::string o = until_played(a, 1);
  const Vec2 vs = world->view->get_size();
  EXPECT_NE(o.find(fmt::format("[probe] world render {}x{} for a {:.0f}x{:.0f} view (zoom {:.2f}, k {:.2f})\n",
                               world->sub->width(), world->sub->height(), vs.x, vs.y, world->zoom, world->_k)),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("[probe] view mod=("), std::string::npos) << o;
  // The HUD's parts in order, each at its place on the screen.
  size_t at = 0;
  for (const auto& [name, ctl] : std::vector<std::pair<std::string, engine::Control*>>{
           {"tracker", world->hud->quests ? world->hud->quests->_tracker_panel : nullptr},
           {"minimap", world->hud->minimap},
           {"party", world->hud->party_box()},
           {"bottom", world->hud->bottom()}}) {
    ASSERT_TRUE(ctl) << name;
    const engine::Rect2 r = ctl->get_root_rect();
    const std::string line = fmt::format("[probe] {} rect=({:.0f}, {:.0f}, {:.0f}, {:.0f}) scale=", name, r.position.x,
                                         r.position.y, r.size.x, r.size.y);
    const size_t found = o.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << o;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(AutotestWorld, LookTurnsTheCameraAndLeavesTheHero) {
  struct Case {
    const char* plan;
    bool looks;
  };
  for (const Case c : {Case{"LOOK=1500:900", true}, Case{"LOOK=1500", false}}) {
    SCOPED_TRACE(c.plan);
    Autotest* a = play(c.plan, Json::object(), "wide");
    ASSERT_TRUE(world && world->me && world->cam);
    const Vec2 me{float(world->me->x), float(world->me->y)};
    const std::string facing = world->me->f;
    until_played(a, 1, 150);  // the camera eases over
    EXPECT_EQ(Vec2(float(world->me->x), float(world->me->y)), me);
    EXPECT_EQ(world->me->f, facing);
    if (c.looks) {
      EXPECT_EQ(world->cam_override, Vec2(1500, 900));
      EXPECT_TRUE(near(world->cam->position(), {1500, 900}, 2.0f)) << world->cam->position().x << ", "
                                                                   << world->cam->position().y;
    } else {
      EXPECT_FALSE(std::isfinite(world->cam_override.x));
      EXPECT_LT(world->cam->position().x, 1000) << "still with the hero";
    }
  }
}

TEST_F(AutotestWorld, ReliefPicturesKeepTheirNameInTheFolder) {
  Autotest* a = play("ABSHOT=../up/x y:0.5@1,ABSHOT=flat");
  std::string o = until_played(a, 1, 1);
  EXPECT_FLOAT_EQ(Relief::force_k, 0.5f);
  EXPECT_EQ(Autotest::pending_pictures(), 0u) << "taken 0.4 s later";
  o = printed([&] { tick(30); });
  EXPECT_NE(o.find("[shot] ab_..upxy\n"), std::string::npos) << o;
  std::vector<std::string> written;
  Autotest::write_pictures([&](const std::string& p) {
    written.push_back(p);
    return true;
  });
  EXPECT_EQ(written, std::vector<std::string>{"/nonexistent/pictures/ab_..upxy.png"});
  // A name without a strength: the step leaves the relief and takes no picture.
  until_played(a, 2, 40);
  EXPECT_EQ(a->played.size(), 2u);
  EXPECT_FLOAT_EQ(Relief::force_k, 0.5f);
  EXPECT_EQ(Autotest::pending_pictures(), 0u);
}

// The visible buttons reading `text` under a node.
int buttons_reading(const engine::Node* n, const std::string& text) {
  if (auto* ci = dynamic_cast<const engine::CanvasItem*>(n); ci && !ci->visible()) return 0;
  int found = 0;
  if (auto* b = dynamic_cast<const engine::Button*>(n); b && b->text() == text) ++found;
  for (const auto& c : n->children()) found += buttons_reading(c.get(), text);
  return found;
}

TEST_F(AutotestWorld, TheInterfaceResetsPictureShowsTheTabBeforeTheConfirmation) {
  Autotest* a = play("UIRESET");
  for (int i = 0; i < 400 && Autotest::pending_pictures() == 0; ++i) tick();
  ASSERT_EQ(Autotest::pending_pictures(), 1u);
  // Until the picture is drawn, only the window's own Reset shows: no confirmation over the tab.
  tick(5);
  EXPECT_EQ(buttons_reading(root(), "Reset"), 1);
  std::vector<std::string> written;
  Autotest::write_pictures([&](const std::string& p) {
    written.push_back(p);
    return true;
  });
  EXPECT_EQ(written, std::vector<std::string>{"/nonexistent/pictures/ui_opt_general.png"});
  tick(8);
  EXPECT_EQ(buttons_reading(root(), "Reset"), 2) << "the confirmation, once the picture is taken";
  const std::string o = printed([&] { tick(120); });
  EXPECT_NE(o.find("[uireset] after: "), std::string::npos) << o;
  EXPECT_DOUBLE_EQ(a->walk_t, 1.0) << "the list goes on a second later";
}

// The driver's pointer and touch events go through the client's input queue.
class AutotestInput : public AutotestWorld {
 protected:
  void SetUp() override {
    wire_input = true;
    AutotestWorld::SetUp();
  }
};

class AutotestTouch : public AutotestInput {
 protected:
  void SetUp() override {
    engine::env_override("NADREL_TOUCH", "1");
    Pad::reset_run_state();
    AutotestInput::SetUp();
  }
  void TearDown() override {
    AutotestInput::TearDown();
    Pad::reset_run_state();
  }
};

TEST_F(AutotestTouch, TouchTestWalksWithTheJoystickAndHoldsTheAttackButton) {
  Autotest* a = play("TOUCHTEST,CLOSE");
  ASSERT_TRUE(world && world->me && world->hud && world->hud->touch);
  TouchControls* touch = world->hud->touch;
  const double x0 = world->me->x;
  const engine::Button* attack = touch->_buttons.at("attack");
  const Vec2 local = attack->get_position() + attack->get_size() * attack->scale().x * 0.5f;
  const Vec2 screen = touch->transform_to_root().xform(local);
  std::string o = until_played(a, 1, 1);
  const double t0 = a->played[0].second;
  bool held = false;
  std::vector<std::string> pictures;
  o += printed([&] {
    for (int i = 0; i < 400 && a->played.size() < 2; ++i) {
      tick();
      held = held || touch->_held.count(1) != 0;
      Autotest::write_pictures([&](const std::string& p) {
        pictures.push_back(p);
        return true;
      });
    }
  });
  ASSERT_EQ(a->played.size(), 2u);
  EXPECT_TRUE(held);
  EXPECT_EQ(pictures, std::vector<std::string>{"/nonexistent/pictures/touch.png"});
  const std::vector<std::string> lines = {
      fmt::format("[touch] attack button at screen ({:.0f}, {:.0f}) (control-local ({:.0f}, {:.0f}))\n", screen.x,
                  screen.y, local.x, local.y),
      "[touch] fingers on buttons: {1:attack}\n", "[shot] touch\n", "[touch] walked "};
  for (const std::string& line : lines) EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
  EXPECT_NE(o.find("px east with the joystick; move now (0, 0)\n"), std::string::npos) << o;
  EXPECT_GT(world->me->x - x0, 20.0) << "the hero walked east";
  EXPECT_TRUE(touch->_held.empty());
  EXPECT_EQ(world->touch_move, Vec2(0, 0));
  // The list stood still through the check and goes on a second after it.
  EXPECT_GT(a->played[1].second - t0, 2.5 + 0.9);
}

TEST_F(AutotestInput, TouchTestWithoutTouchControlsSaysSoAndGoesOn) {
  Autotest* a = play("TOUCHTEST,CLOSE");
  ASSERT_TRUE(world && world->hud);
  ASSERT_FALSE(world->hud->touch);
  const double x0 = world->me->x;
  std::string o = until_played(a, 1);
  EXPECT_NE(o.find("[touch] no touch controls\n"), std::string::npos) << o;
  const double t0 = a->played[0].second;
  until_played(a, 2, 0);
  ASSERT_EQ(a->played.size(), 2u);
  EXPECT_NEAR(a->played[1].second - t0, 1.0, 0.05);
  EXPECT_EQ(world->me->x, x0);
}

TEST_F(AutotestInput, ClickPrintsTheChainUnderThePointerAndPressesThere) {
  // The point is the centre of a HUD button that takes the mouse itself; the step is put in
  // place of the plan's one before the list starts.
  Autotest* a = play("CLOSE");
  ASSERT_TRUE(world && world->hud);
  tick(60);  // the entry's cover lifts
  // The first visible button whose centre the pointer finds on it (or on a part of it).
  engine::Button* target = nullptr;
  engine::Control* under = nullptr;
  std::function<void(engine::Node*)> find = [&](engine::Node* n) {
    if (target) return;
    if (auto* b = dynamic_cast<engine::Button*>(n); b && b->is_visible_in_tree()) {
      const engine::Rect2 r = b->get_root_rect();
      engine::Control* c = shell->control_at(r.position + r.size * 0.5f);
      for (engine::Control* p = c; p; p = p->get_parent_control())
        if (p == b) {
          target = b;
          under = c;
        }
    }
    for (const auto& c : n->children()) find(c.get());
  };
  find(world->hud);
  ASSERT_TRUE(target);
  const engine::Rect2 r = target->get_root_rect();
  const Vec2 at = r.position + r.size * 0.5f;
  int pressed = 0;
  target->pressed.connect(shell, [&] { ++pressed; });
  ASSERT_EQ(a->walk.size(), 1u);
  a->walk[0].text = fmt::format("CLICK={:.0f}:{:.0f}", at.x, at.y);
  const std::string o = until_played(a, 1, 20);
  std::string chain;
  for (engine::Control* c = under; c; c = c->get_parent_control()) {
    if (!chain.empty()) chain += " < ";
    chain += fmt::format("{}({},{},f{})", c->name(), engine::node_kind_name(*c), engine::own_class_name(*c),
                         int(c->mouse_filter()));
  }
  EXPECT_NE(o.find("[click] hovered: " + chain + "\n"), std::string::npos) << chain << "\n" << o;
  EXPECT_NE(o.find("(Button,"), std::string::npos) << o;
  EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace nadrel::testing_world
