#include "client/ui/chat_dock.h"

#include "client/ui/browser.h"

#include "client/game.h"
#include "client/keys.h"
#include "client/net/api.h"
#include "client/party.h"
#include "client/settings.h"
#include "client/settings_file.h"
#include "client/ui/game_window.h"
#include "client/ui/name_fold.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/fx/weather.h"
#include "client/world/hud/touch_controls.h"
#include "client/world/world_screen.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/separator.h"
#include "engine/ui/stack_container.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

#include <SDL_keycode.h>
#include <SDL_misc.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::Vec2;

const std::array<std::string_view, 39> ChatDock::EMOJIS{
    "😊", "😂", "🤣", "😍", "😎", "😭", "😅", "🤔", "😱", "🔥", "⚔️", "🛡️", "🏹",
    "🪄", "💀", "👾", "🐉", "🧙", "🗡️", "💎", "❤️", "⭐", "✨", "💥", "🩸", "🍺",
    "💰", "🗺️", "🏰", "👍", "👎", "👏", "🙏", "💪", "🤝", "🫡", "😤", "😡", "🥳"};

namespace {

constexpr std::string_view DISABLED_TEXT = "Choose a character to chat.";
constexpr std::string_view PLACEHOLDER = "say something...";
constexpr std::string_view STRIP_TEXT = "💬  Chat";
constexpr std::string_view ONLINE_TEXT = "👥 ONLINE";
constexpr float ONLINE_MIN_W = 150.0f;
constexpr Color DOCK_BG = Color::from_rgba8(4, 8, 22);

bool https_address(std::string_view url) {
  return url.substr(0, 8) == "https://" && url.size() > 8 &&
         url.find_first_of(" \t\r\n\"'<>\\") == std::string_view::npos;
}

engine::FrameBox framed(bool hover) {
  engine::FrameBox f = Style::box(hover ? Style::ACCENT.with_alpha(0.12f) : Color::transparent(),
                                  hover ? Style::ACCENT : Style::ACCENT.with_alpha(0.35f), 6, 1, 0);
  f.with_margins(8, 5, 8, 5);
  return f;
}

// A small framed button: transparent with a thin accent frame that lights under the pointer.
std::unique_ptr<engine::Button> small_framed(std::string text, std::function<void()> cb) {
  auto b = Style::button(std::move(text), std::move(cb));
  b->set_font_size(11);
  b->set_frame_override("normal", framed(false));
  b->set_frame_override("disabled", framed(false));
  b->set_frame_override("hover", framed(true));
  b->set_frame_override("pressed", framed(true));
  b->set_frame_override("focus", engine::FrameBox::none());
  b->set_color_override("font_color", Style::ACCENT_LIGHT);
  b->set_color_override("font_hover_color", Style::ACCENT_LIGHT);
  b->set_color_override("font_pressed_color", Style::ACCENT_LIGHT);
  return b;
}

std::unique_ptr<engine::Button> flat(std::string text, float size, std::function<void()> cb) {
  auto b = Style::button(std::move(text), std::move(cb));
  b->set_flat(true);
  b->set_font_size(size);
  return b;
}

// A link: a flat button in its colour that turns the light accent under the pointer.
std::unique_ptr<engine::Button> link(std::string text, Color col, std::function<void()> cb) {
  auto b = flat(std::move(text), 11, std::move(cb));
  b->set_color_override("font_color", col);
  b->set_color_override("font_hover_color", Style::ACCENT_LIGHT);
  b->set_color_override("font_pressed_color", Style::ACCENT_LIGHT);
  return b;
}

std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool whole_number(const std::string& s, long& out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::stol(s);
  return true;
}

void set_text_color(engine::Button* b, Color c) {
  b->set_color_override("font_color", c);
  b->set_color_override("font_hover_color", c);
  b->set_color_override("font_pressed_color", c);
}

}  // namespace

void ChatDock::set_url_opener(std::function<void(const std::string&)> fn) { Browser::set_opener(std::move(fn)); }

std::string ChatDock::esc(std::string_view text) { return engine::rich_escape(text); }

ChatDock::ChatDock() : engine::PanelContainer("ChatDock") {
  set_mouse_filter(engine::MouseFilter::stop);
  _build();
  _load_prefs();
  _apply_look();
  const bool touch = TouchControls::wanted();
  if (Settings* s = Settings::inst(); (s && s->get_bool("hide_world_chat")) || touch) set_hidden(true);
  if (Settings* s = Settings::inst()) {
    s->changed.connect(this, [this](const std::string& key) { _on_setting(key); });
    _show_online(s->get_bool("show_online"));
  } else {
    _show_online(false);
  }
  show_tab(0);
  set_enabled(false);
  if (Game* game = Game::inst()) {
    game->server_event.connect(this, [this](const std::string& n, const Json& d) { _on_event(n, d); });
  }
  _built = true;
}

