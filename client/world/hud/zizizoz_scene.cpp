/*
 * Plays a full-screen story scene as one main tween timeline at a time plus a per-frame update.
 * setup creates the characters and starts the opening, whose last step calls _next; from then on
 * _process types each line, and a press, a key or a timer armed by the voice's end moves on. Past
 * the last line _next hands over to one of three outros, and each of those ends in finish, which
 * answers the server and fades the scene out. Timelines and laughs push _shake and _bolt_b up, and
 * _process lets them decay. Once _ended is set, _next, advance and _on_voice do nothing.
 */
#include "client/world/hud/zizizoz_scene.h"

#include "client/game.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/hud/shader_rect.h"
#include "client/world/hud/world_hud.h"
#include "client/world/sound/sfx.h"
#include "client/world/sound/voice.h"
#include "client/world/world_screen.h"

#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Vec2;

namespace {

constexpr double PI = 3.14159265358979323846;

// The murk: two drifting fields of value noise multiplied under a halo round the focus, black
// where uA is 0, with a white-violet flash added on top. Opaque: the world never shows through.
const char* MURK_CODE = R"(
uniform float uA;
uniform float uFlash;
uniform vec2 uFocus;
uniform float time;
float h21(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(h21(i), h21(i + vec2(1.0, 0.0)), u.x), mix(h21(i + vec2(0.0, 1.0)), h21(i + vec2(1.0, 1.0)), u.x), u.y);
}
float fbm(vec2 p) {
  return 0.55 * vnoise(p) + 0.3 * vnoise(p * 2.1 + 3.7) + 0.15 * vnoise(p * 4.3 + 9.1);
}
vec4 shade(vec2 uv, vec4 color) {
  float t = 0.05 * time;
  float a = fbm(uv * vec2(3.0, 2.2) + vec2(t, -1.6 * t));
  float b = fbm(uv * vec2(5.5, 4.0) + vec2(-1.7 * t, -0.6 * t));
  vec2 d = (uv - uFocus) * vec2(1.6, 1.0);
  float halo = smoothstep(0.75, 0.0, length(d));
  vec3 c = (vec3(0.32, 0.08, 0.62) * pow(a * b, 1.6) * 2.4 * halo + vec3(0.09, 0.01, 0.16) * halo * halo) * uA;
  c += vec3(0.85, 0.75, 1.0) * uFlash;
  return vec4(c, color.a);
}
)";

// The shader is created on the first call and shared by later scenes; the changing values live in
// the material each scene makes for itself.
const std::shared_ptr<engine::Shader>& murk_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(MURK_CODE);
  return s;
}

// The control under everything that takes every mouse event: a left press or a touch advances.
class Catcher : public engine::Control {
 public:
  explicit Catcher(ZizizozScene* scene) : engine::Control("Catch"), _scene(scene) {
    set_mouse_filter(engine::MouseFilter::stop);
  }

 protected:
  void _gui_input(const engine::InputEvent& e) override {
    // Only the press counts, so one click gives one advance; the release, other buttons and motion
    // fall through to accept_event and are swallowed without effect.
    const bool press = (e.type == engine::InputEventType::mouse_button && e.pressed && e.button == engine::MOUSE_LEFT) ||
                       (e.type == engine::InputEventType::touch && e.pressed);
    if (press) _scene->advance();
    accept_event();
  }

 private:
  // Not owned. The catcher sits in the tree under the scene's own root.
  ZizizozScene* _scene;
};

// A node that draws through a function, redrawn each frame.
class Drawn : public engine::CanvasItem {
 public:
  Drawn(std::string name, std::function<void(engine::DrawList&)> draw)
      : engine::CanvasItem(std::move(name)), _fn(std::move(draw)) {}

 protected:
  void _draw(engine::DrawList& list) override { _fn(list); }

 private:
  std::function<void(engine::DrawList&)> _fn;
};

// Callers pass products of opacity and a changing brightness, so the clamp keeps the result a
// valid alpha.
Color alpha(Color c, double a) { return c.with_alpha(float(std::clamp(a, 0.0, 1.0))); }

