/*
 * Turns the reply of `/api/achievements` into tabs, achievement cards and a title picker. `setup`
 * builds the footer and then calls `_load`, whose task stores the reply in `data`, derives `tabs`
 * from it and hands `set_tabs` a callback to `_show`. The static functions read only the Json
 * passed to them, so the rules can be used without a window. Choosing a title posts it, writes the
 * answer into `data` and shows the current tab again. Both tasks hold the window weakly while they
 * wait.
 */
#include "client/ui/windows/achievements_window.h"

#include "client/net/api.h"
#include "client/ui/grad_bar.h"
#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::jbool;
using engine::jint;
using engine::Json;
using engine::jobj;
using engine::jstr;
using engine::Weak;
using parts::add_button;
using parts::add_label;
using parts::first_chars;
using parts::trimmed;

namespace {

constexpr Color CARD_FILL = Color::from_rgba8(0x15, 0x1b, 0x2d);
constexpr Color CARD_BORDER = Color::from_rgba8(0x22, 0x2a, 0x3d);

const Json& defs_of(const Json& data) { return jobj(data, "definitions"); }

// The presence of the id is what counts; the value stored under it is not looked at.
bool is_unlocked(const Json& data, const std::string& id) { return engine::jfind(jobj(data, "unlocked"), id) != nullptr; }

// A missing, null or non-text title becomes "", which `title_cards` takes as no title being shown.
std::string active_title(const Json& data) {
  const Json* t = engine::jfind(data, "active_title");
  return t && t->is_string() ? t->get<std::string>() : std::string();
}

}  // namespace

AchievementsWindow::AchievementsWindow() = default;
AchievementsWindow::~AchievementsWindow() = default;

// The definitions are scanned first, because one `legacy` entry anywhere decides the tab. The
// result keeps the order of CATS: 10 names without a legacy definition, 11 with one. A category
// that has no definitions still gets its tab.
std::vector<std::string> AchievementsWindow::tabs_for(const Json& data) {
  bool legacy = false;
  for (const auto& [id, def] : defs_of(data).items()) legacy = legacy || jbool(def, "legacy");
  std::vector<std::string> out;
  for (std::string_view c : CATS)
    if (c != "Legacy" || legacy) out.emplace_back(c);
  return out;
}

// One definition can show under several tabs: a `legacy` one of category "Combat" appears under
// "All", "Combat" and "Legacy".
bool AchievementsWindow::belongs(const Json& def, std::string_view tab) {
  if (tab == "All") return true;
  if (tab == "Legacy" && jbool(def, "legacy")) return true;
  return jstr(def, "category") == tab;
}

std::int64_t AchievementsWindow::unlocked_count(const Json& data) {
  std::int64_t n = 0;
  // The comparison adds 1 or 0. With a, b and c unlocked but only a, b and d defined the count is
  // 2, so it cannot exceed the total that `_show` puts beside it.
  for (const auto& [id, when] : jobj(data, "unlocked").items()) n += engine::jfind(defs_of(data), id) != nullptr;
  return n;
}

AchievementsWindow::Progress AchievementsWindow::progress(const Json& data, const Json& def) {
  Progress p;
  // A target of 0 or less is raised to 1 before the clamp below, which needs its upper bound not
  // to be under its lower one. A counter of 130 with target 100 gives 100/100, one of -5 gives
  // 0/100, and a definition without a `stat` stays at 0.
  p.target = std::max<std::int64_t>(1, jint(def, "target", 1));
  const std::string stat = jstr(def, "stat");
  p.value = stat.empty() ? 0 : std::clamp<std::int64_t>(jint(jobj(data, "stats"), stat, 0), 0, p.target);
  return p;
}

std::vector<std::string> AchievementsWindow::sorted_ids(const Json& data) {
  std::vector<std::pair<std::int64_t, std::string>> ids;
  for (const auto& [id, def] : defs_of(data).items()) ids.emplace_back(jint(def, "order", 0), id);
  // Only the order number is compared, so the sort has to be stable to keep ties in place. Ids a,
  // b, c with orders 2, 0, 0 come out as b, c, a; a missing `order` counts as 0.
  std::stable_sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [order, id] : ids) out.push_back(std::move(id));
  return out;
}

