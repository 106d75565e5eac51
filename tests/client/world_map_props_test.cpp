#include "client/world/fx/sway.h"
#include "client/world/map/map_view.h"
#include "client/world/map/relief.h"
#include "tests/client/world_map_fixture.h"

#include "engine/render/canvas_renderer.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel::test {
namespace {

using engine::Json;

Json deco() { return Json::array({{{"name", "deco"}, {"value", true}}}); }

class MapPropsTest : public MapFixture {
 protected:
  // Builds a 10 x 10 map with these props and signs (and extras), returning the view.
  MapView* build_with(Json props, Json signs = Json::array(), Json extras = Json::array()) {
    Json layers = {object_group("props", std::move(props))};
    if (!signs.empty()) layers.push_back(object_group("signs", std::move(signs)));
    MapView* view = make_view();
    Json extra = Json::object();
    if (!extras.empty()) extra["extras"] = {{"props", extras}};
    EXPECT_EQ(build(view, entry(document(10, 10, layers), extra)), true);
    return view;
  }
};

TEST_F(MapPropsTest, PropsStandOnTheirSortLines) {
  MapView* view = build_with({map_object("crate", 0, 100), map_object("crate", 40, 100, deco()),
                              map_object("house", 80, 100), map_object("rug", 120, 100),
                              map_object("unknown", 0, 0), map_object("outside", 0, 0), map_object("negative", 0, 0),
                              [] {
                                Json o = map_object("crate", 160, 100);
                                o["height"] = 40;
                                return o;
                              }()},
                             Json::array(), {map_object("wall", 200, 10)});
  ASSERT_EQ(view->all_props.size(), 5u);  // the flat rug, the unknown and the out-of-atlas props are not
  struct Want {
    float x, sort_y;
  };
  const Want want[] = {{0, 164}, {40, 166}, {80, 158}, {160, 140}, {200, 74}};
  for (std::size_t i = 0; i < 5; ++i) {
    engine::Sprite* spr = view->all_props[i].spr.get();
    ASSERT_TRUE(spr);
    EXPECT_EQ(spr->get_parent(), view->actors);
    EXPECT_EQ(spr->position(), engine::Vec2(want[i].x, want[i].sort_y)) << i;
    // The picture's top-left stays at the object's (x, y).
    EXPECT_EQ(spr->position().y + spr->rect().position.y, view->all_props[i].y) << i;
    EXPECT_EQ(spr->material()->shader(), Sway::shader());
  }
  ASSERT_EQ(view->door_props.size(), 1u);
  EXPECT_EQ(view->door_props[0].name, "house");
  EXPECT_EQ(view->door_props[0].ground, 58);
  // Rigid props: all but none here (nothing placed sways); each rectangle ends on its ground line.
  ASSERT_EQ(view->rigid_rects.size(), 5u);
  EXPECT_EQ(view->rigid_rects[2], engine::Rect2(80, 100, 32, 58));
  // Foot boxes: the house and the wall from the extras.
  ASSERT_EQ(view->prop_sprites.size(), 2u);
  EXPECT_EQ(view->prop_sprites[1].first.name, "wall");
  // The flat rug lies in the ground layer at z 5.
  bool rug = false;
  for (const auto& c : view->ground->children())
    if (auto* s = dynamic_cast<engine::Sprite*>(c.get()); s && s->name() == "rug") {
      rug = true;
      EXPECT_EQ(s->z_index(), 5);
      EXPECT_EQ(s->position(), engine::Vec2(120, 100));
    }
  EXPECT_TRUE(rug);
  // A picture is a region of the shared atlas, not a copy.
  EXPECT_EQ(view->frame("crate").texture, view->props_tex);
  EXPECT_EQ(view->frame("crate").region, engine::Rect2(0, 0, 32, 64));
  EXPECT_FALSE(view->frame("outside").valid());
  EXPECT_FALSE(view->frame("negative").valid());
  EXPECT_FALSE(view->frame("nothing").valid());
}

TEST_F(MapPropsTest, SwayingPropsAreNotRigidAndEqualYDrawsTheLaterInFront) {
  MapView* view = build_with({map_object("tree_round", 0, 100)});
  EXPECT_TRUE(view->rigid_rects.empty());
  EXPECT_GT(Sway::amp_of("tree_round"), 0.0f);
  // A character whose feet are on the prop's sort line draws in front of it.
  auto* hero = view->actors->make_child<engine::Sprite>("hero");
  hero->set_texture(engine::Texture::blank(4, 4));
  hero->set_position({10, 164});
  engine::CanvasRenderer cr;
  engine::Batcher batch;
  cr.build(tree->root(), {320, 320}, batch);
  const auto& order = cr.draw_order();
  auto at = [&](const std::string& name) {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i]->name() == name) return int(i);
    return -1;
  };
  ASSERT_GE(at("tree_round"), 0);
  EXPECT_LT(at("tree_round"), at("hero"));
}

