// The driver's steps that play the client and drive its interface: walking, talking, the fight,
// the mouse, the game pad, touch, the options window check and the homestead.
#include "client/autotest.h"

#include "client/autotest_steps.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/pad.h"
#include "client/settings.h"
#include "client/settings_file.h"
#include "client/ui/chat_dock.h"
#include "client/ui/game_window.h"
#include "client/ui/quest_ui.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/touch_controls.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/node_names.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"

#include <fmt/format.h>

#include <cmath>
#include <iostream>
#include <random>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;

void say(const std::string& line) { std::cout << line << std::endl; }

std::string point(Vec2 p) { return fmt::format("({:.0f}, {:.0f})", p.x, p.y); }
std::string point(double x, double y) { return point(Vec2{float(x), float(y)}); }

double num(const std::string& text) { return Autotest::number(text); }
int whole(const std::string& text) { return int(std::lround(num(text))); }

std::string yes(bool b) { return b ? "true" : "false"; }

// Gives strings without their quotes and null as nothing; other values come out as JSON, so true
// prints as true and 12 as 12.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return engine::json_dump(v);
}

// The visible buttons reading `text` under a node, depth first.
void buttons_reading(engine::Node* n, const std::string& text, std::vector<engine::Button*>& out) {
  if (!n) return;
  // A hidden node ends the search of its branch, so a button that is itself visible inside a
  // closed panel isn't found.
  if (auto* ci = dynamic_cast<engine::CanvasItem*>(n); ci && !ci->visible()) return;
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text) out.push_back(b);
  for (const auto& c : n->children()) buttons_reading(c.get(), text, out);
}

// A stored setting as the file holds it now, written as the file writes it; "-" when missing.
std::string stored(const Json& section, const char* key) {
  // Tests for the key first, because indexing a constant JSON object with a missing key isn't
  // allowed.
  const Json* v = section.is_object() && section.contains(key) ? &section[key] : nullptr;
  return v ? engine::json_dump(*v) : "-";
}

}  // namespace

// Gives the world only while it is the screen being shown. The steps treat null as nothing to do,
// so they can be called during login or a character switch.
WorldScreen* Autotest::_world() const {
  Main* m = _main();
  if (!m || !m->world || !m->world_shown()) return nullptr;
  return m->world;
}

// --- the fight ---

void Autotest::_fight_pass() {
  // One pass of the fight: find the nearest monster, ask fight_move which way to go and whether to
  // strike, then bring the keys into line. It keeps no target between passes, so a monster that
  // dies or is overtaken by a nearer one is replaced on the next pass.
  WorldScreen* w = _world();
  if (!w || !w->me) return;
  const Vec2 me{float(w->me->x), float(w->me->y)};
  MobEnt* target = nullptr;
  double best = 0;
  for (auto& [id, weak] : w->ents) {
    auto* m = dynamic_cast<MobEnt*>(weak.get());
    // Bosses are left alone, and a dying or deleted monster would hold the player at a target that
    // can't be fought.
    if (!m || m->dying || m->boss || m->is_queued_for_deletion()) continue;
    const Vec2 p = m->position();
    const double d = std::hypot(double(p.x - me.x), double(p.y - me.y));
    if (!target || d < best) {
      target = m;
      best = d;
    }
  }
  FightMove move;
  if (target) {
    const Vec2 p = target->position();
    move = fight_move(p.x - me.x, p.y - me.y);
    if (move.attack) {
      double r = 1.0;
      // A roll function, when one is set, decides the button instead of the random generator,
      // which makes a run repeatable.
      if (roll) {
        r = roll();
      } else {
        static std::mt19937 rng{std::random_device{}()};
        r = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
      }
      // Aims 20 above the monster's position, toward its body and not its feet.
      w->use(fight_button(engine::env_has("NADREL_FIGHT_RMB"), r), {p.x, p.y - 20.0f});
    }
  }
  const std::pair<const char*, bool> keys[] = {{"W", move.w}, {"A", move.a}, {"S", move.s}, {"D", move.d}};
  for (const auto& [name, want] : keys) {
    // Sends a key event only where the wanted state differs from the held one. If W is held and
    // the move now wants W and D, D is pressed and W gets no second press.
    if (want == (held.count(name) != 0)) continue;
    _key(name, want);
    if (want) {
      held.insert(name);
    } else {
      held.erase(name);
    }
  }
}

