#pragma once
// TopBar is the row across the top of the page: the brand on the left, a pill of action buttons in
// the middle and the full-screen button on the right. It never acts on a press itself: every
// button, and every entry of its "Menu" drop-down, emits `action` with an id that the main shell
// routes (shell actions such as "logout" or "fullscreen", windows for everything else). It shows
// the unread-mail count, enables buttons by play state, and fits any width by hiding the brand
// text, then the button labels, then moving buttons one by one into the Menu.
//
// Lifetime: built once per page build by the main shell, which owns it through its holder. The
// drop-down lives on UI's window root from a press of "Menu" to the next press, an entry press, an
// outside press or the bar's own end, whichever comes first. Main thread only.
#include "client/ui/ui.h"

#include "engine/core/object.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/render/color.h"
#include "engine/ui/box_container.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class Control;
class Label;
class PanelContainer;
class Separator;
class TextureRect;
}  // namespace engine

namespace nadrel {

enum class Playing { no, yes };

class TopBar : public engine::BoxContainer {
 public:
  struct ButtonDef {
    std::string_view id;
    std::string_view label;
    std::string_view icon;
    std::string_view tooltip;
  };
  // The pill's buttons in order; the separator stands before "leaderboard".
  static constexpr std::array<ButtonDef, 11> BUTTONS{{
      {"map", "World Map", "map", "World Map"},
      {"quests", "Quests", "quests", "Quests (J)"},
      {"party", "Inventory", "party", "Inventory (P)"},
      {"achievements", "Achievements", "achievements", "Achievements"},
      {"guild", "Guild", "guild", "Guild (G)"},
      {"friends", "Friends", "friends", "Friends — and who may help on your homestead"},
      {"premium-shop", "Shop", "premium-shop", "Shop"},
      {"mail", "Mail", "mail", "Mailbox — purchases and gifts"},
      {"unstuck", "Unstuck", "unstuck", "Unstuck — return to the centre of town"},
      {"leaderboard", "Ranks", "leaderboard", "Ranks"},
      {"ab-menu", "Menu  ▾", "ab-menu", "Menu — options, switch character, log out"},
  }};
  static constexpr ButtonDef FULLSCREEN{"fullscreen", "", "fullscreen", "Fullscreen (F11)"};
  // Enabled only while a game runs.
  static constexpr std::array<std::string_view, 7> NEEDS_GAME{
      "map", "party", "achievements", "guild", "friends", "premium-shop", "mail"};
  // Enabled only while the hero is in the world.
  static constexpr std::array<std::string_view, 2> NEEDS_WORLD{"quests", "unstuck"};
  // The order in which buttons move into the Menu when room runs short.
  static constexpr std::array<std::string_view, 10> OVERFLOW{
      "leaderboard",  "unstuck", "friends", "achievements", "guild",
      "premium-shop", "mail",    "map",     "quests",       "party"};
  // Brand text shown; labels shown; then one more id of OVERFLOW in the Menu per step.
  static constexpr int FIT_STEPS = 3 + int(OVERFLOW.size());

  static constexpr float GAP_PX = 12;
  static constexpr float BRAND_GAP_PX = 8;
  static constexpr float BRAND_MIN_W_PX = 230;
  static constexpr float BRAND_ICON_PX = 26;
  static constexpr float PILL_GAP_PX = 2;
  static constexpr float PILL_SIDE_PX = 10;
  static constexpr float SEPARATOR_W_PX = 10;
  static constexpr int ICON_PX = 17;
  static constexpr float BUTTON_FONT_PX = 14;
  // Room kept free at the end of the row when fitting.
  static constexpr float FIT_SLACK_PX = 4;
  static constexpr float MENU_ENTRY_W_PX = 210;
  static constexpr float MENU_ENTRY_H_PX = 34;
  static constexpr int MENU_ICON_PX = 16;
  static constexpr float MENU_DROP_PX = 6;

