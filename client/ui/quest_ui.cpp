/*
 * Keeps the player's quest state as the server last sent it and draws it in three places: the
 * tracker cards at the right edge, the marks over NPCs and the places handed to the map. Server
 * events come in through on_event and world entry through entered; both replace the state whole
 * and then redraw from it, so no card or mark is patched in place. Folding goes round through the
 * settings, whose change signal rebuilds the tracker. The tick keeps the tracker below the minimap
 * and runs the checklist's walk and sprint timers.
 */
#include "client/ui/quest_ui.h"

#include "client/game.h"
#include "client/keys.h"
#include "client/settings.h"
#include "client/ui/ansi.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/lighting.h"
#include "client/world/world_screen.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/render/draw_list.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Vec2;

namespace {

Color with_a(Color c, float a) {
  c.a = a;
  return c;
}

engine::RichTextFonts fonts_at(float px) {
  engine::RichTextFonts f;
  f.normal = Style::ui_font();
  f.bold = Style::ui_font().with_weight(engine::RichTextFonts::BOLD_WEIGHT);
  f.normal_px = px;
  f.bold_px = px;
  return f;
}

// The pattern must use %lld for each number it prints. A pattern with one placeholder ignores b,
// and a result longer than 63 characters is cut.
std::string fmt_int(const char* pattern, long long a, long long b = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

// Server text for a plain label: colour codes dropped.
std::string plain(const Json& j, const char* key) { return Ansi::strip(engine::jstr(j, key)); }
// Server text for markup: colour codes kept as markup, brackets escaped.
std::string marked(const std::string& s) { return Ansi::to_bbcode(s); }

// The small fold button: a rounded square with a chevron, right when folded, down when not.
class FoldButton : public engine::Control {
 public:
  // The button is built for one state and never flips itself: a new one is made with the tracker's
  // next rebuild. k scales the button, corner and chevron together, so 1.4 gives a 28 px square.
  FoldButton(bool folded, float k) : engine::Control("Fold"), _folded(folded), _k(k) {
    set_custom_minimum_size({20 * k, 20 * k});
    set_mouse_filter(engine::MouseFilter::stop);
    set_cursor_shape(engine::CursorShape::pointing_hand);
    set_tooltip_text(folded ? "Show quests" : "Collapse quests");
  }
  std::function<void()> on_press;

 protected:
  void _gui_input(const engine::InputEvent& e) override {
    // Left presses and releases are both accepted here, because the head row around the button
    // opens the journal on a left press. The fold itself happens on release; the press only
    // darkens the button.
    if (e.type != engine::InputEventType::mouse_button || e.button != engine::MOUSE_LEFT) return;
    accept_event();
    _held = e.pressed;
    queue_redraw();
    if (!e.pressed && on_press) on_press();
  }
  void _ui_event(engine::UiEvent what) override {
    if (what == engine::UiEvent::mouse_entered || what == engine::UiEvent::mouse_exited) queue_redraw();
  }
  void _draw(engine::DrawList& list) override {
    const Vec2 s = get_size();
    engine::FrameStyle f;
    // Held wins over hovered, so the button stays at its strongest tint while it is pressed under
    // the pointer.
    f.bg = with_a(Style::ACCENT, _held ? 0.4f : is_hovered() ? 0.3f : 0.14f);
    f.border = with_a(Style::ACCENT, 0.55f);
    f.set_border_width_all(1);
    f.set_corner_radius_all(10 * _k * 0.5f);
    list.add_frame({{0, 0}, s}, f);
    const Vec2 c = s * 0.5f;
    const float a = 4 * _k;
    // Offsets are from the centre. With k = 1 the folded chevron runs (-2,-4), (2,0), (-2,4) and
    // points right; the open one swaps the axes and points down.
    std::array<Vec2, 3> pts = _folded ? std::array<Vec2, 3>{c + Vec2{-a / 2, -a}, c + Vec2{a / 2, 0}, c + Vec2{-a / 2, a}}
                                      : std::array<Vec2, 3>{c + Vec2{-a, -a / 2}, c + Vec2{0, a / 2}, c + Vec2{a, -a / 2}};
    const std::array<Color, 1> col{Style::ACCENT_LIGHT};
    list.add_polyline(pts, col, 2 * _k, engine::Antialias::on);
  }

 private:
  bool _folded;
  float _k;
  bool _held = false;
};

}  // namespace

void QuestUI::_drop_children(engine::Control* c) {
  // Freed at the end of the frame, as every node is, not in the middle of whatever called.
  if (!c) return;
  // Hiding comes first because a queued child stays in the tree until it is freed, and the callers
  // add new cards to the same box straight away. Without it the old and new cards would show
  // together for that frame.
  for (const auto& child : c->children()) {
    if (auto* ctl = dynamic_cast<engine::Control*>(child.get())) ctl->hide();
    child->queue_free();
  }
}

// --- the card ---

QuestCard::QuestCard(Color s, float border_a, std::array<float, 4> m) : engine::PanelContainer("QuestCard"), stripe(s) {
  engine::FrameBox box;
  box.style.bg = Color{15 / 255.0f, 19 / 255.0f, 30 / 255.0f, 0.88f};
  box.style.border = with_a(Style::ACCENT, border_a);
  // The 3 px side leaves room for the coloured stripe that _draw paints over it; the other sides
  // are hairlines.
  box.style.border_width = {3, 1, 1, 1};
  box.style.set_corner_radius_all(10);
  box.style.shadow = Color{0, 0, 0, 0.35f};
  box.style.shadow_size_px = 8;
  box.style.shadow_offset = {0, 4};
  box.margin = m;
  set_frame_override("panel", box);
}

void QuestCard::set_border_alpha(float a) {
  engine::FrameBox box = theme_frame("panel");
  box.style.border = with_a(Style::ACCENT, a);
  set_frame_override("panel", box);
}

void QuestCard::_draw(engine::DrawList& list) {
  engine::PanelContainer::_draw(list);
  const Vec2 s = get_size();
  // The stripe stops 3 px short of both ends to stay clear of the rounded corners. A card 40 px
  // high gets a 34 px stripe, and one of 6 px or less gets none, since its height would be zero or
  // negative.
  if (s.y > 6) list.add_rect({{0, 3}, {3, s.y - 6}}, stripe);
}

// --- marks ---

QuestUI::QuestUI() : engine::Control("QuestUI") {
  set_full_rect();
  // This control covers its whole parent, so it has to let the mouse through, or it would take the
  // clicks meant for what lies beneath.
  set_mouse_filter(engine::MouseFilter::ignore);
}
QuestUI::~QuestUI() = default;

engine::Color QuestUI::mark_color(const std::string& m, bool story) {
  // The busy mark has one colour for story and side quests alike, so it is settled before story is
  // looked at. Of the rest, "!" and "*" count as offers and any other text takes the turn-in
  // colour.
  if (m == "…") return engine::Color::hex(MARK_BUSY);
  const bool offer = m == "!" || m == "*";
  if (story) return engine::Color::hex(offer ? MARK_STORY_OFFER : MARK_STORY_TURNIN);
  return engine::Color::hex(offer ? MARK_SIDE_OFFER : MARK_SIDE_TURNIN);
}

const engine::Font& QuestUI::mark_font() {
  // Built at the first call and shared by every mark afterwards, so the returned reference stays
  // valid.
  static const engine::Font font = Style::ui_font().with_weight(900);
  return font;
}

void QuestUI::style_mark(engine::Label* label, const std::string& m, bool story) {
  if (!label) return;
  const engine::Color col = mark_color(m, story);
  label->set_font(mark_font());
  label->set_font_size(m == "*" ? 40.0f : 28.0f);
  label->set_color(col);
  label->set_outline(8, engine::Color::hex(MARK_OUTLINE));
  engine::Color glow = col;
  // The shadow has no offset and so works as a halo in the mark's own colour; the busy mark gets
  // an invisible one.
  glow.a = m == "…" ? 0.0f : 0.8f;
  label->set_shadow(glow, {0, 0}, 18);
  // The absolute z places the mark just above the lighting's glow layer whatever z its parent has.
  label->set_z_mode(engine::ZMode::absolute);
  label->set_z_index(Lighting::Z_GLOW + 2);
}

// --- construction ---

void QuestUI::_enter_tree() {
  engine::Control::_enter_tree();
  // Entering the tree can happen more than once. The panel is built the first time only, and the
  // signal connections below would otherwise be made twice.
  if (_tracker_panel) return;
  auto frame = std::make_unique<engine::PanelContainer>("Tracker");
  frame->set_frame_override("panel", engine::FrameBox::none());
  frame->set_mouse_filter(engine::MouseFilter::ignore);
  frame->set_custom_minimum_size({226, 0});
  _tracker_panel = static_cast<engine::Control*>(add_child(std::move(frame)));
  Style::dock(_tracker_panel, "tr", {12, 260});
  _tracker = _tracker_panel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "TrackerBox");
  _tracker->set_separation(6);
  _tracker->set_mouse_filter(engine::MouseFilter::ignore);
  _tracker_panel->hide();
  if (auto* s = Settings::inst())
    s->changed.connect(this, [this](const std::string& key) {
      // This is the only path by which the fold button takes effect, and it also covers a change
      // of the setting made elsewhere.
      if (key == "fold_quests") _render_tracker();
    });
  _build_tut();
  if (auto* g = Game::inst(); g && !_hooked) {
    _hooked = true;
    g->server_event.connect(this, [this](const std::string& n, const Json& d) { _on_server(n, d); });
  }
}