// The line from a to b in `segments` pieces, inner points moved by up to ±jx, ±jy.
std::vector<Vec2> jagged(engine::Rng& rng, Vec2 a, Vec2 b, int segments) {
  std::vector<Vec2> pts;
  pts.reserve(std::size_t(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    // segments must be at least 1, since it is the divisor; 12 segments give 13 points.
    const float f = float(i) / float(segments);
    Vec2 p = a + (b - a) * f;
    // The two ends stay exact, so a bolt still begins at the villain and reaches its target
    // however the middle is bent.
    if (i > 0 && i < segments) p = p + Vec2{rng.range(-22.0f, 22.0f), rng.range(-8.0f, 8.0f)};
    pts.push_back(p);
  }
  return pts;
}

}  // namespace

// A payload that is no object, a missing kind and an unknown kind all end as vanish, the one
// ending that needs no hero and no further data.
ZizizozScene::Ending ZizizozScene::ending_of(const Json& payload) {
  const std::string kind = payload.is_object() ? engine::jstr(payload, "kind") : std::string();
  if (kind == "smite") return Ending::smite;
  if (kind == "death") return Ending::death;
  return Ending::vanish;
}

ZizizozScene::ZizizozScene() : engine::CanvasLayer(LAYER, "ZizizozScene") {
  set_process(true);
  rng.randomize();
  _root = make_child<engine::UiRoot>("SceneRoot");
  _root->set_theme(Style::theme());
  // The catcher is the root's first child, so it lies under the rest. The murk and the box ignore
  // the mouse, which lets presses on them reach it, while the skip button keeps its own clicks.
  _catch = _root->make_child<Catcher>(this);
  _catch->set_full_rect();

  auto* murk = _root->make_child<ShaderRect>("Murk");
  murk->set_mouse_filter(engine::MouseFilter::ignore);
  murk->set_full_rect();
  _murk_mat = engine::Material::create(murk_shader());
  _murk_mat->set_param("uA", 0.0f);
  _murk_mat->set_param("uFlash", 0.0f);
  // The focus is in the rectangle's 0 to 1 coordinates, so it needs no change when the screen size
  // does.
  _murk_mat->set_param("uFocus", Vec2{0.5f, 0.36f});
  murk->set_material(_murk_mat);
  _murk_rect = murk;

  _stage = _root->make_child<engine::CanvasItem>("Stage");
  _motes_node = _stage->make_child<Drawn>("Motes", [this](engine::DrawList& list) {
    const Color core = Color::hex("#e2b8ff");
    for (const Mote& m : _motes) {
      // A life of zero or less means the mote is still waiting to appear; see _death, which starts
      // them at negative lives to stagger them.
      if (m.life <= 0) continue;
      // Half a sine wave over the lifetime: with a span of 2 s the mote is dark at 0, brightest at
      // 1 s and dark again at 2 s, so it neither pops in nor out.
      const double o = std::sin(PI * m.life / m.span);
      list.add_circle(m.p, 8, alpha(VIOLET, 0.35 * o));
      list.add_circle(m.p, 3, alpha(core, o));
    }
  });
  _motes_node->set_material(engine::Material::create(nullptr, engine::BlendMode::add));
  // The characters join the stage later, in setup, so z indices rather than child order place the
  // motes and, one step higher, the bolt.
  _motes_node->set_z_index(2);
  _bolt_node = _stage->make_child<Drawn>("Bolt", [this](engine::DrawList& list) {
    const double b = _bolt_b;
    if (b <= 0.01) return;
    const Color pale = Color::hex("#d9b3ff");
    for (std::size_t i = 0; i < _bolt.size(); ++i) {
      const auto& pts = _bolt[i];
      if (pts.size() < 2) continue;
      // Index 0 is the main stroke; branches are drawn at 0.55 of its width, so the 16 wide glow
      // becomes 8.8.
      const float w = i == 0 ? 1.0f : 0.55f;
      const struct {
        float width;
        Color col;
      } strokes[] = {{16, alpha(VIOLET, 0.55 * b)}, {6, alpha(pale, 0.9 * b)}, {2.2f, alpha(Color::white(), b)}};
      // Three strokes run over the same points from wide and violet to thin and white. Additive
      // blending sums them into a hot core with a coloured glow.
      for (const auto& s : strokes) {
        const std::vector<Color> cols(pts.size(), s.col);
        list.add_polyline(pts, cols, s.width * w, engine::Antialias::on);
      }
    }
    // The impact glow on the hero shrinks as well as fades, because both radius and alpha follow
    // the brightness: at 0.5 the outer circle has radius 35.
    if (_hero) {
      const Vec2 chest = _hero->position() + Vec2{0, -30 * HERO_SCALE};
      list.add_circle(chest, float(70 * b), alpha(VIOLET, 0.35 * b));
      list.add_circle(chest, float(26 * b), alpha(Color::white(), 0.8 * b));
    }
  });
  _bolt_node->set_material(engine::Material::create(nullptr, engine::BlendMode::add));
  _bolt_node->set_z_index(3);

  _box = _root->make_child<engine::PanelContainer>("Box");
  _box->set_mouse_filter(engine::MouseFilter::ignore);
  engine::FrameBox frame = Style::box(Color{0.03f, 0.01f, 0.06f, 0.88f}, alpha(VIOLET, 0.75), 10, 1, 18);
  frame.style.shadow = alpha(VIOLET, 0.35);
  frame.style.shadow_size_px = 18;
  _box->set_frame_override("panel", frame);
  auto* column = _box->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Column");
  column->set_separation(8);
  column->set_mouse_filter(engine::MouseFilter::ignore);
  _speaker = column->make_child<engine::Label>("", "Speaker");
  _speaker->set_font(Style::display(20, 700));
  _speaker->set_font_size(20);
  _speaker->set_color(Color::hex("#d6a8ff"));
  _speaker->set_shadow(alpha(VIOLET, 0.8), {0, 0}, 10);
  _text = column->make_child<engine::Label>("", "Text");
  _text->set_font(Style::ui_font());
  _text->set_font_size(19);
  _text->set_color(Color::hex("#efe6ff"));
  _text->set_wrap(engine::TextWrap::word);
  _text->set_custom_minimum_size({0, 58});
  _hint = column->make_child<engine::Label>(HINT_TEXT, "Hint");
  _hint->set_font_size(12);
  _hint->set_color(Color{1, 1, 1, 0.45f});
  _hint->set_align(engine::TextAlign::right);
  _hint->hide();
  // The box starts invisible and is faded in by the opening only after the villain has appeared.
  _set_box_alpha(0);

  auto skip = Style::button(SKIP_TEXT, [this] { finish(); });
  _skip = skip.get();
  _root->add_child(std::move(skip));
  _skip->set_modulate(Color{1, 1, 1, 0.75f});
}

