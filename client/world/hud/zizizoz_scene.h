#pragma once
// ZizizozScene is the voiced story scene the server stages with "zizizoz_scene": the screen goes
// black, the villain condenses out of a violet murk, speaks its lines in a box with a typewriter
// and recorded voice, and then strikes the hero down with lightning ("smite"), is destroyed
// ("death") or vanishes (anything else). However it ends it answers the server's prompt with
// "ok", once; a scene the shell replaces by a newer one sends nothing.
//
// It is a drawing layer of its own above the whole interface (layer 40; windows lie on 20, toasts
// on 30), with a root that takes every mouse event: a press anywhere advances, the skip button
// ends it. The shell gives it the keys nothing else took (`key`): Enter, Space and E advance,
// Escape ends it.
//
// A voiced line moves on by itself VOICE_GAP after its own voice finished, and only once its text
// is fully typed; a line whose voice does not play (no world screen, voice volume 0, a line the
// manifest lacks, a failed download) waits for input. The scene learns this from the voice
// player's per-request answer, so a late download or an earlier line's audio never moves it on.
//
// Lifetime: made by the main shell as its child, `setup` called once; it frees itself 0.35 s
// after it ended. Main thread only.
#include "engine/core/rng.h"
#include "engine/core/tween.h"
#include "engine/platform/input.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_layer.h"
#include "engine/render/color.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class CanvasItem;
class Control;
class Label;
class Material;
class PanelContainer;
class UiRoot;
}  // namespace engine

namespace nadrel {

class CharEnt;
class Voice;
enum class VoiceState;

class ZizizozScene : public engine::CanvasLayer {
 public:
  static constexpr int LAYER = 40;
  static constexpr double TYPE_CPS = 42.0;
  static constexpr double VOICE_GAP = 1.1;
  static constexpr float EX_SCALE = 6.6f;
  static constexpr float HERO_SCALE = 3.6f;
  static constexpr engine::Color VIOLET = engine::Color::from_rgba8(0x8a, 0x3c, 0xff);
  static constexpr const char* SPEAKER = "Zizizoz";
  static constexpr const char* AURA = "nadrel";
  static constexpr const char* SKIP_TEXT = "Skip  ▸▸";
  static constexpr const char* HINT_TEXT = "▸ click to continue";
  static constexpr const char* ANSWER = "ok";

  enum class Ending { smite, death, vanish };
  static Ending ending_of(const engine::Json& payload);

  // A bolt: the main stroke first, then two branches.
  using Bolt = std::array<std::vector<engine::Vec2>, 3>;
  struct Mote {
    engine::Vec2 p, v;
    double life = 0, span = 1;
  };

  ZizizozScene();
  ~ZizizozScene() override;

  // Builds the scene from the payload (anything but a dictionary counts as an empty one) and
  // starts its opening.
  void setup(const engine::Json& payload);
  // Frees the scene at once without answering (a newer scene takes its place).
  void drop();
  // The keys the interface left: Enter, keypad Enter, Space and E advance, Escape ends the scene.
  engine::Consumed key(const engine::InputEvent& e);
  // A press or a confirming key: completes the line being typed, else moves to the next line.
  void advance();
  // Ends the scene now: stops the voice, answers "ok", fades out and frees itself. Once only.
  void finish();
  // The screen size the scene lays itself out for (it follows its parent control's size by itself).
  void set_screen(engine::Vec2 size);

  // --- what the scene shows now (for tests and tools) ---
  int line() const { return _index; }
  bool typing() const { return _typing; }
  bool awaiting() const { return _awaiting; }
  bool ended() const { return _ended; }
  bool outro_started() const { return _outro_on; }
  // The scene clock's time of the armed automatic advance, −1 for none.
  double auto_at() const { return _auto_at; }
  double clock() const { return _clock; }
  // The voice request of the current line (0 when it has none).
  std::uint64_t voice_ticket() const { return _ticket; }
  double shake() const { return _shake; }
  double bolt_brightness() const { return _bolt_b; }
  const Bolt& bolt() const { return _bolt; }
  const std::vector<Mote>& motes() const { return _motes; }
  int laughs() const { return _laughs; }
  float murk() const { return _murk_a; }
  float murk_flash() const { return _murk_flash; }
  engine::Vec2 stage_origin() const { return _origin; }
  float stage_scale() const { return _k; }
  const std::string& speaker() const { return _name; }
  const std::string& aura() const { return _aura; }
  std::string shown_text() const;
  bool hint_shown() const;
  CharEnt* villain() const { return _villain; }
  CharEnt* hero() const { return _hero; }
  engine::PanelContainer* box() const { return _box; }
  engine::Label* speaker_label() const { return _speaker; }
  engine::Label* text_label() const { return _text; }
  engine::Button* skip_button() const { return _skip; }
  engine::UiRoot* root() const { return _root; }
  // Seeds shake, bolts and motes.
  engine::Rng rng;

 protected:
  void _process(double delta_s) override;

 private:
  void _layout();
  void _play();
  void _next();
  void _say(const std::string& text, const std::string& vo);
  void _on_voice(std::uint64_t ticket, VoiceState state);
  void _laugh();
  void _cast();
  void _outro();
  void _smite();
  void _death();
  void _vanish();
  void _caption();
  void _new_bolt();
  void _set_murk(float a, float flash);
  void _set_box_alpha(float a);
  void _sound(const char* what, const std::string& arg = {});
  Voice* _voice() const;

  engine::Json _payload = engine::Json::object();
  engine::Json _lines = engine::Json::array();
  std::string _name = SPEAKER;
  std::string _aura = AURA;
  Ending _ending = Ending::vanish;
  int _index = -1;
  bool _typing = false;
  double _shown_chars = 0;
  std::string _full;
  bool _awaiting = false;
  bool _ended = false;
  bool _outro_on = false;
  double _auto_at = -1;
  double _clock = 0;
  double _shake = 0;
  double _bolt_b = 0;
  Bolt _bolt;
  std::vector<Mote> _motes;
  int _laughs = 0;
  float _murk_a = 0, _murk_flash = 0;
  // The voice request of the current line and the line it belongs to.
  std::uint64_t _ticket = 0;
  int _ticket_line = -2;
  bool _voice_hooked = false;

  engine::Vec2 _screen;
  engine::Vec2 _origin;
  float _k = 1;
  engine::UiRoot* _root = nullptr;
  engine::Control* _catch = nullptr;
  engine::Control* _murk_rect = nullptr;
  engine::CanvasItem* _stage = nullptr;
  engine::CanvasItem* _motes_node = nullptr;
  engine::CanvasItem* _bolt_node = nullptr;
  CharEnt* _villain = nullptr;
  CharEnt* _hero = nullptr;
  engine::PanelContainer* _box = nullptr;
  engine::Label* _speaker = nullptr;
  engine::Label* _text = nullptr;
  engine::Label* _hint = nullptr;
  engine::Button* _skip = nullptr;
  std::shared_ptr<engine::Material> _murk_mat;
  std::shared_ptr<engine::Tween> _timeline, _laugh_tw, _out_tw;
};

}  // namespace nadrel
