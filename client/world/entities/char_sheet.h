#pragma once
// CharSheet turns a look (the part values a character wears) into pictures: the walking sheet
// (9 frames in 4 directions of 96-pixel cells, feet 78 pixels below a cell's top) and the attack
// sheets. It also owns the look vocabulary: the part keys, the directions, the drawing order and the
// weapon-to-attack table.
//
// Part images come from the server at one and a half times their native size through
// Api::fetch_image; each is reduced to native size once per URL (on the worker pool) and kept for
// the run, a failed one as none. Sheets are composed on the worker pool and kept per look key;
// every request for a key that is being built shares that build and gets the same texture.
// forget_all() empties the walking-sheet cache; a build that was running then still answers its
// callers but is not stored.
//
// Lifetime: static only. The pure helpers run on any thread; the fetching operations on the main
// thread while a SceneTree runs (their futures resume there).
#include "engine/core/future.h"
#include "engine/platform/json.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nadrel {

class CharSheet {
 public:
  static constexpr std::array<std::string_view, 11> LOOK_KEYS{
      "body", "head", "eyes", "legs", "feet", "torso", "hair", "hat", "weapon", "back", "wings"};
  static constexpr std::array<std::string_view, 4> DIRS{"north", "west", "south", "east"};
  static constexpr std::array<std::string_view, 9> LAYER_ORDER{"body", "head",  "eyes", "legs", "feet",
                                                               "torso", "wings", "hair", "hat"};
  // (file prefix, look key), first drawn first.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> SHEET_LAYERS{{
      {"wingsbg", "wings"}, {"weaponbg", "weapon"}, {"backbg", "back"}, {"body", "body"},
      {"head", "head"},     {"eyes", "eyes"},       {"legs", "legs"},   {"feet", "feet"},
      {"torso", "torso"},   {"wings", "wings"},     {"back", "back"},   {"hair", "hair"},
      {"hat", "hat"},       {"weapon", "weapon"},
  }};

  struct AttackAnim {
    std::string_view name;
    int block;
    int frames;
    double fps;
  };
  static constexpr std::array<AttackAnim, 4> ATTACK_ANIMS{{
      {"spellcast", 0, 7, 14.0}, {"thrust", 1, 8, 18.0}, {"slash", 2, 6, 15.0}, {"shoot", 3, 13, 26.0}}};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> WEAPON_ATTACK{{
      {"sword", "slash"},        {"greatsword", "slash"},   {"axe", "slash"},
      {"mace", "slash"},         {"staff", "thrust"},       {"staff_dark", "thrust"},
      {"scepter", "thrust"},     {"scepter_gold", "thrust"}, {"scepter_void", "thrust"},
      {"scepter_nadrel", "thrust"}, {"wand", "spellcast"},  {"bow", "shoot"},
      {"bow_recurve", "shoot"},  {"bow_great", "shoot"},    {"hatchet", "slash"},
      {"pickaxe", "slash"},      {"hoe", "thrust"},
  }};
  // Gathering node kind: the tool drawn while gathering.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> GATHER_TOOL{
      {{"tree", "hatchet"}, {"ore", "pickaxe"}, {"herb", "hoe"}}};

  static constexpr int CELL = 96;
  static constexpr double FEET_Y = 78.0;
  static constexpr int COLUMNS = 9;
  static constexpr int SHEET_W = CELL * COLUMNS;
  static constexpr int SHEET_H = CELL * 4;
  static constexpr double BLINK_S = 0.13;
  static constexpr double BREATH_AMP = 0.014;
  static constexpr double BREATH_RATE = 1.9;

  struct AttackSheet {
    std::shared_ptr<engine::Texture> tex;
    int n = 0;
    double fps = 0.0;
    int f = 64;
  };

  // "lpc_" and the eleven part values joined with "."; an absent, null or empty part is "-".
  static std::string look_key(const engine::Json& look);
  // A copy of the look (empty when not a dictionary) with every entry of the overlay but `gw`
  // written over it; a null entry removes that part.
  static engine::Json with_gear(const engine::Json& look, const engine::Json& eq);
  // In town a look that wears a weapon carries it on its back; otherwise the same look.
  static engine::Json town_look(const engine::Json& look, bool in_town);
  // The sheet row of a facing; south (2) for anything unknown.
  static int dir_row(std::string_view facing);
  // The weapon's attack animation; else "spellcast" for the kinds "spell" and "cast", else "slash".
  static std::string attack_anim_for(const engine::Json& look, std::string_view kind);
  // The animation row of ATTACK_ANIMS by name; nothing for an unknown name.
  static std::optional<AttackAnim> attack_anim(std::string_view name);
  // The part value the look wears under `key` as text; "" when absent, null or empty.
  static std::string part(const engine::Json& look, std::string_view key);

  // Part image URLs. The value is percent-encoded into its path segment, so that no value can
  // name another path.
  static std::string layer_url(std::string_view dir, std::string_view prefix, std::string_view value);
  static std::string attack_url(std::string_view prefix, std::string_view value);

  // A served picture reduced to native size (2/3 of each side): each target pixel copies the source
  // pixel under its centre, which exactly undoes a one-and-a-half-times nearest-neighbour enlargement.
  static engine::Image _native(const engine::Image& src);
  // The walking sheet of reduced layers: `rows[r]` holds the layers of direction r in drawing order.
  static engine::Image compose_sheet(const std::array<std::vector<std::shared_ptr<const engine::Image>>, 4>& rows);
  // An attack sheet of `anim` from its reduced layers (any may be null): the wings' back layer,
  // the weapon's back and front layers and the body layers in LAYER_ORDER. Gives the picture and F.
  static std::pair<engine::Image, int> compose_attack(const AttackAnim& anim,
                                                      std::shared_ptr<const engine::Image> wings_bg,
                                                      std::shared_ptr<const engine::Image> weapon_bg,
                                                      const std::vector<std::shared_ptr<const engine::Image>>& body,
                                                      std::shared_ptr<const engine::Image> weapon);

  // One part image, fetched, reduced and kept per URL (none when it failed).
  static engine::Future<std::shared_ptr<const engine::Image>> layer(std::string url);
  // The walking sheet of a look; never none (a look whose parts all fail is transparent).
  static engine::Future<std::shared_ptr<engine::Texture>> sheet(engine::Json look);
  // The attack sheet of one animation of ATTACK_ANIMS (an unknown name gives "slash").
  static engine::Future<AttackSheet> attack(engine::Json look, std::string anim);
  // Empties the walking-sheet cache (not the layers or the attack sheets).
  static void forget_all();
  // Builds started so far (for tests: a shared build counts once).
  static int builds_started();
};

}  // namespace nadrel
