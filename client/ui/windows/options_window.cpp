#include "client/ui/windows/options_window.h"

#include "client/game.h"
#include "client/keys.h"
#include "client/main_shell.h"
#include "client/net/api.h"
#include "client/net/socketio.h"
#include "client/pad.h"
#include "client/party.h"
#include "client/settings.h"
#include "client/ui/chat_dock.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/window_parts.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"

#include "engine/core/task.h"
#include "engine/text/font.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/slider.h"

#include <fmt/format.h>

#include <cmath>

namespace nadrel {

using engine::Json;
using engine::Weak;

namespace {

constexpr int SCANCODE_BACKSPACE = 42;

void toast(const std::string& text) {
  if (UI* ui = UI::inst(); ui && !text.empty()) ui->toast(text);
}

std::unique_ptr<engine::Button> fixed_button(const std::string& text, std::function<void()> cb, float w = 110,
                                             float h = 32, ButtonLook look = ButtonLook::plain) {
  auto b = Style::button(text, std::move(cb), look);
  b->set_custom_minimum_size({w, h});
  b->set_focus_mode(engine::FocusMode::none);
  b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  return b;
}

// The family name a packaged font reports, else the name it is known by.
std::string family_or(const engine::Font& f, const char* fallback) {
  std::string name = f.family();
  return name.empty() ? std::string(fallback) : name;
}

WorldScreen* world_screen() {
  UI* ui = UI::inst();
  return ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
}

Main* main_shell() {
  UI* ui = UI::inst();
  return ui ? dynamic_cast<Main*>(ui->main.get()) : nullptr;
}

// Where waits that must finish after the window has gone run.
const engine::Object* lasting_owner(const engine::Object* fallback) {
  if (Game* g = Game::inst()) return g;
  if (UI* ui = UI::inst()) return ui;
  return fallback;
}

struct SwitchRow {
  const char* key;
  const char* label;
  const char* hint;
};

constexpr std::array<SwitchRow, 16> GENERAL_SWITCHES = {{
    {"hide_world_chat", "Hide world chat", ""},
    {"show_online", "Show online players", "The list of players online, beside the chat"},
    {"hide_my_title", "Hide my title", "Other players won't see your title"},
    {"hide_my_guild", "Hide my guild", "Other players won't see your guild name"},
    {"hide_titles", "Hide other players' titles", "On nameplates and in chat, on this screen"},
    {"hide_guilds", "Hide other players' guilds", "On nameplates and in chat, on this screen"},
    {"fullscreen", "Open in fullscreen",
     "Off = the game opens in a window. Switches now too (also F11 or the ⛶ button)"},
    {"smooth", "Smooth edges", "Cleaner pixel art (renders sharper, then smooths) — turn off on a slow PC"},
    {"perf", "Performance mode",
     "Draws the world at its pixel-art size and enlarges it — much faster on phones and slow PCs"},
    {"glow", "Glow lighting", "Glowing fires, lanterns, portals and spells; firelit characters"},
    {"relief", "Relief lighting",
     "The sun lights buildings, trees, rocks and the ground from the side as it moves through the day"},
    {"fold_quests", "Collapse quest tracker",
     "Folds the quests under the minimap to one bar — or click ▾ on the tracker"},
    {"feed_popups", "Kill & loot pop-ups", "Always kept in the Activity tab"},
    {"show_fps", "Show FPS", "A frame-rate counter in the top-left corner"},
    {"block_party", "Block party invites", ""},
    {"block_duel", "Decline duel challenges", "Turned down automatically"},
}};

}  // namespace

OptionsWindow::OptionsWindow() { set_name("OptionsWindow"); }

OptionsWindow::~OptionsWindow() = default;

int OptionsWindow::tab_count(bool can_admin) { return can_admin ? 5 : 4; }

int OptionsWindow::start_tab(const Json& stored, bool can_admin) {
  int tab = 0;
  if (stored.is_number_integer()) {
    const auto v = stored.get<std::int64_t>();
    tab = v < 0 ? 0 : v > 4 ? 4 : int(v);
  } else if (stored.is_number_float()) {
    const double v = stored.get<double>();
    tab = !std::isfinite(v) || v < 0 ? 0 : v > 4 ? 4 : int(v);
  }
  return std::min(tab, tab_count(can_admin) - 1);
}

bool OptionsWindow::succeeded(const RequestResult& r) {
  return r.ok && r.json.is_object() && engine::jstr(r.json, "error").empty();
}

std::string OptionsWindow::error_text(const RequestResult& r, std::string_view fallback) {
  std::string e = engine::jstr(r.json, "error");
  return e.empty() ? std::string(fallback) : e;
}

std::array<std::pair<std::string, std::string>, 3> OptionsWindow::chat_fonts() {
  return {{{family_or(Style::ui_font(), "Inter") + " — Clean (default)", "ui"},
           {family_or(Style::display_font(), "Inter Display") + " — Display", "display"},
           {family_or(Style::mono_font(), "JetBrains Mono") + " — Code", "mono"}}};
}

OptionsWindow* OptionsWindow::setup() {
  build("Options", WIDTH_PX, HEIGHT_PX, BodyScroll::yes);
  if (body) body->set_separation(ROW_GAP_PX);
  Game* game = Game::inst();
  const bool admin = game && game->can_admin;
  std::vector<std::string> names;
  for (int i = 0; i < tab_count(admin); ++i) names.emplace_back(TABS[size_t(i)]);
  Settings* s = Settings::inst();
  const int start = start_tab(s ? s->get_value("opt_tab") : Json(), admin);
  set_tabs(
      std::move(names), [this](int tab) { _show(tab); }, start);
  return this;
}

void OptionsWindow::_enter_tree() {
  GameWindow::_enter_tree();
  UI* ui = UI::inst();
  engine::Input* input = ui ? ui->input() : nullptr;
  if (!input) input = Keys::input();
  if (input && !_hook) {
    Weak<OptionsWindow> self(this);
    _hook = input->add_pre_hook([self](const engine::InputEvent& e) {
      OptionsWindow* w = self.get();
      return w ? w->_capture(e) : engine::Consumed::no;
    });
    _hooked = input;
  }
}

void OptionsWindow::_exit_tree() {
  if (_hooked && _hook) _hooked->remove_handler(_hook);
  _hook = 0;
  _hooked = nullptr;
  _rebind.clear();
  _end_pad_wait();
  GameWindow::_exit_tree();
}

void OptionsWindow::_end_pad_wait() {
  if (_pad_rebind.empty()) return;
  _pad_rebind.clear();
  Pad::cancel_capture();
}

void OptionsWindow::_rebuild(int tab) {
  if (is_closing() || current_tab() != tab) return;
  // A rebuild in place keeps the player where they were in the list.
  const float at = scroll ? scroll->scroll() : 0.0f;
  show_tab(tab);
  if (scroll && at > 0) {
    Weak<OptionsWindow> self(this);
    auto restore = [](Weak<OptionsWindow> self, float at) -> engine::Task<void> {
      co_await engine::next_frame();
      if (OptionsWindow* w = self.get(); w && w->scroll) w->scroll->set_scroll(at);
    };
    engine::spawn(this, restore(self, at));
  }
}

void OptionsWindow::_show(int tab) {
  if (Settings* s = Settings::inst()) s->set_value("opt_tab", tab);
  clear_foot();
  _reset_button = nullptr;
  _twofa_button = nullptr;
  _admin_button = nullptr;
  _admin_panel_button = nullptr;
  switch (tab) {
    case GENERAL:
      _general();
      break;
    case SOUND:
      _sound();
      break;
    case CONTROLS:
      _controls();
      break;
    case ACCOUNT:
      _account();
      break;
    case ADMIN:
      _admin();
      break;
    default:
      break;
  }
}

// --- row builders ---

std::unique_ptr<engine::Control> OptionsWindow::_row(const std::string& label, const std::string& hint,
                                                     std::unique_ptr<engine::Control> control) {
  auto row = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "row");
  row->set_separation(12);
  auto* left = row->make_child<engine::BoxContainer>(engine::Orientation::vertical, "text");
  left->set_separation(2);
  left->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  left->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  left->add_child(Style::label(label, 14, Style::TEXT_BRIGHT));
  if (!hint.empty()) parts::add_label(left, hint, 11, Style::DIM, true);
  if (control) {
    control->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    row->add_child(std::move(control));
  }
  return row;
}

