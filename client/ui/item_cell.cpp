/*
 * Keeps an item square in step with the record it holds. A new record arrives through set_item,
 * which bumps _token and then runs _show to refresh tooltip, badge, frame and picture, or redraws
 * just the frame while the child controls do not exist yet. Fetched pictures come later through
 * _load_picture, which checks token and name before it touches the cell. Mouse input becomes the
 * activated, alt_activated and hovered signals, and the drag source set in the constructor hands
 * out the shared record.
 */
#include "client/ui/item_cell.h"

#include "client/ui/style.h"

#include "engine/render/texture.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

namespace {

using engine::Color;

Color darkened(Color c, float a) { return {c.r * (1 - a), c.g * (1 - a), c.b * (1 - a), c.a}; }
Color lightened(Color c, float a) {
  return {c.r + (1 - c.r) * a, c.g + (1 - c.g) * a, c.b + (1 - c.b) * a, c.a};
}
Color mixed(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

bool record_empty(const ItemRecord& it) { return !it.is_object() || it.empty(); }

}  // namespace

ItemCell::ItemCell() : engine::PanelContainer("item_cell") {
  set_mouse_filter(engine::MouseFilter::stop);
  set_cursor_shape(engine::CursorShape::pointing_hand);
  // An empty or non-draggable cell yields no drag data. The payload shares the record but holds
  // the cell weakly, so a drag neither copies the item nor keeps the cell alive.
  set_drag_source([this](engine::Vec2) -> std::optional<engine::DragData> {
    if (is_empty() || !draggable) return std::nullopt;
    engine::DragData d;
    d.payload = DragPayload{item, source, engine::Weak<ItemCell>(this)};
    if (_picture) d.preview_texture = _picture->texture();
    d.preview_size = get_size();
    d.preview_opacity = 0.8f;
    d.source = engine::Weak<engine::Node>(this);
    return d;
  });
  _redraw_frame();
}

std::unique_ptr<ItemCell> ItemCell::make(ItemRecord it, int px, std::string src) {
  return make(std::make_shared<ItemRecord>(std::move(it)), px, std::move(src));
}

std::unique_ptr<ItemCell> ItemCell::make(std::shared_ptr<ItemRecord> it, int px, std::string src) {
  auto c = std::make_unique<ItemCell>();
  c->set_custom_minimum_size({float(px), float(px)});
  c->source = std::move(src);
  c->set_item(std::move(it));
  return c;
}

bool ItemCell::is_empty() const { return !item || record_empty(*item); }

void ItemCell::set_item(ItemRecord it) { set_item(std::make_shared<ItemRecord>(std::move(it))); }

void ItemCell::set_item(std::shared_ptr<ItemRecord> it) {
  // Null becomes a fresh empty object, so _show and the tooltip can dereference item afterwards.
  item = it ? std::move(it) : std::make_shared<ItemRecord>(ItemRecord::object());
  // Makes a picture fetch still running for the previous record fail the token check in
  // _load_picture.
  ++_token;
  if (_picture) _show();
  else _redraw_frame();
}

void ItemCell::set_selected(bool on) {
  _selected = on;
  _redraw_frame();
}

engine::FrameBox ItemCell::frame_for(const ItemRecord& it, bool selected) {
  engine::FrameBox f;
  if (record_empty(it)) {
    f = Style::box(Color::hex("#0a0e18"), Color::hex("#222a3d"), 6, 1, 3);
  } else {
    const Color tier = Items::tier_color(Items::text_of(it, "tier", "common"));
    f = Style::box(Color::hex("#0d1220"), darkened(tier, 0.3f), 6, 1, 3);
    const double lvl = Items::number_of(it, "enhancement_level");
    const std::string type = Items::text_of(it, "item_type");
    if (lvl >= 8 && (type == "weapon" || type == "armor" || type == "helm")) {
      // Levels above 10 look like 10. Level 8 lightens the border by 0.1, mixes 0.12 of the tier
      // colour into the background and sets a shadow size of 4; level 10 gives 0.3, 0.20 and 8.
      const float l = float(std::min(lvl, 10.0));
      f.style.border = lightened(tier, 0.1f * (l - 7));
      f.style.set_border_width_all(2);
      f.style.bg = mixed(f.style.bg, tier, 0.12f + 0.04f * (l - 8));
      f.style.shadow = tier.with_alpha(0.5f);
      f.style.shadow_size_px = 4 + 2 * (l - 8);
    }
  }
  // Applied last, so selection replaces the border but leaves background and shadow, and enhanced
  // gear still glows while selected.
  if (selected) {
    f.style.border = Style::ACCENT_LIGHT;
    f.style.set_border_width_all(2);
  }
  return f;
}

void ItemCell::_redraw_frame() { set_frame_override("panel", frame_for(item ? *item : ItemRecord::object(), _selected)); }

void ItemCell::_enter_tree() {
  engine::PanelContainer::_enter_tree();
  if (_picture) return;
  _picture = make_child<engine::TextureRect>(nullptr, "picture");
  _picture->set_sizing(engine::TextureSizing::ignore);
  _picture->set_stretch(engine::StretchMode::keep_aspect_centered);
  _picture->set_mouse_filter(engine::MouseFilter::ignore);
  _badge = make_child<engine::Label>("", "badge");
  _badge->set_font_size(11);
  _badge->set_outline(4, Color::black());
  _badge->set_align(engine::TextAlign::right, engine::VAlign::bottom);
  _badge->set_mouse_filter(engine::MouseFilter::ignore);
  _show();
}

void ItemCell::_show() {
  const bool empty = is_empty();
  if (empty) set_tooltip_builder({});
  else {
    // Reads item and extra_tip when the tooltip is built, so changes made since _show appear in
    // it.
    set_tooltip_builder([this]() -> std::unique_ptr<engine::Control> {
      return Items::tip_panel(Items::tip(*item, extra_tip));
    });
  }
  _badge->set_text("");
  _badge->hide();
  // Clears the previous picture at once, so it does not stay under the new item's badge while a
  // fetch runs.
  _picture->set_texture(nullptr);
  if (empty) {
    _redraw_frame();
    return;
  }
  const ItemRecord& it = *item;
  const double qty = Items::number_of(it, "quantity", 1);
  const double lvl = Items::number_of(it, "enhancement_level");
  // A stack count takes the badge before the level: quantity 3 at level 5 shows ×3, quantity 1 at
  // level 5 shows +5.
  if (qty > 1) {
    _badge->set_text("\u00d7" + std::to_string(std::llround(qty)));
    _badge->set_color(Style::TEXT);
    _badge->show();
  } else if (lvl > 0) {
    _badge->set_text("+" + std::to_string(std::llround(lvl)));
    _badge->set_color(Color::hex(BADGE_LEVEL_HEX));
    _badge->show();
  }
  _redraw_frame();
  if (Items::text_of(it, "item_type") == "gem") {
    _picture->set_filter(engine::TextureFilter::linear);
    _picture->set_texture(Items::gem_texture(Items::text_of(it, "tier", "common")));
  } else {
    _picture->set_filter(engine::TextureFilter::nearest);
    engine::spawn(this, _load_picture(Items::text_of(it, "name"), _token));
  }
}

engine::Task<void> ItemCell::_load_picture(std::string name, std::uint64_t token) {
  // Taken before the suspension, since the cell may be freed while the fetch runs; after co_await,
  // members are reached through the checked pointer c.
  engine::Weak<ItemCell> self(this);
  std::shared_ptr<engine::Texture> tex = co_await Items::icon(name);
  ItemCell* c = self.get();
  if (!c || !c->_picture || c->_token != token || c->is_empty()) co_return;
  // The record is shared and can be changed elsewhere without set_item, which leaves the token as
  // it was; comparing the name catches that.
  if (Items::text_of(*c->item, "name") != name) co_return;
  c->_picture->set_texture(std::move(tex));
}

void ItemCell::_gui_input(const engine::InputEvent& e) {
  if (e.type != engine::InputEventType::mouse_button) return;
  if (e.button == engine::MOUSE_LEFT) {
    accept_event();
    if (double_click) {
      if (e.pressed && e.double_click) activated.emit(this);
      return;
    }
    // A click is a press and a release on the cell; a press that became a drag is none.
    if (e.pressed) {
      _pressing = true;
      return;
    }
    // The far edges count as outside: on a cell 52 wide, a release at x = 52 cancels the click.
    const bool inside = e.x >= 0 && e.y >= 0 && e.x < get_size().x && e.y < get_size().y;
    const bool click = _pressing && inside;
    _pressing = false;
    // Last: a handler may free this cell (a window that redraws its grid).
    if (click) activated.emit(this);
    return;
  }
  if (!e.pressed) return;
  if (e.button == engine::MOUSE_RIGHT) {
    accept_event();
    alt_activated.emit(this);
  }
}

// Losing the mouse capture drops a pending press, so a later release over the cell does not count
// as a click.
void ItemCell::_ui_event(engine::UiEvent what) {
  if (what == engine::UiEvent::mouse_entered) hovered.emit(this, true);
  else if (what == engine::UiEvent::mouse_exited) hovered.emit(this, false);
  else if (what == engine::UiEvent::capture_lost) _pressing = false;
  engine::PanelContainer::_ui_event(what);
}

}  // namespace nadrel
