/*
 * Builds a titled placeholder window for a key and logs each hook call in `calls`, in order. The
 * title comes from a table, with the key itself as the fallback. `setup` and `fill` keep whatever
 * argument they get in `args` but replace `d` only with a JSON object, so a null or a flag leaves
 * the previous `d` in place. For the keys whose prompt waits on the player, `setup` installs an
 * `on_close` that sends the choice.
 */
#include "client/ui/windows/stand_in_window.h"

#include "client/game.h"
#include "client/ui/style.h"

#include "engine/ui/box_container.h"
#include "engine/ui/label.h"

#include <array>
#include <utility>

namespace nadrel {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> TITLES{{
    {"map", "World Map"},
    {"party", "Party"},
    {"achievements", "Achievements"},
    {"guild", "Guild"},
    {"friends", "Friends"},
    {"premium-shop", "Premium Shop"},
    {"mail", "Mailbox"},
    {"leaderboard", "Leaderboards"},
    {"options", "Options"},
    {"feedback", "Feedback"},
    {"admin", "Admin Panel"},
    {"shop", "Shop"},
    {"inn", "Inn"},
    {"stash", "Stash"},
    {"blacksmith", "Blacksmith"},
    {"craft", "Crafting"},
    {"broker", "Trade House"},
    {"peddler", "Peddler"},
    {"daily-chest", "Daily Chest"},
    {"login-reward", "Login Reward"},
}};

void answer(const char* value) {
  if (Game* game = Game::inst()) game->send_choice(value);
}

}  // namespace

std::string StandInWindow::title_for(std::string_view key) {
  for (const auto& [k, title] : TITLES)
    if (k == key) return std::string(title);
  return std::string(key);
}

StandInWindow::StandInWindow(std::string k) : key(std::move(k)) {}

StandInWindow* StandInWindow::setup(const engine::Json& a) {
  args = a;
  if (a.is_object()) d = a;
  calls.push_back("setup");
  build(title_for(key), WIDTH_PX);
  auto text = Style::label(BODY_TEXT, 15, Style::DIM);
  text->set_name("stand_in");
  body->add_child(std::move(text));
  // The shopkeeper, the innkeeper and the smith wait for the player to leave them.
  if (key == "shop" || key == "blacksmith") {
    on_close = [] { answer(""); };
  } else if (key == "inn") {
    // Unlike the shop and the blacksmith, the inn looks at `_server_closed` as it closes: a prompt
    // the server has already ended gets no answer.
    on_close = [this] {
      if (!_server_closed) answer("3");
    };
  }
  return this;
}

void StandInWindow::fill(const engine::Json& payload) {
  calls.push_back("fill");
  args = payload;
  if (payload.is_object()) d = payload;
}

void StandInWindow::server_closed() {
  calls.push_back("server_closed");
  // Set before close(), because the inn's `on_close` reads this flag.
  _server_closed = true;
  close();
}

void StandInWindow::refresh() { calls.push_back("refresh"); }

void StandInWindow::_load(bool keep_status) { calls.push_back(keep_status ? "_load true" : "_load false"); }

}  // namespace nadrel
