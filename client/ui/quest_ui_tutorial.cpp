// The getting-started checklist card of the quest layer: one step at a time with the player's own
// keys, steps the client sees reported once each, skipping, and the finish card.
#include "client/game.h"
#include "client/keys.h"
#include "client/ui/ansi.h"
#include "client/ui/quest_ui.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/hud/touch_controls.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/link_button.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

using engine::Color;
using engine::Json;

namespace {

// Drives the getting-started card from one shared JSON state, `tut`. A server message replaces
// that state, and a step seen by the client is added to its done list and reported. Both then lead
// to a redraw that picks the first open step, fills in its texts and rebuilds the progress pips.
// When an active checklist turns inactive with its whole list done, the card shows the reward
// instead and holds off redraws for a while. The card has to be built first; until then the
// drawing methods return at once.
std::string fill(std::string pattern, const std::vector<std::string>& parts) {
  std::string out;
  std::size_t at = 0;
  for (const std::string& p : parts) {
    // The search runs over the pattern, not the output, so a "%s" inside an inserted part is left
    // alone. Parts beyond the last placeholder are dropped.
    const std::size_t i = pattern.find("%s", at);
    if (i == std::string::npos) break;
    out += pattern.substr(at, i - at) + p;
    at = i + 2;
  }
  return out + pattern.substr(at);
}

// Searching resumes after the inserted text, so a replacement that contains `what` is not replaced
// again. `what` must not be empty, or the loop would keep finding a match.
std::string replace_all(std::string s, const std::string& what, const std::string& with) {
  for (std::size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + with.size())) s.replace(i, what.size(), with);
  return s;
}

bool has(const Json& list, const std::string& id) {
  if (!list.is_array()) return false;
  // Compares as JSON values, so only a string entry can match: the number 1 is not the id "1".
  return std::find(list.begin(), list.end(), Json(id)) != list.end();
}

}  // namespace

// Returns markup, so the result belongs in a rich text body and must not be escaped again.
std::string QuestUI::kbd(const std::string& label) {
  std::string up = label;
  // The cast matters: std::toupper is undefined for negative values other than EOF, and the bytes
  // of a non-ASCII key label can be negative as plain char.
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The label is text ("[" is a real key): escaped before it goes into markup.
  return "[bgcolor=#ecc8771f][color=#ffe08a][b] " + engine::rich_escape(up) + " [/b][/color][/bgcolor]";
}

// Returns the title, then the body as markup. Key labels are looked up at each call, so a redraw
// picks up the current bindings.
std::array<std::string, 2> QuestUI::step_text(const std::string& step, bool touch) {
  auto k = [](const char* id) { return kbd(Keys::label(id)); };
  // The four caps follow the argument order up, left, down, right, so the usual bindings read W A
  // S D.
  if (step == "move")
    return {"Find your feet", touch ? "Drag the joystick (bottom left) to walk."
                                    : fill("Walk with %s%s%s%s or the arrow keys.", {k("up"), k("left"), k("down"), k("right")})};
  if (step == "sprint")
    return {"Pick up the pace", touch ? "Tap [b]»[/b] to sprint while you walk — it uses stamina. Tap it again to stop."
                                      : fill("Hold %s while you move to sprint — it uses stamina.", {k("sprint")})};
  if (step == "talk")
    return {"Meet the villagers",
            touch ? "Walk up to someone and tap [b]E[/b] (or tap them). Elder Daro by the fountain knows what's happening."
                  : fill("Walk up to someone and press %s to talk. Elder Daro by the fountain knows what's happening.",
                         {k("interact")})};
  if (step == "quest")
    return {"Take on a quest",
            "People with a gold [color=#ffd23f][b]![/b][/color] above their head have work for you. Talk to one and accept."};
  if (step == "journal")
    return {"Check your journal", touch ? "Tap Quests at the top to see your quests and where to go."
                                        : fill("Press %s (or the Quests button) to see your quests and where to go.",
                                               {k("journal")})};
  if (step == "kill")
    return {"First blood",
            touch ? "Leave the village and tap [b]⚔[/b] — you attack the nearest monster. Vadudadoz's beasts only fight back "
                    "once you strike."
                  : "Leave the village and click a monster to attack it. Vadudadoz's beasts only fight back once you strike."};
  if (step == "potion")
    return {"Patch yourself up", touch ? "When you're hurt, tap [b]❤[/b] for a health potion ([b]✚[/b] for mana)."
                                       : fill("When you're hurt, press %s to drink a health potion (%s for mana).",
                                              {k("hp_potion"), k("mp_potion")})};
  if (step == "inventory")
    return {"Gear up", touch ? "Tap Inventory at the top. Drag gear onto its slot to wear it."
                             : fill("Press %s to open your inventory. Drag gear onto your character to wear it.",
                                    {k("character")})};
  if (step == "map")
    return {"Plan the journey",
            touch ? "Tap the minimap to expand it — the World Map button up top shows all seven lands."
                  : fill("Press %s to expand the minimap — the World Map button up top shows all seven lands.", {k("map")})};
  // An unknown step shows its own id as title with no body. The id is escaped because the redraw
  // strips markup from built-in titles.
  return {engine::rich_escape(step), ""};
}

