#include "client/ui/windows_host.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/settings.h"
#include "client/ui/ansi.h"
#include "client/ui/game_window.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/window_hooks.h"
#include "client/ui/windows/achievements_window.h"
#include "client/ui/windows/admin_window.h"
#include "client/ui/windows/blacksmith_window.h"
#include "client/ui/windows/broker_window.h"
#include "client/ui/windows/craft_window.h"
#include "client/ui/windows/daily_chest_window.h"
#include "client/ui/windows/feedback_window.h"
#include "client/ui/windows/friends_window.h"
#include "client/ui/windows/guild_window.h"
#include "client/ui/windows/inn_window.h"
#include "client/ui/windows/login_reward_window.h"
#include "client/ui/windows/mailbox_window.h"
#include "client/ui/windows/inventory_window.h"
#include "client/ui/windows/leaderboard_window.h"
#include "client/ui/windows/peddler_window.h"
#include "client/ui/windows/premium_shop_window.h"
#include "client/ui/windows/shop_window.h"
#include "client/ui/windows/options_window.h"
#include "client/ui/windows/stand_in_window.h"
#include "client/ui/windows/world_map_window.h"
#include "client/ui/windows/stash_window.h"
#include "client/ui/windows/whispers.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"

#include "engine/core/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/ui_root.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::jstr;
using engine::Weak;

namespace {

// Every key a window is opened under, by an action or by the server.
constexpr std::array<std::string_view, 20> WINDOW_KEYS{
    "map",         "party",   "achievements", "guild",   "friends",     "premium-shop", "mail",
    "leaderboard", "options", "feedback",     "admin",   "shop",        "inn",          "stash",
    "blacksmith",  "craft",   "broker",       "peddler", "daily-chest", "login-reward"};

const Json& as_object(const Json& data) {
  static const Json empty = Json::object();
  return data.is_object() ? data : empty;
}

// "Visitor" for "visitor".
std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

std::string_view right_tip(std::string_view perm) {
  if (perm == "visitor") return "You may look around";
  if (perm == "helper") return "You may water, weed, plant and harvest for them";
  if (perm == "builder") return "You may farm, place furniture and build";
  return {};
}

// The toast of a guild reply: its `msg`, else its `error`, else the fallback.
std::string reply_text(const Json& body, std::string_view fallback) {
  std::string text = jstr(body, "msg");
  if (text.empty()) text = jstr(body, "error");
  if (text.empty()) text = std::string(fallback);
  return text;
}

void toast(const std::string& text) {
  if (UI* ui = UI::inst(); ui && !text.empty()) ui->toast(text);
}

}  // namespace

WindowsHost::WindowsHost() : engine::Node("WindowsHost") {
  auto hub = std::make_unique<WhisperHub>();
  whispers = static_cast<WhisperHub*>(add_child(std::move(hub)));
}

WindowsHost::~WindowsHost() = default;

