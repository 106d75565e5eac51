'use strict';
// The life in the development server's world: other players who walk their
// rounds through the town (stopping, turning, sprinting), monsters that wander
// over the field, and two hunters there who fight them. The simulation runs on
// a clock it is given and draws from a seeded random source, so the same
// steps give the same world; `snapshot` gives one player's view of it as the
// rows and events of a "world_snap".
//
// Monster kinds are rows of MONSTER_KINDS; the field's herds are rows of
// FIELD_HERDS. Adding a kind is one row in each.

const { gear_of } = require('./sim_gear');
const { Rng } = require('./world_art/raster');

const T = 32;
const WALK_SPEED = 150;
const SPRINT_MULT = 1.6;
// How far from the hero a row is still sent, per axis (a wide screen at the
// smallest zoom shows about 820 by 520 world pixels round the hero).
const VIEW_X = 900;
const VIEW_Y = 640;
// Sub-step of the simulation, seconds.
const STEP_S = 0.05;
// Events older than this are dropped, seconds.
const EVENT_KEEP_S = 3;
const RESPAWN_S = 9;
// A respawned monster's rows carry `nw` this long, seconds.
const FRESH_S = 1;

// Monster kinds: sprite id `s` (a picture of lib/monster_art.js, or a humanoid
// look of the client's MOB_LOOKS), name `n`, level `lv`, maximum health `mhp`,
// walking speed (px/s), how far it strays from home (px), the damage of its
// strike and the seconds between strikes. A kind with `notice` goes for a hero
// who comes that near (px): it chases, strikes and gives up past its leash. A
// `boss` also roars, leaps at the hero and enrages.
const MONSTER_KINDS = {
  slime: { s: '005_1', n: 'Meadow Slime', lv: 2, mhp: 60, speed: 34, range: 110, dmg: 4, every: 1.8 },
  adder: { s: '004_1', n: 'Grass Adder', lv: 3, mhp: 45, speed: 64, range: 170, dmg: 5, every: 1.2, notice: 110 },
  wolf: { s: '001_1', n: 'Grey Wolf', lv: 5, mhp: 140, speed: 52, range: 200, dmg: 9, every: 1.6, notice: 150 },
  goblin: { s: '002_1', n: 'Goblin Cutter', lv: 4, mhp: 70, speed: 58, range: 140, dmg: 6, every: 1.4, notice: 140 },
  spider: { s: '003_1', n: 'Brush Spider', lv: 6, mhp: 90, speed: 70, range: 120, dmg: 7, every: 1.3, notice: 130 },
  shade: { s: '006_1', n: 'Mournful Shade', lv: 7, mhp: 80, speed: 40, range: 120, dmg: 8, every: 1.6, notice: 120 },
  bat: { s: '007_1', n: 'Dusk Bat', lv: 3, mhp: 35, speed: 80, range: 160, dmg: 3, every: 1.0 },
  wisp: { s: '008_1', n: 'Marsh Light', lv: 4, mhp: 40, speed: 30, range: 90, dmg: 3, every: 2.0 },
  direwolf: { s: '001_2', n: 'Dire Wolf', lv: 8, mhp: 260, speed: 60, range: 160, dmg: 12, every: 1.5, notice: 170 },
  bandit: { s: 'bandit', n: 'Roadside Bandit', lv: 6, mhp: 110, speed: 60, range: 100, dmg: 8, every: 1.3, notice: 150 },
  ogre: { s: '090_1', n: 'Gorrak the Ogre Chief', lv: 12, mhp: 1500, speed: 46, range: 60, dmg: 22, every: 1.8,
    notice: 260, boss: true, title: 'Chief of the Ogre Clans', intro: 'Who dares walk into my clearing?',
    lines: ['Gorrak will crush you!', 'Your bones will feed the pond!', 'Stand still, little one!'] },
  // The town's guards (a `guard` never walks or strikes: it throws TOWN_BOSS_ATTACKS at heroes near it).
  warden: { s: '090_1', n: 'Ashen Warden', lv: 14, mhp: 2000, speed: 0, range: 0, dmg: 0, every: 2, boss: true, guard: true,
    title: 'Keeper of the Old Road' },
  rimelord: { s: 'warlord', n: 'Rimebound Warlord', lv: 16, mhp: 2400, speed: 0, range: 0, dmg: 0, every: 2, boss: true,
    guard: true, title: 'Frost of the Northern Pass' },
};

