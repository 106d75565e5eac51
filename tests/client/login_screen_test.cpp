/*
 * Drives the login screen as a player would, by filling fields and calling its actions, and checks
 * the message shown, the account given to Game, the cookie jar and the saved file. Opening the
 * screen already steps some frames, in which a remembered login may sign in by itself, so tests
 * about saved logins write the file first. A request is started by submit or resend_code and
 * completes only in the frames that follow; checks placed between the two see the busy state. The
 * saved file is tied to the device and a prefix setting through its pass.
 */
#include "client/ui/login_screen.h"

#include "client/ui/style.h"
#include "tests/client/login_fixture.h"

#include "engine/platform/crypto.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"

#include <sys/stat.h>

#include <fstream>

namespace nadrel::testing_login {
namespace {

// Adds the screen under test and a count of its logged_in signals, which shows a missing login as
// well as a doubled one.
class LoginScreenTest : public LoginFixture {
 protected:
  // The counter is connected before the first frame, because a remembered login can succeed within
  // these frames; `logins` may already be 1 on return.
  LoginScreen* open_screen() {
    screen = root()->make_child<LoginScreen>();
    screen->logged_in.connect([this] { ++logins; });
    frames();
    return screen;
  }
  void type_login(const std::string& user, const std::string& pw) {
    screen->user_field->set_text(user);
    screen->pass_field->set_text(pw);
  }
  // A hidden label counts as no message, whatever text it still holds.
  std::string shown_message() const { return screen->message->visible() ? screen->message->text() : ""; }