std::map<std::string, WindowsHost::WindowMaker> WindowsHost::default_makers() {
  std::map<std::string, WindowMaker> out;
  for (std::string_view key : WINDOW_KEYS) {
    out.emplace(std::string(key), [k = std::string(key)](const Json& args) -> std::unique_ptr<GameWindow> {
      auto win = std::make_unique<StandInWindow>(k);
      win->setup(args);
      return win;
    });
  }
  out["options"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<OptionsWindow>();
    win->setup();
    return win;
  };
  out["party"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<InventoryWindow>();
    win->setup();
    return win;
  };
  out["friends"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<FriendsWindow>();
    win->setup();
    return win;
  };
  out["guild"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<GuildWindow>();
    win->setup();
    return win;
  };
  out["leaderboard"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<LeaderboardWindow>();
    win->setup();
    return win;
  };
  out["achievements"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<AchievementsWindow>();
    win->setup();
    return win;
  };
  out["admin"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<AdminWindow>();
    win->setup();
    return win;
  };
  out["feedback"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<FeedbackWindow>();
    win->setup();
    return win;
  };
  out["mail"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<MailboxWindow>();
    win->setup();
    return win;
  };
  out["shop"] = [](const Json& args) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<ShopWindow>();
    win->setup(args);
    return win;
  };
  out["blacksmith"] = [](const Json& args) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<BlacksmithWindow>();
    win->setup(args);
    return win;
  };
  out["broker"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<BrokerWindow>();
    win->setup();
    return win;
  };
  out["craft"] = [](const Json& args) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<CraftWindow>();
    win->setup(args);
    return win;
  };
  out["premium-shop"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<PremiumShopWindow>();
    win->setup();
    return win;
  };
  out["map"] = [](const Json& args) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<WorldMapWindow>();
    win->setup(args.is_boolean() && args.get<bool>());
    return win;
  };
  out["daily-chest"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<DailyChestWindow>();
    win->setup();
    return win;
  };
  out["login-reward"] = [](const Json& args) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<LoginRewardWindow>();
    win->setup(args);
    return win;
  };
  out["inn"] = [](const Json& args) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<InnWindow>();
    win->setup(args);
    return win;
  };
  out["peddler"] = [](const Json& args) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<PeddlerWindow>();
    win->setup(args);
    return win;
  };
  out["stash"] = [](const Json&) -> std::unique_ptr<GameWindow> {
    auto win = std::make_unique<StashWindow>();
    win->setup();
    return win;
  };
  return out;
}

void WindowsHost::_enter_tree() {
  engine::Node::_enter_tree();
  Game* g = Game::inst();
  if (!g || _game_seen.get() == g) return;
  _game_seen = Weak<engine::Node>(g);
  _event_conn =
      g->server_event.connect(this, [this](const std::string& n, const Json& d) { _on_event(n, d); });
}

void WindowsHost::_exit_tree() { engine::Node::_exit_tree(); }

// ---- windows ----

GameWindow* WindowsHost::_window(std::string_view key) const {
  UI* ui = UI::inst();
  GameWindow* w = ui ? ui->get_window_by_key(std::string(key)) : nullptr;
  return w && !w->is_closing() ? w : nullptr;
}

void WindowsHost::_close_key(std::string_view key) {
  if (GameWindow* w = _window(key)) w->close();
}

GameWindow* WindowsHost::_open_key(const std::string& key, const Json& args) {
  UI* ui = UI::inst();
  auto it = makers.find(key);
  if (!ui || it == makers.end() || !it->second) return nullptr;
  std::unique_ptr<GameWindow> win = it->second(args);
  if (!win) return nullptr;
  return ui->open(std::move(win), key);
}

WorldHud* WindowsHost::_hud() const {
  UI* ui = UI::inst();
  auto* world = ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
  return world ? world->hud : nullptr;
}

void WindowsHost::_tutorial_step(const std::string& step) {
  UI* ui = UI::inst();
  auto* world = ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
  if (world && world->is_visible_in_tree() && world->hud) world->hud->tutorial_step_done(step);
}

void WindowsHost::open(const std::string& id) {
  UI* ui = UI::inst();
  if (id == "events") {
    if (WorldHud* hud = _hud()) hud->reopen_events();
    return;
  }
  if (id == "quests") {
    if (WorldHud* hud = _hud()) hud->toggle_journal();
    return;
  }
  const bool known = std::find(ACTION_WINDOWS.begin(), ACTION_WINDOWS.end(), id) != ACTION_WINDOWS.end();
  if (!known) {
    if (ui) ui->toast(NOT_AVAILABLE_TEXT);
    return;
  }
  if (id == "admin") {
    const Game* game = Game::inst();
    if (!game || !game->is_admin) {
      if (ui) ui->toast(ADMIN_OFF_TEXT);
      return;
    }
  }
  if (id == "party") _tutorial_step("inventory");
  if (GameWindow* w = _window(id)) {
    w->close();
    return;
  }
  _open_key(id, id == "map" ? Json(false) : Json(nullptr));
}

// ---- passed on to the whisper manager ----