// Where the monsters of the field live: a kind and a home in tile units; `ch`
// makes it a champion of that title.
const FIELD_HERDS = [
  { kind: 'slime', home: [10, 26] }, { kind: 'slime', home: [14, 29] }, { kind: 'slime', home: [12, 16] },
  { kind: 'adder', home: [18, 25] }, { kind: 'bat', home: [21, 15] }, { kind: 'adder', home: [9, 33] },
  { kind: 'wolf', home: [22, 31] }, { kind: 'wolf', home: [43, 17] }, { kind: 'slime', home: [48, 14] },
  { kind: 'adder', home: [27, 36] },
  // A wolf pack and a goblin band near the road, and more further on.
  { kind: 'wolf', home: [16, 24] }, { kind: 'wolf', home: [17, 25] }, { kind: 'wolf', home: [15, 25] },
  { kind: 'goblin', home: [26, 27] }, { kind: 'goblin', home: [27, 28] }, { kind: 'spider', home: [34, 22] },
  { kind: 'adder', home: [20, 33] }, { kind: 'shade', home: [44, 13] }, { kind: 'bat', home: [36, 16] },
  { kind: 'wisp', home: [30, 26] }, { kind: 'bandit', home: [52, 35] }, { kind: 'bandit', home: [53, 36] },
  { kind: 'direwolf', home: [19, 30], ch: 'Savage' },
  // The ogre chief keeps the clearing east of the pond.
  { kind: 'ogre', home: [50, 20] },
];
// The town's outskirts hold two guards while the server's setting `town_bosses` is on: a fire
// one in the south-west and a blue one in the south-east, each with a fixed id.
const TOWN_HERDS = [
  { kind: 'warden', home: [7, 31], map: 'brightwater', id: 'boss_ash' },
  { kind: 'rimelord', home: [41, 31], map: 'brightwater', id: 'boss_rime' },
];
// A guard's attacks, in turn: every kind on one spot and on three, with each wind-up. It
// throws the next one at a hero within GUARD_REACH_PX, GUARD_REST_S after the last one landed.
const TOWN_BOSS_ATTACKS = [
  { k: 'slam', dur: 1, n: 1 }, { k: 'mark', dur: 2, n: 3 }, { k: 'leap', dur: 0.3, n: 1 },
  { k: 'slam', dur: 0, n: 3 }, { k: 'mark', dur: 0.3, n: 1 }, { k: 'leap', dur: 2, n: 3 },
];
const GUARD_REACH_PX = 420;
const GUARD_REST_S = 2.5;
// A boss roars, leaps and gives up at these times and distances.
const BOSS_ROAR_S = 8;
const BOSS_LEAP_S = 9;
const BOSS_LEAP_DUR = 1.2;
const BOSS_LEASH_PX = 600;
const BOSS_ENRAGE_S = 40;

const look = (body, hair, torso, weapon, extra = {}) => ({
  body, head: body, eyes: 'brown', legs: 'pants_brown', feet: 'boots_brown', torso, hair, weapon, ...extra,
});

// A round is a list of legs: walk to a point (tile units), sprint to one, or
// stand for a while facing a way. It starts again from its first leg.
const walk = (x, y) => ({ to: [x, y], run: false });
const run = (x, y) => ({ to: [x, y], run: true });
const stand = (s, face) => ({ wait: s, face });

const TOWN_ROUNDS = {
  square: [walk(19.5, 13.4), walk(28.5, 13.4), stand(1.5, 'south'), walk(30, 17.6), walk(28.5, 20), walk(19.5, 20),
    stand(2, 'north'), walk(18.3, 17.6)],
  square_back: [walk(28.5, 20), walk(19.5, 20), walk(18.3, 17.6), stand(1, 'west'), walk(19.5, 13.4),
    walk(28.5, 13.4), walk(30, 17.6), stand(2.5, 'east')],
  gate: [walk(32, 17.1), walk(43.5, 16.7), stand(2, 'east'), stand(1, 'north'), run(32, 17.1), stand(1.5, 'west')],
  inn: [walk(24, 12.6), walk(24, 8.9), stand(2.5, 'north'), walk(24, 12.6), walk(21, 13.2), stand(1.5, 'west'),
    walk(24, 12.6)],
  south: [walk(24, 22.8), walk(24, 27), walk(20, 29.6), walk(15.5, 30.2), stand(2, 'north'), run(20, 29.6),
    run(24, 27), walk(24, 22.8), stand(1, 'north')],
  smithy: [walk(16.8, 17.3), walk(10.5, 17.3), stand(3, 'west'), stand(1, 'south'), walk(16.8, 17.3),
    stand(1.5, 'east')],
  // To the blue house's door, round the house to the well, and back the same way.
  well: [walk(31, 27.9), walk(35, 28.2), stand(2, 'north'), walk(39.5, 28.2), walk(39.5, 22.6), walk(37, 22.2),
    stand(2.5, 'east'), walk(39.5, 22.6), walk(39.5, 28.2), walk(31, 27.9), walk(24.3, 27)],
};

// The town's other players: account id `u`, name, title, guild, look and round.
const TOWNSFOLK = [
  { u: 'p_wren', n: 'Wren', ti: 'the Wanderer', gn: 'Lanternbearers', round: 'square', at: 0,
    look: look('female', 'bob', 'leather_green', 'bow', { back: 'quiver' }) },
  { u: 'p_odo', n: 'Odo Brambleford', ti: '', gn: 'Lanternbearers', round: 'square_back', at: 3,
    look: look('male', 'short_brown', 'plate_iron', 'sword') },
  { u: 'p_kestra', n: 'Kestra', ti: 'Frostcaller', gn: '', round: 'gate', at: 1,
    look: look('female', 'long_black', 'robe_blue', 'staff') },
  { u: 'p_maelis', n: 'Maelis', ti: '', gn: 'Dawn Chorus', round: 'inn', at: 2,
    look: look('female', 'bun_blonde', 'robe_white', 'wand') },
  { u: 'p_corwin', n: 'Corwin Vale', ti: 'Oathkeeper', gn: 'Dawn Chorus', round: 'south', at: 0,
    look: look('male', 'mohawk_red', 'leather_black', 'dagger') },
  { u: 'p_tamsin', n: 'Tamsin', ti: '', gn: '', round: 'smithy', at: 4,
    look: look('female', 'braid_brown', 'plate_iron', 'axe', { head: 'female' }) },
  { u: 'p_barnaby', n: 'Barnaby', ti: 'the Elder', gn: '', round: 'well', at: 1,
    look: look('male', 'bald', 'robe_white', 'staff', { head: 'elder' }) },
];

