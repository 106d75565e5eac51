/*
 * Turns a map entry's node and chest records into sprites, keeps each node's regrowth time and
 * animates the result. The public record table, with each node's ready_at, and the NodeState map
 * share the same ids, so build fills both before it shows a node. set_node and set_chest change
 * that state, while step compares ready_at with the clock each frame, advances the fades queued by
 * _fade, pulses glows and moves motes. Sprites are held through weak handles and checked before
 * use.
 */
#include "client/world/world_objects.h"

#include "client/world/entities/mob_ent.h"
#include "client/world/map/map_view.h"
#include "client/world/stand_in_log.h"

#include "engine/core/scene_tree.h"
#include "engine/render/draw_list.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

namespace nadrel {

using engine::Json;
using engine::Vec2;

namespace {

double dist(Vec2 a, Vec2 b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

// Makes one key from an id that may come as text or number: 12, 12.0 and "12" all give "12". The
// bound 9e15 lies below 2^53, where a double still holds whole numbers exactly. Null, booleans,
// arrays and objects give an empty text, and build skips such records.
std::string id_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return engine::json_dump(v);
  if (v.is_number_float()) {
    const double x = v.get<double>();
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9e15) return std::to_string(std::int64_t(x));
    return engine::json_dump(v);
  }
  return {};
}

}  // namespace

bool WorldObjects::opened(const Json& rec) {
  const Json* v = engine::jfind(rec, "open");
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty() && v->get_ref<const std::string&>() != "0";
  return false;
}

namespace {

// A number of seconds from the payload: finite and not negative, else 0.
double seconds(double r) { return std::isfinite(r) && r > 0 ? std::min(r, 1e9) : 0.0; }

// Glow pictures by the prop picture they outline, for the run.
struct GlowKey {
  const engine::Texture* tex;
  int x, y, w, h;
  bool operator<(const GlowKey& o) const { return std::tie(tex, x, y, w, h) < std::tie(o.tex, o.x, o.y, o.w, o.h); }
};
struct GlowEntry {
  // Weak, so the cache does not keep the source texture alive; the glow made from it is owned
  // here.
  std::weak_ptr<engine::Texture> src;
  std::shared_ptr<engine::Texture> glow;
};
std::map<GlowKey, GlowEntry>& glow_cache() {
  static std::map<GlowKey, GlowEntry> cache;
  return cache;
}

// One box pass of radius 3 along rows or columns; samples outside count as 0.
void box_pass(std::vector<float>& a, int w, int h, bool rows) {
  std::vector<float> out(a.size(), 0.0f);
  const int n = rows ? w : h, lines = rows ? h : w;
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> float& { return rows ? a[std::size_t(l * w + i)] : a[std::size_t(i * w + l)]; };
    auto put = [&](int i) -> float& { return rows ? out[std::size_t(l * w + i)] : out[std::size_t(i * w + l)]; };
    for (int i = 0; i < n; ++i) {
      float sum = 0;
      for (int k = -3; k <= 3; ++k) {
        if (i + k >= 0 && i + k < n) sum += at(i + k);
      }
      // The divisor stays 7 at the edges, so the blur thins out there: with all samples 1, the
      // first of a long line gets 4 / 7, about 0.57.
      put(i) = sum / 7.0f;
    }
  }
  a.swap(out);
}

}  // namespace

// --- motes ---

MoteLayer::MoteLayer() : engine::CanvasItem("Motes") {}

// Motes fade with their remaining life: at 0.8 s of 1.6 s the core has alpha 0.5 and the rim 0.4.
// The four rim strips overlap neither each other nor the core, since translucent rectangles would
// blend twice where they cross.
void MoteLayer::_draw(engine::DrawList& list) {
  static const engine::Color fill = engine::Color::hex(WorldObjects::NODE_GLOW);
  static const engine::Color rim = engine::Color::hex(WorldObjects::MOTE_RIM);
  for (const Mote& m : motes) {
    const float a = float(std::clamp(m.life / WorldObjects::MOTE_LIFE_S, 0.0, 1.0));
    const Vec2 p{std::round(m.pos.x) - 1.5f, std::round(m.pos.y) - 1.5f};
    list.add_rect({p.x - 1, p.y - 1, 5, 1}, rim.with_alpha(0.8f * a));
    list.add_rect({p.x - 1, p.y + 3, 5, 1}, rim.with_alpha(0.8f * a));
    list.add_rect({p.x - 1, p.y, 1, 3}, rim.with_alpha(0.8f * a));
    list.add_rect({p.x + 3, p.y, 1, 3}, rim.with_alpha(0.8f * a));
    list.add_rect({p.x, p.y, 3, 3}, fill.with_alpha(a));
  }
}

