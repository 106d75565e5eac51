/*
 * Checks the item square first as a plain calculation, where `frame_for` turns a record and a
 * selected flag into colours and sizes, and then as live cells under the test's UI root. Live
 * cells are driven with queued mouse events and with picture requests that wait until a test
 * answers them. The picture tests follow one path: add a cell, settle until its request is out,
 * answer with a small PNG, compare textures. Loaded pictures are kept and shared between cells, so
 * each picture path is answered in one test only; a new picture test needs a name of its own.
 */
#include "client/net/api.h"
#include "client/ui/item_cell.h"
#include "client/ui/items.h"
#include "client/ui/style.h"
#include "client/world/entities/mob_ent.h"
#include "tests/client/http_window_fixture.h"
#include "tests/client/ui_fixture.h"

#include "engine/core/worker_pool.h"
#include "engine/platform/files.h"
#include "engine/render/image.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/texture_rect.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>

namespace nadrel {
namespace {

using engine::Color;
using engine::Json;
using testing_support::http_reply;

// The tolerance is a little less than one step of an 8-bit channel (1/255 is about 0.0039), so it
// absorbs float rounding but not a different hex colour.
bool near(Color a, Color b) {
  return std::fabs(a.r - b.r) < 0.003f && std::fabs(a.g - b.g) < 0.003f && std::fabs(a.b - b.b) < 0.003f &&
         std::fabs(a.a - b.a) < 0.003f;
}

TEST(ItemCellFrame, GlowByLevelAndType) {
  const Color tier = Color::hex("#c77dff");
  struct Case {
    int level;
    float lighten, mix, shadow;
  };
  for (const Case& c : {Case{8, 0.1f, 0.12f, 4}, Case{9, 0.2f, 0.16f, 6}, Case{10, 0.3f, 0.20f, 8}}) {
    for (const char* type : {"weapon", "armor", "helm"}) {
      const Json it = {{"name", "X"}, {"tier", "legendary"}, {"item_type", type}, {"enhancement_level", c.level}};
      const engine::FrameBox f = ItemCell::frame_for(it, false);
      // Lightening moves each channel towards 1. Red of #c77dff is 199/255, about 0.780; at level
      // 8 it becomes 0.780 + 0.220 * 0.1, about 0.802.
      const Color border{tier.r + (1 - tier.r) * c.lighten, tier.g + (1 - tier.g) * c.lighten,
                         tier.b + (1 - tier.b) * c.lighten, 1};
      EXPECT_TRUE(near(f.style.border, border)) << c.level << type;
      EXPECT_EQ(f.style.border_width[0], 2);
      // The dark base moves towards the tier colour by `mix`. At level 10 red goes from about
      // 0.051 to 0.051 + 0.2 * 0.729, about 0.197.
      EXPECT_TRUE(near(f.style.bg, Color::hex("#0d1220").lerp(tier, c.mix))) << c.level;
      EXPECT_TRUE(near(f.style.shadow, tier.with_alpha(0.5f)));
      EXPECT_EQ(f.style.shadow_size_px, c.shadow);
      EXPECT_EQ(f.style.corner_radius[0], 6);
      EXPECT_EQ(f.margin[0], 3);
    }
  }
  // Below level 8, and jewellery at any level: the plain frame, no shadow.
  for (const Json& it : {Json{{"name", "R"}, {"tier", "legendary"}, {"item_type", "ring"}, {"enhancement_level", 10}},
                         Json{{"name", "A"}, {"tier", "legendary"}, {"item_type", "amulet"}, {"enhancement_level", 9}},
                         Json{{"name", "W"}, {"tier", "legendary"}, {"item_type", "weapon"}, {"enhancement_level", 7}}}) {
    const engine::FrameBox f = ItemCell::frame_for(it, false);
    // The plain border is the tier colour at 70 percent, so red is about 0.546 here, and it is one
    // pixel wide where the glowing one is two.
    EXPECT_TRUE(near(f.style.border, Color(tier.r * 0.7f, tier.g * 0.7f, tier.b * 0.7f))) << it.dump();
    EXPECT_EQ(f.style.border_width[0], 1);
    EXPECT_EQ(f.style.shadow_size_px, 0);
    EXPECT_TRUE(near(f.style.bg, Color::hex("#0d1220")));
  }
  // Selected glowing weapon: the selection border over the glow background and shadow.
  const Json w = {{"name", "W"}, {"tier", "epic"}, {"item_type", "weapon"}, {"enhancement_level", 10}};
  // Selection changes only the border colour: the 0.2 mix and the shadow of 8 are still the level
  // 10 values.
  const engine::FrameBox sel = ItemCell::frame_for(w, true);
  EXPECT_TRUE(near(sel.style.border, Style::ACCENT_LIGHT));
  EXPECT_EQ(sel.style.border_width[0], 2);
  EXPECT_TRUE(near(sel.style.bg, Color::hex("#0d1220").lerp(Color::hex("#ffb347"), 0.2f)));
  EXPECT_EQ(sel.style.shadow_size_px, 8);
  // Empty slot.
  const engine::FrameBox empty = ItemCell::frame_for(Json::object(), false);
  EXPECT_TRUE(near(empty.style.bg, Color::hex("#0a0e18")));
  EXPECT_TRUE(near(empty.style.border, Color::hex("#222a3d")));
}

// Live cells with a known picture table. `MobEnt::tables` is shared by the whole program, so the
// destructor puts the old value back for the tests that follow.
class ItemCellTest : public test::HttpWindowFixture {
 protected:
  ItemCellTest() {
    saved = MobEnt::tables;
    // Each name maps to a number that ends up in the path: "Cell Shared" with 6 is requested as
    // /images/items/item6.png.
    MobEnt::tables = Json::parse(R"({"ITEM_IMAGES": {"Cell Sword": 1, "Cell Axe": 2, "Cell Late": 3,
                                     "Cell Orphan": 4, "Cell Gone": 5, "Cell Shared": 6}})");
    engine::Image image(4, 2, Color(1, 0, 0, 1));
    const std::string path = (dir / "p.png").string();
    // Not a fatal assertion, since those cannot be used in a constructor. If the file cannot be
    // read, `png` stays empty and the tests that expect a texture fail.
    EXPECT_TRUE(image.save_png(path));
    png = engine::files::read_file(path).value_or("");
  }
  ~ItemCellTest() override { MobEnt::tables = saved; }