void Autotest::_end_fight() {
  // Keys still down would keep the player walking after the fight, so they are released before the
  // set is cleared.
  for (const std::string& k : held) _key(k, false);
  held.clear();
  fight_until = -1.0;
  say("[fight] done");
}

// --- synthetic pointer and touch ---

void Autotest::_pointer_to(float x, float y) {
  if (engine::Input* in = _input()) in->warp_pointer(x, y);
}

void Autotest::_pointer_button(float x, float y, bool down) {
  if (engine::Input* in = _input()) in->push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, down, x, y));
}

void Autotest::_click(float x, float y) {
  _pointer_to(x, y);
  // The press waits a frame, so that the hover has caught up with the moved pointer and the line
  // shows what the click will meet.
  _after_frames(1, [this, x, y] {
    std::string chain;
    // Listed from the control under the pointer outward to its ancestors, with the mouse filter of
    // each, which shows where a click may be stopped.
    for (engine::Control* c = engine::UiRoot::hovered_control(); c; c = c->get_parent_control()) {
      if (!chain.empty()) chain += " < ";
      chain += fmt::format("{}({},{},f{})", c->name(), engine::node_kind_name(*c), engine::own_class_name(*c),
                           int(c->mouse_filter()));
    }
    say("[click] hovered: " + (chain.empty() ? std::string("none") : chain));
    _pointer_button(x, y, true);
    // The release comes 0.08 s after the press, so the two normally fall in different frames, as
    // with a real click.
    _after(0.08, [this, x, y] { _pointer_button(x, y, false); });
  });
}

// Checks the way from world to screen and back: a world point is turned into a screen point, the
// pointer is put there, and the world's own reading of the mouse is printed beside the wanted
// point. The default is 100 right of the player and 30 up.
void Autotest::_aim_check() {
  WorldScreen* w = _world();
  if (!w || !w->me) return;
  const double dx = engine::env_has("AIM_DX") ? num(engine::env_get("AIM_DX").value_or("")) : 100.0;
  const double dy = engine::env_has("AIM_DY") ? num(engine::env_get("AIM_DY").value_or("")) : -30.0;
  const Vec2 target{float(w->me->x + dx), float(w->me->y + dy)};
  Vec2 screen = w->world_to_screen(target);
  // world_to_screen counts from the corner of the view, so the view's position is added to get the
  // pointer's place in the window.
  if (w->view) screen = {screen.x + w->view->position().x, screen.y + w->view->position().y};
  _pointer_to(screen.x, screen.y);
  engine::Weak<WorldScreen> weak(w);
  // Two frames give the pointer time to reach the world screen. The world is held weakly, as it
  // may be left meanwhile.
  _after_frames(2, [this, weak, target, screen] {
    WorldScreen* w = weak.get();
    if (!w) return;
    engine::Input* in = _input();
    const Vec2 mouse = in ? Vec2{in->mouse_x(), in->mouse_y()} : Vec2{};
    say(fmt::format("[aim] want {} got {} screen {} mouse {}", point(target), point(w->get_global_mouse_world()),
                    point(screen), point(mouse)));
  });
}

// --- the game pad ---

void Autotest::_pad_axis(int axis, float value) {
  // Set before the world is looked up, so the axis moves even when there is no world to report on.
  // The rest of the method prints what could keep a moved stick from walking the player: a pause,
  // an open window, typing or being down.
  Pad::set_fake_axis(axis, value);
  WorldScreen* w = _world();
  if (w) {
    const Vec2 st = Pad::stick();
    std::string wins;
    if (UI* ui = UI::inst()) {
      for (GameWindow* g : ui->open_windows())
        wins += fmt::format(" {}:{}:{}", g->name(), yes(g->visible()), yes(g->blocks_world));
    }
    WorldHud* hud = w->hud;
    say(fmt::format("[pad] stick ({:.2f}, {:.2f}) paused {} blocking {} typing {} down {} active {} quest {} wins{}",
                    st.x, st.y, yes(w->paused), yes(hud && hud->blocking()), yes(hud && hud->typing()),
                    yes(hud && hud->is_down), yes(w->active()), yes(hud && hud->quests && hud->quests->is_open()),
                    wins.empty() ? " -" : wins));
  }
  say(fmt::format("[pad] axis {}={:.2f} me {}", axis, value, w && w->me ? point(w->me->x, w->me->y) : "-"));
}

