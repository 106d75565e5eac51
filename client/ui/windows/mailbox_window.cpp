#include "client/ui/windows/mailbox_window.h"

#include "client/game.h"
#include "client/ui/items.h"
#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"

#include <fmt/format.h>

#include <algorithm>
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

constexpr Color READER_FILL = Color::from_rgba8(0x10, 0x16, 0x2a);

void note_unread(const Json& body) {
  if (!body.is_object()) return;
  if (Game* g = Game::inst()) g->set_mail_unread(int(engine::jint(body, "unread", 0)));
}

// A mark-read request that outlives the window: its reply still sets the unread count.
engine::Task<void> send_read(std::int64_t id) {
  Api* api = Api::inst();
  if (!api) co_return;
  std::string path = fmt::format("/api/mail/{}/read", id);
  RequestResult r = co_await api->post_json(std::move(path));
  note_unread(r.json);
}

}  // namespace

MailboxWindow::MailboxWindow() = default;
MailboxWindow::~MailboxWindow() = default;

std::int64_t MailboxWindow::selection_after(const std::vector<MailLetter>& mail, std::int64_t selected) {
  if (selected >= 0)
    for (const MailLetter& l : mail)
      if (l.id == selected) return selected;
  return mail.empty() ? -1 : mail.front().id;
}

std::string MailboxWindow::gold_text(std::int64_t amount) {
  return fmt::format("◉ {} gold", WorldHud::_thousands(amount));
}

std::string MailboxWindow::row_text(const MailLetter& l) {
  return l.subject + (l.can_take ? "  ✉" : "") + "\n" + l.sender + " · " + l.created_at;
}

std::string MailboxWindow::claim_line(const MailLetter& l) {
  if (l.can_take) return {};
  if (l.revoked) return REFUNDED_TEXT;
  if (l.claimed) return fmt::format("Taken by {}.", l.claimed_by);
  return {};
}

MailboxWindow::TakeOutcome MailboxWindow::take_outcome(const RequestResult& r) {
  if (!r.json.is_object()) return {TAKE_FAILED_TEXT, Style::DANGER, false};
  const Json* e = engine::jfind(r.json, "error");
  if (e && e->is_string() && !e->get_ref<const std::string&>().empty()) return {e->get<std::string>(), Style::DANGER, false};
  if (!r.ok) return {TAKE_FAILED_TEXT, Style::DANGER, false};
  std::vector<std::string> got;
  if (const Json* list = engine::jfind(r.json, "got"); list && list->is_array())
    for (const Json& g : *list)
      if (g.is_string()) got.push_back(g.get<std::string>());
  if (got.empty()) return {NOTHING_LEFT_TEXT, Style::DIM, true};
  std::string text = INTO_BAG_TEXT;
  for (std::size_t i = 0; i < got.size(); ++i) text += (i ? ", " : "") + got[i];
  return {text, Style::SUCCESS, true};
}

MailboxWindow* MailboxWindow::setup() {
  build("Mailbox", WIDTH_PX, HEIGHT_PX, BodyScroll::no);
  auto* columns = body->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "columns");
  columns->set_separation(12);
  columns->set_v_size_flags(engine::SIZE_EXPAND_FILL);

  auto* list_scroll = columns->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "list_scroll");
  list_scroll->set_custom_minimum_size({LIST_MIN_W_PX, 0});
  list_scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _list = list_scroll->make_child<engine::BoxContainer>(engine::Orientation::vertical, "letters");
  _list->set_separation(6);
  _list->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  auto* frame = columns->make_child<engine::PanelContainer>("reader_frame");
  frame->set_frame_override("panel", Style::box(READER_FILL, Style::BORDER_GOLD, 8, 1, 12));
  frame->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  frame->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* reader_scroll = frame->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "reader_scroll");
  _reader = reader_scroll->make_child<engine::BoxContainer>(engine::Orientation::vertical, "reader");
  _reader->set_separation(10);
  _reader->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _status = add_label(foot, "", 13, Style::ACCENT, true);
  _status->set_name("status");
  _status->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  add_button(foot, "Take all", [this] { take_all(); }, ButtonLook::primary)->set_name("take_all");
  status(LOADING_TEXT);
  _load();
  return this;
}

void MailboxWindow::status(const std::string& text, Color color) {
  status_text = text;
  status_color = color;
  if (_status) {
    _status->set_text(text);
    _status->set_color(color);
  }
}

const MailLetter* MailboxWindow::selected() const {
  for (const MailLetter& l : mail)
    if (l.id == _sel) return &l;
  return nullptr;
}

void MailboxWindow::_load(bool keep_status) {
  if (!engine::SceneTree::current()) return;
  engine::spawn(this, _load_task(++_load_token, keep_status));
}

engine::Task<void> MailboxWindow::_load_task(std::uint64_t token, bool keep_status) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<MailboxWindow> self(this);
  RequestResult r = co_await api->get_json("/api/mail");
  MailboxWindow* w = self.get();
  if (!w || w->is_closing() || token != w->_load_token) co_return;
  if (!r.ok || !r.json.is_object()) {
    w->status(fmt::format("Couldn't load your mail ({}).", r.code), Style::DANGER);
    co_return;
  }
  w->mail = MailLetter::list(engine::jfind(r.json, "mail"));
  note_unread(r.json);
  if (!keep_status) w->status("");
  w->_sel = selection_after(w->mail, w->_sel);
  for (MailLetter& l : w->mail)
    if (l.id == w->_sel && !l.read) w->_mark_read(l);
  w->_render();
}

void MailboxWindow::_mark_read(MailLetter& l) {
  l.read = true;
  Node* owner = Game::inst() ? static_cast<Node*>(Game::inst()) : static_cast<Node*>(this);
  if (engine::SceneTree::current()) engine::spawn(owner, send_read(l.id));
}

