/*
 * Builds the row once in the constructor and afterwards only changes how it looks: steps, labels,
 * badge and enabled state vary while the button objects stay. A press leaves as the `action`
 * signal, except on the Menu button, which opens a drop-down on the window root. Fitting applies
 * layout steps from roomiest to tightest and measures each, so measure() reads the state that
 * _apply_step() has just set. A new mail count changes label widths, so it asks for another fit
 * once a first one has run. The drop-down lives outside the bar's own tree, so the bar holds it
 * weakly and closes it on leaving.
 */
#include "client/ui/top_bar.h"

#include "client/game.h"
#include "client/platform_family.h"
#include "client/ui/style.h"

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/render/image.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/separator.h"
#include "engine/ui/text_block.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace nadrel {

using engine::Button;
using engine::Color;
using engine::Control;
using engine::FrameBox;
using engine::Rect2;
using engine::Vec2;

namespace {

constexpr std::string_view MENU_ID = "ab-menu";
constexpr std::string_view MAIL_ID = "mail";
constexpr std::string_view MENU_ARROW = "▾";
constexpr std::string_view MAIL_MARK = "✉";
constexpr float BUTTON_RADIUS_PX = 16;
constexpr float BUTTON_MARGIN_PX = 6;
constexpr float BUTTON_SIDE_PX = 10;
constexpr float ICON_GAP_PX = 7;
constexpr float PILL_RADIUS_PX = 22;
constexpr float PILL_MARGIN_PX = 4;
constexpr float PILL_BORDER_ALPHA = 0.18f;
constexpr float HOVER_FILL_ALPHA = 0.10f;
constexpr float FULLSCREEN_RADIUS_PX = 10;
constexpr float FULLSCREEN_MARGIN_PX = 6;
constexpr float BRAND_NAME_PX = 19;
constexpr float BRAND_SUB_PX = 11;
constexpr float MENU_RADIUS_PX = 10;
constexpr float MENU_MARGIN_PX = 6;
constexpr float MENU_FONT_PX = 14;
constexpr float DISABLED_ICON_ALPHA = 0.30f;

// A pill button: its icon takes a tint per state, which the plain button does not do.
class BarButton : public Button {
 public:
  using Button::Button;

  // _add_button() replaces the hover and disabled tints. The normal tint stays white, so a
  // different resting colour, as for unread mail, has to come from the texture itself.
  Color icon_normal = Color::white();
  Color icon_hover = Color::white();
  Color icon_disabled = Color::white();

 protected:
  void _draw_content(engine::DrawList& list, Rect2 content) override {
    const std::shared_ptr<engine::Texture>& tex = icon();
    if (!tex) {
      Button::_draw_content(list, content);
      return;
    }
    const Vec2 is{float(TopBar::ICON_PX), float(TopBar::ICON_PX)};
    Vec2 cs = _content_size();
    // Icon and text are centred as one block of the width _content_size() gives. Flooring keeps
    // the offset whole: a 17-unit block in 40 units of room starts at 11, not 11.5.
    float x = content.position.x + std::floor((content.size.x - cs.x) * 0.5f);
    float y = content.position.y + std::floor((content.size.y - is.y) * 0.5f);
    std::string_view st = draw_state();
    // Pressed shares the hover tint, as the two states also share a frame in _add_button(). A
    // state not named here gets the normal tint.
    Color tint = st == "disabled"                     ? icon_disabled
                 : (st == "hover" || st == "pressed") ? icon_hover
                                                      : icon_normal;
    list.add_texture_rect(tex, {{x, y}, is}, tint);
    if (text().empty()) return;
    x += is.x + theme_constant("icon_separation");
    engine::TextBlock& b = _text_block();
    float ty = content.position.y + std::floor((content.size.y - b.size().y) * 0.5f);
    b.draw(list, {x, ty}, engine::plain_text_style(_state_color("font_color")));
  }
};

std::optional<std::string> read_packaged(std::string_view name) {
  return engine::data_files::read(name);
}

std::shared_ptr<engine::Texture> load_favicon() {
  // A missing file and an undecodable one both give null, but only the second is logged. The brand
  // keeps its icon slot either way, because _build() sets a fixed minimum size on it.
  auto bytes = read_packaged(TopBar::FAVICON_FILE);
  if (!bytes) return nullptr;
  auto img = engine::Image::decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!img) {
    ENGINE_LOG_WARNING(std::string(TopBar::FAVICON_FILE) + " is not a picture");
    return nullptr;
  }
  return engine::Texture::from_image(std::move(*img));
}

