#pragma once
// Settings keeps the player's options: named values with defaults, stored in section "options" of
// the settings file (SettingsFile). get_value reads the in-memory copy; set_value re-reads the file
// first (other classes write their own entries through their own handle), stores the value, saves
// and announces the key on `changed`, also when the value stayed the same. On entering the tree it
// loads the file and applies the saved colour theme (Style::apply_theme), so the look is in
// force before any screen is built.
//
// Lifetime: one instance for the run, created at start-up; inst() is the live one while it is in
// the tree, nullptr otherwise. Main thread only.
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/platform/json.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace nadrel {

class Settings : public engine::Node {
 public:
  // Every option with its default (desktop values), in the order the options window lists them.
  static const engine::Json DEFAULTS;
  // The options whose default differs on a phone or tablet.
  static const engine::Json MOBILE_DEFAULTS;
  // The keys the interface reset puts back, in this order.
  static constexpr std::array<std::string_view, 5> UI_DEFAULTS = {"ui_scale", "ui_auto", "chat_opacity",
                                                                  "show_online", "hide_world_chat"};
  static constexpr std::string_view SECTION = "options";

  // Applies a colour theme by name: Style::apply_theme unless a test put another hook in place
  // (an empty hook restores it).
  using ThemeHook = std::function<void(const std::string& theme)>;
  static void set_theme_hook(ThemeHook hook);

  // True on a phone or tablet (the platform probe), or when NADREL_MOBILE is set, whatever its value.
  static bool is_mobile();
  // Replaces the platform probe (tests stand in for a phone); an empty function restores the build's own.
  static void set_platform_probe(std::function<bool()> probe);

  Settings();
  ~Settings() override;

  static Settings* inst();

  // The stored value, else the key's default (the mobile one where it differs); null for a key that
  // has no default and is not stored. A stored value of the wrong kind (text for a number, say)
  // reads as the default.
  engine::Json get_value(std::string_view key) const;
  bool get_bool(std::string_view key) const;
  std::int64_t get_int(std::string_view key) const;
  std::string get_string(std::string_view key) const;

  void set_value(std::string_view key, engine::Json value);
  // The default this run uses for a key (null when it has none).
  engine::Json default_of(std::string_view key) const;

  // Puts back each interface key that differs from its default (one `changed` per key reset).
  void reset_ui();

  // 0 to 1 for "music", "sfx", "ambient" and "voice"; 0 for any other channel.
  double volume(std::string_view channel) const;

  engine::Signal<const std::string&> changed;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _load();

  engine::Json _options = engine::Json::object();
  bool _mobile = false;
};

}  // namespace nadrel
