// The feed of short popups (also written to the chat dock's Activity tab), the lines of kill
// rewards and gathered materials, the gather progress box, the NPC speech box and the server's
// yes/no questions.
#include "client/world/hud/world_hud.h"

#include "client/game.h"
#include "client/keys.h"
#include "client/settings.h"
#include "client/ui/ansi.h"
#include "client/ui/chat_dock.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/sound/sfx.h"
#include "client/world/sound/voice.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/text/text_layout.h"
#include "engine/text/text_types.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Json;

namespace {

// Works on its own copy, so shared style colours passed in are not changed.
Color alpha(Color c, float a) {
  c.a = a;
  return c;
}

// Names and other message text pass through here before being joined to markup, so that a bracket
// in them is shown and not read as a tag.
std::string esc(std::string_view s) { return engine::rich_escape(s); }

// A list entry as text: a record's `name`, a record without one written whole, or a text.
std::string entry_name(const Json& e) {
  if (e.is_string()) return e.get<std::string>();
  if (e.is_object()) {
    auto it = e.find("name");
    if (it != e.end() && it->is_string()) return it->get<std::string>();
  }
  return engine::json_dump(e);
}

// Gives a reference in every case: the array inside d, or a static empty one when d is no object
// or the key holds no array. Callers can loop without checks, but d must outlive the reference.
const Json& list_of(const Json& d, const char* key) {
  static const Json empty = Json::array();
  if (!d.is_object()) return empty;
  auto it = d.find(key);
  return it != d.end() && it->is_array() ? *it : empty;
}

// The interface font for rich text at one size, bold included.
engine::RichTextFonts rich_fonts(float px) {
  engine::RichTextFonts fonts;
  fonts.normal = Style::ui_font();
  fonts.bold = Style::ui_font().with_weight(engine::RichTextFonts::BOLD_WEIGHT);
  fonts.normal_px = px;
  fonts.bold_px = px;
  return fonts;
}

// Code points of a UTF-8 text.
std::size_t code_points(std::string_view s) {
  // Bytes of the form 10xxxxxx continue a character and are not counted. "×5" is three bytes, of
  // which the second is a continuation, so the count is 2.
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// --- construction ---

void WorldHud::_build_feed() {
  _feed = make_child<engine::BoxContainer>(engine::Orientation::vertical, "Feed");
  _feed->set_separation(4);
  // Lines gather at the lower end of the column. New ones are added last, so the newest stands at
  // the bottom and older ones move up.
  _feed->set_alignment(engine::Alignment::end);
  _feed->set_mouse_filter(engine::MouseFilter::ignore);
  _feed->set_custom_minimum_size({280, 0});
  Style::dock(_feed, "bl", {12, 12});
}

// The box is built once and hidden; npc_dialog fills and shows it for each speech, and
// hide_npc_dialog puts it away.
void WorldHud::_build_dialog() {
  auto p = std::make_unique<engine::PanelContainer>("NpcDialog");
  engine::FrameBox box = Style::box(Style::PANEL_2, alpha(Style::ACCENT, 0.4f), 14, 1, 0);
  box.with_margins(20, 16, 20, 12);
  box.style.shadow = Color{0, 0, 0, 0.7f};
  box.style.shadow_size_px = 18;
  p->set_frame_override("panel", box);
  p->set_custom_minimum_size({560, 0});
  // The panel alone takes the mouse. The column and labels inside ignore it, so a click on the
  // text still reaches the handler below.
  p->set_mouse_filter(engine::MouseFilter::stop);
  p->gui_input.connect(p.get(), [this](const engine::InputEvent& e) {
    // Reacts to the press of any mouse button; the release is ignored, so one click closes the box
    // once.
    if (e.type != engine::InputEventType::mouse_button || !e.pressed) return;
    // Marks the click as used, so that closing the box does not also count as a click on something
    // else.
    if (_dialog) _dialog->accept_event();
    hide_npc_dialog();
  });
  _dialog = static_cast<engine::PanelContainer*>(add_child(std::move(p)));
  Style::dock(_dialog, "bc", {0, 120});
  auto* col = _dialog->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(6);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  _dialog_name = col->make_child<engine::Label>("", "Speaker");
  _dialog_name->set_font(Style::display(15, 700));
  _dialog_name->set_font_size(15);
  _dialog_name->set_color(Style::ACCENT_WARM);
  _dialog_name->set_mouse_filter(engine::MouseFilter::ignore);
  _dialog_text = col->make_child<engine::RichTextLabel>("Speech");
  _dialog_text->set_fonts(rich_fonts(15));
  _dialog_text->set_fit_content(engine::FitContent::yes);
  _dialog_text->set_wrap(engine::TextWrap::word);
  _dialog_text->set_default_color(Style::TEXT_BRIGHT);
  _dialog_text->set_custom_minimum_size({520, 0});
  _dialog_text->set_mouse_filter(engine::MouseFilter::ignore);
  auto* foot = col->make_child<engine::Label>("Click or press " + Keys::label("interact"), "Footer");
  foot->set_font_size(10);
  foot->set_color(Style::MUTED);
  foot->set_align(engine::TextAlign::right);
  foot->set_mouse_filter(engine::MouseFilter::ignore);
  _dialog->hide();
}

// --- the feed ---

std::size_t WorldHud::visible_chars(const std::string& markup) {
  // Tags are removed before counting: "[b]Ore[/b]" gives 3.
  return code_points(engine::RichTextMarkup::strip(markup));
}

// The text goes to the log and the chat dock first, and only then do the setting and the
// missing-column check decide about a popup. A player who has turned popups off still finds every
// line in the Activity tab.
void WorldHud::feed(const std::string& text, const std::string& kind) {
  (void)kind;  // every kind shows alike
  StandInLog::record("hud.feed " + text);
  if (auto* ui = UI::inst())
    if (auto* chat = dynamic_cast<ChatDock*>(ui->chat.get())) chat->activity(text);
  if (auto* s = Settings::inst()) {
    const Json on = s->get_value("feed_popups");
    // Only a stored false turns the popups off; a missing value or one of another type leaves them
    // on.
    if (on.is_boolean() && !on.get<bool>()) return;
  }
  if (!_feed) return;
  auto p = std::make_unique<engine::PanelContainer>("FeedLine");
  p->set_frame_override("panel", Style::box(alpha(NAVY, 0.8f), Color::hex(SLATE), 8, 1, 5));
  p->set_mouse_filter(engine::MouseFilter::ignore);
  // Each line keeps its own width at the left instead of stretching across the column.
  p->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  auto* label = p->make_child<engine::RichTextLabel>("Text");
  label->set_fonts(rich_fonts(12));
  label->set_fit_content(engine::FitContent::yes);
  label->set_default_color(Style::TEXT);
  label->set_mouse_filter(engine::MouseFilter::ignore);
  // One line as wide as its text; a long one wraps at the feed's width.
  label->set_wrap(engine::TextWrap::word);
  // Measures the text without its tags, at the label's 12 pixels. Rounding up and adding 4 leaves
  // some slack, so that a short line does not wrap over a fraction of a pixel.
  const float one_line =
      std::ceil(engine::TextLayout::build(engine::RichTextMarkup::strip(text), Style::ui_font().with_weight(600), 12)
                    .width()) +
      4;
  label->set_custom_minimum_size({visible_chars(text) > FEED_WRAP_CHARS ? FEED_MAX_W : one_line, 0});
  label->set_text(text);
  auto* panel = static_cast<engine::Control*>(_feed->add_child(std::move(p)));
  // _feed_items runs from oldest to newest beside the column's children. The reference is weak
  // because the tree owns the panel and may free it first.
  _feed_items.push_back({engine::Weak<engine::Control>(panel), _now()});
  // Entries whose panel is gone are dropped before counting; otherwise they would push out lines
  // still on screen.
  std::erase_if(_feed_items, [](const FeedPopup& f) { return f.panel.get() == nullptr; });
  while (_feed_items.size() > std::size_t(FEED_MAX)) {
    if (auto* old = _feed_items.front().panel.get()) {
      // At once: the column must not show seven lines for the rest of the frame.
      _feed->remove_child(old);
    }
    // The entry goes even when its panel was already gone, so each round shortens the list and the
    // loop ends.
    _feed_items.erase(_feed_items.begin());
  }
}

// A line stays fully visible for FEED_STAY_S, fades evenly over FEED_FADE_S and is then freed.
// Halfway through the fade its alpha is 0.5.
void WorldHud::_feed_expire() {
  if (_feed_items.empty()) return;
  const double now = _now();
  for (auto& f : _feed_items) {
    auto* p = f.panel.get();
    if (!p) continue;
    const double age = now - f.born;
    if (age >= FEED_STAY_S + FEED_FADE_S) {
      p->queue_free();
    } else if (age > FEED_STAY_S) {
      Color m = p->modulate();
      m.a = float(1.0 - (age - FEED_STAY_S) / FEED_FADE_S);
      p->set_modulate(m);
    }
  }
  // The age is tested again because a panel queued for freeing can still be reachable through its
  // weak reference at this point.
  std::erase_if(_feed_items, [now](const FeedPopup& f) {
    return f.panel.get() == nullptr || now - f.born >= FEED_STAY_S + FEED_FADE_S;
  });
}

// Builds pairs of markup and kind in a fixed order: champion, kill, loot, levels, skills learned,
// quest progress. The kill line is always present. reward relies on the champion line, when there
// is one, being first.
std::vector<std::pair<std::string, std::string>> WorldHud::reward_lines(const Json& d) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string enemy = esc(engine::jstr(d, "enemy"));
  const std::string champion = engine::jstr(d, "champion");
  if (!champion.empty())
    out.emplace_back("[color=#ffd76a]★ Champion slain — " + esc(champion) + " " + enemy + "[/color]", "lvl");
  const std::int64_t exp = whole(d.is_object() && d.contains("exp") ? d["exp"] : Json(), 0);
  const std::int64_t gold = whole(d.is_object() && d.contains("gold") ? d["gold"] : Json(), 0);
  std::vector<std::string> parts;
  // Amounts of zero or less are left out. With 12 experience and 3 gold the kill line reads "⚔
  // Wolf  +12 EXP  +3 gold".
  if (exp > 0) parts.push_back("[color=#b9a0ff]+" + std::to_string(exp) + " EXP[/color]");
  if (gold > 0) parts.push_back("[color=#f0c46a]+" + std::to_string(gold) + " gold[/color]");
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "  " : "") + parts[i];
  std::string kill = "⚔ " + enemy + "  " + joined;
  if (engine::jbool(d, "shared", false)) kill += "  [color=#8b8fa0](party share)[/color]";
  out.emplace_back(kill, "kill");
  for (const auto& e : list_of(d, "loot")) out.emplace_back("[color=#7ee08a]✦ " + esc(entry_name(e)) + "[/color]", "loot");
  for (const auto& e : list_of(d, "lvl")) {
    const std::int64_t lv = whole(e.is_object() && e.contains("lv") ? e["lv"] : Json(), 0);
    out.emplace_back("[color=#ffd75e]★ " + esc(engine::jstr(e, "n")) + " reached level " + std::to_string(lv) +
                         "![/color]",
                     "lvl");
  }
  for (const auto& e : list_of(d, "learned"))
    out.emplace_back("[color=#9fd3ff]" + esc(e.is_string() ? e.get<std::string>() : engine::json_dump(e)) + "[/color]",
                     "lvl");
  for (const auto& e : list_of(d, "quest")) {
    std::string t;
    // A quest record gives its "q" and "m" texts joined by a dash. Escaping happens once, after
    // the text is put together.
    if (e.is_object()) t = engine::jstr(e, "q") + " — " + engine::jstr(e, "m");
    else if (e.is_string()) t = e.get<std::string>();
    else t = engine::json_dump(e);
    out.emplace_back("[color=#f5e2b3]" + esc(t) + "[/color]", "lvl");
  }
  return out;
}