FrameBox pill_frame(float radius, float margin_tb, float margin_lr) {
  FrameBox f =
      FrameBox::flat(TopBar::PILL_BG, Style::ACCENT.with_alpha(PILL_BORDER_ALPHA), radius, 1, margin_tb);
  f.with_margins(margin_lr, margin_tb, margin_lr, margin_tb);
  return f;
}

std::string count_text(int n) { return std::to_string(n); }

}  // namespace

// The order matters. _build() fills _entries, in which the later calls look up their buttons, and
// the mail count is read before _apply_step(), whose texts depend on it. No width is known yet, so
// the bar stays at step 0 until fit() is first called.
TopBar::TopBar() : engine::BoxContainer(engine::Orientation::horizontal, "TopBar") {
  set_separation(GAP_PX);
  set_mouse_filter(engine::MouseFilter::ignore);
  _build();
  if (Game* g = Game::inst()) _mail = g->mail_unread;
  set_playing(Playing::no, InWorld::no);
  _apply_step(0);
  _apply_mail_look();
}

TopBar::~TopBar() {
  // The timers and the popup_closed handler go before close_menu(), so that closing the drop-down
  // cannot call back into a bar that is being destroyed.
  _refit.cancel();
  _place.cancel();
  _popup_closed.disconnect();
  close_menu();
}

void TopBar::_build() {
  // The brand: icon and the two words, kept together at the left.
  _brand = make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Brand");
  _brand->set_separation(BRAND_GAP_PX);
  _brand->set_mouse_filter(engine::MouseFilter::ignore);
  _brand_icon = _brand->make_child<engine::TextureRect>(load_favicon(), "BrandIcon");
  // The picture's own size is ignored and the fixed 26 by 26 units count instead. measure() relies
  // on that and uses BRAND_ICON_PX for the icon without asking it.
  _brand_icon->set_sizing(engine::TextureSizing::ignore);
  _brand_icon->set_stretch(engine::StretchMode::keep_aspect_centered);
  _brand_icon->set_custom_minimum_size({BRAND_ICON_PX, BRAND_ICON_PX});
  _brand_icon->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _brand_name = _brand->make_child<engine::Label>("N A D R E L", "BrandName");
  _brand_name->set_font(Style::display(BRAND_NAME_PX, 700));
  _brand_name->set_font_size(BRAND_NAME_PX);
  _brand_name->set_color(Style::ACCENT_WARM);
  _brand_name->set_align(engine::TextAlign::left, engine::VAlign::center);
  _brand_sub = _brand->make_child<engine::Label>("O N L I N E", "BrandSub");
  _brand_sub->set_font(Style::display(BRAND_SUB_PX, 500));
  _brand_sub->set_font_size(BRAND_SUB_PX);
  _brand_sub->set_color(Style::DIM);
  _brand_sub->set_align(engine::TextAlign::left, engine::VAlign::center);

  // This spacer and its twin on the right both expand, so they share the spare width and hold the
  // pill between them. measure() counts them as zero wide but still counts the gaps beside them.
  auto* left_space = make_child<Control>("SpacerLeft");
  left_space->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  left_space->set_mouse_filter(engine::MouseFilter::ignore);

  _pill = make_child<engine::PanelContainer>("Pill");
  // The side margin must stay PILL_SIDE_PX: measure() adds that constant twice rather than asking
  // the frame.
  _pill->set_frame_override("panel", pill_frame(PILL_RADIUS_PX, PILL_MARGIN_PX, PILL_SIDE_PX));
  _pill->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _pill_row = _pill->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "PillRow");
  _pill_row->set_separation(PILL_GAP_PX);
  _pill_row->set_mouse_filter(engine::MouseFilter::ignore);
  for (const ButtonDef& def : BUTTONS) {
    // The separator's place follows from the order of BUTTONS. _separator is set only if this id
    // occurs there, and _apply_step() uses the pointer on that condition.
    if (def.id == "leaderboard") {
      _separator = _pill_row->make_child<engine::Separator>(engine::Orientation::vertical, "PillSeparator");
      _separator->set_custom_minimum_size({SEPARATOR_W_PX, 0});
    }
    Button* b = _add_button(_pill_row, def);
    if (def.id == MENU_ID) _menu_button = b;
  }

  auto* right_space = make_child<Control>("SpacerRight");
  right_space->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  right_space->set_mouse_filter(engine::MouseFilter::ignore);

  _fullscreen = _add_button(this, FULLSCREEN);
  const FrameBox fs = pill_frame(FULLSCREEN_RADIUS_PX, FULLSCREEN_MARGIN_PX, FULLSCREEN_MARGIN_PX);
  // _add_button() has already given these states their plain and hover frames. With one framed
  // look for all four, the hover sign that remains is the icon's tint.
  for (const char* state : {"normal", "hover", "pressed", "disabled"})
    _fullscreen->set_frame_override(state, fs);
  _fullscreen->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
}