// --- windows ---

void Autotest::_opt_tab(int tab) {
  if (UI* ui = UI::inst()) ui->action("options");
  // The options window is given half a second to open. The tab is then shown on the windows that
  // are open, so other windows should be closed beforehand.
  _after(0.5, [this, tab] {
    UI* ui = UI::inst();
    if (!ui) return;
    for (GameWindow* g : ui->open_windows()) g->show_tab(tab);
    if (!engine::env_has("OPTSCROLL")) return;
    const float px = float(whole(engine::env_get("OPTSCROLL").value_or("")));
    _after(0.3, [px] {
      UI* ui = UI::inst();
      if (!ui) return;
      for (GameWindow* g : ui->open_windows())
        if (auto* sc = g->find_child_of_type<engine::ScrollContainer>()) sc->set_scroll(px);
    });
  });
}

void Autotest::_ui_reset() {
  WorldScreen* w = _world();
  // Moves the map zoom, the chat opacity and the interface scale first, so that the "before" and
  // "after" lines can show whether the reset worked.
  if (w && w->hud && w->hud->minimap) w->hud->minimap->zoom(1);
  if (Settings* st = Settings::inst()) {
    st->set_value("chat_opacity", Json(50));
    st->set_value("ui_scale", Json(120));
  }
  // The dock away from its default size too, so the reset has it to put back.
  if (auto* chat = UI::inst() ? dynamic_cast<ChatDock*>(UI::inst()->chat.get()) : nullptr) {
    chat->dock_width = ChatDock::DEFAULT_W + 130;
    chat->dock_height = ChatDock::DEFAULT_H + 60;
    chat->place();
  }
  // Reads the options section from the file at each call, so the lines show what was stored and
  // not just what the running client holds.
  const auto line = [](const char* when) {
    const Json opts = SettingsFile::read_section("options");
    return fmt::format("[uireset] {}: mm_zi={} opacity={} scale={}", when, stored(opts, "mm_zi"),
                       stored(opts, "chat_opacity"), stored(opts, "ui_scale"));
  };
  say(line("before"));
  if (UI* ui = UI::inst()) {
    ui->close_all();
    ui->action("options");
  }
  _after(1.0, [this, line] {
    UI* ui = UI::inst();
    // Looked up anew after each wait here, because a window pointer kept across the delay could
    // point to a closed window.
    GameWindow* opt = ui ? ui->get_window_by_key("options") : nullptr;
    if (opt) opt->show_tab(0);
    _after(0.5, [this, line] {
      _save_shot("opt_general");
      // The picture shows the tab alone: the confirmation opens once it is drawn.
      _after_pictures([this, line] {
        UI* ui = UI::inst();
        GameWindow* opt = ui ? ui->get_window_by_key("options") : nullptr;
        std::vector<engine::Button*> resets;
        buttons_reading(opt, "Reset", resets);
        if (resets.empty()) {
          say("[uireset] no Reset button");
        } else {
          resets.front()->pressed.emit();
        }
        // Carries on without a Reset button too, so that the "after" line is printed and walk_t is
        // set in that case as well.
        const bool pressed = !resets.empty();
        _after(0.5, [this, line, pressed] {
          if (pressed) {
            // The confirmation's own button: a visible "Reset" other than the window's.
            UI* ui = UI::inst();
            GameWindow* opt = ui ? ui->get_window_by_key("options") : nullptr;
            std::vector<engine::Button*> all, own;
            // Gathers the buttons from the root of the tree, as the confirmation isn't inside the
            // options window. Those that the window holds itself are passed over below, and the
            // first one left is pressed.
            if (ui) buttons_reading(ui->get_tree() ? ui->get_tree()->root() : nullptr, "Reset", all);
            buttons_reading(opt, "Reset", own);
            for (engine::Button* b : all) {
              if (std::find(own.begin(), own.end(), b) != own.end()) continue;
              b->pressed.emit();
              break;
            }
          }
          _after(0.8, [this, line] {
            Vec2 dock{0, 0};
            UI* ui = UI::inst();
            // The dock's own size (before the interface factor), as the reset puts it back.
            if (auto* chat = ui ? dynamic_cast<ChatDock*>(ui->chat.get()) : nullptr)
              dock = {chat->dock_width, chat->dock_height};
            say(fmt::format("{} chat={:.0f}x{:.0f}", line("after"), dock.x, dock.y));
            walk_t = 1.0;
          });
        });
      });
    });
  });
}

