// The interface gallery: every widget of engine/ui in each of its states, laid out on one page
// and drawn offscreen into a PNG, so a person can review the look after a change:
//   ui_gallery [out.png]
// States that need the pointer or the keyboard (hover, held, focus, open lists, tooltips, drags)
// are reached with real input events sent to small roots of their own.
#include "client/ui/item_cell.h"
#include "client/ui/items.h"
#include "client/world/hud/hot_slot.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/image.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/link_button.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/number_box.h"
#include "engine/ui/panel.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/popup_menu.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/separator.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"

#include <SDL_keycode.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Size of the page, and so of the PNG.
constexpr int WIDTH_PX = 1280;
constexpr int HEIGHT_PX = 1070;
// The item widgets take the band below the engine widgets.
constexpr float ITEMS_TOP_PX = 630;

// A small picture drawn in code, for icons and texture rectangles.
std::shared_ptr<Texture> checker(int n, Color a, Color b) {
  Image img(n, n);
  // Squares of 2 × 2 pixels: the one in the corner has the sum 0 and takes b, its neighbours have
  // 1 and take a.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) img.set_pixel(x, y, ((x / 2 + y / 2) % 2) ? a : b);
  // Nearest filtering keeps the squares sharp where the picture is drawn larger than it is, as in
  // the 44 px item cells.
  return Texture::from_image(std::move(img), TextureFilter::nearest);
}

// A root of its own at a place of the page, so its hover and focus do not disturb the others.
UiRoot* sample_root(Node* page, Rect2 at) {
  // The page owns the root from here on; the returned pointer is just for filling it and sending
  // it events.
  auto* r = static_cast<UiRoot*>(page->add_child(std::make_unique<UiRoot>("sample")));
  r->set_rect(at);
  return r;
}

Label* caption(Control* parent, const std::string& text) {
  auto* l = parent->make_child<Label>(text);
  l->set_font_size(12);
  l->set_color(Color::hex("#9aa1b0"));
  return l;
}

// Adds a heading and an empty row below it to the column, and returns the row for the caller to
// fill.
BoxContainer* section(BoxContainer* column, const std::string& title) {
  auto* t = column->make_child<Label>(title);
  t->set_letter_case(LetterCase::upper);
  t->set_font_size(11);
  t->set_color(Color::hex("#4f9ee8"));
  auto* row = column->make_child<BoxContainer>(Orientation::horizontal);
  row->set_separation(10);
  return row;
}

// The point is in page coordinates, not the root's own. The mask names the buttons held during the
// move: 0 for a plain hover, 1 for a drag with the left button.
void mouse_to(UiRoot* r, Vec2 p, uint32_t mask = 0) {
  InputEvent e = InputEvent::mouse_motion(p.x, p.y);
  e.button_mask = mask;
  r->handle_input(e);
}
// Moves there before pressing, so the widget is under the pointer when the press comes. No release
// follows, which leaves a button held down and a drag unfinished for the picture.
void hold(UiRoot* r, Vec2 p) {
  mouse_to(r, p);
  InputEvent e = InputEvent::mouse_button_event(MOUSE_LEFT, true, p.x, p.y);
  e.button_mask = 1;
  r->handle_input(e);
}
// A control's rectangle counts from its root, so the root's place on the page is added. A 52 × 52
// control in the corner of a root at (100, 50) gives (126, 76), ready for mouse_to and hold.
Vec2 centre_of(Control* c) {
  Rect2 rr = c->get_root_rect();
  return c->get_ui_root()->get_position() + rr.position + rr.size * 0.5f;
}