double QuestUI::_now() const {
  // A set now_source wins over the tree's clock. The clock counts milliseconds, so 2500 becomes
  // 2.5; outside a tree the time is 0.
  if (now_source) return now_source();
  if (auto* t = get_tree()) return double(t->clock().monotonic_ms()) / 1000.0;
  return 0;
}

bool QuestUI::_touch() const {
  if (touch_source) return touch_source();
  return hud && hud->touch;
}

std::string QuestUI::_area() const {
  if (!hud || !hud->world) return "";
  return engine::jstr(hud->world->data, "area");
}

bool QuestUI::in_area(const Json& loc, const std::string& area) {
  // Without this, a place that names no map would match while the current area is unknown.
  if (area.empty()) return false;
  // Only the part before '#' names the map: in area "town#3" a place with m "town" matches. With
  // no '#' the find gives npos and the whole area is compared.
  return engine::jstr(loc, "m") == area.substr(0, area.find('#'));
}

bool QuestUI::main_shown() const {
  const Json& m = engine::jobj(state, "main");
  // A state without main_tr counts the main quest as tracked; only an explicit false hides it. An
  // empty main object means there is no main quest to show.
  return engine::jbool(state, "main_tr", true) && m.is_object() && !m.empty();
}

// --- events ---

void QuestUI::entered(const Json& d) {
  // An entry that carries no quest object leaves the earlier state and its tracker as they are.
  if (d.is_object() && d.contains("quests") && d["quests"].is_object()) {
    state = d["quests"];
    _render_tracker();
  }
  // The kept marks go onto the new map's NPCs, also when the entry brought no quest state.
  _apply_marks();
  if (d.is_object() && d.contains("tutorial") && d["tutorial"].is_object()) tutorial(d["tutorial"]);
}

