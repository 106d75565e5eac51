// The boss displays: the boss panel at the top of the screen, the boss's spoken lines, the
// warning when the hero first comes near a boss, the ground markings of a coming boss attack, the
// world-boss news and the large story banner that also announces level-ups.
#include "client/ui/grad_bar.h"
#include "client/ui/style.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/boss_fx.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/sound/voice.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_collision.h"
#include "client/world/world_screen.h"

#include "engine/core/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Vec2;

namespace {

// Numbers and flags of a payload: true, or a number other than 0.
bool truthy(const Json& j, std::string_view key) {
  // A missing key, a string, an array or an object all count as false, so a flag sent as the text
  // "1" stays off.
  const Json* v = engine::jfind(j, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  return false;
}

// Changes ASCII letters alone. The bytes of a multi-byte UTF-8 character lie outside a to z and
// pass through untouched, so an accented letter keeps its case but is not broken.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Swaps NaN and infinity for d. This has to happen before a clamp or a cast to an integer: NaN
// passes through std::clamp unchanged, and casting it to an integer is undefined.
double finite_or(double v, double d) { return std::isfinite(v) ? v : d; }

// The new label belongs to col. Callers use the returned pointer for outline, shadow or wrapping
// and must not delete it.
engine::Label* add_line(engine::Control* col, const std::string& text, const engine::Font& font, float size,
                        Color color) {
  auto* l = col->make_child<engine::Label>(text, "Line");
  l->set_font(font);
  l->set_font_size(size);
  l->set_color(color);
  l->set_align(engine::TextAlign::center);
  l->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
  l->set_mouse_filter(engine::MouseFilter::ignore);
  return l;
}

// Replaces the alpha and keeps the red, green and blue of the modulate colour. The overlay fades
// call it on each tween step.
void set_alpha(engine::Control* c, float a) {
  Color m = c->modulate();
  m.a = a;
  c->set_modulate(m);
}

}  // namespace

void WorldHud::_build_boss() {
  auto p = _panel(0.92f, 12, 10);
  p->set_name("BossPanel");
  p->set_mouse_filter(engine::MouseFilter::ignore);
  p->set_custom_minimum_size({480, 0});
  // The HUD takes over the panel here, so _boss and the label and bar pointers set below are plain
  // views into the tree and are not freed by hand.
  _boss = static_cast<engine::Control*>(add_child(std::move(p)));
  Style::dock(_boss, "tc", {0, 12});
  auto* col = _boss->make_child<engine::BoxContainer>(engine::Orientation::vertical, "BossColumn");
  col->set_separation(5);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "BossRow");
  row->set_mouse_filter(engine::MouseFilter::ignore);
  _boss_name = row->make_child<engine::Label>("", "BossName");
  _boss_name->set_font(Style::display(14, 700));
  _boss_name->set_font_size(14);
  _boss_name->set_color(Color::hex("#ff7a5a"));
  _boss_name->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _boss_name->set_mouse_filter(engine::MouseFilter::ignore);
  _boss_meta = row->make_child<engine::Label>("", "BossMeta");
  _boss_meta->set_font_size(11);
  _boss_meta->set_color(Style::DIM);
  _boss_meta->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _boss_meta->set_mouse_filter(engine::MouseFilter::ignore);
  _boss_bar = col->make_child<GradBar>();
  _boss_bar->set_name("BossBar");
  _boss_bar->setup(Color::hex("#7a1410"), Color::hex("#e0402a"), 16, 10);
  _boss_bar->radius = 4;
  // The trail starts at the full width of the bar; _tick_boss then lets it sink to the health
  // fraction.
  _boss_bar->lag = 1.0;
  _boss_top = col->make_child<engine::Label>("", "BossTop");
  _boss_top->set_font_size(11);
  _boss_top->set_color(Style::ACCENT_PALE);
  _boss_top->set_mouse_filter(engine::MouseFilter::ignore);
  // The panel stays hidden until boss_state finds a boss close enough to open it.
  _boss->hide();
}