void WindowsHost::open_whisper(const std::string& pid, const std::string& name) {
  if (whispers) whispers->open(pid, name);
}

bool WindowsHost::whisper_blocked(const std::string& pid) const {
  return whispers && whispers->is_blocked(pid);
}

void WindowsHost::toggle_whisper_block(const std::string& pid, const std::string& name) {
  if (whispers) whispers->toggle_block(pid, name);
}

// ---- guild ----

bool WindowsHost::guild_can_invite() const {
  const Json* guild = engine::jfind(guild_state, "guild");
  if (!guild || guild->is_null()) return false;
  const Json& perms = engine::jarr(engine::jobj(guild_state, "me"), "perms");
  return std::any_of(perms.begin(), perms.end(),
                     [](const Json& p) { return p.is_string() && p == "invite"; });
}

void WindowsHost::guild_invite(const std::string& pid) { engine::spawn(this, _invite(pid)); }

engine::Task<void> WindowsHost::_invite(std::string pid) {
  Api* api = Api::inst();
  if (!api) co_return;
  Json body = Json::object();
  body["target"] = pid;
  RequestResult r = co_await api->post_json("/api/guild/invite", std::move(body));
  if (!r.json.is_object()) co_return;
  guild_state = r.json;
  toast(reply_text(r.json, "Invite sent."));
}

engine::Task<void> WindowsHost::_answer_guild(bool accept) {
  Api* api = Api::inst();
  if (!api) co_return;
  Json body = Json::object();
  body["accept"] = accept;
  RequestResult r = co_await api->post_json("/api/guild/invite/respond", std::move(body));
  if (!accept || !r.json.is_object()) co_return;
  guild_state = r.json;
  toast(reply_text(r.json, ""));
}

// ---- server events ----

void WindowsHost::_on_event(const std::string& name, const Json& raw) {
  const Json& data = as_object(raw);
  if (name == "open_shop") {
    _tutorial_step("talk");
    // A new counter replaces the old one without leaving the merchant: only the player's own
    // closing answers the server.
    if (GameWindow* old = _window("shop")) old->on_close = {};
    _open_key("shop", data);
  } else if (name == "open_inn") {
    _tutorial_step("talk");
    if (auto* inn = dynamic_cast<RefillWindow*>(_window("inn"))) {
      inn->fill(data);
    } else {
      _open_key("inn", data);
    }
  } else if (name == "close_inn") {
    if (auto* inn = dynamic_cast<RefillWindow*>(_window("inn"))) inn->server_closed();
  } else if (name == "close_modals") {
    for (std::string_view key : MODAL_KEYS) {
      if (GameWindow* w = _window(key)) {
        w->on_close = {};
        w->close();
      }
    }
  } else if (name == "gold_update") {
    auto* shop = dynamic_cast<PayloadWindow*>(_window("shop"));
    if (const Json* gold = engine::jfind(data, "gold"); shop && gold) {
      if (!shop->d.is_object()) shop->d = Json::object();
      shop->d["gold"] = *gold;
    }
  } else if (name == "open_stash") {
    _open_key("stash", nullptr);
  } else if (name == "open_blacksmith") {
    // A new smith replaces the old one without leaving the smith: only the player's own closing
    // answers the server.
    if (GameWindow* old = _window("blacksmith")) old->on_close = {};
    _open_key("blacksmith", data);
  } else if (name == "open_craft") {
    _open_key("craft", data);
  } else if (name == "open_broker") {
    _open_key("broker", nullptr);
  } else if (name == "open_peddler") {
    _close_key("peddler");
    _open_key("peddler", data);
  } else if (name == "open_waystone") {
    _close_key("map");
    _open_key("map", true);
  } else if (name == "server_broadcast") {
    _banner(data);
  } else if (name == "achievement_unlock") {
    _achievement(data);
  } else if (name == "guild_invite") {
    _guild_invitation(data);
  } else if (name == "friend_request") {
    _friend_request(data);
  } else if (name == "friend_update") {
    toast(jstr(data, "msg"));
    _refresh("friends");
  } else if (name == "guild_update") {
    toast(jstr(data, "msg"));
    _refresh("guild");
  } else if (name == "homestead_pick") {
    _homestead_gate(data);
  } else if (name == "duel_request") {
    _duel_request(data);
  } else if (name == "game_started") {
    engine::spawn(this, _mail_count());
    engine::spawn(this, _rewards());
  } else if (name == "mail_new") {
    _mail_new(data);
  }
}