TEST_F(MapPropsTest, FountainsAreRecordedNotDrawnAndTheLastWins) {
  MapView* view = build_with({map_object("fountain", 10, 20), map_object("fountain", 100, 200)});
  ASSERT_TRUE(view->fountain_obj);
  EXPECT_EQ(view->fountain_obj->x, 100);
  ASSERT_TRUE(view->fountain_center());
  EXPECT_EQ(*view->fountain_center(), engine::Vec2(131, 240));
  EXPECT_TRUE(view->all_props.empty());
}

TEST_F(MapPropsTest, AnimatedPropsStepTheirFramesAndGlowPropsGetHalos) {
  MapView* view = build_with({map_object("torch", 0, 0), map_object("lamp", 64, 0), map_object("lantern", 128, 0)});
  // The lantern has a glow but no animation list: no halo.
  ASSERT_EQ(view->glow_props.size(), 2u);
  const GlowProp& torch = view->glow_props[0];
  const GlowProp& lamp = view->glow_props[1];
  EXPECT_TRUE(torch.torch);
  EXPECT_FALSE(lamp.torch);
  EXPECT_EQ(torch.pos, engine::Vec2(16, 6));
  EXPECT_EQ(torch.col, engine::Color::from_rgba8(0xff, 0xaa, 0x00));
  ASSERT_TRUE(torch.rec);
  EXPECT_EQ(torch.rec->frames.size(), 2u);
  EXPECT_GE(torch.rec->fps, 6 * 0.8 - 1e-9);
  EXPECT_LE(torch.rec->fps, 6 * 1.2 + 1e-9);
  ASSERT_EQ(lamp.rec->frames.size(), 1u);
  engine::Sprite* halo = torch.halo.get();
  ASSERT_TRUE(halo);
  EXPECT_EQ(halo->get_parent(), torch.spr.get());
  EXPECT_EQ(halo->material()->blend_mode(), engine::BlendMode::add);

  // The torch walks through both frames over a second; the one-frame lamp never changes.
  engine::Sprite* t = torch.spr.get();
  engine::Sprite* l = lamp.spr.get();
  engine::Rect2 lamp_region = l->region().region;
  std::set<float> seen;
  for (int i = 0; i < 30; ++i) {
    view->animate(1.0 / 30);
    seen.insert(t->region().region.position.x);
    EXPECT_EQ(l->region().region, lamp_region);
  }
  EXPECT_EQ(seen, (std::set<float>{64, 96}));
  // Frame number floor(clock * fps + phase) mod 2.
  int expect = int(std::fmod(std::floor(view->anim_clock() * torch.rec->fps + torch.rec->phase), 2.0));
  EXPECT_EQ(t->region().region.position.x, expect == 0 ? 64 : 96);
}

TEST_F(MapPropsTest, TorchHalosFlickerGrowAtNightAndTorchesGoOut) {
  MapView* view = build_with({map_object("torch", 0, 0), map_object("lamp", 64, 0)});
  GlowProp& torch = view->glow_props[0];
  engine::Sprite* halo = torch.halo.get();
  engine::Sprite* spr = torch.spr.get();
  ASSERT_TRUE(halo && spr);

  auto flicker = [&](const GlowProp& g) {
    double t = view->anim_clock() + g.seed;
    return 0.5 + 0.28 * std::sin(7.3 * t) + 0.22 * std::sin(13.1 * t + 1.7);
  };
  view->set_torches(true, 0);
  double f = flicker(torch);
  float day_scale = halo->scale().x, day_alpha = halo->modulate().a;
  EXPECT_NEAR(day_scale, 0.9 + 0.18 * f, 1e-5);
  EXPECT_NEAR(day_alpha, 0.35 + 0.25 * f, 1e-5);
  EXPECT_EQ(halo->z_mode(), engine::ZMode::relative);
  EXPECT_EQ(halo->z_index(), 1);
  view->set_torches(true, 1);
  EXPECT_NEAR(halo->scale().x / day_scale, 2.6, 1e-4);
  EXPECT_NEAR(halo->modulate().a / day_alpha, 1.7, 1e-4);
  EXPECT_EQ(halo->z_mode(), engine::ZMode::absolute);
  EXPECT_EQ(halo->z_index(), 4001);
  EXPECT_EQ(halo->modulate().r, torch.col.r);

  // Unlit: the torch freezes on the unlit picture, the lamp keeps burning.
  view->set_torches(false, 1);
  EXPECT_TRUE(torch.off);
  EXPECT_TRUE(torch.rec->frozen);
  EXPECT_FALSE(halo->visible());
  EXPECT_EQ(spr->region().texture, view->torch_off_texture());
  ASSERT_TRUE(view->torch_off_texture());
  EXPECT_FALSE(view->glow_props[1].off);
  EXPECT_TRUE(view->glow_props[1].halo.get()->visible());
  view->animate(0.5);
  EXPECT_EQ(spr->region().texture, view->torch_off_texture());  // frozen
  // Lit again: the lit frames come back with the next step.
  view->set_torches(true, 0);
  EXPECT_FALSE(torch.off);
  EXPECT_TRUE(halo->visible());
  view->animate(0.01);
  EXPECT_EQ(spr->region().texture, view->props_tex);
}