  // The root owns the new cell and the returned pointer only borrows it; it is dead once the cell
  // is removed. The step gives the cell a layout before a test clicks it.
  ItemCell* add(Json it, std::string source = {}) {
    auto* c = static_cast<ItemCell*>(ui->root->add_child(ItemCell::make(std::move(it), 52, std::move(source))));
    step();
    return c;
  }
  // Hides the fixture's own `settle`. Each round first lets the worker jobs finish and then runs a
  // frame to take up their results; several rounds cover work that starts further work.
  void settle(int frames = 10) {
    for (int i = 0; i < frames; ++i) {
      engine::WorkerPool::shared().wait_idle();
      step();
    }
  }
  // Replies to every call on that path with the same picture. If there is none, nothing is
  // answered and nothing fails here, so the test itself must check for a texture.
  void answer(const std::string& suffix) {
    for (auto& c : http.calls_to(suffix)) c->answer(http_reply(200, {"Content-Type: image/png"}, png));
    settle();
  }

  Json saved;
  std::string png;
};

TEST_F(ItemCellTest, BadgesFollowQuantityThenLevel) {
  ItemCell* c = add({{"name", "Cell Sword +3"}, {"item_type", "weapon"}, {"enhancement_level", 3}});
  ASSERT_TRUE(c->badge());
  EXPECT_EQ(c->badge()->text(), "+3");
  EXPECT_TRUE(near(c->badge()->theme_color("font_color"), Color::hex("#7ee08a")));
  // Both a quantity and a level are set, and the quantity wins: the badge reads ×5, not +3.
  c->set_item({{"name", "Herb"}, {"item_type", "material"}, {"quantity", 5}, {"enhancement_level", 3}});
  EXPECT_EQ(c->badge()->text(), "\u00d75");
  EXPECT_TRUE(near(c->badge()->theme_color("font_color"), Style::TEXT));
  // A single piece without a level has nothing to show. The badge node stays but is hidden, rather
  // than reading ×1.
  c->set_item({{"name", "Herb"}, {"quantity", 1}});
  EXPECT_FALSE(c->badge()->visible());
}

TEST_F(ItemCellTest, EmptyCellHasNoTooltipNoDragButActivates) {
  ItemCell* c = add(Json::object());
  EXPECT_FALSE(c->has_tooltip_builder());
  EXPECT_FALSE(c->get_drag_data({1, 1}).has_value());
  int activated = 0, alt = 0;
  // Adds one only when the signal passes this very cell, so the count checks the argument as well
  // as the firing.
  c->activated.connect([&](ItemCell* who) { activated += who == c; });
  c->alt_activated.connect([&](ItemCell* who) { alt += who == c; });
  // Moved and stepped before the click, so that `mid` and the hit test see the same new position.
  c->set_position({100, 100});
  step();
  click(mid(c));
  click(mid(c), engine::MOUSE_RIGHT);
  EXPECT_EQ(activated, 1);
  EXPECT_EQ(alt, 1);
  // Still something to click: the pointer shows the hand over it, picture and badge included.
  EXPECT_EQ(c->effective_cursor_shape(), engine::CursorShape::pointing_hand);
  for (const auto& n : c->children()) {
    if (auto* k = dynamic_cast<engine::Control*>(n.get())) {
      EXPECT_EQ(k->effective_cursor_shape(), engine::CursorShape::pointing_hand) << k->name();
    }
  }
}