// Turns data into text without touching any control. The changing values (fighters, time left,
// rage, health, top damage) come from row, while the name, level and maximum health come from
// cached. With an empty cached object the result is a level 1 "Boss" with a maximum health of 1.
WorldHud::BossLines WorldHud::boss_lines(const Json& row, const Json& cached) {
  BossLines out;
  char buf[256];
  const std::string name = engine::jstr(cached, "n", "Boss");
  const long long lv = (long long)engine::jint(cached, "lv", 1);
  std::snprintf(buf, sizeof buf, "\u2620 %s \u00b7 Lv%lld", name.c_str(), lv);
  out.name = buf;
  std::vector<std::string> meta;
  if (const long long nf = (long long)engine::jint(row, "nf", 0); nf != 0) meta.push_back(std::to_string(nf) + " fighting");
  if (const Json* left = engine::jfind(row, "left"); left && left->is_number()) {
    // Rounds down and never goes below zero: 125.7 seconds becomes 125 and reads "2:05 left", and
    // a negative time reads "0:00 left".
    const long long s = std::max<long long>(0, (long long)std::floor(finite_or(left->get<double>(), 0)));
    std::snprintf(buf, sizeof buf, "%lld:%02lld left", s / 60, s % 60);
    meta.push_back(buf);
  }
  if (truthy(row, "en")) meta.push_back("ENRAGED");
  for (std::size_t i = 0; i < meta.size(); ++i) out.meta += (i ? "  \u00b7  " : "") + meta[i];
  // The maximum is settled first and is at least 1, because it is both the upper bound of the
  // clamp below and the divisor of the percentage. For example, 350 of 1400 gives "25%", and 1500
  // of 1400 is cut to 1400 and gives "100%".
  out.mhp = std::max(1.0, finite_or(engine::jnum(cached, "mhp", 1), 1));
  out.hp = std::clamp(finite_or(engine::jnum(row, "hp", 0), 0), 0.0, out.mhp);
  out.hp_text = std::to_string((long long)std::llround(out.hp * 100.0 / out.mhp)) + "%";
  // At most three entries are listed, each an array with the name first and the damage second. An
  // entry without a second element still gets its line.
  const Json& top = engine::jarr(row, "top");
  for (std::size_t i = 0; i < top.size() && i < 3; ++i) {
    const std::string who = engine::jstr(top[i], std::size_t(0));
    const std::string dmg = _thousands(whole(top[i].is_array() && top[i].size() > 1 ? top[i][1] : Json()));
    std::snprintf(buf, sizeof buf, "%zu. %s  %s", i + 1, who.c_str(), dmg.c_str());
    out.top += (i ? "    " : "") + std::string(buf);
  }
  return out;
}

// Opens the panel or refreshes it from one state row. A row that is turned away here does not
// renew _boss_seen, so an open panel is not closed at once but goes stale and is hidden by
// _tick_boss.
void WorldHud::boss_state(const Json& row, MobEnt* ent) {
  (void)ent;
  StandInLog::record("hud.boss_state " + engine::jstr(row, "id"));
  if (!_boss) return;
  const Vec2 hero = world && world->me ? Vec2{float(world->me->x), float(world->me->y)} : Vec2{0, 0};
  const Vec2 boss{float(finite_or(engine::jnum(row, "x"), 0)), float(finite_or(engine::jnum(row, "y"), 0))};
  const double d = std::hypot(double(boss.x - hero.x), double(boss.y - hero.y));
  const bool showing = _boss->visible();
  // Two distances keep the panel from flickering at the edge: a hidden panel opens within
  // BOSS_OPEN_PX, while an open one is refreshed out to BOSS_KEEP_PX.
  if (d > BOSS_KEEP_PX || (d > BOSS_OPEN_PX && !showing)) return;
  // A wall between hero and boss stops the panel from opening, but does not stop the updates of
  // one already open, so stepping behind a pillar in mid-fight does not lose it.
  if (!showing && world && world->col && world->col->wall_between(hero, boss)) return;
  _boss->show();
  // Stamped with the same clock that _tick_boss compares against, and renewed by every accepted
  // row.
  _boss_seen = _now();
  const Json* cached = nullptr;
  if (world) {
    const auto it = world->mob_static.find(engine::jstr(row, "id"));
    if (it != world->mob_static.end()) cached = &it->second;
  }
  const BossLines l = boss_lines(row, cached ? *cached : Json::object());
  _boss_name->set_text(l.name);
  _boss_meta->set_text(l.meta);
  _boss_top->set_text(l.top);
  _boss_bar->set_values(l.hp, l.mhp, l.hp_text);
}

