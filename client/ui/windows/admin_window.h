#pragma once
// AdminWindow is the administrators' panel: one large window with twelve tabs through which an
// administrator runs the live game (world boss, broadcasts, switches and logs; reports, players
// and bans; gifts and letters; the daily chest and the event schedule; patch notes, the item
// catalogue, shops and drop pools; the shop of paid items). The server decides who may use its
// admin endpoints; the windows host opens the panel only while admin mode is on.
//
// The frame that every tab shares lives here: the tab row, the generation counter `_gen` that
// drops loads meant for a tab no longer shown, the request functions, the rule that turns a reply
// into a success or failure line (`_say`), and the small builders of cards, rows, fields, number
// fields, choice lists and tables. Player text always goes into plain labels, never markup.
//
// How a tab is added. Each tab has one builder, a member coroutine `_tab_<name>()` declared below
// and defined in the tab's own source:
//   admin_window.cpp       Tools, Bugs, Features, Players, Bans (and the frame)
//   admin_tab_gifts.cpp    Gifts, ✉ Mail
//   admin_tab_events.cpp   Chest, Schedule
//   admin_tab_items.cpp    Changes, Items (with its views and the item editor)
//   admin_tab_shop.cpp     💎 Shop (with the offer editor)
// A builder starts with `_loading()`, loads through `_fetch` (stopping as soon as one gives
// nothing), empties the body with `clear_body()` and builds with the builders. A tab's own state
// (constants, members, pure rules for tests) goes into its own block of this header, marked with
// the tab's name, so that blocks added side by side rebase cleanly; nothing of one tab's state is
// kept by another. A form marks itself busy from sending to the reply (a second press does
// nothing) and, after each wait, checks `_live(gen)` before it touches what the tab built.
//
// Lifetime: a window on UI's stack under the key "admin". Every task it starts is owned by the
// window, so a closed window is never resumed; editors are windows of their own. Main thread only.
#include "client/ui/game_window.h"
#include "client/ui/ui.h"
#include "client/ui/windows/admin_records.h"

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/color.h"
#include "engine/ui/text_field.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {
class BoxContainer;
class Button;
class CheckBox;
class DropDown;
class GridContainer;
class Label;
class ScrollContainer;
class TextBox;
}  // namespace engine

namespace nadrel {

// A number field bounded by a lowest and a highest value and stepped by a step (which may be a
// fraction). What is typed counts at once: value() follows the typed text, clamped to the bounds
// and rounded to the step, while the text is left as typed, so typing "25" into a field whose
// lowest value is 5 passes through 2 and ends at 25. The text is rewritten to the value only on a
// commit: Enter, focus leaving, or the Up and Down arrows (and the wheel), which step the value.
// `touched` turns true on the first edit by the player, so a form can keep a stored value that the
// field could not show (outside the bounds, or finer than the step) when it was never edited.
class AdminNumberField : public engine::TextField {
 public:
  AdminNumberField(double value, double lowest, double highest, double step = 1, std::string name = {});

  double value() const { return _value; }
  std::int64_t int_value() const;
  // Clamps and rounds; rewrites the text; emits value_changed when the value changed.
  void set_value(double v);
  double lowest() const { return _lo; }
  double highest() const { return _hi; }
  double step() const { return _step; }
  bool touched() const { return _touched; }
  // The value in its shortest form: "2", "2.5", "4.99".
  static std::string format(double v);
  // `v` clamped to [lo, hi] and rounded to the nearest step counted from lo.
  static double snap(double v, double lo, double hi, double step);

  engine::Signal<double> value_changed;

 protected:
  bool _accepts(const std::string& typed) const override;
  void _edited() override;
  void _gui_input(const engine::InputEvent& event) override;
  void _ui_event(engine::UiEvent what) override;

 private:
  void _take(double v);
  void _commit();

