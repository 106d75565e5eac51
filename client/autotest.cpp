/*
 * Turns environment variables into an unattended run of the client. Each frame advances the clock
 * `t`, which runs due waits first, then the fight or the next step of `walk`, then the timed
 * pictures and the quit. Game events enter through _on_event, which starts the matching answer
 * after a delay; longer sequences are chains of callbacks that queue their next part with _after
 * or _after_pictures. Pictures are only requested here: their paths collect in one shared list
 * until write_pictures empties it, so a chain must let a picture be drawn before it changes the
 * screen.
 */
#include "client/autotest.h"

#include "client/autotest_steps.h"

#include "client/game.h"
#include "client/keys.h"
#include "client/main_shell.h"
#include "client/settings.h"
#include "client/net/api.h"
#include "client/ui/char_creator.h"
#include "client/ui/game_window.h"
#include "client/ui/login_screen.h"
#include "client/ui/menu_screen.h"
#include "client/ui/quest_ui.h"
#include "client/ui/ui.h"
#include "client/ui/windows/admin_window.h"
#include "client/world/entities/char_ent.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/render/frame_report.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"

#include <SDL_keyboard.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace nadrel {
namespace {

using engine::Json;

// Returns a reference to the one pointer all callers share, so set_input can assign through it. It
// is null until then, and users have to check for that.
engine::Input*& key_input() {
  static engine::Input* input = nullptr;
  return input;
}

// The picture paths still to be written, one list for the whole process. _save_shot, _picture and
// the timed pictures append to it; write_pictures takes them all out.
std::vector<std::string>& pending() {
  static std::vector<std::string> paths;
  return paths;
}

std::string env(const char* name) { return engine::env_get(name).value_or(""); }
bool env_set(const char* name) { return engine::env_has(name); }

// Empty input gives no parts and a trailing separator adds none, but an empty part in the middle
// is kept: "a,,b" gives three parts.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

// std::endl flushes every line, so what was printed is already out if the run dies later.
void say(const std::string& line) { std::cout << line << std::endl; }

// Only string options match: the list ["1"] holds "1", the list [1] does not. Anything but an
// array holds nothing.
bool holds(const Json& opts, const std::string& v) {
  if (!opts.is_array()) return false;
  for (const Json& o : opts)
    if (o.is_string() && o.get<std::string>() == v) return true;
  return false;
}

// A string comes back without JSON quotes and null as empty text; other values come back as their
// JSON text, so the number 3 gives "3".
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return engine::json_dump(v);
}

// The text with every occurrence of the account's password (NADREL_PASS) written as ***, and with
// it as JSON writes it, escapes and all.
std::string hide_password(std::string text) {
  const std::string pass = env("NADREL_PASS");
  if (pass.empty()) return text;
  std::string quoted = engine::json_dump(Json(pass));
  // The dump of a string is wrapped in quotes, which are cut off here. A password a"b is therefore
  // also looked for as a\"b, the form it has inside dumped events.
  quoted = quoted.substr(1, quoted.size() - 2);
  for (const std::string& p : {pass, quoted}) {
    if (p.empty()) continue;
    for (size_t at; (at = text.find(p)) != std::string::npos;) text.replace(at, p.size(), "***");
  }
  return text;
}

// Real time in seconds, not the run's clock `t`, which stands still between frames.
double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Autotest::Autotest() : engine::Node("Autotest") {}
Autotest::~Autotest() = default;

void Autotest::set_input(engine::Input* input) { key_input() = input; }

double Autotest::number(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s) return 0.0;
  while (*end == ' ' || *end == '\t') ++end;
  // The whole text has to be a number, apart from trailing blanks: "7.5 " gives 7.5, while "7.5s",
  // "inf" and "nan" give 0.
  if (*end != '\0' || !std::isfinite(v)) return 0.0;
  return v;
}

std::string Autotest::timed_name(double at) {
  if (at == std::floor(at)) return fmt::format("shot_{:02d}.png", static_cast<long long>(at));
  return fmt::format("shot_{:04.1f}.png", at);
}