// Hides a panel whose rows have stopped coming and moves the trail behind the health bar. The
// trail sinks by BOSS_TRAIL_RATE of the full width per second, whatever the frame rate, and the
// max stops it exactly at the current fraction.
void WorldHud::_tick_boss(double dt, double now) {
  if (!_boss || !_boss->visible()) return;
  if (now - _boss_seen > BOSS_STALE_S) {
    _boss->hide();
    return;
  }
  const double frac = _boss_bar->fraction();
  if (_boss_bar->lag > frac) {
    _boss_bar->lag = std::max(frac, _boss_bar->lag - BOSS_TRAIL_RATE * dt);
    _boss_bar->queue_redraw();
  }
}

// Draws one marking per spot on the map's ground node; radius, duration and kind are shared by all
// spots of the event. Without a ground there is nothing to draw on and the event is dropped.
void WorldHud::telegraph(const Json& ev) {
  StandInLog::record("hud.telegraph " + engine::jstr(ev, "k"));
  if (!world || !world->map || !world->map->ground) return;
  const float r = float(finite_or(engine::jnum(ev, "r", 60), 60));
  const double dur = finite_or(engine::jnum(ev, "dur", 1.0), 1.0);
  const std::string k = engine::jstr(ev, "k", "slam");
  for (const Json& spot : engine::jarr(ev, "spots")) {
    // A spot needs both an x and a y. A malformed one is skipped and the others are still drawn.
    if (!spot.is_array() || spot.size() < 2) continue;
    const Vec2 at{float(finite_or(engine::jnum(spot, std::size_t(0)), 0)),
                  float(finite_or(engine::jnum(spot, std::size_t(1)), 0))};
    BossFx::telegraph(world->map->ground, at, r, dur, k);
  }
}

// Makes an invisible column and returns it at once, so that the caller can add its lines.
// Measuring, placing and the caller's then step wait for the next frame, when the minimum size
// includes those lines. The top argument is a fraction of the HUD's height: 0.2 on a height of 900
// puts the column at y 180.
engine::BoxContainer* WorldHud::_overlay_column(const std::string& name, float top,
                                                std::function<void(engine::Control*)> then) {
  auto* col = make_child<engine::BoxContainer>(engine::Orientation::vertical, name);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  col->set_alignment(engine::Alignment::center);
  // Fully clear until the tween started in then fades it in; otherwise the column would show
  // unplaced for a frame.
  col->set_modulate(Color{1, 1, 1, 0});
  // The column may be freed before the next frame, as when a second boss line replaces the first,
  // so the callback holds a weak reference and checks it.
  engine::Weak<engine::Control> weak(col);
  if (auto* s = _sched()) {
    s->next_frame(this, [this, weak, top, then = std::move(then)] {
      engine::Control* c = weak.get();
      if (!c || c->is_queued_for_deletion()) return;
      const Vec2 size = c->get_minimum_size();
      c->set_size(size);
      c->set_position({std::round((get_size().x - size.x) / 2), std::round(get_size().y * top)});
      // The then step runs before _clear_overlays because it may move the column itself, and the
      // overlap test has to start from that final place.
      if (then) then(c);
      _clear_overlays(c);
    });
  }
  return col;
}

// Moves a boss warning or a boss line below the earlier ones still on screen, keeping a gap of 10
// px, and then records it so that later ones avoid it too.
void WorldHud::_clear_overlays(engine::Control* c) {
  const auto bottom_of = [](const engine::Control* o) { return o->get_position().y + o->get_size().y * o->scale().y; };
  // Dropping dead and dying entries first is what allows the loop below to use each remaining
  // pointer without a null check.
  std::erase_if(_top_overlays, [](const engine::Weak<engine::Control>& w) {
    const engine::Control* o = w.get();
    return !o || o->is_queued_for_deletion();
  });
  // Columns with other names, such as the story banner, keep their place and are not recorded, so
  // nothing moves out of their way.
  if (c->name() != "BossNear" && c->name() != "BossLine") return;
  float y = c->get_position().y;
  if (c->name() == "BossNear" && _boss && _boss->visible()) y = std::max(y, std::round(bottom_of(_boss) + 10));
  const float h = c->get_size().y;
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& w : _top_overlays) {
      const engine::Control* o = w.get();
      const float top = o->get_position().y, bottom = bottom_of(o);
      if (y < bottom + 10 && y + h + 10 > top) {
        y = std::round(bottom + 10);
        moved = true;
      }
    }
  }
  c->set_position({c->get_position().x, y});
  _top_overlays.emplace_back(c);
}

