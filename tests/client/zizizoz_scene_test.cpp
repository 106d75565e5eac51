// The story scene on the real world screen, HUD voice and services, on a hand-stepped clock: the
// opening's timing, typing and advancing, voiced lines moving on only after their own voice,
// the three endings with their bolts and motes, the closing caption, and the one "ok" answer.
#include "client/world/entities/char_ent.h"
#include "client/world/hud/zizizoz_scene.h"
#include "client/world/sound/voice.h"
#include "tests/client/input_click.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

// Steps the story scene by hand and reads its state back between steps. Each test gets its scene
// from start(), moves the clock with run() or until(), and acts through advance(), key presses,
// clicks or hand-emitted voice signals. Time only goes forward, so the checks in a test stand in
// the order of the scene's own timeline. Answers collect in choices, which is never cleared within
// a test, and weak tells whether the newest scene still exists. A scene frees itself after ending,
// so its raw pointer is good only until then.
class SceneTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    engine::UiRoot::install(input);
    ui->world = engine::Weak<engine::Node>(world);
    keep_choices();
    enter("town");
  }
  // Seeds the scene's random numbers before setup(), so draws made during set-up repeat from run
  // to run as well. Each call points weak at the new scene, which is then the one until() watches.
  ZizizozScene* start(const Json& payload) {
    auto* s = page->make_child<ZizizozScene>();
    s->rng.set_seed(5);
    s->setup(payload);
    weak = engine::Weak<ZizizozScene>(s);
    return s;
  }
  // Runs whole 16 ms frames for about `s` seconds.
  void run(double s) {
    // The time is rounded up to whole frames: 0.4 s is 25 frames, 0.5 s is 32 frames or 0.512 s.
    // The small slack keeps rounding in the repeated additions from adding a frame when the time
    // is an exact multiple.
    for (double t = 0; t < s - 1e-9; t += 0.016) frames(1);
  }
  // Runs until the scene's clock reaches `t`.
  void until(ZizizozScene* s, double t) {
    while (weak.get() && s->clock() < t - 1e-9) frames(1);
  }
  // Tests emit line_state on this object themselves, so a voice ends exactly when the test says
  // so.
  Voice* voice() { return world->hud->voice; }
  // True when the scene consumed the key, false when it let the key pass.
  bool press(ZizizozScene* s, int key) {
    return s->key(engine::InputEvent::key(0, key, true)) == engine::Consumed::yes;
  }

  engine::Input input;
  // Follows the scene last started. Once that scene is freed this is empty, which ends the loop in
  // until() and is how tests see that it has gone.
  engine::Weak<ZizizozScene> weak;
};

// 84 characters: two seconds of typing.
const std::string LONG = "The light you carry is borrowed, little hero, and I have come to take it all back now.";