void Autotest::write_pictures(const std::function<bool(const std::string&)>& save) {
  std::vector<std::string> paths;
  // The list is swapped out before saving, so a request made while `save` runs belongs to the next
  // call. Each path is tried once; a failed one is reported and not kept.
  paths.swap(pending());
  for (const std::string& p : paths) {
    if (!save || !save(p)) say("[shot] failed " + p);
  }
}

size_t Autotest::pending_pictures() { return pending().size(); }

// Null when the parent is not a Main, for instance in a bare test tree, so callers check the
// result.
Main* Autotest::_main() const { return dynamic_cast<Main*>(get_parent()); }

void Autotest::_enter_tree() {
  set_process_mode(engine::ProcessMode::ALWAYS);
  set_process(true);
  // The node can enter the tree more than once. A second setup would append the walk again and
  // connect the handlers twice, doubling every answer.
  if (_started) return;
  _started = true;
  shots = env("NADREL_SHOTS");
  if (env_set("NADREL_QUIT")) quit_after = number(env("NADREL_QUIT"));
  if (env_set("NADREL_SHOT_TIMES")) {
    // A given list replaces the default times. Only the front entry is compared with `t`, so the
    // order matters: with "20,5" the picture for 5 is taken one frame after the one for 20.
    shot_times.clear();
    for (const std::string& p : split(env("NADREL_SHOT_TIMES"), ',')) shot_times.push_back(number(p));
  }
  for (const std::string& part : split(env("NADREL_WALK"), ',')) {
    if (part.empty()) continue;
    Step s;
    // "W@2,Space" gives W with 2 s and Space with the default 0.1 s. Commas separate steps and the
    // first '@' ends the text, so neither can be part of a step's text.
    const size_t at = part.find('@');
    s.text = part.substr(0, at);
    if (at != std::string::npos) s.seconds = number(part.substr(at + 1));
    walk.push_back(s);
  }
  if (Game* game = Game::inst()) {
    game->server_event.connect(this, [this](const std::string& n, const Json& d) {
      if (n == "world_enter" || n == "world_pause") say(fmt::format("[{}] t={:.2f}", n, t));
      _on_event(n, d);
    });
    game->net_state.connect(
        this, [](const std::string& text) { say(fmt::format("[net] {} @{:.3f}", text, wall_seconds())); });
  }
}

void Autotest::_after(double seconds, std::function<void()> fn) {
  // The delay counts from the current frame's `t`, not from the due time of the wait that is
  // running. A wait due at 5.0 that runs at 5.02 and asks for 1 s more gets 6.02.
  _waits.push_back({t + seconds, std::move(fn)});
}