ChatDock::~ChatDock() { _parent_conn.disconnect(); }

void ChatDock::_build() {
  set_theme(Style::theme());
  auto* row = make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Row");
  row->set_separation(0);
  _row = row;
  auto* body = row->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Body");
  body->set_separation(0);
  body->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  body->set_v_size_flags(engine::SIZE_EXPAND_FILL);

  _h_handle = body->make_child<Control>("HeightHandle");
  _h_handle->set_custom_minimum_size({0, HANDLE_PX});
  _h_handle->set_cursor_shape(engine::CursorShape::resize_v);
  _h_handle->set_mouse_filter(engine::MouseFilter::stop);
  _h_handle->gui_input.connect(this, [this](const engine::InputEvent& e) { _handle_input(_h_handle, e, true); });

  auto* main = body->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Main");
  main->set_separation(0);
  main->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _main = main;

  auto* left = main->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Left");
  left->set_separation(0);
  left->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  auto* tabs_m = left->make_child<engine::MarginContainer>(12.0f, 0.0f, 0.0f, 0.0f, "TabsMargin");
  tabs_m->set_clip_contents(engine::ClipContents::yes);
  auto* tabs = tabs_m->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Tabs");
  tabs->set_separation(4);
  const char* names[2] = {"CHAT", "ACTIVITY"};
  for (int i = 0; i < 2; ++i) {
    auto b = flat(names[i], 12, [this, i] { show_tab(i); });
    _tab_btns[size_t(i)] = static_cast<engine::Button*>(tabs->add_child(std::move(b)));
  }
  tabs->make_child<Control>("Spacer")->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _clear_btn = static_cast<engine::Button*>(tabs->add_child(flat("Clear", 11, [this] {
    if (_activity_log) _activity_log->clear();
  })));
  _online_link = static_cast<engine::Button*>(tabs->add_child(link(std::string(ONLINE_TEXT), Style::DIM, [] {
    if (Settings* s = Settings::inst()) s->set_value("show_online", !s->get_bool("show_online"));
  })));
  _online_link->set_tooltip_text("Show / hide the players online");
  tabs->add_child(link("FEEDBACK", Style::DIM, [] {
    if (UI* ui = UI::inst()) ui->feedback();
  }));
  tabs->add_child(link("DISCORD", rgb(0x8ea1ff), [] {
    // Only a secure web address leaves the client, whatever the build was given.
    if (!https_address(DISCORD)) return;
    Browser::open(std::string(DISCORD));
  }));

  left->make_child<engine::Separator>(engine::Orientation::horizontal);
  auto* logs_m = left->make_child<engine::MarginContainer>(12.0f, 0.0f, 8.0f, 0.0f, "LogsMargin");
  logs_m->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _logs = logs_m->make_child<engine::StackContainer>("Logs");
  const auto make_log = [this](const char* name) {
    auto* log = _logs->make_child<engine::RichTextLabel>(name);
    log->set_selectable(engine::Selectable::yes);
    log->set_scroll_follow(engine::ScrollFollow::yes);
    log->set_v_size_flags(engine::SIZE_EXPAND_FILL);
    log->link_clicked.connect(this, [this, log](const std::string& v) { _on_link(log, v); });
    return log;
  };
  _chat_log = make_log("ChatLog");
  _activity_log = make_log("ActivityLog");

  left->make_child<engine::Separator>(engine::Orientation::horizontal);
  auto* in_m = left->make_child<engine::MarginContainer>(10.0f, 6.0f, 10.0f, 8.0f, "InputMargin");
  auto* in_row = in_m->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "InputRow");
  in_row->set_separation(6);
  auto you = Style::label("You:", 14, rgb(0x7ee08a));
  you->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  in_row->add_child(std::move(you));
  _chan_btn = static_cast<engine::Button*>(in_row->add_child(small_framed("World", [this] { _pick_channel(); })));
  _input = in_row->make_child<engine::TextField>("ChatInput");
  _input->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _input->set_focus_mode(engine::FocusMode::click);
  _input->set_font_size(14);
  _input->set_max_length(MAX_CHARS);
  _input->set_frame_override("normal", engine::FrameBox::none());
  _input->set_frame_override("focus", engine::FrameBox::none());
  _input->text_submitted.connect(this, [this](const std::string& t) { submit(t); });
  _input->gui_input.connect(this, [this](const engine::InputEvent& e) {
    if (e.type != engine::InputEventType::key || !e.pressed) return;
    if (e.logical == SDLK_TAB) {
      tab_complete();
      _input->accept_event();
      return;
    }
    if (e.logical == SDLK_ESCAPE) {
      _input->release_focus();
      _input->accept_event();
      return;
    }
    _cycle = {};
  });
  _emoji_btn = static_cast<engine::Button*>(in_row->add_child(flat("😊", 14, [this] { _open_emojis(); })));
  in_row->add_child(small_framed("SEND", [this] {
    if (_input) submit(_input->text());
  }));
  in_row->add_child(small_framed("▾", [this] { set_hidden(true); }));

  auto* online = main->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "OnlineColumn");
  online->set_separation(0);
  _online_col = online;
  online->make_child<engine::Separator>(engine::Orientation::vertical);
  auto* on_m = online->make_child<engine::MarginContainer>(10.0f, 10.0f, 10.0f, 0.0f, "OnlineMargin");
  auto* on_col = on_m->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Online");
  on_col->set_custom_minimum_size({ONLINE_MIN_W, 0});
  on_col->set_separation(6);
  on_col->add_child(Style::label("ONLINE", 11, Style::DIM));
  auto* scroll = on_col->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "OnlineScroll");
  scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _online_list = scroll->make_child<engine::BoxContainer>(engine::Orientation::vertical, "OnlineList");
  _online_list->set_separation(6);
  _online_list->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  auto strip = Style::button(std::string(STRIP_TEXT), [this] {
    if (!_enabled) {
      if (UI* ui = UI::inst()) ui->toast(std::string(DISABLED_TEXT));
      return;
    }
    set_hidden(false);
  });
  strip->set_custom_minimum_size({STRIP_W, STRIP_H});
  _strip = static_cast<engine::Button*>(body->add_child(std::move(strip)));

  _w_handle = row->make_child<Control>("WidthHandle");
  _w_handle->set_custom_minimum_size({HANDLE_PX, 0});
  _w_handle->set_cursor_shape(engine::CursorShape::resize_h);
  _w_handle->set_mouse_filter(engine::MouseFilter::stop);
  _w_handle->gui_input.connect(this, [this](const engine::InputEvent& e) { _handle_input(_w_handle, e, false); });

  // Only the input line takes the keyboard focus.
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* b = dynamic_cast<engine::Button*>(n)) b->set_focus_mode(engine::FocusMode::none);
    for (auto& c : n->children()) stack.push_back(c.get());
  }
}

