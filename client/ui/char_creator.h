#pragma once
// CharCreator is the three-step wizard (Class, Appearance, Attributes) that makes a new hero when
// the server asks for one ("char_create"), with animated previews of the hero drawn from the
// character sheets, and answers the server's prompt with one JSON text describing the hero. The
// server checks it: its refusal lands on the error line, its acceptance frees the creator.
//
// The wizard's state and every rule that is not drawing (working looks per class, the layer rule,
// the pickers' arrows, the name check, points and gains, the answer, the fitting factor) live in
// CharCreatorState, which tests and the automation driver use without widgets. The automation
// driver sets `cls_i`, `hero_name` and `alloc` and calls `_show`, `_set_layer` and `_send`.
//
// Lifetime: made by the menu screen with setup(payload) on "char_create" and freed on
// "char_create_done" or the menu screen's reset. Its previews are rebuilt with each step and drop
// a sheet that arrives after a newer look or after they are gone. Main thread only.
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/color.h"
#include "engine/ui/control.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class BoxContainer;
class Label;
class Texture;
}  // namespace engine

namespace nadrel {

struct CreatorStat {
  std::string_view key;    // in a class's `base`
  std::string_view label;  // shown
  std::string_view gain;   // in `per_point` gains
};

class CharCreatorState {
 public:
  static constexpr std::array<std::string_view, 3> ATTRS{"str", "dex", "spi"};
  static constexpr std::array<CreatorStat, 6> SHOW{{{"hp", "HP", "max_hp"},
                                                    {"mp", "MP", "max_mp"},
                                                    {"atk", "ATK", "atk"},
                                                    {"def", "DEF", "defense"},
                                                    {"spd", "SPD", "spd"},
                                                    {"int", "INT", "intel"}}};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> LOOK_ROWS{
      {{"body", "Body"}, {"head", "Face"}, {"eyes", "Eyes"}, {"hair", "Hair"}}};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> CLASS_COL{
      {{"warrior", "#e0673a"}, {"mage", "#b98cf0"}, {"healer", "#6fcf8a"}, {"rogue", "#e8c547"}, {"archer", "#6fc3e0"}}};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> STAT_ICON{
      {{"str", "⚔"}, {"dex", "➶"}, {"spi", "✦"}}};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> STAT_TEXT{
      {{"str", "Physical damage"}, {"dex", "Attack speed"}, {"spi", "Mana for skills"}}};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> STAT_MAIN_TEXT{
      {{"str", "Damage and toughness"}, {"dex", "Damage and attack speed"}, {"spi", "Spell power and mana"}}};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> GAIN_LABEL{
      {{"atk", "ATK"}, {"spd", "SPD"}, {"max_mp", "MP"}, {"intel", "INT"}, {"max_hp", "HP"}}};
  static constexpr int FIRST_CLASS = 4;
  static constexpr int DEFAULT_NAME_MAX = 20;
  static constexpr int DEFAULT_POINTS = 10;
  static constexpr double DEFAULT_HASTE_PER_SPD = 0.005;
  static constexpr const char* NAME_ERROR = "Names use letters, numbers, spaces, ' _ and - only.";
  static constexpr const char* NO_CLASS_ERROR = "The server offered no class to choose from.";

  // Takes the payload: the working looks, the stat maxima and the first class. False (and the
  // error line set) when the payload offers no class.
  bool setup(const engine::Json& payload);

  engine::Json data = engine::Json::object();
  int step = 0;
  int cls_i = FIRST_CLASS;
  // Class key -> the player's working copy of that class's look.
  std::map<std::string, engine::Json> looks;
  std::string hero_name;
  std::map<std::string, int> alloc{{"str", 0}, {"dex", 0}, {"spi", 0}};
  std::map<std::string, double> stat_max;
  std::string error_line;

  // --- the payload, read with its defaults ---
  const engine::Json& classes() const;
  int class_count() const;
  // The chosen class (`cls_i` kept inside the list), or an empty object without classes.
  const engine::Json& cls() const;
  int chosen() const;
  std::string class_key(int i) const;
  engine::Json& look();  // the chosen class's working look
  int name_max() const;
  int points() const;
  double haste_per_spd() const;
  std::string label_of(std::string_view attr) const;
  static engine::Color class_color(std::string_view key);

  // --- appearance ---
  // The choices the payload offers for a layer (texts only).
  std::vector<std::string> choices(std::string_view layer) const;
  std::string layer_value(std::string_view layer) const;
  // The layer rule: the layer takes the value; a body of "male" or "female" carries a head of
  // "male" or "female" along.
  void _set_layer(std::string_view layer, const std::string& value);
  // The value an arrow (-1 or +1) moves a layer to: wraps at both ends; a value not on offer
  // moves to the first choice. "" when the layer offers nothing.
  std::string arrow_value(std::string_view layer, int dir) const;
  void arrow(std::string_view layer, int dir);
  // Every offered layer to a choice drawn by `pick(n)` (an index below n), in row order.
  void randomize(const std::function<std::size_t(std::size_t)>& pick);
  void class_default();

