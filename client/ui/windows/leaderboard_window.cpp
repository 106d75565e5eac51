/*
 * Draws one ranking at a time as rows of place, name and value. `setup` builds the frame with a
 * loading line and starts `_load`, which keeps the whole reply in `data` and sets up the tabs. The
 * tab callback hands `_show_board` an index into TABS, whose key picks the list out of `data`, so
 * changing tabs sends no request. The static helpers turn a row's JSON into text and touch no
 * window state.
 */
#include "client/ui/windows/leaderboard_window.h"

#include "client/net/api.h"
#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::jint;
using engine::Json;
using engine::jstr;
using engine::Weak;
using parts::add_button;
using parts::add_label;
using parts::first_chars;
using parts::trimmed;

namespace {

constexpr Color PLACE_COLOR = Color::from_rgba8(0x66, 0x55, 0x33);
constexpr Color PVP_COLOR = Color::from_rgba8(0xff, 0x8a, 0x72);

}  // namespace

LeaderboardWindow::LeaderboardWindow() = default;
LeaderboardWindow::~LeaderboardWindow() = default;

std::string LeaderboardWindow::pvp_rate(std::int64_t wins, std::int64_t losses) {
  const std::int64_t decided = wins + losses;
  // Draws don't count as decided, so a player with draws alone gets the dash, and the division
  // below never sees a zero.
  if (decided <= 0) return "—";
  // Whole numbers only: 100·w/d rounded half up is (200·w + d) / (2·d).
  return std::to_string((200 * wins + decided) / (2 * decided)) + "%";
}

std::string LeaderboardWindow::place_text(std::size_t n) {
  if (n == 0) return "🥇";
  if (n == 1) return "🥈";
  if (n == 2) return "🥉";
  return fmt::format("{}.", n + 1);
}

std::string LeaderboardWindow::name_of(const Json& row) {
  std::string name = jstr(row, "char_name");
  return name.empty() ? jstr(row, "username") : name;
}

std::string LeaderboardWindow::value_text(std::string_view board, const Json& row) {
  const std::int64_t value = jint(row, "value", 0);
  if (board == "level") return fmt::format("Lv {}", value);
  if (board == "gold") return WorldHud::_thousands(value) + " g";
  if (board == "playtime") {
    // The ready-made text from the server is preferred; without it the bare number is shown, with
    // no unit.
    const Json* f = engine::jfind(row, "value_fmt");
    return f && f->is_string() ? f->get<std::string>() : std::to_string(value);
  }
  // Reached by "pvp" and by any key not handled above.
  const std::int64_t w = jint(row, "wins", 0), l = jint(row, "losses", 0), d = jint(row, "draws", 0);
  return fmt::format("⚔ {} wins   {}-{}-{} · {}", w, w, l, d, pvp_rate(w, l));
}

LeaderboardWindow* LeaderboardWindow::setup() {
  build("Leaderboard", WIDTH_PX, HEIGHT_PX);
  add_label(body, LOADING_TEXT, 14, Style::ACCENT)->set_name("loading");
  // Without a scene tree the window is still built, but no request starts.
  if (engine::SceneTree::current()) engine::spawn(this, _load());
  return this;
}

engine::Task<void> LeaderboardWindow::_load() {
  Api* api = Api::inst();
  if (!api) co_return;
  // The window may be freed while the request is out, so after the await the code goes through `w`
  // and not `this`.
  Weak<LeaderboardWindow> self(this);
  RequestResult r = co_await api->get_json("/api/leaderboard");
  LeaderboardWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  if (!r.ok || !r.json.is_object()) {
    w->clear_body();
    add_label(w->body, FAILED_TEXT, 14, Style::DANGER)->set_name("failed");
    co_return;
  }
  w->data = r.json;
  std::vector<std::string> labels;
  for (const Board& b : TABS) labels.emplace_back(b.label);
  w->set_tabs(labels, [w](int i) { w->_show_board(i); });
}

// Appends to `body` without clearing it, so it needs an empty body when it is called.
void LeaderboardWindow::_show_board(int index) {
  if (index < 0 || index >= int(TABS.size())) return;
  const std::string_view key = TABS[std::size_t(index)].key;
  const Json& rows = engine::jarr(data, key);
  if (rows.empty()) {
    add_label(body, EMPTY_TEXT, 14, Style::DIM)->set_name("empty");
    return;
  }
  std::size_t n = 0;
  for (const Json& row : rows) {
    // Skipped before `n` advances, so a malformed entry leaves no gap in the places.
    if (!row.is_object()) continue;
    const bool me = engine::jbool(row, "me");
    auto* panel = body->make_child<engine::PanelContainer>("row");
    panel->set_frame_override("panel", me ? Style::box(Style::ACCENT.with_alpha(0.10f), Style::ACCENT.with_alpha(0.50f), 6, 1, 8)
                                          : Style::box(Color{1, 1, 1, 0.02f}, Color::transparent(), 6, 1, 8));
    auto* line = panel->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
    line->set_separation(12);
    auto* place = add_label(line, place_text(n++), 15, PLACE_COLOR);
    place->set_custom_minimum_size({40, 0});
    place->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    auto* names = line->make_child<engine::BoxContainer>(engine::Orientation::vertical);
    names->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    add_label(names, name_of(row), 15, Style::TEXT_BRIGHT)->set_name("name");
    if (std::string account = jstr(row, "account"); !account.empty()) add_label(names, account, 11, Style::MUTED)->set_name("account");
    auto* value = add_label(line, value_text(key, row), 14, key == "pvp" ? PVP_COLOR : Style::ACCENT_LIGHT);
    value->set_name("value");
    value->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  }
}

}  // namespace nadrel