void Autotest::_touch_test() {
  // Raised for the length of the test; the last stage and the return for missing controls set it
  // to 1.0.
  walk_t = 999.0;
  WorldScreen* w = _world();
  TouchControls* touch = w && w->hud ? w->hud->touch : nullptr;
  if (!touch || !w->me) {
    say("[touch] no touch controls");
    walk_t = 1.0;
    return;
  }
  const double x0 = w->me->x;
  engine::Weak<TouchControls> weak(touch);
  // A finger event at a point of the controls, into the input queue as a person's touch.
  auto finger = [this, weak](engine::InputEventType type, int id, Vec2 local, bool down) {
    TouchControls* t = weak.get();
    engine::Input* in = _input();
    if (!t || !in) return;
    // Turned into root coordinates when the event is sent, so a control that has moved or been
    // scaled since is still met at the right point.
    const Vec2 at = t->transform_to_root().xform(local);
    engine::InputEvent e;
    e.type = type;
    e.finger = id;
    e.pressed = down;
    e.x = at.x;
    e.y = at.y;
    in->push_event(e);
  };
  const Vec2 home = touch->_joy_home;
  finger(engine::InputEventType::touch, 0, home, true);
  // Twelve drags, 0.08 s and 6 units apart, pull the stick 72 to the right by 0.96 s, just before
  // the attack stage starts at 1.0 s.
  for (int i = 1; i <= 12; ++i)
    _after(0.08 * i, [finger, home, i] { finger(engine::InputEventType::touch_drag, 0, home + Vec2{6.0f * i, 0}, true); });
  _after(1.0, [this, weak, finger, home, x0] {
    TouchControls* t = weak.get();
    if (!t) return;
    const engine::Button* b = t->_buttons.at("attack");
    // The middle of the button as drawn: a size of 100 at a scale of 0.8 puts it 40 from the
    // corner. The horizontal scale serves for both directions.
    const Vec2 local = b->get_position() + b->get_size() * b->scale().x * 0.5f;
    // A second finger, while finger 0 still holds the stick: the test is that walking and
    // attacking work together.
    finger(engine::InputEventType::touch, 1, local, true);
    say(fmt::format("[touch] attack button at screen {} (control-local {})", point(t->transform_to_root().xform(local)),
                    point(local)));
    _after(0.6, [this, weak, finger, home, local, x0] {
      TouchControls* t = weak.get();
      if (!t) return;
      std::string held;
      for (const auto& [f, id] : t->_held) held += fmt::format("{}{}:{}", held.empty() ? "" : ", ", f, id);
      say("[touch] fingers on buttons: {" + held + "}");
      _picture("touch.png");
      finger(engine::InputEventType::touch, 1, local, false);
      _after(0.6, [this, finger, home, x0] {
        // The stick is let go 0.6 s after the attack button, at the point where the last drag left
        // it.
        finger(engine::InputEventType::touch, 0, home + Vec2{72, 0}, false);
        _after(0.3, [this, x0] {
          WorldScreen* w = _world();
          // Counted from where the player stood at the first touch. A negative number means west,
          // and without a world it prints 0.
          const double walked = w && w->me ? w->me->x - x0 : 0.0;
          say(fmt::format("[touch] walked {:.0f} px east with the joystick; move now {}", walked,
                          w ? point(w->touch_move) : std::string("(0, 0)")));
          walk_t = 1.0;
        });
      });
    });
  });
}