void Autotest::_process(double delta_s) {
  t += delta_s;
  ++_frames;
  // The equality test starts the login once, on the second frame, and only when an account is
  // given.
  if (_frames == 2 && !env("NADREL_USER").empty()) engine::spawn(this, _login());
  // Waits that are due, in the order they end.
  for (;;) {
    // Each round searches the list afresh for the earliest due wait, because the callback just run
    // may have added some. The strict comparison lets waits due at the same time run in the order
    // they were added.
    size_t best = _waits.size();
    for (size_t i = 0; i < _waits.size(); ++i)
      if (_waits[i].at <= t && (best == _waits.size() || _waits[i].at < _waits[best].at)) best = i;
    if (best == _waits.size()) break;
    // The callback is moved out and its entry erased before the call: it may call _after, which
    // can reallocate _waits and leave references into it dangling.
    auto fn = std::move(_waits[best].fn);
    _waits.erase(_waits.begin() + long(best));
    if (fn) fn();
  }
  // Frame waits that are due (a picture's frame drawn, or enough frames run).
  for (size_t i = 0; i < _frame_waits.size();) {
    FrameWait& w = _frame_waits[i];
    // Whichever comes first ends the wait, the frame number or the drawn count. From _after_drawn
    // at frame 100 with 57 frames drawn, that is frame 130 or the 58th drawn frame.
    const bool drawn = w.drawn != 0 && engine::FrameReports::last().drawn >= w.drawn;
    if (_frames < w.frame && !drawn) {
      ++i;
      continue;
    }
    // After the erase, index i already names the next entry, so it is not advanced. Waits added by
    // the callback are visited in this same pass but are not due before the next frame.
    auto fn = std::move(w.fn);
    _frame_waits.erase(_frame_waits.begin() + long(i));
    if (fn) fn();
  }
  if (fighting()) {
    if (t < fight_until) {
      _fight_pass();
    } else {
      _end_fight();
    }
  } else if (walk_t >= 0 && !walk.empty()) {
    // The step timer is only counted down when no fight runs, so a step's remaining time is kept
    // across a fight.
    walk_t -= delta_s;
    // A picture asked for shows what its step set up: the next step waits for it to be drawn
    // (a few frames at most, for a tree that draws nothing).
    if (walk_t < 0 && pending_pictures() > 0 && _held_frames < 30) {
      ++_held_frames;
      walk_t = 0.0;  // due again next frame
    } else if (walk_t < 0 && _hero_wait(delta_s)) {
      // The step stays at the front of `walk` and is asked about again next frame.
      walk_t = 0.0;
    } else if (walk_t < 0) {
      _held_frames = 0;
      _play_step();
    }
  }
  if (!shots.empty() && !shot_times.empty() && t >= shot_times.front()) {
    const double at = shot_times.front();
    // At most one timed picture is requested per frame. Its name comes from the planned time, not
    // from `t`, so a slow frame does not change the file name.
    shot_times.erase(shot_times.begin());
    pending().push_back(shots + "/" + timed_name(at));
    say(fmt::format("[shot] {}", static_cast<long long>(t)));
    Main* m = _main();
    WorldScreen* w = m ? m->world : nullptr;
    if (w && m->world_shown() && w->me) {
      auto it = w->ents.find(w->me_id);
      auto* hero = it == w->ents.end() ? nullptr : dynamic_cast<CharEnt*>(it->second.get());
      if (hero) {
        const float rot = hero->body() ? hero->body()->rotation() : 0.0f;
        say(fmt::format("[me] down={} rot={:.2f} hp={}/{} pos=({:.0f}, {:.0f})",
                        hero->down ? "true" : "false", rot, hero->hp, hero->mhp, w->me->x, w->me->y));
      }
    }
  }
  // Frames may still run after the quit request; the flag keeps the counts from being printed
  // twice.
  if (t >= quit_after && !_quitting) _quit();
}

bool Autotest::_hero_wait(double delta_s) {
  const Step& step = walk.front();
  Main* m = _main();
  WorldScreen* w = m ? m->world : nullptr;
  // A key that is already down is never held back, since its release would come late. Otherwise
  // the step goes on if its kind needs no hero or the hero is there.
  if (step.down || !needs_hero(classify_step(step.text).kind) || (w && w->me)) {
    if (_hero_waited >= 0) say(fmt::format("[auto] {} found the hero after {:.1f} s", step.text, _hero_waited));
    _hero_waited = -1.0;
    return false;
  }
  // The map is there but the hero not yet: its build is still running.
  const bool coming = w && w->map;
  if (coming && _hero_waited < HERO_WAIT_S) {
    if (_hero_waited < 0) {
      say(fmt::format("[auto] {} waits for the hero", step.text));
      // The first call only starts the count and later ones add the frame time. Each way out that
      // returns false sets it back to -1, so the next step gets its own full wait.
      _hero_waited = 0.0;
    } else {
      _hero_waited += delta_s;
    }
    return true;
  }
  if (coming)
    say(fmt::format("[auto] {} plays without the hero: none after {:.0f} s", step.text, HERO_WAIT_S));
  else
    say(fmt::format("[auto] {} plays without the hero: no map entered", step.text));
  _hero_waited = -1.0;
  return false;
}

void Autotest::_after_frames(int frames, std::function<void()> fn) {
  // At least one frame: the wait may be added while _process walks this list, and with 0 it would
  // run in the same pass.
  _frame_waits.push_back({_frames + std::max(frames, 1), 0, std::move(fn)});
}

// The frame drawn after this one; a tree that draws nothing (a test's) goes on after a few frames.
void Autotest::_after_drawn(std::function<void()> fn) {
  _frame_waits.push_back({_frames + 30, engine::FrameReports::last().drawn + 1, std::move(fn)});
}

