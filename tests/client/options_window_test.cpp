// The options window headless: the tab limits, the slider write rule with real drags, clicks,
// keys and wheel steps, the key-capture machine as a table of events and waiting states, pad
// capture and its end, the name tags' payload, failure revert and late load, Reset interface and
// the theme row, the Admin tab's mode switch, and the account security flows (the password dialog
// and both two-step flows) with a stand-in prompt and a scripted HTTP transport.
#include "client/game.h"
#include "client/keys.h"
#include "client/net/api.h"
#include "client/pad.h"
#include "client/settings.h"
#include "client/ui/style.h"
#include "client/ui/windows/options_window.h"
#include "tests/client/http_window_fixture.h"
#include "tests/client/ui_fixture.h"
#include "tests/engine/ui/ui_fixture.h"

#include "engine/core/main_queue.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/json.h"
#include "engine/ui/check_box.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_field.h"

#include <SDL_keycode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Json;
using testing_support::FakeHttp;
using testing_support::http_reply;

// Without admin rights the highest tab index is 3, so a stored 4 becomes 3; with them 9 becomes 4,
// and -1 becomes 0 either way. A fraction is cut, not rounded: 2.7 gives 2. A string, a missing
// value or a bool is not taken as a number and gives 0, even "3" and true.
TEST(OptionsTabs, StoredTabIsLimitedToTheTabsThatExist) {
  struct Case {
    Json stored;
    bool admin;
    int tab;
  };
  const Case cases[] = {{Json(2), false, 2}, {Json(4), false, 3},   {Json(4), true, 4},
                        {Json(9), true, 4},  {Json(-1), true, 0},   {Json("3"), true, 0},
                        {Json(), false, 0},  {Json(2.7), false, 2}, {Json(true), true, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(OptionsWindow::start_tab(c.stored, c.admin), c.tab) << c.stored.dump() << " " << c.admin;
}

// --- the slider rule, on the engine's own widget fixture with a settings store beside it ---

class OptionsSlider : public engine::test::UiTest {
 protected:
  // The data directory moves to the temporary one before Settings is made, so what the store keeps
  // there stays inside this test. The signal is connected before any slider exists, so no write
  // escapes the log.
  OptionsSlider() {
    engine::set_user_data_dir(dir.path());
    settings = tree.root()->make_child<Settings>();
    settings->changed.connect([this](const std::string& k) { writes.push_back(k); });
    step();
  }
  // This body runs before the members are destroyed, so the directory setting is cleared while the
  // temporary directory still exists.
  ~OptionsSlider() override { engine::set_user_data_dir({}); }
  // Builds one options row and puts it in the tree. The row comes back as an owned object and is
  // moved into root, while the slider inside it comes through the out parameter; the returned
  // pointer therefore lasts only as long as the row. The frame at the end lays the row out, since
  // the tests work from its rectangle.
  engine::Slider* add(const std::string& key, int lo, int hi, bool live) {
    engine::Slider* s = nullptr;
    auto row = OptionsWindow::_slider(key, "Label", "", lo, hi, "%", live, &s);
    row->set_custom_minimum_size({600, 40});
    root->add_child(std::move(row));
    step();
    return s;
  }
  // The grabber's centre is relative to the slider; adding the slider's position gives the root
  // coordinates that press and drag_to take.
  engine::Vec2 grabber(engine::Slider* s) { return s->get_root_rect().position + s->grabber_center(); }
  // The number is shown by a sibling of the slider, found by the name "value". The cast is
  // unchecked, so that child must exist and be a Label.
  std::string value_label(engine::Slider* s) {
    return static_cast<engine::Label*>(s->get_parent()->find_child("value"))->text();
  }
  // Counts signals, not differences in value, so a second write of the same number would show up
  // here.
  int writes_of(const std::string& key) const { return int(std::count(writes.begin(), writes.end(), key)); }

  testing_support::TempDir dir;
  // Owned by the tree, which made it as a child of its root; nothing here deletes it.
  Settings* settings = nullptr;
  // Keys in the order they were written, with repeats kept.
  std::vector<std::string> writes;
};

// Covers a slider that is not live: the stored value and the shown value may differ during a drag
// and must agree when it ends.
TEST_F(OptionsSlider, InterfaceSizeWritesWhenTheDragEndsAndAtOnceOtherwise) {
  engine::Slider* s = add("ui_scale", 70, 150, false);
  EXPECT_EQ(s->step(), 5.0) << "above 100 the steps are 5";
  EXPECT_EQ(value_label(s), "100%");
  const engine::Rect2 r = s->get_root_rect();
  const engine::Vec2 g = grabber(s);
  press(g.x, g.y);
  // Eight tenths along a 70 to 150 track is about 70 + 0.8 * 80 = 134 before snapping, clearly
  // above the default 100. The exact result depends on the grabber's width, so the checks compare
  // with the slider's own value.
  drag_to(r.position.x + r.size.x * 0.8f, g.y);
  EXPECT_TRUE(s->is_dragging());
  EXPECT_GT(s->value(), 100.0);
  EXPECT_EQ(settings->get_int("ui_scale"), 100) << "nothing written during the drag";
  EXPECT_EQ(value_label(s), fmt::format("{}%", int(s->value()))) << "the label follows";
  release(r.position.x + r.size.x * 0.8f, g.y);
  EXPECT_EQ(settings->get_int("ui_scale"), int(s->value()));
  EXPECT_EQ(writes_of("ui_scale"), 1) << "one write, when the drag ends";

  // A drag that comes back to where it began changes nothing.
  const engine::Vec2 g2 = grabber(s);
  // The grabber has moved since the first drag, so its position is read again. It goes 60 pixels
  // left and back, ending on the value already stored, and the count must stay at 1.
  press(g2.x, g2.y);
  drag_to(g2.x - 60, g2.y);
  drag_to(g2.x, g2.y);
  release(g2.x, g2.y);
  EXPECT_EQ(writes_of("ui_scale"), 1);

  // Two pixels from the left end is the bottom of the range, hence 70. The press and release of a
  // click count as one write, which makes two in all.
  click(r.position.x + 2, g.y);
  EXPECT_EQ(settings->get_int("ui_scale"), 70) << "a click on the track writes at once";
  EXPECT_EQ(writes_of("ui_scale"), 2);
  // The pointer only has to be over the slider; the wheel moves the value by one step, 70 + 5 =
  // 75, whatever the point. The key below adds another 5 and needs the focus first.
  wheel(g.x, g.y, 1);
  EXPECT_EQ(settings->get_int("ui_scale"), 75) << "a wheel step writes at once";
  s->grab_focus();
  step();
  key(SDLK_RIGHT);
  EXPECT_EQ(settings->get_int("ui_scale"), 80) << "a key step writes at once";
  EXPECT_EQ(value_label(s), "80%");
}

// The same gesture on a live slider. The range ends at 100, so the step is 1 here, where the
// interface size with its top of 150 moves by 5.
TEST_F(OptionsSlider, WindowOpacityWritesOnEveryStepOfADrag) {
  engine::Slider* s = add("chat_opacity", 30, 100, true);
  EXPECT_EQ(s->step(), 1.0);
  EXPECT_EQ(value_label(s), "94%");
  const engine::Rect2 r = s->get_root_rect();
  const engine::Vec2 g = grabber(s);
  press(g.x, g.y);
  drag_to(r.position.x + r.size.x * 0.3f, g.y);
  EXPECT_TRUE(s->is_dragging());
  EXPECT_EQ(settings->get_int("chat_opacity"), int(s->value())) << "written while dragging";
  // A single drag leaves several writes, where the interface size leaves one.
  EXPECT_GT(writes_of("chat_opacity"), 1);
  release(r.position.x + r.size.x * 0.3f, g.y);
}

// --- the window ---

class OptionsWindowTest : public test::HttpWindowFixture {
 protected:
  // Keys and Pad keep their state outside the fixture, so bindings or a capture left by an earlier
  // test must be cleared before the window reads them.
  OptionsWindowTest() {
    game = tree->root()->make_child<Game>();
    Keys::reload();
    Pad::reset_run_state();
  }
  // Puts the shared key and pad state back for the next test, then runs what is still queued for
  // the main thread while the fixture's objects are alive, so no late callback lands in another
  // test.
  ~OptionsWindowTest() override {
    Pad::reset_run_state();
    Keys::reload();
    engine::drain_main_queue();
  }
  // Opens the window on the stored tab, so a test sets opt_tab first. The prompter is replaced
  // before the window is handed over, so prompts are recorded, not shown, and the test answers
  // them by calling the saved callback.
  OptionsWindow* open() {
    auto w = std::make_unique<OptionsWindow>();
    w->prompter = [this](const OptionsWindow::PromptText& text, std::function<void(const std::string&)> ok) {
      prompts.push_back({text, std::move(ok)});
    };
    // The ui takes ownership and win is only a borrowed pointer. Each open replaces it, and it
    // must not be used once the window has closed.
    win = ui->open(std::move(w), "options");
    win->setup();
    settle();
    return win;
  }
  // Each round lets the workers finish and then runs a frame. Several rounds are needed because
  // what one frame handles can start more work, such as a reply that rebuilds a tab, which then
  // loads its state.
  void settle(int n = 3) {
    for (int i = 0; i < n; ++i) {
      engine::WorkerPool::shared().wait_idle();
      step();
    }
  }
  // Finds the oldest request still waiting for a reply. The path matches anywhere in the URL, so
  // "/api/account/2fa" also matches "/api/account/2fa/start"; ask for the short path only when no
  // longer one is open before it.
  std::shared_ptr<testing_support::FakeHttpCall> pending(const std::string& path) {
    for (auto& c : http.calls)
      if (!c->answered && !c->cancelled() && c->request.url.find(path) != std::string::npos) return c;
    return nullptr;
  }
  // Call it before answer, since an answered request is no longer found. No request or a body that
  // does not parse gives a null Json, so the comparison fails without a crash.
  Json body_of(const std::string& path) {
    auto c = pending(path);
    return c ? engine::json_parse(c->request.body).value_or(Json()) : Json();
  }
  // The assertion leaves only this helper, so the test itself runs on after a missing request.
  // With json false the reply is marked as HTML, as a proxy's error page would be.
  void answer(const std::string& path, int code, const std::string& body, bool json = true) {
    auto c = pending(path);
    ASSERT_NE(c, nullptr) << "no request for " << path;
    c->answer(http_reply(code, {json ? "Content-Type: application/json" : "Content-Type: text/html"}, body));
    settle();
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (engine::Control* t : ui->toast_panels())
      if (auto* l = t->find_child_of_type<engine::RichTextLabel>()) out.push_back(l->get_parsed_text());
    return out;
  }
  // Compares the whole text, so part of a message is not enough.
  bool toasted(const std::string& text) {
    const auto all = toasts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  engine::Button* in_window(const std::string& text) { return button_named(win, text); }
  engine::Button* anywhere(const std::string& text) { return button_named(tree->root(), text); }
  // The frame before the click matters: a tab that was just rebuilt needs its layout before the
  // button's middle is a real position.
  void press_button(engine::Button* b) {
    ASSERT_NE(b, nullptr);
    step();
    click(mid(b));
    settle();
  }
  // A button below the scrolled part of the body: pressed as a click would.
  void press_below(engine::Button* b) {
    ASSERT_NE(b, nullptr);
    b->pressed.emit();
    settle();
  }

  // One prompt the window asked for. Until the test calls ok, it stands for a dialog the player
  // has not answered.
  struct Asked {
    OptionsWindow::PromptText text;
    std::function<void(const std::string&)> ok;
  };
  Game* game = nullptr;
  OptionsWindow* win = nullptr;
  // Oldest first: in a two-step flow the password prompt is at 0 and the code prompt at 1.
  std::vector<Asked> prompts;
};

TEST_F(OptionsWindowTest, OpensOnTheStoredTabAndStoresTheTabShown) {
  // Index 4 is the Admin tab, which this player lacks, so the window falls back to 3, the Account
  // tab.
  settings->set_value("opt_tab", 4);
  open();
  ASSERT_EQ(win->tab_buttons().size(), 4u) << "no Admin tab without can_admin";
  EXPECT_EQ(win->current_tab(), OptionsWindow::ACCOUNT);
  EXPECT_EQ(win->title_label->text(), "Options");
  press_button(win->tab_buttons()[1]);
  EXPECT_EQ(settings->get_int("opt_tab"), 1);
  EXPECT_NE(win->find_child("switch_mute_all"), nullptr) << "the Sound tab shows";
}

TEST_F(OptionsWindowTest, KeyCaptureTable) {
  struct Case {
    const char* what;
    // At most one of these is set: wait_key starts a capture for "up", wait_pad one for "attack",
    // and with neither the key arrives at an idle window.
    bool wait_key, wait_pad;
    int scancode, keycode;
    bool pressed, repeat;
    int up_after, left_after;  // bindings of "up" and "left" afterwards
    // A reserved key is consumed yet leaves the capture waiting, so consumed and still_waiting are
    // separate columns.
    bool toast, still_waiting, consumed;
  };
  constexpr int W = Keys::KEY_W, A = Keys::KEY_A;
  const Case cases[] = {
      {"the key of another action moves over", true, false, A, SDLK_a, true, false, A, 0, false, false, true},
      {"Escape cancels", true, false, Keys::KEY_ESCAPE, SDLK_ESCAPE, true, false, W, A, false, false, true},
      {"Backspace unbinds", true, false, 42, SDLK_BACKSPACE, true, false, 0, A, false, false, true},
      {"Tab is reserved", true, false, Keys::KEY_TAB, SDLK_TAB, true, false, W, A, true, true, true},
      {"an arrow is reserved", true, false, Keys::KEY_UP, SDLK_UP, true, false, W, A, true, true, true},
      {"F11 is reserved", true, false, Keys::KEY_F11, SDLK_F11, true, false, W, A, true, true, true},
      {"a repeat passes", true, false, A, SDLK_a, true, true, W, A, false, true, false},
      {"a release passes", true, false, A, SDLK_a, false, false, W, A, false, true, false},
      {"nothing waits: the key passes", false, false, A, SDLK_a, true, false, W, A, false, false, false},
      {"Escape ends a pad wait", false, true, Keys::KEY_ESCAPE, SDLK_ESCAPE, true, false, W, A, false, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from the default bindings, W for up and A for left, and from a new window,
    // so no wait or binding carries over. The tab is set before open because the window reads it
    // then.
    Keys::reset();
    ui->close_all();
    settle();
    settings->set_value("opt_tab", 2);
    open();
    if (c.wait_key) press_button(win->key_button("up"));
    if (c.wait_pad) press_below(win->pad_button("attack"));
    // The window holds the waiting action's name here, empty when no key is awaited. A pad wait
    // uses _pad_rebind instead, so this stays empty in that row.
    ASSERT_EQ(win->_rebind, c.wait_key ? "up" : "");
    if (c.wait_key) {
      EXPECT_EQ(win->key_button("up")->text(), OptionsWindow::WAIT_KEY_TEXT);
    }
    if (c.wait_pad) {
      EXPECT_TRUE(Pad::capturing());
    }
    // Toasts left by opening the window or by an earlier row would spoil the toast column; the row
    // after F11 expects none.
    for (engine::Control* t : ui->toast_panels()) t->queue_free();
    settle();
    engine::InputEvent e = engine::InputEvent::key(c.scancode, c.keycode, c.pressed);
    e.repeat = c.repeat;
    const engine::Consumed got = push(e);
    settle();
    EXPECT_EQ(got == engine::Consumed::yes, c.consumed);
    EXPECT_EQ(Keys::key("up"), c.up_after);
    EXPECT_EQ(Keys::key("left"), c.left_after);
    // Only the first row gets here: A goes to "up", so "left" loses it and holds 0. One key never
    // serves both actions.
    if (c.left_after == 0) {
      EXPECT_EQ(win->key_button("left")->text(), "—") << "the rebuilt tab shows it unbound";
    }
    EXPECT_EQ(toasted(OptionsWindow::RESERVED_TEXT), c.toast);
    ASSERT_TRUE(ui->is_open("options")) << "Escape never closes the window while something waits";
    EXPECT_EQ(!win->_rebind.empty(), c.still_waiting);
    if (c.still_waiting) {
      EXPECT_EQ(win->key_button("up")->text(), OptionsWindow::WAIT_KEY_TEXT);
    }
    // Escape has to clear both sides, the capture in Pad and the action name in the window.
    if (c.wait_pad) {
      EXPECT_FALSE(Pad::capturing());
      EXPECT_TRUE(win->_pad_rebind.empty());
    }
  }
}

TEST_F(OptionsWindowTest, PadCaptureBindsTheNextButtonAndEndsWithTheWindow) {
  settings->set_value("opt_tab", 2);
  open();
  press_below(win->pad_button("attack"));
  EXPECT_EQ(win->pad_button("attack")->text(), OptionsWindow::WAIT_PAD_TEXT);
  // Returns true when a capture took the button, which tells the caller not to use the press for
  // anything else.
  ASSERT_TRUE(Pad::deliver_capture(Pad::BUTTON_Y));
  settle();
  EXPECT_EQ(Pad::code("attack"), Pad::BUTTON_Y);
  EXPECT_TRUE(win->_pad_rebind.empty());
  EXPECT_EQ(win->pad_button("attack")->text(), Pad::label("attack"));

  // If the child is missing or is no button, the cast gives null and press_below reports it.
  press_below(dynamic_cast<engine::Button*>(win->find_child("unbind_attack")));
  EXPECT_EQ(Pad::code("attack"), Pad::NONE);
  EXPECT_EQ(win->pad_button("attack")->text(), "—");

  press_below(win->pad_button("attack"));
  ASSERT_TRUE(Pad::capturing());
  // Closes in the middle of a capture. The capture lives in Pad, not in the window, so it would
  // outlast the window if closing did not end it.
  win->close();
  settle();
  EXPECT_FALSE(Pad::capturing()) << "the next button goes to the game again";
  EXPECT_FALSE(Pad::deliver_capture(Pad::BUTTON_A));
  EXPECT_EQ(Pad::code("attack"), Pad::NONE);

  // Closing while a key waits binds nothing either.
  open();
  press_button(win->key_button("up"));
  push(engine::InputEvent::key(Keys::KEY_ESCAPE, SDLK_ESCAPE, true));
  settle();
  EXPECT_TRUE(ui->is_open("options"));
  press_button(win->key_button("up"));
  win->close();
  settle();
  // A would have moved to "up" had the wait survived the close; W shows that it did not.
  push(engine::InputEvent::key(Keys::KEY_A, SDLK_a, true));
  settle();
  EXPECT_EQ(Keys::key("up"), Keys::KEY_W);

  // Reset to defaults puts every binding back.
  open();
  // Changes one key and one pad binding behind the window's back, so the single button must
  // restore both kinds.
  Keys::set_key("up", Keys::KEY_G);
  Pad::set_code("attack", Pad::BUTTON_B);
  press_below(in_window("Reset to defaults"));
  EXPECT_EQ(Keys::key("up"), Keys::KEY_W);
  EXPECT_EQ(Pad::code("attack"), Pad::default_code("attack"));
}

TEST_F(OptionsWindowTest, NameTagsAreSentAndPutBackWhenTheServerKeepsThem) {
  open();
  ASSERT_NE(pending("/api/account/name-tags"), nullptr) << "the General tab loads the tags";
  engine::CheckBox* title = win->tag_switch("hide_my_title");
  ASSERT_NE(title, nullptr);
  // The setting changes at once, before any reply, and the request carries both tags, not just the
  // one toggled.
  press_button(title);
  EXPECT_TRUE(settings->get_bool("hide_my_title"));
  // The load and the save use the same address, so pending could return the load. The method tells
  // them apart.
  std::shared_ptr<testing_support::FakeHttpCall> post;
  for (auto& c : http.calls)
    if (c->request.method == "POST" && c->request.url.ends_with("/api/account/name-tags")) post = c;
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(engine::json_parse(post->request.body).value_or(Json()),
            (Json{{"hide_title", true}, {"hide_guild", false}}));

  // The load answers after the toggle: it is older than the player's choice.
  for (auto& c : http.calls)
    if (c->request.method == "GET" && !c->answered)
      c->answer(
          http_reply(200, {"Content-Type: application/json"}, R"({"hide_title":false,"hide_guild":true})"));
  settle();
  // The late load said title shown and guild hidden, the opposite of both settings; neither is
  // taken.
  EXPECT_TRUE(settings->get_bool("hide_my_title"));
  EXPECT_FALSE(settings->get_bool("hide_my_guild"));

  // Status 200 with an error field is still a failure, so the setting and the switch both go back.
  post->answer(http_reply(200, {"Content-Type: application/json"}, R"({"error":"Try later"})"));
  settle();
  EXPECT_FALSE(settings->get_bool("hide_my_title")) << "the server kept the title: the setting says so";
  EXPECT_FALSE(win->tag_switch("hide_my_title")->is_checked());
  EXPECT_TRUE(toasted(OptionsWindow::TAGS_FAILED_TEXT));

  // A load that answers first is taken; the switches on screen keep their state until the next build.
  ui->close_all();
  settle();
  open();
  // The reply leaves out hide_guild, which is read as false.
  answer("/api/account/name-tags", 200, R"({"hide_title":true})");
  EXPECT_TRUE(settings->get_bool("hide_my_title"));
  EXPECT_FALSE(settings->get_bool("hide_my_guild"));
  EXPECT_FALSE(win->tag_switch("hide_my_title")->is_checked());
}

TEST_F(OptionsWindowTest, ResetInterfaceAsksFirstAndTheThemeInUseDoesNothing) {
  // All three start away from their defaults of 100, 94 and false, so a reset that missed one
  // would show.
  settings->set_value("ui_scale", 130);
  settings->set_value("chat_opacity", 50);
  settings->set_value("show_online", true);
  open();
  press_button(win->reset_button());
  ASSERT_NE(anywhere("Cancel"), nullptr);
  press_button(anywhere("Cancel"));
  EXPECT_EQ(settings->get_int("ui_scale"), 130) << "Cancel changes nothing";
  press_button(win->reset_button());
  // The dialog's confirm button has the same text as the window's own, so the whole tree is
  // searched and the window's button left out. Exactly one match also shows that the cancelled
  // dialog is gone. The std::function lets the lambda call itself.
  std::vector<engine::Button*> resets;
  std::function<void(engine::Node*)> find = [&](engine::Node* n) {
    if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == "Reset" && b != win->reset_button())
      resets.push_back(b);
    for (auto& c : n->children()) find(c.get());
  };
  find(tree->root());
  ASSERT_EQ(resets.size(), 1u);
  press_button(resets[0]);
  EXPECT_EQ(settings->get_int("ui_scale"), 100);
  EXPECT_EQ(settings->get_int("chat_opacity"), 94);
  EXPECT_FALSE(settings->get_bool("show_online"));
  EXPECT_TRUE(toasted(OptionsWindow::RESET_DONE_TEXT));

  // Kept as a copy because the theme is shared by the whole process and has to be put back at the
  // end.
  const std::string theme(Style::current_theme());
  press_button(dynamic_cast<engine::Button*>(win->find_child("theme_" + theme)));
  EXPECT_TRUE(ui->is_open("options")) << "the theme in use does nothing";
  EXPECT_EQ(settings->get_string("theme"), theme);
  // Works only while the theme in use is not "red"; otherwise this press would do nothing and the
  // window would stay open.
  press_button(dynamic_cast<engine::Button*>(win->find_child("theme_red")));
  EXPECT_FALSE(ui->is_open("options")) << "another theme closes the window";
  EXPECT_EQ(settings->get_string("theme"), "red");
  Style::apply_theme(theme);
}

TEST_F(OptionsWindowTest, AdminModeFollowsTheServerAndOnlyOnSuccess) {
  game->can_admin = true;
  game->is_admin = true;
  settings->set_value("opt_tab", 4);
  open();
  ASSERT_EQ(win->tab_buttons().size(), 5u);
  EXPECT_EQ(win->current_tab(), OptionsWindow::ADMIN);
  EXPECT_FALSE(win->admin_panel_button()->is_disabled());
  // Admin mode is on, so the button asks the server for off. The game's flag must wait for the
  // reply.
  press_button(win->admin_button());
  EXPECT_EQ(body_of("/api/account/admin-mode"), (Json{{"on", false}}));
  answer("/api/account/admin-mode", 500, "{}");
  EXPECT_TRUE(game->is_admin) << "a failed switch changes nothing";
  EXPECT_EQ(win->admin_button()->text(), "Turn off");
  EXPECT_TRUE(toasts().empty());

  press_button(win->admin_button());
  answer("/api/account/admin-mode", 200, R"({"ok":true})");
  EXPECT_FALSE(game->is_admin);
  EXPECT_TRUE(toasted("Admin mode off — reconnecting…"));
  // The button is fetched again because the tab may have been rebuilt. It is still there with
  // is_admin false, since the tab depends on can_admin.
  ASSERT_NE(win->admin_button(), nullptr);
  EXPECT_EQ(win->admin_button()->text(), "Turn on");
  EXPECT_TRUE(win->admin_panel_button()->is_disabled()) << "the panel waits for admin mode";
}

// The shell as the window sees it: the actions it is asked for, in order.
struct ActionLog : engine::Node, UI::Shell {
  std::vector<std::string> actions;
  void do_action(const std::string& id) override { actions.push_back(id); }
  // The remaining calls are there only to complete the interface: they do nothing, and the
  // questions answer false.
  void open_whisper(const std::string&, const std::string&) override {}
  void guild_invite(const std::string&) override {}
  bool guild_can_invite() const override { return false; }
  bool whisper_blocked(const std::string&) const override { return false; }
  void toggle_whisper_block(const std::string&, const std::string&) override {}
};

TEST_F(OptionsWindowTest, SwitchAndTheAdminPanelCloseTheWindowThenAskTheShell) {
  auto* shell = tree->root()->make_child<ActionLog>();
  // The ui holds only a weak reference; the tree owns the log. It is cleared again at the end of
  // the test.
  ui->main = engine::Weak<engine::Node>(shell);
  game->can_admin = true;
  game->is_admin = true;
  settings->set_value("opt_tab", 3);
  open();
  press_button(in_window("Switch"));
  EXPECT_FALSE(ui->is_open("options"));
  settings->set_value("opt_tab", 4);
  open();
  press_button(win->admin_panel_button());
  EXPECT_FALSE(ui->is_open("options"));
  // One log across both windows, so this checks the order and that each button asked exactly once.
  EXPECT_EQ(shell->actions, (std::vector<std::string>{"switch-char", "admin"}));
  ui->main = engine::Weak<engine::Node>();
}

TEST_F(OptionsWindowTest, PasswordDialogFailuresAndSuccess) {
  settings->set_value("opt_tab", 3);
  open();
  press_button(in_window("Change password"));
  GameWindow* dlg = win->password_dialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->title_label->text(), "Change Password");
  // In order: current password, new password, repeated password. The pointers belong to the dialog
  // and go with it.
  auto f = win->password_fields();
  // The spaces are there to show that nothing trims the password on its way to the server.
  f[0]->set_text(" old ");
  f[1]->set_text("abc");
  f[2]->set_text("abd");
  press_button(button_named(dlg, "Change"));
  EXPECT_EQ(win->password_feedback()->text(), OptionsWindow::PASSWORD_MISMATCH_TEXT);
  EXPECT_EQ(pending("/api/account/change-password"), nullptr) << "nothing is sent";

  f[2]->set_text("abc");
  struct Reply {
    int code;
    const char* body;
    bool json;
    const char* shown;
  };
  // The server's own error text wins whatever the status, even 200. JSON without one gives the
  // general failure text, and a reply that is not JSON gives the network text.
  const Reply replies[] = {{400, R"({"error":"At least 8 characters."})", true, "At least 8 characters."},
                           {403, "{}", true, OptionsWindow::PASSWORD_FAILED_TEXT},
                           {502, "<html>bad gateway</html>", false, OptionsWindow::NETWORK_TEXT},
                           {200, R"({"error":"Nope."})", true, "Nope."}};
  for (const Reply& r : replies) {
    press_button(button_named(dlg, "Change"));
    EXPECT_EQ(body_of("/api/account/change-password"),
              (Json{{"current_password", " old "}, {"new_password", "abc"}, {"confirm_password", "abc"}}))
        << "sent as typed, the client checks no length";
    answer("/api/account/change-password", r.code, r.body, r.json);
    // The same dialog must survive each failure; the field pointers used in the next round depend
    // on it.
    ASSERT_EQ(win->password_dialog(), dlg);
    EXPECT_EQ(win->password_feedback()->text(), r.shown);
    EXPECT_EQ(f[1]->text(), "abc") << "the fields keep their text";
  }
  press_button(button_named(dlg, "Change"));
  answer("/api/account/change-password", 200, R"({"ok":true})");
  EXPECT_EQ(win->password_dialog(), nullptr);
  EXPECT_TRUE(toasted(OptionsWindow::PASSWORD_DONE_TEXT));
}

TEST_F(OptionsWindowTest, TwoStepLoginOnAndOffWithEveryFailureText) {
  settings->set_value("opt_tab", 3);
  open();
  ASSERT_NE(win->twofa_button(), nullptr);
  EXPECT_EQ(win->twofa_button()->text(), OptionsWindow::LOADING_TEXT);
  // The first load fails, so the window does not know whether two-step login is on and cannot tell
  // which flow to start.
  answer("/api/account/2fa", 502, "down", false);
  press_button(win->twofa_button());
  EXPECT_TRUE(prompts.empty()) << "without the state the button does nothing";
  EXPECT_EQ(win->twofa_button()->text(), OptionsWindow::LOADING_TEXT);

  // On: the password step fails in both ways, then the code step.
  struct StartCase {
    int code;
    const char* body;
    const char* toast;
  };
  const StartCase starts[] = {{403, R"({"error":"Wrong password."})", "Wrong password."},
                              {500, "{}", "Error"}};
  for (const StartCase& s : starts) {
    // Showing the tab again sends a new load for the state, which the failed one never gave.
    win->show_tab(OptionsWindow::ACCOUNT);
    answer("/api/account/2fa", 200, R"({"enabled":false,"email":"t@nadrel.test"})");
    EXPECT_EQ(win->twofa_button()->text(), "Turn on");
    EXPECT_EQ(win->twofa_button()->tooltip_text(), "Codes go to t@nadrel.test");
    prompts.clear();
    press_button(win->twofa_button());
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text.title, "TURN ON TWO-STEP LOGIN");
    EXPECT_EQ(prompts[0].text.message, "Confirm with your password — we'll email you a code.");
    EXPECT_EQ(prompts[0].text.secret, engine::Secret::yes);
    EXPECT_EQ(prompts[0].text.max_len, 128);
    EXPECT_FALSE(prompts[0].text.trim) << "the password goes as typed";
    prompts[0].ok(" pw ");
    settle();
    EXPECT_EQ(body_of("/api/account/2fa/start"), (Json{{"password", " pw "}}));
    answer("/api/account/2fa/start", s.code, s.body);
    EXPECT_TRUE(toasted(s.toast)) << s.toast;
    EXPECT_EQ(prompts.size(), 1u) << "no code prompt after a failed first step";
  }
  prompts.clear();
  // No reload is needed: a failed first step leaves the known state alone, so the button still
  // starts the flow for turning on.
  press_button(win->twofa_button());
  prompts[0].ok("pw");
  settle();
  answer("/api/account/2fa/start", 200, R"({"ok":true})");
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1].text.title, "ENTER THE CODE");
  EXPECT_EQ(prompts[1].text.message, "We sent a 6-digit code to your email.");
  EXPECT_EQ(prompts[1].text.max_len, 6);
  EXPECT_EQ(prompts[1].text.secret, engine::Secret::no);
  EXPECT_TRUE(prompts[1].text.trim);
  prompts[1].ok("123456");
  settle();
  EXPECT_EQ(body_of("/api/account/2fa/enable"), (Json{{"code", "123456"}}));
  // Here a reply without an error text gives the wrong-code message, not the plain "Error" of the
  // password step.
  answer("/api/account/2fa/enable", 400, "{}");
  EXPECT_TRUE(toasted(OptionsWindow::WRONG_CODE_TEXT));
  ASSERT_NE(pending("/api/account/2fa"), nullptr) << "the tab reloads the state after the attempt";
  // The reply says enabled although the code was refused: the button follows the server's state,
  // not the result of the attempt. Without an email the tooltip falls back to general words.
  answer("/api/account/2fa", 200, R"({"enabled":true})");
  EXPECT_EQ(win->twofa_button()->text(), "Turn off");
  EXPECT_EQ(win->twofa_button()->tooltip_text(), "Codes go to your email");

  // Off: a failure without a text says "Error"; success, then the reload reads "Turn on".
  for (bool ok : {false, true}) {
    prompts.clear();
    press_button(win->twofa_button());
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text.title, "TURN OFF TWO-STEP LOGIN");
    EXPECT_EQ(prompts[0].text.message, "Confirm with your password.");
    EXPECT_FALSE(prompts[0].text.trim);
    prompts[0].ok("pw");
    settle();
    answer("/api/account/2fa/disable", ok ? 200 : 403, ok ? R"({"ok":true})" : "{}");
    EXPECT_TRUE(toasted(ok ? OptionsWindow::TWOFA_OFF_TEXT : OptionsWindow::ERROR_TEXT));
    // The failed round must report enabled again, so that the button still reads "Turn off" and
    // the second round can open the same prompt.
    answer("/api/account/2fa", 200, ok ? R"({"enabled":false})" : R"({"enabled":true})");
  }
  EXPECT_EQ(win->twofa_button()->text(), "Turn on");
}

TEST_F(OptionsWindowTest, PromptsTrimUnlessAskedNotTo) {
  for (Trim t : {Trim::yes, Trim::no}) {
    // Empty until the callback runs, which tells an unanswered prompt from one answered with empty
    // text.
    std::optional<std::string> got;
    GameWindow* p = ui->prompt(
        "T", "M", [&](const std::string& s) { got = s; }, "", engine::Secret::yes, 128, "", nullptr, t);
    settle();
    p->find_child_of_type<engine::TextField>()->set_text("  two words ");
    press_button(button_named(p, "OK"));
    ASSERT_TRUE(got.has_value());
    // Only the ends are trimmed; the space between the words stays. The field is secret in both
    // rounds, so hiding the text does not decide the trimming.
    EXPECT_EQ(*got, t == Trim::yes ? "two words" : "  two words ");
  }
}

}  // namespace
}  // namespace nadrel
