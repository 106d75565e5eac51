/*
 * Draws an innkeeper's menu from a JSON payload and sends the player's pick back as a choice id.
 * setup builds the frame once, hooks closing and calls fill; every fill replaces the stored
 * payload d and rebuilds body and foot from it. A click runs choose, which starts a countdown and
 * disables the options; the next fill ends that wait, or _process does when the time runs out.
 * _options runs parallel to the options array in d, and _enable_options relies on that.
 */
#include "client/ui/windows/inn_window.h"

#include "client/game.h"
#include "client/ui/ansi.h"
#include "client/ui/grad_bar.h"
#include "client/ui/style.h"
#include "client/ui/windows/acked_request.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::Weak;

namespace {

engine::Label* add_label(Control* parent, std::string text, float size, Color col) {
  return static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
}

engine::BoxContainer* box(Control* parent, engine::Orientation o, float sep, std::string name = {}) {
  auto* b = parent->make_child<engine::BoxContainer>(o, std::move(name));
  b->set_separation(sep);
  return b;
}

// Only the drawn values are clamped, v to at least 0 and mx to at least 1; the text keeps the
// numbers as given. With v -5 and mx 40 the bar gets 0 of 40 and the label reads "HP -5/40".
void bar(Control* parent, const char* hex, const char* what, std::int64_t v, std::int64_t mx) {
  auto* line = box(parent, engine::Orientation::horizontal, 8);
  auto* b = line->make_child<GradBar>();
  const Color c = Color::hex(hex);
  b->setup(c, c, 8, 0);
  b->set_custom_minimum_size({200, 8});
  b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  b->set_values(double(std::max<std::int64_t>(0, v)), double(std::max<std::int64_t>(1, mx)));
  add_label(line, std::string(what) + " " + std::to_string(v) + "/" + std::to_string(mx), 11, Style::DIM);
}

}  // namespace

std::string InnWindow::option_text(const Json& o) {
  return engine::jstr(o, "icon") + "  " + engine::jstr(o, "name") + "  \u2014  " +
         std::to_string(engine::jint(o, "cost")) + " g\n" + engine::jstr(o, "desc");
}

std::string InnWindow::member_line(const Json& m) {
  std::string line = engine::jstr(m, "name") + "  \u00b7  Lv " + std::to_string(engine::jint(m, "level", 1)) + " " +
                     engine::jstr(m, "class");
  if (!engine::jbool(m, "alive", true)) line += "  \u271d";
  return line;
}

InnWindow::InnWindow() { set_name("InnWindow"); }
InnWindow::~InnWindow() = default;

InnWindow* InnWindow::setup(const Json& payload) {
  const Json& p = payload.is_object() ? payload : Json::object();
  std::string title = engine::jstr(p, "title");
  if (title.empty()) title = engine::jstr(p, "town");
  if (title.empty()) title = "Inn";
  build(title, WIDTH_PX, 0, BodyScroll::yes);
  Weak<InnWindow> self(this);
  // Any close that did not come from the server answers the prompt with LEAVE_CHOICE; the weak
  // reference makes a late call do nothing.
  on_close = [self] {
    InnWindow* w = self.get();
    if (w && !w->_left) w->_send(LEAVE_CHOICE);
  };
  set_process(true);
  fill(p);
  return this;
}

void InnWindow::_send(const std::string& choice) {
  if (answer) {
    answer(choice);
  } else if (Game* g = Game::inst()) {
    g->send_choice(choice);
  }
}

void InnWindow::server_closed() {
  // Must be set before close(), because on_close reads it to decide whether to send the leave
  // answer.
  _left = true;
  close();
}

void InnWindow::choose(const std::string& id) {
  if (_left || is_closing() || waiting()) return;
  // The wait starts before _send, so an answer that reached fill from inside _send could still
  // reset it to 0.
  _wait_left_s = AckedRequest::TIMEOUT_S;
  for (engine::Button* b : _options) b->set_disabled(true);
  _send(id);
}

void InnWindow::_process(double delta_s) {
  GameWindow::_process(delta_s);
  if (_wait_left_s <= 0) return;
  _wait_left_s -= delta_s;
  // A step that overshoots, such as 0.01 left and a delta of 0.016, is set back to exactly 0, and
  // the buttons come back once.
  if (_wait_left_s <= 0) {
    _wait_left_s = 0;
    _enable_options();
  }
}