void WorldHud::boss_say(const Json& ev) {
  StandInLog::record("hud.boss_say " + engine::jstr(ev, "id"));
  // One spoken line shows at a time: the previous column is released before the new one is built,
  // even if it was still fading.
  if (engine::Control* old = _voice.get()) old->queue_free();
  _voice = nullptr;
  const std::string vo = engine::jstr(ev, "vo");
  if (!vo.empty() && voice) voice->play(engine::jstr(ev, "vb"), vo);
  const bool intro = truthy(ev, "intro");
  const std::string s = engine::jstr(ev, "s");
  const std::string n = engine::jstr(ev, "n");
  // Its timing once placed: in, a hold by its kind and length, out, gone.
  const double hold = intro ? 5.0 : 3.6 + 0.03 * double(visible_chars(s));
  // An ordinary line moves below the open boss panel, and an introduction keeps its place at a
  // fifth of the height. An ordinary line of 40 characters is held for 3.6 + 0.03 * 40 = 4.8
  // seconds, between a fade in of 0.35 and a fade out of 0.8.
  engine::BoxContainer* col = _overlay_column("BossLine", 0.2f, [this, intro, hold](engine::Control* c) {
    if (!intro && _boss && _boss->visible()) {
      const float below = _boss->get_position().y + _boss->get_size().y * _boss->scale().y + 10;
      c->set_position({c->get_position().x, std::round(below)});
    }
    auto tw = engine::create_tween(c);
    const auto fade = [c](float a) { set_alpha(c, a); };
    tw->tween_method<float>(fade, 0.0f, 1.0f, 0.35);
    tw->tween_interval(hold);
    tw->tween_method<float>(fade, 1.0f, 0.0f, 0.8);
    tw->tween_callback([c] { c->queue_free(); });
  });
  if (intro) {
    auto* name = add_line(col, upper(n), Style::display(28, 700).with_extra_spacing(3), 28, Color::hex("#ff7a5a"));
    name->set_outline(5, Color::black());
    auto* sub = add_line(col, upper(engine::jstr(ev, "sub")), Style::display(12, 600), 12, Style::ACCENT_WARM);
    sub->set_outline(3, Color::black());
  }
  const std::string text = intro ? "\u201c" + s + "\u201d" : n + ":  \u201c" + s + "\u201d";
  auto* line = add_line(col, text, Style::ui_font(), intro ? 15 : 13, Color::hex("#f3e6cc"));
  line->set_outline(4, Color::black());
  line->set_wrap(engine::TextWrap::word);
  // The minimum width is the text's own width up to 560 px, or up to the HUD's width less 40 on a
  // narrow screen, and word wrap takes over beyond that. At a HUD width of 400 the limit is 360.
  // The floor of 1 keeps the width positive on a tiny HUD.
  const float wrap = std::min(560.0f, get_size().x - 40);
  line->set_custom_minimum_size({std::max(1.0f, std::min(wrap, line->get_preferred_width())), 0});
  _voice = col;
}

// The fades and the hold add up to 0.6 + 2.4 + 1.2 = 4.2 seconds, after which the column frees
// itself.
void WorldHud::boss_near(const std::string& name) {
  StandInLog::record("hud.boss_near " + name);
  engine::BoxContainer* col = _overlay_column("BossNear", 0.18f, [](engine::Control* c) {
    auto tw = engine::create_tween(c);
    const auto fade = [c](float a) { set_alpha(c, a); };
    tw->tween_method<float>(fade, 0.0f, 1.0f, 0.6);
    tw->tween_interval(2.4);
    tw->tween_method<float>(fade, 1.0f, 0.0f, 1.2);
    tw->tween_callback([c] { c->queue_free(); });
  });
  auto* head = add_line(col, "THE GROUND TREMBLES\u2026", Style::display(22, 700).with_extra_spacing(3), 22,
                        Color::hex("#ff6a52"));
  head->set_shadow(Color{1.0f, 40.0f / 255.0f, 20.0f / 255.0f, 0.6f}, {0, 0}, 8);
  head->set_outline(2, Color{0, 0, 0, 0.8f});
  auto* sub = add_line(col, name + " is near", Style::ui_font(), 12, Style::ACCENT_WARM);
  sub->set_outline(3, Color::black());
}