// --- the layer ---

WorldObjects::WorldObjects() : engine::CanvasItem("WorldObjects") { set_process(true); }

WorldObjects::~WorldObjects() = default;

std::string WorldObjects::verb(const std::string& kind) {
  if (kind == "ore") return "Mine";
  if (kind == "tree") return "Chop";
  return "Gather";
}

// An injected clock wins over the tree's. Outside the tree the time is 0, so a ready_at computed
// there would not fit the tree's clock later.
double WorldObjects::_now() const {
  if (clock) return clock();
  if (auto* tree = get_tree()) return double(tree->clock().monotonic_ms()) / 1000.0;
  return 0.0;
}

double WorldObjects::_rand(double lo, double hi) {
  if (random) return lo + (hi - lo) * random();
  if (auto* tree = get_tree()) return tree->rng().range(lo, hi);
  return lo;
}

void WorldObjects::build(MapView* map, const Json& entry) {
  StandInLog::record("WorldObjects.build");
  _map = map;
  const double now = _now();
  for (const auto& rec : engine::jarr(entry, "nodes")) {
    if (!rec.is_object()) continue;
    const Json* idv = engine::jfind(rec, "id");
    const std::string id = idv ? id_text(*idv) : "";
    if (id.empty()) continue;
    Json node = rec;
    // The payload carries the time left, stored here as a moment on the client clock: with now =
    // 50 and r = 30 the node is ready at 80, and a negative r makes it ready at once.
    node["ready_at"] = now + seconds(engine::jnum(rec, "r"));
    const float x = float(engine::jnum(rec, "x")), y = float(engine::jnum(rec, "y"));
    NodeState st;
    // Taken from the position, so that glows do not all pulse in step. At (100, 200) the sum is 37
    // + 22 = 59, which leaves about 2.45 after whole turns. fmod keeps the sign, so a negative sum
    // gets one turn added.
    st.phase = std::fmod(0.37 * x + 0.11 * y, 2.0 * std::numbers::pi);
    if (st.phase < 0) st.phase += 2.0 * std::numbers::pi;
    const std::string s = engine::jstr(rec, "s");
    if (!s.empty()) {
      if (map) st.own = engine::Weak<engine::Sprite>(map->add_sprite(s, x, y + 4.0f));
    } else if (engine::jstr(rec, "k") == "tree" && map) {
      // A tree without a sprite name looks for the map prop that already draws it. The expected
      // point is the middle of the foot box, 8 below its lower edge: a prop at (100, 50) with foot
      // {10, 60, 20, 12} gives (120, 130), and the node must lie within 1 of that on both axes.
      // The first match wins; without one the node has no sprite to fade.
      for (const auto& [o, spr] : map->prop_sprites) {
        auto it = map->props_meta.find(o.name);
        if (it == map->props_meta.end() || !it->second.foot) continue;
        const auto& f = *it->second.foot;
        const float fx = o.x + f[0] + f[2] / 2.0f, fy = o.y + f[1] + f[3] + 8.0f;
        if (std::fabs(fx - x) <= 1.0f && std::fabs(fy - y) <= 1.0f) {
          st.tree = spr;
          break;
        }
      }
    }
    // Both tables must hold the id before _show reads them. A node still regrowing on entry is
    // hidden without a fade.
    nodes[id] = node;
    _nodes[id] = st;
    if (!ready(id)) _show(id, false, true);
  }
  for (const auto& rec : engine::jarr(entry, "chests")) {
    if (!rec.is_object()) continue;
    const Json* nv = engine::jfind(rec, "n");
    const std::string n = nv ? id_text(*nv) : "";
    if (n.empty()) continue;
    ChestState c;
    c.rec = rec;
    const bool open = WorldObjects::opened(rec);
    c.rec["open"] = open ? 1 : 0;
    if (map)
      c.spr = engine::Weak<engine::Sprite>(map->add_sprite(open ? "loot_chest_open" : "loot_chest",
                                                          float(engine::jnum(rec, "x")),
                                                          float(engine::jnum(rec, "y")) + 14.0f));
    // A repeated name replaces the earlier chest, whose sprite would otherwise stay on the map
    // with no state behind it.
    if (auto old = _chests.find(n); old != _chests.end()) {
      if (auto* s = old->second.spr.get()) s->queue_free();
    }
    _chests[n] = c;
  }
}