std::unique_ptr<engine::Control> OptionsWindow::_toggle(const std::string& key, const std::string& label,
                                                        const std::string& hint,
                                                        std::function<void(bool)> on_change,
                                                        engine::CheckBox** out) {
  auto sw = std::make_unique<engine::CheckBox>("", engine::CheckLook::toggle_switch, "switch_" + key);
  sw->set_focus_mode(engine::FocusMode::none);
  Settings* s = Settings::inst();
  sw->set_checked(s && s->get_bool(key));
  engine::CheckBox* raw = sw.get();
  // `pressed` comes from the player only: putting the switch back from code does not write again.
  raw->pressed.connect(raw, [raw, key, on_change] {
    const bool on = raw->is_checked();
    if (Settings* st = Settings::inst()) st->set_value(key, on);
    if (on_change) on_change(on);
  });
  if (out) *out = raw;
  return _row(label, hint, std::move(sw));
}

std::unique_ptr<engine::Control> OptionsWindow::_slider(const std::string& key, const std::string& label,
                                                        const std::string& hint, int lo, int hi,
                                                        const std::string& suffix, bool live,
                                                        engine::Slider** out) {
  auto box = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "slider_box");
  box->set_separation(8);
  auto* sl = box->make_child<engine::Slider>(engine::Orientation::horizontal, "slider_" + key);
  sl->set_custom_minimum_size({180, 20});
  sl->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  sl->set_range(lo, hi, hi <= 100 ? 1.0 : 5.0);
  Settings* s = Settings::inst();
  sl->set_value(double(s ? s->get_int(key) : lo));
  auto* value = static_cast<engine::Label*>(box->add_child(Style::label("", 12, Style::DIM)));
  value->set_name("value");
  value->set_custom_minimum_size({44, 0});
  value->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  const auto show = [value, suffix](double v) {
    value->set_text(fmt::format("{}{}", std::lround(v), suffix));
  };
  show(sl->value());
  const auto write = [key](double v) {
    if (Settings* st = Settings::inst()) st->set_value(key, Json(std::int64_t(std::lround(v))));
  };
  sl->value_changed.connect(sl, [sl, show, write, live](double v) {
    show(v);
    if (live || !sl->is_dragging()) write(v);
  });
  if (!live) {
    sl->drag_ended.connect(sl, [sl, key, write](bool) {
      Settings* st = Settings::inst();
      if (!st) return;
      const std::int64_t v = std::lround(sl->value());
      if (st->get_int(key) != v) write(double(v));
    });
  }
  if (out) *out = sl;
  return _row(label, hint, std::move(box));
}

