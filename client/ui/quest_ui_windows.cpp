// The quest layer's windows: the quest menu and quest dialog the server sends, answered through its
// prompt, and the journal with its map; one at a time, each on a dimmed backdrop of its own.
#include "client/game.h"
#include "client/keys.h"
#include "client/ui/ansi.h"
#include "client/ui/dialogs.h"
#include "client/ui/quest_ui.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/sound/sfx.h"
#include "client/world/sound/voice.h"
#include "client/world/world_screen.h"

#include "engine/platform/input_event.h"
#include "engine/render/draw_list.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_style.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace nadrel {

using engine::Color;
using engine::FrameBox;
using engine::Json;
using engine::Vec2;

namespace {

Color with_a(Color c, float a) {
  c.a = a;
  return c;
}
std::string upper(std::string s) {
  // The cast to unsigned char matters: std::toupper is undefined for negative values, and the
  // bytes of a UTF-8 character are negative where char is signed. It works byte by byte, so in the
  // default C locale only a to z change, and a sign such as "·" in the text comes through whole.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// For labels that draw their text as it is. Longer speech goes to _say with its codes still in,
// because that one turns them into markup instead of dropping them.
std::string plain(const Json& j, const char* key, const char* def = "") { return Ansi::strip(engine::jstr(j, key, def)); }
// The format must hold exactly two %lld, as in "%lld/%lld", which gives "3/10" for 3 and 10.
// Output past 63 characters is cut off, not written beyond the buffer.
std::string fmt2(const char* p, long long a, long long b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, p, a, b);
  return buf;
}

// A panel that acts as a button: its frame follows the hover, a left release calls back.
class PressPanel : public engine::PanelContainer {
 public:
  // Both frames are kept because the "panel" override is swapped between them as the mouse enters
  // and leaves. Controls placed inside have to ignore the mouse, or they would take the click and
  // the hover in place of the panel.
  PressPanel(FrameBox normal, FrameBox hover) : engine::PanelContainer("PressPanel"), _n(normal), _h(hover) {
    set_frame_override("panel", _n);
    set_mouse_filter(engine::MouseFilter::stop);
    set_cursor_shape(engine::CursorShape::pointing_hand);
  }
  std::function<void()> on_press;
  std::optional<Color> bar;  // a 3 px bar down the left edge

 protected:
  void _gui_input(const engine::InputEvent& e) override {
    // Other events are left unaccepted. For the left button both press and release are accepted,
    // so neither half of a click goes on to the backdrop behind, though the callback waits for the
    // release.
    if (e.type != engine::InputEventType::mouse_button || e.button != engine::MOUSE_LEFT) return;
    accept_event();
    if (!e.pressed && on_press) {
      // Runs a local copy, because the callback may close or rebuild the window this panel belongs
      // to. The copy keeps the captured values, such as an option's id, alive until the call
      // returns.
      auto cb = on_press;
      cb();
    }
  }
  void _ui_event(engine::UiEvent what) override {
    if (what == engine::UiEvent::mouse_entered) set_frame_override("panel", _h);
    else if (what == engine::UiEvent::mouse_exited) set_frame_override("panel", _n);
  }
  void _draw(engine::DrawList& list) override {
    engine::PanelContainer::_draw(list);
    // Drawn after the base class so that it lies over the frame. It is inset 2 px at top and
    // bottom, so a 50 px card gets a 46 px bar, and a panel of 4 px or less gets none, as its bar
    // would have no height.
    if (bar && get_size().y > 4) list.add_rect({{0, 2}, {3, get_size().y - 4}}, *bar);
  }

 private:
  FrameBox _n, _h;
};

// Defaults to a 1 px border all round and no inner margin, so a caller that wants its content kept
// off the border has to pass m itself.
FrameBox frame(Color bg, Color border, float radius, std::array<float, 4> bw = {1, 1, 1, 1},
               std::array<float, 4> m = {0, 0, 0, 0}) {
  FrameBox f;
  f.style.bg = bg;
  f.style.border = border;
  f.style.border_width = bw;
  f.style.set_corner_radius_all(radius);
  f.margin = m;
  return f;
}

// --- the small builders ---

engine::Font _spaced(const engine::Font& font, float weight, float spacing) {
  return font.with_weight(weight).with_extra_spacing(spacing);
}

// Returns the label so callers can add size flags, alignment or overflow. Without a font the label
// keeps its own. It ignores the mouse because many of these labels sit inside a PressPanel, which
// needs the click and the hover for itself.
engine::Label* _qlabel(engine::Control* into, const std::string& text, float size, Color col,
                       std::optional<engine::Font> font = std::nullopt, bool wrap = false) {
  auto* l = into->make_child<engine::Label>(text, "Q");
  l->set_font_size(size);
  l->set_color(col);
  if (font) l->set_font(*font);
  if (wrap) l->set_wrap(engine::TextWrap::word);
  l->set_mouse_filter(engine::MouseFilter::ignore);
  return l;
}

// Vertical space is made from these empty controls because the window's column has a separation of
// 0. A new section in a window therefore needs its own gaps.
void _gap(engine::Control* into, float px) {
  auto* g = into->make_child<engine::Control>("Gap");
  g->set_custom_minimum_size({0, px});
  g->set_mouse_filter(engine::MouseFilter::ignore);
}

void _sec(engine::Control* into, const std::string& text, float top = 14) {
  _gap(into, top);
  _qlabel(into, upper(text), 10, Style::ACCENT_WARM, _spaced(Style::display_font(), 600, 2));
  _gap(into, 6);
}

// Writes a block of slanted, wrapped text that grows to the height of its content. The colour
// codes in the text become markup, so it must be passed in raw and not through plain(). The
// quotation marks go round the finished markup; menus and dialogs ask for them, journal
// descriptions do not.
void _say(engine::Control* into, const std::string& text, bool quoted = false) {
  _gap(into, 10);
  auto* r = into->make_child<engine::RichTextLabel>("Say");
  engine::RichTextFonts f;
  f.normal = Style::ui_font().with_slant(0.2f);
  f.bold = Style::ui_font().with_weight(700).with_slant(0.2f);
  f.normal_px = f.bold_px = 14;
  r->set_fonts(f);
  r->set_fit_content(engine::FitContent::yes);
  r->set_wrap(engine::TextWrap::word);
  r->set_default_color(Color::hex(QuestUI::QW_SAY));
  r->set_line_separation(3);
  r->set_mouse_filter(engine::MouseFilter::ignore);
  const std::string body = Ansi::to_bbcode(text);
  r->set_text(quoted ? "“" + body + "”" : body);
  _gap(into, 4);
}

void _npc_sm(engine::Control* into, const std::string& text) {
  _qlabel(into, upper(text), 11, Style::MUTED, _spaced(Style::ui_font(), 500, 1));
}

// The title takes all the free width, which pushes the level pill to the right-hand end and lets a
// long name wrap beside it. A negative lv, the default, means no pill; 0 still shows "Lv 0".
void _title_row(engine::Control* into, const std::string& text, long long lv = -1, Color col = Style::TEXT_BRIGHT) {
  auto* row = into->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "TitleRow");
  row->set_separation(8);
  row->set_mouse_filter(engine::MouseFilter::ignore);
  auto* t = _qlabel(row, text, 18, col, Style::display(18, 700), true);
  t->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  if (lv >= 0) {
    auto* pill = row->make_child<engine::PanelContainer>("Level");
    pill->set_frame_override("panel", frame(Color::transparent(), with_a(Style::ACCENT, 0.4f), 99, {1, 1, 1, 1}, {8, 4, 8, 4}));
    pill->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    pill->set_mouse_filter(engine::MouseFilter::ignore);
    _qlabel(pill, "Lv " + std::to_string(lv), 11, Style::ACCENT_LIGHT, Style::ui_font().with_weight(600));
  }
}