bool WorldObjects::ready(const std::string& id) const {
  const Json* n = engine::jfind(nodes, id);
  return n && engine::jnum(*n, "ready_at") <= _now();
}

// The time is updated on each call, but a fade starts only when the shown state changes, so a
// repeated message does not restart it. Ids that build did not create are ignored.
void WorldObjects::set_node(const std::string& id, double r) {
  auto it = _nodes.find(id);
  if (it == _nodes.end() || !nodes.contains(id)) return;
  const double wait = seconds(r);
  nodes[id]["ready_at"] = _now() + wait;
  if (wait > 0) {
    if (it->second.up) _show(id, false, false);
  } else if (!it->second.up) {
    _show(id, true, false);
  }
}

void WorldObjects::set_chest(const std::string& name, bool open) {
  auto it = _chests.find(name);
  if (it == _chests.end()) return;
  it->second.rec["open"] = open ? 1 : 0;
  engine::Sprite* s = it->second.spr.get();
  if (!s || !_map) return;
  const engine::AtlasRegion r = _map->frame(open ? "loot_chest_open" : "loot_chest");
  if (!r.valid()) return;
  s->set_region(r);
  // Keeps the bottom centre on the sprite's position when the two pictures differ in size: 40 by
  // 30 gives the offset (-20, -30).
  s->set_offset({-r.region.size.x / 2, -r.region.size.y});
}

// A chest within reach wins even over a nearer node. The comparison is strict, so a thing exactly
// at `reach` is not found. A chest hit sets only `kind`; `n` and `d` keep their defaults.
ObjectHit WorldObjects::nearest(Vec2 point, double reach) const {
  ObjectHit out;
  double best = reach;
  bool found = false;
  for (const auto& [n, c] : _chests) {
    if (WorldObjects::opened(c.rec)) continue;
    const double d = dist({float(engine::jnum(c.rec, "x")), float(engine::jnum(c.rec, "y"))}, point);
    if (d < best) best = d, found = true;
  }
  if (found) {
    out.kind = ObjectHit::Kind::chest;
    return out;
  }
  const double now = _now();
  for (const auto& [id, rec] : nodes.items()) {
    if (engine::jnum(rec, "ready_at") > now) continue;
    const double d = dist({float(engine::jnum(rec, "x")), float(engine::jnum(rec, "y"))}, point);
    if (d < best) {
      best = d;
      out.kind = ObjectHit::Kind::node;
      out.n = rec;
      out.d = d;
    }
  }
  return out;
}

// --- showing and hiding ---

void WorldObjects::_fade(engine::Sprite* s, bool in, bool at_once) {
  if (!s) return;
  // A sprite has at most one fade, as an older one would keep writing its own alpha over the new
  // one.
  std::erase_if(_fades, [s](const Fade& f) { return f.spr.get() == s || !f.spr.get(); });
  const engine::Color c = s->modulate();
  if (at_once) {
    s->set_visible(in);
    s->set_modulate(c.with_alpha(in ? 1.0f : 0.0f));
    return;
  }
  if (in) {
    s->show();
    s->set_modulate(c.with_alpha(0.0f));
    _fades.push_back({engine::Weak<engine::Sprite>(s), 0.0, 1.0, 0.0, FADE_IN_S});
  } else {
    // Starts from the current alpha, so a sprite caught at 0.6 while fading in goes down from 0.6
    // without a jump. It stays visible until step finishes the fade and hides it.
    _fades.push_back({engine::Weak<engine::Sprite>(s), double(c.a), 0.0, 0.0, FADE_OUT_S});
  }
}