// Item cells of every tier: plain, with a count, with a level badge, glowing at levels 8, 9 and 10,
// a ring at 10 that never glows, a selected glowing weapon, gems, an empty slot, the passive
// square, and a rich tooltip panel.
void build_items(Node* page) {
  using nadrel::ItemCell;
  using nadrel::Items;
  // The full width of the page and the lower 440 of its 1070 pixels.
  auto* root = sample_root(page, {0, ITEMS_TOP_PX, float(WIDTH_PX), float(HEIGHT_PX) - ITEMS_TOP_PX});
  auto* margin = root->make_child<MarginContainer>(20, 8, 20, 8);
  margin->set_full_rect();
  auto* row = margin->make_child<BoxContainer>(Orientation::horizontal);
  row->set_separation(24);
  auto* col = row->make_child<BoxContainer>(Orientation::vertical);
  col->set_separation(6);
  auto* head = col->make_child<Label>("Item cells by tier: plain, x5, +3, +8, +9, +10 glow, ring +10, gem, square");
  head->set_letter_case(LetterCase::upper);
  head->set_font_size(11);
  head->set_color(Color::hex("#4f9ee8"));
  auto picture = checker(16, Color::hex("#d8d2c0"), Color::hex("#4a4f60"));
  // One line of cells for each tier in the table, so a further tier needs more height in this
  // band.
  for (const auto& [tier, hex] : Items::TIER_COL) {
    auto* line = col->make_child<BoxContainer>(Orientation::horizontal);
    line->set_separation(10);
    const std::string t(tier);
    // In the order the heading above gives, so the two have to change together.
    const std::vector<nadrel::ItemRecord> records = {
        {{"name", "Sword"}, {"tier", t}, {"item_type", "weapon"}},
        {{"name", "Herb"}, {"tier", t}, {"item_type", "material"}, {"quantity", 5}},
        {{"name", "Sword +3"}, {"tier", t}, {"item_type", "weapon"}, {"enhancement_level", 3}},
        {{"name", "Helm +8"}, {"tier", t}, {"item_type", "helm"}, {"enhancement_level", 8}},
        {{"name", "Armor +9"}, {"tier", t}, {"item_type", "armor"}, {"enhancement_level", 9}},
        {{"name", "Sword +10"}, {"tier", t}, {"item_type", "weapon"}, {"enhancement_level", 10}},
        {{"name", "Ring +10"}, {"tier", t}, {"item_type", "ring"}, {"enhancement_level", 10}},
        {{"name", "Gem"}, {"tier", t}, {"item_type", "gem"}},
    };
    for (const auto& it : records) {
      auto* cell = static_cast<ItemCell*>(line->add_child(ItemCell::make(it, 44)));
      // Gems go without the checker, so that the cell's own look for them is on show.
      if (it["item_type"] != "gem") cell->picture()->set_texture(picture);
    }
    // The square closing each line comes from Items::cell, not from ItemCell::make like the
    // others.
    line->add_child(Items::cell({{"name", "Sword"}, {"tier", t}, {"enhancement_level", 2}}, 44));
  }
  auto* extra = col->make_child<BoxContainer>(Orientation::horizontal);
  extra->set_separation(10);
  auto* sel = static_cast<ItemCell*>(extra->add_child(
      ItemCell::make({{"name", "Blade +10"}, {"tier", "epic"}, {"item_type", "weapon"}, {"enhancement_level", 10}}, 44)));
  sel->picture()->set_texture(picture);
  sel->set_selected(true);
  // A record without fields stands for the empty slot.
  extra->add_child(ItemCell::make(nadrel::ItemRecord::object(), 44));
  caption(extra, "selected glowing weapon, empty slot");

  // Action slots: plain with a key and a mana cost, greyed, highlighted, cooling down with the
  // seconds left, in the ready flash, and a count.
  auto* slots = col->make_child<BoxContainer>(Orientation::horizontal);
  slots->set_separation(8);
  // left and total are the seconds of a cooldown, with 0 for none; shine is the strength of the
  // ready flash.
  struct SlotLook {
    const char* key;
    const char* sub;
    bool disabled, on;
    double left, total, shine;
  };
  // The cooling slots have 2.34 and 7.2 s left, which the caption gives as 2.3 and 8: a short wait
  // with one decimal, a longer one in whole seconds.
  const SlotLook looks[] = {{"1", "10 MP", false, false, 0, 0, 0}, {"2", "30 MP", true, false, 0, 0, 0},
                            {"LMB", "", false, true, 0, 0, 0},     {"3", "12 MP", false, false, 2.34, 6, 0},
                            {"4", "8 MP", false, false, 7.2, 10, 0}, {"5", "", false, false, 0, 0, 0.8},
                            {"Q", "×3", false, false, 0, 0, 0}};
  for (const SlotLook& l : looks) {
    auto* s = slots->make_child<nadrel::HotSlot>();
    // The slot's time stands still at 100, so stepping the tree later does not run the cooldowns
    // down and the numbers match the caption.
    s->now_source = [] { return 100.0; };
    s->icon = picture;
    s->key_text = l.key;
    s->sub_text = l.sub;
    s->disabled = l.disabled;
    s->on = l.on;
    if (l.left > 0) s->set_cooldown(l.left, l.total);
    // Written straight into the slot, to show a moment of the flash without waiting for a cooldown
    // to end.
    s->_shine = l.shine;
  }
  caption(slots, "action slots: plain, greyed, on, cooling 2.3 and 8, flash, count");

  // The square brackets in the stat name and the description are plain text, while the line handed
  // to Items::tip below holds a real colour tag. The panel thus shows both kinds side by side.
  const nadrel::ItemRecord rich = {
      {"name", "Dawn Edge +9"}, {"tier", "legendary"}, {"item_type", "weapon"}, {"enhancement_level", 9},
      {"is_max_burst", true}, {"rolled_base_stat", 40}, {"effect_value", 58}, {"base_variance", 10},
      {"bonus_stats", {{{"stat_name", "SPD"}, {"value", 6}}, {{"stat_name", "Crit [%]"}, {"value", 4}, {"is_max_roll", true}}}},
      {"original_bonus_stats", {{{"value", 4}}, {{"value", 4}}}},
      {"description", "Forged at first light. Hums near [cursed] things."}};
  auto* tip = static_cast<Control*>(row->add_child(Items::tip_panel(Items::tip(rich, "\n[color=#ffd700]Sells for 120 gold[/color]"))));
  // Keeps the panel at its own height at the top of the row; otherwise it would be stretched to
  // the height of the cell column.
  tip->set_v_size_flags(SIZE_SHRINK_BEGIN);
}