// Builds a footer button. Gold marks the action being put forward, such as Accept, and the plain
// style the others. On hover a gold button gets a lighter fill, while a plain one keeps its fill
// and doubles the opacity of its border from 0.3 to 0.6.
engine::Button* _qbtn(engine::Control* into, const std::string& text, bool gold, std::function<void()> action) {
  auto* b = into->make_child<engine::Button>(text, "Q:" + text);
  // Without focus of its own, a clicked button leaves the keyboard with the backdrop, which is
  // where Escape is handled.
  b->set_focus_mode(engine::FocusMode::none);
  b->set_font_size(13);
  b->set_font_override("font", Style::ui_font().with_weight(600));
  const std::array<float, 4> m{16, 10, 16, 10};
  const Color fill = gold ? Color::hex("#dcaa4c") : Color{1, 1, 1, 0.04f};
  const Color fill_h = gold ? Color::hex("#e8b85a") : Color{1, 1, 1, 0.04f};
  const Color border = gold ? Color::hex("#f7d48a") : with_a(Style::ACCENT, 0.3f);
  const Color border_h = gold ? Color::hex("#f7d48a") : with_a(Style::ACCENT, 0.6f);
  b->set_frame_override("normal", frame(fill, border, 9, {1, 1, 1, 1}, m));
  b->set_frame_override("hover", frame(fill_h, border_h, 9, {1, 1, 1, 1}, m));
  b->set_frame_override("pressed", frame(fill_h, border_h, 9, {1, 1, 1, 1}, m));
  // Fades the fill in proportion to its own opacity: an opaque gold fill drops to 0.45, and the
  // plain one from 0.04 to 0.018.
  b->set_frame_override("disabled", frame(with_a(fill, fill.a * 0.45f), border, 9, {1, 1, 1, 1}, m));
  b->set_frame_override("focus", FrameBox::none());
  const Color tc = gold ? Color::hex("#1a1206") : Style::TEXT;
  b->set_color_override("font_color", tc);
  b->set_color_override("font_hover_color", tc);
  b->set_color_override("font_pressed_color", tc);
  b->set_color_override("font_disabled_color", with_a(tc, 0.45f));
  // The sound starts before the action, since the action may close the window. The action is
  // captured by value and may be empty, in which case the button just clicks.
  b->pressed.connect(b, [action] {
    if (auto* s = Sfx::inst()) s->ui_click();
    if (action) action();
  });
  return b;
}

// Buttons are packed at the right-hand end. For a spread footer this changes nothing but the gap
// above; the caller must also call _spread, at the point in the row where the free space belongs.
engine::BoxContainer* _foot(engine::Control* into, bool spread = false) {
  _gap(into, spread ? 12 : 16);
  auto* row = into->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Foot");
  row->set_separation(8);
  row->set_alignment(engine::Alignment::end);
  row->set_mouse_filter(engine::MouseFilter::ignore);
  return row;
}
// The flexible gap of a spread footer, after its first button.
void _spread(engine::BoxContainer* row) {
  auto* g = row->make_child<engine::Control>("Spread");
  g->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  g->set_mouse_filter(engine::MouseFilter::ignore);
}

// Lists the objectives, where n is the amount needed (1 if absent) and h the amount reached (0 if
// absent). With progress off, as for a quest still on offer, there are no counts and nothing is
// ticked, whatever h says.
void _objs(engine::Control* into, const Json& objs, bool progress) {
  _sec(into, "Objectives");
  auto* col = into->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Objs");
  col->set_separation(6);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  for (const Json& o : objs) {
    if (!o.is_object()) continue;
    const long long n = engine::jint(o, "n", 1), h = engine::jint(o, "h", 0);
    // With n = 10 and h = 3 the row reads "◇ … 3/10"; from h = 10 on it gets the tick and the
    // ready colour.
    const bool done = progress && h >= n;
    auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Obj");
    row->set_mouse_filter(engine::MouseFilter::ignore);
    auto* t = _qlabel(row, (done ? "✔ " : "◇ ") + plain(o, "t"), 13, done ? Color::hex(QuestUI::QW_READY) : Style::TEXT,
                      std::nullopt, true);
    t->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    // A count and a bar would tell nothing more than the tick when a single step is needed, so
    // they appear from n = 2 up.
    if (progress && n > 1) {
      _qlabel(row, fmt2("%lld/%lld", h, n), 13, Color::hex(QuestUI::QW_PROG));
      auto* bar = col->make_child<engine::ProgressBar>("Bar");
      bar->set_custom_minimum_size({0, 4});
      bar->set_range(0, double(n));
      // Held at n so that the value stays within the bar's range. With h = 12 and n = 10 the label
      // still says 12/10 while the bar is simply full.
      bar->set_value(double(std::min(h, n)));
      bar->set_frame_override("background", frame(Color{1, 1, 1, 0.08f}, Color::transparent(), 4, {0, 0, 0, 0}));
      bar->set_frame_override("fill", frame(Color::hex(QuestUI::QW_PROG), Color::transparent(), 4, {0, 0, 0, 0}));
      bar->set_show_percent(engine::ShowPercent::no);
      bar->set_mouse_filter(engine::MouseFilter::ignore);
    }
  }
}