// --- General ---

void OptionsWindow::_theme_row() {
  body->add_child(section("Theme"));
  auto* row = body->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "themes");
  row->set_separation(10);
  const std::string_view current = Style::current_theme();
  for (const ThemeRow& t : Style::THEMES) {
    const bool in_use = t.key == current;
    const std::string key(t.key);
    Weak<OptionsWindow> self(this);
    auto* b = row->make_child<engine::Button>(std::string(t.name));
    b->set_name("theme_" + key);
    b->set_custom_minimum_size({76, 46});
    b->set_focus_mode(engine::FocusMode::none);
    b->set_font_size(11);
    const auto frame = [](engine::Color fill, engine::Color border, float w) {
      return Style::box(fill, border, 8, w, 4);
    };
    b->set_frame_override("normal", frame(t.PANEL_2, t.ACCENT, in_use ? 3.0f : 1.0f));
    b->set_frame_override("pressed", frame(t.PANEL_3, t.ACCENT_LIGHT, in_use ? 3.0f : 2.0f));
    b->set_frame_override("hover", frame(t.PANEL_3, t.ACCENT_LIGHT, 2.0f));
    b->set_frame_override("focus", engine::FrameBox::none());
    for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"})
      b->set_color_override(c, t.ACCENT_LIGHT);
    b->pressed.connect(b, [self, key] {
      if (key == Style::current_theme()) return;
      if (Settings* s = Settings::inst()) s->set_value("theme", key);
      if (Main* m = main_shell()) {
        m->apply_theme();
      } else if (OptionsWindow* w = self.get()) {
        // Without a shell there is no page to rebuild; the window goes all the same.
        Style::apply_theme(key);
        w->close();
      }
    });
  }
}