void QuestUI::on_event(const std::string& name, const Json& d) {
  if (name == "quest_state") {
    // The new state replaces the old one before anything is redrawn, since the tracker, marks and
    // journal all read it. Data that is not an object becomes an empty state, which clears the
    // tracker.
    state = d.is_object() ? d : Json::object();
    _render_tracker();
    _apply_marks();
    if (journal_open()) _open_journal();
    for (const Json& q : engine::jarr(state, "list")) {
      // One quest still in progress is enough for the checklist's "quest" step. A list holding
      // only quests that are ready to turn in does not complete it.
      if (q.is_object() && !engine::jbool(q, "ready")) {
        step_done("quest");
        break;
      }
    }
  } else if (name == "quest_menu") {
    step_done("talk");
    _menu(d.is_object() ? d : Json::object());
  } else if (name == "quest_dialog") {
    step_done("talk");
    _dialog(d.is_object() ? d : Json::object());
  } else if (name == "quest_note") {
    if (!hud) return;
    for (const Json& n : engine::jarr(d, "notes")) {
      if (!n.is_object()) continue;
      std::string line = "[color=#f5e2b3]" + marked(engine::jstr(n, "q")) + "[/color] — " + marked(engine::jstr(n, "m"));
      // Rewards are added only to the note that finishes a quest: exp 120 and gold 30 append "+120
      // EXP" and "+30 gold".
      if (engine::jbool(n, "done")) {
        line += "  [color=#b9a0ff]" + fmt_int("+%lld EXP", engine::jint(n, "exp")) + "[/color]  [color=#f0c46a]" +
                fmt_int("+%lld gold", engine::jint(n, "gold")) + "[/color]";
      }
      hud->feed(line, "quest");
    }
  }
}

// --- marks and places ---