  double _lo, _hi, _step, _value;
  bool _touched = false;
};

class AdminWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 980.0f;
  static constexpr float HEIGHT_PX = 640.0f;
  static constexpr std::array<std::string_view, 12> TABS{
      "Tools", "Bugs", "Features", "Players", "Bans", "Gifts", "Chest", "Schedule", "Changes", "Items", "💎 Shop", "✉ Mail"};
  enum Tab : int {
    TOOLS = 0, BUGS, FEATURES, PLAYERS, BANS, GIFTS, CHEST, SCHEDULE, CHANGES, ITEMS, SHOP, MAIL,
  };
  static constexpr const char* LOADING_TEXT = "Loading…";
  static constexpr const char* FAILED_TEXT = "Failed.";

  // One entry of a choice list: a key and the label shown (a plain text is both).
  struct Choice {
    std::string key, label;
    Choice(std::string both) : key(both), label(std::move(both)) {}
    Choice(const char* both) : Choice(std::string(both)) {}
    Choice(std::string k, std::string l) : key(std::move(k)), label(std::move(l)) {}
  };
  // One cell of a table: a widget of the caller's, or a text shown as a wrapping plain label.
  struct Cell {
    std::unique_ptr<engine::Control> widget;
    std::string text;
    Cell(std::string t) : text(std::move(t)) {}
    Cell(const char* t) : text(t) {}
    template <class T>
    requires std::is_base_of_v<engine::Control, T> Cell(std::unique_ptr<T> w) : widget(std::move(w)) {}
  };
  using Rows = std::vector<std::vector<Cell>>;

  AdminWindow();
  ~AdminWindow() override;

  AdminWindow* setup();

  // ---- frame ----
  // Raised each time a tab is shown (also afresh after an action).
  std::uint64_t _gen = 0;
  // Shows the tab at `index` afresh (the tab row's own press does the same).
  void _refresh() { show_tab(current_tab()); }
  // Whether the tab shown when `gen` was current still is, in a window that is not closing.
  bool _live(std::uint64_t gen) const { return !is_closing() && gen == _gen; }
  // Shows "Not built yet." for a tab whose builder is still to come.
  void _not_built();

  // ---- requests ----
  // The load of a tab: GET `path`; nothing when the window closed or another tab (or the same one
  // afresh) was shown meanwhile; nothing, with "Failed to load (%s)." in the body, when the reply
  // is not a JSON object, its status is not 2xx or it carries `error` (its text is the reason
  // then); else the object.
  engine::Task<std::optional<engine::Json>> _fetch(std::string path);
  // Any method; a body, when given and the method is not DELETE, goes as JSON. Gives the reply's
  // JSON object, or {"error": "Request failed (<status>)."} for a reply that is not one. Touches
  // nothing of the window, so an editor may await it after the panel closed.
  static engine::Task<engine::Json> _send(std::string method, std::string path, engine::Json body = nullptr);
  static engine::Task<engine::Json> _post(std::string path, engine::Json body = engine::Json::object());
  // An editor window of the panel's (the item and the offer editors) while its save is out.
  struct EditorParts {
    engine::Weak<GameWindow> window;
    bool* busy = nullptr;  // the editor's, cleared with the reply
    engine::Button* save = nullptr;
    engine::Label* line = nullptr;
  };
  // An editor's save: sends it; then, while the editor is still open, clears its busy mark, turns
  // its Save button back on and says the outcome in its line (SAVED_TEXT or the refusal); on
  // success closes the editor and shows `tab` afresh while the panel is open and still shows it.
  static constexpr const char* SAVED_TEXT = "✓ Saved.";
  static engine::Task<void> _save_editor(EditorParts editor, engine::Weak<AdminWindow> panel, Tab tab,
                                         std::string method, std::string path, engine::Json body);
  // A path segment percent-encoded (user names, item names, towns, pool keys).
  static std::string _seg(std::string_view text);

