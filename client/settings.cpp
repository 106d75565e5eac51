#include "client/settings.h"

#include "client/settings_file.h"
#include "client/ui/style.h"

#include "engine/core/env.h"

#include <algorithm>
#include <utility>

namespace nadrel {

namespace {

Settings* g_inst = nullptr;

Settings::ThemeHook& theme_hook() {
  static Settings::ThemeHook hook;
  return hook;
}

// Numbers count as one kind (a slider may store 80 or 80.0); booleans, texts and the rest each
// their own.
int kind_of(const engine::Json& v) {
  if (v.is_boolean()) return 1;
  if (v.is_number()) return 2;
  if (v.is_string()) return 3;
  if (v.is_null()) return 0;
  return 4;
}

}  // namespace

const engine::Json Settings::DEFAULTS = {
    {"theme", "default"},     {"ui_scale", 100},
    {"ui_auto", true},        {"chat_font", "ui"},
    {"chat_opacity", 94},     {"hide_world_chat", false},
    {"show_online", false},   {"hide_titles", false},
    {"hide_guilds", false},   {"smooth", true},
    {"perf", false},          {"glow", true},
    {"fullscreen", true},     {"relief", true},
    {"show_fps", false},      {"feed_popups", true},
    {"block_party", false},   {"block_duel", false},
    {"mute_all", false},      {"mute_music", false},
    {"music_volume", 50},     {"sfx_volume", 70},
    {"mute_ambient", false},  {"ambient_volume", 60},
    {"mute_voice", false},    {"voice_volume", 80},
    {"opt_tab", 0},           {"hide_my_title", false},
    {"hide_my_guild", false}, {"craft_only", false},
    {"fold_quests", false},   {"control_scheme", "classic"},
    // The payment provider's checkout origin: the only outside origin whose approval page opens.
    {"paypal_checkout", "https://www.paypal.com"},
};

const engine::Json Settings::MOBILE_DEFAULTS = {
    {"smooth", false},
    {"perf", true},
    {"relief", false},
    {"fold_quests", true},
};

void Settings::set_theme_hook(ThemeHook hook) { theme_hook() = std::move(hook); }

namespace {

bool built_for_phone() {
#if defined(__ANDROID__) || defined(NADREL_PLATFORM_IOS)
  return true;
#else
  return false;
#endif
}

std::function<bool()>& platform_probe() {
  static std::function<bool()> probe;
  return probe;
}

}  // namespace

void Settings::set_platform_probe(std::function<bool()> probe) { platform_probe() = std::move(probe); }

bool Settings::is_mobile() {
  const auto& probe = platform_probe();
  return (probe ? probe() : built_for_phone()) || engine::env_has("NADREL_MOBILE");
}

Settings::Settings() : engine::Node("Settings") {}

Settings::~Settings() {
  if (g_inst == this) g_inst = nullptr;
}

Settings* Settings::inst() { return g_inst; }

void Settings::_enter_tree() {
  g_inst = this;
  _mobile = is_mobile();
  _load();
  // The saved look is in force before any screen is built.
  if (auto& hook = theme_hook()) {
    hook(get_string("theme"));
  } else {
    Style::apply_theme(get_string("theme"));
  }
}

void Settings::_exit_tree() {
  if (g_inst == this) g_inst = nullptr;
}

void Settings::_load() {
  _options = SettingsFile::read_section(SECTION);
  if (!_options.is_object()) _options = engine::Json::object();
}

engine::Json Settings::default_of(std::string_view key) const {
  if (_mobile) {
    if (const engine::Json* m = engine::jfind(MOBILE_DEFAULTS, key)) return *m;
  }
  if (const engine::Json* d = engine::jfind(DEFAULTS, key)) return *d;
  return nullptr;
}

engine::Json Settings::get_value(std::string_view key) const {
  engine::Json def = default_of(key);
  const engine::Json* stored = engine::jfind(_options, key);
  if (!stored) return def;
  if (!def.is_null() && kind_of(*stored) != kind_of(def)) return def;
  return *stored;
}

bool Settings::get_bool(std::string_view key) const {
  engine::Json v = get_value(key);
  return v.is_boolean() && v.get<bool>();
}

std::int64_t Settings::get_int(std::string_view key) const {
  engine::Json holder = {{"v", get_value(key)}};
  return engine::jint(holder, "v", 0);
}

std::string Settings::get_string(std::string_view key) const {
  engine::Json v = get_value(key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

void Settings::set_value(std::string_view key, engine::Json value) {
  // The file is re-read under the same lock as the write, so entries other classes wrote since
  // start survive; a failed save is not reported, and the run keeps the new value all the same.
  engine::ConfigFile written;
  SettingsFile::set_entry(SECTION, key, std::move(value), &written);
  _options = written.get_section(SECTION);
  changed.emit(std::string(key));
}

void Settings::reset_ui() {
  for (std::string_view key : UI_DEFAULTS) {
    engine::Json def = default_of(key);
    if (get_value(key) != def) set_value(key, def);
  }
}

double Settings::volume(std::string_view channel) const {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> MUTES = {{
      {"music", "mute_music"},
      {"sfx", ""},
      {"ambient", "mute_ambient"},
      {"voice", "mute_voice"},
  }};
  auto it = std::find_if(MUTES.begin(), MUTES.end(), [&](const auto& m) { return m.first == channel; });
  if (it == MUTES.end()) return 0.0;
  if (get_bool("mute_all")) return 0.0;
  if (!it->second.empty() && get_bool(it->second)) return 0.0;
  engine::Json holder = {{"v", get_value(std::string(channel) + "_volume")}};
  return std::clamp(engine::jnum(holder, "v", 0.0) / 100.0, 0.0, 1.0);
}

}  // namespace nadrel