void WorldHud::story_banner(const std::string& title, const std::string& sub, const std::string& col_hex) {
  StandInLog::record("hud.story_banner " + title + " | " + sub + " | " + col_hex);
  const Color col = Color::hex(col_hex);
  engine::BoxContainer* box = _overlay_column("StoryBanner", 0.16f, [](engine::Control* c) {
    // The pivot must be the centre of the final size, or the scaling would pull the banner towards
    // its top left corner. The size is known here because _overlay_column sets it before it calls
    // this step.
    c->set_pivot_offset(c->get_size() * 0.5f);
    c->set_scale({0.85f, 0.85f});
    // A pause, then it fades in while it grows past full size and settles; held; out; gone.
    auto tw = engine::create_tween(c);
    tw->tween_interval(0.8);
    tw->tween_method<float>([c](float a) { set_alpha(c, a); }, 0.0f, 1.0f, 0.6);
    tw->parallel().tween_method<float>([c](float k) { c->set_scale({k, k}); }, 0.85f, 1.0f, 1.2, engine::Ease::BACK_OUT);
    tw->tween_interval(3.6);
    tw->tween_method<float>([c](float a) { set_alpha(c, a); }, 1.0f, 0.0f, 1.2);
    tw->tween_callback([c] { c->queue_free(); });
  });
  auto* t = add_line(box, upper(title), Style::display(30, 700).with_extra_spacing(4), 30, Color::hex("#fff1cf"));
  t->set_shadow(Color{col.r, col.g, col.b, 0.7f}, {0, 0}, 10);
  t->set_outline(2, Color::black());
  auto* s = add_line(box, sub, Style::ui_font(), 14, col.lerp(Color::white(), 0.35f));
  s->set_outline(3, Color::black());
}

void WorldHud::level_banner(int lv, const std::string& who) {
  StandInLog::record("hud.level_banner " + std::to_string(lv) + " " + who);
  // Levels of zero or less show no banner. An empty who means the player's own hero, and a name
  // means somebody else.
  if (lv <= 0) return;
  story_banner("Level " + std::to_string(lv), who.empty() ? "You grow stronger" : who + " grows stronger", "#ffd76a");
}

std::string WorldHud::spawn_direction(Vec2 v) {
  const double len = std::hypot(double(v.x), double(v.y));
  // Written as a negated comparison so that a NaN length also ends here and never reaches the
  // table index below.
  if (!(len >= SPAWN_HERE_PX)) return " \u2014 right here!";
  static const char* WORDS[] = {"east", "south-east", "south", "south-west", "west", "north-west", "north", "north-east"};
  // Map y grows downward, so the angle runs from east towards south.
  const double sector = std::round(std::atan2(double(v.y), double(v.x)) * 180.0 / M_PI / 45.0);
  // Each direction covers 45 degrees around its axis, and the modulo folds negative sectors into 0
  // to 7. An offset of (100, 100) is 45 degrees, sector 1, "south-east"; (0, -100) is -90 degrees,
  // sector -2, index 6, "north". Sectors 4 and -4 both give "west".
  const int i = ((int(sector) + 8) % 8 + 8) % 8;
  return std::string(" to the ") + WORDS[i];
}

// Builds the title and subtitle for a spawn, a kill or an expiry and shows nothing itself. Any
// other kind gives nullopt, for which boss_event raises no banner.
std::optional<WorldHud::News> WorldHud::boss_news(const Json& d, Vec2 hero) {
  const std::string kind = engine::jstr(d, "kind");
  const std::string name = engine::jstr(d, "name");
  if (kind == "spawn") {
    const Vec2 at{float(finite_or(engine::jnum(d, "x"), 0)), float(finite_or(engine::jnum(d, "y"), 0))};
    return News{"\u2620 " + name + " has risen" + spawn_direction(at - hero),
                "World boss \u00b7 anyone can join the fight \u00b7 marked on your map"};
  }
  if (kind == "kill") {
    // Lists up to three names from the top of the damage table. With an empty table the subtitle
    // is "Victory!".
    std::string sub;
    const Json& top = engine::jarr(d, "top");
    for (std::size_t i = 0; i < top.size() && i < 3; ++i)
      sub += (i ? "   " : "") + std::to_string(i + 1) + ". " + engine::jstr(top[i], std::size_t(0));
    return News{"\u2620 " + name + " has fallen", sub.empty() ? "Victory!" : sub};
  }
  if (kind == "expire") return News{name + " retreats\u2026", "It will return"};
  return std::nullopt;
}

void WorldHud::boss_event(const Json& data) {
  StandInLog::record("hud.boss_event " + engine::json_dump(data));
  // Without a hero the direction is measured from the map origin.
  const Vec2 hero = world && world->me ? Vec2{float(world->me->x), float(world->me->y)} : Vec2{0, 0};
  if (const auto n = boss_news(data, hero)) banner(n->title, n->sub);
}

}  // namespace nadrel