void Autotest::_quit() {
  _quitting = true;
  say("[counts] " + engine::json_dump(Json(counts)));
  if (get_tree()) get_tree()->quit(0);
}

engine::Task<void> Autotest::_login() {
  Api* api = Api::inst();
  if (!api) co_return;
  // The node may be destroyed while the coroutine is suspended. Each co_await is therefore
  // followed by a check of `self` before any member is used.
  engine::Weak<Autotest> self(this);
  LoginResult r = co_await api->login(env("NADREL_USER"), env("NADREL_PASS"));
  if (!self.get()) co_return;
  Json rec{{"ok", r.ok}};
  if (r.twofa) rec["twofa"] = true;
  if (!r.error.empty()) rec["error"] = r.error;
  say("[login] " + engine::json_dump(rec));
  if (!r.ok) co_return;
  RequestResult me = co_await api->get_json("/api/me");
  if (!self.get()) co_return;
  if (me.json.is_object()) {
    if (Game* game = Game::inst()) game->set_me(me.json);
  }
  Main* m = _main();
  // Emits the login screen's own signal, so whatever listens to it reacts as it would to a login
  // made there. A failed login returns earlier and emits nothing.
  if (m && m->login) m->login->logged_in.emit();
}

void Autotest::_send(const std::string& choice) {
  // Recorded even when there is no game to send to. Code that answers by another route than _send
  // has to add to `answers` itself.
  answers.push_back(choice);
  if (Game* game = Game::inst()) game->send_choice(choice);
}

void Autotest::_key(const std::string& name, bool down) {
  const int scancode = Keys::key_from_name(name);
  // The key code follows the active keyboard layout, as SDL maps it. Scancode 0 gives key code 0,
  // and the event is still pushed.
  const int keycode = scancode ? int(SDL_GetKeyFromScancode(SDL_Scancode(scancode))) : 0;
  engine::InputEvent e = engine::InputEvent::key(scancode, keycode, down);
  if (engine::Input* input = key_input()) input->push_event(std::move(e));
}

void Autotest::_save_shot(const std::string& name) {
  const std::string safe = picture_name(name);
  // Without a picture folder nothing becomes pending, so a following _after_pictures goes on at
  // once; the line is printed either way.
  if (!shots.empty()) pending().push_back(shots + "/ui_" + safe + ".png");
  say("[shot] " + safe);
}

void Autotest::_picture(const std::string& file) {
  const std::string safe = picture_name(file);
  if (!shots.empty()) pending().push_back(shots + "/" + safe);
  say("[shot] " + safe.substr(0, safe.rfind('.')));
}

engine::Input* Autotest::_input() const { return key_input(); }

