// The effect player: settings, distance, pan, gaps, the variant cache and the players.
#include "client/world/sound/sfx.h"
#include "engine/audio/audio_player.h"
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel::test {
namespace {

using engine::Vec2;

class SfxPlayTest : public SoundFixture {
 protected:
  SfxPlayTest() {
    sfx = tree->root()->make_child<Sfx>();
    // The listener reads hero at each call, so a test can move or remove the hero at any time. An
    // empty value means there is no hero.
    sfx->listener = [this] { return hero; };
    step();
  }
  int playing() const {
    int n = 0;
    for (auto* p : sfx->players()) n += p->playing();
    return n;
  }
  // Each request leaves its outcome as text in decisions(), and the tests compare the newest one.
  // Before any request this is an empty string.
  std::string last() const { return sfx->decisions().empty() ? "" : sfx->decisions().back(); }
  std::optional<Vec2> hero = Vec2{1000, 1000};
  Sfx* sfx = nullptr;
};

TEST_F(SfxPlayTest, DistanceSetsTheLevelAndTheSideThePan) {
  struct Case {
    float dx;
    std::string want;  // the decision
    double db;         // the player's volume once rendered
  };
  const double impact = 0.45 * 0.7;  // normal hit × the default effect volume
  // The level is full up to 220 px and then falls with the square of the remaining share, reaching
  // zero at 900 px. At 600 px that is 1 - 380/680 = 0.44, squared 0.19, or about -18.2 dB against
  // -4.0 dB up close. The part after the bar is the pan: negative to the left, and "-" when the
  // sound is almost on the hero.
  const Case cases[] = {
      {200, "render impact:0|2", 20 * std::log10(impact * 2)},
      {600, "render impact:0|4", 20 * std::log10(impact * std::pow(1 - 380.0 / 680, 2) * 2)},
      {5, "render impact:0|-", 20 * std::log10(impact * 2)},
      {30, "render impact:0|0", 20 * std::log10(impact * 2)},
      {-450, "render impact:0|-4", 20 * std::log10(impact * std::pow(1 - 230.0 / 680, 2) * 2)},
  };
  for (const Case& c : cases) {
    // One second is well past the gap of "impact", so no case is dropped because of the one before
    // it.
    clock.advance_s(1);
    step();
    sfx->impact(false, Vec2{1000 + c.dx, 1000});
    EXPECT_EQ(last(), c.want) << c.dx;
    // The decision is known at once, but a player gets its volume only when the render is back, so
    // the level is checked after this.
    finish_renders();
    bool found = false;
    for (auto* p : sfx->players())
      if (p->playing() && std::abs(p->volume_db() - c.db) < 0.01) found = true;
    EXPECT_TRUE(found) << c.dx;
  }
  // Beyond 900 px nothing plays, nothing is recorded, and a nearer hit right after is heard.
  clock.advance_s(1);
  step(0);
  // This is 901 px from the hero, one past the limit.
  sfx->impact(false, Vec2{1901, 1000});
  EXPECT_EQ(last(), "drop far");
  sfx->impact(false, Vec2{1100, 1000});
  EXPECT_NE(last(), "drop gap");
  // Without a hero, positions do not count.
  hero.reset();
  clock.advance_s(1);
  step();
  sfx->impact(false, Vec2{99999, 0});
  EXPECT_EQ(last(), "render impact:0|-");
}

TEST_F(SfxPlayTest, GapsPerKindDoubleForDistantSounds) {
  EXPECT_EQ(Sfx::gap_ms("impact"), 35);
  EXPECT_EQ(Sfx::gap_ms("teleport"), 40);
  EXPECT_EQ(Sfx::gap_ms("door"), 600);
  // The first play of a kind counts from the client's start.
  sfx->impact(false);
  EXPECT_EQ(last(), "drop gap");
  clock.advance_s(1);
  step(0);
  sfx->impact(false);
  // 30 ms is short of the 35 ms gap. The next try comes 40 ms after the last accepted hit and
  // passes, so a dropped request does not restart the gap.
  clock.advance_ms(30);
  step(0);
  sfx->impact(false);
  EXPECT_EQ(last(), "drop gap");
  clock.advance_ms(10);
  step(0);
  sfx->impact(false);
  EXPECT_NE(last(), "drop gap");
  // At 600 px the gap of "impact" is 70 ms.
  clock.advance_ms(60);
  // 60 ms would be enough for a near hit but not for the doubled gap; 20 ms more makes 80 and
  // passes.
  step(0);
  sfx->impact(false, Vec2{1600, 1000});
  EXPECT_EQ(last(), "drop gap");
  clock.advance_ms(20);
  step(0);
  sfx->impact(false, Vec2{1600, 1000});
  EXPECT_NE(last(), "drop gap");
  // The distant hit just accepted starts its own 70 ms, so 60 ms later is too soon again.
  clock.advance_ms(60);
  step(0);
  sfx->impact(false, Vec2{1600, 1000});
  EXPECT_EQ(last(), "drop gap");
}

TEST_F(SfxPlayTest, ThreeVariantsRenderInTurnThenTheCachePlaysAtOnce) {
  for (int i = 0; i < 3; ++i) {
    clock.advance_ms(100);
    step(0);
    sfx->hurt();
    EXPECT_EQ(last(), "render hurt|-") << i;
    // Only the earlier rounds are sounding here, which makes the count equal to i.
    EXPECT_EQ(playing(), i);  // not heard before its render is back
    finish_renders();
    EXPECT_EQ(sfx->variants("hurt|-"), std::size_t(i + 1));
  }
  clock.advance_ms(100);
  step(0);
  // With three variants stored, the fourth call renders nothing new, and the worker queue stays
  // empty.
  sfx->hurt();
  EXPECT_EQ(last(), "cached hurt|-");
  EXPECT_EQ(engine::WorkerPool::shared().queued(), 0u);
  // A play while the first render of its key is pending is not heard.
  sfx->death(Vec2{1000, 1000});
  clock.advance_ms(100);
  step(0);
  const int before = playing();
  // Enough time has passed for the gap, so the pending render is the reason this call stays
  // silent.
  sfx->death(Vec2{1000, 1000});
  EXPECT_EQ(last(), "pending death|-");
  EXPECT_EQ(playing(), before);
}

TEST_F(SfxPlayTest, MutedOrSilentSettingsSubmitNothing) {
  for (const char* key : {"mute_all", "sfx_volume"}) {
    // The two keys hold different kinds of value, a boolean and a percentage, so each needs its
    // own Json type.
    settings->set_value(key, std::string(key) == "mute_all" ? engine::Json(true) : engine::Json(0));
    clock.advance_s(1);
    step();
    sfx->coins();
    EXPECT_EQ(last(), "drop muted") << key;
    EXPECT_EQ(engine::WorkerPool::shared().queued(), 0u);
    // The setting is put back so that the next key is tested alone.
    settings->set_value(key, std::string(key) == "mute_all" ? engine::Json(false) : engine::Json(70));
  }
}

TEST_F(SfxPlayTest, SoundsKeyTheirVariantsAsTheTablesSay) {
  struct Case {
    std::function<void()> call;
    std::string key;
  };
  // Without an element, the effect name decides the cast: "heal_all" gives heal and "damage" gives
  // arcane. In the third case aoe 1 sets the first flag, while an empty string and false count as
  // off, giving 100. For swings the weapon name comes before the attack kind, so a great_bow swung
  // as "melee" is still bow.
  const Case cases[] = {
      {[&] { sfx->cast(engine::Json::object(), "heal_all"); }, "cast:heal:1:000"},
      {[&] { sfx->cast(nullptr, "damage"); }, "cast:arcane:1:000"},
      {[&] { sfx->cast(engine::Json{{"el", "fire"}, {"big", 2}, {"aoe", 1}, {"melee", ""}, {"buff", false}}, "x"); }, "cast:fire:2:100"},
      {[&] { sfx->heartbeat(1.0); }, "heartbeat:3"},
      {[&] { sfx->heartbeat(0.32); }, "heartbeat:0"},
      {[&] { sfx->swing("melee", "great_bow"); }, "swing:bow"},
      {[&] { sfx->swing("ranged"); }, "swing:magic"},
      {[&] { sfx->swing("melee", "oak_staff"); }, "swing:magic"},
      {[&] { sfx->swing("melee"); }, "swing:blade"},
      {[&] { sfx->gather("flower"); }, "gather:herb"},
      {[&] { sfx->door("open"); }, "door:open"},
      {[&] { sfx->teleport("in"); }, "teleport:in"},
      {[&] { sfx->quest("complete"); }, "quest:complete"},
  };
  for (const Case& c : cases) {
    clock.advance_s(1);
    step(0);
    c.call();
    EXPECT_EQ(last(), "render " + c.key + "|-");
    finish_renders();
  }
  // Every recipe rendered into a stream that sounds.
  EXPECT_GE(playing(), 10);
  const auto out = pull(0.3);
  // The largest absolute sample shows that the players give real sound and not just a playing
  // state.
  double peak = 0;
  for (float s : out) peak = std::max(peak, double(std::abs(s)));
  EXPECT_GT(peak, 0.05);
}

TEST_F(SfxPlayTest, SixteenPlayersAtMostAndTheInterfaceClickGoesThroughInst) {
  EXPECT_EQ(Sfx::inst(), sfx);
  EXPECT_EQ(sfx->players().size(), 16u);
  // Fill the cache, then ask for more than 16 at once.
  for (int i = 0; i < 3; ++i) {
    clock.advance_s(1);
    step(0);
    sfx->boom(std::nullopt, true);
    finish_renders();
  }
  // These 20 calls, on top of the three booms that filled the cache, ask for more players than
  // exist. The extra ones are refused as "busy" and do not cut off a sound already playing.
  for (int i = 0; i < 20; ++i) {
    clock.advance_s(0.2);
    step(0);
    sfx->boom(std::nullopt, true);
  }
  EXPECT_EQ(playing(), 16);
  EXPECT_EQ(last(), "busy");
  // queue_free() only marks the node; the following step removes it, and inst() is null after
  // that.
  sfx->queue_free();
  step();
  EXPECT_EQ(Sfx::inst(), nullptr);
}

}  // namespace
}  // namespace nadrel::test