  // ---- replies ----
  // A success: `success` true (or, without `success`, `ok` true) and no `error` key at all.
  static bool _is_success(const engine::Json& reply);
  // Shows the outcome in the feedback line (a null line shows nothing) and gives it: the success
  // text in the success colour, else the reply's `error` (default "Failed.") in the danger colour.
  static bool _say(engine::Label* line, const engine::Json& reply, const std::string& success_text);
  // A refusal before sending, in the line's current colour.
  static void _tell(engine::Label* line, const std::string& text);
  // The reply's `error` as text ("" when it has none; a value that is not text as JSON).
  static std::string _error_of(const engine::Json& reply);

  // ---- builders ----
  // Empties the body and shows "Loading…".
  void _loading();
  // A card added to the body; gives its column (8 apart), headed by the title when there is one.
  engine::BoxContainer* _card(const std::string& title = "");
  engine::BoxContainer* _row(engine::Control* parent);
  engine::Label* _feedback(engine::Control* parent);
  // Fields and choices are made for the caller to place: `put(row, _edit(...))`.
  static std::unique_ptr<engine::TextField> _edit(const std::string& placeholder, const std::string& text = "",
                                                  float width = 0);
  static std::unique_ptr<AdminNumberField> _num(double value, double lowest, double highest, double step = 1,
                                                float width = 90);
  static std::unique_ptr<engine::DropDown> _select(const std::vector<Choice>& entries, const std::string& current,
                                                   float width = 0);
  static std::string _val(const engine::DropDown* choice);
  engine::GridContainer* _table(engine::Control* parent, const std::vector<std::string>& headings, Rows rows);
  // The value as text ("—" for null); plain label, wrapping at `wrap_px` when above 0.
  static std::unique_ptr<engine::Label> _txt(const engine::Json& value, engine::Color color = Style::TEXT,
                                             float size = 13, float wrap_px = 0);
  static std::unique_ptr<engine::Label> _txt(const std::string& value, engine::Color color = Style::TEXT,
                                             float size = 13, float wrap_px = 0);
  static std::unique_ptr<engine::Button> _small(const std::string& text, std::function<void()> action,
                                                std::optional<engine::Color> color = {});
  // A confirmation over the panel; the action runs only on the labelled button, and never once the
  // panel is closing.
  void _confirm(const std::string& message, std::function<void()> action, const std::string& label = "OK",
                Danger danger = Danger::yes);
  // Places a made widget under `parent` and gives it back typed.
  template <class T>
  static T* put(engine::Control* parent, std::unique_ptr<T> w) {
    return static_cast<T*>(parent->add_child(std::move(w)));
  }

  // ---- tab builders (one per tab; the defining file is named above) ----
  engine::Task<void> _tab_tools();
  engine::Task<void> _tab_bugs();
  engine::Task<void> _tab_features();
  engine::Task<void> _tab_players();
  engine::Task<void> _tab_bans();
  engine::Task<void> _tab_gifts();
  engine::Task<void> _tab_chest();
  engine::Task<void> _tab_schedule();
  engine::Task<void> _tab_changes();
  engine::Task<void> _tab_items();
  engine::Task<void> _tab_shop();
  engine::Task<void> _tab_mail();

  // ======== Tools ========
  struct Pair {
    std::string_view key, label;
  };
  static constexpr std::array<Pair, 5> LOG_SOURCES{{{"app", "App"},
                                                    {"nginx-access", "Nginx access"},
                                                    {"nginx-errors", "Nginx errors"},
                                                    {"tunnel", "Tunnel"},
                                                    {"mysql", "MySQL"}}};
  struct Switch {
    std::string_view key, label, tip;
  };
  static constexpr std::array<Switch, 2> SWITCHES{
      {{"web_client_enabled", "Web client (play in the browser)", "Off = the game is only playable in the Windows / Mac clients"},
       {"premium_shop_enabled", "Premium shop", "The 💎 shop for players"}}};
  // "Active: <name> — <region>, <time> left", or "No world boss is up." for anything but an object.
  static std::string _boss_line(const engine::Json& boss);
  // The text of a reply key for a message: text as it is, a number written out, else "?".
  static std::string _or_q(const engine::Json& reply, std::string_view key);
  engine::Task<void> _boss_action(std::string path, std::string success, engine::Label* line, engine::Button* button);
  engine::Task<void> _broadcast(engine::TextField* field, engine::Label* line, engine::Button* button);
  engine::Task<void> _set_switch(std::string key, std::string label, bool on, engine::CheckBox* box, engine::Label* line);
  engine::Task<void> _regions(bool unlock, engine::Label* line, engine::Button* a, engine::Button* b);
  engine::Task<void> _load_logs(std::string source, engine::Label* area, engine::ScrollContainer* view);

