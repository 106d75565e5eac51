// The crafting station: its rules (tabs by station, the recipe set with its filters and sort, the
// kept selection, the quantity cap, the confirmation and the activity line), and the window
// headless: headings, quantities, the tick box through the settings file, a confirmed epic craft,
// a success written to the activity log (also after closing), a refusal and a lost answer.
#include "client/settings.h"
#include "client/ui/windows/craft_window.h"
#include "tests/client/ui_fixture.h"

#include "engine/platform/json.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;

// Tests the crafting window in two layers. The rules are called as static functions on a hand-made
// payload; the window itself is then opened in the UI fixture with its request sender replaced, so
// that each request is recorded and the test plays the server by calling the stored
// acknowledgement. The payload builders here feed both layers, and tests change a copy of the
// forge payload when they need another station. Windows opened within one test add to the same
// records, so indexes into them count from the start of that test.
Json recipe(Json id, const std::string& item, const std::string& type, const std::string& tier,
            std::int64_t max, Json mats = Json{{"Iron Ore", 2}}, std::int64_t gold = 10) {
  return Json{{"id", std::move(id)},     {"item", item}, {"item_type", type}, {"tier", tier}, {"max", max},
              {"mats", std::move(mats)}, {"gold", gold}};
}

// The five recipes cover the cases between them: two with a max of 0, two commons that only their
// names can order, and one epic with two materials and a large fee. Dragon Scale is needed but not
// held, and Odd Thing is held but of a kind the window does not know. Several tests pick recipes
// by index, so their order matters.
Json forge() {
  return Json{
      {"title", "Forge"},
      {"station", "forge"},
      {"gold", 5000},
      {"bag", Json::array({12, 50})},
      {"recipes", Json::array({recipe(3, "Iron Sword", "weapon", "common", 2),
                               recipe(4, "Dragon Helm", "helm", "legendary", 0, Json{{"Dragon Scale", 1}}),
                               recipe(5, "Amber Ring", "ring", "uncommon", 1, Json{{"Amber", 1}}),
                               recipe(6, "axe", "weapon", "common", 0),
                               recipe(7, "Steel Plate", "armor", "epic", 1,
                                      Json{{"Iron Ore", 4}, {"Ember Essence", 1}}, 1200)})},
      {"mats", Json{{"Iron Ore", 6}, {"Ember Essence", 1}, {"Odd Thing", 3}}},
      {"matinfo", Json{{"Iron Ore", Json{{"tier", 1}, {"kind", "ore"}}},
                       {"Ember Essence", Json{{"tier", 4}, {"kind", "essence"}}},
                       {"Odd Thing", Json{{"tier", 2}, {"kind", "mystery"}}}}}};
}

// Keeps the order of the set, so comparing the names checks the sorting as well as the filters.
std::vector<std::string> items_of(const std::vector<CraftRecipe>& set) {
  std::vector<std::string> out;
  for (const auto& r : set) out.push_back(engine::jstr(r, "item"));
  return out;
}