// --- preferences and look ---

void ChatDock::_load_prefs() {
  if (!engine::files::exists(SettingsFile::path())) return;
  const Json section = SettingsFile::read_section(SECTION);
  dock_height = float(engine::jnum(section, "fheight", DEFAULT_H));
  dock_width = float(engine::jnum(section, "fwidth", DEFAULT_W));
  std::string chan = engine::jstr(section, "chan", "world");
  if (!ChatText::channel(chan)) chan = "world";
  _set_channel(chan);
}

void ChatDock::_save_pref(std::string_view key, Json value) {
  SettingsFile::set_entry(SECTION, key, std::move(value));
}

void ChatDock::_apply_look() {
  Settings* s = Settings::inst();
  const double opacity = s ? double(s->get_int("chat_opacity")) : 94.0;
  const float a = float(std::clamp(opacity / 100.0, 0.1, 1.0));
  set_frame_override("panel", Style::box(DOCK_BG.with_alpha(a), Style::ACCENT.with_alpha(0.16f), 10, 1, 0));
  const std::string font = s ? s->get_string("chat_font") : "ui";
  const engine::Font& f = font == "display" ? Style::display_font() : font == "mono" ? Style::mono_font()
                                                                                    : Style::ui_font();
  for (engine::RichTextLabel* log : {_chat_log, _activity_log}) {
    engine::RichTextFonts fonts;
    fonts.normal = f;
    fonts.normal_px = 14;
    fonts.bold_px = 14;
    log->set_fonts(fonts);
  }
}

void ChatDock::_on_setting(const std::string& key) {
  Settings* s = Settings::inst();
  if (!s) return;
  if (key == "chat_font" || key == "chat_opacity") {
    _apply_look();
  } else if (key == "hide_world_chat") {
    const bool v = s->get_bool("hide_world_chat");
    if (v != hidden_dock) set_hidden(v);
  } else if (key == "show_online") {
    _show_online(s->get_bool("show_online"));
    place();
  }
}

