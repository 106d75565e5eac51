// The character entity on a fake clock with a seeded random source: walking frames, blinking,
// teleports, leaning, the bar, speech bubbles, attacks and their tokens, and the gear glow with
// its flames and the aura. Body-part pictures come from a scripted transport; parts it does not
// serve fail, which leaves them out of the picture.
#include "client/world/entities/char_ent.h"

#include "client/net/api.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/fx/vfx.h"
#include "tests/client/char_parts_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/sprite.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Color;
using engine::Image;
using engine::Json;
using engine::Vec2;

class CharEntTest : public test::CharPartsFixture {
 protected:
  void SetUp() override {
    CharPartsFixture::SetUp();
    tree->rng().set_seed(20);
  }
  // Lets fetches, worker jobs and waiting tasks finish without moving the clock.
  void settle(int frames = 12) {
    for (int i = 0; i < frames; ++i) {
      engine::WorkerPool::shared().wait_idle();
      tree->step();
    }
  }
  void frame(double s) {
    clock.advance_ms(static_cast<std::int64_t>(std::lround(s * 1000.0)));
    engine::WorkerPool::shared().wait_idle();
    tree->step();
  }
  CharEnt* make(const Json& look = Json{{"body", "fixture_plain"}}) {
    auto* e = tree->root()->make_child<CharEnt>();
    e->set_look(look);
    settle();
    return e;
  }
  // A served weapon strip (at one and a half times): a blade in the middle of each frame.
  void serve_blade(const std::string& value) {
    Image img(9 * 96, 96);
    for (int k = 0; k < 9; ++k) img.fill_rect(engine::Rect2i{k * 96 + 45, 30, 9, 45}, Color::from_rgba8(200, 200, 220));
    const std::string body = png(img);
    for (const char* d : {"north", "west", "south", "east"})
      files[std::string("/anim/") + d + "/weapon_" + value + ".png?v=3"] = body;
  }
};

TEST_F(CharEntTest, WalkingFramesFollowTheDistanceAndGoOnBrieflyBetweenSteps) {
  CharEnt* e = make();
  ASSERT_TRUE(e->body()->region().texture);
  EXPECT_EQ(e->frame(), 0);
  e->moving = true;
  float x = 0;
  for (int k = 1; k <= 30; ++k) {
    x += 3.0f;
    e->set_position({x, 0});
    frame(0.02);
    EXPECT_EQ(e->frame(), 1 + (3 * k / 9) % 8) << k;
  }
  const int walking = e->frame();
  // A slow walker that stands still between steps keeps its walking frame for STILL_GRACE.
  for (int i = 0; i < 8; ++i) frame(0.02);
  EXPECT_EQ(e->frame(), walking);
  for (int i = 0; i < 4; ++i) frame(0.02);
  EXPECT_EQ(e->frame(), 0);
  // Not moving: standing, however the position changes.
  e->moving = false;
  e->set_position({x + 20, 0});
  frame(0.02);
  EXPECT_EQ(e->frame(), 0);
}

TEST_F(CharEntTest, BlinksComeEveryFewSecondsSometimesTwiceAndNeverFacingNorth) {
  CharEnt* e = make(Json{{"body", "fixture_plain"}, {"eyes", "fixture_eyes"}});
  std::vector<std::pair<double, double>> blinks;  // (start, end)
  double t = 0;
  bool was = false;
  for (int i = 0; i < 4000; ++i) {  // 80 s
    frame(0.02);
    t += 0.02;
    const bool now = e->showing_blink();
    if (now && !was) blinks.push_back({t, t});
    if (!now && was) blinks.back().second = t;
    was = now;
  }
  if (was) blinks.pop_back();  // still closed when the run ended
  ASSERT_GE(blinks.size(), 8u);
  EXPECT_GE(blinks[0].first, 1.0 - 0.021);
  EXPECT_LE(blinks[0].first, 5.0 + 0.021);
  int doubles = 0;
  for (std::size_t i = 0; i < blinks.size(); ++i) {
    const double shown = blinks[i].second - blinks[i].first;
    EXPECT_NEAR(shown, CharSheet::BLINK_S, 0.021) << i;
    if (i == 0) continue;
    const double gap = blinks[i].first - blinks[i - 1].second;
    if (gap < 1.0) {
      EXPECT_NEAR(gap, 0.16, 0.021) << i;
      ++doubles;
    } else {
      EXPECT_GE(gap, 2.4 - 0.021) << i;
      EXPECT_LE(gap, 6.6 + 0.021) << i;
    }
  }
  EXPECT_GE(doubles, 1);
  EXPECT_LT(doubles, int(blinks.size()) / 2);

  e->facing = "north";
  for (int i = 0; i < 600; ++i) {
    frame(0.02);
    EXPECT_FALSE(e->showing_blink());
  }
}

