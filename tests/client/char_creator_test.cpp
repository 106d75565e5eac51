// The hero creator: its rules without widgets (working looks, the layer rule, the pickers, the
// name check, points and gains, the answer, the fitting, the previews' frames and turns, short
// payloads), then the wizard itself in a tree with a scripted website: finishing, the question
// about points left, refusals on the error line.
#include "client/ui/char_creator.h"
#include "client/ui/menu_screen.h"
#include "client/ui/style.h"
#include "tests/client/login_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

namespace nadrel::testing_login {
namespace {

// The head takes the same value as the body, so a class starts with a matching pair. The torso and
// weapon belong to the class look but are not part of the answer the creator sends.
Json look(const std::string& body, const std::string& hair) {
  return {{"body", body}, {"head", body},    {"eyes", "brown"},
          {"hair", hair}, {"torso", "robe"}, {"weapon", "staff"}};
}

// Every class gets the same three attributes, and its main one gains an extra effect. With main
// "dex" a point of dex gives 2 spd and 1 atk, while for a "spi" class it gives 2 spd alone. The
// points test and the wizard test count on these numbers.
Json klass(const std::string& key, const std::string& main, const Json& base, const Json& l) {
  Json per = {{"str", {{"atk", 2}}}, {"dex", {{"spd", 2}}}, {"spi", {{"max_mp", 8}}}};
  if (main == "dex") per["dex"]["atk"] = 1;
  if (main == "str") per["str"]["max_hp"] = 6;
  std::string name = key;
  // Upper-cases the first letter by its distance from 'a', so the key must not be empty and must
  // start with a lower-case ASCII letter.
  name[0] = char(name[0] - 'a' + 'A');
  return {{"key", key},
          {"name", name},
          {"desc", "A " + key + "."},
          {"main", main},
          {"look", l},
          {"base", base},
          {"per_point", per},
          {"gear", {"iron_longsword", "plate_vest"}},
          {"skills", {{{"name", "Cleave"}, {"lvl", 1}, {"mp", 6}, {"desc", "Strike."}}}}};
}

// Takes the first classes entries of the table below, so the count must lie between 0 and 5. The
// order matters to the tests: index 1 is the mage, 2 the healer, 3 the rogue and 4 the archer.
Json payload(int classes = 5) {
  Json list = Json::array();
  const std::vector<std::tuple<std::string, std::string, Json, Json>> all{
      {"warrior", "str", {{"hp", 140}, {"atk", 14}, {"spd", 8}}, look("male", "short_brown")},
      {"mage", "spi", {{"hp", 80}, {"mp", 120}, {"int", 16}}, look("female", "long_black")},
      {"healer", "spi", {{"hp", 95}, {"mp", 110}}, look("female", "bun_blonde")},
      {"rogue", "dex", {{"hp", 100}, {"spd", 14}, {"atk", 11}}, look("male", "mohawk_red")},
      {"archer", "dex", {{"hp", 95}, {"spd", 13}, {"def", 6}}, look("female", "braid_brown")},
  };
  for (int i = 0; i < classes; ++i) {
    const auto& [k, m, b, l] = all[std::size_t(i)];
    list.push_back(klass(k, m, b, l));
  }
  // Two gaps in the offered looks are deliberate test material: "elder" is a head without a body
  // of that name, and the archer's "braid_brown" is missing from the hair list.
  return {{"classes", list},
          {"labels", {{"str", "Strength"}, {"dex", "Dexterity"}, {"spi", "Spirit"}}},
          {"looks",
           {{"body", {"male", "female"}},
            {"head", {"male", "female", "elder"}},
            {"eyes", {"brown", "blue"}},
            {"hair", {"short_brown", "long_black", "bob", "bald"}}}},
          {"name_max", 20},
          {"points", 10},
          {"haste_per_spd", 0.005}};
}

TEST(CharCreatorState, ClassChangesKeepPointsNameAndEachClassItsOwnLook) {
  CharCreatorState s;
  ASSERT_TRUE(s.setup(payload()));
  EXPECT_EQ(s.cls_i, 4) << "the fifth class comes first";
  EXPECT_EQ(engine::jstr(s.cls(), "key"), "archer");
  // The maximum is taken over all classes, not the chosen one: 140 hp comes from the warrior, 120
  // mp from the mage and 6 def from the archer, the one class that has def.
  EXPECT_EQ(s.stat_max["hp"], 140);
  EXPECT_EQ(s.stat_max["mp"], 120);
  EXPECT_EQ(s.stat_max["def"], 6);

  s.hero_name = "Ilse";
  s.alloc["dex"] = 3;
  s._set_layer("head", "elder");
  // Writing cls_i is enough to switch class. Layer values are looked up by the chosen class, while
  // the name and the points are shared by all of them.
  s.cls_i = 1;
  EXPECT_EQ(s.layer_value("head"), "female") << "the mage's own look";
  s._set_layer("hair", "bob");
  s.cls_i = 4;
  EXPECT_EQ(s.layer_value("head"), "elder") << "the archer's face came back with it";
  EXPECT_EQ(s.hero_name, "Ilse");
  EXPECT_EQ(s.alloc["dex"], 3);
  s.class_default();
  EXPECT_EQ(s.layer_value("head"), "female");
  s.cls_i = 1;
  EXPECT_EQ(s.layer_value("hair"), "bob") << "the default touched only the chosen class";
}

TEST(CharCreatorState, LayerRuleAndArrows) {
  CharCreatorState s;
  ASSERT_TRUE(s.setup(payload()));
  struct Rule {
    std::string head_before, body, head_after;
  };
  // The rows run on one state, so the body left by a row is still set when the next begins. In the
  // first row the archer's body is already female, yet the male head still follows. A head that is
  // no body value (elder) stays, and so does the head when the new body has no head of its name
  // (orc).
  for (const Rule& r : std::vector<Rule>{{"male", "female", "female"},
                                         {"female", "male", "male"},
                                         {"elder", "female", "elder"},
                                         {"male", "orc", "male"}}) {
    s._set_layer("head", r.head_before);
    s._set_layer("body", r.body);
    EXPECT_EQ(s.layer_value("body"), r.body);
    EXPECT_EQ(s.layer_value("head"), r.head_after) << r.head_before << " -> " << r.body;
  }
  // hair offers short_brown, long_black, bob, bald; the archer wears braid_brown, not on offer.
  EXPECT_EQ(s.layer_value("hair"), "braid_brown");
  // A value that is not in the list has no neighbours, so both arrows lead to the first entry.
  // arrow_value just tells the result; arrow also sets it.
  EXPECT_EQ(s.arrow_value("hair", +1), "short_brown");
  EXPECT_EQ(s.arrow_value("hair", -1), "short_brown");
  s.arrow("hair", -1);
  EXPECT_EQ(s.layer_value("hair"), "short_brown");
  s.arrow("hair", -1);
  EXPECT_EQ(s.layer_value("hair"), "bald") << "wraps at the start";
  s.arrow("hair", +1);
  EXPECT_EQ(s.layer_value("hair"), "short_brown") << "and at the end";
  // The body goes first, because setting it could change a head chosen before it.
  s._set_layer("body", "male");
  s._set_layer("head", "male");
  s.arrow("body", +1);
  EXPECT_EQ(s.layer_value("head"), "female") << "an arrow goes through the layer rule";
  EXPECT_EQ(s.arrow_value("wings", +1), "") << "nothing on offer";

  // A seeded draw for each offered layer, in row order.
  std::vector<std::size_t> asked;
  // Each number is an index into the list of one layer. For lists of 2, 3, 2 and 4 entries the
  // draws 1, 2, 1, 2 pick female, elder, blue and bob. The body is drawn before the head, so the
  // layer rule cannot replace a drawn head.
  std::vector<std::size_t> draws{1, 2, 1, 2};
  s.randomize([&](std::size_t n) {
    asked.push_back(n);
    const std::size_t d = draws[asked.size() - 1];
    return d;
  });
  EXPECT_EQ(asked, (std::vector<std::size_t>{2, 3, 2, 4}));
  EXPECT_EQ(s.layer_value("body"), "female");
  EXPECT_EQ(s.layer_value("head"), "elder");
  EXPECT_EQ(s.layer_value("eyes"), "blue");
  EXPECT_EQ(s.layer_value("hair"), "bob");
  EXPECT_EQ(CharCreatorState::value_text("short_brown"), "Short Brown");
  EXPECT_EQ(CharCreatorState::value_text(""), "—");
  EXPECT_EQ(CharCreatorState::title_words("iron_longsword"), "Iron Longsword");
}

TEST(CharCreatorState, NameCheck) {
  // An empty or blank name passes, since the player may leave it out. ASCII letters, digits,
  // spaces, apostrophes, underscores and hyphens pass too; a tab, a letter outside ASCII or other
  // punctuation fails the whole name.
  for (const auto& [name, ok] : std::vector<std::pair<std::string, bool>>{{"", true},
                                                                          {"   ", true},
                                                                          {"Ilse", true},
                                                                          {"O'Brien 2", true},
                                                                          {" Kael_the-Bold ", true},
                                                                          {"<Bad>", false},
                                                                          {"Zoë", false},
                                                                          {"a;b", false},
                                                                          {"tab\there", false}}) {
    EXPECT_EQ(CharCreatorState::name_ok(name), ok) << name;
  }
}

TEST(CharCreatorState, PointsGainsHasteAndTheAnswer) {
  CharCreatorState s;
  ASSERT_TRUE(s.setup(payload()));
  s.cls_i = 3;  // the rogue: dex gives 2 spd and 1 atk a point
  // 1 + 4 + 2 = 7 of the 10 points are spent, which leaves 3.
  s.alloc = {{"str", 1}, {"dex", 4}, {"spi", 2}};
  EXPECT_EQ(s.points_left(), 3);
  // A gain sums over all attributes: spd is 4 * 2 = 8, atk is 1 * 2 from str plus 4 * 1 from dex,
  // and max_mp is 2 * 8 = 16. A stat that no attribute raises gives 0.
  EXPECT_EQ(s.gain("spd"), 8);
  EXPECT_EQ(s.gain("atk"), 2 + 4);
  EXPECT_EQ(s.gain("max_mp"), 16);
  EXPECT_EQ(s.gain("defense"), 0);
  // 8 gained spd times 0.005 is 0.04, shown as 4 percent. The rogue's base spd of 14 does not
  // count.
  EXPECT_DOUBLE_EQ(s.haste_percent(), 4.0);
  // The effects stand in the order klass() added them, and max_mp is shown as MP.
  EXPECT_EQ(s.per_point_text("dex"), "+2 SPD +1 ATK");
  EXPECT_EQ(s.per_point_text("spi"), "+8 MP");

  s.hero_name = "  Kael ";
  // A layer missing from the look must still appear in the answer, as an empty string. The
  // comparison is on the text, so the order of the keys counts as well.
  s.looks["rogue"].erase("eyes");
  EXPECT_EQ(
      engine::json_dump(s.answer()),
      R"({"class":"rogue","name":"Kael","look":{"body":"male","head":"male","eyes":"","hair":"mohawk_red"},)"
      R"("alloc":{"str":1,"dex":4,"spi":2}})");
}

TEST(CharCreatorState, FitFactor) {
  struct Case {
    double W, H, w, h, ui, k;
  };
  // The factor is the smallest of W / w, H / h and ui, held between 0.4 and 3. In the second row
  // 1240 / 1100 is about 1.13 and 700 / 640 about 1.09, so the height decides over the wished 1.5.
  // A content size of zero leaves ui as it is, with no division.
  for (const Case& c : std::vector<Case>{{1240, 700, 1100, 640, 1.0, 1.0},
                                         {1240, 700, 1100, 640, 1.5, 700.0 / 640},
                                         {620, 400, 1100, 640, 1.0, 620.0 / 1100},
                                         {300, 200, 1100, 640, 1.0, 0.4},
                                         {5000, 4000, 100, 100, 4.0, 3.0},
                                         {1240, 700, 0, 0, 1.25, 1.25}}) {
    EXPECT_DOUBLE_EQ(CharCreatorState::fit_factor(c.W, c.H, c.w, c.h, c.ui), c.k) << c.W << "x" << c.H;
  }
}

TEST(CharCreatorState, ShortPayloads) {
  CharCreatorState three;
  ASSERT_TRUE(three.setup(payload(3)));
  EXPECT_EQ(three.cls_i, 2) << "fewer than five classes start on the last";
  // An empty list and a value that is not a list are refused alike. The getters must still answer
  // afterwards: an empty class, the defaults 20 and 10, and the bare key where no label exists.
  CharCreatorState none;
  EXPECT_FALSE(none.setup(Json{{"classes", Json::array()}}));
  EXPECT_EQ(none.error_line, CharCreatorState::NO_CLASS_ERROR);
  EXPECT_FALSE(none.setup(Json{{"classes", "warrior"}}));
  EXPECT_EQ(none.cls(), Json::object());
  EXPECT_EQ(none.name_max(), 20);
  EXPECT_EQ(none.points(), 10);
  EXPECT_EQ(none.label_of("spi"), "spi");
}

// The walk runs at nine columns a second through columns 1 to 8: 0.11 * 9 is still below 1 and
// gives column 1, 0.12 * 9 passes it and gives 2, and 0.89 * 9 passes 8 and wraps to 1. Column 0
// is the standing figure.
TEST(CreatorPreviewClock, WalkColumnsAndTurns) {
  for (const auto& [t, col] : std::vector<std::pair<double, int>>{
           {0.0, 1}, {0.11, 1}, {0.12, 2}, {0.78, 8}, {0.89, 1}, {100.0, 1 + (900 % 8)}}) {
    EXPECT_EQ(CreatorPreview::column_at(t, true), col) << t;
    EXPECT_EQ(CreatorPreview::column_at(t, false), 0);
  }
  // The smaller side decides, and larger boxes get whole steps: 330 gives 3, and 220 by 300 gives
  // 2. A tiny box still gets one half.
  EXPECT_FLOAT_EQ(CreatorPreview::scale_for({104, 104}), 1.0f);
  EXPECT_FLOAT_EQ(CreatorPreview::scale_for({330, 330}), 3.0f);
  EXPECT_FLOAT_EQ(CreatorPreview::scale_for({220, 300}), 2.0f);
  EXPECT_FLOAT_EQ(CreatorPreview::scale_for({20, 20}), 0.5f);

  CreatorPreview p;
  p.auto_turn = true;
  std::vector<int> rows;
  // Four turns of 2.6 s take 10.4 s; the extra 0.05 s lets the loop reach the last one in spite of
  // rounding. Only changes of direction are recorded, not every sample.
  for (double t = 50.0; t < 50.0 + 2.6 * 4 + 0.05; t += 0.1) {
    p.advance(t);
    if (rows.empty() || rows.back() != p.dir) rows.push_back(p.dir);
  }
  EXPECT_EQ(rows, (std::vector<int>{2, 1, 0, 3, 2})) << "south first, then west, north, east, south";
  p.advance(0);
  p.auto_turn = false;
  // The signs run against the row numbers: turn(-1) goes from row 2 up to 3, and turn(+1) goes
  // back down, the same way round as the automatic turn.
  p.turn(-1);
  EXPECT_EQ(p.dir, 3);
  p.turn(+1);
  EXPECT_EQ(p.dir, 2);
}

class CharCreatorTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    // Accepts any answer sent to the input address and gives 404 for every other request, so the
    // tests that send can count on a good reply.
    responder = [](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      if (r.url.ends_with("/api/session/input")) return json_reply(200, {{"ok", true}});
      return http_reply(404);
    };
    game->session_id = "s1";
    ui->set_screen({1280, 800});
    page = root()->make_child<engine::UiRoot>("page");
    page->set_viewport_size({1280, 800});
    page->set_theme(Style::theme());
  }
  // The page owns the creator and the returned pointer is borrowed. The result of setup is ignored
  // on purpose, since a refused payload must still give a usable widget. A second call adds
  // another creator beside the first.
  CharCreator* make(const Json& p = payload()) {
    auto c = std::make_unique<CharCreator>();
    c->setup(p);
    auto* out = static_cast<CharCreator*>(page->add_child(std::move(c)));
    frames(2);
    return out;
  }
  // The answer is JSON inside JSON: the request body holds it as a string under "choice", so a
  // test parses the returned text once more to reach the fields.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& call : http.calls_to("/api/session/input"))
      out.push_back(engine::jstr(engine::json_parse(call->request.body).value_or(Json()), "choice"));
    return out;
  }
  // Searches depth first below the node, not the node itself, and needs both type and name to
  // match. Nodes queued for deletion are skipped because they stay in the tree for a while, and an
  // old widget could be found instead of its replacement.
  template <class T>
  static T* named(engine::Node* under, const std::string& name) {
    for (const auto& c : under->children()) {
      if (c->is_queued_for_deletion()) continue;
      if (auto* t = dynamic_cast<T*>(c.get()); t && c->name() == name) return t;
      if (auto* t = named<T>(c.get(), name)) return t;
    }
    return nullptr;
  }
  // Returns the first match in tree order. Where rows share a caption such as "+" or "▶", that is
  // the button of the topmost row.
  static engine::Button* button(engine::Node* under, const std::string& text) {
    for (const auto& c : under->children()) {
      if (c->is_queued_for_deletion()) continue;
      if (auto* b = dynamic_cast<engine::Button*>(c.get()); b && b->text() == text) return b;
      if (auto* b = button(c.get(), text)) return b;
    }
    return nullptr;
  }
  static void texts(const engine::Node* n, std::vector<std::string>& out) {
    if (n->is_queued_for_deletion()) return;
    if (auto* l = dynamic_cast<const engine::Label*>(n)) out.push_back(l->text());
    for (const auto& c : n->children()) texts(c.get(), out);
  }
  // Compares whole label texts, so part of a sentence does not count as shown.
  bool shows(engine::Node* n, const std::string& text) {
    std::vector<std::string> all;
    texts(n, all);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Emits the signal directly, without any pointer input. A failed ASSERT leaves just this helper,
  // and the test that called it goes on.
  void press(engine::Node* under, const std::string& text) {
    engine::Button* b = button(under, text);
    ASSERT_TRUE(b) << text;
    b->pressed.emit();
    frames(2);
  }
  engine::UiRoot* page = nullptr;
};

