// The administrators' panel frame: the success rule over its table of replies, the number field
// following typed text and committing, the request functions' failures, choice lists and the
// failed load, with the window headless on a scripted transport.
#include "client/ui/windows/admin_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using engine::Json;

// Runs the success rule on a fresh label for each reply and checks the answer, the text and the
// colour together, so the three cannot drift apart.
TEST(AdminSay, RepliesAsSuccessOrFailure) {
  struct Case {
    Json reply;
    bool ok;
    const char* line;
  };
  // An "error" key decides first: even when empty or null it means failure, and its text is what
  // the line shows. Without one, "success" outranks "ok", so success false with ok true still
  // fails. The value must be a real true; "yes" is not enough.
  const Case cases[] = {
      {Json{{"success", true}}, true, "done"},
      {Json{{"ok", true}}, true, "done"},
      {Json{{"success", true}, {"error", ""}}, false, ""},
      {Json{{"success", false}, {"ok", true}}, false, "Failed."},
      {Json::object(), false, "Failed."},
      {Json{{"error", "Request failed (500)."}}, false, "Request failed (500)."},
      {Json{{"ok", true}, {"error", nullptr}}, false, ""},
      {Json{{"success", "yes"}}, false, "Failed."},
  };
  for (const Case& c : cases) {
    engine::Label line;
    EXPECT_EQ(AdminWindow::_say(&line, c.reply, "done"), c.ok) << c.reply.dump();
    EXPECT_EQ(line.text(), c.line) << c.reply.dump();
    EXPECT_EQ(line.theme_color("font_color"), c.ok ? Style::SUCCESS : Style::DANGER) << c.reply.dump();
  }
  EXPECT_FALSE(AdminWindow::_say(nullptr, Json::object(), "x")) << "no line, still an answer";
}

TEST(AdminNumber, SnapsToBoundsAndSteps) {
  // Steps of 0.5 from 1 put 2.3 between 2.0 and 2.5, and 2.5 is nearer.
  EXPECT_EQ(AdminNumberField::snap(2.3, 1, 10, 0.5), 2.5);
  EXPECT_EQ(AdminNumberField::snap(150, 1, 99, 1), 99);
  EXPECT_EQ(AdminNumberField::snap(0, 1, 999999, 1), 1);
  EXPECT_EQ(AdminNumberField::snap(4.999, 0.5, 999, 0.01), 5.0);
  // The comparison is exact. In doubles, 3 × 0.1 gives 0.30000000000000004, so multiplying the
  // step out is not enough; the result has to be cleaned to 0.3.
  EXPECT_EQ(AdminNumberField::snap(0.3, 0, 1, 0.1), 0.3);
  EXPECT_EQ(AdminNumberField::format(2), "2");
  EXPECT_EQ(AdminNumberField::format(2.5), "2.5");
  EXPECT_EQ(AdminNumberField::format(4.99), "4.99");
  EXPECT_EQ(AdminNumberField::format(-12), "-12");
}

class AdminWindowTest : public test::HttpWindowFixture {
 protected:
  AdminWindow* open() {
    win = ui->open(std::make_unique<AdminWindow>(), "admin");
    win->setup();
    settle();
    return win;
  }
  // Adds a number field to the window's body and lays it out before giving it focus, so that
  // type() afterwards reaches this field.
  AdminNumberField* field(double v, double lo, double hi, double step = 1) {
    auto* f = AdminWindow::put(win->body, AdminWindow::_num(v, lo, hi, step));
    settle();
    f->grab_focus();
    return f;
  }
  // Sends one event per char, as a keyboard would, so the field reacts to every partial text. This
  // splits by bytes and suits plain ASCII.
  void type(const std::string& text) {
    for (char c : text) push(engine::InputEvent::text_input(std::string(1, c)));
  }
  AdminWindow* win = nullptr;
};