  LoginScreen* screen = nullptr;
  int logins = 0;
};

TEST_F(LoginScreenTest, PasswordLoginSignsInAndRemembersTheLogin) {
  open_screen();
  // The website compares the name exactly, so this succeeds only if the screen trims the blanks
  // around it.
  type_login("  tester ", "pw");
  screen->submit();
  frames();
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(game->username, "tester");
  EXPECT_EQ(game->pid, "p1");
  EXPECT_EQ(screen->pass_field->text(), "");
  EXPECT_FALSE(screen->message->visible());
  auto cfg = read_login();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->get_value("auth", "username"), "tester");
  EXPECT_EQ(cfg->get_value("auth", "server"), "http://play.test");
  EXPECT_EQ(cfg->get_value("auth", "cookies"), (Json{{"sess", "tok"}}));
  // The file holds live cookies: the owner alone may read it.
  struct stat st {};
  ASSERT_EQ(::stat(LoginScreen::file_path().c_str(), &st), 0);
  // The mask drops the file type bits, so only the permissions are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoginScreenTest, FormChecksComeBeforeAnyRequest) {
  open_screen();
  struct Case {
    std::string user, pw, message;
  };
  // A name made only of blanks counts as missing, the same as an empty password.
  for (const Case& c : std::vector<Case>{{"   ", "pw", LoginScreen::NEED_LOGIN_TEXT},
                                         {"tester", "", LoginScreen::NEED_LOGIN_TEXT}}) {
    type_login(c.user, c.pw);
    screen->submit();
    frames();
    EXPECT_EQ(shown_message(), c.message) << "[" << c.user << "]";
  }
  EXPECT_EQ(calls("/login"), 0u);
  EXPECT_EQ(logins, 0);
}

TEST_F(LoginScreenTest, WrongPasswordShowsTheServersTextInDanger) {
  open_screen();
  type_login("tester", "nope");
  screen->submit();
  frames();
  EXPECT_EQ(shown_message(), "Invalid username or password.");
  EXPECT_EQ(screen->message->theme_color("font_color"), Style::DANGER);
  EXPECT_FALSE(screen->busy());
  EXPECT_EQ(logins, 0);
  // A refused login must not leave a file behind, not even one with just the name.
  EXPECT_FALSE(read_login());
}

TEST_F(LoginScreenTest, BusyBlocksASecondSubmission) {
  open_screen();
  type_login("tester", "pw");
  screen->submit();
  // No frame has run yet, so busy and the disabled button must be set within submit itself, or the
  // second call below would get through.
  EXPECT_TRUE(screen->busy());
  EXPECT_TRUE(screen->main_button->is_disabled());
  EXPECT_EQ(shown_message(), "Logging in…");
  screen->submit();
  frames();
  EXPECT_EQ(calls("/login") - calls("/login/code"), 2u);  // one GET of the form page, one POST
  EXPECT_EQ(logins, 1);
}

TEST_F(LoginScreenTest, CodeStepWithWrongThenRightCode) {
  open_screen();
  type_login("coder", "pw");
  screen->submit();
  frames();
  ASSERT_TRUE(screen->code_step_shown());
  EXPECT_FALSE(screen->form->visible());
  EXPECT_EQ(screen->main_button->text(), "Verify");
  EXPECT_EQ(logins, 0);

  // Too short: refused without a request; the field takes no more than six characters.
  screen->code_field->set_text("12345");
  screen->submit();
  frames();
  EXPECT_EQ(shown_message(), LoginScreen::NEED_CODE_TEXT);
  EXPECT_EQ(calls("/login/code"), 0u);
  // Seven characters are cut to six, which happen to be the right code; the field is overwritten
  // with a wrong one before the next submit.
  screen->code_field->set_text("1234567");
  EXPECT_EQ(screen->code_field->text(), "123456");

  screen->code_field->set_text("654321");
  screen->submit();
  frames();
  EXPECT_EQ(shown_message(), "That code is not right.");
  // A wrong code keeps the player on this step, so the password is not needed again.
  EXPECT_TRUE(screen->code_step_shown());

  screen->code_field->set_text("123456");
  screen->submit();
  frames();
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(game->username, "tester");
}

TEST_F(LoginScreenTest, ResendSaysSentOnlyWhenTheServerTookIt) {
  open_screen();
  type_login("coder", "pw");
  screen->submit();
  frames();
  ASSERT_TRUE(screen->code_step_shown());

  screen->resend_code();
  EXPECT_TRUE(screen->busy());
  // Both calls come before any frame, so the second one meets a request still on its way.
  screen->resend_code();  // busy: no second request
  frames();
  EXPECT_EQ(calls("/login/code"), 1u);
  EXPECT_EQ(shown_message(), LoginScreen::CODE_SENT_TEXT);
  EXPECT_EQ(screen->message->theme_color("font_color"), Style::SUCCESS);

  // The status is 200 here as well; the banner in the body is what makes it a refusal.
  resend_reply =
      http_reply(200, {"Content-Type: text/html"}, "<div class=\"banner-error\">Too many codes.</div>");
  screen->resend_code();
  frames();
  EXPECT_EQ(shown_message(), "Too many codes.");
  EXPECT_EQ(screen->message->theme_color("font_color"), Style::DANGER);

  // No answer arrives at all. The wording is left open, but there must be a text and it must not
  // claim success.
  resend_reply = http_failure(engine::HttpFailure::resolve);
  screen->resend_code();
  frames();
  EXPECT_NE(shown_message(), LoginScreen::CODE_SENT_TEXT);
  EXPECT_FALSE(shown_message().empty());

  // A server error whose body has no banner gets the screen's own fixed text; the "boom" is not
  // shown.
  resend_reply = json_reply(500, {{"error", "boom"}});
  screen->resend_code();
  frames();
  EXPECT_EQ(shown_message(), LoginScreen::RESEND_FAILED_TEXT);
}

TEST_F(LoginScreenTest, AccountRecordIsTakenOnlyWhenItIsOne) {
  struct Case {
    const char* what;
    engine::HttpResponse reply;
  };
  // Each reply fails for one reason: a good body under a bad status, an empty name, and valid JSON
  // of the wrong shape.
  const std::vector<Case> cases = {
      {"not 200", json_reply(500, {{"username", "ghost"}, {"pid", "x"}})},
      {"no name", json_reply(200, {{"username", ""}, {"pid", "x"}})},
      {"not an object", json_reply(200, Json::array({1, 2}))},
  };
  for (const Case& c : cases) {
    // Run by hand to give each case a new tree; the framework's own TearDown closes the last one.
    // The temporary folder is a member and stays, so a file saved in one case is still there in
    // the next.
    TearDown();
    SetUp();
    me_reply = c.reply;
    open_screen();
    type_login("tester", "pw");
    screen->submit();
    frames();
    // The login itself still counts. The name falls back to the one typed and the pid stays empty,
    // so nothing of the refused record gets through.
    EXPECT_EQ(logins, 1) << c.what;
    EXPECT_EQ(game->username, "tester") << c.what;
    EXPECT_EQ(game->pid, "") << c.what;
    // A plain member that SetUp does not touch, so it would otherwise carry over into the next
    // case.
    logins = 0;
  }
}

TEST_F(LoginScreenTest, ServerNormalisation) {
  struct Case {
    const char* typed;
    const char* origin;
  };
  // Blanks and trailing slashes go, and https is added where no scheme is given. "httpbin.lan"
  // begins with http but has no "://", so it still gets one. A scheme in capitals is recognised
  // and kept as typed, and blank input stays empty.
  for (const Case& c : std::vector<Case>{
           {"  game.lan:8765/ ", "https://game.lan:8765"},
           {"httpbin.lan", "https://httpbin.lan"},
           {"http://127.0.0.1:8765//", "http://127.0.0.1:8765"},
           {"HTTPS://Play.example", "HTTPS://Play.example"},
           {"https://x.test", "https://x.test"},
           {"   ", ""},
           {"127.0.0.1:8765", "https://127.0.0.1:8765"},
       }) {
    EXPECT_EQ(LoginScreen::normalize_server(c.typed), c.origin) << c.typed;
  }
}

TEST_F(LoginScreenTest, ChangingTheServerClearsTheCookiesOnlyWhenItChanges) {
  open_screen();
  api->cookies.set("sess", "tok");
  // The trailing slash goes in normalisation, which leaves the current origin, so the session is
  // kept.
  screen->set_server("http://play.test/");
  EXPECT_FALSE(api->cookies.empty());
  screen->server_list->select(1);
  screen->choose_server(1);
  EXPECT_TRUE(screen->address_field->visible());
  // Takes effect as the text changes, without a submit. Cookies of the old server must not go
  // along to the new one.
  screen->address_field->set_text("other.lan");
  EXPECT_EQ(api->base, "https://other.lan");
  EXPECT_TRUE(api->cookies.empty());
  screen->choose_server(0);
  EXPECT_EQ(api->base, Api::DEFAULT_SERVER);
  EXPECT_FALSE(screen->address_field->visible());
  // A blank address is ignored; the last good server stays in use.
  screen->set_server("   ");
  EXPECT_EQ(api->base, Api::DEFAULT_SERVER);
}

TEST_F(LoginScreenTest, ListShowsTheGivenServerAndLinksUseTheCurrentOrigin) {
  open_screen();
  // The fixture's base is not the built-in server, so the list opens on the entry with the address
  // field.
  EXPECT_EQ(screen->server_list->selected(), 1);
  EXPECT_EQ(screen->address_field->text(), "http://play.test");
  EXPECT_TRUE(screen->server_list->item_text(0).starts_with("Live — "));
  screen->open_register();
  screen->set_server("http://b.test");
  screen->open_forgot();
  EXPECT_EQ(opened, (std::vector<std::string>{"http://play.test/register", "http://b.test/forgot"}));
}

TEST_F(LoginScreenTest, RememberedLoginSignsInWithoutThePassword) {
  save_login("tester", "http://play.test", {{"sess", "tok"}});
  open_screen();
  EXPECT_TRUE(screen->checked_saved());
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(screen->user_field->text(), "tester");
  EXPECT_EQ(game->username, "tester");
  EXPECT_EQ(api->cookies.get("sess"), "tok");
}

// The website answers 401 because it looks for sess=tok. The cookies are then dropped from both
// places, so the next start does not try them again, while the name stays for the form. No message
// is shown, since the player has not asked for anything yet.
TEST_F(LoginScreenTest, RefusedSavedCookiesLeaveTheJarAndTheFile) {
  save_login("tester", "http://play.test", {{"sess", "stale"}});
  open_screen();
  EXPECT_EQ(logins, 0);
  EXPECT_TRUE(api->cookies.empty());
  EXPECT_FALSE(screen->busy());
  EXPECT_FALSE(screen->message->visible());
  auto cfg = read_login();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->get_value("auth", "cookies"), Json::object());
  EXPECT_EQ(cfg->get_value("auth", "username"), "tester");
}