TEST_F(CharCreatorTest, StepsShowTheStateAndFinishingAsksAboutPointsLeft) {
  CharCreator* c = make();
  EXPECT_TRUE(shows(c, "Create your hero"));
  EXPECT_TRUE(shows(c, "ARCHER"));
  EXPECT_TRUE(shows(c, "★ Main stat: Dexterity — Damage and attack speed"));
  EXPECT_TRUE(shows(c, "Starts with: Iron Longsword, Plate Vest"));
  EXPECT_EQ(c->previews().size(), 6u) << "five cards and the large one";
  auto* big = dynamic_cast<CreatorPreview*>(c->previews().back().get());
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->auto_turn);
  EXPECT_EQ(big->dir, 2);
  // 56 steps of 50 ms make 2.8 s, past the first turn at 2.6 s and well before the second at 5.2
  // s.
  for (int i = 0; i < 56; ++i) {
    clock.advance_ms(50);
    tree->step();
  }
  EXPECT_EQ(big->dir, 1) << "the large preview turns west after 2.6 s, driven by the creator";
  EXPECT_FALSE(button(c, "←  Back"));

  press(c, "2  Appearance");
  EXPECT_EQ(c->step, 1);
  auto* field = named<engine::TextField>(c, "name");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->placeholder(), "Archer");
  // Setting the text runs the name check at once, with no step change needed, and a good name
  // clears the line again.
  field->set_text("<Bad>");
  EXPECT_EQ(c->error_label()->text(), CharCreatorState::NAME_ERROR);
  field->set_text("Ilse");
  EXPECT_EQ(c->error_label()->text(), "");
  press(c, "▶");  // the body row comes first
  EXPECT_EQ(c->layer_value("body"), "male");
  EXPECT_EQ(c->layer_value("head"), "male");
  EXPECT_EQ(named<engine::Label>(c, "value_head")->text(), "Male") << "the face row follows the body";

  press(c, "Next  →");
  EXPECT_EQ(c->step, 2);
  EXPECT_EQ(named<engine::Label>(c, "hero_name")->text(), "Ilse");
  EXPECT_EQ(named<engine::Label>(c, "points_left")->text(), "10");
  for (int i = 0; i < 4; ++i) press(c, "+");  // the first "+" is on the str row
  EXPECT_EQ(c->alloc["str"], 4);
  c->alloc = {{"str", 0}, {"dex", 4}, {"spi", 0}};
  // The points were written straight into the state, so the step has to be shown again before its
  // labels and buttons can agree with them.
  c->_show(2);
  frames(1);
  // The archer's base spd of 13 plus 4 * 2 gives 21, with the gain of 8 beside it.
  EXPECT_EQ(named<engine::Label>(c, "stat_spd")->text(), "21  +8");
  EXPECT_EQ(named<engine::Label>(c, "haste")->text(), "Attacks 4% faster");
  EXPECT_EQ(named<engine::Label>(c, "per_point_dex")->text(),
            "+2 SPD +1 ATK per point — Damage and attack speed");
  // str has no points to give back, so minus is off; 6 points are left, so plus is on.
  EXPECT_TRUE(named<engine::Button>(c, "minus_str")->is_disabled());
  EXPECT_FALSE(named<engine::Button>(c, "plus_str")->is_disabled());

  // 6 points left: asked, and Cancel sends nothing.
  press(c, "Begin your journey");
  EXPECT_TRUE(shows(c, "You still have 6 points to spend. Start anyway?"));
  press(c, "Cancel");
  EXPECT_TRUE(sent().empty());
  // 3 + 4 + 2 = 9 leaves one point, which checks the singular wording of the question.
  c->alloc = {{"str", 3}, {"dex", 4}, {"spi", 2}};
  press(c, "Begin your journey");
  EXPECT_TRUE(shows(c, "You still have 1 point to spend. Start anyway?"));
  press(c, "Start anyway");
  frames(2);
  ASSERT_EQ(sent().size(), 1u);
  const Json answer = engine::json_parse(sent()[0]).value_or(Json());
  EXPECT_EQ(answer["class"], "archer");
  EXPECT_EQ(answer["name"], "Ilse");
  EXPECT_EQ(answer["look"],
            (Json{{"body", "male"}, {"head", "male"}, {"eyes", "brown"}, {"hair", "braid_brown"}}));
  EXPECT_EQ(answer["alloc"], (Json{{"str", 3}, {"dex", 4}, {"spi", 2}}));
  // After sending, the creator remembers it and dims its buttons to half.
  EXPECT_TRUE(c->sent());
  EXPECT_FLOAT_EQ(named<engine::BoxContainer>(c, "buttons")->modulate().a, 0.5f);

  // All points spent sends at once, and again after a refusal.
  c->alloc = {{"str", 4}, {"dex", 4}, {"spi", 2}};
  // Showing an error also makes the creator ready to send again. With 4 + 4 + 2 = 10 points spent
  // no question comes up, and the new attempt clears the error line.
  c->error("That name is taken.");
  EXPECT_EQ(c->error_label()->text(), "That name is taken.");
  press(c, "Begin your journey");
  frames(2);
  EXPECT_EQ(sent().size(), 2u);
  EXPECT_EQ(c->error_label()->text(), "");
}