// None of the three lines has a voice (an empty `vo` counts as none), so only presses move the
// scene on: the first press completes a line still being typed, the next one leaves it.
TEST_F(SceneTest, OpeningThenTypedLinesAdvancedByInputAndAnsweredOnceAtTheEnd) {
  ZizizozScene* s = start(Json{{"kind", "taunt"},
                               {"name", "Vel"},
                               {"lines", Json::array({Json{{"s", "Hardly a hero."}},
                                                      Json{{"s", "Come closer."}, {"vo", ""}},
                                                      Json{{"s", "hah, no."}}})}});
  // The name is shown in capitals, whatever its case in the payload.
  EXPECT_EQ(s->speaker_label()->text(), "VEL");
  EXPECT_EQ(s->layer(), 40);
  EXPECT_FALSE(s->hero()) << "no hero but for a smite";
  // until() can overrun by up to one frame: 0.45 s is reached at 0.464 s, still inside the half
  // second of darkness, so the murk can be compared with exactly zero.
  until(s, 0.45);
  EXPECT_EQ(s->murk(), 0.0f) << "half a second of darkness";
  until(s, 2.9);
  s->advance();
  EXPECT_EQ(s->line(), -1) << "input is ignored during the opening";
  EXPECT_FLOAT_EQ(s->murk(), 1.0f);
  EXPECT_FLOAT_EQ(s->villain()->modulate().a, 1.0f);
  // The line starts at 2.95 s and this stops at 2.976 s, about one character into the typing, so
  // the text is certainly unfinished for the checks below.
  until(s, 2.97);
  ASSERT_EQ(s->line(), 0) << "the first line starts 2.95 s after set-up";
  EXPECT_FLOAT_EQ(s->box()->modulate().a, 1.0f);
  EXPECT_TRUE(s->typing());
  EXPECT_EQ(s->laughs(), 1) << "a line beginning with \"Ha\" laughs, whatever the word";
  EXPECT_GT(s->shake(), 0.8);
  s->advance();
  EXPECT_EQ(s->shown_text(), "Hardly a hero.") << "a press while typing shows the whole line";
  EXPECT_TRUE(s->hint_shown());
  EXPECT_EQ(s->line(), 0);
  run(3);
  EXPECT_EQ(s->line(), 0) << "a line without voice waits for input";
  s->advance();
  EXPECT_EQ(s->line(), 1);
  EXPECT_FALSE(s->hint_shown());
  // Twelve characters at 42 a second take about 0.29 s, so half a second is enough to finish the
  // line without a press.
  run(0.5);
  EXPECT_EQ(s->shown_text(), "Come closer.");
  EXPECT_TRUE(s->hint_shown()) << "typing done: the hint shows";
  s->advance();
  EXPECT_EQ(s->line(), 2);
  EXPECT_EQ(s->laughs(), 1) << "a lower-case h does not laugh";
  // No frame has run since the third line began, so this press only completes its text; the next
  // one leaves the last line and starts the ending.
  s->advance();
  s->advance();
  EXPECT_TRUE(s->outro_started());
  EXPECT_FALSE(s->awaiting());
  // The ending began inside the last advance(), with no frame since, so the clock now reads its
  // exact start. The checks 0.05 s to either side of 2.5 s leave about three frames of room for
  // the overrun of until().
  const double began = s->clock();
  until(s, began + 2.45);
  EXPECT_FALSE(s->ended());
  EXPECT_TRUE(choices.empty());
  until(s, began + 2.55);
  EXPECT_TRUE(s->ended()) << "the vanishing ends 2.5 s after it began";
  frames(3);
  EXPECT_EQ(choices, std::vector<std::string>{"ok"});
  // From here on s may point at a freed scene, so only weak and choices are read.
  run(0.4);
  EXPECT_FALSE(weak.get()) << "it frees itself after fading out";
  EXPECT_EQ(choices, std::vector<std::string>{"ok"});
}

TEST_F(SceneTest, AVoicedLineMovesOnAfterItsOwnVoiceAndNeverBeforeItsTextIsTyped) {
  ZizizozScene* s = start(Json{{"lines", Json::array({Json{{"s", LONG}, {"vo", "z_arrive"}},
                                                      Json{{"s", "Run."}, {"vo", "z_taunt"}},
                                                      Json{{"s", "Still here?"}}})}});
  until(s, 2.97);
  ASSERT_EQ(s->line(), 0);
  // The ticket ties a voice signal to the line that asked for it. It is kept here because the
  // scene holds another one as soon as the next line starts.
  const std::uint64_t first = s->voice_ticket();
  ASSERT_NE(first, 0u);
  run(0.2);
  // The voice ends long before the text is typed: the advance waits for the text.
  voice()->line_state.emit(first, VoiceState::finished);
  // The advance is armed at once, although typing has some 1.8 s to go. Falling due does not move
  // the line by itself; the text must be complete too.
  EXPECT_NEAR(s->auto_at(), s->clock() + ZizizozScene::VOICE_GAP, 1e-9);
  // The 84 characters take two seconds from 2.95 s, so the line must still stand at 4.85 s and be
  // gone by 5.05 s.
  until(s, 2.95 + 1.9);
  EXPECT_EQ(s->line(), 0);
  until(s, 2.95 + 2.1);
  ASSERT_EQ(s->line(), 1);
  const std::uint64_t second = s->voice_ticket();
  EXPECT_NE(second, first);
  // An earlier line's answer moves nothing; the current line's voice that will not play waits
  // for input.
  voice()->line_state.emit(first, VoiceState::finished);
  voice()->line_state.emit(second, VoiceState::not_played);
  // -1 means that no advance is armed. Neither the old ticket nor a voice that was not played may
  // arm one, and the four seconds that follow show that the line really waits.
  EXPECT_EQ(s->auto_at(), -1);
  run(4);
  EXPECT_EQ(s->line(), 1);
  // Started, then finished: the advance follows the end by the gap.
  s->advance();
  EXPECT_EQ(s->line(), 2);
  s->advance();  // whole text
  EXPECT_EQ(s->line(), 2);
  EXPECT_EQ(s->auto_at(), -1) << "a line without voice arms nothing";
  voice()->line_state.emit(second, VoiceState::finished);
  EXPECT_EQ(s->auto_at(), -1) << "the previous line's voice ending late moves nothing";
}