TEST(MapTorchTest, UnlitTorchLosesItsFlameAndGetsAWick) {
  // 32 x 32: a hot flame in the top rows, a hot spot lower down, a cool handle, an empty corner.
  engine::Image lit(32, 32, engine::Color::from_rgba8(100, 70, 40));
  lit.fill_rect({12, 2, 8, 10}, engine::Color::from_rgba8(255, 200, 60));
  lit.fill_rect({14, 20, 4, 4}, engine::Color::from_rgba8(220, 180, 40, 128));
  lit.set_pixel(0, 0, engine::Color::transparent());
  lit.set_pixel(1, 0, engine::Color::from_rgba8(255, 121, 159));  // hot by a hair
  lit.set_pixel(2, 0, engine::Color::from_rgba8(255, 121, 160));  // blue too high
  engine::Image off = MapView::make_torch_off(lit);
  auto px = [&](int x, int y) { return off.get_pixel(x, y); };
  EXPECT_EQ(px(12, 2).a, 0.0f);  // the flame is gone
  EXPECT_EQ(px(1, 0).a, 0.0f);
  EXPECT_EQ(px(2, 0), engine::Color::from_rgba8(255, 121, 160));
  EXPECT_EQ(px(14, 20), engine::Color::from_rgba8(74, 56, 40, 128));  // burnt wood, alpha kept
  EXPECT_EQ(px(5, 20), engine::Color::from_rgba8(100, 70, 40));
  EXPECT_EQ(px(0, 0), engine::Color::transparent());
  EXPECT_EQ(px(13, 14), engine::Color::hex("#2e2622"));
  EXPECT_EQ(px(18, 15), engine::Color::hex("#2e2622"));
  EXPECT_EQ(px(14, 13), engine::Color::hex("#4a403a"));
  EXPECT_EQ(px(15, 12), engine::Color::hex("#4a403a"));
  EXPECT_EQ(px(16, 12), engine::Color::hex("#4a403a"));
  EXPECT_EQ(px(17, 11).a, 0.0f);  // flame pixels beside the wick stay clear
  // A picture smaller than the wick takes what fits.
  engine::Image tiny = MapView::make_torch_off(engine::Image(4, 4, engine::Color::from_rgba8(255, 200, 60)));
  EXPECT_EQ(tiny.get_pixel(3, 3).a, 0.0f);
}

TEST_F(MapPropsTest, SignsCentreOnTheirObjectAndHangOnTheFirstWallThatFits) {
  // Two walls hold x 40; the first one's ground line (y 0 + 58 = 58) is too far above the sign's
  // line (160), the second's (100 + 58 = 158) is close: the sign hangs on the second.
  MapView* view = build_with({map_object("house", 20, 0), map_object("house", 30, 100), map_object("crate", 200, 0)},
                             {[] {
                                Json o = map_object("Old Inn", 40, 60);
                                o["properties"] = Json::array({{{"name", "label"}, {"value", "The Inn"}}});
                                return o;
                              }(),
                              map_object("Post", 500, 60)});
  ASSERT_EQ(view->sign_nodes.size(), 2u);
  SignNode* sign = view->sign_nodes[0].get();
  ASSERT_TRUE(sign);
  EXPECT_EQ(sign->get_parent(), view->actors);
  EXPECT_EQ(sign->position(), engine::Vec2(40, 160));
  EXPECT_EQ(sign->ground, 160);
  EXPECT_EQ(sign->x, 40);
  engine::Control* board = sign->board.get();
  ASSERT_TRUE(board);
  step();
  step();
  float bw = board->get_size().x;
  EXPECT_GT(bw, 20.0f);
  EXPECT_FLOAT_EQ(board->get_position().x, -bw / 2);
  EXPECT_EQ(board->get_position().y, -110);
  ASSERT_TRUE(board->material());
  EXPECT_EQ(board->material()->shader(), Sway::shader());
  EXPECT_TRUE(board->material()->has_vertex_stage());
  // The text draws with the board's material, so it leans with the board.
  ASSERT_FALSE(board->children().empty());
  for (const auto& child : board->children()) {
    auto* item = dynamic_cast<engine::CanvasItem*>(child.get());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->use_parent_material()) << item->name();
    EXPECT_FALSE(item->material()) << item->name();
  }
  EXPECT_EQ(view->wall_anchor(40, 160), 30 + 16.0f);
  EXPECT_EQ(view->wall_anchor(500, 160), 500.0f);  // no wall: its own x
  EXPECT_EQ(view->wall_anchor(52, 60), 20 + 16.0f);  // the range's ends count
}

}  // namespace
}  // namespace nadrel::test