void WorldHud::reward(const Json& d) {
  StandInLog::record("hud.reward " + engine::jstr(d, "enemy"));
  const auto lines = reward_lines(d);
  // Counts the lines already shown. The champion test below is the same one reward_lines makes, so
  // index 0 is that line whenever the test passes, and the final loop goes on from the next.
  std::size_t i = 0;
  // The champion line comes before the sounds and the kill line.
  if (!engine::jstr(d, "champion").empty()) feed(lines[i].first, lines[i].second), ++i;
  if (world && world->sfx) {
    // Each sound plays at most once per reward, however much gold or however many items it brings.
    if (whole(d.is_object() && d.contains("gold") ? d["gold"] : Json(), 0) > 0) world->sfx->coins();
    if (!list_of(d, "loot").empty()) world->sfx->pickup();
  }
  for (; i < lines.size(); ++i) feed(lines[i].first, lines[i].second);
}

// An empty or missing "mats" list is taken to mean that nothing fitted in the pouch and gives the
// red "loss" line instead.
std::pair<std::string, std::string> WorldHud::gathered_line(const Json& d) {
  const Json& mats = list_of(d, "mats");
  if (mats.empty()) return {"[color=#e05555]Your materials pouch is full for that.[/color]", "loss"};
  std::string parts;
  for (std::size_t i = 0; i < mats.size(); ++i) {
    const Json& m = mats[i];
    std::string part;
    if (m.is_object()) {
      part = "[b]" + esc(engine::jstr(m, "name")) + "[/b]";
      const std::int64_t qty = whole(m.contains("qty") ? m["qty"] : Json(), 1);
      // The amount is shown only above 1: a quantity of 3 gives "[b]Iron Ore[/b] ×3", a single
      // piece just the name.
      if (qty > 1) part += " ×" + std::to_string(qty);
    } else {
      part = esc(m.is_string() ? m.get<std::string>() : engine::json_dump(m));
    }
    parts += (i ? ", " : "") + part;
  }
  const std::string k = engine::jstr(d, "k");
  const char* icon = k == "ore" ? "⛏" : k == "tree" ? "🪓" : k == "herb" ? "🌿" : "✦";
  return {std::string("[color=#9fe0a0]") + icon + " Gathered " + parts + "[/color]", "loot"};
}