// Sets the panel and its inner widgets together, which is why the other methods test only
// `_tut_panel` before using the labels and pips.
void QuestUI::_build_tut() {
  _tut_panel = static_cast<QuestCard*>(
      add_child(std::make_unique<QuestCard>(Style::ACCENT, 0.35f, std::array<float, 4>{11, 9, 11, 10})));
  _tut_panel->set_name("Tutorial");
  _tut_panel->set_mouse_filter(engine::MouseFilter::pass);
  _tut_panel->set_custom_minimum_size({230, 0});
  _tut_panel->set_position({12, 96});
  if (auto* ui = UI::inst()) ui->fade_panel(_tut_panel);
  auto* col = _tut_panel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Column");
  col->set_separation(3);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  auto* head = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Head");
  head->set_mouse_filter(engine::MouseFilter::ignore);
  _tut_head = head->make_child<engine::Label>("", "Heading");
  _tut_head->set_font(Style::display(10, 600));
  _tut_head->set_font_size(10);
  _tut_head->set_color(Style::ACCENT_WARM);
  _tut_head->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _tut_head->set_mouse_filter(engine::MouseFilter::ignore);
  _tut_skip = static_cast<engine::Button*>(head->add_child(std::make_unique<engine::LinkButton>("Skip", "Skip")));
  _tut_skip->set_font_size(10);
  _tut_skip->set_focus_mode(engine::FocusMode::none);
  _tut_skip->set_tooltip_text("Skip the tutorial");
  _tut_skip->set_color_override("font_color", Style::DIM);
  _tut_skip->set_color_override("font_hover_color", Style::ACCENT_LIGHT);
  _tut_skip->pressed.connect(this, [this] {
    auto* ui = UI::inst();
    if (!ui) return;
    // The state is read at the press, not when the card is built, so the question and the event
    // fit the checklist shown at that moment.
    const bool server = engine::jbool(tut, "server");
    const std::string ev = engine::jstr(tut, "skip_ev", "tutorial_skip");
    ui->confirm(server ? "Skip the homestead checklist?"
                       : "Skip the getting-started checklist? Your key bindings are listed in Options → Controls.",
                [ev] {
                  // Only sends the event; `tut` is left as it is, so the card stays until a new
                  // state arrives. A `skip_ev` that is present but empty falls back to the default
                  // name here.
                  if (auto* g = Game::inst()) g->emit(ev.empty() ? "tutorial_skip" : ev, Json::object());
                },
                "Skip", Danger::no, {}, "Skip tutorial");
  });
  _tut_title = col->make_child<engine::Label>("", "Title");
  _tut_title->set_font_size(13);
  _tut_title->set_color(Style::TEXT_BRIGHT);
  _tut_title->set_wrap(engine::TextWrap::word);
  _tut_title->set_shadow(Color{0, 0, 0, 1}, {0, 1});
  _tut_title->set_mouse_filter(engine::MouseFilter::ignore);
  _tut_label = col->make_child<engine::RichTextLabel>("Body");
  engine::RichTextFonts f;
  f.normal = Style::ui_font();
  f.bold = Style::ui_font().with_weight(700);
  f.normal_px = f.bold_px = 11;
  _tut_label->set_fonts(f);
  _tut_label->set_fit_content(engine::FitContent::yes);
  _tut_label->set_wrap(engine::TextWrap::word);
  _tut_label->set_default_color(Color::hex("#cfc8b8"));
  _tut_label->set_line_separation(3);
  _tut_label->set_custom_minimum_size({205, 0});
  _tut_label->set_mouse_filter(engine::MouseFilter::ignore);
  auto* gap = col->make_child<engine::Control>("Gap");
  gap->set_custom_minimum_size({0, 5});
  gap->set_mouse_filter(engine::MouseFilter::ignore);
  _tut_pips = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Pips");
  _tut_pips->set_separation(4);
  _tut_pips->set_mouse_filter(engine::MouseFilter::ignore);
  // Stays hidden until a redraw finds an active checklist with an open step.
  _tut_panel->hide();
}