  // --- name, points, gains ---
  static bool name_ok(std::string_view name);
  static std::string trimmed(std::string_view s);
  int spent() const;
  int points_left() const;
  // What the points spent add to a gain key ("atk", "max_hp" ...).
  double gain(std::string_view gain_key) const;
  double haste_percent() const;
  // "+2 ATK +1 DEF" for one attribute of the chosen class.
  std::string per_point_text(std::string_view attr) const;
  // The hero as the server is told: {"class", "name", "look": {body, head, eyes, hair}, "alloc"}.
  engine::Json answer() const;

  // --- texts and the fitting ---
  // "—" for an empty value, else words split at underscores in title case.
  static std::string value_text(std::string_view value);
  static std::string title_words(std::string_view ids);
  // The scale of the whole layout for a creator of W x H whose layout wants w x h at scale 1.
  static double fit_factor(double W, double H, double w, double h, double ui_factor);
};

// CreatorPreview is the animated hero picture of every step: the composed sheet's cell for the
// facing and the walk frame, scaled in half steps and centred, over a soft shadow.
class CreatorPreview : public engine::Control {
 public:
  static constexpr double TURN_S = 2.6;
  static constexpr double WALK_FPS = 9.0;
  // Facing order of a turn: south, west, north, east (sheet rows 2, 1, 0, 3).
  static constexpr std::array<int, 4> TURN_ORDER{2, 1, 0, 3};

  explicit CreatorPreview(engine::Vec2 min_size = {104, 104});

  void set_look(const engine::Json& look);
  void turn(int d);
  // The walk frame at a time: columns 1 to 8 at nine frames a second while walking, else 0.
  static int column_at(double t_s, bool walking);
  // The drawing scale for a preview of this size: half steps, at least 0.5.
  static float scale_for(engine::Vec2 size);
  // Advances the self-turning at time t (the first call only sets the next turn).
  void advance(double t_s);

  bool walking = true;
  bool auto_turn = false;
  int dir = 2;
  int compositions = 0;
  std::shared_ptr<engine::Texture> sheet;

 protected:
  void _draw(engine::DrawList& list) override;

 private:
  engine::Task<void> _compose(engine::Json look, int seq);
  double _next_turn_s = 0.0;
  bool _drawn = false;
};

class CharCreator : public engine::Control, public CharCreatorState {
 public:
  static constexpr engine::Color BACKDROP{0.02f, 0.03f, 0.06f, 1.0f};
  static constexpr std::array<std::string_view, 3> STEP_NAMES{"Class", "Appearance", "Attributes"};

  CharCreator();
  ~CharCreator() override;

  // Takes the payload and builds the first step (or only the error line without classes).
  CharCreator* setup(const engine::Json& payload);
  // A message on the error line; the creator stays on its step.
  void error(const std::string& message);

  // Shows a step, rebuilt from the state.
  void _show(int step);
  // Sends the hero as it stands (no checks), and dims the buttons for the rest of its life.
  void _send();
  // "Begin your journey": the name check, the question about unspent points, then _send.
  void finish();
  // The randomize button's source of indices (a uniform draw by default).
  std::function<std::size_t(std::size_t)> random_pick;

  // --- for tests and the automation driver ---
  engine::Label* error_label() const { return _error; }
  engine::Control* layout() const { return _layout; }
  engine::BoxContainer* body() const { return _body; }
  const std::vector<engine::Weak<engine::Control>>& previews() const { return _previews; }
  float fit_scale() const { return _k; }
  bool sent() const { return _sent; }
  // Runs the fitting now (it runs by itself at the end of a frame that changed the size).
  void fit();

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  void _build();
  void _clear_step();
  CreatorPreview* _preview(engine::Control* parent, engine::Vec2 min, bool walk, bool turns, int dir = 2);
  void _class_step();
  void _look_step();
  void _attr_step();
  void _set_error(const std::string& text);
  void _queue_fit();

  engine::Control* _layout = nullptr;
  engine::BoxContainer* _strip = nullptr;
  engine::BoxContainer* _body = nullptr;
  engine::BoxContainer* _buttons = nullptr;
  engine::Label* _error = nullptr;
  std::vector<engine::Weak<engine::Control>> _previews;
  engine::Weak<CreatorPreview> _main_preview;
  float _k = 1.0f;
  bool _fit_queued = false;
  bool _sent = false;
  bool _ready = false;
};

}  // namespace nadrel