// An option can be clicked when the party is not rested and gold covers its cost: with 50 gold a
// cost of 50 is enabled and 60 is not.
void InnWindow::_enable_options() {
  const bool rested = engine::jbool(d, "rested");
  const std::int64_t gold = engine::jint(d, "gold");
  const Json& options = engine::jarr(d, "options");
  for (std::size_t i = 0; i < _options.size() && i < options.size(); ++i)
    _options[i]->set_disabled(rested || gold < engine::jint(options[i], "cost"));
}

void InnWindow::fill(const Json& payload) {
  d = payload.is_object() ? payload : Json::object();
  _wait_left_s = 0;
  // The pointers go together with the buttons that clear_body removes, or choose would later touch
  // dead ones.
  _options.clear();
  clear_body();

  auto* greet = add_label(body, engine::jstr(d, "greeting"), 15, Style::ACCENT_PALE);
  greet->set_name("greeting");
  greet->set_wrap(engine::TextWrap::word);

  for (const Json& m : engine::jarr(d, "party")) {
    if (!m.is_object()) continue;
    auto* row = box(body, engine::Orientation::horizontal, 10, "member");
    auto* portrait = row->make_child<engine::TextureRect>(nullptr, "portrait");
    portrait->set_custom_minimum_size({44, 48});
    portrait->set_sizing(engine::TextureSizing::ignore);
    portrait->set_stretch(engine::StretchMode::keep_aspect_centered);
    if (const Json* look = engine::jfind(m, "look"); look && look->is_object() && engine::SceneTree::current()) {
      constexpr int cell = CharSheet::CELL;
      const engine::Rect2i region{0, 2 * cell + 8, cell, cell - 12};
      // The lambda captures nothing and takes its data as parameters, which live in the coroutine
      // frame; captures would die with the temporary lambda at the first suspension. The portrait
      // is held weakly because a refill can remove it before the texture arrives.
      engine::spawn(portrait, [](Weak<engine::TextureRect> at, Json look, engine::Rect2i r) -> engine::Task<void> {
        engine::Future<std::shared_ptr<engine::Texture>> f = CharSheet::portrait(std::move(look), r);
        std::shared_ptr<engine::Texture> tex = co_await f;
        if (engine::TextureRect* t = at.get(); t && tex) {
          t->set_texture(std::move(tex));
          t->set_filter(engine::TextureFilter::nearest);
        }
      }(Weak<engine::TextureRect>(portrait), *look, region));
    }
    auto* col = box(row, engine::Orientation::vertical, 3);
    col->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    add_label(col, member_line(m), 14, Style::TEXT_BRIGHT)->set_name("member_line");
    bar(col, HP_HEX, "HP", engine::jint(m, "hp"), std::max<std::int64_t>(1, engine::jint(m, "max_hp", 1)));
    bar(col, MP_HEX, "MP", engine::jint(m, "mp"), std::max<std::int64_t>(1, engine::jint(m, "max_mp", 1)));
  }

  if (const Json* r = engine::jfind(d, "result"); r && r->is_string()) {
    auto* l = add_label(body, Ansi::strip(r->get<std::string>()), 14, Style::SUCCESS);
    l->set_name("result");
    l->set_wrap(engine::TextWrap::word);
  }

  const Json& options = engine::jarr(d, "options");
  for (std::size_t i = 0; i < options.size(); ++i) {
    // An entry that is not an object still gets a button, unlike in the party loop, so that
    // _options[i] keeps matching options[i].
    const Json o = options[i].is_object() ? options[i] : Json::object();
    const std::string id = AckedRequest::id_text(o);
    auto* b = static_cast<engine::Button*>(body->add_child(Style::button(option_text(o), [this, id] { choose(id); })));
    b->set_name("option");
    b->set_text_align(engine::TextAlign::left);
    b->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    _options.push_back(b);
  }
  _enable_options();
  if (engine::jbool(d, "rested")) add_label(body, RESTED_TEXT, 13, Style::DIM)->set_name("rested");

  // The foot: the gold taking the free width, then "Leave".
  foot->clear_children();
  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _gold = add_label(foot, WorldHud::_thousands(engine::jint(d, "gold")) + " gold", 14, Style::ACCENT_LIGHT);
  _gold->set_name("gold");
  _gold->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _gold->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  Weak<InnWindow> self(this);
  // Sends nothing itself: close leads to on_close, which gives the one leave answer.
  add_foot_button("Leave", [self] {
    if (InnWindow* w = self.get()) w->close();
  });
}

}  // namespace nadrel