Button* TopBar::_add_button(Control* parent, const ButtonDef& def) {
  // The parent owns the button; the pointer kept in _entries is borrowed. Every bar button is made
  // here as a BarButton, which is what makes the static_cast in _apply_mail_look() valid.
  auto* b = static_cast<BarButton*>(
      parent->add_child(std::make_unique<BarButton>(std::string(def.label), "Btn_" + std::string(def.id))));
  b->set_focus_mode(engine::FocusMode::none);
  b->set_tooltip_text(std::string(def.tooltip));
  b->set_font_size(BUTTON_FONT_PX);
  b->set_constant_override("icon_separation", ICON_GAP_PX);
  // Both frames have the same margins, so a button keeps its size when the mouse enters it and the
  // row does not shift.
  const FrameBox plain =
      FrameBox::flat(Color::transparent(), Color::transparent(), BUTTON_RADIUS_PX, 0, 0)
          .with_margins(BUTTON_SIDE_PX, BUTTON_MARGIN_PX, BUTTON_SIDE_PX, BUTTON_MARGIN_PX);
  const FrameBox hover =
      FrameBox::flat(Style::ACCENT.with_alpha(HOVER_FILL_ALPHA), Color::transparent(), BUTTON_RADIUS_PX, 0, 0)
          .with_margins(BUTTON_SIDE_PX, BUTTON_MARGIN_PX, BUTTON_SIDE_PX, BUTTON_MARGIN_PX);
  b->set_frame_override("normal", plain);
  b->set_frame_override("disabled", plain);
  b->set_frame_override("hover", hover);
  b->set_frame_override("pressed", hover);
  b->set_frame_override("focus", FrameBox::none());
  b->set_color_override("font_color", Color::hex(BUTTON_TEXT));
  b->set_color_override("font_hover_color", Style::ACCENT_PALE);
  b->set_color_override("font_disabled_color", Color::hex(BUTTON_TEXT_DISABLED));
  b->icon_hover = Style::ACCENT_LIGHT;
  b->icon_disabled = Color::white().with_alpha(DISABLED_ICON_ALPHA);
  if (auto tex = Style::icon(def.icon, ICON_PX, Style::TEXT))
    b->set_icon(tex, {float(ICON_PX), float(ICON_PX)});

  std::string id(def.id);
  _entries.push_back({id, std::string(def.label), b});
  // The press that closed the drop-down has armed the flag before this button_down arrives. Moving
  // it to _swallow_click ties it to this one press. If no `pressed` follows, the next button_down
  // on any bar button overwrites the leftover.
  b->button_down.connect(this, [this] {
    _swallow_click = _swallow_armed;
    _swallow_armed = false;
  });
  if (id == MENU_ID) {
    b->pressed.connect(this, [this] {
      if (_swallow_click) {
        _swallow_click = false;
        return;
      }
      toggle_menu();
    });
  } else {
    b->pressed.connect(this, [this, id] { action.emit(id); });
  }
  return b;
}

void TopBar::_enter_tree() {
  engine::BoxContainer::_enter_tree();
  if (Game* g = Game::inst()) {
    // The bar listens only while it is in the tree. The count may have changed since construction
    // or the last exit, so it is compared once after connecting.
    _mail_conn = g->mail_changed.connect(this, [this](int n) { _on_mail_changed(n); });
    if (g->mail_unread != _mail) _on_mail_changed(g->mail_unread);
  }
}

void TopBar::_exit_tree() {
  _mail_conn.disconnect();
  // The drop-down hangs under the window root, so it would not leave the screen together with the
  // bar.
  close_menu();
  engine::BoxContainer::_exit_tree();
}