// The hunters of the field: they walk their beat and fight what comes near.
const HUNTERS = [
  { u: 'p_sable', n: 'Sable', ti: 'Boarbane', gn: 'Lanternbearers', beat: [[12, 24], [20, 28], [14, 32], [8, 28]],
    look: look('female', 'long_black', 'leather_green', 'bow', { back: 'quiver' }), dmg: [9, 15] },
  { u: 'p_grist', n: 'Grist', ti: '', gn: 'Dawn Chorus', beat: [[16, 15], [24, 14], [20, 17]],
    look: look('male', 'short_brown', 'plate_iron', 'greatsword'), dmg: [12, 20] },
];
const HUNTER_MHP = 220;
const HUNT_RANGE = 320;
const STRIKE_RANGE = 40;
const HUNTER_EVERY = 1.1;

// The walks of the roaming NPCs, under the server's control: per map and NPC id a
// round of points (tile units) walked at NPC_WALK_SPEED, with a rest between walks.
const NPC_WALK_SPEED = 40;
const NPC_REST = [3, 7];
const NPC_ROUTES = {
  brightwater: {
    npc6: [[28, 25], [24.3, 27], [24, 22.6], [28.5, 18.5]],
    npc7: [[20, 29.6], [15.5, 30.2], [18, 24]],
  },
  forest_edge: {
    npc2: [[22, 23], [18, 21.4], [26, 24]],
  },
};

const face_of = (dx, dy, f) => {
  if (Math.abs(dx) > Math.abs(dy) + 0.01) return dx > 0 ? 'east' : 'west';
  if (Math.abs(dy) > 0.01) return dy > 0 ? 'south' : 'north';
  return f;
};
const round1 = (v) => Math.round(v * 10) / 10;

// One character that walks: position, facing and the moving and sprinting
// flags, moved toward a point at walking or sprinting speed.
class Walker {
  constructor(x, y, f = 'south') {
    Object.assign(this, { x, y, f, moving: false, sprinting: false });
  }

  // Walks toward (tx, ty) for dt seconds; true once there.
  toward(tx, ty, speed, dt, sprinting = false) {
    const dx = tx - this.x;
    const dy = ty - this.y;
    const dist = Math.hypot(dx, dy);
    const reach = speed * dt;
    this.f = face_of(dx, dy, this.f);
    if (dist <= reach) {
      this.x = tx;
      this.y = ty;
      this.moving = false;
      this.sprinting = false;
      return true;
    }
    this.x += (dx / dist) * reach;
    this.y += (dy / dist) * reach;
    this.moving = true;
    this.sprinting = sprinting;
    return false;
  }

  still(f) {
    this.moving = false;
    this.sprinting = false;
    if (f) this.f = f;
  }
}

class WorldSim {
  // `maps`: map id → {walls (Uint8Array, 1 a wall), w, h (tiles)}; `seed` for
  // the random source; `t0` the server time in seconds the world starts at.
  constructor({ maps = {}, seed = 1, t0 = 0 } = {}) {
    this._maps = maps;
    this._rng = new Rng(seed);
    this.t = t0;
    this._seq = 0;
    this._next_mob = 1;
    this.events = { brightwater: [], forest_edge: [] };
    this.players = { brightwater: [], forest_edge: [] };
    this.monsters = { forest_edge: [], brightwater: [] };
    // The heroes of real players, per map: [{id, x, y}] (the server sets them before each advance).
    this.heroes = { brightwater: [], forest_edge: [] };
    this._respawns = [];
    this.roamers = {};
    // Whether the field's hunters go for monsters (the server's setting `field_hunters`).
    this.hunting = true;
    for (const folk of TOWNSFOLK) this.players.brightwater.push(this._townsperson(folk));
    for (const hunter of HUNTERS) this.players.forest_edge.push(this._hunter(hunter));
    for (const herd of FIELD_HERDS) this.monsters.forest_edge.push(this._spawn(herd, false));
  }

  // The map's roaming NPCs (records with `r` and a route in NPC_ROUTES) start their rounds: one
  // with a `w` in its record is walking to that point already.
  add_roamers(map_id, npcs) {
    const routes = NPC_ROUTES[map_id] || {};
    const list = [];
    for (const rec of npcs || []) {
      const route = routes[rec.id];
      if (!rec.r || !route) continue;
      const i = Number(String(rec.id).replace(/^npc/, ''));
      if (!Number.isInteger(i)) continue;
      const npc = { i, id: rec.id, x: rec.x, y: rec.y, route: route.map(([tx, ty]) => [tx * T, ty * T]), leg: 0, walk: null, rest: 0 };
      if (Array.isArray(rec.w) && rec.w.length >= 3) {
        npc.walk = { fx: rec.x, fy: rec.y, tx: rec.w[0], ty: rec.w[1], d: rec.w[2], at: this.t };
      } else {
        npc.rest = this._rng.range(NPC_REST[0], NPC_REST[1]);
      }
      list.push(npc);
    }
    this.roamers[map_id] = list;
  }

  // Where a roaming NPC stands now, and the walk it is on: [to x, to y, seconds left] or null.
  roamer_state(map_id, id) {
    const npc = (this.roamers[map_id] || []).find((n) => n.id === id);
    if (!npc) return null;
    if (!npc.walk) return { x: npc.x, y: npc.y, w: null };
    const left = Math.max(0, npc.walk.at + npc.walk.d - this.t);
    return { x: round1(npc.x), y: round1(npc.y), w: [npc.walk.tx, npc.walk.ty, Math.round(left * 100) / 100] };
  }