// "Active" wins over "Locked" when both flags are set, so the card carries one mark at most.
std::string AchievementsWindow::TitleCard::text() const {
  return (title.empty() ? std::string(NO_TITLE_TEXT) : title) + "\n" + source +
         (active ? "    ✓ Active" : locked ? "    🔒 Locked" : "");
}

std::vector<AchievementsWindow::TitleCard> AchievementsWindow::title_cards(const Json& data) {
  const std::string current = active_title(data);
  // The first card stands for no title: its empty `title` is what gets posted when it is chosen.
  // It is never locked, and it is active when no title is set.
  std::vector<TitleCard> out{{"", "Removes your active title display", current.empty(), false}};
  for (const auto& [id, def] : defs_of(data).items()) {
    const std::string title = jstr(def, "title");
    if (title.empty()) continue;
    // The lock follows this definition's own id, while the active mark follows the title text. Two
    // definitions that grant the same title therefore give two cards, both marked active.
    out.push_back({title, "From: " + jstr(def, "name"), !current.empty() && title == current, !is_unlocked(data, id)});
  }
  return out;
}

AchievementsWindow* AchievementsWindow::setup() {
  build("Achievements", WIDTH_PX, HEIGHT_PX);
  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  // The label starts empty and the bar unset because the counts are known only after the reply;
  // `_show` fills both.
  _progress = add_label(foot, "", 12, Style::TEXT);
  _progress->set_name("progress");
  _progress->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _bar = foot->make_child<engine::ProgressBar>("progress_bar");
  _bar->set_show_percent(engine::ShowPercent::no);
  _bar->set_custom_minimum_size({0, 6});
  _bar->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _bar->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _bar->set_frame_override("background", Style::box(Color{1, 1, 1, 0.06f}, Color::transparent(), 3, 0, 0));
  _bar->set_frame_override("fill", Style::box(Style::ACCENT, Color::transparent(), 3, 0, 0));
  _load();
  return this;
}

void AchievementsWindow::_load() {
  // Without a scene tree no request starts. `_show` can still draw then, provided `data` and
  // `tabs` are filled by hand.
  if (engine::SceneTree::current()) engine::spawn(this, _load_task());
}

engine::Task<void> AchievementsWindow::_load_task() {
  Api* api = Api::inst();
  if (!api) co_return;
  // The window may be freed during the wait, so after it the code goes through `w` and leaves
  // `this` alone.
  Weak<AchievementsWindow> self(this);
  RequestResult r = co_await api->get_json("/api/achievements");
  AchievementsWindow* w = self.get();
  // A failed or malformed reply leaves the earlier `data` and `tabs` as they were.
  if (!w || w->is_closing() || !r.ok || !r.json.is_object()) co_return;
  w->data = r.json;
  // `tabs` must be filled before `set_tabs`, since `_show` uses the tab number as an index into
  // it.
  w->tabs = tabs_for(w->data);
  w->set_tabs(w->tabs, [w](int i) { w->_show(i); });
}

void AchievementsWindow::_show(int index) {
  if (index < 0 || index >= int(tabs.size())) return;
  // The footer counts all definitions, whichever tab is open.
  const std::int64_t total = std::int64_t(defs_of(data).size());
  const std::int64_t count = unlocked_count(data);
  if (_progress) _progress->set_text(fmt::format("{} / {} unlocked", count, total));
  if (_bar) {
    // With no definitions the label reads 0 / 0, and the bar runs from 0 to 1 so that its range is
    // not empty.
    _bar->set_range(0, double(std::max<std::int64_t>(1, total)));
    _bar->set_value(double(count));
  }
  const std::string& tab = tabs[std::size_t(index)];
  if (tab == "Titles") {
    _picker();
    return;
  }
  const Json& defs = defs_of(data);
  for (const std::string& id : sorted_ids(data)) {
    // The id was read from this same object, so the key exists; indexing a const Json relies on
    // that.
    const Json& def = defs[id];
    if (belongs(def, tab)) _card(id, def);
  }
}