TopBar::Entry* TopBar::_entry(std::string_view id) {
  for (Entry& e : _entries)
    if (e.id == id) return &e;
  return nullptr;
}

const TopBar::Entry* TopBar::_entry(std::string_view id) const {
  for (const Entry& e : _entries)
    if (e.id == id) return &e;
  return nullptr;
}

Button* TopBar::button(std::string_view id) const {
  const Entry* e = _entry(id);
  return e ? e->button : nullptr;
}

std::string TopBar::full_label(std::string_view id) const {
  const Entry* e = _entry(id);
  return e ? e->full : std::string();
}

bool TopBar::brand_text_shown() const { return _brand_name->visible() && _brand_sub->visible(); }

Control* TopBar::separator() const { return _separator; }

bool TopBar::_in_menu_now(std::string_view id) const {
  return std::find(_in_menu.begin(), _in_menu.end(), id) != _in_menu.end();
}

void TopBar::set_playing(Playing playing, InWorld in_world) {
  // The two conditions are independent: "quests" depends on in_world alone, even though a game may
  // be running. Buttons in neither list, such as "leaderboard" and "ab-menu", are left as they
  // are.
  for (std::string_view id : NEEDS_GAME)
    if (Button* b = button(id)) b->set_disabled(playing != Playing::yes);
  for (std::string_view id : NEEDS_WORLD)
    if (Button* b = button(id)) b->set_disabled(in_world != InWorld::yes);
}

void TopBar::set_mail_count(int unread) { _on_mail_changed(unread); }

void TopBar::_on_mail_changed(int unread) {
  _mail = unread;
  _apply_mail_look();
  // Before the first fit there is no width to fit to. After it, _dirty is needed because the width
  // is unchanged and fit() would otherwise return early. Waiting for the end of the frame lets
  // several changes share one fit; without a tree there is no scheduler, so the fit runs at once.
  if (!_fitted) return;
  _dirty = true;
  if (_refit.active()) return;
  if (engine::SceneTree* tree = get_tree()) {
    _refit = tree->scheduler().end_of_frame(this, [this] { fit(_last_width); });
  } else {
    fit(_last_width);
  }
}

void TopBar::_apply_mail_look() {
  Entry* e = _entry(MAIL_ID);
  if (!e) return;
  // The label is stored in the entry because _apply_texts() and the drop-down both take it from
  // there. A count of zero or less gives the plain word.
  e->full = _mail > 0 ? "Mail (" + count_text(_mail) + ")" : "Mail";
  auto* b = static_cast<BarButton*>(e->button);
  const bool unread = _mail > 0;
  if (auto tex = Style::icon(MAIL_ID, ICON_PX, unread ? Style::ACCENT_LIGHT : Style::TEXT))
    b->set_icon(tex, {float(ICON_PX), float(ICON_PX)});
  b->set_color_override("font_color", unread ? Style::ACCENT_LIGHT : Color::hex(BUTTON_TEXT));
  _apply_texts();
}

void TopBar::_apply_texts() {
  // With three unread letters the Mail button reads "Mail (3)" while labels are on and "3" when
  // they are off. From step 9 on, Mail, the seventh id of OVERFLOW, is in the drop-down, and the
  // Menu button carries the count instead: "✉3  ▾".
  for (Entry& e : _entries) {
    if (e.id == FULLSCREEN.id) continue;
    std::string text;
    if (_labels) {
      text = e.full;
    } else if (e.id == MENU_ID) {
      text = std::string(MENU_ARROW);
    } else if (e.id == MAIL_ID && _mail > 0) {
      text = count_text(_mail);
    }
    if (e.id == MENU_ID && _mail > 0 && _in_menu_now(MAIL_ID))
      text = std::string(MAIL_MARK) + count_text(_mail) + "  " + (_labels ? e.full : std::string(MENU_ARROW));
    e.button->set_text(std::move(text));
  }
}