  _roam(map_id, npc, dt) {
    if (npc.walk) {
      const w = npc.walk;
      const k = w.d > 0 ? Math.min(1, (this.t - w.at) / w.d) : 1;
      npc.x = w.fx + (w.tx - w.fx) * k;
      npc.y = w.fy + (w.ty - w.fy) * k;
      if (k >= 1) {
        npc.walk = null;
        npc.rest = this._rng.range(NPC_REST[0], NPC_REST[1]);
        npc.leg = (npc.leg + 1) % npc.route.length;
      }
      return;
    }
    npc.rest -= dt;
    if (npc.rest > 0) return;
    const [tx, ty] = npc.route[npc.leg];
    const d = Math.round((Math.hypot(tx - npc.x, ty - npc.y) / NPC_WALK_SPEED) * 100) / 100;
    npc.walk = { fx: npc.x, fy: npc.y, tx, ty, d, at: this.t };
    this._event(map_id, { t: 'npcw', i: npc.i, fx: round1(npc.x), fy: round1(npc.y), tx, ty, d }, npc.x, npc.y, true);
  }

  // The live monster nearest (x, y) within `reach` px, or null.
  monster_near(map_id, x, y, reach) {
    let best = null;
    let best_d = reach;
    for (const m of this.monsters[map_id] || []) {
      if (m.dead) continue;
      const d = Math.hypot(m.body.x - x, m.body.y - y);
      if (d <= best_d) {
        best = m;
        best_d = d;
      }
    }
    return best;
  }

  // A hero strikes a monster: "hit" (and "die" when it falls). Gives whether it fell. A boss
  // keeps each striker's damage under the name `by`.
  strike(map_id, m, amount, crit, by = '') {
    if (!m || m.dead) return false;
    m.hp = Math.max(0, m.hp - amount);
    if (m.kind.boss && by) {
      if (!m.dmg) m.dmg = new Map();
      m.dmg.set(by, (m.dmg.get(by) || 0) + amount);
    }
    this._event(map_id, { t: 'hit', id: m.id, a: amount, c: crit ? 1 : 0, ally: 0 }, m.body.x, m.body.y);
    if (m.hp > 0) return false;
    this._kill(m, map_id);
    return true;
  }

  // An event of a hero's own (a swing, a cast, a heal, a gathering) for the snapshots round it.
  hero_event(map_id, ev, x, y) {
    if (!this.events[map_id]) this.events[map_id] = [];
    this._event(map_id, ev, x, y);
  }

  _townsperson(folk) {
    const legs = TOWN_ROUNDS[folk.round];
    const at = folk.at % legs.length;
    // It starts where the leg before its first one ends.
    let start = null;
    for (let i = 1; i <= legs.length && !start; i++) start = legs[(at - i + legs.length) % legs.length].to;
    const body = new Walker(start[0] * T, start[1] * T);
    return { ...this._row_base(folk), body, legs, leg: at, left: 0, hp: 180, mhp: 180 };
  }

  _hunter(hunter) {
    const [x, y] = hunter.beat[0];
    return { ...this._row_base(hunter), body: new Walker(x * T, y * T), beat: hunter.beat, leg: 1, dmg: hunter.dmg,
      hp: HUNTER_MHP, mhp: HUNTER_MHP, prey: null, next_strike: 0, rest: 0 };
  }

  _row_base(who) {
    return { id: `${who.u}_0`, u: who.u, n: who.n, ti: who.ti, gn: who.gn, look: who.look };
  }

  _spawn(herd, fresh) {
    const kind = MONSTER_KINDS[herd.kind];
    const [hx, hy] = herd.home;
    const m = {
      id: herd.id || `m${this._next_mob++}`, herd, kind, map: herd.map || 'forest_edge',
      home: [hx * T, hy * T], body: new Walker(hx * T, hy * T),
      hp: kind.mhp, target: null, wait: this._rng.range(0, 2), foe: null, next_strike: 0,
      fresh_until: fresh ? this.t + FRESH_S : -1, dead: false, ch: herd.ch || '',
      chasing: null, striking: false, en: false, fight_t: 0, leap: null, next_roar: 0, next_leap: 0,
      turn: 0, next_attack: 0, boom: null, hold: false,
    };
    return m;
  }

  // A wall or water tile, or off the map; unknown maps have no walls.
  walkable(map_id, x, y) {
    const map = this._maps[map_id];
    if (!map) return true;
    const tx = Math.floor(x / T);
    const ty = Math.floor(y / T);
    if (tx < 0 || ty < 0 || tx >= map.w || ty >= map.h) return false;
    return !map.walls[ty * map.w + tx];
  }

  // An event at (x, y) for the snapshots of viewers near it; `all` for every viewer on the map.
  _event(map_id, ev, x, y, all = false) {
    this.events[map_id].push({ seq: ++this._seq, at: this.t, x, y, ev, all });
  }

  // Advances the world to server time `t` (seconds) in short steps.
  advance(t) {
    let left = Math.min(t - this.t, 5);
    while (left > 1e-9) {
      const dt = Math.min(STEP_S, left);
      this.t += dt;
      left -= dt;
      this._step(dt);
    }
    this.t = Math.max(this.t, t);
    for (const list of Object.values(this.events)) {
      while (list.length && list[0].at < this.t - EVENT_KEEP_S) list.shift();
    }
  }