namespace nadrel::test {
namespace {

TEST_F(MapPropsTest, AddSpriteStandsAPictureOnItsFootLineAndGlowMakesHalos) {
  MapView* view = build_with(Json::array());
  engine::Sprite* spr = view->add_sprite("crate", 100, 200, 5);
  ASSERT_TRUE(spr);
  EXPECT_EQ(spr->get_parent(), view->actors);
  EXPECT_EQ(spr->position(), engine::Vec2(100, 200));
  EXPECT_EQ(spr->rect(), engine::Rect2(-16, 5 - 64, 32, 64));
  EXPECT_EQ(spr->material(), Relief::sprite_material());
  EXPECT_EQ(spr->region().texture, view->props_tex);
  EXPECT_TRUE(view->all_props.empty());  // in none of the prop lists
  EXPECT_TRUE(view->rigid_rects.empty());
  EXPECT_EQ(view->add_sprite("nothing", 0, 0), nullptr);

  auto halo = MapView::_glow(engine::Color(1, 0.5f, 0), 96);
  EXPECT_EQ(halo->region().texture, MapView::halo_texture());
  EXPECT_EQ(halo->region().texture->width(), 96);
  EXPECT_EQ(halo->scale(), engine::Vec2(2, 2));  // reaches 96 pixels
  EXPECT_EQ(halo->modulate(), engine::Color(1, 0.5f, 0, 0.55f));
  EXPECT_EQ(halo->material()->blend_mode(), engine::BlendMode::add);
  EXPECT_EQ(MapView::_glow(engine::Color::white())->region().texture, halo->region().texture);  // shared
}

TEST_F(MapPropsTest, BackdropAndDecalsLieInTheGroundLayer) {
  files["/back.png"] = png_bytes(engine::Image(8, 8, engine::Color(0, 0, 1)), dir.path());
  files["/ice.png"] = png_bytes(engine::Image(4, 4, engine::Color(1, 1, 1)), dir.path());
  MapView* view = make_view();
  Json extra = {{"backdrop_url", "/back.png"},
                {"decals",
                 {{{"url", "/ice.png"}, {"x", 40}, {"y", 50}},
                  {{"url", "/gone.png"}, {"x", 1}, {"y", 1}, {"k", "moss"}},
                  {{"url", "/ice.png"}, {"x", 60}, {"y", 70}, {"k", "snow"}}}}};
  ASSERT_EQ(build(view, entry(document(2, 2, {tile_layer("Grass", {1, 1, 1, 1})}), extra)), true);
  ASSERT_EQ(view->decals.size(), 2u);  // the missing picture is left out
  EXPECT_EQ(view->decals[0].kind, "ice");
  EXPECT_EQ(view->decals[1].kind, "snow");
  engine::Sprite* d = view->decals[1].spr.get();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get_parent(), view->ground);
  EXPECT_EQ(d->position(), engine::Vec2(60, 70));
  EXPECT_EQ(d->rect().position, engine::Vec2(0, 0));
  EXPECT_EQ(d->z_index(), 4);
  // In the ground layer: the backdrop first, then the tile layer, then the decals.
  const auto& kids = view->ground->children();
  ASSERT_GE(kids.size(), 4u);
  EXPECT_EQ(kids[0]->name(), "backdrop");
  EXPECT_EQ(kids[1]->name(), "Grass");
  EXPECT_EQ(view->ground->z_index(), -10);
  EXPECT_TRUE(view->actors->y_sort());
}

}  // namespace
}  // namespace nadrel::test