void WindowsHost::_refresh(std::string_view key) {
  if (auto* w = dynamic_cast<RefreshWindow*>(_window(key))) w->refresh();
}

// ---- social prompts ----

void WindowsHost::_friend_request(const Json& data) {
  UI* ui = UI::inst();
  if (!ui) return;
  const std::string who = jstr(data, "name", "Someone");
  const std::string pid = jstr(data, "pid");
  Weak<WindowsHost> self(this);
  ui->confirm(
      fmt::format("{} wants to be your friend.", who),
      [self, pid] {
        if (WindowsHost* h = self.get()) engine::spawn(h, h->_answer_friend(pid, true));
      },
      "Accept", Danger::no,
      [self, pid] {
        if (WindowsHost* h = self.get()) engine::spawn(h, h->_answer_friend(pid, false));
      },
      "FRIEND REQUEST");
}

engine::Task<void> WindowsHost::_answer_friend(std::string pid, bool accept) {
  Api* api = Api::inst();
  if (!api) co_return;
  Json body = Json::object();
  body["pid"] = pid;
  body["accept"] = accept;
  RequestResult r = co_await api->post_json("/api/friends/respond", std::move(body));
  if (!accept) co_return;
  const std::string msg = jstr(r.json, "msg");
  toast(msg.empty() ? "Friends!" : msg);
  _refresh("friends");
}

void WindowsHost::_guild_invitation(const Json& data) {
  UI* ui = UI::inst();
  if (!ui) return;
  const std::string from = jstr(data, "from_name", "Someone");
  const std::string guild = jstr(data, "guild");
  Weak<WindowsHost> self(this);
  auto answer = [self](bool accept) {
    return [self, accept] {
      if (WindowsHost* h = self.get()) engine::spawn(h, h->_answer_guild(accept));
    };
  };
  ui->confirm(fmt::format("{} invites you to join «{}».", from, guild), answer(true), "Join", Danger::no,
              answer(false), "GUILD INVITE");
}

void WindowsHost::_duel_request(const Json& data) {
  const std::string from = jstr(data, "from");
  std::string who = jstr(data, "name");
  if (who.empty()) who = jstr(data, "from_name");
  if (who.empty()) who = "A player";
  auto answer = [from](bool accept) {
    return [from, accept] {
      if (Game* game = Game::inst()) game->emit("duel_answer", Json{{"from", from}, {"accept", accept}});
    };
  };
  const Settings* settings = Settings::inst();
  const Json blocked = settings ? settings->get_value("block_duel") : Json(false);
  if (blocked.is_boolean() && blocked.get<bool>()) {
    answer(false)();
    return;
  }
  UI* ui = UI::inst();
  if (!ui) return;
  ui->confirm(fmt::format("{} challenges you to a duel! One round, no rewards, no penalty.", who),
              answer(true), "Fight!", Danger::no, answer(false), "DUEL CHALLENGE");
}

