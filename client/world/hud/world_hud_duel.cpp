// The duel display (a panel with the opponent, the fight clock and the opponent's health, and a
// large centred text for the countdown, the start and the result) and the channel picker.
#include "client/game.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/entities/char_ent.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Json;

namespace {

// Guards against infinity and NaN from the message. The deadlines in duel_state are sums of these
// values, and a non-finite one would break the comparisons that _tick_duel and duel_view make with
// them.
double seconds_of(const Json& d, std::string_view key, double fallback) {
  const double v = engine::jnum(d, key, fallback);
  return std::isfinite(v) ? v : fallback;
}

// Minutes and seconds, rounded down and never below zero: 125.9 becomes 2:05, and a deadline
// already passed by 3 seconds shows 0:00. Minutes are not split into hours, so 3725 reads 62:05.
std::string clock_text(double s) {
  const long long whole = (long long)std::floor(std::max(0.0, s));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", whole / 60, whole % 60);
  return buf;
}

// Accepts a JSON boolean or a number, where anything but 0 counts as true. A missing key, a null
// or a string, even the string "true", gives false.
bool flag(const Json& j, std::string_view key) {
  const Json* v = engine::jfind(j, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  return false;
}

}  // namespace

// Builds two separate trees, the docked panel and the full-screen column, and leaves both hidden.
// The tree owns the nodes; the members are plain pointers that _tick_duel later fills and shows.
// Each node is set to ignore the mouse, so that clicks on the display can go on to what lies
// behind it.
void WorldHud::_build_duel() {
  auto p = _panel(0.92f, 10, 8);
  p->set_name("Duel");
  p->set_mouse_filter(engine::MouseFilter::ignore);
  p->set_custom_minimum_size({320, 0});
  // The unique_ptr is moved into the tree here, so the member has to come from what add_child
  // returns.
  _duel = static_cast<engine::Control*>(add_child(std::move(p)));
  Style::dock(_duel, "tc", {0, 46});
  auto* col = _duel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "DuelColumn");
  col->set_separation(5);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "DuelRow");
  row->set_mouse_filter(engine::MouseFilter::ignore);
  _duel_vs = row->make_child<engine::Label>("", "DuelVs");
  _duel_vs->set_font_size(13);
  _duel_vs->set_color(Color::hex("#ff8a72"));
  // The opponent's label takes the spare width of the row, which pushes the clock to the right
  // edge.
  _duel_vs->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _duel_vs->set_mouse_filter(engine::MouseFilter::ignore);
  _duel_time = row->make_child<engine::Label>("", "DuelTime");
  _duel_time->set_font_size(13);
  _duel_time->set_color(Style::TEXT_BRIGHT);
  _duel_time->set_mouse_filter(engine::MouseFilter::ignore);
  _duel_bar = static_cast<engine::ProgressBar*>(col->add_child(_progress(Color::hex("#c0392b"), 10)));
  _duel_bar->set_name("DuelBar");
  _duel_bar->set_range(0, 1);
  // The bar starts full and stays so until _tick_duel finds the opponent among the world's
  // entities and sets the real range.
  _duel_bar->set_value(1);
  _duel->hide();

  // The big text is not scaled: a column centred on the screen, its second line under it.
  auto* big = make_child<engine::BoxContainer>(engine::Orientation::vertical, "DuelBigColumn");
  // This column covers the whole screen. If it took the mouse, it would catch clicks everywhere,
  // not just on the text.
  big->set_mouse_filter(engine::MouseFilter::ignore);
  big->set_alignment(engine::Alignment::center);
  big->set_full_rect();
  _duel_big = big->make_child<engine::Label>("", "DuelBig");
  _duel_big->set_font(Style::display(56, 700));
  _duel_big->set_font_size(56);
  _duel_big->set_outline(10, Color::black());
  _duel_big->set_align(engine::TextAlign::center);
  _duel_big->set_mouse_filter(engine::MouseFilter::ignore);
  _duel_big2 = big->make_child<engine::Label>("", "DuelBigSub");
  _duel_big2->set_font(Style::display(20, 600));
  _duel_big2->set_font_size(20);
  _duel_big2->set_color(Style::TEXT);
  _duel_big2->set_outline(6, Color::black());
  _duel_big2->set_align(engine::TextAlign::center);
  _duel_big2->set_mouse_filter(engine::MouseFilter::ignore);
  _duel_big->hide();
  _duel_big2->hide();
}