// Keys the scene handles stay consumed even when they do nothing, as Space during the opening or
// Enter after the end, so they do not reach the world behind it.
TEST_F(SceneTest, EscapeDuringTheOpeningAnswersOnceAndKeysAreTaken) {
  ZizizozScene* s = start(Json{{"lines", Json::array({Json{{"s", "Hm."}}})}});
  until(s, 1.0);
  EXPECT_FALSE(press(s, SDLK_x)) << "other keys go on to the world";
  EXPECT_TRUE(press(s, SDLK_SPACE));
  EXPECT_EQ(s->line(), -1);
  EXPECT_TRUE(press(s, SDLK_ESCAPE));
  EXPECT_TRUE(s->ended());
  frames(3);
  EXPECT_EQ(choices, std::vector<std::string>{"ok"});
  EXPECT_TRUE(press(s, SDLK_ESCAPE));
  s->finish();  // the skip button's action
  // The scene has ended but is still fading out. It goes on taking these keys in that time without
  // answering again.
  for (int key : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_e}) EXPECT_TRUE(press(s, key)) << key;
  frames(3);
  EXPECT_EQ(choices, std::vector<std::string>{"ok"}) << "nothing more is sent";
  run(0.4);
  EXPECT_FALSE(weak.get());

  // A scene that a newer one replaces sends nothing.
  ZizizozScene* t = start(Json::object());
  run(0.5);
  // Dropped during its opening, the scene goes away without passing through its end, so the single
  // "ok" in choices is still the first scene's.
  t->drop();
  run(0.5);
  EXPECT_FALSE(weak.get());
  EXPECT_EQ(choices, std::vector<std::string>{"ok"});
}

TEST_F(SceneTest, TheSkipButtonIsAClickAwayAndAPressElsewhereAdvances) {
  ZizizozScene* s = start(Json{{"lines", Json::array({Json{{"s", "Hm."}}, Json{{"s", "Well."}}})}});
  // "Hm." needs until about 3.02 s to be typed, so the first click finds it unfinished and
  // completes it, and the second moves on. A later start would make the first click advance.
  until(s, 3.0);
  const auto click = [this](Vec2 p) {
    testing_support::click_through(input, p);
    frames(2);
  };
  click({300, 300});
  EXPECT_EQ(s->shown_text(), "Hm.");
  click({300, 300});
  EXPECT_EQ(s->line(), 1);
  const engine::Rect2 r = s->skip_button()->get_root_rect();
  EXPECT_NEAR(r.position.x, 1280 - 120, 0.5);
  EXPECT_NEAR(r.position.y, 16, 0.5);
  // Clicks the middle of the button. The line index is checked afterwards because the same click
  // could also have counted as a press on the scene.
  click(r.position + r.size * 0.5f);
  EXPECT_TRUE(s->ended());
  EXPECT_EQ(s->line(), 1) << "the skip click did not also advance";
  frames(3);
  EXPECT_EQ(choices, std::vector<std::string>{"ok"});
}

