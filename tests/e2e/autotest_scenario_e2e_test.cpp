// The client plays a whole planned run against the development server, offscreen with no input:
// it walks and sprints, goes to a point, talks to the merchant and the innkeeper, runs the
// options tab and interface reset checks, stages a shop, an inn, tooltips, a row of monsters and
// their hit numbers, drives the fake pad, hovers and clicks, fights in the field and clicks a
// monster there, builds on the homestead and ends with the performance census. A second run as
// the administrator photographs every window and the admin panel. The pictures stay in the build
// folder (autotest_scenario/, autotest_scenario_admin/) to be looked at.
#include "client/autotest.h"
#include "client/ui/ui.h"
#include "client/ui/windows/admin_window.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/world_screen.h"

#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/render/image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;

nadrel::Autotest* driver(engine::SceneTree& tree) { return tree.root()->find_child_of_type<nadrel::Autotest>(); }

bool played(const nadrel::Autotest& a, const std::string& step) {
  for (const auto& p : a.played)
    if (p.first == step) return true;
  return false;
}

// The picture exists at the window's size and shows more than one flat colour.
void expect_picture(const std::filesystem::path& file, int w, int h) {
  SCOPED_TRACE(file.string());
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto img = engine::Image::load_file(file.string());
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width(), w);
  EXPECT_EQ(img->height(), h);
  std::set<uint32_t> colours;
  for (int y = 0; y < img->height() && colours.size() < 64; y += 7)
    for (int x = 0; x < img->width() && colours.size() < 64; x += 7) colours.insert(img->get_rgba8(x, y));
  EXPECT_GE(colours.size(), 64u) << "a blank picture";
}

size_t line_at(const std::string& out, const std::string& line) { return out.find(line); }

constexpr const char* WINDOWS[] = {"quests", "world", "party",  "map",     "achievements", "guild",
                                   "friends", "mail", "leaderboard", "options", "feedback", "premium-shop"};

std::string plan() {
  std::string p =
      "W@0.8,Shift+D@0.8,GOTO=700:560@2,TALK=Mara,HOVER=5:5@4,TALK=Old Wenna,HOVER=5:5@5,";
  p += "OPTTAB=1@1.5,CLOSE,UIRESET,SHOPDEMO,HOVER=5:5@1.5,INNDEMO,HOVER=5:5@1.5,CLOSE,TIPDEMO@1,MOBROW@1.5,"
       "HITROW@1.5,PADON,PADB=0@0.5,PADAX=0:0.8@0.5,PADAX=0:0@0.3,HOVER=640:360@0.5,CLICK=640:690@0.5,AIMCHECK@0.5,"
       // Here the test takes the hero to the field, beside its slimes and wolves.
       "HOVER=5:5@4,FIGHT@6,CLICKMOB@3,CH=2@0.5,"
       // And here to the homestead, at its spawn tile (16, 17): a chair two tiles east, twice (the
       // second finds the tile taken), a 3 x 2 floor north-east with a window in its north wall,
       // a door on no side at all, and the house restyled.
       "HOVER=5:5@4,PLACE=chair:2:0,PLACE=chair:2:0,BUILDTAB=house,TOOL=floor:planks,CARRY=chair,BUILDFOLD,SEEDPICK,"
       "HOUSEBOX=1:-4:3:-3:stone,HOUSEEDGE=window:1:-4:n,"
       "HOUSEEDGE=door:1:-4:up,HOUSESTYLE=stone:slate,PERF";
  return p;
}