ZizizozScene::~ZizizozScene() = default;

// Looks the voice player up afresh on each call and gives null when there is no interface, no
// world screen or no HUD, so callers must check the result.
Voice* ZizizozScene::_voice() const {
  UI* ui = UI::inst();
  auto* w = ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
  return w && w->hud ? w->hud->voice : nullptr;
}

// Without a world screen or its sound player the scene runs on silently, and a name not listed
// here plays nothing. arg matters only to teleport, as its direction.
void ZizizozScene::_sound(const char* what, const std::string& arg) {
  UI* ui = UI::inst();
  auto* w = ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
  Sfx* sfx = w ? w->sfx : nullptr;
  if (!sfx) return;
  const std::string_view s = what;
  if (s == "teleport") {
    sfx->teleport(arg);
  } else if (s == "zap") {
    sfx->zap(std::nullopt);
  } else if (s == "boom") {
    sfx->boom(std::nullopt, true);
  }
}

// Must run once, because it adds new characters on each call. Wrongly typed fields are replaced by
// empty ones, and an empty name or aura by the default, so the later steps can rely on _lines
// being an array.
void ZizizozScene::setup(const Json& payload) {
  _payload = payload.is_object() ? payload : Json::object();
  _ending = ending_of(_payload);
  const Json* lines = engine::jfind(_payload, "lines");
  _lines = lines && lines->is_array() ? *lines : Json::array();
  _name = engine::jstr(_payload, "name");
  if (_name.empty()) _name = SPEAKER;
  _aura = engine::jstr(_payload, "aura");
  if (_aura.empty()) _aura = AURA;
  _speaker->set_text(engine::to_upper_utf8(_name));

  _villain = _stage->make_child<CharEnt>();
  _villain->kind = "npc";
  _villain->sun_shadow = false;
  _villain->facing = "south";
  _villain->set_scale({EX_SCALE, EX_SCALE});
  // Both characters start fully transparent; the opening fades them in.
  _villain->set_modulate(Color{1, 1, 1, 0});
  const Json* look = engine::jfind(_payload, "look");
  _villain->set_look(look && look->is_object() ? *look : Json::object());
  _villain->set_aura(_aura);
  const Json* hero = engine::jfind(_payload, "hero");
  // _hero stays null for the other endings and for a smite without hero data, so every later use
  // has to check it.
  if (_ending == Ending::smite && hero && hero->is_object()) {
    _hero = _stage->make_child<CharEnt>();
    _hero->kind = "npc";
    _hero->sun_shadow = false;
    _hero->facing = "north";
    _hero->set_scale({HERO_SCALE, HERO_SCALE});
    _hero->set_modulate(Color{1, 1, 1, 0});
    _hero->set_look(*hero);
  }
  // Positions need a known screen size. If none was set yet, _layout returns at once and _process
  // lays the scene out when it finds the parent control's size.
  _layout();
  _play();
}