// --- the homestead ---

void Autotest::_ack_line(const std::string& event, const Json& payload, std::function<void(const Json&)> print) {
  // Sends an event and prints the server's answer when it comes. The reply can arrive after the
  // driver is gone, so the printing depends on a weak reference to it.
  Game* game = Game::inst();
  if (!game) return;
  engine::Weak<Autotest> self(this);
  game->emit(event, payload, [self, print = std::move(print)](const Json& reply) {
    if (self.get()) print(reply);
  });
}

// Follows the same contract as _demo_step_kind: true for a kind of this group even when it could
// do nothing, false for one it doesn't know.
bool Autotest::_play_step_kind(const StepClass& c) {
  const std::vector<std::string> args = step_args(c.arg, c.sep);
  WorldScreen* w = _world();
  const auto tile = [w](int dx, int dy) {
    // Tiles are 32 wide, counted from the one the player stands on. Floor matters left of zero: x
    // = -10 is tile -1, where a cast would say 0. It reads w->me without a test, so the steps
    // check for it before they call this.
    return std::pair<int, int>{int(std::floor(w->me->x / 32.0)) + dx, int(std::floor(w->me->y / 32.0)) + dy};
  };
  const auto ok_msg = [](const Json& r) {
    // An answer that isn't an object is read as an empty one and so prints as "false" with no
    // message.
    const Json rec = r.is_object() ? r : Json::object();
    return fmt::format("{} {}", text_of(rec.value("ok", Json(false))), text_of(rec.value("msg", Json(""))));
  };
  const std::string& k = c.kind;
  if (k == "GOTO=") {
    if (w && w->me) w->_walk_to_point({float(num(args[0])), float(num(args[1]))}, 8.0);
  } else if (k == "TALK=") {
    if (!w || !w->me) return true;
    for (auto& [id, weak] : w->npcs) {
      CharEnt* npc = weak.get();
      auto rec = w->npc_data.find(id);
      if (!npc || rec == w->npc_data.end() || !rec->second.is_object()) continue;
      // Compared with the whole argument and not a split part, so a name that contains the
      // separator still matches.
      if (text_of(rec->second.value("n", Json(""))) != c.arg) continue;
      say("[talk] " + c.arg);
      w->_walk_and_talk(npc);
    }
  } else if (k == "CLICKMOB") {
    if (!w || !w->me) return true;
    MobEnt* best = nullptr;
    double best_d = 0;
    for (auto& [id, weak] : w->ents) {
      auto* m = dynamic_cast<MobEnt*>(weak.get());
      if (!m || m->boss || m->dying) continue;
      const double d = std::hypot(m->position().x - w->me->x, m->position().y - w->me->y);
      if (!best || d < best_d) {
        best = m;
        best_d = d;
      }
    }
    if (!best) return true;
    // A walking goal from an earlier step is dropped, leaving the monster as the one thing to go
    // for. It is kept by id, so the goal doesn't hold a pointer to a monster that may die.
    w->_goal.reset();
    w->_goal_mob = best->id;
    say(fmt::format("[clickmob] {} at {} me {}", best->id, point(best->position()), point(w->me->x, w->me->y)));
  } else if (k == "SWITCH") {
    const double since = get_tree() ? get_tree()->time_s() : t;
    say(fmt::format("[auto] {:.2f} switch character", since));
    if (Main* m = _main()) engine::spawn(m, m->_switch_character());
  } else if (k == "OPTTAB=") {
    _opt_tab(whole(args[0]));
  } else if (k == "UIRESET") {
    _ui_reset();
  } else if (k == "HOVER=") {
    const float x = float(num(args[0])), y = float(num(args[1]));
    _pointer_to(x, y);
    say("[hover] " + point(x, y));
  } else if (k == "CLICK=") {
    _click(float(num(args[0])), float(num(args[1])));
  } else if (k == "AIMCHECK") {
    _aim_check();
  } else if (k == "PADON") {
    Pad::switch_fake_on();
    say("[pad] connected (fake)");
  } else if (k == "PADB=") {
    const int code = whole(args[0]);
    // Held for 0.15 s unless a second field gives another time.
    const double secs = args.size() > 1 ? num(args[1]) : 0.15;
    Pad::set_fake_down(code, true);
    Pad::set_using(true);
    say(fmt::format("[pad] press {}", code));
    // Captures just the code, so the button can be let go without touching the driver.
    _after(secs, [code] { Pad::set_fake_down(code, false); });
  } else if (k == "PADAX=") {
    _pad_axis(whole(args[0]), float(num(args[1])));
  } else if (k == "TOUCHTEST") {
    _touch_test();
  } else if (k == "PLACE=") {
    if (!w || !w->me || !w->plot) return true;
    // Build mode is turned on before the piece is sent, and stays on afterwards.
    w->plot->toggle_build(true);
    const auto [x, y] = tile(whole(args[1]), whole(args[2]));
    const std::string piece = args[0];
    // The flag f depends on there being a fourth field, not on what it says: even a 0 there sets
    // it.
    _ack_line("plot_place", Json{{"k", piece}, {"x", x}, {"y", y}, {"f", args.size() > 3}},
              [piece, ok_msg](const Json& r) { say("[place] " + piece + " " + ok_msg(r)); });
  } else if (k == "HOUSEBOX=") {
    if (!w || !w->me) return true;
    const auto [hx, hy] = tile(0, 0);
    Json tiles = Json::array();
    // The box is given relative to the player's tile, and the tiles go out in one request, so a
    // single answer covers the whole floor.
    for (const auto& [x, y] : box_tiles(hx, hy, whole(args[0]), whole(args[1]), whole(args[2]), whole(args[3])))
      tiles.push_back(Json::array({x, y}));
    _ack_line("plot_house", Json{{"op", "floor"}, {"tiles", tiles}, {"style", args[4]}},
              [ok_msg](const Json& r) { say("[house] floor " + ok_msg(r)); });
  } else if (k == "HOUSEEDGE=") {
    if (!w || !w->me) return true;
    const auto [x, y] = tile(whole(args[1]), whole(args[2]));
    const std::string op = args[0];
    _ack_line("plot_house", Json{{"op", op}, {"x", x}, {"y", y}, {"side", args[3]}},
              [op, ok_msg](const Json& r) { say("[house] " + op + " " + ok_msg(r)); });
  } else if (k == "HOUSESTYLE=") {
    // Names no tile, so unlike the other house steps it needs neither a world nor a player.
    _ack_line("plot_house", Json{{"op", "style"}, {"walls", args[0]}, {"roof", args[1]}}, [](const Json& r) {
      say("[house] style " + text_of(r.is_object() ? r.value("ok", Json(false)) : Json(false)));
    });
  } else if (k == "BUILDTAB=") {
    if (!w || !w->plot) return true;
    w->plot->toggle_build(true);
    w->plot->tab = c.arg;
    // The tab is a plain field, so the panel has to be drawn again to show it.
    w->plot->_render_build();
  } else if (k == "TOOL=") {
    if (!w || !w->plot) return true;
    Json tool{{"op", args[0]}};
    // The style is added only when it is given; otherwise the tool has no such key, as distinct
    // from an empty one.
    if (args.size() > 1) tool["style"] = args[1];
    w->plot->_pick_tool(tool);
  } else if (k == "CARRY=") {
    if (!w || !w->plot) return true;
    w->plot->toggle_build(true);
    w->plot->carry = Json{{"k", c.arg}, {"f", false}};
  } else if (k == "BUILDFOLD") {
    if (!w || !w->plot || !w->plot->panel) return true;
    // Emits the button's own signal, so folding goes through the same handler as a click. A
    // missing button or another kind of control is passed over.
    if (auto* b = dynamic_cast<engine::Button*>(w->plot->_fold_btn)) b->pressed.emit();
  } else if (k == "SEEDPICK") {
    if (!w || !w->plot) return true;
    w->plot->_toggle_seed_pick();
  } else {
    return false;
  }
  return true;
}

}  // namespace nadrel