void WorldObjects::_show(const std::string& id, bool up, bool at_once) {
  auto it = _nodes.find(id);
  if (it == _nodes.end()) return;
  NodeState& st = it->second;
  st.up = up;
  const Json& rec = nodes[id];
  if (engine::jstr(rec, "k") != "tree") {
    _fade(st.own.get(), up, at_once);
    return;
  }
  engine::Sprite* tree = st.tree.get() ? st.tree.get() : st.own.get();
  if (!tree) return;
  if (!st.stump_tried) {
    // Set before the attempt, so each tree tries for a stump once, even on a map that has no stump
    // picture.
    st.stump_tried = true;
    if (_map && _map->props_meta.count("stump")) {
      engine::Sprite* stump =
          _map->add_sprite("stump", float(engine::jnum(rec, "x")), float(engine::jnum(rec, "y")) - 4.0f);
      if (stump) {
        stump->hide();
        stump->set_modulate(stump->modulate().with_alpha(0.0f));
        st.stump = engine::Weak<engine::Sprite>(stump);
      }
    }
  }
  _fade(tree, up, at_once);
  _fade(st.stump.get(), !up, at_once);
}

// --- every frame ---

void WorldObjects::_process(double delta_s) { step(delta_s); }

// A long stall counts as 0.25 s and a NaN as 0, so fades and motes do not leap. Regrowth reads the
// clock itself and is not held back by the clamp.
void WorldObjects::step(double dt) {
  dt = std::isfinite(dt) ? std::clamp(dt, 0.0, 0.25) : 0.0;
  const double now = _now();
  for (auto& f : _fades) {
    engine::Sprite* s = f.spr.get();
    if (!s) continue;
    f.t += dt;
    const double k = std::clamp(f.t / f.dur, 0.0, 1.0);
    s->set_modulate(s->modulate().with_alpha(float(f.from + (f.to - f.from) * k)));
    if (k >= 1.0 && f.to <= 0.0) s->hide();
  }
  std::erase_if(_fades, [](const Fade& f) { return !f.spr.get() || f.t >= f.dur; });

  const engine::Rect2 seen = MobEnt::view.grown(60.0f);
  for (auto& [id, st] : _nodes) {
    const Json& rec = nodes[id];
    // Runs before `lit` is computed, because _show sets `up`; a node that regrows in this frame
    // can glow at once.
    if (!st.up && engine::jnum(rec, "ready_at") <= now) _show(id, true, false);
    const Vec2 at{float(engine::jnum(rec, "x")), float(engine::jnum(rec, "y"))};
    st.lit = st.up && seen.has_point(at);
    const bool tree = engine::jstr(rec, "k") == "tree";
    if (!tree) {
      engine::Sprite* own = st.own.get();
      if (!own) continue;
      if (st.lit && !st.glow_tried) _make_glow(st, own);
      if (engine::Sprite* g = st.glow.get()) {
        g->set_visible(st.lit && own->visible());
        // Swings between 0.4 and 1.0 with a period of 2 pi * 520 ms, about 3.3 s. The factor of
        // the sprite's own alpha makes the glow fade along with the node.
        const double pulse = 0.4 + 0.6 * (0.5 + 0.5 * std::sin(1000.0 * now / 520.0 + st.phase));
        g->set_modulate(g->modulate().with_alpha(float(pulse * own->modulate().a)));
      }
    } else if (st.lit && now >= st.next_mote && _mote_count < MOTE_MAX) {
      _mote(id, st);
      st.next_mote = now + _rand(0.38, 0.76);
    }
  }
  // Covers unlit nodes too, so motes already in the air finish after their tree is felled or
  // leaves the view.
  for (auto& [id, st] : _nodes) {
    MoteLayer* layer = st.motes.get();
    if (!layer) continue;
    for (auto& m : layer->motes) {
      m.life -= dt;
      m.pos = m.pos + m.vel * float(dt);
    }
    const std::size_t before = layer->motes.size();
    std::erase_if(layer->motes, [](const MoteLayer::Mote& m) { return m.life <= 0; });
    _mote_count -= std::min(_mote_count, before - layer->motes.size());
    layer->queue_redraw();
  }
}