void WindowsHost::_homestead_gate(const Json& data) {
  UI* ui = UI::inst();
  if (!ui) return;
  auto win = std::make_unique<GameWindow>("THE HOMESTEAD GATE", GATE_WIDTH_PX);
  win->set_name("homestead_gate");
  GameWindow* w = win.get();
  // Closing answers "" unless a choice was sent; on_close runs once, however the window closes.
  auto answered = std::make_shared<bool>(false);
  auto choose = [w, answered](std::string value) {
    return [w, answered, value = std::move(value)] {
      if (*answered || w->is_closing()) return;
      *answered = true;
      if (Game* game = Game::inst()) game->send_choice(value);
      w->close();
    };
  };
  win->on_close = [answered] {
    if (*answered) return;
    *answered = true;
    if (Game* game = Game::inst()) game->send_choice("");
  };

  if (engine::jbool(data, "own")) {
    auto own = Style::button("🏡  Your homestead", choose("own"), ButtonLook::primary);
    own->set_name("own");
    win->body->add_child(std::move(own));
  } else {
    const auto level = engine::jint(data, "min_level", 15);
    win->body->add_child(
        Style::label(fmt::format("Your own land opens at level {}.", level), 12, Style::DIM));
  }
  const Json& friends = engine::jarr(data, "friends");
  if (!friends.empty()) {
    win->body->add_child(GameWindow::section("Visit a friend"));
    for (const Json& f : friends) {
      const std::string pid = jstr(f, "pid");
      const std::string perm = jstr(f, "perm");
      auto b = Style::button(fmt::format("{}'s homestead  ·  {}", jstr(f, "name"), capitalised(perm)),
                             choose(pid));
      b->set_tooltip_text(std::string(right_tip(perm)));
      win->body->add_child(std::move(b));
    }
  }
  win->add_foot_button("Cancel", [w] { w->close(); });
  ui->open(std::move(win), GATE_KEY);
}

// ---- notices ----

void WindowsHost::_banner(const Json& data) {
  UI* ui = UI::inst();
  if (!ui || !ui->root) return;
  std::string message = jstr(data, "message");
  if (message.empty()) message = jstr(data, "msg");

  auto* box = dynamic_cast<engine::BoxContainer*>(_banner_box.get());
  if (!box || box->get_parent() != ui->root) {
    box = ui->root->make_child<engine::BoxContainer>(engine::Orientation::vertical, "banners");
    box->set_separation(10);
    box->set_mouse_filter(engine::MouseFilter::ignore);
    Style::dock(box, "tc", {0, BANNER_TOP_PX});
    _banner_box = Weak<Control>(box);
    box->resized.connect(this, [this] { _fit_banners(); });
    ui->ui_scale_changed.connect(box, [this] { _fit_banners(); });
  }

  set_process(true);
  auto* panel = box->make_child<engine::PanelContainer>("banner");
  engine::FrameBox frame = Style::box(Color{0.1f, 0.07f, 0.03f, 0.97f}, Style::ACCENT, 12, 2, 18);
  frame.style.shadow = Color{0, 0, 0, 0.6f};
  frame.style.shadow_size_px = 18;
  panel->set_frame_override("panel", frame);
  panel->set_mouse_filter(engine::MouseFilter::stop);
  panel->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(8);
  auto* head = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  auto* title = static_cast<engine::Label*>(
      head->add_child(Style::label("📢  SERVER ANNOUNCEMENT", 14, Style::ACCENT_LIGHT)));
  title->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* x = head->make_child<engine::Button>("\u2715", "dismiss");
  x->set_flat(true);
  x->set_focus_mode(engine::FocusMode::none);
  x->pressed.connect(panel, [w = Weak<Control>(panel)] {
    if (Control* p = w.get()) {
      p->hide();
      p->queue_free();
    }
  });
  auto* text = col->make_child<engine::RichTextLabel>("message");
  engine::RichTextFonts fonts;
  fonts.normal = Style::ui_font();
  fonts.bold = Style::ui_font().with_weight(engine::RichTextFonts::BOLD_WEIGHT);
  fonts.normal_px = 16;
  fonts.bold_px = 16;
  text->set_fonts(fonts);
  text->set_default_color(Style::TEXT);
  text->set_fit_content(engine::FitContent::yes);
  text->set_wrap(engine::TextWrap::word);
  text->set_custom_minimum_size({BANNER_TEXT_MIN_W_PX, 0});
  text->set_mouse_filter(engine::MouseFilter::ignore);
  text->set_text(Ansi::to_bbcode(message));

  auto tw = engine::create_tween(panel);
  tw->tween_interval(BANNER_STAY_S);
  tw->tween_method<float>(
      [panel](float a) {
        panel->set_modulate(Color{1, 1, 1, a});
      },
      1.0f, 0.0f, BANNER_FADE_S);
  tw->tween_callback([panel] {
    panel->hide();
    panel->queue_free();
  });
  _fit_banners();
}