  // ======== Bugs and Features ========
  static constexpr std::array<std::string_view, 4> STATUSES{"open", "in_progress", "resolved", "wont_fix"};
  struct Severity {
    std::string_view key, label, hex;
  };
  static constexpr std::array<Severity, 4> SEVERITY{{{"low", "🟢 Low", "#44ff88"},
                                                     {"medium", "🟡 Med", "#ffdd44"},
                                                     {"high", "🟠 High", "#ff8844"},
                                                     {"critical", "🔴 Crit", "#ff4444"}}};
  // The look of a severity; "medium"'s for one outside the four.
  static const Severity& _severity(std::string_view key);
  // The reports of one kind ("bug" or "feature"; a report without a kind is a bug), bugs in the
  // server's order, features by votes, most first, equal votes keeping the server's order.
  static std::vector<engine::Json> _reports_of(const engine::Json& reports, std::string_view kind);
  engine::Task<void> _reports(std::string kind);
  engine::Task<void> _set_status(std::int64_t id, std::string status);
  engine::Task<void> _delete_report(std::int64_t id);

  // ======== Players ========
  // Whether a player shows for a search: the lower-case join of user name, e-mail and last address.
  static bool _player_matches(const engine::Json& player, std::string_view search);
  void _draw_players(engine::BoxContainer* into, const engine::Json& players, const std::string& search);
  engine::Task<void> _clear_pin(std::string username);
  engine::Task<void> _delete_player(std::string username);

  // ======== Bans ========
  static constexpr std::array<Pair, 6> BAN_DURATIONS{{{"5min", "5 Minutes"},
                                                      {"30min", "30 Minutes"},
                                                      {"1hour", "1 Hour"},
                                                      {"24hours", "24 Hours"},
                                                      {"1week", "1 Week"},
                                                      {"lifetime", "Lifetime"}}};
  // The player choice: "— select a player —", then each player with a known address.
  static std::vector<Choice> _ban_choices(const engine::Json& players);
  // A duration's label ("—" for none; the key itself for one it does not know).
  static std::string _duration_label(const engine::Json& duration);
  engine::Task<void> _ban(std::string ip, std::string reason, std::string duration, engine::Label* line,
                          engine::Button* button);
  engine::Task<void> _lift_ban(std::int64_t id);