TEST_F(CharEntTest, TeleportInOvershootsAndTeleportOutFadesAway) {
  CharEnt* e = make();
  e->condense();
  EXPECT_EQ(e->body()->scale(), (Vec2{0.15f, 1.6f}));
  frame(0.11);
  // k = 0.5 of the 0.22 s ease-out with overshoot.
  const double c = 1.70158, k = 0.5;
  const double ease = 1 + (c + 1) * std::pow(k - 1, 3) + c * std::pow(k - 1, 2);
  EXPECT_NEAR(e->body()->scale().x, 0.15 + 0.85 * ease, 1e-4);
  EXPECT_NEAR(e->body()->scale().y, 1.6 - 0.6 * ease, 1e-4);
  EXPECT_GT(e->body()->scale().x, 1.0f);  // the overshoot
  frame(0.2);
  EXPECT_NEAR(e->body()->scale().x, 1.0, 1e-4);
  EXPECT_GT(e->body_flash(), 0.0f);  // the flash of arrival still fades
  frame(0.6);
  EXPECT_NEAR(e->body()->scale().x, 1.0, 1e-6);
  EXPECT_NEAR(e->body()->scale().y, 1.0, CharSheet::BREATH_AMP + 1e-6);  // breathing again
  EXPECT_FLOAT_EQ(e->body_flash(), 0.0f);

  e->ghost(true);
  frame(0.1);
  EXPECT_FLOAT_EQ(e->modulate().a, 1.0f);
  EXPECT_FLOAT_EQ(e->body_flash(), 1.0f);
  frame(0.2);  // t = 0.3: k = 0.615
  EXPECT_NEAR(e->modulate().a, 1.0 - std::pow(0.16 / 0.26, 3), 1e-3);
  EXPECT_NEAR(e->body()->scale().x, 1.0 - 0.9 * std::pow(0.16 / 0.26, 3), 1e-3);
  frame(0.2);
  EXPECT_FLOAT_EQ(e->modulate().a, 0.0f);
  e->ghost(false);  // cancelled: the alpha stays until condense
  frame(0.5);
  EXPECT_FLOAT_EQ(e->modulate().a, 0.0f);
  e->condense();
  EXPECT_FLOAT_EQ(e->modulate().a, 1.0f);
}

TEST_F(CharEntTest, OnlyDiagonalWalkingLeansAndAFallenCharacterLiesDown) {
  CharEnt* e = make();
  e->moving = true;
  Vec2 p{0, 0};
  for (int i = 0; i < 90; ++i) {
    p = p + Vec2{2, 2};
    e->set_position(p);
    frame(1.0 / 60);
  }
  EXPECT_NEAR(e->lean_deg(), CharEnt::LEAN_DEG, 0.1);  // down and to the right: full lean, clockwise
  for (int i = 0; i < 90; ++i) {
    p = p + Vec2{-3, 1};
    e->set_position(p);
    frame(1.0 / 60);
  }
  EXPECT_NEAR(e->lean_deg(), -CharEnt::LEAN_DEG / 3.0, 0.1);
  for (int i = 0; i < 120; ++i) {
    p = p + Vec2{3, 0};
    e->set_position(p);
    frame(1.0 / 60);
  }
  EXPECT_EQ(e->body()->rotation(), 0.0f);  // straight along an axis: upright, exactly

  e->down = true;
  for (int i = 0; i < 120; ++i) frame(1.0 / 60);
  EXPECT_NEAR(e->body()->rotation() * 180.0 / M_PI, 81.0, 0.1);
  EXPECT_EQ(e->body_tint(), (Color{0.6f, 0.6f, 0.7f, 0.8f}));
  EXPECT_FALSE(e->cast_shadow()->visible());
  e->down = false;
  e->moving = false;
  for (int i = 0; i < 240; ++i) frame(1.0 / 60);
  EXPECT_EQ(e->body()->rotation(), 0.0f);  // got up, smoothly
  EXPECT_TRUE(e->cast_shadow()->visible());

  e->stunned = true;
  e->flash = 0.5;
  frame(0.0);
  EXPECT_EQ(e->body_tint(), Color::hex(CharEnt::STUN_COL));
  EXPECT_FLOAT_EQ(e->body_flash(), 0.5f);  // through the body's material, past white
  frame(0.1);
  frame(0.0);
  EXPECT_FLOAT_EQ(e->body_flash(), 0.0f);
}

