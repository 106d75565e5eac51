/*
 * Signs the player in, either with cookies kept on disk or with a typed name, a password and, when
 * the server asks for it, an e-mailed code, and reports success through logged_in. Entering the
 * tree builds the widgets once and then reads the saved file; usable cookies go into Api's jar and
 * are tried with one account request, otherwise the player types. submit and resend_code turn away
 * calls made while a request is running and spawn a task, which marks the screen busy, waits for
 * the server, clears the mark and shows the outcome. Api holds the shared state, the base address
 * and the cookie jar, so picking another server here also empties the jar.
 */
#include "client/ui/login_screen.h"

#include "client/ui/browser.h"

#include "client/device_id.h"
#include "client/game.h"
#include "client/net/api.h"
#include "client/settings.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/platform/crypto.h"
#include "engine/platform/user_dir.h"
#include "engine/ui/box_container.h"
#include "engine/ui/center_container.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/link_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/separator.h"
#include "engine/ui/text_field.h"

#include <SDL.h>

#include <utility>

namespace nadrel {
namespace {

using engine::Json;

void open_url(const std::string& url) { Browser::open(url); }

// Only these four ASCII characters count as blank. A text made of nothing else comes back empty,
// which is what the callers test for.
std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The host name of an origin, for the first entry of the server list.
std::string host_of(std::string_view origin) {
  if (auto at = origin.find("://"); at != std::string_view::npos) origin.remove_prefix(at + 3);
  if (auto end = origin.find_first_of(":/"); end != std::string_view::npos) origin = origin.substr(0, end);
  return std::string(origin);
}

// A missing value and one of another type both give an empty string, so callers need a single
// test.
std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

Json cookies_json(const Api::CookieJar& jar) {
  Json out = Json::object();
  for (const auto& [name, value] : jar.entries()) out[name] = value;
  return out;
}

// Whether the account record of GET /api/me can be believed.
bool good_record(const RequestResult& r) {
  // The body counts as well as the status, so a 200 answer without a username is turned down.
  // _check_saved takes that as a failed sign-in, while _after_login falls back on the typed name.
  return r.code == 200 && r.json.is_object() && !engine::jstr(r.json, "username").empty();
}

std::unique_ptr<engine::BoxContainer> column(float gap) {
  auto box = std::make_unique<engine::BoxContainer>(engine::Orientation::vertical);
  box->set_separation(gap);
  return box;
}

}  // namespace

// The widget pointers stay null until _enter_tree builds them, which is why helpers such as
// _show_message and code_step_shown test theirs first.
LoginScreen::LoginScreen() : engine::Control("LoginScreen") {}

LoginScreen::~LoginScreen() = default;

// ---- the remembered login ----

std::filesystem::path LoginScreen::file_path() { return engine::user_data_dir() / FILE_NAME; }

// Loading and saving both derive the pass here, so the prefix and the device id must be the same
// for both. After a change of the setting, a file sealed under the former prefix no longer
// matches.
std::string LoginScreen::pass() {
  std::string prefix = DEFAULT_PASS_PREFIX;
  if (auto* s = Settings::inst()) {
    const Json v = s->get_value(PREFIX_SETTING);
    if (v.is_string() && !v.get<std::string>().empty()) prefix = v.get<std::string>();
  }
  return engine::sha256_hex(prefix + device_unique_id());
}

// A missing file and one that does not load look the same to the callers: nothing is remembered.
// The error_code overload makes exists report trouble as false instead of throwing.
bool LoginScreen::_open_file(engine::ConfigFile& cfg) {
  std::error_code ec;
  if (!std::filesystem::exists(file_path(), ec)) return false;
  return cfg.load_encrypted_pass(file_path(), pass()).ok;
}

// Loads the file, replaces only the cookies and writes it back, so the other entries survive. A
// failed write is logged and not reported to the caller.
void LoginScreen::forget() {
  engine::ConfigFile cfg;
  if (!_open_file(cfg)) return;
  cfg.set_value(SECTION, "cookies", Json::object());
  if (auto r = cfg.save_encrypted_pass(file_path(), pass()); !r.ok) {
    engine::log_warning("[login] could not rewrite the remembered login: " + r.error);
  }
}

std::optional<std::string> LoginScreen::remembered_server() {
  engine::ConfigFile cfg;
  if (!_open_file(cfg)) return std::nullopt;
  const Json v = cfg.get_value(SECTION, "server");
  if (!v.is_string() || v.get<std::string>().empty()) return std::nullopt;
  return v.get<std::string>();
}

std::string LoginScreen::normalize_server(std::string_view typed) {
  std::string s = trimmed(typed);
  while (!s.empty() && s.back() == '/') s.pop_back();
  if (s.empty()) return s;
  // The scheme decides, not the first letters: "httpbin.lan" is a host name.
  if (!starts_with_nocase(s, "http://") && !starts_with_nocase(s, "https://")) s = "https://" + s;
  return s;
}

void LoginScreen::set_url_opener(std::function<void(const std::string&)> open) {
  Browser::set_opener(std::move(open));
}

// _load_saved asks this so that an address given at start-up wins over the remembered one.
bool LoginScreen::_server_given() {
  for (const auto& a : engine::CommandLine::all_args()) {
    // rfind with position 0 can only match at the very start, so this is a begins-with test.
    if (a.rfind("--server=", 0) == 0) return true;
  }
  return engine::env_has("NADREL_SERVER");
}

bool LoginScreen::_game_running() {
  const Game* game = Game::inst();
  // Either sign is enough: a game that wants a connection but has no session id yet counts as
  // running too.
  return game && (game->wants_connection() || !game->session_id.empty());
}

// ---- building ----

void LoginScreen::_enter_tree() {
  engine::Control::_enter_tree();
  // A screen that leaves the tree and comes back enters it twice; without the flag its widgets
  // would be doubled and the saved cookies tried again.
  if (_built) return;
  _built = true;
  // The widgets must exist before _load_saved, which writes into the fields and moves the focus.
  _build();
  _load_saved();
}

// Both steps are built at once with the code step hidden, so going from one to the other only
// switches visibility and keeps what was typed.
void LoginScreen::_build() {
  set_full_rect();
  auto* bg = make_child<engine::ColorRect>(Style::BG);
  Style::full(bg);
  auto* center = make_child<engine::CenterContainer>();
  Style::full(center);

  auto* card = center->make_child<engine::PanelContainer>("LoginPanel");
  card->set_frame_override("panel", Style::box(Style::PANEL, Style::BORDER, 12, 1, 28));
  card->set_custom_minimum_size({PANEL_MIN_WIDTH_PX, 0});
  panel = card;
  auto* col = static_cast<engine::BoxContainer*>(card->add_child(column(12)));

  col->add_child(Style::heading("NADREL", 46));
  auto online = Style::label("Online", 15, Style::DIM);
  online->set_align(engine::TextAlign::center);
  col->add_child(std::move(online));
  col->make_child<engine::Separator>();

  // The password step.
  auto* f = static_cast<engine::BoxContainer*>(col->add_child(column(10)));
  form = f;
  f->add_child(Style::label("Username", 13, Style::DIM));
  user_field = f->make_child<engine::TextField>("Username");
  user_field->set_placeholder("Your account name");
  user_field->set_focus_mode(engine::FocusMode::all);
  f->add_child(Style::label("Password", 13, Style::DIM));
  pass_field = f->make_child<engine::TextField>("Password");
  pass_field->set_placeholder("Password");
  pass_field->set_secret(engine::Secret::yes);
  pass_field->set_focus_mode(engine::FocusMode::all);
  remember = f->make_child<engine::CheckBox>("Remember me on this PC");
  remember->set_checked(true);

  // The code step.
  auto* c = static_cast<engine::BoxContainer*>(col->add_child(column(10)));
  code_step = c;
  c->add_child(Style::label("We emailed you a 6-digit login code.", 14, Style::TEXT));
  code_field = c->make_child<engine::TextField>("Code");
  code_field->set_placeholder("123456");
  code_field->set_max_length(CODE_LENGTH);
  code_field->set_focus_mode(engine::FocusMode::all);
  resend_link = c->make_child<engine::LinkButton>("Send a new code");
  resend_link->pressed.connect(this, [this] { resend_code(); });
  c->hide();

  auto msg = Style::label("", 13, Style::DANGER);
  msg->set_wrap(engine::TextWrap::word);
  msg->hide();
  message = static_cast<engine::Label*>(col->add_child(std::move(msg)));

  main_button = static_cast<engine::Button*>(col->add_child(Style::button(
      "Log in", [this] { submit(); }, ButtonLook::primary)));

  auto* links = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  links->set_separation(18);
  links->set_alignment(engine::Alignment::center);
  register_link = links->make_child<engine::LinkButton>("Create an account");
  register_link->set_color_override("font_color", Style::ACCENT);
  register_link->pressed.connect(this, [this] { open_register(); });
  forgot_link = links->make_child<engine::LinkButton>("Forgot password?");
  forgot_link->set_color_override("font_color", Style::ACCENT);
  forgot_link->pressed.connect(this, [this] { open_forgot(); });

  auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  row->set_separation(6);
  row->set_alignment(engine::Alignment::center);
  row->add_child(Style::label("Server", 11, Style::MUTED));
  server_list = row->make_child<engine::DropDown>("Server");
  server_list->set_focus_mode(engine::FocusMode::none);
  server_list->set_font_size(11);
  // The positions carry meaning: choose_server and _show_server take 0 as the default server and 1
  // as a typed address, so a new order has to be made in both.
  server_list->add_item("Live — " + host_of(Api::DEFAULT_SERVER), "live");
  server_list->add_item("Other address…", "other");
  server_list->select(0);
  server_list->item_selected.connect(this, [this](int i) { choose_server(i); });
  address_field = row->make_child<engine::TextField>("Address");
  address_field->set_font_size(11);
  address_field->set_custom_minimum_size({200, 0});
  address_field->set_placeholder("http://192.168.1.20:8765");
  address_field->set_focus_mode(engine::FocusMode::all);
  address_field->hide();
  address_field->text_changed.connect(this, [this](const std::string& t) {
    if (!_showing_server) set_server(t);
  });

  user_field->text_submitted.connect(this, [this](const std::string&) { _focus(pass_field); });
  pass_field->text_submitted.connect(this, [this](const std::string&) { submit(); });
  code_field->text_submitted.connect(this, [this](const std::string&) { submit(); });

  if (auto* api = Api::inst(); api && api->base != Api::DEFAULT_SERVER) _show_server(api->base);
  if (auto* ui = UI::inst()) ui->scale_panel(panel);
}

// Showing an address must not count as typing it. If set_text signals a change, a base with a
// trailing slash would be normalised to a different string, and set_server would replace it and
// empty the jar.
void LoginScreen::_show_server(const std::string& origin) {
  _showing_server = true;
  if (origin == Api::DEFAULT_SERVER) {
    server_list->select(0);
    address_field->hide();
  } else {
    server_list->select(1);
    address_field->set_text(origin);
    address_field->show();
  }
  _showing_server = false;
}

// A null widget or one outside the tree is skipped, so callers need no check.
void LoginScreen::_focus(engine::Control* c) {
  if (c && c->is_inside_tree()) c->grab_focus_deferred();
}

// ---- the server ----

void LoginScreen::choose_server(int index) {
  if (index == 0) {
    address_field->hide();
    set_server(Api::DEFAULT_SERVER);
  } else {
    address_field->show();
    // Applies whatever the field already holds. While it is empty, set_server ignores it and the
    // former server stays in force.
    set_server(address_field->text());
  }
}

void LoginScreen::set_server(const std::string& typed) {
  const std::string origin = normalize_server(typed);
  Api* api = Api::inst();
  if (origin.empty() || !api || origin == api->base) return;
  api->base = origin;
  // One server's cookies are never sent to another.
  api->cookies.clear();
}

void LoginScreen::open_register() {
  if (auto* api = Api::inst()) open_url(api->base + "/register");
}

void LoginScreen::open_forgot() {
  if (auto* api = Api::inst()) open_url(api->base + "/forgot");
}

// ---- the saved login ----

void LoginScreen::_load_saved() {
  // The order matters: the saved server is settled first, because the cookies are accepted only if
  // they belong to the base in force afterwards.
  engine::ConfigFile cfg;
  if (!_open_file(cfg)) {
    _focus(user_field);
    return;
  }
  Api* api = Api::inst();
  const std::string server = text_of(cfg.get_value(SECTION, "server"));
  if (api && !server.empty() && server != api->base && !_server_given()) {
    api->base = server;
    _show_server(server);
  }
  user_field->set_text(text_of(cfg.get_value(SECTION, "username")));
  const Json cookies = cfg.get_value(SECTION, "cookies");
  // If A is saved but B was given at start-up, the base stays B and A's cookies are not used. A
  // login saved without "remember" has an empty object here and stops as well.
  const bool have = api && server == api->base && cookies.is_object() && !cookies.empty();
  // A live game's jar is the game's: a rebuilt screen leaves it alone.
  if (!have || _game_running()) {
    _focus(pass_field);
    return;
  }
  for (const auto& [name, value] : cookies.items()) {
    if (value.is_string()) api->cookies.set(name, value.get<std::string>());
  }
  engine::spawn(this, _check_saved());
}

engine::Task<void> LoginScreen::_check_saved() {
  // Set before the wait and not taken back, so it says that a try was made, not how it ended.
  _checked_saved = true;
  _mark_busy("Signing in…");
  Api* api = Api::inst();
  if (!api) co_return;
  RequestResult r = co_await api->get_json("/api/me");
  _clear_busy();
  if (good_record(r)) {
    // Game gets the account before the signal goes out, so listeners find it there.
    if (auto* game = Game::inst()) game->set_me(r.json);
    logged_in.emit();
    co_return;
  }
  _show_message("");
  // The jar is emptied even when no server was reached, while the file then keeps its copy for a
  // later try.
  if (Api* a = Api::inst()) a->cookies.clear();
  // Refused cookies are dead weight on disk and must not be tried again.
  // (a server that could not be reached refused nothing).
  if (r.code != 0) forget();
  _focus(pass_field);
}

// ---- submitting ----

bool LoginScreen::code_step_shown() const { return code_step && code_step->visible(); }

void LoginScreen::submit() {
  // Enter in a field comes here without the button, so disabling the button alone would not stop a
  // second request.
  if (_busy) return;
  if (code_step_shown()) {
    // Counts characters after trimming, so "12345 " is five and is asked for again. Whether they
    // are digits is not tested here.
    if (engine::utf8_length(trimmed(code_field->text())) < std::size_t(CODE_LENGTH)) {
      _show_message(NEED_CODE_TEXT);
      return;
    }
  } else if (trimmed(user_field->text()).empty() || pass_field->text().empty()) {
    // The name is judged without its outer blanks but the password as typed, since blanks may
    // belong to it.
    _show_message(NEED_LOGIN_TEXT);
    return;
  }
  engine::spawn(this, _run_submit());
}

engine::Task<void> LoginScreen::_run_submit() {
  Api* api = Api::inst();
  if (!api) co_return;
  LoginResult result;
  // Read before the wait, so _after_login gets the name as it was at submission even if the field
  // is edited meanwhile.
  const std::string name = trimmed(user_field->text());
  if (code_step_shown()) {
    _mark_busy("Checking the code…");
    result = co_await api->login_code(trimmed(code_field->text()));
  } else {
    _mark_busy("Logging in…");
    result = co_await api->login(name, pass_field->text());
  }
  _clear_busy();
  // Tested before ok, because the request for a code is neither a success nor a refusal. With the
  // code step now visible, the next submit takes the code branch.
  if (result.twofa) {
    form->hide();
    code_step->show();
    main_button->set_text("Verify");
    _show_message("");
    _focus(code_field);
    co_return;
  }
  if (!result.ok) {
    _show_message(result.error.empty() ? FAILED_TEXT : result.error);
    co_return;
  }
  co_await _after_login(name);
}

engine::Task<void> LoginScreen::_after_login(std::string name) {
  Api* api = Api::inst();
  if (!api) co_return;
  RequestResult me = co_await api->get_json("/api/me");
  // The login itself has succeeded by now, so a failed record request does not undo it: Game gets
  // the typed name and the signal still goes out.
  if (auto* game = Game::inst()) {
    if (good_record(me)) {
      game->set_me(me.json);
    } else {
      game->username = name;
    }
  }
  pass_field->set_text("");
  _save();
  _show_message("");
  logged_in.emit();
}

void LoginScreen::start_over(const std::string& text) {
  // Before the build there is nothing to reset and the text is dropped. Afterwards only the
  // widgets change; the jar, the base and the file are left alone.
  if (!_built) return;
  pass_field->set_text("");
  code_field->set_text("");
  code_step->hide();
  form->show();
  main_button->set_text("Log in");
  _show_message(text);
  _focus(trimmed(user_field->text()).empty() ? user_field : pass_field);
}

void LoginScreen::_save() {
  Api* api = Api::inst();
  if (!api) return;
  // Starts from an empty config, not the stored one, so the file ends up with just these three
  // values.
  engine::ConfigFile cfg;
  cfg.set_value(SECTION, "username", trimmed(user_field->text()));
  cfg.set_value(SECTION, "server", api->base);
  // With the box unticked, the empty object replaces any cookies kept from an earlier login.
  cfg.set_value(SECTION, "cookies", remember->is_checked() ? cookies_json(api->cookies) : Json::object());
  if (auto r = cfg.save_encrypted_pass(file_path(), pass()); !r.ok) {
    engine::log_warning("[login] could not save the remembered login: " + r.error);
  }
}

// ---- a new code ----

void LoginScreen::resend_code() {
  if (_busy) return;
  engine::spawn(this, _run_resend());
}

engine::Task<void> LoginScreen::_run_resend() {
  Api* api = Api::inst();
  if (!api) co_return;
  _mark_busy("Sending a new code…");
  // The answer is judged here rather than through the login table: a page that only says "sent"
  // is no refusal.
  Json form_body = Json::object();
  form_body["resend"] = "1";
  RequestResult r = co_await api->request("POST", "/login/code", std::move(form_body), BodyEncoding::form);
  _clear_busy();
  const LoginResult as_login = Api::login_result_of(r);
  // An error page can arrive with status 200, so its text is searched for the banner as well.
  const bool refused_page = r.text.find("banner-error") != std::string::npos;
  if (r.ok && !refused_page && (as_login.ok || as_login.twofa || r.code == 200)) {
    _show_message(CODE_SENT_TEXT, Style::SUCCESS);
    co_return;
  }
  // Code 0 means that no answer came, so the request's own error is shown. The general "Login
  // failed." would mislead here and gives way to the resend text, unless the page carried an error
  // banner.
  std::string why = r.code == 0 ? r.error : as_login.error;
  if (why.empty() || (!refused_page && why == FAILED_TEXT)) why = RESEND_FAILED_TEXT;
  _show_message(why);
}

// ---- the message line and the busy mark ----

void LoginScreen::_show_message(const std::string& text, std::optional<engine::Color> color) {
  if (!message) return;
  message->set_text(text);
  // A message without a colour counts as an error.
  message->set_color(color.value_or(Style::DANGER));
  message->set_visible(!text.empty());
}

void LoginScreen::_mark_busy(const std::string& text) {
  _busy = true;
  if (main_button) main_button->set_disabled(true);
  // An empty text leaves the present message standing, whereas passing it on would hide the line.
  if (!text.empty()) _show_message(text, Style::DIM);
}

void LoginScreen::_clear_busy() {
  _busy = false;
  if (main_button) main_button->set_disabled(false);
}

}  // namespace nadrel