void WorldHud::gathered(const Json& d) {
  StandInLog::record("hud.gathered " + engine::json_dump(d));
  const auto [text, kind] = gathered_line(d);
  feed(text, kind);
}

// --- gathering ---

void WorldHud::gather_bar(double duration, const std::string& kind, const Json& node) {
  {
    char b[64];
    std::snprintf(b, sizeof b, "%g", duration);
    StandInLog::record("hud.gather_bar " + std::string(b) + " " + kind + " " + engine::json_dump(node));
  }
  // The duration also serves as the running flag: at zero or below, _gather_step does nothing. A
  // non-finite value therefore counts as a stop.
  _gather_d = std::isfinite(duration) ? duration : 0.0;
  _gather_t = 0;
  if (!_gather_box) return;
  // A call with a duration of zero or less is the way to cancel a gather in progress.
  if (_gather_d <= 0) {
    _gather_box->hide();
    return;
  }
  const char* verb = kind == "ore" ? "Mining" : kind == "tree" ? "Chopping" : "Gathering";
  std::string what = engine::jstr(node, "n");
  // The node's "n" text is preferred and "m" is the substitute. With neither, the label is the
  // verb alone.
  if (what.empty()) what = engine::jstr(node, "m");
  _gather_label->set_text(std::string(verb) + (what.empty() ? "" : " " + what) + "…");
  _gather->set_value(0);
  _gather_box->show();
}