TEST_F(CharEntTest, TheBarShowsForTheHeroAlwaysForOthersWhenHurtAndNeverForNpcs) {
  CharEnt* e = make();
  struct Case {
    const char* kind;
    bool is_me;
    double hp, mhp;
    bool down;
    bool shown;
  };
  const Case cases[] = {
      {"p", false, 10, 10, false, false}, {"p", false, 9, 10, false, true}, {"c", false, 2, 10, false, true},
      {"npc", false, 2, 10, false, false}, {"p", true, 10, 10, false, true}, {"p", true, 3, 10, true, false},
      {"p", false, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    e->kind = c.kind;
    e->is_me = c.is_me;
    e->hp = c.hp;
    e->mhp = c.mhp;
    e->down = c.down;
    frame(0.02);
    EXPECT_EQ(e->bar()->visible(), c.shown) << c.kind << " me=" << c.is_me << " " << c.hp << "/" << c.mhp;
  }
  e->down = false;
  e->kind = "p";
  e->is_me = true;
  e->hp = 2;
  e->mhp = 10;
  e->stamina = 0.5;
  frame(0.02);
  ASSERT_TRUE(e->bar()->visible());
  // Health below 0.3 shows red, and the hero's stamina row shows below 0.9999.
  const auto& list = e->bar()->draw_list();
  const engine::Rect2 b = list.bounds();
  EXPECT_EQ(b.position, (Vec2{-13, -1}));
  EXPECT_EQ(b.size, (Vec2{26, 9}));
  e->stamina = 1.0;
  frame(0.02);
  EXPECT_EQ(e->bar()->draw_list().bounds().size, (Vec2{26, 5}));
}

TEST_F(CharEntTest, SpeechBubblesAreCutShownAsTextAndGoAfterTheirTime) {
  CharEnt* e = make();
  e->say("   ");
  EXPECT_EQ(e->bubble(), nullptr);

  const std::string long_text(100, 'a');
  e->say(long_text);
  ASSERT_TRUE(e->bubble_label());
  EXPECT_EQ(e->bubble_label()->text(), std::string(89, 'a') + "…");
  EXPECT_EQ(e->bubble()->z_index(), CharEnt::BUBBLE_Z);
  EXPECT_FLOAT_EQ(e->bubble()->modulate().a, 0.0f);  // starts transparent, laid out first

  // Markup is shown as it is.
  e->say("[b]loud[/b] <i>");
  ASSERT_TRUE(e->bubble_label());
  EXPECT_EQ(e->bubble_label()->text(), "[b]loud[/b] <i>");
  e->set_prompt(true, "E  Talk");
  frame(0.02);
  frame(0.3);
  auto* panel = e->bubble();
  ASSERT_TRUE(panel);
  EXPECT_NEAR(panel->modulate().a, 0.95, 1e-4);
  EXPECT_FLOAT_EQ(e->prompt_label()->modulate().a, 0.0f);
  // Centred, its bottom 4 px above y -84 once risen.
  const Vec2 size = panel->get_size() * panel->scale().x;
  EXPECT_NEAR(panel->position().x, -size.x / 2, 1e-3);
  EXPECT_NEAR(panel->position().y + size.y, -88.0f, 1e-3);
  // It stays 2.4 + 0.04 per character (15 here): 3.0 s, then fades over 0.4 s.
  frame(2.9);
  EXPECT_TRUE(e->bubble());
  frame(0.3);
  ASSERT_TRUE(e->bubble());
  EXPECT_LT(e->bubble()->modulate().a, 0.95f);
  frame(0.3);
  EXPECT_EQ(e->bubble(), nullptr);
  EXPECT_FLOAT_EQ(e->prompt_label()->modulate().a, 1.0f);

  // A chat line sits above the labels: above the title when one shows.
  e->set_name_text("Aria", "#fbf5e6", "Slayer", "Owls");
  e->say("hi", true);
  frame(0.02);
  frame(0.3);
  ASSERT_TRUE(e->bubble());
  const Vec2 s2 = e->bubble()->get_size() * e->bubble()->scale().x;
  EXPECT_NEAR(e->bubble()->position().y + s2.y, e->title_label()->position().y - 4.0f - 4.0f, 1e-3);
  // Over the guild at -81 without a title, over the name at -72 without either (4 px risen).
  struct ChatCase {
    const char* title;
    const char* guild;
    float bottom;
  };
  for (const ChatCase& c : {ChatCase{"", "Owls", -81.0f}, ChatCase{"", "", -72.0f}}) {
    e->set_name_text("Aria", "#fbf5e6", c.title, c.guild);
    e->say("hi", true);
    frame(0.02);
    frame(0.3);
    ASSERT_TRUE(e->bubble());
    const Vec2 s3 = e->bubble()->get_size() * e->bubble()->scale().x;
    EXPECT_NEAR(e->bubble()->position().y + s3.y, c.bottom - 4.0f, 1e-3) << c.guild;
  }
  // The longest stay is 7 s.
  e->say(std::string(200, 'b'));
  frame(0.02);
  frame(0.22 + 6.9);
  EXPECT_TRUE(e->bubble());
  frame(0.2 + 0.4);
  EXPECT_FALSE(e->bubble());
}

TEST_F(CharEntTest, ALaterAttackVoidsAnEarlierOneAndHoldKeepsTheLastFrame) {
  CharEnt* e = make(Json{{"body", "fixture_plain"}});
  e->attack("melee");
  e->attack("cast");
  settle();
  ASSERT_TRUE(e->showing_attack());
  EXPECT_EQ(e->attack_anim(), "spellcast");
  EXPECT_EQ(e->body()->region().texture->width(), 7 * 64);  // the spell sheet, not the slash one
  EXPECT_EQ(e->body()->offset(), (Vec2{-32.0f, -0.97f * 64.0f}));
  frame(0.6);
  EXPECT_FALSE(e->attacking);
  EXPECT_EQ(e->frame(), 0);

  // end_attack while the sheet loads cancels it.
  e->attack("melee");
  e->end_attack();
  settle();
  EXPECT_FALSE(e->attacking);
  EXPECT_FALSE(e->showing_attack());

  // Held: the last of the slash's six frames stays.
  e->attack("melee", Json{{"body", "fixture_plain"}, {"weapon", "hatchet"}}, true);
  settle();
  frame(1.5);
  ASSERT_TRUE(e->showing_attack());
  EXPECT_EQ(e->body()->region().region.position.x, 5 * 64.0f);
  e->facing = "west";  // turning during an attack changes the row
  frame(0.02);
  EXPECT_EQ(e->body()->region().region.position.y, 64.0f);
  e->end_attack();
  frame(0.02);
  EXPECT_FALSE(e->showing_attack());

  e->down = true;
  e->attack("melee");
  settle();
  EXPECT_FALSE(e->attacking);
  EXPECT_EQ(e->attack_anim(), "");
}

TEST_F(CharEntTest, ASheetOfAnEarlierLookIsNeverShownAfterALaterOne) {
  CharEnt* e = make(Json{{"body", "fixture_first"}});
  const auto first = e->body()->region().texture;
  ASSERT_TRUE(first);
  e->set_look(Json{{"body", "fixture_slow"}});  // its parts wait
  settle();
  EXPECT_EQ(e->body()->region().texture, first);  // the old picture stays meanwhile
  e->set_look(Json{{"body", "fixture_fast"}});
  settle();
  const auto fast = e->body()->region().texture;
  EXPECT_NE(fast, first);
  for (const auto& call : http.calls_to("body_fixture_slow.png?v=3")) call->answer(testing_support::http_reply(404));
  settle();
  EXPECT_EQ(e->body()->region().texture, fast);
}

TEST_F(CharEntTest, TwoCharactersTakingOneNewLookInAFrameShareOneBuildAndOneTexture) {
  auto* a = tree->root()->make_child<CharEnt>();
  auto* b = tree->root()->make_child<CharEnt>();
  const int builds = CharSheet::builds_started();
  a->set_look(Json{{"body", "fixture_shared"}, {"hair", "fixture_bob"}});
  b->set_look(Json{{"body", "fixture_shared"}, {"hair", "fixture_bob"}, {"aura", "holy"}});
  settle();
  ASSERT_TRUE(a->body()->region().texture);
  EXPECT_EQ(a->body()->region().texture, b->body()->region().texture);
  EXPECT_EQ(CharSheet::builds_started(), builds + 1);
  EXPECT_EQ(http.calls_to("/south/body_fixture_shared.png?v=3").size(), 1u);
}

TEST(CharEntGlow, WantedGlowsByLevelTierAndWornParts) {
  const Json armed{{"body", "b"}, {"weapon", "sword"}, {"torso", "robe"}};
  const Json back_only{{"body", "b"}, {"back", "quiver"}};
  struct Case {
    Json gw;
    Json look;
    std::vector<std::string> want;  // slot, level and tier joined
  };
  const std::vector<Case> cases = {
      {Json{{"w", {7, "epic"}}}, armed, {}},
      {Json{{"w", {8, "epic"}}}, armed, {"w8epic"}},
      {Json{{"w", {12, "mythic"}}}, armed, {"w10mythic"}},
      {Json{{"w", {9, "shiny"}}}, armed, {"w9legendary"}},
      {Json{{"w", {9, nullptr}}}, armed, {"w9legendary"}},
      {Json{{"w", Json::array({9})}}, armed, {}},
      {Json{{"w", "9,epic"}}, armed, {}},
      {Json{{"w", {10, "mythic"}}}, back_only, {"w10mythic"}},
      {Json{{"a", {9, "common"}}, {"h", {10, "uncommon"}}}, armed, {"a9common"}},
      {Json{{"h", {10, "epic"}}, {"a", {8, "uncommon"}}, {"w", {9, "legendary"}}}, armed,
       {"w9legendary", "a8uncommon"}},
      {Json::array({Json::array({10, "epic"})}), armed, {}},
      {Json{{"w", {10, "epic"}}}, Json::object(), {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& w : CharEnt::wanted_glows(c.gw, c.look)) got.push_back(w.slot + std::to_string(w.level) + w.tier);
    EXPECT_EQ(got, c.want) << c.gw.dump() << " on " << c.look.dump();
  }
  const auto back = CharEnt::wanted_glows(Json{{"w", {10, "mythic"}}}, back_only);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].part_look, (Json{{"back", "quiver"}}));
  const auto both = CharEnt::wanted_glows(Json{{"w", {8, "epic"}}}, Json{{"weapon", "bow"}, {"back", "quiver"}});
  EXPECT_EQ(both[0].part_look, (Json{{"weapon", "bow"}, {"back", "quiver"}}));
}