TEST_F(CharCreatorTest, ABadNameSendsNothingAndReturnsToAppearance) {
  CharCreator* c = make();
  // Set directly, the name bypasses the check on the text field, so the one made at sending has to
  // catch it. All 10 points are spent so that the question about points left cannot be what stops
  // the answer.
  c->hero_name = "a<b";
  c->alloc = {{"str", 10}, {"dex", 0}, {"spi", 0}};
  c->_show(2);
  frames(1);
  press(c, "Begin your journey");
  EXPECT_EQ(c->step, 1);
  EXPECT_EQ(c->error_label()->text(), CharCreatorState::NAME_ERROR);
  EXPECT_TRUE(sent().empty());
  // An empty name passes and the attributes step shows the class name.
  named<engine::TextField>(c, "name")->set_text("");
  c->_show(2);
  frames(1);
  EXPECT_EQ(named<engine::Label>(c, "hero_name")->text(), "Archer");
  press(c, "Begin your journey");
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(engine::json_parse(sent()[0]).value_or(Json())["name"], "");
}

TEST_F(CharCreatorTest, ClassCardsChooseAndShortPayloadsStaySafe) {
  CharCreator* c = make(payload(3));
  EXPECT_EQ(c->cls_i, 2);
  EXPECT_TRUE(shows(c, "HEALER"));
  c->cls_i = 9;  // out of range, as a driver may set it
  c->_show(0);
  frames(1);
  // Showing a step pulls the index back to the last class, here 2 of three.
  EXPECT_EQ(c->cls_i, 2);

  // The first creator is still on the page, so the lookups below start from this one.
  CharCreator* none = make(Json{{"classes", Json::array()}});
  EXPECT_EQ(none->error_label()->text(), CharCreatorState::NO_CLASS_ERROR);
  EXPECT_FALSE(button(none, "Next  →"));
  EXPECT_TRUE(named<engine::BoxContainer>(none, "step")->children().empty());
  // Both calls must do no harm without a class, and no request may go out.
  none->_show(1);
  none->_send();
  frames(2);
  EXPECT_TRUE(sent().empty());
}

TEST_F(CharCreatorTest, TheLayoutFitsTheCreator) {
  CharCreator* c = make();
  c->set_size({1240, 700});
  frames(2);
  const engine::Vec2 want = c->layout()->get_minimum_size();
  ASSERT_GT(want.x, 0);
  // Half a pixel of slack allows for rounding in the scaled size.
  EXPECT_LE(want.x * c->fit_scale(), 1240.5f);
  EXPECT_LE(want.y * c->fit_scale(), 700.5f);
  c->set_size({640, 400});
  frames(2);
  EXPECT_LT(c->fit_scale(), 0.8f);
  // The layout is sized in unscaled units, so its size times the scale must fill the creator on
  // both axes, not merely fit inside it.
  EXPECT_NEAR(c->layout()->get_size().x * c->fit_scale(), 640, 1);
  EXPECT_NEAR(c->layout()->get_size().y * c->fit_scale(), 400, 1);
}

}  // namespace
}  // namespace nadrel::testing_login