  static constexpr engine::Color PILL_BG{0.06f, 0.08f, 0.13f, 0.85f};
  static constexpr std::string_view BUTTON_TEXT = "#d8d0bf";
  static constexpr std::string_view BUTTON_TEXT_DISABLED = "#5a5e6b";
  static constexpr std::string_view MENU_BG = "#0e1321";
  static constexpr std::string_view LOGOUT_TEXT = "#ff8a7a";
  static constexpr const char* FAVICON_FILE = "data/favicon.png";

  TopBar();
  ~TopBar() override;

  // A press of a pill button, the full-screen button or a Menu entry; "ab-menu" never emits.
  engine::Signal<const std::string&> action;

  // Lays the bar out for `width` in its own units (the holder's width over the bar's scale).
  void fit(float width);
  // The shell's fitting in one call: the bar, drawn at the interface factor `k` from the top-left
  // of its holder (its parent control), is fitted to the holder's width / k and sized to it, and
  // the holder's minimum height becomes the bar's height at that scale.
  void fit_in_holder(float k);
  // Buttons of NEEDS_GAME work only while playing, those of NEEDS_WORLD only in the world.
  void set_playing(Playing playing, InWorld in_world);
  // The unread-mail badge; the bar follows Game::mail_changed on its own while a Game exists.
  void set_mail_count(int unread);
  // What a press of "ab-menu" does: opens the drop-down, or closes it when it is open.
  void toggle_menu();
  void close_menu();

  // --- for the shell and for tests ---
  // The button under an id of BUTTONS or "fullscreen"; null for another id.
  engine::Button* button(std::string_view id) const;
  // The label a button shows while labels are on ("Mail (3)" with three unread letters).
  std::string full_label(std::string_view id) const;
  // The ids now in the Menu, a prefix of OVERFLOW.
  const std::vector<std::string>& menu_ids() const { return _in_menu; }
  bool labels_shown() const { return _labels; }
  bool brand_text_shown() const;
  // The step the last fit stopped at (0: everything shown).
  int fit_step() const { return _step; }
  float last_width() const { return _last_width; }
  // The row's width as fitting counts it, for the state applied now.
  float measure() const;
  // The open drop-down, or null.
  engine::Control* menu_popup() const;
  engine::Control* separator() const;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  struct Entry {
    std::string id;
    std::string full;
    engine::Button* button = nullptr;
  };

  void _build();
  engine::Button* _add_button(engine::Control* parent, const ButtonDef& def);
  void _apply_step(int step);
  void _apply_texts();
  void _apply_mail_look();
  void _on_mail_changed(int unread);
  void _place_menu();
  Entry* _entry(std::string_view id);
  const Entry* _entry(std::string_view id) const;
  bool _in_menu_now(std::string_view id) const;

  std::vector<Entry> _entries;  // BUTTONS in order, then "fullscreen"
  engine::BoxContainer* _brand = nullptr;
  engine::TextureRect* _brand_icon = nullptr;
  engine::Label* _brand_name = nullptr;
  engine::Label* _brand_sub = nullptr;
  engine::PanelContainer* _pill = nullptr;
  engine::BoxContainer* _pill_row = nullptr;
  engine::Separator* _separator = nullptr;
  engine::Button* _menu_button = nullptr;
  engine::Button* _fullscreen = nullptr;
  std::vector<std::string> _in_menu;
  bool _labels = true;
  int _step = 0;
  int _mail = 0;
  float _last_width = 0;
  bool _fitted = false;
  bool _dirty = false;
  bool _fitting = false;
  engine::TimerHandle _refit;
  engine::Weak<engine::Control> _popup;
  engine::Weak<engine::Node> _popup_root;
  engine::TimerHandle _place;
  engine::ScopedConnection _popup_closed;
  engine::ScopedConnection _mail_conn;
  // A press outside the drop-down closes it before the Menu button hears the same press; that
  // click must not open the drop-down again.
  bool _swallow_armed = false;
  bool _swallow_click = false;
};

}  // namespace nadrel