  _step(dt) {
    for (const p of this.players.brightwater) this._walk_round(p, dt);
    for (const [map_id, list] of Object.entries(this.roamers)) for (const npc of list) this._roam(map_id, npc, dt);
    for (const list of Object.values(this.monsters)) for (const m of list) this._monster(m, dt);
    for (const h of this.players.forest_edge) this._hunt(h, dt);
    for (let i = this._respawns.length - 1; i >= 0; i--) {
      if (this._respawns[i].at > this.t) continue;
      const herd = this._respawns[i].herd;
      this.monsters[herd.map || 'forest_edge'].push(this._spawn(herd, true));
      this._respawns.splice(i, 1);
    }
  }

  _walk_round(p, dt) {
    const leg = p.legs[p.leg];
    let done;
    if (leg.wait !== undefined) {
      p.body.still(leg.face);
      p.left += dt;
      done = p.left >= leg.wait;
    } else {
      const speed = leg.run ? WALK_SPEED * SPRINT_MULT : WALK_SPEED;
      done = p.body.toward(leg.to[0] * T, leg.to[1] * T, speed, dt, leg.run);
    }
    if (done) {
      p.leg = (p.leg + 1) % p.legs.length;
      p.left = 0;
    }
  }

  _monster(m, dt) {
    if (m.dead) return;
    if (m.kind.guard) return this._guard(m);
    const body = m.body;
    if (m.foe) {
      const foe = m.foe;
      if (foe.prey !== m) {
        m.foe = null;
      } else {
        body.still();
        body.f = face_of(foe.body.x - body.x, foe.body.y - body.y, body.f);
        if (this.t >= m.next_strike && Math.hypot(foe.body.x - body.x, foe.body.y - body.y) <= STRIKE_RANGE + 8) {
          m.next_strike = this.t + m.kind.every;
          this._event(m.map, { t: 'swing', id: m.id, f: body.f, k: 'melee' }, body.x, body.y);
          const amount = Math.max(1, Math.round(m.kind.dmg * this._rng.range(0.8, 1.2)));
          foe.hp = Math.max(1, foe.hp - amount);
          this._event(m.map, { t: 'hit', id: foe.id, a: amount, c: 0, ally: 1 }, foe.body.x, foe.body.y);
        }
        return;
      }
    }
    if (this._aggro(m, dt)) return;
    if (m.target) {
      if (body.toward(m.target[0], m.target[1], m.kind.speed, dt)) {
        m.target = null;
        m.wait = this._rng.range(1.2, 4);
      }
      return;
    }
    body.still();
    m.wait -= dt;
    if (m.wait > 0) return;
    // A new spot near home that a monster can stand on; after a few misses it waits again.
    for (let tries = 0; tries < 6; tries++) {
      const a = this._rng.range(0, Math.PI * 2);
      const r = this._rng.range(m.kind.range * 0.3, m.kind.range);
      const x = m.home[0] + Math.cos(a) * r;
      const y = m.home[1] + Math.sin(a) * r;
      if (this.walkable(m.map, x, y) && this.walkable(m.map, (x + body.x) / 2, (y + body.y) / 2)) {
        m.target = [x, y];
        return;
      }
    }
    m.wait = 1;
  }

  // The heroes of a map, as the server last reported them.
  set_heroes(map_id, heroes) {
    this.heroes[map_id] = heroes.filter((h) => h && Number.isFinite(h.x) && Number.isFinite(h.y));
  }

  // A monster that goes for heroes: notices one within reach of it and of its
  // home, chases, strikes it, and gives up past its leash. True when it acted.
  _aggro(m, dt) {
    const kind = m.kind;
    if (!kind.notice) return false;
    const body = m.body;
    const heroes = this.heroes[m.map] || [];
    const leash = kind.boss ? BOSS_LEASH_PX : Math.max(kind.range * 1.6, 240);
    const near_home = (h) => Math.hypot(h.x - m.home[0], h.y - m.home[1]) <= leash;
    let hero = m.chasing ? heroes.find((h) => h.id === m.chasing) : null;
    if (hero && !near_home(hero)) hero = null;
    if (!hero && m.chasing) {
      // Given up: home again, and a boss forgets the fight.
      m.chasing = null;
      m.striking = false;
      m.leap = null;
      m.target = [m.home[0], m.home[1]];
      if (kind.boss) Object.assign(m, { hp: kind.mhp, en: false, fight_t: 0, dmg: new Map(), said: 0 });
      return false;
    }
    if (!hero) {
      hero = heroes.find((h) => Math.hypot(h.x - body.x, h.y - body.y) <= kind.notice && near_home(h));
      if (!hero) return false;
      m.chasing = hero.id;
      m.target = null;
      m.next_strike = Math.max(m.next_strike, this.t + 0.6);
      if (kind.boss) Object.assign(m, { next_roar: this.t + 1.5, next_leap: this.t + 4 });
    }
    const dx = hero.x - body.x;
    const dy = hero.y - body.y;
    const d = Math.hypot(dx, dy);
    if (kind.boss && this._boss(m, hero, d, dt)) return true;
    if (d > STRIKE_RANGE) {
      m.striking = false;
      const [x, y] = [body.x, body.y];
      body.toward(hero.x - (dx / d) * (STRIKE_RANGE - 8), hero.y - (dy / d) * (STRIKE_RANGE - 8), kind.speed * 1.5, dt);
      // No wading through water or walls after the hero: it waits at the edge.
      if (!this.walkable(m.map, body.x, body.y)) {
        Object.assign(body, { x, y });
        body.still();
      }
      return true;
    }
    m.striking = true;
    body.still();
    body.f = face_of(dx, dy, body.f);
    if (this.t >= m.next_strike) {
      m.next_strike = this.t + kind.every;
      this._event(m.map, { t: 'swing', id: m.id, f: body.f, k: 'melee' }, body.x, body.y);
      const amount = Math.max(1, Math.round(kind.dmg * this._rng.range(0.8, 1.2)));
      this._event(m.map, { t: 'hit', id: hero.id, a: amount, c: 0, ally: 1 }, hero.x, hero.y);
    }
    return true;
  }