void ZizizozScene::set_screen(Vec2 size) {
  if (size.x == _screen.x && size.y == _screen.y) return;
  _screen = size;
  _layout();
}

void ZizizozScene::_layout() {
  const float w = _screen.x, h = _screen.y;
  if (w <= 0) return;
  _root->set_viewport_size(_screen);
  // The box is at most 760 wide and keeps 24 at each side on narrow screens: width 1280 gives 760
  // at x 260, width 600 gives 552 at x 24.
  const float bw = std::min(760.0f, w - 48);
  _box->set_custom_minimum_size({bw, 0});
  _box->set_position({(w - bw) / 2, h - 190});
  _box->set_size({bw, 0});
  _skip->set_position({w - 120, 16});
  // The stage is designed for a height of 800, where the scale is 1. A height of 400 would give
  // 0.5 and is held at 0.6; 1200 would give 1.5 and is held at 1.4.
  _k = std::clamp(h / 800.0f, 0.6f, 1.4f);
  _origin = {w / 2, 0};
  _stage->set_scale({_k, _k});
  _stage->set_position(_origin);
  // Stage children are scaled by _k, so dividing by it turns a screen height into a stage
  // position: the villain stands at half the screen height whatever the scale. The hero's line
  // below does the same for a point 205 above the bottom edge.
  if (_villain) _villain->set_position({0, 0.5f * h / _k});
  if (_hero) _hero->set_position({-10, (h - 205) / _k});
  _murk_mat->set_param("uFocus", Vec2{0.5f, 0.36f});
}

// Sets both values together and remembers them, so a tween that changes one can pass the other's
// current value back in unchanged.
void ZizizozScene::_set_murk(float a, float flash) {
  _murk_a = a;
  _murk_flash = flash;
  _murk_mat->set_param("uA", a);
  _murk_mat->set_param("uFlash", flash);
}

void ZizizozScene::_set_box_alpha(float a) { _box->set_modulate(Color{1, 1, 1, a}); }