// --- placement ---

void ChatDock::_enter_tree() {
  engine::PanelContainer::_enter_tree();
  if (UI* ui = UI::inst(); ui && !_scale_hooked) {
    _scale_hooked = true;
    ui->_watch_scale();
    ui->ui_scale_changed.connect(this, [this] { place(); });
  }
  _watch_parent();
  place();
  if (engine::SceneTree* tree = get_tree()) {
    tree->scheduler().end_of_frame(this, [this] { place(); });
  }
}

void ChatDock::_exit_tree() { engine::PanelContainer::_exit_tree(); }

void ChatDock::_watch_parent() {
  Control* parent = get_parent_control();
  if (!parent || _watched_parent.get() == parent) return;
  _parent_conn.disconnect();
  _watched_parent = engine::Weak<engine::Node>(parent);
  _parent_conn = parent->resized.connect(this, [this] { place(); });
}

void ChatDock::place() {
  Control* parent = get_parent_control();
  const Vec2 ps = parent ? parent->get_size() : Vec2{1280, 800};
  if (ps.x < 50 || ps.y < 50) return;
  const float extra = online_shown() ? ONLINE_EXTRA : 0.0f;
  UI* ui = UI::inst();
  const float k = ui ? float(ui->ui_factor()) : 1.0f;
  _k = k;
  dock_width = std::clamp(dock_width, MIN_W, std::max(MIN_W, ps.x * MAX_SHARE / k - extra));
  dock_height = std::clamp(dock_height, MIN_H, std::max(MIN_H, ps.y * MAX_SHARE / k));
  const Vec2 size = folded() ? Vec2{STRIP_W, STRIP_H} : Vec2{dock_width + extra, dock_height};
  set_custom_minimum_size(size);
  set_anchors(0, 1, 0, 1);
  set_grow(engine::GrowDirection::end, engine::GrowDirection::begin);
  set_offsets(MARGIN, -MARGIN - size.y, MARGIN + size.x, -MARGIN);
  set_pivot_offset({0, size.y});
  set_scale({k, k});
}

float ChatDock::cover_height() const {
  if (!is_visible_in_tree()) return 0;
  return (folded() ? STRIP_H : dock_height) * _k + MARGIN;
}

float ChatDock::cover_width() const {
  const float w = folded() ? STRIP_W : dock_width + (online_shown() ? ONLINE_EXTRA : 0.0f);
  return w * _k + MARGIN;
}

void ChatDock::_handle_input(Control* handle, const engine::InputEvent& e, bool vertical) {
  const Vec2 at = handle->transform_to_root().xform({e.x, e.y});
  if (e.type == engine::InputEventType::mouse_button && e.button == engine::MOUSE_LEFT) {
    if (e.pressed) {
      _dragging = true;
      _drag_last = at;
    } else if (_dragging) {
      _dragging = false;
      if (vertical) {
        _save_pref("fheight", double(dock_height));
      } else {
        _save_pref("fwidth", double(dock_width));
      }
    }
    handle->accept_event();
  } else if (e.type == engine::InputEventType::mouse_motion && _dragging) {
    const Vec2 d = at - _drag_last;
    _drag_last = at;
    if (vertical) {
      dock_height -= d.y;
    } else {
      dock_width += d.x;
    }
    place();
    handle->accept_event();
  }
}

// --- folding, enabling, focus ---

void ChatDock::set_hidden(bool hidden) {
  hidden_dock = hidden;
  if (Settings* s = Settings::inst(); s && s->get_bool("hide_world_chat") != hidden) {
    s->set_value("hide_world_chat", hidden);
  }
  _apply_fold();
}

void ChatDock::_apply_fold() {
  const bool f = folded();
  _main->set_visible(!f);
  _h_handle->set_visible(!f);
  _w_handle->set_visible(!f);
  _strip->set_visible(f);
  if (!f) {
    _unread_folded = 0;
    _strip->set_text(std::string(STRIP_TEXT));
  }
  place();
}

void ChatDock::set_enabled(bool on) {
  const bool changed = on != _enabled;
  _enabled = on;
  _input->set_editable(on);
  _input->set_placeholder(std::string(on ? PLACEHOLDER : DISABLED_TEXT));
  if (!on && _input->has_focus()) _input->release_focus();
  if (changed || !on) _apply_fold();
}

bool ChatDock::typing() const { return _input && _input->has_focus(); }

void ChatDock::focus() {
  if (!_enabled) return;
  if (hidden_dock) set_hidden(false);
  show_tab(0);
  _input->grab_focus();
}