TEST(CharEntGlow, FlamesRiseFromTheUpperAndSideEdgesOfAPart) {
  Image img(48, 24);
  img.fill_rect(engine::Rect2i{24 + 4, 4, 16, 16}, Color::from_rgba8(255, 255, 255, 255));
  img.fill_rect(engine::Rect2i{4, 4, 8, 8}, Color::from_rgba8(255, 255, 255, 100));  // too faint
  const auto pts = CharEnt::emission_points(img, engine::Rect2i{24, 0, 24, 24});
  const auto has = [&](float x, float y) {
    return std::find(pts.begin(), pts.end(), Vec2{x, y}) != pts.end();
  };
  EXPECT_TRUE(has(4, 4));    // top-left corner
  EXPECT_TRUE(has(10, 4));   // the top edge
  EXPECT_TRUE(has(10, 6));   // 3 above is still clear
  EXPECT_FALSE(has(10, 8));  // inside
  EXPECT_TRUE(has(4, 12));   // the left edge
  EXPECT_TRUE(has(18, 12));  // the right edge: 3 to the right lies outside the cell
  EXPECT_FALSE(has(16, 12));
  EXPECT_FALSE(has(10, 18));  // the lower edge sheds nothing
  for (const auto& p : pts) {
    EXPECT_EQ(int(p.x) % 2, 0);
    EXPECT_EQ(int(p.y) % 2, 0);
  }
  EXPECT_TRUE(CharEnt::emission_points(img, engine::Rect2i{0, 0, 24, 24}).empty());
}

