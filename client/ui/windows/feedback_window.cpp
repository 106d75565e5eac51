/*
 * Builds a two-tab form that posts a report, with a list below it fetched for the same tab. _show
 * puts one tab's controls together and starts _load; submit checks the title and hands the body to
 * _send, which empties the form and runs _load again on success. The requests are coroutines that
 * share the _form counter: they carry the value they started with and drop their reply once the
 * counter has moved on. After the wait they work through a weakly held window instead of this,
 * since the window may be gone by then.
 */
#include "client/ui/windows/feedback_window.h"

#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::jstr;
using engine::Weak;
using parts::add_button;
using parts::add_label;
using parts::first_chars;
using parts::trimmed;

namespace {

constexpr Color DESCRIPTION_COLOR = Color::from_rgba8(0x55, 0x77, 0x66);

bool bug_tab(const std::string& kind) { return kind == "bug"; }

}  // namespace

FeedbackWindow::FeedbackWindow() = default;
FeedbackWindow::~FeedbackWindow() = default;

// Trimming comes first, so outer blanks don't use up the limit. With n of 3, "  ab cd " becomes
// "ab cd" and then "ab ": the blank at the cut stays, as trimming isn't repeated.
std::string FeedbackWindow::cut(const std::string& text, std::size_t n) { return first_chars(trimmed(text), n); }

// The description arrives from submit as typed, so this is where it is trimmed and held to
// DESCRIPTION_MAX. A kind other than "bug" sends "medium", whatever severity was passed.
Json FeedbackWindow::report_body(const std::string& kind, const std::string& title, const std::string& description,
                                 const std::string& severity) {
  return Json{{"title", cut(title, TITLE_MAX)},
              {"description", cut(description, DESCRIPTION_MAX)},
              {"report_type", kind},
              {"severity", bug_tab(kind) ? severity : std::string("medium")}};
}

const FeedbackWindow::Look& FeedbackWindow::status_look(std::string_view key) {
  for (const Look& l : STATUS)
    if (l.key == key) return l;
  // The fallback is the first entry, so "open" has to stay at the front of STATUS for unknown
  // statuses to read as Open.
  return STATUS[0];
}

// A null result lets heading_markup leave the severity out, so an unknown value adds nothing to
// the row instead of showing a wrong level.
const FeedbackWindow::Look* FeedbackWindow::sev_look(std::string_view key) {
  for (const Look& l : SEV)
    if (l.key == key) return &l;
  return nullptr;
}

std::string FeedbackWindow::heading_markup(const BugReport& r, bool on_bugs) {
  const Look& status = status_look(r.status);
  // The square brackets around the status label are escaped too, because plain ones would be read
  // as a markup tag. A status of in_progress shows as [In Progress] in #ccaa33.
  std::string out = "[color=#aaddcc]" + engine::rich_escape(r.title) + "[/color]  [color=" + std::string(status.hex) + "]" +
                    engine::rich_escape("[" + std::string(status.label) + "]") + "[/color]";
  if (on_bugs)
    if (const Look* sev = sev_look(r.severity))
      out += "  [color=" + std::string(sev->hex) + "]" + engine::rich_escape(std::string(sev->label)) + "[/color]";
  return out;
}

Color FeedbackWindow::vote_color(bool voted) { return voted ? Color::hex("#00ff96") : Color::hex("#558866"); }

FeedbackWindow* FeedbackWindow::setup() {
  build("Report a bug", WIDTH_PX, HEIGHT_PX);
  set_tabs({"Report a bug", "Feature requests"}, [this](int i) { _show(i); });
  return this;
}