// The chips are worked out first, so that a quest without rewards gets no "Rewards" heading. An
// empty box stands in its place then.
void _rewards(engine::Control* into, const Json& rw) {
  const auto chips = QuestUI::reward_chips(rw);
  if (chips.empty()) {
    into->make_child<engine::BoxContainer>(engine::Orientation::vertical, "NoRewards");
    return;
  }
  _sec(into, "Rewards");
  auto* flow = into->make_child<engine::FlowContainer>("Rewards");
  flow->set_separation(6, 6);
  flow->set_mouse_filter(engine::MouseFilter::ignore);
  for (const auto& [text, col] : chips) {
    auto* chip = flow->make_child<engine::PanelContainer>("Chip");
    chip->set_frame_override("panel", frame(Color{1, 1, 1, 0.04f}, with_a(Style::ACCENT, 0.25f), 8, {1, 1, 1, 1}, {9, 6, 9, 6}));
    chip->set_mouse_filter(engine::MouseFilter::ignore);
    _qlabel(chip, text, 12, Color::hex(col), Style::ui_font().with_weight(600));
  }
}

// The window's panel: the column's parent.
engine::PanelContainer* panel_of(engine::Control* column) {
  // Relies on _win putting the column directly inside the panel. Gives null for a null column or
  // when the parent is some other kind of control.
  return column ? dynamic_cast<engine::PanelContainer*>(column->get_parent_control()) : nullptr;
}

// Marks a story quest's window. It starts from the frame that _win has set and changes just the
// border, so background, margins and shadow stay; it must run after _win. Nothing has to undo it,
// as the next window gets a new panel.
void _story_frame(engine::BoxContainer* column) {
  auto* p = panel_of(column);
  if (!p) return;
  FrameBox f = p->theme_frame("panel");
  f.style.border = with_a(Color::hex(QuestUI::STORY_COL), 0.85f);
  f.style.set_border_width_all(2);
  p->set_frame_override("panel", f);
}

// The backdrop of a quest window: it takes every click, and Escape closes only the journal.
class QuestBackdrop : public engine::ColorRect {
 public:
  // It stops the mouse so that clicks beside the panel do not reach what lies below, and it can
  // take focus because key presses have to arrive here for Escape to work.
  QuestBackdrop() : engine::ColorRect(Color{4 / 255.0f, 6 / 255.0f, 12 / 255.0f, 0.55f}, "QuestWindow") {
    set_mouse_filter(engine::MouseFilter::stop);
    set_focus_mode(engine::FocusMode::all);
  }
  std::function<void()> on_escape;

 protected:
  void _gui_input(const engine::InputEvent& e) override {
    // Escape is accepted even if on_escape then decides to do nothing, as it does for a menu or
    // dialog, so the key press is used up here. Other keys are not accepted.
    if (e.type == engine::InputEventType::key && e.pressed && e.logical == 27) {
      accept_event();
      if (on_escape) on_escape();
      return;
    }
    if (e.type == engine::InputEventType::mouse_button || e.type == engine::InputEventType::mouse_wheel) accept_event();
  }
};

}  // namespace

// --- kinds and chips ---

QuestUI::Kind QuestUI::kind_of(const std::string& k) {
  if (k == "ready") return {"✔", "Complete", Color::hex("#6fd18a")};
  if (k == "offer") return {"!", "New quest", Color::hex(QW_PROG)};
  if (k == "active") return {"…", "In progress", Style::MUTED};
  return {"›", "", Style::MUTED};
}

// Turns a reward object into pairs of text and hex colour, in the order experience, gold, items.
// Amounts of 0 add nothing, and anything but an object gives an empty list, which makes _rewards
// leave the section out.
std::vector<std::pair<std::string, std::string>> QuestUI::reward_chips(const Json& rw) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!rw.is_object()) return out;
  if (const long long e = engine::jint(rw, "exp"); e != 0) out.push_back({std::to_string(e) + " EXP", "#9fd3ff"});
  if (const long long g = engine::jint(rw, "gold"); g != 0) out.push_back({std::to_string(g) + " gold", QW_PROG});
  for (const Json& it : engine::jarr(rw, "items")) {
    // An item is an array of a name and an optional count: ["Potion", 3] becomes "Potion ×3",
    // while ["Potion"] or a count of 1 becomes "Potion". Entries without a name string in first
    // place are skipped.
    if (!it.is_array() || it.empty() || !it[0].is_string()) continue;
    const long long n = it.size() > 1 && it[1].is_number() ? it[1].get<long long>() : 1;
    const std::string name = Ansi::strip(it[0].get<std::string>());
    out.push_back({n > 1 ? name + " ×" + std::to_string(n) : name, "#e6dfcf"});
  }
  return out;
}

// --- windows ---

bool QuestUI::is_open() const { return _window.get() != nullptr; }

// Ends whatever window is open without answering the server; a caller that owes an answer uses
// _answer. With no window open it still stops the voice and resets the journal flag, which _win
// relies on.
void QuestUI::_close() {
  if (hud && hud->voice) hud->voice->stop();
  // The removal is queued because this is often called from a button or card inside the very
  // window being closed, whose handler is still running.
  if (auto* w = _window.get()) w->queue_free();
  _window = {};
  _is_journal = false;
}

// Builds the shared shell of a window and returns the empty column to fill. It closes the previous
// window first, which is what keeps them to one at a time. A height of 0 lets the panel grow with
// its content.
engine::BoxContainer* QuestUI::_win(float width, float height, std::array<float, 4> m) {
  _close();
  auto* back = static_cast<QuestBackdrop*>(add_child(std::make_unique<QuestBackdrop>()));
  back->set_full_rect();
  // The closure asks again at the time of the key press, since the journal flag is set after this
  // function returns. A menu or dialog stays open, because its prompt still needs an answer.
  back->on_escape = [this] {
    if (journal_open()) _close();
  };
  _window = engine::Weak<engine::Control>(back);
  auto* center = back->make_child<engine::CenterContainer>("Center");
  center->set_full_rect();
  center->set_mouse_filter(engine::MouseFilter::ignore);
  auto* p = center->make_child<engine::PanelContainer>("Panel");
  FrameBox f = frame(Color::hex("#121828"), with_a(Style::ACCENT, 0.5f), 14, {1, 1, 1, 1}, m);
  f.style.shadow = Color{0, 0, 0, 0.6f};
  f.style.shadow_size_px = 24;
  f.style.shadow_offset = {0, 12};
  p->set_frame_override("panel", f);
  p->set_mouse_filter(engine::MouseFilter::stop);
  // Before the first layout the size may still be 0, so 1280 by 720 is assumed. The panel is kept
  // within 96% of the width and 92% of the height: the journal's 860 fits a width of 1280 (limit
  // 1228.8), but at 800 it shrinks to 768.
  const Vec2 room = get_size().x > 0 ? get_size() : Vec2{1280, 720};
  p->set_custom_minimum_size({std::min(width, 0.96f * room.x), height > 0 ? std::min(height, 0.92f * room.y) : 0.0f});
  if (auto* ui = UI::inst()) ui->scale_panel(p);
  auto* col = p->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Column");
  col->set_separation(0);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  // Gives the keyboard to the new backdrop; without it Escape would not reach on_escape.
  back->grab_focus_deferred();
  // An open abandon confirmation stays over the window.
  if (auto* c = _confirm.get()) move_child(c, children().size() - 1);
  return col;
}