void QuestUI::_apply_marks() {
  if (!hud || !hud->world) return;
  WorldScreen* w = hud->world;
  const Json& npcs = engine::jobj(state, "npcs");
  const Json& story = engine::jarr(state, "story_npcs");
  // The world knows NPCs by id but the quest state knows them by name, so each id is first looked
  // up in npc_data. The mark and the story flag are then both found by that name.
  for (const auto& [id, weak] : w->npcs) {
    CharEnt* e = weak.get();
    // The world's table holds weak references, so an entry can outlive its entity.
    if (!e) continue;
    std::string name;
    if (auto it = w->npc_data.find(id); it != w->npc_data.end()) name = engine::jstr(it->second, "n");
    const std::string m = npcs.is_object() ? engine::jstr(npcs, name) : "";
    const bool s = std::find(story.begin(), story.end(), Json(name)) != story.end();
    // Called for unmarked NPCs too, with an empty mark, so that a mark from an earlier state does
    // not stay behind.
    e->set_mark(m, s);
  }
}

Json QuestUI::map_markers() const {
  Json out = Json::array();
  const std::string area = _area();
  if (area.empty()) return out;
  if (main_shown()) {
    for (const Json& loc : engine::jarr(engine::jobj(state, "main"), "locs")) {
      if (!loc.is_object() || !in_area(loc, area)) continue;
      // The place is copied so that the extra "main" flag, which sets story places apart for the
      // map, does not end up in the kept state. Side quest places go out without the flag.
      Json c = loc;
      c["main"] = 1;
      out.push_back(std::move(c));
    }
  }
  for (const Json& q : engine::jarr(state, "list")) {
    // Places follow the tracking choice: an untracked quest puts nothing on the map.
    if (!q.is_object() || !engine::jbool(q, "tr")) continue;
    for (const Json& loc : engine::jarr(q, "locs"))
      if (loc.is_object() && in_area(loc, area)) out.push_back(loc);
  }
  return out;
}

// --- the tracker ---

std::unique_ptr<engine::Control> QuestUI::_head_row(int count, bool folded) {
  auto row = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "Head");
  row->set_separation(6);
  row->set_mouse_filter(engine::MouseFilter::stop);
  row->set_cursor_shape(engine::CursorShape::pointing_hand);
  // On touch the fold button grows from 20 to 28 px to be easier to hit.
  const float k = hud && hud->touch ? 1.4f : 1.0f;
  auto fold = std::make_unique<FoldButton>(folded, k);
  // Captures the state the button was drawn in, not this, and writes its opposite. The tracker is
  // not touched here; the settings' change signal redraws it.
  fold->on_press = [folded] {
    if (auto* s = Settings::inst()) s->set_value("fold_quests", !folded);
  };
  fold->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  row->add_child(std::move(fold));
  auto* title = row->make_child<engine::Label>(count > 0 ? "QUESTS " + std::to_string(count) : "QUESTS", "Title");
  title->set_font(Style::display(10, 600));
  title->set_font_size(10);
  title->set_color(Style::ACCENT_WARM);
  title->set_shadow(Color{0, 0, 0, 1}, {0, 1});
  title->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  title->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  // The title and the journal hint ignore the mouse so that a press on them lands on the row,
  // which toggles the journal.
  title->set_mouse_filter(engine::MouseFilter::ignore);
  auto* j = row->make_child<engine::Label>(Keys::label("journal") + " · Journal", "JournalHint");
  j->set_font_size(10);
  j->set_color(Style::DIM);
  j->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  j->set_mouse_filter(engine::MouseFilter::ignore);
  row->gui_input.connect(row.get(), [this](const engine::InputEvent& e) {
    if (e.type == engine::InputEventType::mouse_button && e.button == engine::MOUSE_LEFT && e.pressed) toggle_journal();
  });
  return row;
}