TEST_F(SceneTest, LayoutFollowsTheScreen) {
  struct Case {
    Vec2 screen;
    float box_w, box_x, box_y, k;
  };
  // The box is 760 wide but keeps 24 px free on either side (640 - 48 = 592), is centred, and has
  // its top 190 px above the screen's bottom. The scale is not proportional: half the height gives
  // 0.6, and 1.8 times the height gives 1.4.
  const Case cases[] = {{{1280, 800}, 760, 260, 610, 1.0f},
                        {{640, 400}, 592, 24, 210, 0.6f},
                        {{2560, 1440}, 760, 900, 1250, 1.4f}};
  // An empty dictionary is enough to bring the hero into a smite.
  ZizizozScene* s = start(Json{{"kind", "smite"}, {"hero", Json::object()}});
  ASSERT_TRUE(s->hero());
  for (const Case& c : cases) {
    // One scene goes through all the sizes, so this also proves that a change of size lays out a
    // scene already on show.
    page->set_viewport_size(c.screen);
    frames(2);
    const engine::Rect2 box = s->box()->get_root_rect();
    EXPECT_NEAR(box.size.x, c.box_w, 0.5) << c.screen.x;
    EXPECT_NEAR(box.position.x, c.box_x, 0.5) << c.screen.x;
    EXPECT_NEAR(box.position.y, c.box_y, 0.5) << c.screen.x;
    EXPECT_FLOAT_EQ(s->stage_scale(), c.k) << c.screen.x;
    EXPECT_FLOAT_EQ(s->stage_origin().x, c.screen.x / 2);
    // Positions on the stage are in unscaled units; times the scale they give pixels. On the 400
    // px high screen the villain stands at 200 / 0.6, about 333 units.
    EXPECT_NEAR(s->villain()->position().y * c.k, c.screen.y / 2, 0.01);
    EXPECT_NEAR(s->hero()->position().y * c.k, c.screen.y - 205, 0.01);
  }
}

// The smite: the strike at the hero's chest, the hero down, then the caption, which two presses
// complete and cannot restart; the scene ends 4.9 s after the caption began.
TEST_F(SceneTest, SmiteStrikesTheHeroAndEndsAfterItsCaption) {
  ZizizozScene* s = start(Json{{"kind", "smite"},
                               {"hero", Json{{"body", "male"}}},
                               {"after", Json{{"s", "The dark recedes."}}}});
  ASSERT_TRUE(s->hero());
  until(s, 0.5);
  until(s, 1.1);
  EXPECT_NEAR(s->hero()->modulate().a, 1.0, 1e-6) << "the hero fades in first";
  EXPECT_LT(s->villain()->modulate().a, 0.01);
  until(s, 3.56);
  ASSERT_TRUE(s->outro_started()) << "no lines: the ending follows the opening (3.55 s with a hero)";
  // This is the nominal start, not a clock reading. The hero's fade-in makes the opening 0.6 s
  // longer than the usual 2.95 s.
  const double began = 3.55;
  until(s, began + 0.73);
  EXPECT_GT(s->bolt_brightness(), 0.9);
  // The bolt is three lines of points in stage units: a trunk of 13 points and two branches of 7.
  // The trunk's ends must meet hand and chest exactly, so they are compared without tolerance.
  const auto& b = s->bolt();
  ASSERT_EQ(b[0].size(), 13u);
  ASSERT_EQ(b[1].size(), 7u);
  ASSERT_EQ(b[2].size(), 7u);
  const Vec2 hand = s->villain()->position() + Vec2{14, -40} * ZizizozScene::EX_SCALE;
  const Vec2 chest = s->hero()->position() + Vec2{0, -30 * ZizizozScene::HERO_SCALE};
  EXPECT_EQ(b[0].front(), hand);
  EXPECT_EQ(b[0].back(), chest);
  EXPECT_EQ(b[1].front(), hand);
  EXPECT_GT(s->shake(), 1.0);
  until(s, began + 0.79);
  EXPECT_GT(s->murk_flash(), 0.9);
  until(s, began + 1.1);
  EXPECT_TRUE(s->hero()->down);
  until(s, began + 4.7);
  EXPECT_LT(s->hero()->modulate().a, 0.05) << "the hero fades out with the murk";
  EXPECT_LT(s->murk(), 0.05);
  // The caption starts at 8.8 s and the scene ends 4.9 s later, at 13.7 s. Presses change only the
  // text and the waiting state, never that end.
  const double caption = began + 5.25;
  until(s, caption + 0.05);
  EXPECT_EQ(s->speaker_label()->text(), "");
  EXPECT_TRUE(s->typing());
  EXPECT_TRUE(s->awaiting());
  s->advance();
  EXPECT_EQ(s->shown_text(), "The dark recedes.");
  s->advance();
  EXPECT_FALSE(s->awaiting());
  // One press too many: it must neither type the caption again nor end the scene early.
  s->advance();
  until(s, caption + 4.85);
  EXPECT_FALSE(s->ended());
  until(s, caption + 4.95);
  EXPECT_TRUE(s->ended());
  frames(3);
  EXPECT_EQ(choices, std::vector<std::string>{"ok"});
}