// Sends the player's choice for the current prompt; an empty string means leaving without
// choosing. The window is closed and _answered set before sending, so the state is already right
// for _on_server if the same prompt comes back. The quest sound follows _close because that stops
// the voice.
void QuestUI::_answer(const std::string& v) {
  _close();
  _answered = true;
  if (v == "accept" || v == "complete")
    if (auto* s = Sfx::inst()) s->quest(v);
  if (auto* g = Game::inst()) g->send_choice(v);
}

// Keeps the windows in step with the server's prompts. _last_kind, _last_data and _last_prompt
// remember what was shown for which prompt, and _answered whether a choice went out. On leaving
// the world they are reset, while an open journal is left alone since it owes no answer.
void QuestUI::_on_server(const std::string& name, const Json& d) {
  if (name == "world_leave" || name == "game_stopped") {
    // No answer may reach a prompt of another screen.
    if (is_open() && !_is_journal) _close();
    _last_kind.clear();
    _answered = false;
    return;
  }
  if (name != "input_request") return;
  const std::string prompt = engine::jstr(d, "prompt");
  // All four conditions count: something was shown, it was answered, no window is open now, and
  // the prompt is unchanged. If a menu answered at prompt "A" is followed by "A" again, it is
  // shown once more; if "B" follows, the menu is forgotten below.
  if (!_last_kind.empty() && _answered && !is_open() && prompt == _last_prompt) {
    // The answer failed and the same prompt is back: ask again.
    const std::string kind = _last_kind;
    // Copied because _menu and _dialog assign their argument to _last_data; handing them that
    // member itself would make source and target the same object.
    const Json data = _last_data;
    if (kind == "menu") _menu(data);
    else _dialog(data);
    return;
  }
  // A different prompt means the answer was taken or the talk has moved on, so the remembered
  // window must not come back later.
  if (prompt != _last_prompt) {
    _last_kind.clear();
    _answered = false;
  }
}

// Shows an NPC's list of options. What is needed to show it again is stored first, together with
// the prompt it belongs to, and _answered is cleared so that a repeated prompt does not rebuild a
// menu the player has yet to answer.
void QuestUI::_menu(const Json& d) {
  if (hud) hud->hide_npc_dialog();
  _last_kind = "menu";
  _last_data = d;
  _answered = false;
  if (auto* g = Game::inst()) _last_prompt = engine::jstr(g->input_request, "prompt");
  auto* col = _win(460);
  _qlabel(col, plain(d, "npc"), 18, Style::ACCENT_WARM, _spaced(Style::display_font(), 700, 1));
  _say(col, engine::jstr(d, "text"), true);
  _gap(col, 12);
  auto* opts = col->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Options");
  opts->set_separation(6);
  opts->set_mouse_filter(engine::MouseFilter::ignore);
  const Color story_c = Color::hex(STORY_COL);
  for (const Json& o : engine::jarr(d, "opts")) {
    // The id is what gets sent back as the answer, so an entry without one could not be chosen and
    // is skipped.
    if (!o.is_object() || !o.contains("id")) continue;
    const std::string id = engine::jstr(o, "id"), k = engine::jstr(o, "k", "func");
    const bool story = engine::jbool(o, "story");
    const Kind kind = kind_of(k);
    FrameBox n = story ? frame(with_a(story_c, 0.09f), with_a(story_c, 0.6f), 10, {3, 1, 1, 1})
                       : frame(Color{1, 1, 1, 0.035f}, with_a(Style::ACCENT, 0.22f), 10);
    FrameBox h = story ? frame(with_a(story_c, 0.16f), with_a(story_c, 0.9f), 10, {3, 1, 1, 1})
                       : frame(with_a(Style::ACCENT, 0.08f), with_a(Style::ACCENT, 0.6f), 10);
    auto* b = static_cast<PressPanel*>(opts->add_child(std::make_unique<PressPanel>(n, h)));
    b->set_name("Option:" + id);
    // Story options are taller because they carry two lines, the chapter above the label.
    b->set_custom_minimum_size({0, story ? 52.0f : 40.0f});
    b->on_press = [this, id] { _answer(id); };
    auto* row = b->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Row");
    row->set_separation(8);
    row->set_mouse_filter(engine::MouseFilter::ignore);
    // A story option shows the diamond in place of its kind's icon, except when it is ready: then
    // the tick stays, as being able to hand the quest in matters more at that moment.
    const bool diamond = story && k != "ready";
    auto* icon = _qlabel(row, diamond ? "◆" : kind.icon, diamond ? 20 : 15, diamond ? story_c : kind.color,
                         Style::display(15, 700));
    icon->set_custom_minimum_size({34, 0});
    icon->set_align(engine::TextAlign::center);
    icon->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    auto* text = row->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Text");
    text->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    text->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    text->set_mouse_filter(engine::MouseFilter::ignore);
    if (story) {
      _qlabel(text, "MAIN STORY · " + upper(plain(o, "chapter")), 9, story_c, _spaced(Style::ui_font(), 700, 1));
      _qlabel(text, plain(o, "label"), 15, Color::hex(STORY_LIGHT), Style::display(15, 700));
    } else {
      _qlabel(text, plain(o, "label"), 14, Style::TEXT);
    }
    if (*kind.tag) {
      auto* tag = _qlabel(row, upper(kind.tag), 10, story && k == "offer" ? story_c : kind.color,
                          _spaced(Style::ui_font(), 600, 1));
      tag->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    }
    auto* end = row->make_child<engine::Control>("End");
    end->set_custom_minimum_size({6, 0});
    end->set_mouse_filter(engine::MouseFilter::ignore);
  }
  auto* foot = _foot(col);
  _qbtn(foot, "Goodbye", false, [this] { _answer(""); });
}