// The title goes into a plain label and must carry no markup, while each line's text goes into a
// rich label and must already be escaped. The second string of a line is its class, which picks
// the colour; an empty or unknown class gives the normal body colour.
void QuestUI::_track_card(const std::string& qid, const std::string& title,
                          const std::vector<std::pair<std::string, std::string>>& lines, Color stripe, Color title_col) {
  auto* card = static_cast<QuestCard*>(_tracker->add_child(std::make_unique<QuestCard>(stripe)));
  card->set_name("Card:" + qid);
  card->set_mouse_filter(engine::MouseFilter::stop);
  card->set_cursor_shape(engine::CursorShape::pointing_hand);
  auto* col = card->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Lines");
  col->set_separation(2);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  auto* t = col->make_child<engine::Label>(title, "Title");
  t->set_font_size(12);
  t->set_color(title_col);
  t->set_wrap(engine::TextWrap::word);
  t->set_custom_minimum_size({200, 0});
  t->set_shadow(Color{0, 0, 0, 1}, {0, 1});
  t->set_mouse_filter(engine::MouseFilter::ignore);
  for (const auto& [text, cls] : lines) {
    auto* margin = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Line");
    margin->set_mouse_filter(engine::MouseFilter::ignore);
    auto* pad = margin->make_child<engine::Control>("Indent");
    // The 12 px indent and the 188 px text add up to the title's 200 px, so both wrap at the same
    // right edge.
    pad->set_custom_minimum_size({12, 0});
    pad->set_mouse_filter(engine::MouseFilter::ignore);
    auto* r = margin->make_child<engine::RichTextLabel>("Text");
    r->set_fonts(fonts_at(11));
    r->set_fit_content(engine::FitContent::yes);
    r->set_wrap(engine::TextWrap::word);
    r->set_custom_minimum_size({188, 0});
    r->set_mouse_filter(engine::MouseFilter::ignore);
    const char* c = cls == "ready" ? "#8fe0a2" : cls == "done" ? "#8b8fa0" : cls == "chapter" ? "#f0c46a" : "#c9c3b4";
    r->set_default_color(Color::hex(c));
    r->set_text(cls == "done" ? "[s]" + text + "[/s]" : text);
  }
  // qid is captured by value because the caller may pass a temporary string that is gone long
  // before the press. The press selects that quest first, so the journal opens on it.
  card->gui_input.connect(card, [this, qid](const engine::InputEvent& e) {
    if (e.type == engine::InputEventType::mouse_button && e.button == engine::MOUSE_LEFT && e.pressed) {
      _journal_sel = qid;
      _open_journal();
    }
  });
  if (auto* ui = UI::inst()) ui->fade_panel(card);
}

void QuestUI::_render_tracker() {
  if (!_tracker) return;
  // Every render starts from an empty box. This comes before the check for an empty state, so that
  // leaving early does not keep stale cards.
  _drop_children(_tracker);
  if (!state.is_object() || state.empty()) {
    // Nothing to track: the frame goes too, not only its cards.
    _tracker_has = false;
    _tracker_panel->hide();
    return;
  }
  // Holds pointers into state rather than copies, so state must not change until the cards below
  // are built.
  std::vector<const Json*> shown;
  int hidden = 0;
  for (const Json& q : engine::jarr(state, "list")) {
    if (!q.is_object()) continue;
    if (engine::jbool(q, "tr")) shown.push_back(&q);
    else ++hidden;
  }
  const Json& main = engine::jobj(state, "main");
  const bool has_main = main.is_object() && !main.empty();
  // Counts what is tracked, the main quest included, while more counts what exists but is
  // untracked. With a shown main quest, two tracked quests and one untracked, count is 3 and more
  // is 1.
  const int count = (main_shown() ? 1 : 0) + int(shown.size());
  bool folded = false;
  if (auto* s = Settings::inst()) {
    // A missing or non-boolean setting counts as unfolded.
    const Json v = s->get_value("fold_quests");
    folded = v.is_boolean() && v.get<bool>();
  }
  const int more = hidden + (has_main && !main_shown() ? 1 : 0);
  // Kept as a field because tick sets the panel's visibility again from it. Untracked quests alone
  // still show the tracker, so that the player can find the way to choose them.
  _tracker_has = count > 0 || more > 0;
  // Folded, the tracker is a single card around the head row: no quest cards and no line about
  // hidden quests.
  if (folded) {
    auto* card = static_cast<QuestCard*>(_tracker->add_child(std::make_unique<QuestCard>(Style::ACCENT, 0.35f,
                                                                                          std::array<float, 4>{4, 2, 10, 2})));
    card->set_name("Folded");
    card->set_mouse_filter(engine::MouseFilter::pass);
    card->add_child(_head_row(count, true));
    if (auto* ui = UI::inst()) ui->fade_panel(card);
    _tracker_panel->set_visible(_tracker_has);
    return;
  }
  _tracker->add_child(_head_row(count, false));
  if (main_shown()) {
    std::vector<std::pair<std::string, std::string>> lines;
    const std::string chapter = plain(main, "chapter");
    if (!chapter.empty()) lines.push_back({marked(chapter), "chapter"});
    lines.push_back({marked(engine::jstr(main, "text")), engine::jbool(main, "done") ? "done" : ""});
    _track_card("main", "◆ " + plain(main, "name"), lines, Color::hex(STORY_COL), Color::hex(STORY_LIGHT));
  }
  // The limit, 4 unless the state says otherwise, applies to the side cards only; the main quest's
  // card above does not use up a place.
  const std::int64_t max = engine::jint(state, "max", 4);
  for (std::size_t i = 0; i < shown.size() && std::int64_t(i) < max; ++i) {
    const Json& q = *shown[i];
    const bool ready = engine::jbool(q, "ready"), story = engine::jbool(q, "story");
    std::vector<std::pair<std::string, std::string>> lines;
    if (ready) {
      std::string to = plain(q, "turnin");
      // A quest without a turn-in name of its own goes back to whoever gave it. The name is
      // escaped because it lands in a markup line, and stripping colour codes leaves brackets
      // alone.
      if (to.empty()) to = plain(q, "giver");
      lines.push_back({"Return to " + engine::rich_escape(to), "ready"});
    } else {
      for (const Json& o : engine::jarr(q, "objs")) {
        if (!o.is_object()) continue;
        const std::int64_t n = engine::jint(o, "n", 1), h = engine::jint(o, "h", 0);
        // Finished objectives are left out, so the card lists only what remains. With h 3 and n 8
        // the line ends in "3/8"; an objective needing just one gets no counter.
        if (h >= n) continue;
        std::string line = marked(engine::jstr(o, "t"));
        if (n > 1) line += " [color=#ffd23f]" + fmt_int("%lld/%lld", h, n) + "[/color]";
        lines.push_back({line, ""});
      }
    }
    // Ready wins over story in the sign, the stripe and the title colour, so a story quest waiting
    // to be turned in looks like any other ready one.
    const std::string title = std::string(ready ? "✔ " : story ? "◆ " : "! ") + plain(q, "name");
    const Color stripe = ready ? Color::hex("#6fd18a") : story ? Color::hex(STORY_COL) : with_a(Color::hex("#ffd23f"), 0.7f);
    const Color tc = story && !ready ? Color::hex(STORY_LIGHT) : Style::TEXT_BRIGHT;
    _track_card(engine::jstr(q, "id"), title, lines, stripe, tc);
  }
  if (more > 0) {
    auto* l = _tracker->make_child<engine::Label>(
        "+" + std::to_string(more) + " hidden · " + Keys::label("journal") + " to choose", "Hidden");
    l->set_font_size(10);
    l->set_color(Style::DIM);
    l->set_mouse_filter(engine::MouseFilter::ignore);
  }
  _tracker_panel->set_visible(_tracker_has);
}