void ChatDock::put_text(const std::string& text) {
  focus();
  _input->set_text(text);
  _input->set_caret(_input->text().size());
}

void ChatDock::reset_layout() {
  dock_width = DEFAULT_W;
  dock_height = DEFAULT_H;
  _save_pref("fheight", double(dock_height));
  _save_pref("fwidth", double(dock_width));
  if (hidden_dock) set_hidden(false);
  place();
}

void ChatDock::show_tab(int index) {
  _tab = index == 1 ? 1 : 0;
  _logs->set_current(_tab);
  _clear_btn->set_visible(_tab == 1);
  for (int i = 0; i < 2; ++i) {
    engine::Button* b = _tab_btns[size_t(i)];
    const bool on = i == _tab;
    b->set_frame_override("normal", GameWindow::_tab_box(on));
    b->set_frame_override("hover", GameWindow::_tab_box(on));
    b->set_frame_override("pressed", GameWindow::_tab_box(on));
    set_text_color(b, on ? Style::ACCENT_LIGHT : Style::DIM);
  }
  if (_tab == 0) {
    _unread_tab = 0;
    _tab_btns[0]->set_text("CHAT");
  }
}

// --- channel ---

void ChatDock::_set_channel(const std::string& key) {
  const ChatText::Channel* c = ChatText::channel(key);
  if (!c) return;
  _chan = key;
  _chan_btn->set_text(std::string(c->name));
  set_text_color(_chan_btn, c->color);
}

void ChatDock::_pick_channel() {
  UI* ui = UI::inst();
  if (!ui) return;
  std::vector<PopupItem> items;
  for (const ChatText::Channel& c : ChatText::channels()) {
    const std::string key(c.key);
    items.push_back({std::string(c.name),
                     [w = engine::Weak<ChatDock>(this), key] {
                       ChatDock* d = w.get();
                       if (!d) return;
                       d->_set_channel(key);
                       d->_save_pref("chan", key);
                       d->_input->grab_focus();
                     },
                     c.color});
  }
  const Vec2 at = _chan_btn->get_root_rect().position - Vec2{0, 8.0f + 34.0f * float(items.size())};
  ui->popup_menu(std::move(items), at, "", this);
}

// --- online list ---

bool ChatDock::online_shown() const { return _online_col && _online_col->visible(); }

void ChatDock::_show_online(bool shown) {
  _online_col->set_visible(shown);
  _refresh_online_link();
}

void ChatDock::_refresh_online_link() {
  const size_t n = online.is_array() ? online.size() : 0;
  _online_link->set_text(n ? fmt::format("{} {}", ONLINE_TEXT, n) : std::string(ONLINE_TEXT));
  const Color c = online_shown() ? Style::ACCENT_LIGHT : Style::DIM;
  _online_link->set_color_override("font_color", c);
}

void ChatDock::_fill_online(const Json& players) {
  online = Json::array();
  _online_list->clear_children();
  if (!players.is_array()) {
    _refresh_online_link();
    return;
  }
  const std::string me = Game::inst() ? Game::inst()->pid : std::string();
  for (const Json& p : players) {
    if (!p.is_object()) continue;
    const bool bot = engine::jbool(p, "is_bot");
    const std::string name = engine::jstr(p, "name");
    const std::string pid = engine::jstr(p, "pid");
    if (bot) {
      auto* row = _online_list->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "BotRow");
      row->set_separation(6);
      auto l = Style::label("▸ 🤖 " + name, 13, rgb(0x6fd6e0));
      l->set_h_size_flags(engine::SIZE_EXPAND_FILL);
      l->set_overflow(engine::TextOverflow::ellipsis);
      row->add_child(std::move(l));
      auto ask = small_framed("Ask", [w = engine::Weak<ChatDock>(this)] {
        if (ChatDock* d = w.get()) d->put_text("@" + std::string(ChatText::BOT_NAME) + " ");
      });
      ask->set_focus_mode(engine::FocusMode::none);
      row->add_child(std::move(ask));
      continue;
    }
    online.push_back(p);
    std::string text = "▸ " + name;
    const std::string account = engine::jstr(p, "account");
    if (!account.empty()) text += " (" + account + ")";
    const bool own = !pid.empty() && pid == me;
    auto b = flat(text, 13, {});
    b->pressed.connect(this, [btn = b.get(), pid, name, own] {
      UI* ui = UI::inst();
      if (!ui || own) return;
      const engine::Rect2 r = btn->get_root_rect();
      ui->player_menu(pid, name, {r.position.x, r.position.y + r.size.y});
    });
    b->set_focus_mode(engine::FocusMode::none);
    b->set_text_align(engine::TextAlign::left);
    b->set_clip_contents(engine::ClipContents::yes);
    const Color col = engine::jbool(p, "is_admin") ? rgb(0xff9a7a) : own ? Style::ACCENT_PALE : Style::TEXT;
    set_text_color(b.get(), col);
    if (!engine::jbool(p, "in_game", true)) b->set_modulate(Color{1, 1, 1, 0.55f});
    _online_list->add_child(std::move(b));
  }
  _refresh_online_link();
}