// Shows one quest in one of three forms chosen by mode: "offer" with Decline and Accept,
// "complete" with a single button and no objectives, and anything else as a progress view with
// Close. The state for showing it again is stored just as in _menu.
void QuestUI::_dialog(const Json& d) {
  if (hud) hud->hide_npc_dialog();
  _last_kind = "dialog";
  _last_data = d;
  _answered = false;
  if (auto* g = Game::inst()) _last_prompt = engine::jstr(g->input_request, "prompt");
  const std::string mode = engine::jstr(d, "mode", "progress");
  auto* col = _win(460);
  // Has to come after _win, which closes the old window and thereby stops the voice. The line is
  // looked up by quest id and mode, so an id of "q7" on offer gives "q7.offer".
  if (hud && hud->voice) hud->voice->play(engine::jstr(d, "npc"), engine::jstr(d, "id") + "." + mode);
  const bool story = engine::jbool(d, "story");
  if (story) {
    _story_frame(col);
    _qlabel(col, "◆  MAIN STORY  ·  " + upper(plain(d, "chapter")), 10, Color::hex(STORY_COL),
            _spaced(Style::ui_font(), 700, 2));
    _gap(col, 6);
  }
  _title_row(col, plain(d, "name"), engine::jint(d, "lv", 1), story ? Color::hex(STORY_LIGHT) : Style::TEXT_BRIGHT);
  _npc_sm(col, plain(d, "npc"));
  _say(col, engine::jstr(d, "text"), true);
  // The last argument turns progress off for an offer, since nothing has been counted yet.
  if (mode != "complete") _objs(col, engine::jarr(d, "objs"), mode != "offer");
  _rewards(col, engine::jobj(d, "rw"));
  auto* foot = _foot(col);
  if (mode == "offer") {
    _qbtn(foot, "Decline", false, [this] { _answer("decline"); });
    _qbtn(foot, "Accept", true, [this] { _answer("accept"); });
  } else if (mode == "complete") {
    _qbtn(foot, "Complete Quest", true, [this] { _answer("complete"); });
  } else {
    _qbtn(foot, "Close", false, [this] { _answer(""); });
  }
}

// --- journal ---

void QuestUI::toggle_journal() {
  if (journal_open()) {
    _close();
    return;
  }
  // Opening the journal now would make _win close a menu or dialog whose prompt is still waiting
  // for an answer.
  if (is_open()) return;
  // Reported here and not in _open_journal, which also runs for every rebuild after a click on a
  // row or a tick.
  step_done("journal");
  _open_journal();
}

// Shows or hides a quest in the on-screen tracker. The change is made in the local state first,
// then drawn, then sent to the server, so the player sees it at once. A request that is turned
// down returns early: nothing is redrawn and nothing is sent.
void QuestUI::_set_shown(const std::string& id, bool on) {
  // The main quest has its own flag outside the list and does not count towards the limit.
  if (id == "main") {
    state["main_tr"] = on;
  } else {
    if (!state.contains("list") || !state["list"].is_array()) return;
    int count = 0;
    for (const Json& q : state["list"])
      if (q.is_object() && engine::jbool(q, "tr")) ++count;
    Json* rec = nullptr;
    for (Json& q : state["list"])
      if (q.is_object() && engine::jstr(q, "id") == id) {
        rec = &q;
        break;
      }
    if (!rec) return;
    // The limit bars showing, not hiding. With a maximum of 4 and four quests shown, a fifth is
    // refused until one of them is hidden. Story quests in the list count as well.
    if (on && count >= engine::jint(state, "max", 4)) return;
    (*rec)["tr"] = on;
  }
  _render_tracker();
  // A full rebuild, because the ticks and the footer button hold the value they were built with,
  // and one more or fewer shown quest can lock or unlock other rows.
  if (journal_open()) _open_journal();
  if (auto* g = Game::inst()) g->emit("quest_track", Json{{"id", id}, {"on", on}});
}

// Works out which part of the map to show on a canvas of 360 by 250 units: k is the scale from map
// pixels to units, o the map position at the top left corner. With places it frames them all and
// the player, with 448 px to spare on each side; without any it frames the whole map.
QuestUI::JournalView QuestUI::journal_view(const Json& here, Vec2 player, Vec2 map_px) {
  double x0 = 0, y0 = 0, x1 = map_px.x, y1 = map_px.y;
  bool any = false;
  for (const Json& loc : here) {
    if (!loc.is_object()) continue;
    const double x = engine::jnum(loc, "x"), y = engine::jnum(loc, "y");
    // A width of 0 marks a point, whose height is then ignored. Negative sizes are allowed for:
    // the next line sorts the edges, so x = 100 with w = -40 covers 60 to 100.
    const double w = engine::jnum(loc, "w"), h = w != 0 ? engine::jnum(loc, "h") : 0;
    const double ax = std::min(x, x + w), bx = std::max(x, x + w), ay = std::min(y, y + h), by = std::max(y, y + h);
    if (!any) x0 = ax, y0 = ay, x1 = bx, y1 = by, any = true;
    else x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
  }
  if (any) {
    x0 = std::min<double>(x0, player.x) - 448;
    y0 = std::min<double>(y0, player.y) - 448;
    x1 = std::max<double>(x1, player.x) + 448;
    y1 = std::max<double>(y1, player.y) + 448;
  }
  // At least 1, so that an empty map does not lead to a division by zero below.
  const double bw = std::max(1.0, x1 - x0), bh = std::max(1.0, y1 - y0);
  JournalView v;
  // The tighter direction wins, so the whole box fits. The third value limits the enlargement, so
  // that no fewer than 768 map pixels span the width. That matters just for a small map shown
  // whole: around places the box is at least 896 px each way, which already gives a smaller scale.
  v.k = std::min({360.0 / bw, 250.0 / bh, 360.0 / 768.0});
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // Centres the box by stepping back half a canvas. For a place and the player both at (1000,
  // 1000) the box runs from 552 to 1448, k is 250 / 896 ≈ 0.279, and o becomes about (354.9, 552).
  v.o = {float(cx - 180 / v.k), float(cy - 125 / v.k)};
  return v;
}