  // A boss's own moves in a fight: roars, a leap at the hero (the "tele" warns,
  // the "boom" lands), and rage after a long fight or at half health. True while
  // it is in the air.
  _boss(m, hero, d, dt) {
    m.fight_t += dt;
    if (!m.en && (m.hp < m.kind.mhp * 0.5 || m.fight_t > BOSS_ENRAGE_S)) {
      m.en = true;
      this._event(m.map, { t: 'enrage', id: m.id }, m.body.x, m.body.y);
    }
    if (m.leap) {
      const p = Math.min(1, (this.t - m.leap.at) / m.leap.dur);
      if (p >= 0.5) {
        const k = (p - 0.5) / 0.5;
        m.body.x = m.leap.from[0] + (m.leap.to[0] - m.leap.from[0]) * k;
        m.body.y = m.leap.from[1] + (m.leap.to[1] - m.leap.from[1]) * k;
      }
      m.body.still();
      if (p >= 1) {
        this._event(m.map, { t: 'boom', id: m.id, k: 'leap', r: 60, spots: [[round1(m.body.x), round1(m.body.y)]] },
          m.body.x, m.body.y);
        m.leap = null;
        m.next_leap = this.t + BOSS_LEAP_S;
        return false;
      }
      return true;
    }
    if (this.t >= m.next_roar) {
      // Its opening speech first, then its lines in turn.
      m.next_roar = this.t + BOSS_ROAR_S;
      const kind = m.kind;
      const lines = kind.lines || [];
      const said = m.said || 0;
      const ev = said === 0 && kind.intro
        ? { t: 'bsay', id: m.id, intro: true, n: kind.n, sub: kind.title || '', s: kind.intro }
        : { t: 'bsay', id: m.id, n: kind.n, s: lines.length ? lines[(said - (kind.intro ? 1 : 0)) % lines.length] : '' };
      m.said = said + 1;
      this._event(m.map, ev, m.body.x, m.body.y);
    }
    if (this.t >= m.next_leap && d > 90 && d < 340 && this.walkable(m.map, hero.x, hero.y)) {
      m.leap = { at: this.t, dur: BOSS_LEAP_DUR, from: [m.body.x, m.body.y], to: [hero.x, hero.y] };
      this._event(m.map, { t: 'tele', id: m.id, k: 'leap', dur: BOSS_LEAP_DUR, x: round1(hero.x), y: round1(hero.y), r: 60,
        spots: [[round1(hero.x), round1(hero.y)]] },
        m.body.x, m.body.y);
      m.body.still();
      return true;
    }
    return false;
  }

  // The town's guards stand (`on`) or go; a guard killed while they stand comes back like any monster.
  set_town_bosses(on) {
    const town = this.monsters.brightwater;
    const guards = TOWN_HERDS.map((h) => h.id);
    if (!on) {
      this.monsters.brightwater = town.filter((m) => !guards.includes(m.id));
      this._respawns = this._respawns.filter((r) => !guards.includes(r.herd.id));
      return;
    }
    for (const herd of TOWN_HERDS) {
      const there = town.some((m) => m.id === herd.id) || this._respawns.some((r) => r.herd.id === herd.id);
      if (!there) town.push(this._spawn(herd, false));
    }
  }

  // A guard: it stands, turns enraged below half health, and throws its next attack at a hero
  // near it; each "tele" is followed by a "boom" at its spots when the wind-up is over.
  _guard(m) {
    m.body.still();
    if (!m.en && m.hp < m.kind.mhp * 0.5) {
      m.en = true;
      this._event(m.map, { t: 'enrage', id: m.id }, m.body.x, m.body.y);
    }
    if (m.boom) {
      if (this.t < m.boom.at) return;
      const { k, r, spots } = m.boom;
      this._event(m.map, { t: 'boom', id: m.id, k, r, spots }, m.body.x, m.body.y);
      m.boom = null;
      m.next_attack = Math.max(m.next_attack, this.t + GUARD_REST_S);
      return;
    }
    if (m.hold || this.t < m.next_attack) return;
    const hero = (this.heroes[m.map] || []).find((h) => Math.hypot(h.x - m.body.x, h.y - m.body.y) <= GUARD_REACH_PX);
    if (!hero) return;
    this._guard_attack(m, TOWN_BOSS_ATTACKS[m.turn++ % TOWN_BOSS_ATTACKS.length], hero.x, hero.y);
  }