  // ======== Gifts and ✉ Mail ========
  // The key of a choice list whose first entry stands for none ("— select player —", "None
  // (one-time)"): empty while that entry is chosen. (The list itself keys an entry made with an
  // empty key by its label.)
  static std::string _key_or_none(const engine::DropDown* choice);
  // The item attachment rows of the letter form.
  static constexpr int MAIL_ITEM_ROWS = 5;
  static constexpr const char* NO_PLAYER_LABEL = "— select player —";
  // "[Legendary] Hunting Bow": the tier capitals-first (empty brackets without one), the name.
  static std::string gift_item_label(const engine::Json& item);
  // "◆ name (in game)", "● name (online)" or "○ name".
  static std::string gift_player_label(const engine::Json& player);
  // The choice entries: `first` (empty key) and then each item of a list, keyed by name.
  static std::vector<Choice> gift_item_choices(const engine::Json& items, const std::string& first);
  static std::vector<Choice> gift_player_choices(const engine::Json& players);
  struct LetterItem {
    std::string item;  // empty: the row carries nothing
    std::int64_t qty = 1;
  };
  struct LetterForm {
    std::string to, sender, subject, body;
    std::int64_t gold = 0;
    std::vector<LetterItem> items;
  };
  // The body of POST /api/admin/mail: the chosen rows only, in row order.
  static engine::Json letter_body(const LetterForm& form);
  // "✓ Sent to 3 accounts." (no "s" for exactly one) from the reply's `sent`.
  static std::string letter_sent_text(const engine::Json& reply);
  // The forms of the tab shown (null when another tab shows).
  struct GiftForm {
    engine::DropDown* player = nullptr;
    engine::DropDown* choice = nullptr;  // the item or the gem tier; null on the gold card
    AdminNumberField* amount = nullptr;
    engine::Button* give = nullptr;
    engine::Label* line = nullptr;
    bool busy = false;
  };
  std::array<GiftForm, 3> _gift_forms{};  // item, gold, gems
  struct LetterFields {
    engine::DropDown* to = nullptr;
    engine::TextField* sender = nullptr;
    engine::TextField* subject = nullptr;
    engine::TextBox* body = nullptr;
    AdminNumberField* gold = nullptr;
    std::array<engine::DropDown*, MAIL_ITEM_ROWS> items{};
    std::array<AdminNumberField*, MAIL_ITEM_ROWS> qtys{};
    engine::Button* send = nullptr;
    engine::Label* line = nullptr;
    bool busy = false;
  } _letter;
  void _give(int form);
  void _send_letter();
  engine::Task<void> _give_task(std::uint64_t gen, int form, std::string path, engine::Json body, std::string done);
  engine::Task<void> _letter_task(std::uint64_t gen, engine::Json body);

  // ======== Chest and Schedule ========
  struct Recurrence {
    std::string_view key, label;
  };
  static constexpr std::array<Recurrence, 12> RECURRENCE{{{"", "None (one-time)"},
                                                          {"daily", "Daily"},
                                                          {"weekly", "Weekly (same day)"},
                                                          {"weekend", "Every Weekend"},
                                                          {"weekday", "Every Weekday"},
                                                          {"monday", "Every Monday"},
                                                          {"tuesday", "Every Tuesday"},
                                                          {"wednesday", "Every Wednesday"},
                                                          {"thursday", "Every Thursday"},
                                                          {"friday", "Every Friday"},
                                                          {"saturday", "Every Saturday"},
                                                          {"sunday", "Every Sunday"}}};
  // The past events shown, in the server's order.
  static constexpr std::size_t PAST_SHOWN = 10;
  enum class EventGroup { active = 0, upcoming = 1, past = 2 };
  static constexpr std::array<const char*, 3> GROUP_TITLES{"Active now", "Upcoming", "Past"};
  // The device's local time "YYYY-MM-DD HH:MM"; now, or `ahead_s` seconds from now.
  static std::string local_time_text(const std::tm& t);
  static std::string local_time_now(std::int64_t ahead_s = 0);
  // The device's time zone as the form names it ("CET", "UTC+01:00").
  static std::string local_zone_name();
  // The event's time under `key` as compared: a "T" after the date reads as a blank, the first
  // 16 characters count, a missing time is empty.
  static std::string comparable_time(const engine::Json& event, std::string_view key);
  static EventGroup event_group(const engine::Json& event, std::string_view now);
  // The events by group, the past ones cut to the first PAST_SHOWN.
  static std::array<std::vector<engine::Json>, 3> event_groups(const engine::Json& events, std::string_view now);
  // The type's label with its setting: " ×2.5" for a multiplier, " −25%" for a discount.
  static std::string event_type_text(const engine::Json& event);
  // A typed time as sent: without surrounding blanks, every blank a "T".
  static std::string wire_time(const std::string& typed);
  struct EventForm {
    std::string event_type, title, description, start_time, end_time, recurrence;
    double multiplier = 2;
    double discount_pct = 25;
  };
  // The body of POST /api/admin/events: only the setting the type carries, recurrence null for
  // one-time.
  static engine::Json event_body(const EventForm& form);
  struct EventFields {
    engine::DropDown* type = nullptr;
    engine::TextField* title = nullptr;
    engine::TextField* description = nullptr;
    engine::TextField* start = nullptr;
    engine::TextField* end = nullptr;
    engine::DropDown* recurrence = nullptr;
    AdminNumberField* multiplier = nullptr;
    AdminNumberField* discount = nullptr;
    engine::Button* create = nullptr;
    engine::Label* line = nullptr;
    bool busy = false;
  } _event;
  struct ChestFields {
    engine::Button* reset = nullptr;
    engine::Label* line = nullptr;
    bool busy = false;
  } _chest;
  void _create_event();
  void _event_action(std::int64_t id, std::string_view what);
  engine::Task<void> _chest_reset_task(std::uint64_t gen);
  engine::Task<void> _chest_clear_task(std::uint64_t gen);
  engine::Task<void> _event_create_task(std::uint64_t gen, engine::Json body);
  engine::Task<void> _event_task(std::uint64_t gen, std::string method, std::string path, engine::Json body);