// --- lines ---

void ChatDock::_mark_unread() {
  if (folded()) {
    ++_unread_folded;
    _strip->set_text(fmt::format("{} ({})", STRIP_TEXT, _unread_folded));
  }
  if (_tab == 1) {
    ++_unread_tab;
    _tab_btns[0]->set_text("CHAT  •");
  }
}

void ChatDock::_append_chat(const std::string& markup, bool live) {
  _chat_log->append_text(_chat_log->get_parsed_text().empty() ? markup : "\n" + markup);
  _trim(_chat_log);
  if (live) _mark_unread();
}

void ChatDock::_trim(engine::RichTextLabel* log) {
  if (log->paragraph_count() <= LOG_LINES + LOG_SLACK) return;
  log->set_max_paragraphs(LOG_LINES);
  log->set_max_paragraphs(0);
}

void ChatDock::system(const std::string& text) { _append_chat(ChatText::notice(text), false); }

void ChatDock::activity(const std::string& markup) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  const std::string line = fmt::format("[color=#6d7285]{:02}:{:02}[/color]  {}", tm.tm_hour, tm.tm_min, markup);
  _activity_log->append_text(_activity_log->get_parsed_text().empty() ? line : "\n" + line);
  _trim(_activity_log);
}

void ChatDock::saved() { activity("[color=#6d7285]💾 Game saved[/color]"); }

void ChatDock::_on_event(const std::string& name, const Json& data) {
  const Json& d = data.is_object() ? data : Json::object();
  if (name == "chat_history") {
    _chat_log->clear();
    ChatLook look{Game::inst() ? Game::inst()->pid : "", false, false, Style::ACCENT_WARM};
    if (Settings* s = Settings::inst()) {
      look.hide_titles = s->get_bool("hide_titles");
      look.hide_guilds = s->get_bool("hide_guilds");
    }
    for (const Json& m : engine::jarr(d, "messages")) {
      if (m.is_object()) _append_chat(ChatText::chat_line(m, look), false);
    }
  } else if (name == "chat_message") {
    if (!data.is_object()) return;
    ChatLook look{Game::inst() ? Game::inst()->pid : "", false, false, Style::ACCENT_WARM};
    if (Settings* s = Settings::inst()) {
      look.hide_titles = s->get_bool("hide_titles");
      look.hide_guilds = s->get_bool("hide_guilds");
    }
    _append_chat(ChatText::chat_line(d, look), true);
    if (engine::jstr(d, "username") == ChatText::SERVER_NAME) return;
    const std::string pid = engine::jstr(d, "pid");
    const std::string chan = engine::jfind(d, "chan") ? engine::jstr(d, "chan") : "world";
    if (!pid.empty() && (chan == "world" || chan == "channel")) {
      if (UI* ui = UI::inst()) ui->chat_bubble(pid, engine::jstr(d, "message"));
    }
  } else if (name == "pm_received" || name == "pm_sent") {
    const bool received = name == "pm_received";
    const Json* peer = engine::jfind(d, received ? "from" : "to");
    // A whisper from a blocked player is dropped (the server filters first).
    if (UI* ui = UI::inst(); received && peer && peer->is_object()) {
      if (auto* shell = dynamic_cast<UI::Shell*>(ui->main.get());
          shell && shell->whisper_blocked(engine::jstr(*peer, "pid"))) {
        return;
      }
    }
    _append_chat(ChatText::whisper_line(received, peer ? *peer : Json(), engine::jstr(d, "message")), true);
  } else if (name == "player_list") {
    _fill_online(engine::jarr(d, "players"));
  } else if (name == "game_started") {
    set_enabled(true);
  } else if (name == "game_stopped") {
    set_enabled(false);
  }
}

std::int64_t ChatDock::_now_ms() const {
  engine::SceneTree* tree = get_tree();
  return tree ? tree->clock().monotonic_ms() : 0;
}