// Value and text part ways while typing: the value is kept within bounds at once, but the text is
// rewritten only on Enter, an arrow key or loss of focus. Rewriting earlier would turn the "2" of
// "25" into "5".
TEST_F(AdminWindowTest, NumberFieldFollowsTypingAndRewritesOnCommit) {
  open();
  win->clear_body();
  AdminNumberField* f = field(25, 5, 90, 5);
  std::vector<double> seen;
  f->value_changed.connect(f, [&](double v) { seen.push_back(v); });
  f->set_text("");
  // Emptying the field from code does not count as the user's touch; typing does.
  EXPECT_FALSE(f->touched());
  type("2");
  EXPECT_EQ(f->text(), "2") << "the text stays as typed";
  EXPECT_EQ(f->value(), 5);
  type("5");
  EXPECT_EQ(f->text(), "25");
  EXPECT_EQ(f->value(), 25) << "the lowest value never got in the way";
  EXPECT_TRUE(f->touched());
  type("0");
  // "250" is above the upper bound, so the value stops at 90 while the text still reads 250.
  EXPECT_EQ(f->value(), 90);
  EXPECT_EQ(f->text(), "250");
  key(SDLK_RETURN);
  EXPECT_EQ(f->text(), "90") << "Enter commits";
  key(SDLK_DOWN);
  EXPECT_EQ(f->value(), 85);
  EXPECT_EQ(f->text(), "85");
  // Enter adds no entry, because the value was already 90 when it rewrote the text. Clearing the
  // field added none either.
  EXPECT_EQ(seen, (std::vector<double>{5, 25, 90, 85}));

  AdminNumberField* m = field(2, 1, 10, 0.5);
  m->set_text("");
  type("2.5x");
  EXPECT_EQ(m->text(), "2.5") << "letters are refused";
  EXPECT_EQ(m->value(), 2.5);
  f->grab_focus();
  settle(1);
  EXPECT_EQ(m->text(), "2.5");
  m->grab_focus();
  m->set_text("");
  // 7.3 lies between the steps 7.0 and 7.5, nearer to 7.5, and the text shows that once focus
  // moves on.
  type("7.3");
  f->grab_focus();
  settle(1);
  EXPECT_EQ(m->text(), "7.5") << "focus leaving commits, to the step";

  // The step defaults to 1, so the point is refused and "1.5" leaves the digits "15".
  AdminNumberField* whole = field(3, 1, 99);
  whole->set_text("");
  type("1.5");
  EXPECT_EQ(whole->text(), "15") << "whole-number fields take no point";
}

TEST_F(AdminWindowTest, RequestsGiveAnObjectOrAFailure) {
  open();
  Json got;
  bool done = false;
  // The coroutine reads its captures through this lambda object after it resumes, so the lambda
  // has to be a named local that outlives the request, not a temporary.
  auto run = [&](engine::Task<Json> t) -> engine::Task<void> {
    got = co_await std::move(t);
    done = true;
  };
  engine::spawn(win, run(AdminWindow::_send("DELETE", "/api/admin/ban/3", Json{{"x", 1}})));
  settle(1);
  ASSERT_TRUE(waiting("/api/admin/ban/3"));
  EXPECT_EQ(waiting("/api/admin/ban/3")->request.method, "DELETE");
  EXPECT_TRUE(waiting("/api/admin/ban/3")->request.body.empty()) << "DELETE carries no body";
  // The body is not JSON, so the failure is built from the status and callers still get an object
  // with an "error".
  answer_text("/api/admin/ban/3", 500, "<html>oops</html>");
  EXPECT_TRUE(done);
  EXPECT_EQ(got, (Json{{"error", "Request failed (500)."}}));

  done = false;
  engine::spawn(win, run(AdminWindow::_post("/api/admin/clear-world-boss")));
  settle(1);
  EXPECT_EQ(bodies("/api/admin/clear-world-boss").back(), Json::object()) << "an action without a body sends {}";
  answer("/api/admin/clear-world-boss", Json{{"success", false}, {"error", "No boss."}}, 400);
  EXPECT_EQ(got, (Json{{"success", false}, {"error", "No boss."}})) << "the object whatever the status";

  // An entry is either a key with a label or a bare string that serves as both.
  auto d = AdminWindow::_select({{"a", "Apple"}, "b"}, "zzz", 100);
  EXPECT_EQ(AdminWindow::_val(d.get()), "a") << "an unknown current key shows the first entry";
  EXPECT_EQ(d->item_text(1), "b");
  d->select_key("b");
  EXPECT_EQ(AdminWindow::_val(d.get()), "b");
  EXPECT_EQ(AdminWindow::_val(AdminWindow::_select({}, "", 0).get()), "");
  // The percent sign is encoded as well, otherwise a name that contains one could be read as an
  // escape.
  EXPECT_EQ(AdminWindow::_seg("a/b c%"), "a%2Fb%20c%25");
}