// Fills the page in an order that matters: the columns are laid out first, then the state samples
// are placed by the positions found there, and time runs last, when everything that waits for it
// exists.
void build(Node* page, SceneTree& tree, ManualClock& clock) {
  // Added before the other roots, so it is drawn beneath them.
  auto* bg = page->make_child<UiRoot>("background");
  bg->set_viewport_size({float(WIDTH_PX), float(HEIGHT_PX)});
  bg->make_child<ColorRect>(Color::hex("#0b0e15"))->set_full_rect();

  // --- left column: buttons, checks, fields ---
  auto* main = sample_root(page, {0, 0, 640, float(HEIGHT_PX)});
  auto* margin = main->make_child<MarginContainer>(20, 16, 20, 16);
  margin->set_full_rect();
  auto* col = margin->make_child<BoxContainer>(Orientation::vertical);
  col->set_separation(8);

  auto* r1 = section(col, "Buttons: normal, disabled, toggled on, flat, primary, danger");
  r1->make_child<Button>("Normal");
  r1->make_child<Button>("Disabled")->set_disabled(true);
  // Pressed by its toggle state, with no pointer involved; the Held sample further down shows a
  // button under a real press.
  auto* on = r1->make_child<Button>("Toggled");
  on->set_toggle_mode(ToggleMode::yes);
  on->set_button_pressed(true);
  r1->make_child<Button>("Flat")->set_flat(true);
  r1->make_child<Button>("Primary")->set_theme_variation("primary_button");
  r1->make_child<Button>("Danger")->set_theme_variation("danger_button");

  auto* r2 = section(col, "Icon, two lines, link, check boxes and switches");
  auto* icon = r2->make_child<Button>("Icon");
  icon->set_icon(checker(16, Color::hex("#e0673a"), Color::hex("#ffd28a")), {16, 16});
  r2->make_child<Button>("Two\nlines");
  r2->make_child<LinkButton>("A link");
  r2->make_child<CheckBox>("Off");
  r2->make_child<CheckBox>("On")->set_checked(true);
  // Checked as well as disabled, so the mark is seen in its greyed look.
  auto* cd = r2->make_child<CheckBox>("Disabled");
  cd->set_checked(true);
  cd->set_disabled(true);
  r2->make_child<CheckBox>("", CheckLook::toggle_switch);
  r2->make_child<CheckBox>("Switch", CheckLook::toggle_switch)->set_checked(true);

  auto* r3 = section(col, "Text fields: placeholder, text, secret, read-only, number box");
  auto* f1 = r3->make_child<TextField>();
  f1->set_placeholder("Placeholder");
  // A minimum of 0 leaves that direction to the widget: here the width is fixed and the height
  // follows the font.
  f1->set_custom_minimum_size({110, 0});
  auto* f2 = r3->make_child<TextField>();
  f2->set_text("Some text");
  f2->set_custom_minimum_size({110, 0});
  auto* f3 = r3->make_child<TextField>();
  f3->set_secret(Secret::yes);
  f3->set_text("secret");
  f3->set_custom_minimum_size({90, 0});
  auto* f4 = r3->make_child<TextField>();
  f4->set_text("Read-only");
  f4->set_editable(false);
  f4->set_custom_minimum_size({110, 0});
  r3->make_child<NumberBox>(1, 999, 42)->set_custom_minimum_size({70, 0});

  auto* r4 = section(col, "Multi-line field, drop-down, sliders, progress");
  auto* tb = r4->make_child<TextBox>();
  tb->set_text("First line\nSecond line");
  tb->set_custom_minimum_size({160, 64});
  // The drop-down here stays closed; an open one has a root of its own further down.
  auto* dd = r4->make_child<DropDown>();
  dd->add_item("Classic", "classic");
  dd->add_item("Click to move", "click");
  dd->select(0);
  // Without this it would grow as tall as the 64 px field beside it.
  dd->set_v_size_flags(SIZE_SHRINK_BEGIN);
  auto* sliders = r4->make_child<BoxContainer>(Orientation::vertical);
  auto* s1 = sliders->make_child<Slider>();
  s1->set_custom_minimum_size({150, 0});
  s1->set_value(35);
  auto* p1 = sliders->make_child<ProgressBar>();
  p1->set_value(64);
  p1->set_custom_minimum_size({150, 18});
  auto* p2 = sliders->make_child<ProgressBar>();
  p2->set_value(30);
  // At 8 px the bar is too low for a number.
  p2->set_show_percent(ShowPercent::no);
  p2->set_custom_minimum_size({150, 8});
  auto* vs = r4->make_child<Slider>(Orientation::vertical);
  // A vertical slider needs its length given as height.
  vs->set_custom_minimum_size({0, 64});
  vs->set_value(70);

  auto* r5 = section(col, "Labels: alignment, wrap, upper case, ellipsis, outline, glow, shadow");
  // Two columns, so the eight labels below fill four rows in reading order.
  auto* labels = r5->make_child<GridContainer>(2);
  labels->set_separation(16, 4);
  auto* la = labels->make_child<Label>("Centred");
  la->set_align(TextAlign::center);
  // Wider than the text, or centring would make no visible difference.
  la->set_custom_minimum_size({130, 0});
  labels->make_child<Label>("Upper case")->set_letter_case(LetterCase::upper);
  auto* lw = labels->make_child<Label>("Wrapped text with a Wordthatislongerthanaline in it");
  // Holds one word too wide for the 130 px line, to show what wrapping does when there is no space
  // to break at.
  lw->set_wrap(TextWrap::word);
  lw->set_custom_minimum_size({130, 0});
  auto* le = labels->make_child<Label>("Ellipsis cuts text that does not fit");
  le->set_overflow(TextOverflow::ellipsis);
  // Narrower than the text needs, so that the cut really happens.
  le->set_custom_minimum_size({180, 0});
  auto* lo = labels->make_child<Label>("Outline");
  lo->set_font_size(22);
  lo->set_outline(4, Color::black());
  lo->set_color(Color::hex("#f0c46a"));
  auto* lg = labels->make_child<Label>("GLOW");
  lg->set_font_size(22);
  lg->set_color(Color::hex("#ecc877"));
  // A glow is a shadow without offset that spreads by 6; the next label has an offset of 2, 2 and
  // no spread.
  lg->set_shadow(Color::hex("#d9a441").with_alpha(0.2f), {0, 0}, 6);
  auto* ls = labels->make_child<Label>("Shadow");
  ls->set_font_size(22);
  ls->set_shadow(Color(0, 0, 0, 0.8f), {2, 2});
  // Line spacing needs a second line to show.
  auto* lc = labels->make_child<Label>("Coloured 13 px, line spacing 1.4\nsecond line");
  lc->set_font_size(13);
  lc->set_color(Color::hex("#6fcf8a"));
  lc->set_line_spacing(1.4f);

  auto* r6 = section(col, "Rich text");
  auto* rt = r6->make_child<RichTextLabel>();
  // The height follows the wrapped text; the 580 px set below fit into the 600 that the margins
  // leave of the 640 px column.
  rt->set_fit_content(FitContent::yes);
  rt->set_custom_minimum_size({580, 0});
  // [lb] stands for an opening bracket that is not a tag. The blue inside the green shows that
  // closing a colour returns to the one around it.
  rt->set_text(
      "[color=#e05555]Red[/color], [b]bold[/b], [i]italic[/i], [s]struck[/s], [url=quest:7]a link[/url], "
      "[lb]brackets], [color=#6fcf8a]green [color=#72a9ea]blue[/color] green again[/color].");

  // --- right column: containers ---
  auto* side = sample_root(page, {640, 0, 640, float(HEIGHT_PX)});
  auto* sm = side->make_child<MarginContainer>(20, 16, 20, 16);
  sm->set_full_rect();
  auto* scol = sm->make_child<BoxContainer>(Orientation::vertical);
  scol->set_separation(8);
  auto* c1 = section(scol, "Grid, flow (centred), separator, texture rects (nearest, keep aspect)");
  auto* grid = c1->make_child<GridContainer>(4);
  for (int i = 0; i < 8; ++i) {
    // Red rises from 0.2 to 0.9 as blue falls from 0.9 to 0.2, so each square differs and the
    // order of filling can be seen.
    auto* sw = grid->make_child<ColorRect>(Color(0.2f + 0.1f * float(i), 0.4f, 0.9f - 0.1f * float(i)));
    sw->set_custom_minimum_size({24, 24});
  }
  c1->make_child<Separator>(Orientation::vertical);
  auto* flow = c1->make_child<FlowContainer>();
  flow->set_alignment(Alignment::center);
  // Narrow enough to break the six buttons into several lines, which the centring needs in order
  // to show.
  flow->set_custom_minimum_size({200, 0});
  for (const char* t : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"})
    flow->make_child<Button>(t)->set_flat(true);
  auto* tex = c1->make_child<TextureRect>(checker(8, Color::hex("#c77dff"), Color::hex("#1c2338")));
  // The picture's own 8 × 8 pixels no longer set the size, so the box is 56 × 40. As that is not
  // square, it shows whether the picture keeps its shape.
  tex->set_sizing(TextureSizing::ignore);
  tex->set_custom_minimum_size({56, 40});
  scol->make_child<Separator>();

  auto* c2 = section(scol, "Panel container, panel, scroll area with its bar");
  auto* pc = c2->make_child<PanelContainer>();
  auto* pcol = pc->make_child<BoxContainer>(Orientation::vertical);
  pcol->make_child<Label>("Panel container");
  caption(pcol, "holds its content inside the frame");
  auto* panel = c2->make_child<Panel>();
  panel->set_custom_minimum_size({110, 70});
  auto* pl = panel->make_child<Label>("Panel");
  // A plain panel does not arrange its children, so the label places itself.
  pl->set_dock(Dock::center);
  auto* scroll = c2->make_child<ScrollContainer>();
  scroll->set_custom_minimum_size({170, 90});
  auto* list = scroll->make_child<BoxContainer>(Orientation::vertical);
  // Twelve rows are far more than 90 px can hold, which brings out the scroll bar.
  for (int i = 1; i <= 12; ++i) list->make_child<Label>("Scrolled row " + std::to_string(i));
  scroll->set_scroll(40);

  // --- state samples: each its own root, reached with real events ---
  auto* states = section(scol, "States by input: hover, held, focus; focused field with selection");
  // The row stays empty and just reserves 40 px; the sample roots are laid over it as separate
  // children of the page.
  states->set_custom_minimum_size({0, 40});
  // The row has no position before the column is laid out, and the samples below are placed by it.
  side->relayout();
  // In page coordinates: the column starts at 640, which its own rectangles do not include.
  const Vec2 base = side->get_position() + states->get_root_rect().position;
  // The button samples are 90 px wide and start every 100, leaving a gap of 10.
  auto* hover_root = sample_root(page, {base.x, base.y, 90, 40});
  auto* hb = hover_root->make_child<Button>("Hover");
  mouse_to(hover_root, centre_of(hb));
  auto* held_root = sample_root(page, {base.x + 100, base.y, 90, 40});
  auto* pb = held_root->make_child<Button>("Held");
  hold(held_root, centre_of(pb));
  auto* focus_root = sample_root(page, {base.x + 200, base.y, 90, 40});
  focus_root->make_child<Button>("Focus")->grab_focus();
  auto* field_root = sample_root(page, {base.x + 300, base.y, 200, 40});
  auto* ff = field_root->make_child<TextField>();
  ff->set_custom_minimum_size({190, 0});
  // This field and the Focus button sit in different roots, so both can show focus in one picture.
  ff->grab_focus();
  ff->set_text("Selected part");
  // Characters 9 up to 13, the word "part". The text has to be set first, or there would be
  // nothing to select.
  ff->select(9, 13);
  auto* check_root = sample_root(page, {base.x + 510, base.y, 100, 40});
  auto* hc = check_root->make_child<CheckBox>("Hover");
  mouse_to(check_root, centre_of(hc));

  // An open drop-down list, a tooltip and a drag preview, on roots of their own.
  auto* c3 = section(scol, "An open list with a disabled entry, a tooltip, a drag in progress");
  // The section just added needs a layout of its own before its height on the page can be read.
  side->relayout();
  const float y2 = side->get_position().y + c3->get_root_rect().position.y;
  // Tall enough for the list to open downwards inside its root.
  auto* list_root = sample_root(page, {base.x, y2, 620, 260});
  auto* dd2 = list_root->make_child<DropDown>();
  dd2->add_item("Inter \u2014 Clean (default)", "ui");
  dd2->add_item("Display \u2014 Fantasy", "display");
  dd2->add_item("Mono \u2014 Code (disabled)", "mono");
  // Entries count from 0, so this is the third.
  dd2->set_item_disabled(2, true);
  dd2->select(0);
  dd2->open();
  // The open list is a popup of the root, not a child handed back by open(), so it is looked up
  // there. Should none be open, just the hover is missing from the picture.
  if (auto* m = dynamic_cast<PopupMenu*>(list_root->top_popup())) {
    Rect2 r = m->get_root_rect();
    // Each rectangle counts from the one around it, so root, list and entry are added up, plus a
    // few pixels to land inside. The second entry is hovered while the first is selected, and both
    // looks appear.
    mouse_to(list_root, list_root->get_position() + r.position + m->item_rect(1).position + Vec2{10, 6});
  }
  // Lies partly over the list root. That does no harm to the input, as events are handed straight
  // to one root and not looked up by position.
  auto* tip_root = sample_root(page, {base.x + 240, y2, 380, 260});
  auto* tb2 = tip_root->make_child<Button>("Has a tooltip");
  tb2->set_tooltip_text("Tooltips show after a short rest of the pointer, in the themed panel.");
  // This only brings the pointer to rest; the tooltip appears when the clock is moved at the end.
  mouse_to(tip_root, centre_of(tb2));
  auto* drag_root = sample_root(page, {base.x, y2 + 150, 620, 100});
  auto* src = drag_root->make_child<Panel>();
  // Placed by hand, as a root is not a container that lines up its children.
  src->set_rect({0, 0, 52, 52});
  src->set_drag_source([](Vec2) -> std::optional<DragData> {
    DragData d;
    d.payload = std::string("item");
    d.preview_texture = checker(16, Color::hex("#ffb347"), Color::hex("#5a4316"));
    // The 16 px checker is enlarged to 44 px, a little smaller than the 52 px panels, and partly
    // see-through so the target shows beneath it.
    d.preview_size = {44, 44};
    d.preview_opacity = 0.8f;
    return d;
  });
  auto* dst = drag_root->make_child<Panel>();
  dst->set_rect({120, 0, 52, 52});
  // Accepts whatever is dragged over it, which gives the target its accepting look. The drop
  // itself does nothing and is not reached, because the button is not released.
  dst->set_drop_target([](Vec2, const DragData&) { return true; }, [](Vec2, const DragData&) {});
  hold(drag_root, centre_of(src));
  // Six moves of 20 px with the left button down carry the pointer from x = 26 to 146, the centre
  // of the target at 120 + 26. The picture thus catches the drag while it hovers over the target.
  for (int i = 1; i <= 6; ++i) mouse_to(drag_root, centre_of(src) + Vec2{float(i) * 20, 0}, 1);

  build_items(page);

  // Let the tooltip timer run.
  for (int i = 0; i < 8; ++i) {
    // Eight steps make 0.8 s on the manual clock without any real waiting. The tree is stepped
    // after each advance, so its timers see the time pass bit by bit.
    clock.advance_s(0.1);
    tree.step();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "ui_gallery.png";
  // The final 0 keeps a value already set in the environment. Both must be in place before SDL
  // starts in app.init.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  App app;
  AppOptions o;
  // The window is never shown and its size has no bearing on the picture, which is drawn into a
  // target of its own.
  o.window.width = 64;
  o.window.height = 64;
  o.window.visibility = WindowVisibility::hidden;
  o.window.vsync = VSync::off;
  std::string error;
  if (!app.init(o, error)) {
    std::fprintf(stderr, "ui_gallery: %s\n", error.c_str());
    return 1;
  }
  int code = 0;
  {
    // Declared before the tree and the target and so destroyed after them. It is also initialised
    // before build(), which already creates textures.
    Renderer renderer;
    if (!renderer.init(error)) {
      std::fprintf(stderr, "ui_gallery: %s\n", error.c_str());
      return 1;
    }
    // Time moves only when build() advances it, so the tooltip does not depend on how fast the
    // machine is.
    ManualClock clock;
    SceneTree tree(clock);
    build(tree.root(), tree, clock);
    CanvasRenderer canvas;
    Batcher batch;
    // Collects what the whole tree draws into one batch. It comes after build(), whose last step
    // has brought layout and timers up to date.
    canvas.build(tree.root(), {float(WIDTH_PX), float(HEIGHT_PX)}, batch);
    auto target = RenderTarget::create(WIDTH_PX, HEIGHT_PX, TextureFilter::nearest);
    renderer.begin_frame();
    renderer.render(batch, target.get(), {}, Color::black());
    renderer.end_frame();
    Image img = renderer.capture(*target);
    // Blending leaves colours multiplied by their alpha, while PNG stores them unmultiplied.
    img.unpremultiply_alpha();
    if (!img.save_png(out)) {
      std::fprintf(stderr, "ui_gallery: cannot write %s\n", out.c_str());
      // Remembered and not returned at once, so failure and success leave through the same end.
      code = 1;
    } else {
      std::printf("%s\n", out.c_str());
    }
  }
  return code;
}