// Advances the bar from tick. With a duration of 2 and steps of 0.5 it shows 25, 50, 75 and 100,
// and hides on the last. The elapsed time then stays at or above the duration, which keeps later
// frames idle until gather_bar resets it.
void WorldHud::_gather_step(double dt) {
  if (_gather_d <= 0 || !_gather_box) return;
  if (_gather_t >= _gather_d) return;
  _gather_t += dt;
  // The last step usually overshoots the duration, so the percentage is limited to 100.
  _gather->set_value(std::clamp(_gather_t / _gather_d * 100.0, 0.0, 100.0));
  if (_gather_t >= _gather_d) _gather_box->hide();
}

// --- NPC speech ---

double WorldHud::dialog_seconds(const std::string& text) { return std::max(4.0, 0.06 * double(code_points(text))); }

// The voice line plays even if the box was not built. The box stays for 0.06 seconds per code
// point but at least 4 seconds: 50 characters give 4, and 200 give 12.
void WorldHud::npc_dialog(const std::string& name, const std::string& text, const std::string& vo) {
  StandInLog::record("hud.npc_dialog " + name + " | " + text + " | " + vo);
  if (!vo.empty() && voice) voice->play(name, vo);
  if (!_dialog) return;
  _dialog_name->set_text(name);
  _dialog_text->set_text(Ansi::to_bbcode(text));
  _dialog->show();
  // Without this, the timer of an earlier speech would close the new one too soon.
  _dialog_tw.cancel();
  // If there is no scheduler, no timer runs and the box stays until it is clicked or
  // hide_npc_dialog is called.
  if (auto* sch = _sched()) _dialog_tw = sch->after(this, dialog_seconds(text), [this] { hide_npc_dialog(); });
}

