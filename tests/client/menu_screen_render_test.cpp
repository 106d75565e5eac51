// The menu screen drawn offscreen: the hero selection and a prompt card, kept as PNG files under
// /tmp for a person to look at, with a few pixels checked where the look is fixed (the active
// card's accent border, the dim behind the overlay).
#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/hero_card.h"
#include "client/ui/menu_screen.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "tests/engine/render/gl_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Json;

// Puts a MenuScreen into a real scene tree, feeds it server events and renders the whole tree into
// an image whose pixels are compared with style colours. SetUp builds the tree, event() emits on
// Game's signal and lets three frames pass, and draw() renders, captures and keeps the picture.
// The clock is manual, so time moves only through step(). The nodes behind game, root and menu
// belong to the tree, so those pointers end with it in TearDown.
constexpr int W_PX = 1280;
constexpr int H_PX = 800;

class MenuScreenRender : public engine::test::GlTest {
 protected:
  // The data directory and the empty command line are set before the first node is made, so that a
  // node reading either while it is built gets the test's values.
  void SetUp() override {
    engine::set_user_data_dir(dir.path());
    engine::CommandLine::set(std::vector<std::string>{});
    tree = std::make_unique<engine::SceneTree>(clock);
    tree->root()->make_child<Api>();
    game = tree->root()->make_child<Game>();
    auto* ui = tree->root()->make_child<UI>();
    ui->set_screen({float(W_PX), float(H_PX)});
    root = tree->root()->make_child<engine::UiRoot>();
    root->set_viewport_size({float(W_PX), float(H_PX)});
    menu = root->make_child<MenuScreen>();
    step();
  }
  void TearDown() override {
    // The tree goes first, while the temporary directory is still in force, so that a node writing
    // on its way out stays inside it.
    tree.reset();
    engine::set_user_data_dir({});
  }
  void step() {
    clock.advance_s(1.0 / 60.0);
    tree->step();
  }
  void event(const std::string& name, const Json& data) {
    game->server_event.emit(name, data);
    // Three frames, 50 ms of clock time, let work that the event puts off to a later frame finish
    // before a draw.
    for (int i = 0; i < 3; ++i) step();
  }
  engine::Image draw(const std::string& name) {
    engine::CanvasRenderer canvas;
    engine::Batcher batch;
    // The canvas has the same size as the target, so one layout unit is one pixel and a node's
    // root rectangle can be used to pick pixels.
    canvas.build(tree->root(), {float(W_PX), float(H_PX)}, batch);
    auto target = engine::RenderTarget::create(W_PX, H_PX, engine::TextureFilter::nearest);
    renderer_->begin_frame();
    renderer_->render(batch, target.get(), {}, engine::Color::black());
    renderer_->end_frame();
    engine::Image img = renderer_->capture(*target);
    // Undoes the multiplication by alpha, so that the kept picture and the colour checks work on
    // plain colours.
    img.unpremultiply_alpha();
    keep(img, name);
    return img;
  }

  testing_support::TempDir dir;
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  Game* game = nullptr;
  engine::UiRoot* root = nullptr;
  MenuScreen* menu = nullptr;
};

TEST_F(MenuScreenRender, HeroSelection) {
  Json slots = Json::array({Json{{"slot", 0},
                                 {"active", true},
                                 {"save",
                                  {{"name", "Aria"},
                                   {"level", 12},
                                   {"cls", "Warrior"},
                                   {"region", "Brightwater"},
                                   {"gold", 1250},
                                   {"look", Json::object()}}}},
                            Json{{"slot", 1},
                                 {"save",
                                  {{"name", "Corvin"},
                                   {"level", 3},
                                   {"cls", "Mage"},
                                   {"region", "Old Quarry"},
                                   {"gold", 1234567}}}},
                            Json{{"slot", 2}, {"save", nullptr}}});
  game->net_state.emit("Connection lost — reconnecting…");
  event("title_menu", Json{{"slots", slots}});
  engine::Image img = draw("menu_heroes");
  std::vector<HeroCard*> cards;
  // A std::function, because the lambda has to call itself. Siblings are visited in order, so
  // cards[0] is expected to be slot 0.
  std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
    if (auto* c = dynamic_cast<HeroCard*>(n)) cards.push_back(c);
    for (std::size_t i = 0; i < n->child_count(); ++i) walk(n->child_at(i));
  };
  walk(menu);
  ASSERT_EQ(cards.size(), 3u);
  const engine::Rect2 r = cards[0]->get_root_rect();
  EXPECT_NEAR(r.size.x, HeroCard::WIDTH_PX, 0.5f);
  // At least the card height; taller only as far as the portrait's least height needs.
  EXPECT_GE(r.size.y, HeroCard::HEIGHT_PX);
  EXPECT_LE(r.size.y, HeroCard::HEIGHT_PX + 40);
  for (HeroCard* c : cards) EXPECT_EQ(c->get_root_rect().size.y, r.size.y);
  // The active card's border is the accent, 2 px wide, halfway down its left edge.
  EXPECT_TRUE(engine::test::near_color(img, int(r.position.x) + 1, int(r.position.y + r.size.y / 2),
                                       Style::ACCENT, 12));
  // The other cards keep the plain border.
  const engine::Rect2 r1 = cards[1]->get_root_rect();
  // This reads the outermost column. The active card was read one pixel further in, where an
  // accent border only 1 px wide would fail.
  EXPECT_TRUE(engine::test::near_color(img, int(r1.position.x), int(r1.position.y + r1.size.y / 2),
                                       Style::BORDER, 12));
}

TEST_F(MenuScreenRender, PromptCard) {
  // The text has to arrive before the question, because the card is made from what the buffer
  // holds when input_request comes in.
  event("output", Json{{"text",
                        "\x1b[2J\x1b[H\x1b[31m╔══════ Delete hero ══════╗\x1b[0m\n"
                        "║ Delete \x1b[97mCorvin\x1b[0m (Level 3 Mage) for good? ║\n"
                        "║ \x1b[90mThis cannot be undone.\x1b[0m ║\n"
                        "║ [y] Yes, delete Corvin ║\n"
                        "║ [n] No, keep Corvin ║\n"
                        "╚═════════════════════════╝\n"}});
  event("input_request",
        Json{{"prompt", "Delete Corvin? (y/n)"}, {"valid_options", Json::array({"y", "n"})}});
  engine::Image img = draw("menu_prompt");
  // Away from the card the dim lies over the page.
  auto mix = [](float shade, float under) { return shade * 0.92f + under * 0.08f; };
  // Each channel is 92% shade and 8% page. With a page red of 0.10 the result would be 0.0184 +
  // 0.008 = 0.0264, about 7 of 255.
  const engine::Color dim{mix(0.02f, Style::BG.r), mix(0.03f, Style::BG.g), mix(0.06f, Style::BG.b), 1.0f};
  EXPECT_TRUE(engine::test::near_color(img, 8, H_PX - 8, dim, 6));
}

}  // namespace
}  // namespace nadrel