void TopBar::_apply_step(int step) {
  // Sets everything a step governs, so steps may be applied in any order. Step 1 drops the brand
  // text and step 2 the labels. Step 5 moves 5 - 2 = 3 buttons: leaderboard, unstuck and friends.
  // Step 12 moves all ten, which leaves Menu and the full-screen button.
  const bool brand_text = step == 0;
  _brand_name->set_visible(brand_text);
  _brand_sub->set_visible(brand_text);
  // The reserved width must go together with the text, or hiding the words would free no room for
  // the pill.
  _brand->set_custom_minimum_size({brand_text ? BRAND_MIN_W_PX : 0.0f, 0});
  _labels = step <= 1;
  const int moved = std::clamp(step - 2, 0, int(OVERFLOW.size()));
  _in_menu.assign(OVERFLOW.begin(), OVERFLOW.begin() + moved);
  for (Entry& e : _entries) e.button->set_visible(e.id == FULLSCREEN.id || !_in_menu_now(e.id));
  _apply_texts();
  if (Button* lb = button("leaderboard")) _separator->set_visible(lb->visible());
}

float TopBar::measure() const {
  // Widths are summed from minimum sizes and not from laid-out ones, since fit() asks right after
  // applying a step. A hidden child adds neither width nor gap: five visible children make four
  // gaps, 48 units at 12 each.
  auto sum_row = [](const engine::BoxContainer* row, float gap, auto&& width_of) {
    float total = 0;
    int shown = 0;
    for (const auto& child : row->children()) {
      auto* c = dynamic_cast<const Control*>(child.get());
      if (!c || !c->visible()) continue;
      total += width_of(c);
      ++shown;
    }
    return total + gap * float(std::max(0, shown - 1));
  };
  const float brand_parts = sum_row(_brand, BRAND_GAP_PX, [this](const Control* c) {
    return c == _brand_icon ? BRAND_ICON_PX : c->get_minimum_size().x;
  });
  const float brand = std::max(_brand->custom_minimum_size().x, brand_parts);
  const float pill = 2 * PILL_SIDE_PX + sum_row(_pill_row, PILL_GAP_PX, [this](const Control* c) {
                       return c == _separator ? SEPARATOR_W_PX : c->get_minimum_size().x;
                     });
  return sum_row(this, GAP_PX, [&](const Control* c) {
    if (c == _brand) return brand;
    if (c == _pill) return pill;
    if (c == _fullscreen) return c->get_minimum_size().x;
    return 0.0f;  // the spacers
  });
}

void TopBar::fit(float width) {
  // Written as !(width > 0) so that NaN is refused along with zero and negative widths. _fitting
  // stops a nested call while steps are being tried.
  if (_fitting || !(width > 0)) return;
  if (_fitted && std::abs(width - _last_width) < 0.5f && !_dirty) return;
  _fitting = true;
  _last_width = width;
  _fitted = true;
  _dirty = false;
  // A fit still waiting for the end of the frame would only repeat this one.
  _refit.cancel();
  int step = 0;
  for (; step < FIT_STEPS; ++step) {
    _apply_step(step);
    // The first step that fits wins. For a width of 800 the limit is 796, so a row of 797 moves on
    // to the next step. If none fits, the tightest stays applied and the counter, then 13, is
    // brought back to 12.
    if (measure() <= width - FIT_SLACK_PX) break;
  }
  _step = std::min(step, FIT_STEPS - 1);
  _fitting = false;
}

void TopBar::fit_in_holder(float k) {
  Control* holder = get_parent_control();
  if (!holder || !(k > 0)) return;
  set_scale({k, k});
  // With k = 1.5 a holder 1200 wide gives the bar 800 units, which its scale draws as 1200 again.
  // The height is read after fit(), because the step decides what is shown, and goes to the holder
  // multiplied by k.
  const float width = holder->get_size().x / k;
  fit(width);
  set_position({0, 0});
  set_size({width, get_minimum_size().y});
  holder->set_custom_minimum_size({0, get_size().y * k});
}

Control* TopBar::menu_popup() const { return _popup.get(); }

void TopBar::close_menu() {
  _place.cancel();
  Control* p = _popup.get();
  // Cleared before the root closes the control, so the popup_closed handler no longer recognises
  // it and does not arm the swallowing of a click.
  _popup.reset();
  if (!p) return;
  if (auto* root = dynamic_cast<engine::UiRoot*>(_popup_root.get())) root->close_popup(p);
}