TEST_F(SceneTest, EndingsAndPayloadsThatAreNoDictionary) {
  struct Case {
    Json payload;
    double ends;  // seconds after set-up
    const char* speaker;
  };
  // A payload of the wrong type falls back to defaults: a string gives the vanishing ending and
  // the default name, a hero that is no dictionary gives no hero and the short opening, and lines
  // that are no array count as none. With a caption the smite lasts 5.25 + 4.9 = 10.15 s, without
  // one 5.15 s. The last name shows that capitals work beyond ASCII.
  const Case cases[] = {
      {Json("not a scene"), 2.95 + 2.5, "ZIZIZOZ"},
      {Json{{"kind", "death"}}, 2.95 + 3.8, "ZIZIZOZ"},
      {Json{{"kind", "smite"}, {"hero", "no dictionary"}, {"after", Json{{"s", "x"}}}}, 2.95 + 10.15, "ZIZIZOZ"},
      {Json{{"kind", "smite"}, {"name", "mörk"}, {"lines", "none"}}, 2.95 + 5.15, "MÖRK"},
  };
  for (const Case& c : cases) {
    // Answers add up over the cases, so each case checks for exactly one more than it started
    // with.
    const std::size_t before = choices.size();
    ZizizozScene* s = start(c.payload);
    EXPECT_EQ(s->speaker_label()->text(), c.speaker);
    EXPECT_EQ(s->aura(), "nadrel");
    EXPECT_FALSE(s->hero()) << c.payload;
    until(s, 3.0);
    EXPECT_TRUE(s->outro_started()) << c.payload;
    // These checks must come before the waits for the end below, since until() cannot go back in
    // time.
    if (ZizizozScene::ending_of(c.payload) == ZizizozScene::Ending::death) {
      until(s, 2.95 + 0.45);
      EXPECT_TRUE(s->villain()->down);
      EXPECT_LE(s->motes().size(), 90u);
      EXPECT_GT(s->motes().size(), 80u);
      until(s, 2.95 + 2.0);
      EXPECT_FALSE(s->motes().empty());
    }
    if (ZizizozScene::ending_of(c.payload) == ZizizozScene::Ending::smite) {
      until(s, 2.95 + 0.75);
      // Without a hero the bolt strikes the ground 260 px below the villain.
      EXPECT_EQ(s->bolt()[0].back(), (s->villain()->position() + Vec2{0, 260}));
    }
    until(s, c.ends - 0.05);
    EXPECT_FALSE(s->ended()) << c.payload;
    until(s, c.ends + 0.05);
    EXPECT_TRUE(s->ended()) << c.payload;
    // Read just after the end, while the scene is still fading out and not yet freed.
    if (ZizizozScene::ending_of(c.payload) != ZizizozScene::Ending::vanish)
      EXPECT_LT(s->villain()->modulate().a, 0.05) << "the villain faded out: " << c.payload;
    run(0.5);
    EXPECT_FALSE(weak.get());
    EXPECT_EQ(choices.size(), before + 1) << c.payload;
  }
}

}  // namespace
}  // namespace nadrel