// The opening: darkness, the hero fading in, the villain condensing in the rising murk, the box.
void ZizizozScene::_play() {
  _timeline = engine::create_tween(this);
  auto& tw = *_timeline;
  tw.tween_interval(0.5);
  if (_hero) {
    CharEnt* hero = _hero;
    tw.tween_method<float>([hero](float a) { hero->set_modulate(Color{1, 1, 1, a}); }, 0.0f, 1.0f, 0.6);
  }
  tw.tween_callback([this] {
    _sound("teleport", "in");
    _villain->condense();
    _shake = 0.5;
  });
  // The villain's fade and the murk's rise run alongside the callback above. The longest of them,
  // 1.6 s, sets when the following interval starts.
  tw.parallel().tween_method<float>([this](float a) { _villain->set_modulate(Color{1, 1, 1, a}); }, 0.0f, 1.0f, 0.9);
  tw.parallel().tween_method<float>([this](float a) { _set_murk(a, _murk_flash); }, 0.0f, 1.0f, 1.6);
  tw.tween_interval(0.5);
  tw.tween_method<float>([this](float a) { _set_box_alpha(a); }, 0.0f, 1.0f, 0.35);
  // The first line starts only here. Until then _awaiting is false, so early presses do nothing
  // and cannot skip into the lines.
  tw.tween_callback([this] { _next(); });
}

void ZizizozScene::_next() {
  if (_ended) return;
  ++_index;
  if (_index >= int(_lines.size())) {
    _awaiting = false;
    _hint->hide();
    _outro();
    return;
  }
  const Json& l = _lines[std::size_t(_index)];
  const std::string s = l.is_object() ? engine::jstr(l, "s") : std::string();
  _say(s, l.is_object() ? engine::jstr(l, "vo") : std::string());
  // A line beginning with "Ha" gets the laugh; otherwise every second line, at index 1, 3 and so
  // on, gets a casting gesture.
  if (s.starts_with("Ha")) {
    _laugh();
  } else if (_index % 2 == 1) {
    _cast();
  }
}

void ZizizozScene::_say(const std::string& text, const std::string& vo) {
  _full = text;
  _shown_chars = 0;
  _text->set_text("");
  _typing = true;
  _awaiting = true;
  _hint->hide();
  // Clears the timer and ticket of the previous line before anything else, so an unvoiced line
  // cannot inherit an automatic advance and waits for input.
  _auto_at = -1;
  _ticket = 0;
  _ticket_line = _index;
  Voice* voice = _voice();
  if (!voice || vo.empty()) return;
  // The signal is connected once for the scene's life; a second connection would run _on_voice
  // twice per answer.
  if (!_voice_hooked) {
    _voice_hooked = true;
    voice->line_state.connect(this, [this](std::uint64_t t, VoiceState s) { _on_voice(t, s); });
  }
  _ticket = voice->play(_name, vo);
}

// The voice player's answer for a request: the current line's own voice ending arms the advance.
void ZizizozScene::_on_voice(std::uint64_t ticket, VoiceState state) {
  // The ticket rejects answers for earlier lines. The line check covers the step past the last
  // line, where _index grows but _say does not run: the old ticket is still stored, and without
  // the check its voice ending would arm an advance during the outro.
  if (ticket == 0 || ticket != _ticket || _ticket_line != _index || _ended) return;
  if (state == VoiceState::finished) _auto_at = _clock + VOICE_GAP;
  // not_played: the line waits for input.
}

void ZizizozScene::_cast() {
  if (_villain) _villain->attack("spell");
}

void ZizizozScene::_laugh() {
  ++_laughs;
  // Taking the larger value keeps a laugh from weakening a stronger shake already under way.
  _shake = std::max(_shake, 0.9);
  if (!_villain) return;
  // Two laugh tweens would both write the villain's scale, so the running one is stopped first.
  if (_laugh_tw) _laugh_tw->kill();
  _laugh_tw = engine::create_tween(this);
  CharEnt* v = _villain;
  // Four swings of 0.22 s, 0.88 s in all. Each widens the body by 3 percent while flattening it by
  // 3 percent, 6.6 to about 6.8 by 6.4, and ends at the normal scale.
  for (int i = 0; i < 4; ++i) {
    _laugh_tw->tween_method<float>([v](float f) { v->set_scale({EX_SCALE * (1 + 0.03f * f), EX_SCALE * (1 - 0.03f * f)}); },
                                   0.0f, 1.0f, 0.11);
    _laugh_tw->tween_method<float>([v](float f) { v->set_scale({EX_SCALE * (1 + 0.03f * f), EX_SCALE * (1 - 0.03f * f)}); },
                                   1.0f, 0.0f, 0.11);
  }
}