// --- frame ---

void QuestUI::tick(double dt) {
  Minimap* mm = hud ? hud->minimap : nullptr;
  // Until the minimap has been laid out its height is 0, and the tracker keeps the place it was
  // given when built.
  if (_tracker_panel && mm && mm->get_size().y > 0) {
    const float k = mm->scale().x;
    // Uses the minimap's scaled height plus a 10 px gap: at y 12, height 180 and scale 1.5 the
    // tracker starts at 12 + 270 + 10 = 292.
    const float top = mm->get_position().y + mm->get_size().y * mm->scale().y + 10;
    _tracker_panel->set_scale({k, k});
    // Scaling about the top right corner keeps the docked edge still, so the panel grows to the
    // left and down.
    _tracker_panel->set_pivot_offset({_tracker_panel->get_size().x, 0});
    Style::dock(_tracker_panel, "tr", {12, top});
    // Runs each tick and so has the last word over the visibility set by a render: the big map
    // hides the tracker, and closing it brings the tracker back only if it has something to say.
    _tracker_panel->set_visible(!mm->big && _tracker_has);
  }
  // The checklist's walk and sprint timers.
  if (!engine::jbool(tut, "active") || !hud || !hud->world || !hud->world->me) return;
  const MeState& me = *hud->world->me;
  if (me.moving) {
    // The time adds up over separate walks, as standing still does not reset it. Once past the
    // limit, step_done is called again on every moving tick while the tutorial is active, so it
    // has to bear repeats.
    _walk_t += dt;
    if (_walk_t > WALK_S) step_done("move");
  }
  if (me.sprinting) {
    _run_t += dt;
    if (_run_t > RUN_S) step_done("sprint");
  }
}

// Takes no input itself; presses are handled by the cards and the head row.
void QuestUI::_gui_input(const engine::InputEvent& event) { (void)event; }

}  // namespace nadrel