void WorldObjects::_mote(const std::string& id, NodeState& st) {
  MoteLayer* layer = st.motes.get();
  const Json& rec = nodes[id];
  if (!layer) {
    if (!_map || !_map->actors) return;
    layer = _map->actors->make_child<MoteLayer>();
    layer->set_position({float(engine::jnum(rec, "x")), float(engine::jnum(rec, "y")) + 30.0f});
    st.motes = engine::Weak<MoteLayer>(layer);
  }
  MoteLayer::Mote m;
  // The layer lies 30 below the node, so -68 here is 38 above the node's point. At 28 to 46 per
  // second for 1.6 s a mote climbs about 45 to 74.
  m.pos = {float(_rand(-11.0, 11.0)), -38.0f - 30.0f};
  m.vel = {float(_rand(-4.0, 4.0)), float(-_rand(28.0, 46.0))};
  m.life = MOTE_LIFE_S;
  layer->motes.push_back(m);
  ++_mote_count;
  layer->queue_redraw();
}

// --- outline glow ---

engine::Image WorldObjects::glow_image(const engine::Image& src, engine::Rect2i region) {
  if (region.empty()) return engine::Image(1, 1);
  const int w = region.w + 2 * GLOW_PAD, h = region.h + 2 * GLOW_PAD;
  std::vector<float> alpha(std::size_t(w) * std::size_t(h), 0.0f);
  for (int y = 0; y < region.h; ++y) {
    for (int x = 0; x < region.w; ++x) {
      alpha[std::size_t((y + GLOW_PAD) * w + x + GLOW_PAD)] = src.get_pixel(region.x + x, region.y + y).a;
    }
  }
  // Two box passes per direction act as triangle weights that reach 6 pixels, less than GLOW_PAD,
  // so the halo ends inside the picture. Two pixels out from a long straight opaque edge it is 15
  // / 49, about 0.31, and 0.49 after the factor 1.6 below.
  std::vector<float> halo = alpha;
  for (int pass = 0; pass < 2; ++pass) {
    box_pass(halo, w, h, true);
    box_pass(halo, w, h, false);
  }
  const engine::Color col = engine::Color::hex(NODE_GLOW);
  engine::Image out(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float rim = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx || dy) && x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
            rim = std::max(rim, alpha[std::size_t((y + dy) * w + x + dx)]);
        }
      }
      const float a = std::clamp(std::max(rim, std::min(1.0f, 1.6f * halo[std::size_t(y * w + x)])), 0.0f, 1.0f);
      out.set_pixel(x, y, col.with_alpha(a));
    }
  }
  return out;
}

void WorldObjects::_make_glow(NodeState& st, engine::Sprite* own) {
  st.glow_tried = true;
  if (!_map || !_map->props_tex || !_map->props_image()) return;
  const engine::AtlasRegion& r = own->region();
  // The box is read from the CPU copy of the prop atlas, so a sprite with another texture would
  // pick up unrelated pixels.
  if (r.texture != _map->props_tex) return;
  const engine::Rect2i box{int(r.region.position.x), int(r.region.position.y), int(r.region.size.x),
                           int(r.region.size.y)};
  const GlowKey key{r.texture.get(), box.x, box.y, box.w, box.h};
  auto& cache = glow_cache();
  auto it = cache.find(key);
  // A new texture can get the address of a freed one. The weak pointer then no longer locks to
  // this texture, and the glow is made anew.
  if (it == cache.end() || it->second.src.lock() != r.texture) {
    GlowEntry e;
    e.src = r.texture;
    e.glow = engine::Texture::from_image(glow_image(*_map->props_image(), box), engine::TextureFilter::nearest);
    it = cache.insert_or_assign(key, e).first;
  }
  // A sibling placed just before the node's sprite, at the same sorting line, so the body covers
  // it and only the rim and the soft halo show.
  engine::Node* parent = own->get_parent();
  if (!parent) return;
  auto* g = parent->make_child<engine::Sprite>("NodeGlow");
  g->set_centered(engine::Centered::no);
  g->set_texture(it->second.glow);
  g->set_position(own->position());
  // The glow picture is GLOW_PAD larger on each side, so it moves up and left by that much to line
  // up with the body.
  g->set_offset(own->offset() - Vec2{float(GLOW_PAD), float(GLOW_PAD)});
  std::size_t index = 0;
  const auto& kids = parent->children();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (kids[i].get() == own) index = i;
  }
  parent->move_child(g, index);
  g->hide();
  st.glow = engine::Weak<engine::Sprite>(g);
}

}  // namespace nadrel