void ZizizozScene::advance() {
  if (_ended || !_awaiting) return;
  // The first press only completes the text. The voice plays on, and a timer it has armed stays
  // armed; a second press moves to the next line.
  if (_typing) {
    _shown_chars = double(engine::utf8_length(_full));
    _text->set_text(_full);
    _typing = false;
    _hint->show();
    return;
  }
  _next();
}

engine::Consumed ZizizozScene::key(const engine::InputEvent& e) {
  // Repeats are refused so that holding Space does not race through the lines. An accepted key is
  // consumed even when advance has nothing to do.
  if (e.type != engine::InputEventType::key || !e.pressed || e.repeat) return engine::Consumed::no;
  switch (e.logical) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
    case SDLK_e:
      advance();
      return engine::Consumed::yes;
    case SDLK_ESCAPE:
      finish();
      return engine::Consumed::yes;
    default:
      return engine::Consumed::no;
  }
}

void ZizizozScene::_outro() {
  // _next can come here again after the outro began, when a press or a finished voice follows the
  // closing caption. This guard keeps the ending from starting over.
  if (_outro_on) return;
  _outro_on = true;
  if (_timeline) _timeline->kill();
  switch (_ending) {
    case Ending::smite:
      _smite();
      break;
    case Ending::death:
      _death();
      break;
    case Ending::vanish:
      _vanish();
      break;
  }
}

void ZizizozScene::_smite() {
  _timeline = engine::create_tween(this);
  auto& tw = *_timeline;
  // The fade starts from the box's present opacity to avoid a jump.
  const float box_a = _box->modulate().a;
  tw.tween_method<float>([this](float a) { _set_box_alpha(a); }, box_a, 0.0f, 0.3);
  tw.tween_callback([this] {
    _cast();
    _shake = 0.4;
  });
  tw.tween_interval(0.42);
  tw.tween_callback([this] {
    _sound("zap");
    _sound("boom");
    _new_bolt();
    // Brightness is set once and falls by 1.6 a second, so the bolt lasts about 0.6 s. The two
    // later _new_bolt calls change only its shape, which makes it flicker while it dims.
    _bolt_b = 1;
    _shake = 1.4;
    if (_hero) _hero->flash = 1;
  });
  tw.tween_method<float>([this](float f) { _set_murk(_murk_a, f); }, 0.0f, 1.0f, 0.08);
  tw.tween_callback([this] { _new_bolt(); });
  tw.tween_method<float>([this](float f) { _set_murk(_murk_a, f); }, 1.0f, 0.25f, 0.25);
  tw.tween_callback([this] {
    _new_bolt();
    if (_hero) {
      _hero->down = true;
      _hero->flash = 1;
    }
  });
  tw.tween_method<float>([this](float f) { _set_murk(_murk_a, f); }, 0.25f, 0.0f, 0.6);
  tw.tween_interval(1.0);
  tw.tween_callback([this] {
    _laugh();
    _sound("teleport", "out");
    _villain->ghost(true);
  });
  tw.tween_interval(0.6);
  // With a hero the fade takes the hero away, the villain having been given ghost(true) just
  // before; without one the villain itself is faded.
  CharEnt* fading = _hero ? _hero : _villain;
  tw.tween_method<float>([fading](float a) { fading->set_modulate(Color{1, 1, 1, a}); }, 1.0f, 0.0f, 1.4);
  tw.parallel().tween_method<float>([this](float a) { _set_murk(a, _murk_flash); }, 1.0f, 0.0f, 1.4);
  const Json* after = engine::jfind(_payload, "after");
  if (after && after->is_object()) {
    tw.tween_interval(0.6);
    tw.tween_callback([this] { _caption(); });
    // The caption stays for a fixed time from its start, whether or not it is fully typed or
    // voiced.
    tw.tween_interval(3.4);
    tw.tween_method<float>([this](float a) { _set_box_alpha(a); }, 1.0f, 0.0f, 1.0);
  }
  tw.tween_interval(0.5);
  tw.tween_callback([this] { finish(); });
}