// Needs a non-empty `walk`. A key step takes two calls: "W@2" is pressed in the first, stays at
// the front for 2 s, and is released and removed in the second, with 0.3 s before the next step.
void Autotest::_play_step() {
  Step& step = walk.front();
  const StepClass c = classify_step(step.text);
  if (c.pace == StepPace::keys) {
    const std::vector<std::string> names = key_combo(step.text);
    if (names.empty()) {
      say("[walk] no such key: " + step.text);
      walk.erase(walk.begin());
      walk_t = 0.3;
      return;
    }
    if (!step.down) {
      played.emplace_back(step.text, t);
      for (const std::string& n : names) _key(n, true);
      step.down = true;
      walk_t = step.seconds;
      return;
    }
    for (const std::string& n : names) _key(n, false);
    say(fmt::format("[walk] done {} t={}", step.text, static_cast<long long>(t)));
    walk.erase(walk.begin());
    walk_t = 0.3;
    return;
  }

  // A copy, because `step` refers into `walk` and the erase below makes that reference invalid.
  const Step s = step;
  walk.erase(walk.begin());
  played.emplace_back(s.text, t);
  switch (c.pace) {
    case StepPace::fixed: walk_t = c.next_s; break;
    // The timer stands still during the fight, so these 0.3 s pass after its end.
    case StepPace::fight: walk_t = 0.3; break;
    // Parks the timer for a step that takes an unknown time. The step's own chain has to set
    // walk_t when it ends, as _admin_options does; otherwise the walk stalls for 999 s.
    case StepPace::holds: walk_t = 999.0; break;
    default: walk_t = s.seconds; break;
  }
  UI* ui = UI::inst();
  Game* game = Game::inst();
  const std::vector<std::string> args = step_args(c.arg);
  // An argument with fewer parts than the kind needs: the step only leaves the list.
  if (!enough_args(c)) {
    if (c.pace == StepPace::holds) walk_t = 1.0;
    return;
  }
  if (c.kind == "FIGHT") {
    fight_until = t + s.seconds;
    held.clear();
    say("[fight] start");
  } else if (_play_step_kind(c) || _demo_step_kind(c, s)) {
  } else if (c.kind == "CLOSE") {
    if (ui) ui->close_all();
  } else if (c.kind == "ACT=") {
    if (ui) {
      ui->close_all();
      ui->action(c.arg);
    }
    say(fmt::format("[act] {} t={}", c.arg, static_cast<long long>(t)));
  } else if (c.kind == "ACTSHOT=") {
    _act_shot(c.arg);
  } else if (c.kind == "SEND=") {
    _send(c.arg);
  } else if (c.kind == "CH=") {
    if (game) game->emit("world_channel", Json{{"ch", static_cast<long long>(number(args[0]))}});
  } else if (c.kind == "SET=") {
    // Only the first colon separates key and value: "a:b:c" sets a to b:c.
    const size_t colon = c.arg.find(':');
    const std::string key = c.arg.substr(0, colon);
    std::string value = c.arg.substr(colon + 1);
    // Parsed before the password is masked: the setting gets the real value, while the masked text
    // is only for printing.
    const std::optional<Json> v = setting_literal(value);
    // The account's password never reaches a printed line.
    value = hide_password(value);
    if (!v) {
      say("[set] " + key + ": not a settings value: " + value);
      return;
    }
    if (Settings* st = Settings::inst()) st->set_value(key, *v);
    say("[set] " + key + "=" + value);
  } else if (c.kind == "ADMINSHOTS") {
    _admin_shots();
  } else if (c.pace == StepPace::holds) {
    say("[auto] step not built yet: " + s.text);
    walk_t = 1.0;
  } else {
    say("[auto] step not built yet: " + s.text);
  }
}


void Autotest::_act_shot(const std::string& what) {
  if (UI* ui = UI::inst()) ui->close_all();
  _after(0.4, [this, what] {
    UI* ui = UI::inst();
    // With "world" no action is fired, so the picture shows the world with the windows closed.
    if (ui && what != "world") ui->action(what);
    _after(2.5, [this, what] {
      // The picture is the next frame drawn.
      _save_shot(what);
      say("[actshot] " + picture_name(what));
      if (what == "quests") {
        // The second "quests" action waits for the picture, so it cannot alter what is
        // photographed.
        _after_pictures([] {
          if (UI* ui = UI::inst()) ui->action("quests");
        });
      }
    });
  });
}

void Autotest::_admin_shots() {
  if (UI* ui = UI::inst()) {
    ui->close_all();
    ui->action("admin");
  }
  _after(1.5, [this] {
    UI* ui = UI::inst();
    GameWindow* panel = ui ? ui->get_window_by_key("admin") : nullptr;
    if (!panel) {
      say("[admin] no admin window");
      // The chain ends here without reaching _admin_options, so the parked step timer is released
      // on the spot.
      walk_t = 1.0;
      return;
    }
    std::vector<std::string> tabs;
    // The labels are copied and carried by value through the waits, so no button pointer has to
    // outlive this call. A null button still gets an entry, which keeps index i equal to the tab
    // number.
    for (engine::Button* b : panel->tab_buttons()) tabs.push_back(b ? b->text() : "");
    // Pictures of accounts only of a server on this machine: a real server's players stay out.
    const bool local = Api::inst() && loopback_origin(Api::inst()->base);
    _admin_tab(0, std::move(tabs), local);
  });
}