// A duel goes through countdown, fight and end. Only a countdown creates the record; the other two
// change the one that exists, and an unknown state or a message that is not an object changes
// nothing.
void WorldHud::duel_state(const Json& data) {
  StandInLog::record("hud.duel_state " + engine::json_dump(data));
  if (!data.is_object()) return;
  const std::string state = engine::jstr(data, "state");
  const double now = _now();
  if (state == "countdown") {
    Duel d;
    d.d = data;
    const double in = seconds_of(data, "in", 3);
    // Relative seconds become points on the HUD's own clock. With now at 100, "in" 3 and "time"
    // 300, the fight starts at 103 and ends at 403.
    d.fight_at = now + in;
    d.ends_at = now + in + seconds_of(data, "time", 300);
    // A new countdown replaces whatever duel was held, including one whose result is still on
    // screen.
    duel = std::move(d);
    return;
  }
  if (state != "fight" && state != "end") return;
  // Without a countdown there is no opponent's name, level or id to show, so a lone fight or end
  // message is dropped.
  if (!duel) return;
  const Json* id = engine::jfind(data, "id");
  const Json* mine = engine::jfind(duel->d, "id");
  // Both messages must carry an equal id, or both must lack one. The first test has already ruled
  // out one pointer being null without the other, so *mine can be read whenever id is set.
  if ((id == nullptr) != (mine == nullptr) || (id && *id != *mine)) return;
  // The new state is written into the stored countdown message, which keeps foe_name, foe_lv and
  // foe_id available for the later states.
  duel->d["state"] = state;
  if (state == "fight") {
    // The server's remaining time replaces the end reckoned at the countdown. fight_at is left as
    // it was, and duel_view goes on timing the "FIGHT!" text from it.
    duel->ends_at = now + seconds_of(data, "left", 300);
  } else {
    // A missing result or reason is stored as null, and duel_view then shows a draw or no second
    // line.
    duel->d["result"] = data.contains("result") ? data["result"] : Json();
    duel->d["reason"] = data.contains("reason") ? data["reason"] : Json();
    duel->end_at = now;
  }
}

// Works out the texts and colours from the record and the given time without touching a widget;
// _tick_duel copies them onto the labels. Fields not set for a state stay at their defaults, so
// the clock gets no text once the duel has ended.
WorldHud::DuelView WorldHud::duel_view(const Duel& duel, double now) {
  DuelView v;
  const Json& d = duel.d;
  const std::string state = engine::jstr(d, "state");
  const std::string foe = engine::jstr(d, "foe_name");
  char buf[256];
  std::snprintf(buf, sizeof buf, "\u2694 Duel vs %s \u00b7 Lv %lld", foe.c_str(), (long long)engine::jint(d, "foe_lv", 1));
  v.vs = buf;
  if (state == "countdown") {
    // During the countdown the clock stands still at the full length of the fight.
    v.clock = clock_text(seconds_of(d, "time", 300));
    // Rounded up, so 2.3 seconds left shows 3 and 0.4 shows 1. The lower limit keeps 1 on screen
    // if fight_at passes before the fight message comes.
    v.big = std::to_string(std::max<long long>(1, (long long)std::ceil(duel.fight_at - now)));
    v.big_color = Style::TEXT_BRIGHT;
  } else if (state == "fight") {
    v.clock = clock_text(duel.ends_at - now);
    // If the fight message comes before fight_at, the difference is negative and the text shows at
    // once, staying until DUEL_FIGHT_TEXT_S after the planned start.
    if (now - duel.fight_at < DUEL_FIGHT_TEXT_S) {
      v.big = "FIGHT!";
      v.big_color = Color::hex("#ff6a4a");
    }
  } else if (state == "end") {
    const std::string result = engine::jstr(d, "result");
    if (result == "win") {
      v.big = "VICTORY";
      v.big_color = Style::ACCENT_LIGHT;
    } else if (result == "lose") {
      v.big = "DEFEAT";
      v.big_color = Style::DANGER;
    } else {
      // Any result other than "win" or "lose" ends here, a missing one included.
      v.big = "DRAW";
      v.big_color = Style::TEXT;
    }
    const std::string reason = engine::jstr(d, "reason");
    if (reason == "time") v.second = "Time's up";
    else if (reason == "left") v.second = result == "win" ? foe + " left the fight" : "You left the fight";
  }
  return v;
}

// Runs each frame from tick and is the one place where the duel widgets are shown after being
// built, so duel_state only has to change the record.
void WorldHud::_tick_duel(double now) {
  if (!_duel || !_duel_big) return;
  // The result stays up for DUEL_CLEAR_S after the end message, then the record is dropped. Later
  // frames take the same branch because duel is empty.
  if (!duel || (engine::jstr(duel->d, "state") == "end" && now - duel->end_at > DUEL_CLEAR_S)) {
    _duel->hide();
    _duel_big->hide();
    _duel_big2->hide();
    duel.reset();
    return;
  }
  _duel->show();
  const DuelView v = duel_view(*duel, now);
  _duel_vs->set_text(v.vs);
  _duel_time->set_text(v.clock);
  if (world) {
    // An opponent who is not among the entities leaves the bar at its last value rather than
    // emptying it.
    const auto it = world->ents.find(engine::jstr(duel->d, "foe_id"));
    if (it != world->ents.end()) {
      engine::Node* n = it->second.get();
      // The -1 marks an entity that is neither of the two classes below; the bar is then left
      // alone. A health of 0 passes the test and empties it.
      double hp = -1, mhp = 1;
      if (auto* c = dynamic_cast<CharEnt*>(n)) hp = c->hp, mhp = c->mhp;
      else if (auto* m = dynamic_cast<MobEnt*>(n)) hp = m->hp, mhp = m->mhp;
      if (hp >= 0) {
        // The maximum is held at 1 or more so that the range cannot collapse to nothing, and it is
        // set first so that the value is measured against it.
        _duel_bar->set_range(0, std::max(1.0, mhp));
        _duel_bar->set_value(hp);
      }
    }
  }
  _duel_big->set_text(v.big);
  _duel_big->set_color(v.big_color);
  _duel_big->set_visible(!v.big.empty());
  _duel_big2->set_text(v.second);
  // The second line appears only together with the first.
  _duel_big2->set_visible(!v.big.empty() && !v.second.empty());
}