// The closing caption after a smite: no speaker, no frame, centred pale violet text.
void ZizizozScene::_caption() {
  _speaker->set_text("");
  _set_box_alpha(1);
  engine::FrameBox clear = Style::box(Color::transparent(), Color::transparent(), 10, 0, 18);
  _box->set_frame_override("panel", clear);
  _text->set_align(engine::TextAlign::center);
  _text->set_color(Color::hex("#c9a4f5"));
  const Json& after = _payload["after"];
  // Going through _say gives the caption typing and voice, and also sets _awaiting. A press after
  // it is typed only hides the hint, since _next finds no line and _outro has already run.
  _say(engine::jstr(after, "s"), engine::jstr(after, "vo"));
}

void ZizizozScene::_death() {
  _timeline = engine::create_tween(this);
  auto& tw = *_timeline;
  const float box_a = _box->modulate().a;
  tw.tween_method<float>([this](float a) { _set_box_alpha(a); }, box_a, 0.0f, 0.4);
  tw.tween_callback([this] {
    _villain->down = true;
    _sound("boom");
    _shake = 0.8;
    const Vec2 at = _villain->position();
    for (int i = 0; i < 90; ++i) {
      Mote m;
      m.p = at + Vec2{rng.range(-60.0f, 60.0f), rng.range(-200.0f, 0.0f)};
      m.v = {rng.range(-20.0f, 20.0f), -rng.range(40.0f, 120.0f)};
      // A negative life is a delay: a mote at -1.2 appears 1.2 s after the burst, so the 90 motes
      // stream off the body instead of starting together.
      m.life = rng.range(-1.6, 0.0);
      m.span = rng.range(1.4, 2.6);
      _motes.push_back(m);
    }
  });
  tw.parallel().tween_method<float>([this](float a) { _villain->set_modulate(Color{1, 1, 1, a}); }, 1.0f, 0.0f, 2.4);
  tw.parallel().tween_method<float>([this](float a) { _set_murk(a, _murk_flash); }, 1.0f, 0.0f, 2.6);
  tw.tween_interval(0.8);
  tw.tween_callback([this] { finish(); });
}

void ZizizozScene::_vanish() {
  _timeline = engine::create_tween(this);
  auto& tw = *_timeline;
  const float box_a = _box->modulate().a;
  tw.tween_method<float>([this](float a) { _set_box_alpha(a); }, box_a, 0.0f, 0.4);
  tw.tween_callback([this] {
    _laugh();
    _sound("teleport", "out");
    _villain->ghost(true);
  });
  tw.tween_interval(0.5);
  tw.tween_method<float>([this](float a) { _set_murk(a, _murk_flash); }, 1.0f, 0.0f, 1.2);
  tw.tween_interval(0.4);
  tw.tween_callback([this] { finish(); });
}

void ZizizozScene::_new_bolt() {
  if (!_villain) return;
  const Vec2 from = _villain->position() + Vec2{14, -40} * EX_SCALE;
  // The bolt aims 30 units up the hero's body, 108 after scaling, the same point as the impact
  // glow. With no hero it strikes 260 below the villain.
  const Vec2 to = _hero ? _hero->position() + Vec2{0, -30 * HERO_SCALE} : _villain->position() + Vec2{0, 260};
  _bolt[0] = jagged(rng, from, to, 12);
  for (std::size_t i = 1; i < 3; ++i) {
    // Branches leave from the same point as the main stroke and end beside it, 45 to 80 percent of
    // the way to the target.
    const float f = rng.range(0.45f, 0.8f);
    const Vec2 end = from + (to - from) * f + Vec2{rng.range(-110.0f, 110.0f), rng.range(-20.0f, 40.0f)};
    _bolt[i] = jagged(rng, from, end, 6);
  }
}