TEST_F(LoginScreenTest, SavedServerIsUsedUnlessOneWasGiven) {
  // The fixture sets api->base directly and passes no --server, so the saved server may replace
  // it.
  save_login("tester", "http://saved.test", {{"sess", "tok"}});
  open_screen();
  EXPECT_EQ(api->base, "http://saved.test");
  EXPECT_EQ(screen->address_field->text(), "http://saved.test");
  EXPECT_EQ(logins, 1);  // the cookies belong to the saved server, which is now the base
  // Taken out of the tree so that the next screen is the only one reacting to the login.
  root()->remove_child(screen);

  // With --server= the base stays; the saved cookies are not tried, the name is still filled in.
  api->base = "http://given.test";
  api->cookies.clear();
  engine::CommandLine::set(std::vector<std::string>{"--server=http://given.test"});
  // The first half already asked for the account, so the check compares with this count and not
  // with zero.
  const std::size_t me_calls = calls("/api/me");
  logins = 0;
  open_screen();
  EXPECT_EQ(api->base, "http://given.test");
  EXPECT_EQ(screen->user_field->text(), "tester");
  EXPECT_EQ(calls("/api/me"), me_calls);
  EXPECT_EQ(logins, 0);
}

TEST_F(LoginScreenTest, UntickedRememberKeepsNameAndServerButNoCookies) {
  open_screen();
  // The file is still written: the name and server are always worth filling in, and only the
  // session is left out.
  screen->remember->set_checked(false);
  type_login("tester", "pw");
  screen->submit();
  frames();
  auto cfg = read_login();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->get_value("auth", "cookies"), Json::object());
  EXPECT_EQ(cfg->get_value("auth", "username"), "tester");
}