TEST(CraftRules, TabsSetSortAndSelection) {
  auto labels = [](std::string_view station) {
    std::vector<std::string> out;
    for (const auto& [key, label] : CraftWindow::tabs_of(station)) out.emplace_back(label);
    return out;
  };
  EXPECT_EQ(labels("workshop"),
            (std::vector<std::string>{"All", "Furniture", "Decor", "Garden", "Seeds", "Tools"}));
  EXPECT_EQ(labels("alchemy"), (std::vector<std::string>{"Potions"}));
  EXPECT_EQ(labels("bakery"), labels("forge")) << "an unknown station gets the forge's tabs";

  const Json d = forge();
  struct Case {
    const char* tab;
    bool only;
    const char* search;
    std::vector<std::string> want;
  };
  // The search ignores case and outer blanks, so "  IRON ore " finds Steel Plate through its
  // materials although its name holds neither word. Tab, tick box and search narrow the set
  // together: the only helm has a max of 0, so ticking the box on that tab leaves nothing.
  const Case cases[] = {
      // Tier rank, then type, then name in character order (capitals first).
      {"all", false, "", {"Iron Sword", "axe", "Amber Ring", "Dragon Helm", "Steel Plate"}},
      {"all", true, "", {"Iron Sword", "Amber Ring", "Steel Plate"}},
      {"acc", false, "", {"Amber Ring"}},
      {"weapon", false, "", {"Iron Sword", "axe"}},
      {"all",
       false,
       "  IRON ore ",
       {"Iron Sword", "axe", "Steel Plate"}},  // a material name finds its recipes
      {"all", false, "plate", {"Steel Plate"}},
      {"helm", true, "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(items_of(CraftWindow::recipe_set(d, c.tab, c.only, c.search)), c.want)
        << c.tab << c.only << c.search;

  // Legendary ranks below epic, which is why Dragon Helm stands before Steel Plate above. An
  // unknown tier ranks with the commons.
  const std::pair<const char*, int> ranks[] = {{"common", 0}, {"uncommon", 1}, {"legendary", 2},
                                               {"epic", 3},   {"mythic", 4},   {"odd", 0}};
  for (auto [t, r] : ranks) EXPECT_EQ(CraftWindow::tier_rank(t), r) << t;

  const auto all = CraftWindow::recipe_set(d, "all", false, "");
  EXPECT_EQ(CraftWindow::keep_selection(d, all, "4"), "4")
      << "kept while the payload holds it, numeric ids as text";
  // The set under the helm tab holds only recipe 4, yet 7 stays because the whole payload is
  // asked, not the visible set.
  EXPECT_EQ(CraftWindow::keep_selection(d, CraftWindow::recipe_set(d, "helm", false, ""), "7"), "7")
      << "hidden, still kept";
  // No recipe has the id 99, so the first one in the set with a max above 0 is taken: Iron Sword,
  // id 3.
  EXPECT_EQ(CraftWindow::keep_selection(d, all, "99"), "3") << "else the first craftable";
  // Dragon Helm is alone in this set and cannot be made, so the choice falls to the first entry
  // whatever its max.
  EXPECT_EQ(CraftWindow::keep_selection(d, CraftWindow::recipe_set(d, "helm", false, ""), ""), "4")
      << "else the first";
  EXPECT_EQ(CraftWindow::keep_selection(d, {}, ""), "");

  // The cap lies between 1 and 20: 35 comes down to 20, while 0 or a missing max goes up to 1. A
  // quantity of 1 therefore does not mean that the recipe can be made.
  EXPECT_EQ(CraftWindow::max_qty(Json{{"max", 35}}), 20);
  EXPECT_EQ(CraftWindow::max_qty(Json{{"max", 0}}), 1);
  EXPECT_EQ(CraftWindow::max_qty(Json::object()), 1);
}

TEST(CraftRules, ConfirmationAndActivityLine) {
  // Index 4 is the epic Steel Plate. For two pieces, materials and fee are both multiplied: 2 × 4
  // ore, 2 × 1 essence and 2 × 1200 gold.
  const Json plate = forge()["recipes"][4];
  EXPECT_EQ(CraftWindow::confirm_text("forge", plate, 2),
            "Craft Steel Plate \u00d72? This uses 8 Iron Ore, 2 Ember Essence and 2,400 g.");
  EXPECT_EQ(CraftWindow::confirm_text("alchemy", plate, 1), "") << "only the forge asks";
  EXPECT_EQ(CraftWindow::confirm_text("forge", forge()["recipes"][0], 1), "")
      << "common gear is made at once";
  EXPECT_EQ(CraftWindow::activity_line(Json{{"item", "Mana Potion"}, {"made", 3}}),
            "\u2692 Crafted [b]Mana Potion[/b] \u00d73");
  EXPECT_EQ(CraftWindow::activity_line(Json{{"item", "[color=red]x[/b]"}}).find("[color=red]"),
            std::string::npos)
      << "the name is escaped";
}

// Opens crafting windows whose requests and activity lines end up in the fixture's own lists, and
// finds widgets in the detail box by name.
class CraftWindowTest : public test::UiFixture {
 protected:
  CraftWindow* open(const Json& payload) {
    win = ui->open(std::make_unique<CraftWindow>(), "craft");
    // Set before setup(), so whatever the window sends from its first moment is recorded. The
    // callbacks hold the fixture and not the window, so they still work when an answer arrives
    // after closing.
    win->requests.sender = [this](const std::string& ev, const Json& data, SocketIO::AckFn ack) {
      sent.push_back({ev, data});
      acks.push_back(std::move(ack));
    };
    win->activity = [this](const std::string& line) { lines.push_back(line); };
    win->setup(payload);
    step();
    return win;
  }
  // Searches depth first below the given node, which is not compared itself, and returns the first
  // match or null.
  static engine::Node* find(engine::Node* under, std::string_view name) {
    for (const auto& c : under->children()) {
      if (c->name() == name) return c.get();
      if (engine::Node* n = find(c.get(), name)) return n;
    }
    return nullptr;
  }
  // Null stands both for a missing node and for one that is not a button; tests use this to check
  // that a control is absent. The lookup is done afresh on each call, so no pointer is kept over a
  // change of the detail box.
  engine::Button* named(const char* name) {
    return dynamic_cast<engine::Button*>(find(win->detail_box(), name));
  }
  std::string label(const char* name) {
    auto* l = dynamic_cast<engine::Label*>(find(win->detail_box(), name));
    // A missing label reads as empty text, so comparing with "" would not prove that the label
    // exists.
    return l ? l->text() : "";
  }

  // The window opened last. The UI owns it, so the pointer is not to be used once the window has
  // closed, until open() sets it again.
  CraftWindow* win = nullptr;
  std::vector<std::pair<std::string, Json>> sent;
  // Filled together with the sent list, so acks[i] answers sent[i].
  std::vector<SocketIO::AckFn> acks;
  std::vector<std::string> lines;
};

TEST_F(CraftWindowTest, HeadingsQuantitiesAndTheTickBox) {
  open(forge());
  EXPECT_EQ(win->headings(), (std::vector<std::string>{"COMMON", "UNCOMMON", "LEGENDARY", "EPIC"}));
  // Nothing was selected before, so the first craftable recipe is taken.
  EXPECT_EQ(win->sel, "3");
  EXPECT_EQ(win->gold_label()->text(), "5,000 g   \u00b7   Bag 12 / 50");
  EXPECT_EQ(win->recipe_buttons()[0]->text(), "Iron Sword   \u00d72");
  // A recipe that cannot be made shows no count.
  EXPECT_EQ(win->recipe_buttons()[1]->text(), "axe");

  win->select("4");
  win->set_tab(2);  // armor hides the helm; the detail still shows it
  EXPECT_EQ(win->sel, "4");
  EXPECT_EQ(label("item"), "Dragon Helm");
  // Held over needed: the payload's materials have no Dragon Scale, which counts as 0.
  EXPECT_EQ(label("count"), "0 / 1");
  EXPECT_TRUE(named("craft")->is_disabled());
  EXPECT_FALSE(named("plus")) << "no quantity row for a single-piece recipe that cannot be made";

  // A stack of 35 caps at 20; a stack of none shows the row but cannot be made.
  Json d = forge();
  d["station"] = "alchemy";
  d["recipes"] = Json::array({recipe("hp", "Health Potion", "potion", "common", 35),
                              recipe("mp", "Mana Potion", "potion", "common", 0)});
  d["recipes"][0]["stack"] = true;
  d["recipes"][1]["stack"] = true;
  open(d);
  EXPECT_TRUE(win->headings().empty()) << "alchemy shows no headings";
  named("max")->pressed.emit();
  EXPECT_EQ(win->qty, 20);
  // The fee follows the quantity: 20 pieces at 10 gold each.
  EXPECT_EQ(label("fee"), "Crafting fee: 200 g");
  win->select("mp");
  EXPECT_TRUE(named("plus"));
  EXPECT_TRUE(named("craft")->is_disabled());

  // The tick box lives in the settings file across windows.
  win->only_box()->set_checked(true);
  // Ticking the box rebuilds the list at once; Mana Potion with its max of 0 drops out.
  EXPECT_EQ(win->recipe_buttons().size(), 1u);
  win->close();
  step();
  open(forge());
  EXPECT_TRUE(win->only_box()->is_checked());
  EXPECT_TRUE(win->only);
  EXPECT_TRUE(settings->get_bool("craft_only"));

  // The pouch lists the known kinds only.
  EXPECT_EQ(win->pouch_names(), (std::vector<std::string>{"Iron Ore", "Ember Essence"}));
}

TEST_F(CraftWindowTest, CraftingConfirmsAnEpicWritesTheLogAndSurvivesALostAnswer) {
  open(forge());
  win->select("7");
  win->craft();
  EXPECT_TRUE(sent.empty()) << "an epic forge recipe asks first";
  // The confirmation stands last on the UI root, over the windows.
  engine::Button* ok = button_named(ui->root->children().back().get(), "Craft");
  ASSERT_TRUE(ok);
  ASSERT_NE(ok, named("craft"));
  ok->pressed.emit();
  step();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "craft_make");
  // The id goes back as the number the server sent, although the selection keeps it as text.
  EXPECT_EQ(sent[0].second, (Json{{"station", "forge"}, {"id", 7}, {"qty", 1}}));
  EXPECT_EQ(named("craft")->text(), "Crafting\u2026");
  EXPECT_TRUE(named("craft")->is_disabled());
  win->craft();
  EXPECT_EQ(sent.size(), 1u) << "nothing while busy";

  // A successful answer carries the whole payload again with the result fields added, and the
  // window redraws from it: hence the gold of 3,800.
  Json fresh = forge();
  fresh["gold"] = 3800;
  fresh["ok"] = true;
  fresh["msg"] = "You forged a Steel Plate!";
  fresh["item"] = "Steel Plate";
  acks[0](fresh);
  step();
  EXPECT_EQ(win->gold_label()->text(), "3,800 g   \u00b7   Bag 12 / 50");
  EXPECT_EQ(label("msg"), "You forged a Steel Plate!");
  EXPECT_EQ(lines, (std::vector<std::string>{"\u2692 Crafted [b]Steel Plate[/b]"}));

  // A refusal shows in red and keeps the payload; a lost answer frees the button.
  win->select("3");
  win->craft();
  // This refusal brings neither a message nor a payload. The fixed text fills in for the first,
  // and the gold below shows that the earlier payload was not overwritten.
  acks[1](Json{{"ok", false}});
  step();
  EXPECT_EQ(label("msg"), CraftWindow::REFUSED_TEXT);
  EXPECT_EQ(engine::jint(win->d, "gold"), 3800);
  win->craft();
  ASSERT_EQ(sent.size(), 3u);
  // The third request is never answered; time runs just past the limit so that the request gives
  // up on its own.
  run(AckedRequest::TIMEOUT_S + 0.5);
  EXPECT_EQ(named("craft")->text(), "Craft");
  EXPECT_FALSE(named("craft")->is_disabled());
  EXPECT_EQ(label("msg"), AckedRequest::NO_ANSWER_TEXT);

  // Three potions made: the count in the log, the quantity back to 1; an answer after closing
  // still writes its line.
  Json d = forge();
  d["station"] = "alchemy";
  d["recipes"] = Json::array({recipe("hp", "Health Potion", "potion", "common", 5)});
  d["recipes"][0]["stack"] = true;
  open(d);
  // Two steps up from the starting quantity of 1 give the 3 that is sent.
  named("plus")->pressed.emit();
  named("plus")->pressed.emit();
  named("craft")->pressed.emit();
  EXPECT_EQ(sent.back().second["qty"], 3) << "alchemy never asks";
  acks.back()(Json{{"ok", true}, {"msg", "Done"}, {"item", "Health Potion"}, {"made", 3}});
  EXPECT_EQ(win->qty, 1);
  EXPECT_EQ(lines.back(), "\u2692 Crafted [b]Health Potion[/b] \u00d73");
  named("craft")->pressed.emit();
  // The request is already under way when the window goes. The item was made all the same, so its
  // line has to reach the log without the window.
  win->close();
  step();
  acks.back()(Json{{"ok", true}, {"item", "Health Potion"}});
  EXPECT_EQ(lines.back(), "\u2692 Crafted [b]Health Potion[/b]");
}

}  // namespace
}  // namespace nadrel