void TopBar::toggle_menu() {
  if (_popup.get()) {
    close_menu();
    return;
  }
  UI* ui = UI::inst();
  if (!ui || !ui->root) return;

  auto panel = std::make_unique<engine::PanelContainer>("TopBarMenu");
  panel->set_frame_override(
      "panel", Style::box(Color::hex(MENU_BG), Style::BORDER_GOLD, MENU_RADIUS_PX, 1, MENU_MARGIN_PX));
  panel->set_theme(Style::theme());
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Entries");
  col->set_separation(PILL_GAP_PX);

  auto add = [&](const std::string& id, const std::string& label, std::string_view icon, bool disabled,
                 std::optional<Color> color) {
    auto* b = col->make_child<Button>(label, "Entry_" + id);
    b->set_flat(true);
    b->set_focus_mode(engine::FocusMode::none);
    b->set_text_align(engine::TextAlign::left);
    b->set_font_size(MENU_FONT_PX);
    b->set_custom_minimum_size({MENU_ENTRY_W_PX, MENU_ENTRY_H_PX});
    if (auto tex = Style::icon(icon, MENU_ICON_PX, Style::TEXT))
      b->set_icon(tex, {float(MENU_ICON_PX), float(MENU_ICON_PX)});
    if (color) b->set_color_override("font_color", *color);
    b->set_disabled(disabled);
    // The entry belongs to the window root's tree, so it reaches the bar through a weak pointer.
    // The drop-down closes before the id goes out, so receivers of `action` already find
    // menu_popup() null.
    engine::Weak<Node> self(this);
    b->pressed.connect([self, id] {
      auto* bar = static_cast<TopBar*>(self.get());
      if (!bar) return;
      bar->close_menu();
      bar->action.emit(id);
    });
  };
  auto line = [&] { col->make_child<engine::Separator>(engine::Orientation::horizontal); };

  for (const std::string& id : _in_menu) {
    const Entry* e = _entry(id);
    const ButtonDef* def = nullptr;
    for (const ButtonDef& s : BUTTONS)
      if (s.id == id) def = &s;
    if (!e || !def) continue;
    // A moved button stays in the bar, hidden, and lends the entry its label and enabled state as
    // they are at the moment of opening.
    add(id, e->full, def->icon, e->button->is_disabled(), std::nullopt);
  }
  if (!_in_menu.empty()) line();
  add("options", "Options", "options", false, std::nullopt);
  line();
  add("switch-char", "Switch character", "switch-char", false, std::nullopt);
  line();
  add("logout", "Log out", "logout", false, Color::hex(LOGOUT_TEXT));
  if (platform_family() != PlatformFamily::ios) add("exit", "Exit game", "power", false, std::nullopt);

  _swallow_armed = false;
  _swallow_click = false;
  Control* shown = ui->root->show_popup(std::move(panel), {0, 0}, 0);
  _popup = engine::Weak<Control>(shown);
  _popup_root = engine::Weak<Node>(ui->root);
  _popup_closed = ui->root->popup_closed.connect(this, [this](Control* closed) {
    // The signal reports other pop-ups of this root too, hence the comparison. Closes made by
    // close_menu() also stop here.
    if (closed != _popup.get()) return;
    _popup.reset();
    _place.cancel();
    // Closed by a press that may be on the Menu button itself: that press must not reopen it.
    _swallow_armed = _menu_button && _menu_button->is_hovered();
  });
  // Placed at once, so that it does not start out in the corner, and again on the next frame, when
  // sizes may have settled.
  _place_menu();
  if (engine::SceneTree* tree = get_tree())
    _place = tree->scheduler().next_frame(this, [this] { _place_menu(); });
}

void TopBar::_place_menu() {
  Control* p = _popup.get();
  auto* ui_root = dynamic_cast<engine::UiRoot*>(_popup_root.get());
  if (!p || !ui_root || !_menu_button) return;
  // The drop-down is no child of the bar, so the bar's scale has to be copied to it.
  const float k = scale().x;
  p->set_scale({k, k});
  p->set_size(p->get_minimum_size());
  // The Menu button in window pixels, then in the window root's own coordinates.
  Rect2 r = _menu_button->get_root_rect();
  if (engine::UiRoot* mine = get_ui_root()) r.position += mine->get_position();
  r.position -= ui_root->get_position();
  // The right edges line up: a button ending at 900 and a drop-down 222 wide at scale 1.5 give 900
  // - 333 = 567.
  const float x = r.position.x + r.size.x - p->get_size().x * k;
  const float y = r.position.y + r.size.y + MENU_DROP_PX;
  p->set_position({x, y});
}

}  // namespace nadrel