void FeedbackWindow::_show(int index) {
  // From here on, replies to requests begun for the previous tab carry an old number and are
  // dropped.
  ++_form;
  // A send still under way for the previous tab returns before it clears this flag, so it is
  // cleared here; otherwise submit on the new tab would return at once.
  sending = false;
  kind = index == 1 ? "feature" : "bug";
  const bool bugs = bug_tab(kind);
  set_title(bugs ? "Report a bug" : "Feature requests");
  _title = body->make_child<engine::TextField>("title");
  _title->set_max_length(int(TITLE_MAX));
  _title->set_placeholder(bugs ? "Bug title / summary" : "New feature title / summary");
  _title->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _description = body->make_child<engine::TextBox>("description");
  _description->set_placeholder(bugs ? "Details — what happened, where, what you expected" : "Describe the idea");
  _description->set_custom_minimum_size({0, 90});
  _description->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  // The feature form has no severity control. The null tells submit so, and keeps it from reading
  // a control that belonged to the earlier body.
  _severity = nullptr;
  if (bugs) {
    auto* row = body->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "severity_row");
    row->set_separation(8);
    add_label(row, "Severity", 13, Style::DIM)->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    _severity = row->make_child<engine::DropDown>("severity");
    for (const Look& s : SEV) _severity->add_item(std::string(s.label), std::string(s.key));
    // This is also the value submit falls back to when nothing is selected.
    _severity->select_key("medium");
  }
  _message = add_label(body, "", 13, Style::SUCCESS, true);
  _message->set_name("message");
  _submit = static_cast<engine::Button*>(body->add_child(Style::button("Submit", [this] { submit(); }, ButtonLook::primary)));
  _submit->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  body->add_child(section(bugs ? "Known bugs" : "Existing requests"));
  _list = body->make_child<engine::BoxContainer>(engine::Orientation::vertical, "list");
  _list->set_separation(6);
  _list->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  // This comes last because the reply is drawn into _list. Without a current scene tree the form
  // is still built, but nothing is requested.
  if (engine::SceneTree::current()) engine::spawn(this, _load(_form));
}

void FeedbackWindow::_say(const std::string& text, Color color) {
  if (!_message) return;
  _message->set_text(text);
  _message->set_color(color);
}

void FeedbackWindow::submit() {
  if (sending || !_title) return;
  // A title made only of blanks is cut to nothing and refused below, before the button is locked.
  const std::string title = cut(_title->text(), TITLE_MAX);
  if (title.empty()) {
    _say(EMPTY_TITLE_TEXT, Style::DANGER);
    return;
  }
  const std::string severity = _severity && _severity->selected() >= 0 ? _severity->selected_key() : std::string("medium");
  // The flag is set before the request is spawned, so a further call returns at the top even if it
  // doesn't come through the disabled button.
  sending = true;
  if (_submit) _submit->set_disabled(true);
  if (engine::SceneTree::current()) engine::spawn(this, _send(_form, report_body(kind, title, _description->text(), severity)));
}

engine::Task<void> FeedbackWindow::_send(std::uint64_t form, Json body_json) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<FeedbackWindow> self(this);
  RequestResult r = co_await api->post_json("/api/bug/report", std::move(body_json));
  FeedbackWindow* w = self.get();
  // The null test has to come first, as the others read the window. is_closing covers a window
  // that still exists but is on its way out.
  if (!w || w->is_closing() || form != w->_form) co_return;
  w->sending = false;
  if (w->_submit) w->_submit->set_disabled(false);
  const std::string error = jstr(r.json, "error");
  // A reply can be ok and still carry an error text. That counts as a failure, and the typed text
  // stays in the form for another try.
  if (r.ok && error.empty()) {
    w->_say(bug_tab(w->kind) ? "Bug reported — thank you!" : "Feature request submitted!", Style::SUCCESS);
    w->_title->set_text("");
    w->_description->set_text("");
    // The tab hasn't changed, so the same form number stays valid for the reload, which brings the
    // list up to date after the new report.
    engine::spawn(w, w->_load(form));
    co_return;
  }
  w->_say(r.json.is_object() && !error.empty() ? error : std::string(SEND_FAILED_TEXT), Style::DANGER);
}