void QuestUI::tutorial(const Json& d) {
  if (!d.is_object()) return;
  // Must be read before `tut` is replaced, since the finish card depends on the change from active
  // to inactive.
  const bool was = engine::jbool(tut, "active");
  tut = d;
  const Json& steps = engine::jarr(tut, "steps");
  const Json& done = engine::jarr(tut, "done");
  // Finished only when every step of the list is done: stray or repeated ids count for nothing.
  bool all = !steps.empty();
  for (const Json& s : steps)
    if (!s.is_string() || !has(done, s.get<std::string>())) all = false;
  // With steps move and talk, a done list of move twice leaves talk open, so an inactive state
  // just hides the card, as after a skip. A repeated inactive state finds `was` false and does not
  // start the finish card again.
  if (was && !engine::jbool(tut, "active") && all) _finished();
  else _render_tut();
}

// Checklists flagged `server` are refused here, so the client does not report steps for them.
bool QuestUI::tut_takes(const std::string& step) const {
  if (!tut.is_object() || tut.empty() || !engine::jbool(tut, "active") || engine::jbool(tut, "server")) return false;
  return has(engine::jarr(tut, "steps"), step) && !has(engine::jarr(tut, "done"), step);
}

void QuestUI::step_done(const std::string& step) {
  // The step is added to the done list below, so a second call for it stops here and the event
  // goes out once per state.
  if (!tut_takes(step)) return;
  // push_back needs an array, so a missing or wrongly typed list is replaced first.
  if (!tut.contains("done") || !tut["done"].is_array()) tut["done"] = Json::array();
  tut["done"].push_back(step);
  if (auto* g = Game::inst()) g->emit("tutorial_done", Json{{"step", step}});
  _render_tut();
}

void QuestUI::_render_tut() {
  if (!_tut_panel) return;
  // Keeps the finish card on screen during its hold. A state that arrives meanwhile is already
  // stored in `tut` and is drawn when the hold ends.
  if (_now() < _tut_win_until) return;
  // Cleared before the pips are dropped below, so place_tutorial cannot touch a removed pip.
  _tut_cur = nullptr;
  if (!tut.is_object() || tut.empty() || !engine::jbool(tut, "active")) {
    _tut_panel->hide();
    return;
  }
  const Json& steps = engine::jarr(tut, "steps");
  const Json& done = engine::jarr(tut, "done");
  std::string cur;
  int n_done = 0;
  // The current step is the first open one in list order, even if later ones are done. With steps
  // a, b, c and done a, c, the heading reads 2/3 and b is shown.
  for (const Json& s : steps) {
    if (!s.is_string()) continue;
    const std::string id = s.get<std::string>();
    if (has(done, id)) ++n_done;
    else if (cur.empty()) cur = id;
  }
  // All steps are done but the state is still active: the card hides, and the finish card waits
  // for the server to send the inactive state.
  if (cur.empty()) {
    _tut_panel->hide();
    return;
  }
  std::array<std::string, 2> text = step_text(cur, _touch());
  const Json& texts = engine::jobj(tut, "texts");
  if (texts.is_object() && texts.contains(cur) && texts[cur].is_array() && texts[cur].size() >= 2) {
    // The server's own texts keep their markup; only the key caps are ours.
    text[0] = Ansi::strip(engine::jstr(texts[cur], std::size_t(0)));
    text[1] = replace_all(replace_all(engine::jstr(texts[cur], std::size_t(1)), "{E}", kbd(Keys::label("interact"))), "{B}",
                          kbd(Keys::label("build")));
  } else {
    // The title goes to a plain label, which would show markup tags as text.
    text[0] = engine::RichTextMarkup::strip(text[0]);
  }
  _tut_head->set_text(Ansi::strip(engine::jstr(tut, "head", "GETTING STARTED")) + " · " + std::to_string(n_done) + "/" +
                      std::to_string(steps.size()));
  _tut_skip->show();
  _tut_title->set_text(text[0]);
  _tut_label->set_text(text[1]);
  _drop_children(_tut_pips);
  bool past = false;
  for (const Json& s : steps) {
    const std::string id = s.is_string() ? s.get<std::string>() : "";
    Color c{1, 1, 1, 0.12f};
    if (has(done, id)) c = Style::ACCENT;
    else if (!past && id == cur) {
      c = Style::ACCENT.with_alpha(0.45f);
      past = true;
    }
    auto* pip = _tut_pips->make_child<engine::ColorRect>(c, "Pip");
    pip->set_custom_minimum_size({0, 3});
    pip->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    pip->set_mouse_filter(engine::MouseFilter::ignore);
    if (id == cur && !_tut_cur) _tut_cur = pip;
  }
  _tut_pips->show();
  _tut_panel->set_border_alpha(0.35f);
  _tut_panel->show();
  _tut_panel->set_size({230, 0});
}