// Walks the tabs by calling itself for i + 1 once tab i has been shown for 3 s and its picture
// drawn. The panel is looked up again each time, as it may have closed during a wait.
void Autotest::_admin_tab(size_t i, std::vector<std::string> tabs, bool local) {
  UI* ui = UI::inst();
  GameWindow* panel = ui ? ui->get_window_by_key("admin") : nullptr;
  if (!panel || i >= tabs.size()) {
    if (panel && tabs.size() > AdminWindow::ITEMS) {
      // The Items tab's second view, its shops.
      if (auto* admin = dynamic_cast<AdminWindow*>(panel)) admin->_items_sub = 1;
      panel->show_tab(AdminWindow::ITEMS);
      _after(3.0, [this] {
        _save_shot("admin_9b");
        // The options window opens once the picture is drawn.
        _after_pictures([this] { _admin_options(); });
      });
      return;
    }
    // Also reached when the panel closed midway. The chain must still end in _admin_options, which
    // gives the step timer back.
    _admin_options();
    return;
  }
  if (!local && (tabs[i] == "Players" || tabs[i] == "Bans")) {
    say(fmt::format("[admin] skipped tab {} ({}): the server is not on this machine", i, tabs[i]));
    _admin_tab(i + 1, std::move(tabs), local);
    return;
  }
  panel->show_tab(int(i));
  _after(3.0, [this, i, tabs = std::move(tabs), local]() mutable {
    _save_shot(fmt::format("admin_{}", i));
    _after_pictures([this, i, tabs = std::move(tabs), local]() mutable { _admin_tab(i + 1, std::move(tabs), local); });
  });
}

void Autotest::_admin_options() {
  if (UI* ui = UI::inst()) {
    ui->close_all();
    ui->action("options");
  }
  _after(1.0, [this] {
    UI* ui = UI::inst();
    if (GameWindow* opt = ui ? ui->get_window_by_key("options") : nullptr) opt->show_tab(4);
    _after(1.0, [this] {
      _save_shot("options_admin");
      // Ends the ADMINSHOTS step: the next one follows after 1 s instead of the parked 999 s.
      walk_t = 1.0;
    });
  });
}

void Autotest::_on_event(const std::string& name, const Json& data) {
  const int n = ++counts[name];
  const bool quiet = name.starts_with("world_snap") || name == "world_self";
  const bool always = name == "input_request" || name == "scroll_display" || name == "world_enter";
  // Every event is counted, but an ordinary one is printed only the first two times. The frequent
  // quiet ones are never printed, the `always` ones each time.
  if (!quiet && (n <= 2 || always)) {
    const double since = get_tree() ? get_tree()->time_s() : t;
    std::string text = engine::json_dump(data).substr(0, 300);
    // The account's password never reaches a printed line, even when an event carries it back.
    text = hide_password(text);
    say(fmt::format("[ev] {:.2f} {} {}", since, name, text));
  }
  const bool newgame = env_set("NADREL_NEWGAME");
  // A LOOK= point is a point of the map it was set on: on the next map the camera follows the
  // hero again.
  if (name == "world_enter") {
    if (Main* m = _main(); m && m->world) m->world->cam_override = {WorldScreen::NO_POINT, WorldScreen::NO_POINT};
  }
  if (name == "title_menu") {
    _title_menu(data);
  } else if (name == "char_create" && newgame && !creating) {
    // Keeps a repeated char_create event from starting a second chain on the same creator.
    creating = true;
    _create(0);
  } else if (name == "quest_menu" && env_set("NADREL_QUESTS")) {
    // `data` is captured by value, since the reference is only good during this call and the
    // answer comes later.
    _after(1.5, [this, data] { _quest_menu(data); });
  } else if (name == "quest_dialog" && env_set("NADREL_QUESTS")) {
    _after(2.0, [this, data] { _quest_dialog(data); });
  } else if (name == "scroll_display" && newgame) {
    _after(1.5, [this] {
      say("[auto] scroll ok");
      _send("ok");
    });
  } else if (name == "input_request" && newgame) {
    _after(1.2, [this, data] { _prompt(data); });
  } else if (name == "world_enter" && !walk.empty() && !_walk_armed) {
    // Armed by the first map only; entering another map must not reset the timer in the middle of
    // the walk.
    _walk_armed = true;
    walk_t = 3.0;
  } else if (name == "input_request" && data.is_object() && data.value("prompt", Json()) == "__channel__") {
    // Comes into play only without NADREL_NEWGAME, whose branch above takes input_request first.
    _after(0.5, [this] { _send("auto"); });
  }
}