void ChatDock::submit(const std::string& typed) {
  const std::string text = trimmed(typed);
  if (text.empty()) {
    _input->release_focus();
    return;
  }
  _input->set_text("");
  _cycle = {};
  if (text.front() == '/') {
    _run_command(text.substr(1));
    return;
  }
  if (!_enabled) {
    system(std::string(DISABLED_TEXT));
    return;
  }
  _spawn_post(text, _chan, "");
}

void ChatDock::_spawn_post(std::string text, std::string chan, std::string to) {
  engine::spawn(this, [](ChatDock* self, std::string t, std::string c, std::string r) -> engine::Task<void> {
    const bool ok = co_await self->post(std::move(t), std::move(c), std::move(r));
    (void)ok;
  }(this, std::move(text), std::move(chan), std::move(to)));
}

engine::Task<bool> ChatDock::post(std::string text, std::string chan, std::string to) {
  if (_now_ms() < _cooldown_until_ms) {
    system("Please wait a moment before sending again.");
    co_return false;
  }
  Api* api = Api::inst();
  if (!api) co_return false;
  Json body = Json::object();
  body["message"] = text;
  if (!to.empty()) {
    body["to"] = to;
  } else {
    body["chan"] = chan;
  }
  RequestResult r = co_await api->post_json("/api/chat/send", std::move(body));
  _cooldown_until_ms = _now_ms() + COOLDOWN_MS;
  if (!r.ok) {
    if (r.json.is_object() || r.json.is_array() || !r.json.is_null()) {
      const std::string err = engine::jstr(r.json, "error");
      system(err.empty() ? "Message blocked." : err);
    } else {
      system("Failed to send message.");
    }
    co_return false;
  }
  co_return true;
}

// --- commands ---

void ChatDock::_look_up(const std::string& word, const std::function<void(const Json&)>& one,
                        const std::string& many_text) {
  std::vector<const Json*> hits;
  for (const Json& p : online) {
    if (NameFold::same(engine::jstr(p, "name"), word)) hits.push_back(&p);
  }
  if (hits.size() == 1) {
    one(*hits.front());
  } else if (hits.size() > 1) {
    system(fmt::format(fmt::runtime(many_text), word));
  } else {
    system(fmt::format("No one called {} is online.", word));
  }
}

void ChatDock::_channel_command(const std::string& key, const std::string& text) {
  if (text.empty()) {
    _set_channel(key);
    _save_pref("chan", key);
    const ChatText::Channel* c = ChatText::channel(key);
    system(fmt::format("Now talking in {} chat.", c ? c->name : key));
    return;
  }
  _spawn_post(text, key, "");
}