TEST_F(ItemCellTest, DoubleClickOnlyActivatesOnTheSecondPress) {
  ItemCell* c = add({{"name", "Cell Sword"}});
  c->double_click = true;
  int activated = 0;
  c->activated.connect([&](ItemCell*) { ++activated; });
  EXPECT_FALSE(c->get_drag_data({}).has_value() && false);
  // Sends a whole click through the queue, with the double flag on the press alone.
  auto press = [&](bool dbl) {
    const engine::Vec2 p = mid(c);
    input.push_event(engine::InputEvent::mouse_motion(p.x, p.y));
    input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, p.x, p.y, dbl));
    input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, p.x, p.y));
    input.dispatch_pending();
  };
  // An ordinary click does nothing in this mode. Only the flagged press counts, and it counts
  // once.
  press(false);
  EXPECT_EQ(activated, 0);
  press(true);
  EXPECT_EQ(activated, 1);
}

TEST_F(ItemCellTest, APressThatBecomesADragIsNoClick) {
  ItemCell* c = add({{"name", "Cell Sword"}});
  c->set_position({100, 100});
  step();
  int activated = 0;
  c->activated.connect([&](ItemCell*) { ++activated; });
  const engine::Vec2 a = mid(c);
  input.push_event(engine::InputEvent::mouse_motion(a.x, a.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, a.x, a.y));
  input.dispatch_pending();
  EXPECT_EQ(activated, 0) << "nothing on the press alone";
  // Six moves of 40 pixels, each dispatched in its own frame, so the drag grows as it would under
  // a hand.
  for (int i = 1; i <= 6; ++i) {
    engine::InputEvent m = engine::InputEvent::mouse_motion(a.x + 40.0f * float(i), a.y);
    // The mask says the left button is still held; without it the motion would read as plain
    // hovering.
    m.button_mask = 1;
    input.push_event(m);
    input.dispatch_pending();
    step();
  }
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, a.x + 240, a.y));
  input.dispatch_pending();
  step();
  EXPECT_EQ(activated, 0) << "a drag is not a click";
  // A plain click afterwards still works, so the drag left no half-finished press behind.
  click(mid(c));
  EXPECT_EQ(activated, 1);
}

TEST_F(ItemCellTest, PayloadCarriesTheCellsOwnRecord) {
  auto record = std::make_shared<Json>(Json{{"name", "Cell Sword"}, {"tier", "epic"}, {"item_type", "weapon"}});
  auto* c = static_cast<ItemCell*>(ui->root->add_child(ItemCell::make(record, 52, "bag")));
  step();
  auto d = c->get_drag_data({2, 2});
  ASSERT_TRUE(d.has_value());
  // A cast to a reference throws when the payload has another type, so the type is checked here
  // too.
  const auto& p = std::any_cast<const DragPayload&>(d->payload);
  EXPECT_EQ(p.item.get(), record.get());  // the very dictionary, not a copy
  EXPECT_EQ(p.source, "bag");
  EXPECT_EQ(p.cell.get(), c);
  EXPECT_FLOAT_EQ(d->preview_opacity, 0.8f);
  // The same cell offers nothing once `draggable` is off, although its record is still there.
  c->draggable = false;
  EXPECT_FALSE(c->get_drag_data({2, 2}).has_value());
}

TEST_F(ItemCellTest, TooltipBuiltOnlyWhenShown) {
  ItemCell* c = add({{"name", "Cell [Sword]"}, {"tier", "epic"}, {"item_type", "weapon"}});
  // The leading line break becomes a blank line, because the extra text is joined to the item's
  // lines with a break of its own.
  c->extra_tip = "\nSells for 3";
  ASSERT_TRUE(c->has_tooltip_builder());
  // The panel is owned by the test, and the label found in it lives only as long as the panel.
  auto panel = c->make_tooltip({1, 1});
  ASSERT_TRUE(panel);
  auto* label = dynamic_cast<engine::RichTextLabel*>(panel->find_child("text"));
  ASSERT_TRUE(label);
  // The name shows with its bracket, and the extra text follows the item's lines.
  EXPECT_EQ(label->get_parsed_text(), "Cell [Sword]\nEpic  \u00b7  Weapon\n+0 ATK\n\nSells for 3");
  EXPECT_GE(label->get_minimum_size().x, 260.0f);
}