  // ======== Changes and Items ========
  // Which view of the Items tab shows: 0 Items, 1 Shops, 2 Drop pools; kept while the window lives.
  int _items_sub = 0;
  // The item catalogue of the last load of the Items tab.
  std::vector<admin::CatalogueItem> _all_items;
  static constexpr std::size_t ITEMS_SHOWN_MAX = 150;
  // Whether "Post" refuses the texts (either empty without its surrounding blanks); `why` takes the text.
  static bool _post_refusal(const std::string& title, const std::string& notes, std::string* why);
  engine::Task<void> _post_changelog(std::uint64_t gen, engine::Json body, engine::Button* post, engine::Label* line);
  engine::Task<void> _delete_changelog(std::uint64_t gen, std::int64_t id);
  engine::Task<void> _reload_item_cache();
  void _catalogue_view();
  void _draw_catalogue(const std::string& search);
  void _open_item_editor(const admin::CatalogueItem* item);
  engine::Task<void> _shops_view(std::uint64_t gen);
  engine::Task<void> _pools_view(std::uint64_t gen);
  void _draw_shop();
  void _draw_pool();
  std::unique_ptr<engine::DropDown> _item_choice(const std::string& current) const;
  // Sends the working list of the town or pool `key`; once the server took it, it becomes the
  // loaded copy, so choosing that key again shows (and saves) what was saved.
  engine::Task<void> _save_entries(std::uint64_t gen, std::string prefix, std::string key, engine::Button* save,
                                   engine::Label* line);
  engine::BoxContainer* _items_list = nullptr;    // the catalogue table's place
  engine::BoxContainer* _entries_box = nullptr;   // the stock or pool table's place
  std::vector<std::string> _item_names;           // the item choices, sorted
  admin::EntryTable<admin::StockEntry> _shops;                  // as loaded (saved lists replace theirs)
  std::string _shop_key;
  std::vector<admin::StockEntry> _shop_work;
  admin::EntryTable<admin::PoolEntry> _pools;
  std::string _pool_key;
  std::vector<admin::PoolEntry> _pool_work;

  // ======== 💎 Shop ========
  static constexpr std::size_t ORDERS_SHOWN_MAX = 50;
  static std::string _delete_offer_text(const std::string& name);
  void _open_offer_editor(const admin::PremiumItem* offer);
  engine::Task<void> _test_delivery(std::int64_t id, engine::Weak<engine::Button> button);
  engine::Task<void> _delete_offer(std::uint64_t gen, std::int64_t id);
  std::vector<admin::PremiumItem> _offers;  // of the shown tab

 private:
  void _show(int index);
};

}  // namespace nadrel