void OptionsWindow::_general() {
  _theme_row();
  body->add_child(_slider("ui_scale", "Interface size",
                          "Hotbar, party frames, minimap, quests and every window", 70, 150, "%", false));
  body->add_child(_toggle("ui_auto", "Scale with window",
                          "A bigger window (or fullscreen) makes the interface and chat bigger too"));
  {
    auto dd = std::make_unique<engine::DropDown>("chat_font");
    dd->set_focus_mode(engine::FocusMode::none);
    for (const auto& [text, value] : chat_fonts()) dd->add_item(text, value);
    Settings* s = Settings::inst();
    if (!s || !dd->select_key(s->get_string("chat_font"))) dd->select(-1);
    engine::DropDown* raw = dd.get();
    raw->item_selected.connect(raw, [raw](int i) {
      if (Settings* st = Settings::inst()) st->set_value("chat_font", raw->item_key(i));
    });
    body->add_child(_row("Chat font", "", std::move(dd)));
  }
  body->add_child(_slider("chat_opacity", "Window opacity",
                          "The chat and every window and dialog (text stays solid)", 30, 100, "%", true));
  {
    auto b = fixed_button("Reset", [this] { _reset_ui(); });
    _reset_button = b.get();
    body->add_child(_row("Reset interface",
                         "Interface size, window opacity, the chat panel and the minimap zoom back to normal",
                         std::move(b)));
  }
  const bool mobile = Settings::is_mobile();
  for (const SwitchRow& r : GENERAL_SWITCHES) {
    const std::string key = r.key;
    std::function<void(bool)> change;
    if (key == "fullscreen") {
      if (mobile) continue;
      change = [](bool on) {
        Main* m = main_shell();
        if (m && m->fullscreen_now() != on) m->do_action("fullscreen");
      };
    } else if (key == "hide_my_title" || key == "hide_my_guild") {
      Weak<OptionsWindow> self(this);
      change = [self, key](bool on) {
        if (OptionsWindow* w = self.get()) w->_send_tags(key, on);
      };
    } else if (key == "block_party") {
      change = [](bool on) {
        if (Party* p = Party::inst()) p->blocked_invites = on;
      };
    }
    body->add_child(_toggle(key, r.label, r.hint, std::move(change)));
  }
  engine::spawn(this, _load_tags());
}

void OptionsWindow::_reset_ui() {
  UI* ui = UI::inst();
  if (!ui) return;
  Weak<OptionsWindow> self(this);
  ui->confirm(
      RESET_ASK_TEXT,
      [self] {
        if (Settings* s = Settings::inst()) s->reset_ui();
        UI* u = UI::inst();
        if (auto* dock = u ? dynamic_cast<ChatDock*>(u->chat.get()) : nullptr) dock->reset_layout();
        if (WorldScreen* w = world_screen(); w && w->hud && w->hud->minimap) w->hud->minimap->reset_zoom();
        toast(RESET_DONE_TEXT);
        if (OptionsWindow* win = self.get()) win->_rebuild(GENERAL);
      },
      "Reset", Danger::no, {}, "", this);
}