void ChatDock::_run_command(const std::string& text) {
  const auto parsed = ChatText::parse_command(text);
  if (!parsed) return;
  const ChatCommand& cmd = *parsed;
  const std::string& w = cmd.word;
  UI* ui = UI::inst();
  const auto action = [ui](const char* id) {
    if (ui) ui->action(id);
  };
  const auto arg = [&cmd](size_t i) { return i < cmd.args.size() ? cmd.args[i] : std::string(); };
  constexpr const char* INVITE_MANY = "More than one player is called {} — invite them from the player list.";
  if (w == "map") {
    action("map");
  } else if (w == "party") {
    const std::string second = ascii_lower(arg(0));
    if (second == "invite" && cmd.args.size() >= 2) {
      _look_up(arg(1), [](const Json& p) {
        if (Party* party = Party::inst()) party->invite(engine::jstr(p, "pid"));
      }, INVITE_MANY);
    } else if (second == "leave") {
      if (Party* party = Party::inst()) party->leave();
    } else {
      action("party");
    }
  } else if (w == "s" || w == "world") {
    _channel_command("world", cmd.rest);
  } else if (w == "c") {
    _channel_command("channel", cmd.rest);
  } else if (w == "p") {
    _channel_command("party", cmd.rest);
  } else if (w == "g") {
    _channel_command("guild", cmd.rest);
  } else if (w == "guild") {
    action("guild");
  } else if (w == "ginvite") {
    if (cmd.args.empty()) {
      system("Usage: /ginvite <character>");
    } else {
      _look_up(arg(0), [ui](const Json& p) {
        if (ui) ui->guild_invite(engine::jstr(p, "pid"));
      }, INVITE_MANY);
    }
  } else if (w == "channel" || w == "ch") {
    long n = 0;
    if (whole_number(arg(0), n) && n >= 1) {
      if (Game* game = Game::inst()) game->emit("world_channel", {{"ch", n}});
    } else {
      action("channels");
    }
  } else if (w == "rain") {
    _rain(ascii_lower(cmd.rest));
  } else if (w == "stash") {
    system(fmt::format("Your stash is kept in the strongbox in every town — walk up to it and press {}.",
                       Keys::label("interact")));
  } else if (w == "w" || w == "msg" || w == "whisper") {
    if (cmd.args.empty()) {
      system("Usage: /w <character> [message]");
      return;
    }
    std::string rest;
    for (size_t i = 1; i < cmd.args.size(); ++i) rest += (rest.empty() ? "" : " ") + cmd.args[i];
    _look_up(arg(0), [this, ui, rest](const Json& p) {
      const std::string pid = engine::jstr(p, "pid");
      if (ui) ui->whisper(pid, engine::jstr(p, "name"));
      if (!rest.empty()) _spawn_post(rest, "", pid);
    }, "More than one player is called {} — click their name to whisper.");
  } else if (w == "ranks" || w == "leaderboard") {
    action("leaderboard");
  } else if (w == "options") {
    action("options");
  } else if (w == "events") {
    action("events");
  } else if (w == "fullscreen" || w == "fs") {
    action("fullscreen");
  } else if (w == "help") {
    static constexpr std::array<std::string_view, 15> HELP{
        "/map — open the world map",
        "/party — view your party stats & inventory",
        "/party invite <name> — invite a player to your party",
        "/party leave — leave your current party",
        "/stash — where your item stash is",
        "/w <name> [message] — open a whisper window",
        "/s /c /p /g [message] — World / Channel / Party / Guild chat",
        "/guild — open your guild window",
        "/ginvite <name> — invite a player to your guild",
        "/channel N — switch region channel",
        "/ranks — view the leaderboard",
        "/options — open game settings",
        "/events — show active server events",
        "/fullscreen — toggle fullscreen",
        "/help — show this list",
    };
    for (std::string_view line : HELP) system(std::string(line));
  } else {
    system(fmt::format("Unknown command: /{}  —  type /help for a list.", w));
  }
}

void ChatDock::_rain(const std::string& rest) {
  Game* game = Game::inst();
  if (!game || !game->is_admin) {
    system("Unknown command: /rain");
    return;
  }
  UI* ui = UI::inst();
  auto* world = ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
  if (!world || !world->is_visible_in_tree() || !world->weather) {
    system("Go into the world first.");
    return;
  }
  if (!world->weather->can_rain) {
    system("It can't rain on this map (snow, ash, fog, caves and indoors stay as they are).");
    return;
  }
  const RainChoice choice = ChatText::rain_choice(rest);
  if (choice.level) world->weather->force_rain = *choice.level;
  system(choice.notice);
}

void ChatDock::tab_complete() {
  std::vector<std::string> names{std::string(ChatText::BOT_NAME)};
  for (const Json& p : online) names.push_back(engine::jstr(p, "name"));
  const auto next = ChatText::complete(_input->text(), names, _cycle);
  if (!next) return;
  _cycle = *next;
  _input->set_text(next->text);
  _input->set_caret(next->text.size());
}

// --- links and the emoji picker ---

void ChatDock::_on_link(engine::RichTextLabel* log, const std::string& value) {
  const auto who = ChatText::read_link(value);
  UI* ui = UI::inst();
  if (!who || !ui) return;
  ui->player_menu(who->first, who->second, log->link_click_position());
}

void ChatDock::_open_emojis() {
  UI* ui = UI::inst();
  if (!ui) return;
  auto panel = std::make_unique<engine::PanelContainer>("EmojiPicker");
  panel->set_theme(Style::theme());
  panel->set_frame_override("panel", Style::box(rgb(0x0e1321), Style::BORDER_GOLD, 8, 1, 6));
  auto* grid = panel->make_child<engine::GridContainer>(10);
  for (std::string_view e : EMOJIS) {
    auto b = flat(std::string(e), 18, [w = engine::Weak<ChatDock>(this), sym = std::string(e)] {
      ChatDock* d = w.get();
      if (!d) return;
      d->_input->set_text(d->_input->text() + sym);
      d->_input->set_caret(d->_input->text().size());
      if (UI* u = UI::inst()) u->close_popup();
      d->_input->grab_focus();
    });
    b->set_focus_mode(engine::FocusMode::none);
    grid->add_child(std::move(b));
  }
  const engine::Rect2 r = get_root_rect();
  const Vec2 at{r.position.x + r.size.x - 470.0f, r.position.y - 230.0f};
  ui->popup(std::move(panel), at, this);
}

}  // namespace nadrel
