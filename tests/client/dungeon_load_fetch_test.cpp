// The dungeon card's boss picture over the real download path: a picture that arrives after a
// newer card was shown stays off it, and one that failed with a passing error shows at the next
// card that names it.
#include "client/world/hud/dungeon_load.h"
#include "client/world/hud/world_hud.h"
#include "tests/client/world_screen_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nadrel {
namespace {

using engine::Json;
using testing_world::WorldFixture;

// A square PNG of that side, as a server would send it.
std::string png_of(int side) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "p.png").string();
  engine::Image(side, side, engine::Color{0.2f, 0.1f, 0.1f, 1}).save_png(path);
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string picture_path(const std::string& sprite) { return DungeonLoad::boss_path(sprite); }

class DungeonCardPictures : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    auto base = responder;
    responder = [this, base](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      const std::string path = r.url.substr(r.url.find('/', r.url.find("//") + 2));
      if (auto it = pictures.find(path); it != pictures.end()) {
        if (held.count(path)) return std::nullopt;
        ++asked[path];
        if (it->second.first != 200) return testing_support::http_reply(it->second.first);
        return testing_support::http_reply(200, {"Content-Type: image/png"}, it->second.second);
      }
      return base(r);
    };
    enter("town");
    card = world->hud->dungeon_load();
    ASSERT_TRUE(card);
  }
  int shown_side() const {
    const auto tex = card->boss_picture();
    return tex ? tex->width() : 0;
  }
  // path -> (status, body)
  std::map<std::string, std::pair<int, std::string>> pictures;
  std::map<std::string, int> asked;
  DungeonLoad* card = nullptr;
};

TEST_F(DungeonCardPictures, APictureArrivingAfterANewerCardStaysOffIt) {
  pictures[picture_path("ash_wyrm")] = {200, png_of(8)};
  pictures[picture_path("mole_queen")] = {200, png_of(16)};
  held.insert(picture_path("ash_wyrm"));
  card->show_card({{"name", "Ember Hall"}, {"sprite", "ash_wyrm"}});
  frames(6);
  EXPECT_FALSE(card->has_boss_picture()) << "still downloading";
  card->show_card({{"name", "Mole Warren"}, {"sprite", "mole_queen"}});
  frames(12);
  EXPECT_EQ(shown_side(), 16);
  // The first card's picture comes in late: the card keeps the newer one.
  release(picture_path("ash_wyrm"),
          testing_support::http_reply(200, {"Content-Type: image/png"}, pictures[picture_path("ash_wyrm")].second));
  EXPECT_EQ(shown_side(), 16);
  // A card without a picture shows none, and the late one still does not come back.
  card->show_card({{"name", "Bare Cave"}});
  frames(12);
  EXPECT_FALSE(card->has_boss_picture());
  // Shown again, the first card takes its picture from what was kept.
  card->show_card({{"name", "Ember Hall"}, {"sprite", "ash_wyrm"}});
  frames(12);
  EXPECT_EQ(shown_side(), 8);
}

TEST_F(DungeonCardPictures, APictureThatFailedWithA503ShowsAtTheNextCard) {
  pictures[picture_path("drake")] = {503, ""};
  card->show_card({{"name", "Drake Roost"}, {"sprite", "drake"}});
  frames(12);
  EXPECT_FALSE(card->has_boss_picture());
  card->hide_card(0);
  frames(4);
  pictures[picture_path("drake")] = {200, png_of(12)};
  card->show_card({{"name", "Drake Roost"}, {"sprite", "drake"}});
  frames(12);
  EXPECT_EQ(shown_side(), 12);
  EXPECT_EQ(asked[picture_path("drake")], 2) << "a failure is asked again, a success is kept";
  card->show_card({{"name", "Drake Roost"}, {"sprite", "drake"}});
  frames(12);
  EXPECT_EQ(shown_side(), 12);
  EXPECT_EQ(asked[picture_path("drake")], 2);
}

}  // namespace
}  // namespace nadrel