void MailboxWindow::select(std::int64_t id) {
  _sel = id;
  for (MailLetter& l : mail)
    if (l.id == id && !l.read) _mark_read(l);
  _render();
}

void MailboxWindow::_render() {
  if (!_list || !_reader) return;
  _list->clear_children();
  _reader->clear_children();
  _rows.clear();
  if (mail.empty()) {
    add_label(_list, EMPTY_LIST_TEXT, 13, Style::DIM)->set_name("empty");
    add_label(_reader, EMPTY_READER_TEXT, 13, Style::DIM, true);
    return;
  }
  for (const MailLetter& l : mail) {
    auto* row = add_button(_list, row_text(l), {});
    const std::int64_t id = l.id;
    row->pressed.connect(this, [this, id] { select(id); });
    row->set_name("letter");
    row->set_text_align(engine::TextAlign::left);
    row->set_clip_contents(engine::ClipContents::yes);
    row->set_custom_minimum_size({0, ROW_MIN_H_PX});
    row->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    row->set_font_size(13);
    const bool sel = l.id == _sel;
    const Color border = sel ? Style::ACCENT : !l.read ? Style::BORDER_GOLD : Style::BORDER;
    const Color fill = sel ? Style::ACCENT.with_alpha(0.10f) : !l.read ? Style::PANEL_3 : Style::PANEL;
    const Color hover = sel ? Style::ACCENT.with_alpha(0.16f) : !l.read ? Style::PANEL_3.lerp(Color::white(), 0.06f)
                                                                          : Style::PANEL.lerp(Color::white(), 0.06f);
    row->set_frame_override("normal", Style::box(fill, border, 6, 1, 8));
    row->set_frame_override("hover", Style::box(hover, border, 6, 1, 8));
    row->set_frame_override("pressed", Style::box(hover, border, 6, 1, 8));
    const Color text = l.read && !sel ? Style::TEXT : Style::TEXT_BRIGHT;
    row->set_color_override("font_color", text);
    row->set_color_override("font_hover_color", text);
    row->set_color_override("font_pressed_color", text);
    _rows.push_back(row);
  }
  if (const MailLetter* l = selected()) _show_reader(*l);
}

void MailboxWindow::_show_reader(const MailLetter& l) {
  auto* subject = add_label(_reader, l.subject, 20, Style::ACCENT_LIGHT, true);
  subject->set_name("subject");
  subject->set_font_override("font", Style::display(20, 700));
  add_label(_reader, fmt::format("From {} · {}", l.sender, l.created_at), 12, Style::DIM, true)->set_name("from");
  if (!l.body.empty()) add_label(_reader, l.body, 14, Style::TEXT, true)->set_name("body");
  if (!l.attachments.empty()) {
    _reader->add_child(section("Attached"));
    auto* flow = _reader->make_child<engine::FlowContainer>("attachments");
    flow->set_separation(8, 8);
    flow->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    for (const MailAttachment& a : l.attachments) {
      if (a.is_gold()) {
        auto* holder = flow->make_child<engine::CenterContainer>("gold");
        holder->set_custom_minimum_size({0, float(CELL_PX)});
        add_label(holder, gold_text(a.qty), 15, Style::ACCENT_WARM);
        continue;
      }
      const Json rec = a.item_record();
      auto* cell = static_cast<Control*>(flow->add_child(Items::cell(rec, CELL_PX)));
      if (a.max_roll) cell->set_tooltip_text(Items::tooltip(rec) + "\n" + MAX_ROLL_TEXT);
    }
    if (l.can_take) {
      auto* line = _reader->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "take_row");
      const std::int64_t id = l.id;
      add_button(line, "Take", [this, id] { take(id); }, ButtonLook::primary);
    } else if (std::string claim = claim_line(l); !claim.empty()) {
      add_label(_reader, claim, 13, Style::DIM, true)->set_name("claim");
    }
  }
  if (!l.can_take) {
    auto* line = _reader->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "delete_row");
    const std::int64_t id = l.id;
    add_button(line, "Delete letter", [this, id] { remove(id); });
  }
}

void MailboxWindow::take(std::int64_t id) {
  status(TAKING_TEXT);
  engine::spawn(this, _take_task(fmt::format("/api/mail/{}/take", id)));
}

void MailboxWindow::take_all() {
  status(TAKING_ALL_TEXT);
  engine::spawn(this, _take_task("/api/mail/take-all"));
}

engine::Task<void> MailboxWindow::_take_task(std::string path) {
  Api* api = Api::inst();
  if (!api) co_return;
  Game* game = Game::inst();
  Weak<MailboxWindow> self(this);
  Json body = Json::object();
  body["session_id"] = game ? game->session_id : std::string();
  RequestResult r = co_await api->post_json(std::move(path), std::move(body));
  MailboxWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  const TakeOutcome out = take_outcome(r);
  w->status(out.text, out.color);
  if (out.ok) w->_load(true);
}

void MailboxWindow::remove(std::int64_t id) { engine::spawn(this, _delete_task(id)); }

engine::Task<void> MailboxWindow::_delete_task(std::int64_t id) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<MailboxWindow> self(this);
  std::string path = fmt::format("/api/mail/{}/delete", id);
  RequestResult r = co_await api->post_json(std::move(path));
  MailboxWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  const Json* e = engine::jfind(r.json, "error");
  if (e && e->is_string() && !e->get_ref<const std::string&>().empty()) {
    w->status(e->get<std::string>(), Style::DANGER);
    co_return;
  }
  if (!r.ok) {
    w->status(DELETE_FAILED_TEXT, Style::DANGER);
    co_return;
  }
  w->_sel = -1;
  w->_load(false);
}

}  // namespace nadrel
