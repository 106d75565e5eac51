#pragma once
// GuildWindow is where the player finds, joins, founds and runs a guild. Outside a guild it shows
// "Find a guild" (a pending invitation, the searchable list, join, apply, withdraw) and "Found a
// guild"; inside one "Overview" and "Members", and, as the rank's or title's rights allow,
// "Applications" and "Settings" (joining, custom titles, rename, disband).
//
// The window shows what the server sends: every change is a POST whose reply, when it carries
// `guild`, becomes the state (and the windows host's `guild_state`, which the player menu reads);
// the window is then drawn again, keeping the tab shown while it still exists. A reply of any
// status that carries an `error` is a failure. Rights decide what is offered, and the server
// checks them again. Server and player text is shown in plain labels only.
//
// Lifetime: a window on UI's stack, opened by the windows host under the key "guild"; the host
// calls `refresh` on "guild_update". The remembered guild list and the shown tab live while the
// window is open; the titles copy and the settings' typed texts live until the next redraw. Replies
// that arrive after the window closed are dropped. Main thread only.
#include "client/net/api.h"
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class BoxContainer;
class Label;
}  // namespace engine

namespace nadrel {

class GuildWindow : public GameWindow, public RefreshWindow {
 public:
  static constexpr float WIDTH_PX = 820.0f;
  static constexpr float HEIGHT_PX = 620.0f;
  static constexpr std::int64_t CREATE_COST = 50000;
  static constexpr std::int64_t RENAME_COST = 25000;
  static constexpr std::int64_t MAX_TITLES = 5;
  static constexpr std::size_t DESCRIPTION_MAX = 200;
  static constexpr float MENU_DROP_PX = 30.0f;

  static constexpr const char* NO_CHARACTER_TEXT = "Load a character to see guilds.";
  static constexpr const char* FAILED_TEXT = "Something went wrong.";
  static constexpr const char* CONNECTION_TEXT = "Connection problem — try again.";
  static constexpr const char* NO_GUILDS_TEXT = "No guilds found. Why not found one?";
  static constexpr const char* PICK_NAME_TEXT = "Pick a name first.";
  static constexpr const char* TYPE_NAME_TEXT = "Type the new name first.";
  static constexpr const char* LEADER_CANT_LEAVE_TEXT =
      "Make another member the leader (Members tab) or disband the guild first.";
  static constexpr const char* SEVERAL_NAMED_TEXT =
      "More than one player has that name — invite them from the player list.";
  static constexpr const char* NOBODY_NAMED_TEXT = "No one by that name is online.";
  static constexpr const char* NO_APPLICATIONS_TEXT = "No applications right now.";

  struct Tab {
    std::string key;
    std::string label;
    bool operator==(const Tab&) const = default;
  };
  // One entry of a member's action menu: what it says and what it posts (`confirm` non-empty:
  // asked first, with `confirm_button`).
  struct MenuEntry {
    std::string label;
    std::string path;
    engine::Json body;
    bool danger = false;
    std::string confirm;
    std::string confirm_button;
  };

  GuildWindow();
  ~GuildWindow() override;

  GuildWindow* setup();
  void refresh() override;
  void status(const std::string& text, bool success = true);

  // ---- rules over a state ----
  static bool has(const engine::Json& state, std::string_view perm);
  bool has(std::string_view perm) const { return has(state, perm); }
  // "50,000 g".
  static std::string gold(std::int64_t n);
  // The join mode as the list and the overview name it; as the settings describe it.
  static std::string mode(std::string_view key);
  static std::string mode_setting(std::string_view key);
  static int rank_no(std::string_view rank);
  static std::vector<Tab> tabs_for(const engine::Json& state);
  // The button of a listed guild: "Withdraw", "Invite only", "Full", "Join" or "Apply".
  static std::string list_button(const engine::Json& entry, const engine::Json& state);
  // A price of `costs` with its default.
  static std::int64_t cost(const engine::Json& state, std::string_view key, std::int64_t def);
  // The member cap of a level in `caps`, by the level as text, then as a number; "" when absent.
  static std::string cap_of(const engine::Json& state, int level);
  static std::string leave_label(const engine::Json& state);
  static bool leave_refused(const engine::Json& state);
  static std::vector<MenuEntry> member_menu(const engine::Json& state, const engine::Json& member);
  // The titles copy the settings card works on: each `id` (when it has one), `name`, `perms`.
  static engine::Json titles_copy(const engine::Json& guild);
  // The body of "Save": the ticked mode (else the current one, else "open"), the list flag and
  // the description's first 200 characters.
  static engine::Json settings_body(const std::string& ticked, const engine::Json& guild, bool listed,
                                    const std::string& description);
  // The pid of the one online player with that name (letter case ignored); "" with the reason
  // in `why` when none or several are.
  static std::string online_pid(const engine::Json& online, const std::string& typed, std::string* why);

  // ---- the player's doings ----
  using Done = std::function<void(const engine::Json& result)>;
  void post(const std::string& path, engine::Json body, Done done = {});
  void search(const std::string& text);
  void found(const std::string& name);
  void leave();
  void invite_by_name(const std::string& typed);
  void open_member_menu(const engine::Json& member, engine::Vec2 at);

  engine::Json state = engine::Json::object();
  std::vector<Tab> tabs;
  std::string tab_key;
  engine::Json guild_list = engine::Json::array();
  engine::Json titles = engine::Json::array();  // the settings card's copy
  std::string status_text;
  bool status_success = true;

  engine::Label* status_label() const { return _status; }

  void _redraw();
  void _show(const std::string& key);

 private:
  engine::Task<void> _load(std::uint64_t token);
  engine::Task<void> _post(std::string path, engine::Json body, Done done);
  engine::Task<void> _load_list(std::string text);
  void _take_state(const engine::Json& s);
  void _draw_list();
  void _find_tab();
  void _found_tab();
  void _overview_tab();
  void _members_tab();
  void _apps_tab();
  void _settings_tab();
  void _title_rows(engine::BoxContainer* rows);
  engine::BoxContainer* _card(const std::string& title = "");

  std::uint64_t _load_token = 0;
  engine::Label* _status = nullptr;
  engine::BoxContainer* _results = nullptr;
};

}  // namespace nadrel