TEST_F(CharEntTest, GlowSpritesAreBuiltOncePerSignatureAndPulse) {
  serve_blade("fixture_blade");
  CharEnt* e = make(Json{{"body", "fixture_plain"}, {"weapon", "fixture_blade"}, {"torso", "fixture_robe"}});
  const Json gw{{"w", {10, "mythic"}}, {"a", {8, "epic"}}};
  e->set_glow(gw);
  settle();
  ASSERT_EQ(e->glow_count(), 2u);
  engine::Sprite* w = e->glow_sprite(0);
  ASSERT_TRUE(w);
  const int builds = CharSheet::builds_started();
  e->set_glow(gw);
  e->set_glow(Json{{"a", {8, "epic"}}, {"w", {10, "mythic"}}});  // the same glows in another order
  settle();
  EXPECT_EQ(e->glow_sprite(0), w);
  EXPECT_EQ(CharSheet::builds_started(), builds);
  // Just below the body.
  EXPECT_EQ(w->index_in_parent() + 2, e->body()->index_in_parent());
  frame(0.02);
  EXPECT_TRUE(w->visible());
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 200; ++i) {
    frame(0.02);
    const float s = std::get<float>(*w->material()->param("strength"));
    lo = std::min(lo, s), hi = std::max(hi, s);
  }
  EXPECT_GE(lo, 7.0f * 0.6f - 1e-4f);
  EXPECT_LE(hi, 7.0f * 1.4f + 1e-4f);
  EXPECT_GT(hi - lo, 7.0f * 0.6f);

  // A new look hides the glows until its sheet is shown.
  e->set_look(Json{{"body", "fixture_slow_glow"}, {"weapon", "fixture_blade"}, {"torso", "fixture_robe"}});
  frame(0.02);
  EXPECT_FALSE(e->glow_sprite(0)->visible());

  // Level 7 everywhere: no glow at all.
  e->set_glow(Json{{"w", {7, "mythic"}}});
  settle();
  EXPECT_EQ(e->glow_count(), 0u);
  EXPECT_EQ(e->glow_signature(), "");

  // The same map again on another look glows over that look's parts.
  e->set_glow(gw);
  settle();
  const std::string before = e->glow_signature();
  e->set_look(Json{{"body", "fixture_plain"}, {"weapon", "fixture_sabre"}});
  e->set_glow(gw);
  settle();
  EXPECT_NE(e->glow_signature(), before);
  EXPECT_NE(e->glow_signature().find("fixture_sabre"), std::string::npos);
  EXPECT_EQ(e->glow_signature().find("fixture_robe"), std::string::npos);
}