// Reuses the checklist's labels for the reward. It reads the head, finish texts and reward from
// the new state, so tutorial() must store that state before calling.
void QuestUI::_finished() {
  if (!_tut_panel) return;
  _tut_cur = nullptr;
  _tut_head->set_text(Ansi::strip(engine::jstr(tut, "head", "GETTING STARTED")) + " · DONE");
  _tut_skip->hide();
  _tut_pips->hide();
  const std::string title = Ansi::strip(engine::jstr(tut, "finish_title"));
  _tut_title->set_text(title.empty() ? "You're ready for the road!" : title);
  const Json& rw = engine::jobj(tut, "reward");
  std::string body = "Reward: [b][color=#ffd23f]" + std::to_string(engine::jint(rw, "gold")) + " gold[/color][/b]";
  std::string items;
  for (const Json& it : engine::jarr(rw, "items")) {
    // An item is an array of name and optional count; anything else is skipped. ["Rope", 3] gives
    // "3× Rope", and ["Rope"] gives "1× Rope".
    if (!it.is_array() || it.empty() || !it[0].is_string()) continue;
    const long long n = it.size() > 1 && it[1].is_number() ? it[1].get<long long>() : 1;
    // The name is put into markup, so its colour codes are stripped and the rest is escaped.
    items += (items.empty() ? "" : ", ") + std::to_string(n) + "× " + engine::rich_escape(Ansi::strip(it[0].get<std::string>()));
  }
  if (!items.empty()) body += ", " + items;
  const std::string finish = engine::jstr(tut, "finish_text");
  body += ". " + (finish.empty() ? std::string("Follow the main quest under the minimap to restore the first shard.")
                                 : Ansi::to_bbcode(finish));
  _tut_label->set_text(body);
  _tut_panel->show();
  _tut_panel->set_size({230, 0});
  // With the clock at 100 s, redraws are refused until 109 s. Without a tree there is no timer,
  // and the first redraw after that time ends the hold.
  _tut_win_until = _now() + FINISH_HOLD_S;
  if (auto* t = get_tree()) {
    t->scheduler().after(this, FINISH_HOLD_S, [this] {
      // Reset first, because the redraw would return early if `_now()`, which can be replaced, had
      // not yet reached the end of the hold.
      _tut_win_until = 0;
      _render_tut();
    });
  }
}

float QuestUI::pip_alpha(double t) const { return float(0.72 + 0.28 * std::cos(2 * std::numbers::pi * t / 1.6)); }

engine::Control* QuestUI::tutorial_card() const { return _tut_panel; }

void QuestUI::place_tutorial(float top) {
  if (!_tut_panel) return;
  // The card keeps at least 96 from the top: a `top` of 40 gives 96, while 150 is used as it is.
  _tut_panel->set_position({12, std::max(96.0f, top)});
  _tut_panel->set_size({230, 0});
  // The current pip's pulse advances only when this runs, so it has to be called regularly, even
  // if `top` has not changed.
  if (_tut_cur) _tut_cur->set_modulate(Color{1, 1, 1, pip_alpha(_now())});
}

}  // namespace nadrel