// The line shown over the journal map when none of the quest's places is on it; empty as soon as
// one is. Labels are listed in their order without repeats, so "Mill", "Mill", "Harbour" reads
// "Mill, Harbour". If no place has a label, it says there is nothing to mark.
std::string QuestUI::away_note(const Json& locs, const std::string& area) {
  std::vector<std::string> labels;
  bool here = false, any = false;
  for (const Json& loc : locs) {
    if (!loc.is_object()) continue;
    any = true;
    if (in_area(loc, area)) {
      here = true;
      continue;
    }
    const std::string l = Ansi::strip(engine::jstr(loc, "l"));
    if (!l.empty() && std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(l);
  }
  if (here) return "";
  if (!any || labels.empty()) return "Nothing to mark on the map.";
  std::string joined;
  for (const auto& l : labels) joined += (joined.empty() ? "" : ", ") + l;
  return "This quest takes you to " + joined + " — not on this map.";
}

namespace {

// The journal's small map: the minimap's picture, the quest's places of this map and the player.
class JournalMap : public engine::Control {
 public:
  // Takes its own list of places, already narrowed to this map, since the caller's list is gone by
  // the time it is drawn. Contents are clipped because the map picture is drawn whole and mostly
  // reaches past the edges.
  JournalMap(QuestUI* q, Json here) : engine::Control("JournalMap"), _q(q), _here(std::move(here)) {
    set_custom_minimum_size({0, 250});
    set_mouse_filter(engine::MouseFilter::ignore);
    set_clip_contents(engine::ClipContents::yes);
    resized.connect(this, [this] {
      // Keeps the 360 to 250 proportions that journal_view assumes: a width of 540 asks for a
      // height of 375. A difference of up to 1 px is let go, so that setting the height does not
      // set off one resize after another.
      const float want = std::round(get_size().x * 250.0f / 360.0f);
      if (std::fabs(want - custom_minimum_size().y) > 1) set_custom_minimum_size({0, want});
      queue_redraw();
    });
  }

 protected:
  void _draw(engine::DrawList& list) override {
    const Vec2 s = get_size();
    list.add_rect({{0, 0}, s}, Color::hex("#0a0d16"));
    Minimap* mm = _q->hud ? _q->hud->minimap : nullptr;
    auto tex = mm ? mm->base_texture() : nullptr;
    // Without the minimap's picture just the dark background remains. Past this line _q->hud is
    // known to be set, because the minimap came from it.
    if (!tex || s.x <= 0) return;
    // Widget pixels per canvas unit. Markers and line widths are multiplied by it so that they
    // grow with the panel; the label text keeps its size of 11.
    const float u = s.x / 360.0f;
    const auto [mw, mh] = mm->map_tiles();
    const Vec2 map_px{32.0f * mw, 32.0f * mh};
    // Stays at (0, 0) if the player's figure is not known yet, and the view is then framed with
    // that corner.
    Vec2 player;
    if (_q->hud->world && _q->hud->world->me) player = {float(_q->hud->world->me->x), float(_q->hud->world->me->y)};
    const auto v = QuestUI::journal_view(_here, player, map_px);
    const float k = float(v.k);
    // From map pixels to widget pixels: subtract the view's origin, then scale to canvas units and
    // on to the widget.
    auto X = [&](Vec2 p) { return (p - v.o) * k * u; };
    list.add_texture_rect(tex, {X({0, 0}), map_px * k * u});
    const Color ring = Color::hex("#1a1206");
    // Names are collected and drawn after all the places, so that no marker covers the name of
    // another place.
    std::vector<std::pair<Vec2, std::string>> labels;
    for (const Json& loc : _here) {
      const Vec2 p{float(engine::jnum(loc, "x")), float(engine::jnum(loc, "y"))};
      const float w = float(engine::jnum(loc, "w"));
      const std::string l = Ansi::strip(engine::jstr(loc, "l"));
      // A place with a width is an area and gets a tinted, dashed rectangle; one without is a
      // point with a dot and a halo.
      if (w != 0) {
        const engine::Rect2 r{X(p), Vec2{w, float(engine::jnum(loc, "h"))} * k * u};
        list.add_rect(r, Color{240 / 255.0f, 196 / 255.0f, 106 / 255.0f, 0.22f});
        const Color dc{1, 214 / 255.0f, 120 / 255.0f, 0.95f};
        for (const auto& [a, b] : MinimapView::_dashes(r, 5 * u, 5 * u)) {
          const std::array<Vec2, 2> pts{a, b};
          const std::array<Color, 1> cs{dc};
          list.add_polyline(pts, cs, 2 * u);
        }
        labels.push_back({{r.position.x + r.size.x / 2, r.position.y - 5 * u}, l});
      } else {
        const Vec2 q = X(p);
        // The halo shows the place's radius at map scale but does not go below 7 units, the size
        // of the dark ring drawn over it. At k = 0.279 a radius of 100 gives about 28 units, and
        // one of 10 is raised to 7.
        list.add_circle(q, std::max(7.0f, float(engine::jnum(loc, "r")) * k) * u,
                        Color{240 / 255.0f, 196 / 255.0f, 106 / 255.0f, 0.25f});
        list.add_circle(q, 7 * u, ring);
        list.add_circle(q, 5 * u, Color::hex("#ffd34d"));
        labels.push_back({{q.x, q.y - 11 * u}, l});
      }
    }
    for (const auto& [at, l] : labels) {
      if (l.empty()) continue;
      const engine::TextLayout layout = engine::TextLayout::build(l, Style::ui_font(), 11);
      if (layout.lines().empty()) continue;
      engine::TextStyle st;
      st.color = {0xfb / 255.0f, 0xe7 / 255.0f, 0xb0 / 255.0f, 1};
      st.outline_px = 3;
      st.outline_color = {5 / 255.0f, 7 / 255.0f, 12 / 255.0f, 0.85f};
      // Centred on the marker, with the text's baseline at the given height; the first line's
      // baseline is taken off because the painter is given the top.
      engine::TextPainter::shared().draw(list, layout, {at.x - layout.width() / 2, at.y - layout.lines().front().baseline}, st);
    }
    // Drawn last so that the player's dot stays visible on top of places and names.
    const Vec2 me = X(player);
    list.add_circle(me, 6.5f * u, Color::hex("#0a0d16"));
    list.add_circle(me, 4.5f * u, Color::white());
  }

 private:
  QuestUI* _q;
  Json _here;
};

}  // namespace

// The map gets the places of the current area, while the note is made from the full list, since it
// has to name the ones elsewhere.
void QuestUI::_journal_map(engine::BoxContainer* into, const Json& locs) {
  const std::string area = _area();
  Json here = Json::array();
  for (const Json& loc : locs)
    if (loc.is_object() && in_area(loc, area)) here.push_back(loc);
  auto* box = into->make_child<engine::PanelContainer>("MapBox");
  box->set_frame_override("panel", frame(Color::hex("#0a0d16"), with_a(Style::ACCENT, 0.3f), 10));
  box->set_clip_contents(engine::ClipContents::yes);
  box->set_mouse_filter(engine::MouseFilter::ignore);
  auto* stack = box->make_child<engine::Control>("Stack");
  stack->set_mouse_filter(engine::MouseFilter::ignore);
  auto* map = box->make_child<JournalMap>(this, here);
  (void)stack;
  const std::string note = away_note(locs, area);
  if (!note.empty()) {
    auto* n = map->make_child<engine::Label>(note, "AwayNote");
    n->set_font_size(11);
    n->set_color(Style::TEXT);
    n->set_wrap(engine::TextWrap::word);
    // Pinned to the bottom edge of the map at full width, less 10 px on each side, so it stays
    // there when the map changes height.
    n->set_anchors(0, 1, 1, 1);
    n->set_offsets(10, -24, -10, -6);
    n->set_mouse_filter(engine::MouseFilter::ignore);
  }
}

// Builds the whole journal anew from state: quest list on the left, details and map of the
// selected quest on the right. Selecting a card or ticking a quest comes back here, so no part of
// the window has to be updated by itself.
void QuestUI::_open_journal() {
  const Json& list = engine::jarr(state, "list");
  // The selected quest may have left the list since the last time, for instance after being
  // abandoned; the main quest is shown then.
  if (_journal_sel != "main") {
    bool found = false;
    for (const Json& q : list)
      if (q.is_object() && engine::jstr(q, "id") == _journal_sel) found = true;
    if (!found) _journal_sel = "main";
  }
  auto* col = _win(860, 560, {16, 14, 16, 14});
  // Must follow _win, whose call to _close clears the flag. Until it is set, Escape would not
  // close this window.
  _is_journal = true;
  // Head.
  auto* head = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Head");
  head->set_mouse_filter(engine::MouseFilter::ignore);
  auto title = Style::modal_title("Quest Journal");
  head->add_child(std::move(title));
  auto* x = head->make_child<engine::Button>("✕", "Close");
  x->set_flat(true);
  x->set_focus_mode(engine::FocusMode::none);
  x->set_color_override("font_color", with_a(Style::ACCENT_LIGHT, 0.7f));
  x->set_color_override("font_hover_color", Style::ACCENT_LIGHT);
  x->pressed.connect(x, [this] { _close(); });
  _gap(col, 10);
  auto* rule = col->make_child<engine::ColorRect>(with_a(Style::ACCENT, 0.2f), "Rule");
  rule->set_custom_minimum_size({0, 1});
  rule->set_mouse_filter(engine::MouseFilter::ignore);
  _gap(col, 12);
  auto* body = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Body");
  body->set_separation(14);
  body->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  body->set_mouse_filter(engine::MouseFilter::ignore);
  auto* ls = body->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "ListScroll");
  ls->set_custom_minimum_size({250, 0});
  auto* lcol = ls->make_child<engine::BoxContainer>(engine::Orientation::vertical, "List");
  lcol->set_separation(5);
  lcol->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* ds = body->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "DetailScroll");
  ds->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* dcol = ds->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Details");
  dcol->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  const std::int64_t max = engine::jint(state, "max", 4);
  // count takes in every shown quest of the list, story ones too, to match the limit in
  // _set_shown; sides counts the quests that are not story, shown or not.
  int count = 0, sides = 0;
  for (const Json& q : list)
    if (q.is_object()) {
      if (engine::jbool(q, "tr")) ++count;
      if (!engine::jbool(q, "story")) ++sides;
    }
  const bool full = count >= max;

  auto* tip = _qlabel(lcol, "Tick the quests to show on the right of the screen.", 11, Style::MUTED, std::nullopt, true);
  tip->set_custom_minimum_size({240, 0});
  auto group = [&](const std::string& text, const std::string& right) {
    _gap(lcol, 6);
    auto* row = lcol->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Group");
    row->set_mouse_filter(engine::MouseFilter::ignore);
    auto* l = _qlabel(row, upper(text), 10, Style::ACCENT_WARM, _spaced(Style::display_font(), 600, 2));
    l->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    if (!right.empty()) _qlabel(row, upper(right), 10, Style::MUTED, _spaced(Style::ui_font(), 600, 1));
  };
  // Adds one line to the list: a tick box to show or hide the quest and a card to select it. cls
  // is "main", "ready" or empty and sets the colours; locked disables the tick while the limit is
  // reached.
  auto row = [&](const std::string& id, const std::string& name, const std::string& second, const std::string& cls,
                 bool shown, bool locked) {
    auto* r = lcol->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Row:" + id);
    r->set_separation(6);
    r->set_mouse_filter(engine::MouseFilter::ignore);
    auto* tick = r->make_child<engine::Button>(shown ? "✓" : "", "Tick");
    tick->set_flat(true);
    tick->set_focus_mode(engine::FocusMode::none);
    tick->set_custom_minimum_size({26, 0});
    tick->set_disabled(locked);
    tick->set_font_size(12);
    tick->set_font_override("font", Style::ui_font().with_weight(800));
    const FrameBox on_box = frame(Style::ACCENT, Style::ACCENT, 4, {2, 2, 2, 2}, {3, 0, 3, 0});
    const FrameBox off_box = frame(Color{0, 0, 0, 0.35f}, with_a(Style::ACCENT, 0.55f), 4, {2, 2, 2, 2}, {3, 0, 3, 0});
    // The same box for all states, so the tick looks alike under the mouse; a locked one is told
    // apart by the fading below.
    for (const char* st : {"normal", "hover", "pressed", "disabled"}) tick->set_frame_override(st, shown ? on_box : off_box);
    tick->set_color_override("font_color", Color::hex("#1a1206"));
    tick->set_color_override("font_hover_color", Color::hex("#1a1206"));
    if (locked) tick->set_modulate(Color{1, 1, 1, 0.35f});
    tick->set_tooltip_text(locked ? "Up to " + std::to_string(max) + " side quests can be shown — hide one first"
                           : shown ? "Shown on screen — click to hide"
                                   : "Hidden — click to show on screen");
    tick->pressed.connect(tick, [this, id, shown] { _set_shown(id, !shown); });
    const bool sel = _journal_sel == id;
    const std::array<float, 4> m{12, 9, 10, 9};
    FrameBox n = sel ? frame(with_a(Style::ACCENT, 0.12f), with_a(Style::ACCENT, 0.6f), 9, {3, 1, 1, 1}, m)
                     : frame(Color{1, 1, 1, 0.03f}, Color{1, 1, 1, 0.15f}, 9, {3, 1, 1, 1}, m);
    // The selected card uses its normal frame for hover too, so it does not lose its highlight
    // under the mouse.
    FrameBox h = sel ? n : frame(Color{1, 1, 1, 0.03f}, Color{1, 1, 1, 0.35f}, 9, {3, 1, 1, 1}, m);
    auto* card = static_cast<PressPanel*>(r->add_child(std::make_unique<PressPanel>(n, h)));
    card->set_name("Card:" + id);
    card->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    card->set_custom_minimum_size({0, 50});
    // Hidden quests get a faint bar whatever their kind; for shown ones the colour tells main,
    // ready and ordinary side quests apart.
    card->bar = !shown ? Color{1, 1, 1, 0.15f}
                : cls == "main" ? Color::hex(STORY_COL)
                : cls == "ready" ? Color::hex("#6fd18a")
                                 : with_a(Color::hex("#ffd23f"), 0.45f);
    card->on_press = [this, id] {
      // Set before the rebuild, which reads it to choose the highlighted card and the details.
      _journal_sel = id;
      _open_journal();
    };
    auto* t = card->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Text");
    t->set_mouse_filter(engine::MouseFilter::ignore);
    auto* a = _qlabel(t, name, 13, Style::TEXT_BRIGHT, Style::ui_font().with_weight(600));
    a->set_overflow(engine::TextOverflow::ellipsis);
    a->set_custom_minimum_size({150, 0});
    auto* b = _qlabel(t, second, 11, cls == "ready" ? Color::hex(QW_READY) : Style::MUTED);
    b->set_overflow(engine::TextOverflow::ellipsis);
    b->set_custom_minimum_size({150, 0});
  };
  // The second line of a card: where to hand the quest in once it is ready, or else its level and
  // giver. Without a separate person to return to, the giver is named.
  auto second_of = [](const Json& q) {
    if (engine::jbool(q, "ready")) {
      std::string to = plain(q, "turnin");
      if (to.empty()) to = plain(q, "giver");
      return "Return to " + to;
    }
    return "Lv " + std::to_string(engine::jint(q, "lv", 1)) + " · " + plain(q, "giver");
  };
  const Json& main = engine::jobj(state, "main");
  const bool has_main = main.is_object() && !main.empty();
  group("Main quest", "");
  if (has_main) row("main", plain(main, "name"), plain(main, "text"), "main", main_shown(), false);
  // Story quests from the list stand under the main quest, the rest under "Side quests"; the two
  // loops test opposite conditions, so an entry appears in one group.
  for (const Json& q : list)
    if (q.is_object() && engine::jbool(q, "story")) {
      const bool tr = engine::jbool(q, "tr");
      // Locked just when hidden and at the limit, so the shown ones can still be unticked to make
      // room.
      row(engine::jstr(q, "id"), "◆ " + plain(q, "name"), second_of(q), engine::jbool(q, "ready") ? "ready" : "main", tr,
          !tr && full);
    }
  group("Side quests", std::to_string(count) + "/" + std::to_string(max) + " shown · " + std::to_string(sides));
  if (sides == 0) {
    auto* r = lcol->make_child<engine::RichTextLabel>("NoSides");
    r->set_fonts([] {
      engine::RichTextFonts f;
      f.normal = Style::ui_font();
      f.bold = Style::ui_font().with_weight(700);
      f.normal_px = f.bold_px = 12;
      return f;
    }());
    r->set_fit_content(engine::FitContent::yes);
    r->set_wrap(engine::TextWrap::word);
    r->set_default_color(Style::MUTED);
    r->set_mouse_filter(engine::MouseFilter::ignore);
    r->set_text("No side quests yet — look for [b][color=#ffd23f]![/color][/b] over the townsfolk.");
  }
  for (const Json& q : list)
    if (q.is_object() && !engine::jbool(q, "story")) {
      const bool tr = engine::jbool(q, "tr");
      row(engine::jstr(q, "id"), plain(q, "name"), second_of(q), engine::jbool(q, "ready") ? "ready" : "", tr, !tr && full);
    }

  // Details.
  Json locs = Json::array();
  if (_journal_sel == "main") {
    if (has_main) {
      _title_row(dcol, plain(main, "name"));
      _npc_sm(dcol, "Main quest");
      _say(dcol, engine::jstr(main, "desc"));
      _sec(dcol, "Objective");
      const bool done = engine::jbool(main, "done");
      _qlabel(dcol, (done ? "✔ " : "◇ ") + plain(main, "text"), 13, done ? Color::hex(QW_READY) : Style::TEXT, std::nullopt,
              true);
      auto* foot = _foot(dcol, true);
      // Placed before the single button, so that it sits at the right as in the footer of the
      // other quests.
      _spread(foot);
      const bool on = main_shown();
      _qbtn(foot, on ? "Hide from screen" : "Show on screen", !on, [this, on] { _set_shown("main", !on); });
      locs = engine::jarr(main, "locs");
    }
  } else {
    for (const Json& q : list) {
      if (!q.is_object() || engine::jstr(q, "id") != _journal_sel) continue;
      const std::string id = engine::jstr(q, "id"), name = plain(q, "name");
      _title_row(dcol, name, engine::jint(q, "lv", 1));
      const std::string giver = plain(q, "giver");
      std::string turnin = plain(q, "turnin");
      if (turnin.empty()) turnin = giver;
      // The person to return to is named just when that is not the giver.
      _npc_sm(dcol, "From " + giver + (turnin != giver ? " · turn in to " + turnin : ""));
      _say(dcol, engine::jstr(q, "desc"));
      _objs(dcol, engine::jarr(q, "objs"), true);
      if (engine::jbool(q, "ready")) {
        _gap(dcol, 10);
        _qlabel(dcol, "✔ Complete — return to " + turnin, 13, Color::hex(QW_READY), Style::ui_font().with_weight(600));
      }
      _rewards(dcol, engine::jobj(q, "rw"));
      auto* foot = _foot(dcol, true);
      auto* ab = _qbtn(foot, "Abandon", false, [this, id, name] {
        // The confirmation belongs to the quest layer and not to the journal window, so it
        // outlives a rebuild; the weak handle lets _win move it back to the top. Its callback
        // holds a copy of the id, since the button and the list entry may be gone by the time it
        // is answered.
        _confirm = engine::Weak<engine::Control>(Dialogs::confirm(
            this, "Abandon " + name + "? Its progress will be lost.",
            [id] {
              // Just asks the server; the quest stays in the local list here.
              if (auto* g = Game::inst()) g->emit("quest_abandon", Json{{"id", id}});
            },
            "Abandon", Danger::yes));
      });
      ab->set_color_override("font_color", Color::hex("#e7a0a0"));
      ab->set_color_override("font_hover_color", Color::hex("#e7a0a0"));
      _spread(foot);
      const bool tr = engine::jbool(q, "tr");
      auto* sb = _qbtn(foot, tr ? "Hide from screen" : "Show on screen", !tr, [this, id, tr] { _set_shown(id, !tr); });
      // The same rule as for the ticks: at the limit a hidden quest cannot be shown, but a shown
      // one can be hidden.
      sb->set_disabled(!tr && full);
      locs = engine::jarr(q, "locs");
      break;
    }
  }
  _sec(dcol, "Map");
  _journal_map(dcol, locs);
}

}  // namespace nadrel