  // Warns of an attack of kind `k` landing `dur` seconds from now on `n` spots (1, or 3 round
  // the point x, y).
  _guard_attack(m, { k, dur, n }, x, y) {
    const spots = (n === 3 ? [[x, y], [x - 90, y + 45], [x + 90, y + 45]] : [[x, y]]).map(([a, b]) => [round1(a), round1(b)]);
    const r = n === 3 ? 50 : 64;
    this._event(m.map, { t: 'tele', id: m.id, k, dur, x: spots[0][0], y: spots[0][1], r, spots }, m.body.x, m.body.y);
    m.boom = { at: this.t + dur, k, r, spots };
  }

  // The test-control moves on one monster of the field: "die", "hurt" (by `a`),
  // "spawn" (a new one of `kind` at x, y, a champion with `ch`, a boss by its
  // kind) and "place" (it and its home moved to x, y). Returns {ok, id} or {error}.
  control(action, body = {}) {
    const list = this.monsters.forest_edge;
    if (action === 'spawn') {
      const kind = typeof body.kind === 'string' && Object.prototype.hasOwnProperty.call(MONSTER_KINDS, body.kind) ? body.kind : null;
      if (!kind) return { error: `kind must be one of ${Object.keys(MONSTER_KINDS).join(', ')}` };
      if (!Number.isFinite(body.x) || !Number.isFinite(body.y)) return { error: 'give x and y' };
      const m = this._spawn({ kind, home: [body.x / T, body.y / T], ch: typeof body.ch === 'string' ? body.ch : '', once: true }, true);
      // A boss with `left` seconds to stay counts them down in its rows.
      if (Number.isFinite(body.left)) m.leaves_at = this.t + body.left;
      list.push(m);
      return { ok: true, id: m.id };
    }
    const m = Object.values(this.monsters).flat().find((x) => x.id === body.id);
    if (!m) return { error: `no live monster ${body.id}` };
    if (action === 'attack' || action === 'hold') {
      if (!m.kind.guard) return { error: `${body.id} is not a guard` };
      if (action === 'hold') {
        m.hold = body.on !== false;
        return { ok: true, id: m.id };
      }
      const k = typeof body.k === 'string' && body.k.length <= 16 ? body.k : null;
      if (!k) return { error: 'k must be a kind name' };
      const dur = body.dur === undefined ? 1 : body.dur;
      if (!Number.isFinite(dur) || dur < 0 || dur > 10) return { error: 'dur must be 0 to 10 seconds' };
      const n = body.n === undefined ? 1 : body.n;
      if (n !== 1 && n !== 3) return { error: 'n must be 1 or 3' };
      const x = Number.isFinite(body.x) ? body.x : m.body.x;
      const y = Number.isFinite(body.y) ? body.y : m.body.y + 150;
      if (m.boom) {
        m.boom.at = this.t;
        this._guard(m);
      }
      this._guard_attack(m, { k, dur, n }, x, y);
      return { ok: true, id: m.id };
    }
    if (action === 'die') {
      this._kill(m);
    } else if (action === 'hurt') {
      const a = Number.isFinite(body.a) ? Math.max(0, Math.round(body.a)) : 10;
      m.hp = Math.max(0, m.hp - a);
      this._event(m.map, { t: 'hit', id: m.id, a, c: 0, ally: 0 }, m.body.x, m.body.y);
      if (m.hp <= 0) this._kill(m);
    } else if (action === 'place') {
      if (!Number.isFinite(body.x) || !Number.isFinite(body.y)) return { error: 'give x and y' };
      Object.assign(m.body, { x: body.x, y: body.y });
      m.home = [body.x, body.y];
      m.target = null;
      m.wait = 2;
    } else {
      return { error: 'action must be die, hurt, spawn, place, attack or hold' };
    }
    return { ok: true, id: m.id };
  }

  _hunt(h, dt) {
    const body = h.body;
    if (!this.hunting && h.prey) {
      if (h.prey.foe === h) h.prey.foe = null;
      h.prey = null;
    }
    if (!h.prey) {
      h.hp = Math.min(h.mhp, h.hp + 6 * dt);
      if (h.rest > 0) {
        h.rest -= dt;
        body.still();
        return;
      }
      h.prey = this.hunting ? this._nearest_prey(h) : null;
      if (!h.prey) {
        const [bx, by] = h.beat[h.leg];
        if (body.toward(bx * T, by * T, WALK_SPEED, dt)) {
          h.leg = (h.leg + 1) % h.beat.length;
          h.rest = this._rng.range(0.5, 2);
        }
        return;
      }
    }
    const prey = h.prey;
    if (prey.dead) {
      h.prey = null;
      h.rest = 1.5;
      body.still();
      return;
    }
    const dx = prey.body.x - body.x;
    const dy = prey.body.y - body.y;
    const dist = Math.hypot(dx, dy);
    if (dist > STRIKE_RANGE) {
      const far = dist > 160;
      body.toward(prey.body.x - (dx / dist) * (STRIKE_RANGE - 8), prey.body.y - (dy / dist) * (STRIKE_RANGE - 8),
        far ? WALK_SPEED * SPRINT_MULT : WALK_SPEED, dt, far);
      return;
    }
    body.still();
    body.f = face_of(dx, dy, body.f);
    if (!prey.foe) {
      prey.foe = h;
      prey.target = null;
      prey.next_strike = this.t + 0.6;
    }
    if (this.t < h.next_strike) return;
    h.next_strike = this.t + HUNTER_EVERY;
    this._event('forest_edge', { t: 'swing', id: h.id, f: body.f, k: 'melee' }, body.x, body.y);
    const crit = this._rng.chance(0.15);
    const amount = Math.round(this._rng.range(h.dmg[0], h.dmg[1]) * (crit ? 2 : 1));
    prey.hp = Math.max(0, prey.hp - amount);
    this._event('forest_edge', { t: 'hit', id: prey.id, a: amount, c: crit ? 1 : 0, ally: 0 }, prey.body.x, prey.body.y);
    if (prey.hp <= 0) this._kill(prey);
  }