// Turns the server's reply into one labelled, coloured choice per channel, in the reply's order.
// Entries that are not objects are skipped, and a malformed reply gives an empty list, which the
// picker treats as a single channel.
std::vector<WorldHud::ChannelChoice> WorldHud::channel_choices(const Json& reply) {
  std::vector<ChannelChoice> out;
  if (!reply.is_object()) return out;
  double cap = engine::jnum(reply, "cap", 70);
  if (!std::isfinite(cap)) cap = 70;
  // The fraction is cut off and the result held at 1 or more, because cap_n divides the fill
  // below.
  const long long cap_n = std::max<long long>(1, (long long)cap);
  for (const Json& c : engine::jarr(reply, "channels")) {
    if (!c.is_object()) continue;
    ChannelChoice b;
    b.ch = engine::jint(c, "ch", 0);
    const long long players = (long long)engine::jint(c, "players", 0);
    b.current = flag(c, "current");
    char buf[160];
    std::snprintf(buf, sizeof buf, "Channel %lld     %lld/%lld%s", (long long)b.ch, players, cap_n,
                  b.current ? "  \u00b7 here" : "");
    b.text = buf;
    // Percentage to the nearest whole number, at most 100. With a cap of 70, 53 players make 76
    // and turn orange, while 52 make 74 and keep the accent colour.
    const long long fill = std::min<long long>(100, std::llround(double(players) * 100.0 / double(cap_n)));
    // The server's "full" flag wins over the computed fill, whatever the player count says.
    const Color base = flag(c, "full") ? Style::DANGER : fill >= 75 ? Color::hex("#e8913a") : Style::ACCENT;
    b.color = base.lerp(Color::white(), 0.3f);
    out.push_back(std::move(b));
  }
  return out;
}

// Only sends the request; the popup is built in the callback when the reply comes.
void WorldHud::channel_picker() {
  StandInLog::record("hud.channel_picker");
  Game* g = Game::inst();
  if (!g) return;
  // The HUD may be gone by the time the reply arrives, so the callback holds a weak reference and
  // gives up when it is empty.
  engine::Weak<WorldHud> weak(this);
  g->emit("world_channels", Json::object(), [weak](const Json& reply) {
    WorldHud* self = weak.get();
    if (!self) return;
    const std::vector<ChannelChoice> list = channel_choices(reply);
    UI* ui = UI::inst();
    if (!ui) return;
    if (list.empty()) {
      ui->toast("This area has one channel.");
      return;
    }
    auto panel = std::make_unique<engine::PanelContainer>("Channels");
    panel->set_frame_override("panel", Style::box(Style::PANEL, Style::BORDER_GOLD, 8, 1, 8));
    auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "ChannelList");
    col->set_separation(4);
    auto* head = col->make_child<engine::Label>("Channels", "Heading");
    head->set_font_size(13);
    head->set_color(Style::ACCENT_WARM);
    for (const ChannelChoice& c : list) {
      // The number is copied into the button's callback, since the list is destroyed when this
      // handler returns, long before a click.
      const std::int64_t ch = c.ch;
      auto b = Style::button(c.text, [ch] {
        if (auto* game = Game::inst()) game->emit("world_channel", Json{{"ch", ch}});
        if (auto* u = UI::inst()) u->close_popup();
      });
      b->set_custom_minimum_size({200, 0});
      b->set_font_size(12);
      b->set_color_override("font_color", c.color);
      b->set_color_override("font_disabled_color", c.color);
      // The channel the player is in cannot be chosen again. The disabled colour is set above as
      // well, so its button keeps the colour of its fill.
      b->set_disabled(c.current);
      col->add_child(std::move(b));
    }
    engine::Vec2 at{12, 12};
    if (self->minimap) {
      const engine::Rect2 r = self->minimap->get_root_rect();
      // Opens 6 below the minimap's lower left corner: a map at y 12 that is 200 high puts the
      // popup at y 218. Without a minimap it opens at the corner position above.
      at = {r.position.x, r.position.y + r.size.y + 6};
    }
    ui->popup(std::move(panel), at, self);
  });
}

}  // namespace nadrel