engine::CheckBox* OptionsWindow::tag_switch(std::string_view key) const {
  return body ? dynamic_cast<engine::CheckBox*>(body->find_child("switch_" + std::string(key))) : nullptr;
}

void OptionsWindow::_send_tags(const std::string& key, bool now) {
  ++_tag_edits;
  Settings* s = Settings::inst();
  Api* api = Api::inst();
  if (!s || !api) return;
  Json body_json{{"hide_title", s->get_bool("hide_my_title")}, {"hide_guild", s->get_bool("hide_my_guild")}};
  Weak<OptionsWindow> self(this);
  auto send = [](Weak<OptionsWindow> self, std::string key, bool now, Json payload) -> engine::Task<void> {
    Api* a = Api::inst();
    if (!a) co_return;
    RequestResult r = co_await a->post_json("/api/account/name-tags", std::move(payload));
    if (succeeded(r)) co_return;
    // The server kept the old tag: the setting and the switch say so again, unless the player
    // has meanwhile flipped it back themselves.
    Settings* st = Settings::inst();
    if (st && st->get_bool(key) == now) st->set_value(key, !now);
    if (OptionsWindow* w = self.get(); w && !w->is_closing()) {
      if (engine::CheckBox* sw = w->tag_switch(key); sw && sw->is_checked() == now) sw->set_checked(!now);
    }
    toast(TAGS_FAILED_TEXT);
  };
  engine::spawn(lasting_owner(this), send(self, key, now, std::move(body_json)));
}

engine::Task<void> OptionsWindow::_load_tags() {
  Api* api = Api::inst();
  if (!api) co_return;
  const int edits = _tag_edits;
  Weak<OptionsWindow> self(this);
  RequestResult r = co_await api->get_json("/api/account/name-tags");
  OptionsWindow* w = self.get();
  if (!w || w->is_closing() || !r.json.is_object()) co_return;
  // A toggle made while the load was on its way is newer than what the server said then.
  if (w->_tag_edits != edits) co_return;
  Settings* s = Settings::inst();
  if (!s) co_return;
  const bool title = engine::jbool(r.json, "hide_title");
  const bool guild = engine::jbool(r.json, "hide_guild");
  if (s->get_bool("hide_my_title") != title) s->set_value("hide_my_title", title);
  if (s->get_bool("hide_my_guild") != guild) s->set_value("hide_my_guild", guild);
}

// --- Sound ---

void OptionsWindow::_sound() {
  body->add_child(_toggle("mute_all", "Mute all sounds"));
  body->add_child(section("Music"));
  body->add_child(_toggle("mute_music", "Mute music", "The title theme and the world music"));
  body->add_child(_slider("music_volume", "Volume", "", 0, 100));
  body->add_child(section("Sound effects"));
  body->add_child(_slider("sfx_volume", "Volume", "Attacks, spells, hits, doors", 0, 100));
  body->add_child(section("Ambient sounds"));
  body->add_child(_toggle("mute_ambient", "Mute ambient sounds", "Birdsong, footsteps, water, wind"));
  body->add_child(_slider("ambient_volume", "Volume", "", 0, 100));
  body->add_child(section("NPC voices"));
  body->add_child(
      _toggle("mute_voice", "Turn off NPC voices", "Elder Daro reading the prologue to a new hero"));
  body->add_child(_slider("voice_volume", "Volume", "", 0, 100));
}

// --- Controls ---