void WorldHud::hide_npc_dialog() {
  // A click can close the box before its time is up, so the pending timer is dropped along with
  // it.
  _dialog_tw.cancel();
  if (_dialog) _dialog->hide();
}

// --- yes/no questions ---

void WorldHud::confirm(const Json& data) {
  // Keeps the question in _confirm_data, so that it can be put again if the answer is lost on its
  // way to the server.
  StandInLog::record("hud.confirm " + engine::json_dump(data));
  auto* ui = UI::inst();
  if (!ui) return;
  // Anything but an object becomes an empty one, so the lookups below work on an object and the
  // button falls back to "OK".
  _confirm_data = data.is_object() ? data : Json::object();
  _confirm_answered = false;
  // The signals are connected once for all questions. A connection per call would make one lost
  // answer ask several times over. The flag is set only when Game exists, so an earlier call
  // without it leaves the work to the next.
  if (!_confirm_hooked) {
    if (auto* g = Game::inst()) {
      _confirm_hooked = true;
      // An answer that did not reach the server: Game gives the prompt back, and the question
      // is asked again rather than lost.
      g->choice_lost.connect(this, [this](const std::string&) {
        // A lost choice matters here only if this question was answered and no newer prompt has
        // come since.
        if (!_confirm_answered) return;
        // confirm takes a reference and assigns to _confirm_data, so it is given a separate copy
        // rather than the member itself.
        const Json again = _confirm_data;
        confirm(again);
      });
      g->server_event.connect(this, [this](const std::string& name, const Json&) {
        if (name == "input_request") _confirm_answered = false;  // a newer prompt: answered
      });
    }
  }
  std::string ok = engine::jstr(_confirm_data, "ok");
  if (ok.empty()) ok = "OK";
  const auto answer = [this](const char* choice) {
    // Set before sending, so that the choice_lost handler finds it set even if the loss is
    // reported during the call.
    _confirm_answered = true;
    if (auto* g = Game::inst()) g->send_choice(choice);
  };
  ui->confirm(
      Ansi::strip(engine::jstr(_confirm_data, "text")), [answer] { answer("y"); }, ok, Danger::no,
      [answer] { answer("n"); }, engine::to_upper_utf8(Ansi::strip(engine::jstr(_confirm_data, "title"))), this);
}

}  // namespace nadrel