engine::Task<void> FeedbackWindow::_load(std::uint64_t form) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<FeedbackWindow> self(this);
  const bool bugs = bug_tab(kind);
  std::string path = bugs ? "/api/bug/bugs" : "/api/bug/features";
  RequestResult r = co_await api->get_json(std::move(path));
  FeedbackWindow* w = self.get();
  if (!w || w->is_closing() || form != w->_form || !w->_list) co_return;
  // The old rows stay on screen until the reply is in. Clearing comes before the failure test, so
  // the failure label replaces them instead of standing below them.
  w->_list->clear_children();
  if (!r.ok || !r.json.is_object()) {
    add_label(w->_list, LIST_FAILED_TEXT, 13, Style::DANGER, true)->set_name("failed");
    co_return;
  }
  const Json* rows = engine::jfind(r.json, bugs ? "bugs" : "features");
  std::size_t shown = 0;
  if (rows && rows->is_array()) {
    for (const Json& e : *rows) {
      if (!e.is_object()) continue;
      const BugReport rep = BugReport::from(e);
      // Only drawn entries are counted. An array holding nothing but non-objects leaves 0, and the
      // empty text appears as it does for an empty array.
      ++shown;
      auto* panel = w->_list->make_child<engine::PanelContainer>("report");
      panel->set_frame_override("panel", Style::box(Color{1, 1, 1, 0.025f}, Color{1, 1, 1, 0.07f}, 6, 1, 8));
      auto* row = panel->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
      row->set_separation(10);
      if (!bugs) {
        auto* vote = static_cast<engine::Button*>(row->add_child(Style::button(vote_text(rep.upvotes), {})));
        vote->set_name("vote");
        vote->set_color_override("font_color", vote_color(rep.i_upvoted));
        vote->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
        // The id is copied because rep ends with this pass of the loop, while the handler runs on
        // a later press.
        const std::int64_t id = rep.id;
        vote->pressed.connect(w, [w, form, id, vote] { engine::spawn(w, w->_upvote(form, id, vote)); });
      }
      auto* col = row->make_child<engine::BoxContainer>(engine::Orientation::vertical);
      col->set_separation(2);
      col->set_h_size_flags(engine::SIZE_EXPAND_FILL);
      auto* heading = col->make_child<engine::RichTextLabel>("heading");
      heading->set_fit_content(engine::FitContent::yes);
      heading->set_wrap(engine::TextWrap::word);
      heading->set_h_size_flags(engine::SIZE_EXPAND_FILL);
      heading->set_text(heading_markup(rep, bugs));
      if (!rep.description.empty()) add_label(col, rep.description, 12, DESCRIPTION_COLOR, true)->set_name("description");
      add_label(col, fmt::format("{} · {}", rep.submitted_by, rep.submitted_at), 11, Style::MUTED)->set_name("by");
    }
  }
  if (shown == 0) add_label(w->_list, bugs ? "No bugs reported yet!" : "No requests yet — be the first!", 13, Style::DIM)->set_name("empty");
}

engine::Task<void> FeedbackWindow::_upvote(std::uint64_t form, std::int64_t id, engine::Button* button) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<FeedbackWindow> self(this);
  // The button needs its own weak hold: the reload after a report keeps the form number but clears
  // the rows, so a matching form doesn't prove the button still exists.
  Weak<engine::Button> b(button);
  std::string path = fmt::format("/api/bug/{}/upvote", id);
  RequestResult r = co_await api->post_json(std::move(path));
  FeedbackWindow* w = self.get();
  if (!w || w->is_closing() || form != w->_form || !b.get()) co_return;
  if (!r.json.is_object() || !engine::jbool(r.json, "success")) co_return;
  // The count is taken from the reply, not worked out as one more, because the same request may
  // also take a vote back.
  b->set_text(vote_text(engine::jint(r.json, "upvotes", 0)));
  b->set_color_override("font_color", vote_color(engine::jbool(r.json, "voted")));
}

}  // namespace nadrel