void OptionsWindow::_controls() {
  Settings* s = Settings::inst();
  body->add_child(section("Control style"));
  const std::string scheme = s ? s->get_string("control_scheme") : "classic";
  {
    auto dd = std::make_unique<engine::DropDown>("control_scheme");
    dd->set_focus_mode(engine::FocusMode::none);
    dd->add_item("Classic — WASD to move, mouse buttons attack", "classic");
    dd->add_item("Click to move — click to walk & attack, 1–5 skills", "click");
    if (!dd->select_key(scheme)) dd->select(0);
    engine::DropDown* raw = dd.get();
    Weak<OptionsWindow> self(this);
    raw->item_selected.connect(raw, [raw, self](int i) {
      const std::string value = raw->item_key(i);
      if (Settings* st = Settings::inst()) st->set_value("control_scheme", value);
      if (WorldScreen* w = world_screen()) w->clear_click_goal();
      if (OptionsWindow* win = self.get()) win->_rebuild(CONTROLS);
    });
    body->add_child(_row("Control style", "", std::move(dd)));
  }
  parts::add_label(
      body,
      scheme == "click"
          ? "Click to move: left click walks there (hold to keep walking toward the cursor), clicking a "
            "monster walks up "
            "and attacks it, keys 1–5 cast your skills, Q / R drink potions. WASD still works too."
          : "Classic: WASD moves, left and right click fire the actions on your hotbar (click a slot to "
            "change it), Q / R "
            "drink potions.",
      12, Style::DIM, true);

  std::string_view group;
  for (const KeyAction& a : Keys::ACTIONS) {
    if (a.group != group) {
      group = a.group;
      body->add_child(section(std::string(group)));
    }
    const std::string id(a.id);
    const std::string text = _rebind == id ? WAIT_KEY_TEXT : Keys::key_label(Keys::key(id));
    auto b = fixed_button(text, [this, id] { _wait_key(id); });
    b->set_name("key_" + id);
    body->add_child(_row(std::string(a.label), "", std::move(b)));
  }
  parts::add_label(
      body,
      "Arrow keys always move · Enter opens chat · Esc closes windows. Click a key, then press the "
      "new one (Esc cancels, Backspace clears).",
      11, Style::DIM, true);

  body->add_child(section("Controller"));
  std::vector<std::string> names = Pad::device_names();
  if (!names.empty()) {
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
    parts::add_label(body, "Connected: " + joined, 12, Style::SUCCESS, true);
  } else {
    parts::add_label(
        body, "No controller connected — plug one in (or pair it over Bluetooth) and it works right away.",
        12, Style::DIM, true);
  }
  parts::add_label(
      body,
      "Left stick moves, the right stick aims (else you aim at the nearest monster), the free-cursor "
      "button lets you click the hotbar, top bar and minimap. With a window open, " +
          Pad::menu_help() + ".",
      12, Style::DIM, true);
  group = {};
  for (const PadAction& a : Pad::ACTIONS) {
    if (a.group != group) {
      group = a.group;
      body->add_child(section("Controller · " + std::string(group)));
    }
    const std::string id(a.id);
    auto pair = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "pad_buttons");
    pair->set_separation(6);
    auto b = fixed_button(_pad_rebind == id ? WAIT_PAD_TEXT : Pad::label(id), [this, id] { _wait_pad(id); });
    b->set_name("pad_" + id);
    pair->add_child(std::move(b));
    Weak<OptionsWindow> self(this);
    auto x = Style::button("✕", [self, id] {
      Pad::set_code(id, Pad::NONE);
      if (OptionsWindow* w = self.get()) w->_rebuild(CONTROLS);
    });
    x->set_flat(true);
    x->set_focus_mode(engine::FocusMode::none);
    x->set_tooltip_text("Unbind");
    x->set_name("unbind_" + id);
    pair->add_child(std::move(x));
    body->add_child(_row(std::string(a.label), "", std::move(pair)));
  }
  parts::add_label(body,
                   "Click an action, then press the controller button (Esc cancels). A button another action "
                   "used moves over.",
                   11, Style::DIM, true);

  Weak<OptionsWindow> self(this);
  add_foot_button("Reset to defaults", [self] {
    Keys::reset();
    Pad::reset();
    if (OptionsWindow* w = self.get()) w->_rebuild(CONTROLS);
  });
}

engine::Button* OptionsWindow::key_button(std::string_view id) const {
  return body ? dynamic_cast<engine::Button*>(body->find_child("key_" + std::string(id))) : nullptr;
}