TEST(AutotestScenarioE2E, PlaysThePlanFightsBuildsAndEndsWithTheCensus) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = std::filesystem::current_path() / "autotest_scenario";
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  bool moved = false, home = false, fight_shots = false, folded = false, picking = false;
  std::vector<double> fight_times;
  int win_w = 0, win_h = 0;
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path() / "user",
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_SHOTS", shots.string()},
       {"NADREL_SHOT_TIMES", "6"},
       {"NADREL_WALK", plan()},
       {"NADREL_QUIT", "400"}},
      280.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        win_w = app.window().width();
        win_h = app.window().height();
        nadrel::Autotest* a = driver(tree);
        if (!a) return;
        if (!moved && played(*a, "AIMCHECK")) {
          moved = true;
          server.post_json("/__test/world_enter", R"({"map":"forest_edge","x":352,"y":768,"f":"east"})");
        }
        if (!home && played(*a, "CH=2")) {
          home = true;
          server.post_json("/__test/world_enter", R"({"map":"homestead"})");
        }
        if (!fight_shots && played(*a, "FIGHT")) {
          fight_shots = true;
          fight_times = {std::floor(a->t) + 2, std::floor(a->t) + 4};
          a->shot_times = fight_times;
        }
        if (auto* w = tree.root()->find_child_of_type<nadrel::WorldScreen>(); w && w->plot) {
          folded = folded || (played(*a, "BUILDFOLD") && w->plot->folded);
          picking = picking || (played(*a, "SEEDPICK") && w->plot->picking);
        }
        if (a->perf_finished && a->quit_after > a->t + 1) a->quit_after = a->t + 1;
      });
  const std::string& o = run.out;
  std::ofstream(shots / "run.txt") << o;
  EXPECT_FALSE(run.guarded) << o;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(o.find("tester-pass"), std::string::npos);
  // The build panel was folded and the seed picker opened.
  EXPECT_TRUE(folded);
  EXPECT_TRUE(picking);
  for (const char* line : {"[walk] done W t=", "[walk] done Shift+D t=", "[talk] Mara", "[talk] Old Wenna",
                           "[fight] start", "[fight] done", "[clickmob] ", "[uireset] before: ", "[uireset] after: ",
                           "[mobrow] ", "[hitrow] t=", "[tipdemo] k=", "[pad] connected (fake)", "[pad] press 0",
                           "[pad] axis 0=0.80", "[hover] (640, 360)", "[click] hovered: ", "[aim] want ",
                           "[place] chair true Placed Chair.", "[place] chair false No room there.",
                           "[house] floor true", "[house] window true", "[house] door false Click a wall.",
                           "[house] style true", "[perf] ALL ON ", "[perf] done", "[counts] "})
    EXPECT_NE(line_at(o, line), std::string::npos) << line << "\n" << o;
  // UIRESET pressed Reset and its confirmation: the interface keys, the minimap zoom and the dock
  // (pushed away from its size first) are back at their defaults.
  {
    const size_t at = line_at(o, "[uireset] after: ");
    ASSERT_NE(at, std::string::npos);
    const std::string after = o.substr(at, o.find('\n', at) - at);
    for (const char* part : {"mm_zi=2", "opacity=94", "scale=100", "chat=470x240"})
      EXPECT_NE(after.find(part), std::string::npos) << part << " in " << after;
  }
  // The census is the plan's last step: nothing of the plan comes after its last line.
  const size_t done = line_at(o, "[perf] done");
  ASSERT_NE(done, std::string::npos);
  EXPECT_EQ(o.find("[walk] ", done), std::string::npos);
  EXPECT_EQ(o.find("[perf] -", done), std::string::npos);

  // The server saw the talks, the attacks, the channel change and the building, in that order.
  const auto first_seq = [&](const std::string& event) -> long long {
    const auto got = server.wait_received("kind=socket&event=" + event, 2000ms);
    if (!got.is_array() || got.empty()) return -1;
    return got[0].value("seq", -1LL);
  };
  const long long talk = first_seq("world_interact"), use = first_seq("world_use"),
                  channel = first_seq("world_channel"), plot = first_seq("plot_place");
  EXPECT_GT(talk, 0) << server.output();
  EXPECT_GT(use, talk);
  EXPECT_GT(channel, use);
  EXPECT_GT(plot, channel);

  ASSERT_GT(win_w, 0);
  std::vector<std::string> files = {"ui_opt_general.png", "hitrow_030.png", "hitrow_120.png", "hitrow_350.png",
                                    "shot_06.png"};
  for (double at : fight_times) files.push_back(nadrel::Autotest::timed_name(at));
  for (const std::string& f : files) expect_picture(shots / f, win_w, win_h);
}

// Every window in turn, then the admin panel (a run of its own keeps each within a few minutes).
std::string windows_plan() {
  std::string p;
  for (const char* w : WINDOWS) p += std::string("ACTSHOT=") + w + "@3.3,";
  return p;
}

TEST(AutotestScenarioE2E, TheAdministratorPhotographsEveryWindowAndTheAdminPanel) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = std::filesystem::current_path() / "autotest_scenario_admin";
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  int win_w = 0, win_h = 0;
  bool shops_view = false;
  const auto run = testing_support::run_autotest(server.origin(), dir.path() / "user",
                                                 {{"NADREL_USER", "admin"},
                                                  {"NADREL_PASS", "admin-pass"},
                                                  {"NADREL_SHOTS", shots.string()},
                                                  {"NADREL_SHOT_TIMES", ""},
                                                  {"NADREL_WALK", windows_plan() + "ADMINSHOTS,CLOSE"},
                                                  {"NADREL_QUIT", "120"}},
                                                 180.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
                                                   win_w = app.window().width();
                                                   win_h = app.window().height();
                                                   nadrel::Autotest* a = driver(tree);
                                                   if (a && played(*a, "CLOSE") && a->quit_after > a->t + 1)
                                                     a->quit_after = a->t + 1;
                                                   auto* ui = nadrel::UI::inst();
                                                   auto* panel = ui ? dynamic_cast<nadrel::AdminWindow*>(
                                                                          ui->get_window_by_key("admin"))
                                                                    : nullptr;
                                                   shops_view = shops_view ||
                                                                (panel && panel->current_tab() == nadrel::AdminWindow::ITEMS &&
                                                                 panel->_items_sub == 1);
                                                 });
  const std::string& o = run.out;
  EXPECT_FALSE(run.guarded) << o;
  EXPECT_EQ(o.find("admin-pass"), std::string::npos);
  EXPECT_EQ(o.find("[admin] no admin window"), std::string::npos) << o;
  EXPECT_NE(o.find("[shot] options_admin"), std::string::npos) << o;
  for (const char* w : WINDOWS) EXPECT_NE(o.find(std::string("[actshot] ") + w + "\n"), std::string::npos) << w;
  expect_picture(shots / "ui_options_admin.png", win_w, win_h);
  for (const char* w : WINDOWS) expect_picture(shots / (std::string("ui_") + w + ".png"), win_w, win_h);
  // Every tab of the admin panel (the server is on this machine: Players and Bans too), then the
  // Items tab's shops.
  for (size_t i = 0; i < nadrel::AdminWindow::TABS.size(); ++i)
    expect_picture(shots / ("ui_admin_" + std::to_string(i) + ".png"), win_w, win_h);
  expect_picture(shots / "ui_admin_9b.png", win_w, win_h);
  EXPECT_TRUE(shops_view);
  EXPECT_EQ(o.find("[admin] skipped"), std::string::npos) << o;
}

}  // namespace