void ZizizozScene::finish() {
  if (_ended) return;
  // Set before the voice is stopped and the timeline killed, so whatever those report finds the
  // scene ended, and a second call cannot send another answer.
  _ended = true;
  _awaiting = false;
  _auto_at = -1;
  if (Voice* v = _voice()) v->stop();
  if (Game* g = Game::inst()) g->send_choice(ANSWER);
  if (_timeline) _timeline->kill();
  // The killed timeline may have been in the middle of the flash; clearing it keeps the fade-out
  // from starting on a bright screen.
  _set_murk(_murk_a, 0);
  const float from = _root->modulate().a;
  _out_tw = engine::create_tween(this);
  _out_tw->tween_method<float>([this](float a) { _root->set_modulate(Color{1, 1, 1, a}); }, from, 0.0f, 0.35);
  _out_tw->tween_callback([this] {
    queue_free();
  });
}

void ZizizozScene::drop() {
  // Marking the scene ended first makes a later finish return early, so no answer goes out while
  // the node waits to be freed.
  _ended = true;
  if (_timeline) _timeline->kill();
  queue_free();
}

std::string ZizizozScene::shown_text() const { return _text->text(); }
bool ZizizozScene::hint_shown() const { return _hint->visible(); }

void ZizizozScene::_process(double delta_s) {
  // A negative step would run the clock and the typed count backwards, so it counts as zero.
  const double dt = std::max(0.0, delta_s);
  // The scene follows the size of the control it was added to (the shell fills the window).
  for (engine::Node* n = get_parent(); n; n = n->get_parent()) {
    if (auto* c = dynamic_cast<engine::Control*>(n)) {
      // Called each frame, but set_screen returns at once unless the size changed.
      set_screen(c->get_size());
      break;
    }
  }
  _clock += dt;
  if (_typing) {
    _shown_chars += TYPE_CPS * dt;
    const std::size_t total = engine::utf8_length(_full);
    // Counts whole characters, not bytes, so a multi-byte letter is never cut. At 42 characters a
    // second an 84 character line takes 2 s, and an empty line is complete on its first frame.
    const std::size_t n = std::min(total, std::size_t(_shown_chars));
    _text->set_text(engine::utf8_prefix(_full, n));
    if (n >= total) {
      _typing = false;
      if (_awaiting) _hint->show();
    }
  }
  // The timer stays armed while text is still being typed. If it falls due at 1.6 s and typing
  // ends at 2 s, the advance happens at 2 s, since the typing step above runs first.
  if (_auto_at >= 0 && _clock >= _auto_at && !_typing) {
    _auto_at = -1;
    _next();
  }
  if (_shake > 0) {
    // Shake fades by 1.8 a second: the strike's 1.4 starts near 20 pixels and is gone in about 0.8
    // s. The offset is taken from _origin each frame, so it never adds up to a drift.
    _shake = std::max(0.0, _shake - 1.8 * dt);
    const float r = float(14 * _shake);
    _stage->set_position(_origin + Vec2{rng.range(-r, r), rng.range(-r, r)});
  } else {
    _stage->set_position(_origin);
  }
  _bolt_b = std::max(0.0, _bolt_b - 1.6 * dt);
  for (Mote& m : _motes) {
    m.life += dt;
    // Waiting motes age but do not move, so each one appears exactly where _death placed it.
    if (m.life > 0) m.p = m.p + m.v * float(dt);
  }
  std::erase_if(_motes, [](const Mote& m) { return m.life >= m.span; });
  _bolt_node->queue_redraw();
  _motes_node->queue_redraw();
}

}  // namespace nadrel