engine::Button* OptionsWindow::pad_button(std::string_view id) const {
  return body ? dynamic_cast<engine::Button*>(body->find_child("pad_" + std::string(id))) : nullptr;
}

void OptionsWindow::_wait_key(const std::string& id) {
  _rebind = id;
  _rebuild(CONTROLS);
}

void OptionsWindow::_wait_pad(const std::string& id) {
  _pad_rebind = id;
  Weak<OptionsWindow> self(this);
  Pad::set_capture([self, id](int code) {
    OptionsWindow* w = self.get();
    if (!w || w->is_closing() || w->_pad_rebind != id) return;
    Pad::set_code(id, code);
    w->_pad_rebind.clear();
    w->_rebuild(CONTROLS);
  });
  _rebuild(CONTROLS);
}

engine::Consumed OptionsWindow::_capture(const engine::InputEvent& e) {
  const bool key_press = e.type == engine::InputEventType::key && e.pressed;
  if (is_closing()) return engine::Consumed::no;
  if (!_pad_rebind.empty() && key_press && Keys::event_code(e) == Keys::KEY_ESCAPE) {
    _end_pad_wait();
    _rebuild(CONTROLS);
    return engine::Consumed::yes;
  }
  if (_rebind.empty() || !key_press || e.repeat) return engine::Consumed::no;
  const int code = Keys::event_code(e);
  const std::string id = _rebind;
  if (code == Keys::KEY_ESCAPE) {
    // cancelled: the binding stays
  } else if (code == SCANCODE_BACKSPACE) {
    Keys::set_key(id, Keys::NONE);
  } else if (Keys::is_reserved(code)) {
    toast(RESERVED_TEXT);
    return engine::Consumed::yes;
  } else if (code != 0) {
    Keys::set_key(id, code);
  }
  _rebind.clear();
  _rebuild(CONTROLS);
  return engine::Consumed::yes;
}

// --- Admin ---

void OptionsWindow::_admin() {
  Game* game = Game::inst();
  if (!game || !game->can_admin) return;
  const bool on = game->is_admin;
  {
    auto b = fixed_button(on ? "Turn off" : "Turn on", [this] { _admin_mode(); });
    _admin_button = b.get();
    body->add_child(
        _row(fmt::format("Admin mode: {}", on ? "On" : "Off"),
             on ? "Play as a regular player (hides admin tools, account names and your admin badge)"
                : "Turn your admin tools back on",
             std::move(b)));
  }
  {
    Weak<OptionsWindow> self(this);
    auto b = fixed_button(
        "Open admin panel",
        [self] {
          OptionsWindow* w = self.get();
          if (!w) return;
          w->close();
          if (UI* ui = UI::inst()) ui->action("admin");
        },
        150, 32, ButtonLook::primary);
    b->set_disabled(!on);
    _admin_panel_button = b.get();
    body->add_child(_row("Admin panel",
                         on ? "Players, bans, gifts, events, items, patch notes, server settings"
                            : "Turn admin mode on to use it",
                         std::move(b)));
  }
}

void OptionsWindow::_admin_mode() {
  Game* game = Game::inst();
  if (!game || !Api::inst()) return;
  const bool want = !game->is_admin;
  Weak<OptionsWindow> self(this);
  auto run = [](Weak<OptionsWindow> self, bool want) -> engine::Task<void> {
    Api* api = Api::inst();
    if (!api) co_return;
    Json payload = Json::object();
    payload["on"] = want;
    RequestResult r = co_await api->post_json("/api/account/admin-mode", std::move(payload));
    Game* g = Game::inst();
    if (!g || !succeeded(r)) co_return;
    g->is_admin = want;
    toast(fmt::format(fmt::runtime(ADMIN_TOAST), want ? "on" : "off"));
    if (g->socket) g->socket->close(ADMIN_CLOSE_REASON);
    if (OptionsWindow* w = self.get()) w->_rebuild(ADMIN);
  };
  engine::spawn(lasting_owner(this), run(self, want));
}

}  // namespace nadrel