TEST_F(CharEntTest, AGlowingWeaponShedsFlamesUpToItsCapWhileTheEffectsLayerLives) {
  serve_blade("fixture_blade");
  CharEnt* e = make(Json{{"body", "fixture_plain"}, {"weapon", "fixture_blade"}});
  e->set_glow(Json{{"w", {10, "epic"}}});
  settle();
  ASSERT_EQ(e->glow_count(), 1u);
  frame(1.0);
  EXPECT_EQ(e->flame_count(), 0u);  // no effects layer, no flames

  auto* vfx = tree->root()->make_child<Vfx>();
  vfx->setup(nullptr, nullptr);
  frame(0.5);  // 32 a second at level 10
  EXPECT_GE(e->flame_count(), 15u);
  EXPECT_LE(e->flame_count(), 17u);
  frame(5.0);
  EXPECT_EQ(e->flame_count(), CharEnt::MAX_FLAMES);
  frame(1.0);  // the old ones burn out
  EXPECT_LE(e->flame_count(), 33u);

  // Behind the body, and in front of it when facing north.
  ASSERT_TRUE(e->flame_layer());
  EXPECT_LT(e->flame_layer()->index_in_parent(), e->body()->index_in_parent());
  e->facing = "north";
  frame(0.02);
  EXPECT_GT(e->flame_layer()->index_in_parent(), e->body()->index_in_parent());

  // An aura hides the gear glow; the flames go on.
  e->set_aura("inferno");
  frame(0.1);
  EXPECT_FALSE(e->glow_sprite(0)->visible());
  EXPECT_TRUE(e->aura_sprite()->visible());
  EXPECT_GT(e->flame_count(), 0u);
  EXPECT_TRUE(e->aura_particles()->emitting());
  EXPECT_FALSE(e->aura_particles()->particles().empty());

  vfx->queue_free();
  frame(1.0);
  frame(1.0);
  EXPECT_EQ(e->flame_count(), 0u);
}