void Autotest::_title_menu(const Json& data) {
  (void)data;
  std::string slot = env_set("NADREL_SLOT") ? env("NADREL_SLOT") : "0";
  // The first title menu uses NADREL_SLOT, later ones NADREL_SLOT2 if it is set, so one run can go
  // through two slots.
  if (title_menus >= 1 && env_set("NADREL_SLOT2")) slot = env("NADREL_SLOT2");
  ++title_menus;
  if (slot == "stay") {
    say("[auto] staying on the title screen");
    if (env_set("NADREL_FAKE_TITLE")) _after(1.0, [this] { _fake_title(); });
    return;
  }
  _after(1.0, [this, slot] {
    // A bare slot means play: "2" becomes "play:2" and goes out as the pair play and 2. Text that
    // already has a colon is used as it stands.
    const std::string choice = slot.find(':') != std::string::npos ? slot : "play:" + slot;
    const size_t colon = choice.find(':');
    Main* m = _main();
    if (m && m->menu) {
      // _send_slot bypasses _send, so the answer is recorded here.
      answers.push_back(choice);
      m->menu->_send_slot(choice.substr(0, colon), int(number(choice.substr(colon + 1))));
    } else {
      _send(choice);
    }
  });
}

void Autotest::_fake_title() {
  Json data;
  std::ifstream in(env("NADREL_FAKE_TITLE"), std::ios::binary);
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    // If the file cannot be read or parsed, `data` stays null and the event is emitted all the
    // same.
    if (auto j = engine::json_parse(ss.str())) data = *j;
  }
  say("[auto] fake title_menu");
  if (Game* game = Game::inst()) game->server_event.emit("title_menu", data);
}

void Autotest::_create(int look) {
  Main* m = _main();
  auto* creator = m && m->menu ? dynamic_cast<CharCreator*>(m->menu->_creator.get()) : nullptr;
  if (!creator) {
    // The creator is looked for up to 20 times.
    if (look < 19) {
      _after(0.3, [this, look] { _create(look + 1); });
    } else {
      say("[auto] no creator");
    }
    return;
  }
  engine::Weak<CharCreator> w(creator);
  // NADREL_CLASS counts from 1 and cls_i from 0: "3" gives 2, "9" is clamped to 4, and text that
  // is no number gives -1, clamped to 0. Unset means 4.
  const int cls = env_set("NADREL_CLASS") ? int(number(env("NADREL_CLASS"))) - 1 : 4;
  creator->cls_i = std::clamp(cls, 0, 4);
  creator->_show(0);
  // Each page follows the same pattern: show it, wait 1.5 s, request the picture, and change the
  // creator only once that is drawn. The creator may vanish in between, hence the weak reference
  // checked in every callback.
  _after(1.5, [this, w] {
    _save_shot("create_0");
    _after_pictures([this, w] {
      CharCreator* c = w.get();
      if (!c) return;
      c->hero_name = HERO_NAME;
      c->_set_layer("hair", "bob");
      c->_set_layer("eyes", "blue");
      c->_show(1);
      _after(1.5, [this, w] {
        _save_shot("create_1");
        _after_pictures([this, w] {
          CharCreator* c = w.get();
          if (!c) return;
          c->alloc = {{"str", 2}, {"dex", 6}, {"spi", 1}};
          c->_show(2);
          _after(1.5, [this, w] {
            _save_shot("create_2");
            _after_pictures([this, w] {
              // First sends a name meant to be refused and photographs the result 2 s later, then
              // restores the proper name and submits again through the same creator.
              if (env_set("NADREL_CREATE_BAD")) {
                if (CharCreator* c = w.get()) {
                  c->hero_name = "<bad>";
                  answers.push_back(engine::json_dump(c->answer()));
                  c->_send();
                }
                _after(2.0, [this, w] {
                  _save_shot("create_err");
                  _after_pictures([this, w] {
                    if (CharCreator* c = w.get()) c->hero_name = HERO_NAME;
                    _submit_creator(w);
                  });
                });
              } else {
                _submit_creator(w);
              }
            });
          });
        });
      });
    });
  });
}