void AchievementsWindow::_card(const std::string& id, const Json& def) {
  const bool open = is_unlocked(data, id);
  auto* panel = body->make_child<engine::PanelContainer>("card");
  panel->set_frame_override("panel", open ? Style::box(CARD_FILL.lerp(Style::ACCENT, 0.05f), Style::ACCENT.with_alpha(0.45f), 10, 1, 0)
                                                .with_margins(14, 12, 14, 12)
                                          : Style::box(CARD_FILL, CARD_BORDER, 10, 1, 0).with_margins(14, 12, 14, 12));
  if (!open) panel->set_modulate(Color{1, 1, 1, 0.62f});
  auto* row = panel->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  row->set_separation(12);
  auto* icon_box = row->make_child<engine::CenterContainer>();
  icon_box->set_custom_minimum_size({36, 0});
  // The default covers a missing icon, the `empty` test one that is sent as "".
  add_label(icon_box, jstr(def, "icon", "🏅").empty() ? std::string("🏅") : jstr(def, "icon", "🏅"), 24, Style::TEXT);
  auto* info = row->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  info->set_separation(2);
  info->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* name = add_label(info, jstr(def, "name"), 13, Style::ACCENT_WARM);
  name->set_font_override("font", Style::display(13, 700));
  name->set_name("name");
  add_label(info, jstr(def, "desc"), 13, Style::DIM, true);
  if (open && !jstr(def, "title").empty()) add_label(info, "Title: " + jstr(def, "title"), 11, Style::ACCENT_LIGHT);
  // Keeps the first ten characters, which is the date of an ISO time such as 2024-05-01T12:00:00Z.
  // A shorter or empty text passes whole.
  if (open) add_label(info, "Unlocked " + jstr(jobj(data, "unlocked"), id).substr(0, 10), 10, Style::MUTED);
  // An unlocked card ends with its mark; the progress column below is built for locked ones only.
  if (open) {
    auto* mark = add_label(row, "✓", 16, Style::SUCCESS);
    mark->set_name("mark");
    mark->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    return;
  }
  const Progress p = progress(data, def);
  auto* col = row->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_name("progress");
  col->set_custom_minimum_size({80, 0});
  col->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  auto* numbers = add_label(col, fmt::format("{}/{}", p.value, p.target), 11, Style::MUTED);
  numbers->set_align(engine::TextAlign::right);
  numbers->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* bar = col->make_child<GradBar>();
  bar->setup(Style::ACCENT, Style::ACCENT_LIGHT, 4);
  bar->track = Color{1, 1, 1, 0.06f};
  bar->set_values(double(p.value), double(p.target));
}

void AchievementsWindow::_picker() {
  for (const TitleCard& c : title_cards(data)) {
    auto* b = static_cast<engine::Button*>(body->add_child(Style::button(c.text(), {})));
    b->set_name("title_card");
    b->set_text_align(engine::TextAlign::left);
    b->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    b->set_disabled(c.locked);
    if (c.active) {
      // The same frame serves all three states, so the active card keeps its look under the
      // pointer.
      const auto frame = Style::box(Style::ACCENT.with_alpha(0.12f), Style::ACCENT, 8, 1, 10);
      for (const char* state : {"normal", "hover", "pressed"}) b->set_frame_override(state, frame);
    }
    // Copied because `c` belongs to a list that is gone once this loop ends, while the press comes
    // later.
    const std::string choice = c.title;
    b->pressed.connect(this, [this, choice] { _set_title(choice); });
  }
}

void AchievementsWindow::_set_title(const std::string& title) {
  if (engine::SceneTree::current()) engine::spawn(this, _title_task(title));
}

// `title` is taken by value so that the coroutine keeps its own copy; the caller's string need not
// outlive the wait.
engine::Task<void> AchievementsWindow::_title_task(std::string title) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<AchievementsWindow> self(this);
  Json body_json{{"title", title}};
  RequestResult r = co_await api->post_json("/api/achievements/set-title", std::move(body_json));
  AchievementsWindow* w = self.get();
  if (!w || w->is_closing() || !r.json.is_object()) co_return;
  const Json* t = engine::jfind(r.json, "active_title");
  w->data["active_title"] = t ? *t : Json(nullptr);
  // The player may have changed tabs during the wait, so the tab shown now is redrawn rather than
  // "Titles". A negative index is skipped.
  if (w->current_tab() >= 0) w->show_tab(w->current_tab());
}

}  // namespace nadrel