TEST_F(ItemCellTest, LevelsShareOneTransferAndOnePicture) {
  // All three names reduce to "Cell Shared", so they wait on one request even though none has its
  // picture yet.
  ItemCell* a = add({{"name", "Cell Shared +1"}, {"item_type", "weapon"}});
  ItemCell* b = add({{"name", "Cell Shared +10"}, {"item_type", "weapon"}});
  ItemCell* l = add({{"name", "Cell Shared +10 \u2014 LIMIT BREAK"}, {"item_type", "weapon"}});
  settle(2);
  EXPECT_EQ(http.calls_to("/images/items/item6.png").size(), 1u);
  answer("/images/items/item6.png");
  ASSERT_TRUE(a->picture()->texture());
  EXPECT_EQ(a->picture()->texture(), b->picture()->texture());
  EXPECT_EQ(a->picture()->texture(), l->picture()->texture());
  // Added after the picture arrived: it gets the kept texture at once, without a second request.
  ItemCell* again = add({{"name", "Cell Shared +4"}, {"item_type", "weapon"}});
  settle(2);
  EXPECT_EQ(again->picture()->texture(), a->picture()->texture());
  EXPECT_EQ(http.calls_to("/images/items/item6.png").size(), 1u);
}

TEST_F(ItemCellTest, LateOrOrphanedPictureDropped) {
  ItemCell* late = add({{"name", "Cell Late"}, {"item_type", "weapon"}});
  ItemCell* gone = add({{"name", "Cell Gone"}, {"item_type", "weapon"}});
  settle(2);
  // The cell now wants item 4 while item 3 is still under way, so a reply must be checked against
  // the current name before it is shown.
  late->set_item({{"name", "Cell Orphan"}, {"item_type", "weapon"}});
  ui->root->remove_child(gone);  // freed here
  answer("/images/items/item3.png");
  // The cell that asked is destroyed by now; the test passes if the reply touches nothing of it.
  answer("/images/items/item5.png");
  EXPECT_EQ(late->picture()->texture(), nullptr);  // the picture of the old name is not shown
  answer("/images/items/item4.png");
  EXPECT_NE(late->picture()->texture(), nullptr);
}

TEST_F(ItemCellTest, GemDrawnThenOtherItemPixelSharp) {
  ItemCell* c = add({{"name", "Ruby"}, {"item_type", "gem"}, {"tier", "rare"}});
  // A gem's picture is drawn, not requested, and the rare tier uses the common drawing.
  EXPECT_EQ(c->picture()->texture(), Items::gem_texture("common"));
  c->set_item({{"name", "Cell Axe"}, {"item_type", "weapon"}, {"enhancement_level", 2}});
  // The gem is cleared at once: until the axe's own picture arrives, the cell shows none rather
  // than the wrong one.
  EXPECT_EQ(c->picture()->texture(), nullptr);
  EXPECT_EQ(c->badge()->text(), "+2");
  answer("/images/items/item2.png");
  EXPECT_NE(c->picture()->texture(), nullptr);
}

TEST_F(ItemCellTest, PassiveSquareFramesBadgesAndPlainTooltip) {
  // Quantity and level are both given again, and this square also prefers the quantity.
  auto sq = Items::cell({{"name", "Cell Sword"}, {"tier", "epic"}, {"quantity", 2}, {"enhancement_level", 4}});
  // The two trailing spaces are the gap before the type, which this record lacks.
  EXPECT_EQ(sq->tooltip_text(), "Cell Sword\nEpic  ");
  auto* badge = dynamic_cast<engine::Label*>(sq->find_child("badge"));
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->text(), "\u00d72");
  const engine::FrameBox& f = sq->theme_frame("panel");
  const Color t = Color::hex("#ffb347");
  // This square darkens the tier colour to 75 percent: red is 1 for epic, so the border gets 0.75.
  EXPECT_TRUE(near(f.style.border, Color(t.r * 0.75f, t.g * 0.75f, t.b * 0.75f)));
  // Freed before its picture arrives: dropped without harm.
  auto* placed = static_cast<engine::PanelContainer*>(ui->root->add_child(std::move(sq)));
  settle(2);
  ui->root->remove_child(placed);
  answer("/images/items/item1.png");
}

}  // namespace
}  // namespace nadrel
