#pragma once
// CharSheet turns a look (the part values a character wears) into pictures: the walking sheet
// (9 frames in 4 directions of 96-pixel cells, feet 78 pixels below a cell's top) and the attack
// sheets. It also owns the look vocabulary: the part keys, the directions, the drawing order and the
// weapon-to-attack table.
//
// The parts' images come from the server at one and a half times their native size through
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
#include "engine/render/material.h"
#include "engine/render/shader.h"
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

  // Aura names and their flame colour (8-bit RGB).
  struct AuraColour {
    std::string_view name;
    int r, g, b;
  };
  static constexpr std::array<AuraColour, 6> AURA_COLS{{{"holy", 0xff, 0xe2, 0x8a},
                                                        {"inferno", 0xff, 0x5a, 0x1f},
                                                        {"frost", 0x6f, 0xd0, 0xff},
                                                        {"void", 0xa3, 0x5c, 0xff},
                                                        {"verdant", 0x43, 0xe0, 0x7a},
                                                        {"nadrel", 0x5e, 0x17, 0xc9}}};
  static constexpr std::array<AuraColour, 5> PORTRAIT_GLOW_TIER{{{"common", 220, 220, 230},
                                                                 {"uncommon", 90, 220, 100},
                                                                 {"legendary", 255, 193, 7},
                                                                 {"epic", 192, 132, 252},
                                                                 {"mythic", 255, 106, 61}}};
  // Gear glow slot: the parts that glow with it.
  struct GlowSlot {
    std::string_view slot;
    std::array<std::string_view, 2> parts;
  };
  static constexpr std::array<GlowSlot, 3> PORTRAIT_GLOW_PARTS{
      {{"w", {"weapon", "back"}}, {"a", {"torso", ""}}, {"h", {"hat", ""}}}};

  struct SheetEntry {
    std::shared_ptr<const engine::Image> image;
    std::shared_ptr<engine::Texture> tex;
  };
  // One halo to draw under a portrait: the piece whose outline glows and how.
  struct Halo {
    engine::Image piece;
    engine::Color colour;
    int radius = 3;
    double strength = 2.0;
  };

  struct AttackSheet {
    std::shared_ptr<engine::Texture> tex;
    int n = 0;
    double fps = 0.0;
    int f = 64;
    // The composed picture, kept for the weapon flames' emission points.
    std::shared_ptr<const engine::Image> image;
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
  // The tool drawn while gathering a node of `kind`; the pickaxe for any other kind.
  static std::string gather_tool(std::string_view kind);
  // The part value the look wears under `key` as text; "" when absent, null or empty.
  static std::string part(const engine::Json& look, std::string_view key);

  // The URLs of the parts' images. The value is percent-encoded into its path segment, so that no
  // value can name another path.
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
  // The walking sheet's picture and texture (shared per look key like sheet()).
  static engine::Future<SheetEntry> sheet_entry(engine::Json look);
  // `region` of the look's walking sheet over its gear-glow or aura halos; none without a sheet.
  // NADREL_FAKE_GW, when set, is parsed as JSON and used in place of the look's gear glow.
  static engine::Future<std::shared_ptr<engine::Texture>> portrait(engine::Json look, engine::Rect2i region);
  // The halos a portrait of `look` would draw, as (slot or "aura", radius, strength, colour); for
  // tests and callers that only need to know.
  struct HaloPlan {
    std::string what;  // "w", "a", "h", "w_rim" (the white level-10 rim) or "aura"
    int radius;
    double strength;
    engine::Color colour;
  };
  static std::vector<HaloPlan> halo_plan(const engine::Json& gw, std::string_view aura);
  // Draws a halo of `piece` into `out`: the piece's alpha blurred twice by a box of 2 radius + 1
  // along rows then columns, scaled by strength times 2.4, in `colour`.
  static void _halo(const engine::Image& piece, engine::Image& out, engine::Color colour, int radius, double strength);
  // The running mean of width 2 radius + 1 over `v` (edges repeated), in place.
  static void _box(std::vector<float>& v, int radius);
  // The eyes-closed standing frames (96 by 384), built from the raw served images; none when the
  // look has no eyes.
  static engine::Future<std::shared_ptr<engine::Texture>> blink(engine::Json look);
  // The blink picture at served size (144 by 576) from the raw images of each direction row, in
  // SHEET_LAYERS order without the eyes (any may be null), the raw eyes and head images per row.
  struct BlinkRow {
    std::vector<std::pair<std::string_view, std::shared_ptr<const engine::Image>>> layers;  // (look key, image)
    std::shared_ptr<const engine::Image> eyes;
    std::shared_ptr<const engine::Image> head;
  };
  static engine::Image compose_blink(const std::array<BlinkRow, 4>& rows);
  // Bounding boxes [x0, y0, x1, y1] of the touching groups of drawn pixels in the top-left 96
  // square, merged while two lie within 3 pixels on both axes.
  static std::vector<std::array<int, 4>> _eye_boxes(const engine::Image& eyes);
  // The most frequent opaque light colour of the face area of a raw head image; none when none.
  static std::optional<std::array<uint8_t, 4>> _skin_tone(const engine::Image& head);
  // The character body shader: pixel art drawn on a grid of twice its resolution whose diagonals
  // are smoothed by the EPX rule, mixed bilinearly with premultiplied alpha and multiplied by the
  // tint; `flash_k` (0 to 1) mixes the tint toward (3, 3, 3, 1), brighter than vertex colours go.
  static const char* const SMOOTH_SHADER;
  // The one shared body material (flash 0), made on first use.
  static const std::shared_ptr<engine::Material>& smooth_material();
  // The shader itself, for materials of one body that flashes.
  static const std::shared_ptr<engine::Shader>& smooth_shader();
  // Empties the walking-sheet and portrait caches (not the layers or the attack sheets).
  static void forget_all();
  // Builds started so far (for tests: a shared build counts once).
  static int builds_started();
};

}  // namespace nadrel