// One window runs a series of loads. A load gives its data or nothing, and when it gives nothing
// the body says why, unless the load was stale.
TEST_F(AdminWindowTest, FetchDropsStaleLoadsAndSaysWhyALoadFailed) {
  open();
  EXPECT_EQ(win->title_label->shown_text(), "ADMIN PANEL");
  EXPECT_EQ(win->tab_buttons().size(), AdminWindow::TABS.size());
  EXPECT_EQ(win->current_tab(), AdminWindow::TOOLS);

  std::vector<std::string> outcome;
  auto load = [&](std::string path) -> engine::Task<void> {
    std::optional<Json> r = co_await win->_fetch(path);
    outcome.push_back(r ? r->dump() : "nothing");
  };
  win->clear_body();
  engine::spawn(win, load("/api/admin/one"));
  settle(1);
  // Raising the generation while the request is open makes its reply belong to an older tab. Loads
  // started after this line take the new number and count as current.
  ++win->_gen;  // another tab took the body
  answer("/api/admin/one", Json{{"x", 1}});
  EXPECT_EQ(outcome, std::vector<std::string>{"nothing"});
  EXPECT_TRUE(texts(win->body).empty()) << "a stale load shows nothing";

  engine::spawn(win, load("/api/admin/two"));
  settle(1);
  answer("/api/admin/two", Json{{"error", "Admin mode is off."}}, 403);
  EXPECT_EQ(outcome.back(), "nothing");
  // The body holds exactly this one text. The same check after later failures shows that a new
  // message replaces the last one instead of piling up.
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (Admin mode is off.)."});

  // A refusal is a failure whichever half of it comes alone.
  engine::spawn(win, load("/api/admin/two-b"));
  settle(1);
  answer("/api/admin/two-b", Json{{"bugs", Json::array()}}, 500);
  EXPECT_EQ(outcome.back(), "nothing");
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (500)."});
  engine::spawn(win, load("/api/admin/two-c"));
  settle(1);
  // The status is 200, yet the "error" key alone makes it a failure; the case before had a bad
  // status and no "error", so the number was shown.
  answer("/api/admin/two-c", Json{{"error", "Unknown player."}}, 200);
  EXPECT_EQ(outcome.back(), "nothing");
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (Unknown player.)."});
  engine::spawn(win, load("/api/admin/two-d"));
  settle(1);
  answer("/api/admin/two-d", Json{{"x", 2}}, 200);
  EXPECT_EQ(outcome.back(), R"({"x":2})");

  engine::spawn(win, load("/api/admin/three"));
  settle(1);
  answer_text("/api/admin/three", 502, "<html>bad gateway</html>");
  EXPECT_EQ(outcome.back(), "nothing");
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (502)."});

  engine::spawn(win, load("/api/admin/four"));
  settle(1);
  // No response arrives here, so there is no status to name and the message says that the server
  // can't be reached.
  waiting("/api/admin/four")->answer(testing_support::http_failure(engine::HttpFailure::connect));
  settle();
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (Can't reach the server.)."});
}

}  // namespace
}  // namespace nadrel