// The banners keep to the interface scale, growing from the top centre, and stand below the
// toasts while any show (both sit at the top centre of the screen).
void WindowsHost::_fit_banners() {
  Control* box = _banner_box.get();
  UI* ui = UI::inst();
  if (!box || !ui) return;
  const float k = float(ui->ui_factor());
  box->set_pivot_offset({box->get_size().x / 2, 0});
  box->set_scale({k, k});
  float top = BANNER_TOP_PX;
  for (Control* t : ui->toast_panels()) {
    if (!t->is_visible_in_tree()) continue;
    const engine::Rect2 r = t->get_root_rect();
    top = std::max(top, r.position.y + r.size.y + 8.0f);
  }
  if (std::abs(box->offset(engine::Side::top) - top) > 0.5f) Style::dock(box, "tc", {0, top});
}

void WindowsHost::_process(double) {
  if (!_banner_box.get()) {
    set_process(false);
    return;
  }
  _fit_banners();
}

std::vector<Control*> WindowsHost::banners() const {
  std::vector<Control*> out;
  if (Control* box = _banner_box.get()) {
    for (const auto& c : box->children()) {
      auto* p = dynamic_cast<Control*>(c.get());
      if (p && !p->is_queued_for_deletion()) out.push_back(p);
    }
  }
  return out;
}

// Server text goes into the markup escaped, so a "[" in a name shows as itself.
void WindowsHost::_achievement(const Json& data) {
  UI* ui = UI::inst();
  if (!ui) return;
  std::string text = "🏆 Achievement unlocked: [b]" + engine::rich_escape(jstr(data, "name")) + "[/b]";
  const std::string title = jstr(data, "title");
  if (!title.empty()) text += "  — title \"" + engine::rich_escape(title) + "\"";
  ui->toast(text, Sticky::yes, Style::ACCENT_LIGHT, Markup::label);
}

void WindowsHost::_mail_new(const Json& data) {
  Game* game = Game::inst();
  if (!game) return;
  const int unread = int(engine::jint(data, "unread", 0));
  if (unread > game->mail_unread) toast(NEW_MAIL_TEXT);
  game->set_mail_unread(unread);
  if (auto* mail = dynamic_cast<MailWindow*>(_window("mail"))) mail->_load(true);
}

engine::Task<void> WindowsHost::_mail_count() {
  Api* api = Api::inst();
  if (!api) co_return;
  RequestResult r = co_await api->get_json("/api/mail");
  Game* game = Game::inst();
  if (!r.ok || !r.json.is_object() || !game) co_return;
  const int unread = int(engine::jint(r.json, "unread", 0));
  if (unread > 0 && unread != game->mail_unread)
    toast(fmt::format("✉ You have {} unread letter{}", unread, unread == 1 ? "" : "s"));
  game->set_mail_unread(unread);
}

engine::Task<void> WindowsHost::_rewards() {
  co_await engine::wait_seconds(REWARD_DELAY_S);
  Api* api = Api::inst();
  if (!api) co_return;
  RequestResult chest = co_await api->get_json("/api/daily-chest");
  if (chest.ok && engine::jbool(chest.json, "available")) {
    if (GameWindow* w = _open_key("daily-chest", nullptr)) {
      // The login reward waits until the chest is closed.
      Weak<GameWindow> open(w);
      while (GameWindow* still = open.get()) {
        if (still->is_closing()) break;
        co_await engine::wait_seconds(CHEST_POLL_S);
      }
    }
  }
  api = Api::inst();
  if (!api) co_return;
  RequestResult reward = co_await api->get_json("/api/login-reward");
  if (reward.ok && engine::jbool(reward.json, "available")) _open_key("login-reward", reward.json);
}

}  // namespace nadrel