  _nearest_prey(h) {
    let best = null;
    let best_d = HUNT_RANGE;
    for (const m of this.monsters.forest_edge) {
      if (m.dead || m.kind.boss || (m.foe && m.foe !== h)) continue;
      const d = Math.hypot(m.body.x - h.body.x, m.body.y - h.body.y);
      if (d < best_d) {
        best = m;
        best_d = d;
      }
    }
    return best;
  }

  _kill(m, map_id = m.map) {
    m.dead = true;
    m.foe = null;
    this._event(map_id, { t: 'die', id: m.id }, m.body.x, m.body.y);
    const list = this.monsters[map_id];
    list.splice(list.indexOf(m), 1);
    if (!m.herd.once) this._respawns.push({ herd: m.herd, at: this.t + RESPAWN_S });
  }

  // One viewer's snapshot of a map at the current time: rows within view of
  // (x, y), `others` (rows of real players there, the viewer's own among them)
  // as given, and the events since `view.seq`. `view` remembers per viewer
  // what it was sent: {seq, seen: Set of ids whose look or statics went out}.
  snapshot(map_id, x, y, view, others = []) {
    const near = (px, py) => Math.abs(px - x) <= VIEW_X && Math.abs(py - y) <= VIEW_Y;
    const p = [];
    for (const row of others) {
      if (!near(row.x, row.y)) continue;
      const out = { ...row };
      if (view.seen.has(row.id) && view.looks.get(row.id) === JSON.stringify(row.look)) delete out.look;
      else this._saw(view, row.id, row.look);
      p.push(out);
    }
    for (const who of this.players[map_id] || []) {
      const b = who.body;
      if (!near(b.x, b.y)) continue;
      const row = {
        id: who.id, x: round1(b.x), y: round1(b.y), u: who.u, n: who.n, ti: who.ti, gn: who.gn,
        hp: Math.round(who.hp), mhp: who.mhp, f: b.f, m: b.moving ? 1 : 0, sp: b.sprinting ? 1 : 0,
      };
      // The equipment overlay goes with every row, as the glow and aura follow it.
      const eq = gear_of(who.u);
      if (eq) row.eq = eq;
      if (!view.seen.has(who.id)) {
        row.look = who.look;
        this._saw(view, who.id, who.look);
      }
      p.push(row);
    }
    const m = [];
    for (const mob of (this.monsters[map_id] || [])) {
      const b = mob.body;
      if (!near(b.x, b.y)) continue;
      const row = {
        id: mob.id, x: round1(b.x), y: round1(b.y), hp: mob.hp, f: b.f, m: b.moving ? 1 : 0,
        st: mob.foe || mob.striking ? 'attack' : mob.chasing ? 'chase' : b.moving ? 'wander' : 'idle',
      };
      if (mob.kind.boss) {
        // Its fighters, its time left (none without a limit) and its heaviest hitters.
        const dmg = [...(mob.dmg || new Map()).entries()].sort((a, b) => b[1] - a[1]);
        Object.assign(row, {
          bo: 1, nf: dmg.length, top: dmg.slice(0, 5),
          left: Number.isFinite(mob.leaves_at) ? Math.max(0, Math.round(mob.leaves_at - this.t)) : null,
        });
      }
      if (mob.en) row.en = 1;
      if (mob.fresh_until > this.t) row.nw = 1;
      if (!view.seen.has(mob.id)) {
        Object.assign(row, { n: mob.kind.n, s: mob.kind.s, lv: mob.kind.lv, mhp: mob.kind.mhp });
        if (mob.ch) row.ch = mob.ch;
        view.seen.add(mob.id);
      }
      m.push(row);
    }
    const ev = [];
    for (const e of (this.events[map_id] || [])) {
      if (e.seq > view.seq && (e.all || near(e.x, e.y))) ev.push(e.ev);
    }
    view.seq = this._seq;
    return { t: Math.round(this.t * 1000) / 1000, p, m, ev };
  }

  _saw(view, id, row_look) {
    view.seen.add(id);
    view.looks.set(id, JSON.stringify(row_look));
  }

  // What a new viewer starts from: nothing seen, events from now on.
  new_view() {
    return { seq: this._seq, seen: new Set(), looks: new Map() };
  }
}

// The walls of a Tiled map document: its "collision" property, one "0" or "1" per tile.
function walls_of(doc) {
  const prop = (doc.properties || []).find((p) => p.name === 'collision');
  const text = prop && typeof prop.value === 'string' ? prop.value : '';
  const walls = new Uint8Array(doc.width * doc.height);
  for (let i = 0; i < walls.length && i < text.length; i++) walls[i] = text[i] === '1' ? 1 : 0;
  return { walls, w: doc.width, h: doc.height };
}

module.exports = {
  FIELD_HERDS, HUNTERS, MONSTER_KINDS, TOWN_BOSS_ATTACKS, TOWN_HERDS, NPC_ROUTES, NPC_WALK_SPEED, SPRINT_MULT, TOWNSFOLK, TOWN_ROUNDS, VIEW_X, VIEW_Y, WALK_SPEED, WorldSim, walls_of,
};