TEST_F(LoginScreenTest, ForgetKeepsNameAndServerAndIgnoresAMissingFile) {
  // With nothing saved yet, forgetting must not create a file.
  LoginScreen::forget();
  EXPECT_FALSE(std::filesystem::exists(LoginScreen::file_path()));
  save_login("tester", "http://play.test", {{"sess", "tok"}});
  LoginScreen::forget();
  auto cfg = read_login();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->get_value("auth", "cookies"), Json::object());
  EXPECT_EQ(cfg->get_value("auth", "server"), "http://play.test");
  EXPECT_EQ(LoginScreen::remembered_server(), "http://play.test");
}

TEST_F(LoginScreenTest, FileOfAnotherDeviceOrDamagedCountsAsAbsent) {
  save_login("tester", "http://play.test", {{"sess", "tok"}});
  // The pass is made from the device id, so the same file no longer opens.
  device = "device-two";
  EXPECT_FALSE(LoginScreen::remembered_server());
  open_screen();
  EXPECT_EQ(screen->user_field->text(), "");
  EXPECT_EQ(logins, 0);
  root()->remove_child(screen);

  // Sixteen bytes: eight for the first word, a blank and seven more. The size check below would
  // notice if forget() wrote a new file in its place.
  std::ofstream(LoginScreen::file_path(), std::ios::binary) << "NADRELE1 garbage";
  EXPECT_FALSE(LoginScreen::remembered_server());
  LoginScreen::forget();  // does not open: left alone
  EXPECT_EQ(std::filesystem::file_size(LoginScreen::file_path()), 16u);
}

TEST_F(LoginScreenTest, PassPrefixIsASettingWithTheBuiltInDefault) {
  const std::string built_in = LoginScreen::pass();
  EXPECT_EQ(built_in, engine::sha256_hex(std::string(LoginScreen::DEFAULT_PASS_PREFIX) + device));
  EXPECT_EQ(std::string(LoginScreen::DEFAULT_PASS_PREFIX).size(), 7u);
  // Another prefix gives another pass, so a login saved under the old one reads as absent from
  // then on.
  Settings::inst()->set_value(LoginScreen::PREFIX_SETTING, "other:");
  EXPECT_EQ(LoginScreen::pass(), engine::sha256_hex("other:" + device));
}

TEST_F(LoginScreenTest, RebuiltScreenLeavesALiveGamesJarAlone) {
  save_login("tester", "http://play.test", {{"sess", "old"}});
  api->cookies.set("sess", "live");
  // A session id marks a game in progress. The screen then skips the saved login, because loading
  // its cookies would overwrite the live session.
  game->session_id = "s1";
  open_screen();
  EXPECT_FALSE(screen->checked_saved());
  EXPECT_EQ(api->cookies.get("sess"), "live");
  EXPECT_EQ(calls("/api/me"), 0u);
  EXPECT_EQ(logins, 0);
}

TEST_F(LoginScreenTest, DeviceIdFallsBackToAKeptRandomId) {
  // Without the fixture's source the built-in lookup is used. Two calls must agree, because an id
  // that changed would lock the player out of the saved login.
  set_device_id_source({});
  const std::string a = device_unique_id();
  const std::string b = device_unique_id();
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace nadrel::testing_login
