/*
 * Turns one JSON slot entry into a card, choosing the filled or the empty layout once, in the
 * constructor. Button presses are passed to the owner's callback as a verb, and the card does not
 * change itself in response. A filled card appears at once with an empty picture frame, while a
 * coroutine bound to the card waits for the portrait and puts it in.
 */
#include "client/ui/hero_card.h"

#include "client/ui/style.h"
#include "client/world/entities/char_sheet.h"
#include "engine/core/scene_tree.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"

#include <fmt/format.h>

#include <cstdlib>
#include <utility>

namespace nadrel {

using engine::jarr;
using engine::jbool;
using engine::jfind;
using engine::jint;
using engine::jobj;
using engine::Json;
using engine::jstr;

namespace {

// Takes up spare height in a column. One on either side of the "Empty slot" text centres it
// vertically; on a filled card one sits above the buttons and shares the spare height with the
// portrait frame.
std::unique_ptr<engine::Control> spacer() {
  auto s = std::make_unique<engine::Control>("spacer");
  s->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  s->set_mouse_filter(engine::MouseFilter::ignore);
  return s;
}

std::unique_ptr<engine::Label> centred(std::string text, float size, engine::Color color) {
  auto l = Style::label(std::move(text), size, color);
  l->set_align(engine::TextAlign::center);
  // A name or region too long for the card is cut with an ellipsis.
  l->set_overflow(engine::TextOverflow::ellipsis);
  return l;
}

}  // namespace

// The callback must hold something callable, since the buttons invoke it without a check.
HeroCard::HeroCard(const Json& slot, Choice on_choice)
    : engine::PanelContainer("HeroCard"), _on_choice(std::move(on_choice)) {
  _slot = int(jint(slot, "slot", 0));
  _active = jbool(slot, "active", false);
  const Json* save = jfind(slot, "save");
  // A missing save, a null or a value of another type counts as an empty slot. The save pointer is
  // dereferenced only when this is true.
  _filled = save && save->is_object();

  set_custom_minimum_size({WIDTH_PX, HEIGHT_PX});
  // The active slot is marked by an accent border of 2 px in place of the usual 1 px.
  set_frame_override("panel", _active ? Style::box(Style::PANEL_2, Style::ACCENT, 10, 2, 14)
                                      : Style::box(Style::PANEL_2, Style::BORDER, 10, 1, 14));
  if (_filled)
    _build_filled(*save);
  else
    _build_empty();
}

void HeroCard::_build_filled(const Json& save) {
  auto* col = make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(8);
  _name = jstr(save, "name", "Hero");

  // The frame stays even while no picture is there, so the card does not jump when it arrives.
  auto* frame = col->make_child<engine::PanelContainer>("portrait_frame");
  frame->set_frame_override("panel", Style::box(Style::PANEL_3, Style::BORDER, 8, 1, 4));
  frame->set_custom_minimum_size({0, PORTRAIT_MIN_H_PX});
  frame->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* pic = frame->make_child<engine::TextureRect>(nullptr, "portrait");
  // The picture's own size is kept out of the layout, so the frame decides how large it is shown;
  // the aspect ratio is kept and nearest filtering leaves the pixels sharp.
  pic->set_sizing(engine::TextureSizing::ignore);
  pic->set_stretch(engine::StretchMode::keep_aspect_centered);
  pic->set_filter(engine::TextureFilter::nearest);
  _portrait = pic;

  auto name = centred(_name, 20, Style::TEXT_BRIGHT);
  name->set_font(Style::display(20, 700));
  name->set_name("name");
  col->add_child(std::move(name));
  auto level = centred(fmt::format("Level {} {}", jint(save, "level", 1), jstr(save, "cls", "")), 14,
                       Style::ACCENT_LIGHT);
  level->set_name("level");
  col->add_child(std::move(level));
  auto where =
      centred(fmt::format("{} · {} gold", jstr(save, "region", ""), group_thousands(jint(save, "gold", 0))),
              13, Style::DIM);
  where->set_name("where");
  col->add_child(std::move(where));
  col->add_child(spacer());

  auto play = Style::button(
      "Play", [this] { _on_choice("play"); }, ButtonLook::primary);
  play->set_name("play");
  col->add_child(std::move(play));
  auto del = Style::button("Delete", [this] { _on_choice("del"); });
  del->set_name("delete");
  for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"})
    del->set_color_override(c, Style::DANGER);
  col->add_child(std::move(del));

  // Comes after the picture control exists, because set_portrait() ignores a picture while there
  // is none. A save without a look object keeps the empty frame.
  const Json* look = jfind(save, "look");
  if (look && look->is_object()) _request_portrait(*look);
}

void HeroCard::_build_empty() {
  auto* col = make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(8);
  col->add_child(spacer());
  auto empty = centred("Empty slot", 16, Style::MUTED);
  empty->set_name("empty");
  col->add_child(std::move(empty));
  col->add_child(spacer());
  auto add = Style::button(
      "New hero", [this] { _on_choice("new"); }, ButtonLook::primary);
  add->set_name("new");
  col->add_child(std::move(add));
}

void HeroCard::set_portrait(std::shared_ptr<engine::Texture> picture) {
  // An empty slot has no picture control, so the call does nothing there.
  if (_portrait) _portrait->set_texture(std::move(picture));
}

engine::Rect2 HeroCard::portrait_region() {
  // Takes column 0 of the third row: y starts at 2 * 96 + 8 = 200 and the height is 84, so the cut
  // ends at 284. The cell spans 192 to 288, which trims 8 px from its top and 4 px from its
  // bottom.
  return {{0, 2 * SHEET_CELL_PX + 8}, {SHEET_CELL_PX, SHEET_CELL_PX - 12}};
}

// The one place a card asks for its picture: the standing south frame of the hero's walking sheet.
// The request is bound to this card, so a card freed meanwhile is left alone.
void HeroCard::_request_portrait(const Json& look) {
  // Without a current scene tree no request is started, and the card simply stays without a
  // picture.
  if (!engine::SceneTree::current()) return;
  engine::spawn(this, _fill_portrait(look));
}

// The look is taken by value so that the coroutine owns its copy: the reference held by the caller
// belongs to the slot data, which may be gone by the time the coroutine resumes.
engine::Task<void> HeroCard::_fill_portrait(Json look) {
  const engine::Rect2 r = portrait_region();
  engine::Future<std::shared_ptr<engine::Texture>> picture = CharSheet::portrait(
      std::move(look), engine::Rect2i{int(r.position.x), int(r.position.y), int(r.size.x), int(r.size.y)});
  std::shared_ptr<engine::Texture> tex = co_await picture;
  // A null result leaves the frame as it is.
  if (tex) set_portrait(std::move(tex));
}

std::string HeroCard::group_thousands(std::int64_t n) {
  // Through the unsigned magnitude, so the most negative value has a magnitude too.
  const bool negative = n < 0;
  // Unsigned subtraction wraps, so -5 gives 5, and the lowest 64-bit value gives
  // 9223372036854775808, which a signed negation could not hold.
  std::uint64_t m = negative ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
  std::string digits = std::to_string(m);
  std::string out;
  // The first group takes the digits left over from groups of three: "1234567" has 7 digits, so it
  // starts with "1" and then adds ",234" and ",567". A length divisible by three starts with a
  // full group, as in "123,456", which avoids a leading comma.
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (std::size_t i = lead; i < digits.size(); i += 3) {
    out.push_back(',');
    out.append(digits, i, 3);
  }
  return negative ? "-" + out : out;
}

}  // namespace nadrel