// The pictures asked for are taken from the next frame drawn: what they show must not change
// before then.
void Autotest::_after_pictures(std::function<void()> fn, int tries) {
  // With nothing pending, `fn` runs inside this call. Otherwise it is polled every 0.05 s and runs
  // after 40 tries in any case, about 2 s, so a tree that draws nothing does not stop the chain.
  if (pending_pictures() == 0 || tries >= 40) {
    fn();
    return;
  }
  _after(0.05, [this, fn = std::move(fn), tries]() mutable { _after_pictures(std::move(fn), tries + 1); });
}

void Autotest::_submit_creator(const engine::Weak<CharCreator>& w) {
  CharCreator* c = w.get();
  if (!c) return;
  say("[auto] create submit");
  answers.push_back(engine::json_dump(c->answer()));
  c->_send();
}

void Autotest::_prompt(const Json& data) {
  // Only the first six prompts are photographed, as card_0 to card_5.
  if (env_set("NADREL_NO_RICH") && cards < 6) _save_shot(fmt::format("card_{}", cards++));
  const std::string prompt = data.is_object() ? text_of(data.value("prompt", Json(""))) : "";
  const Json opts = data.is_object() ? data.value("valid_options", Json::array()) : Json::array();
  // The order of these checks matters, as a prompt may fit several. One that fits none gets no
  // answer.
  if (opts.is_array() && opts.size() == 1 && opts[0] == "") {
    say("[auto] enter");
    _send("");
  } else if (prompt == "Character name") {
    say("[auto] name");
    _send(HERO_NAME);
  } else if (holds(opts, "c") && holds(opts, "1") && holds(opts, "2") && holds(opts, "3") &&
             !holds(opts, "4")) {
    // Has to be tested before the plain "c" below. Options 1, 2, 3 and c answer "1"; once only c
    // is left, the next branch confirms.
    say("[auto] stat point");
    _send("1");
  } else if (holds(opts, "c")) {
    say("[auto] confirm stats");
    _send("c");
  } else if (holds(opts, "y")) {
    _send("y");
  } else if (prompt == "> " && holds(opts, "1") && holds(opts, "5")) {
    // Here the class is sent as text, unclamped, and defaults to "1", unlike the default index 4
    // in _create.
    const std::string cls = env_set("NADREL_CLASS") ? env("NADREL_CLASS") : "1";
    say("[auto] class " + cls);
    _send(cls);
  }
}

void Autotest::_quest_menu(const Json& data) {
  const std::string want = env("NADREL_QUEST_ID");
  const Json opts = data.is_object() ? data.value("opts", Json::array()) : Json::array();
  if (!opts.is_array()) return;
  for (const Json& o : opts) {
    if (!o.is_object()) continue;
    const std::string k = text_of(o.value("k", Json("")));
    if (k != "offer" && k != "ready") continue;
    const std::string id = text_of(o.value("id", Json("")));
    // The colon is part of the match: "12" fits an id ending in ":12" but not one ending in
    // ":112". With no wanted id, the first offer or finished quest is taken.
    if (!want.empty() && !id.ends_with(":" + want)) continue;
    say("[auto] quest option " + id);
    _quest_answer(id);
    return;
  }
}

void Autotest::_quest_dialog(const Json& data) {
  const std::string mode = data.is_object() ? text_of(data.value("mode", Json(""))) : "";
  say("[auto] quest dialog " + mode);
  // Any mode other than offer or complete is answered with empty text.
  _quest_answer(mode == "offer" ? "accept" : mode == "complete" ? "complete" : "");
}

void Autotest::_quest_answer(const std::string& choice) {
  // As a player's press would: the quest layer closes its window, plays its sound and sends the
  // choice. Without one (no world yet) the choice goes out directly.
  Main* m = _main();
  QuestUI* quests = m && m->world && m->world->hud ? m->world->hud->quests : nullptr;
  if (!quests) {
    _send(choice);
    return;
  }
  // _answer does not go through _send, so the choice is recorded here; the fallback above leaves
  // that to _send.
  answers.push_back(choice);
  quests->_answer(choice);
}

}  // namespace nadrel