TEST_F(CharEntTest, FlamesOfABodyThatFollowsItsOwnerAreShedWhereTheOwnerStands) {
  // A humanoid monster's body stands at (0, 0) under the monster, which walks the map; a large
  // monster scales its body up.
  serve_blade("fixture_blade");
  auto* vfx = tree->root()->make_child<Vfx>();
  vfx->setup(nullptr, nullptr);
  for (const float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(s);
    auto* owner = tree->root()->make_child<engine::CanvasItem>();
    owner->set_position({400, 300});
    auto* e = owner->make_child<CharEnt>();
    e->track = engine::Weak<engine::Node>(owner);
    e->set_scale({s, s});
    e->set_look(Json{{"body", "fixture_plain"}, {"weapon", "fixture_blade"}});
    settle();
    e->set_glow(Json{{"w", {10, "legendary"}}});
    settle();
    frame(0.3);
    ASSERT_GT(e->flame_count(), 0u);
    // The blade stands 2 px left to 4 px right of the middle and 12 to 42 px above the feet, times
    // the scale; in the time a flame drifts 3 px sideways and rises at most some 25 px.
    for (const FlameSpark& f : e->flames()) {
      EXPECT_GE(f.pos.x, 400.0f - 2.0f * s - 3.0f);
      EXPECT_LE(f.pos.x, 400.0f + 4.0f * s + 3.0f);
      EXPECT_GE(f.pos.y, 300.0f - 42.0f * s - 25.0f);
      EXPECT_LE(f.pos.y, 300.0f - 12.0f * s + 1.0f);
    }
    // The owner walks on; a flame already shed stays where it was on the map.
    const Vec2 shed = e->flames().front().pos;
    const double age = e->flames().front().age;
    owner->set_position({460, 300});
    frame(0.02);
    ASSERT_GT(e->flames().front().age, age);
    EXPECT_NEAR(e->flames().front().pos.x, shed.x, 1.0f);
    owner->queue_free();
    frame(0.02);
  }
}

TEST_F(CharEntTest, AnAuraOutsideTheTableRemovesTheAura) {
  CharEnt* e = make();
  e->set_aura("holy");
  frame(0.02);
  EXPECT_EQ(e->aura, "holy");
  ASSERT_TRUE(e->aura_sprite());
  EXPECT_EQ(e->aura_sprite()->index_in_parent() + 2, e->body()->index_in_parent());
  EXPECT_EQ(e->aura_sprite()->region().texture, e->body()->region().texture);
  const float a = e->aura_sprite()->modulate().a;
  EXPECT_GE(a, 0.7f);
  EXPECT_LE(a, 1.0f);
  e->set_aura("sparkles");
  EXPECT_EQ(e->aura, "");
  EXPECT_EQ(e->aura_sprite(), nullptr);
  EXPECT_EQ(e->aura_particles(), nullptr);
  e->down = true;
  e->set_aura("void");
  frame(0.02);
  EXPECT_FALSE(e->aura_sprite()->visible());
  EXPECT_FALSE(e->aura_particles()->emitting());
}

}  // namespace
}  // namespace nadrel
