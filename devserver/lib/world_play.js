'use strict';
// What a hero does in the development server's world besides walking, answered
// as a game server would: attacks and skills in reach of a monster hurt it ("hit"
// in the snapshots) and kill it ("die", then "world_reward" with experience and gold, a
// champion's name, a drop now and then and the hunting task's progress; the HUD's heroes add
// the party share and a level), a skill's cast shows ("cast"), talking to an NPC answers
// "world_dialog", gathering a node swings the hero's tool for GATHER_S ("gth", then "gthd",
// "world_gathered" and "world_node" with `r` the setting `node_regrow_s`, NODE_REGROW_S by
// default; walking off breaks it off with "gthx"), opening a chest answers "world_chest" and
// a "world_reward" from the "Chest", the waystone acknowledges near it and travels (or answers
// {far: true}), and "world_unstuck" sends the hero back to the town's centre at
// most once per UNSTUCK_WAIT_S.
//
// Nodes, chests and the unstuck clock are kept per session: each player
// has a field of their own to gather.

const NODE_REGROW_S = 30;
const GATHER_S = 2;
const REACH_PX = 64;
const AIM_PX = 40;
const WAYSTONE_NEAR_PX = 140;
const UNSTUCK_WAIT_S = 120;
const HEAL_POTION = 30;
const TOWN = 'brightwater';

// Walking this far from where a gathering began breaks it off ("gthx").
const GATHER_LEAVE_PX = 24;
// What monsters drop, by kind, and how often (a champion always drops).
const LOOT = { slime: 'Slime Gel', adder: 'Adder Fang', wolf: 'Wolf Pelt', goblin: 'Rusty Dagger', spider: 'Silk Thread',
  bat: 'Bat Wing', wisp: 'Marsh Glow', direwolf: 'Dire Pelt', bandit: 'Stolen Coin Purse', shade: 'Shade Dust' };
const LOOT_CHANCE = 0.5;
const CHEST_LOOT = [{ name: 'Copper Ore' }, { name: 'Health Potion' }];
// The field's standing task: its progress comes with each kill until it is done.
const HUNT_QUEST = { q: 'Thin the Herd', goal: 5 };

const MATERIALS = {
  ore: { name: 'Copper Ore', tier: 1 },
  tree: { name: 'Oak Log', tier: 1 },
  herb: { name: 'Sage Leaf', tier: 2 },
};

// What the NPCs say when spoken to, by name; others say their kind's line.
const NPC_TALK = {
  Mara: 'Fresh bread and good rope, traveller. What will it be?',
  Tobin: 'Apples from the orchard, picked this morning!',
  'Sergeant Hale': 'The road east is safe by day. Mind the boars past the pond.',
  Brann: 'Bring me copper from the field and I will make you something worth carrying.',
  'Old Wenna': 'A warm bed and a warm meal. The Sleeping Fox never closes.',
  Pip: 'Have you seen the fountain at night? The stones glow!',
  Lise: 'I am on my way to the well. Lovely day for it.',
  Ysolde: 'Copper shows in the rocks by the road. Mind the slimes.',
  Hedda: 'The herbs by the pond are best picked before noon.',
  Dunstan: 'Careful with the lava, it bites.',
};
const KIND_TALK = { default: 'Good day to you.' };

const dist = (ax, ay, bx, by) => Math.hypot(ax - bx, ay - by);
const num = (v, def = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : def);

class WorldPlay {
  // `world` gives the entries, the simulation, the heroes' self states and map travel.
  constructor(world, { now_ms = () => Date.now(), random = Math.random } = {}) {
    this._world = world;
    this._now_ms = now_ms;
    this._random = random;
    this._timers = new Set();
  }

  stop() {
    for (const t of this._timers) clearTimeout(t);
    this._timers.clear();
  }

  _after(ms, fn) {
    const t = setTimeout(() => {
      this._timers.delete(t);
      fn();
    }, ms);
    t.unref();
    this._timers.add(t);
  }

  _state(session) {
    if (!session.play) session.play = { nodes: {}, chests: {}, unstuck_ms: -Infinity, gathering: null, kills: 0 };
    return session.play;
  }

  // The entry's nodes and chests as this session left them: `r` seconds until a gathered node is
  // ready again, `open` 1 for an opened chest.
  objects_for(session, entry) {
    const st = this._state(session);
    const now = this._now_ms();
    const nodes = (entry.nodes || []).map((n) => {
      const ready = st.nodes[`${entry.id}/${n.id}`] || 0;
      return { ...n, r: ready > now ? Math.ceil((ready - now) / 1000) : 0 };
    });
    const chests = (entry.chests || []).map((c) => ({ ...c, open: st.chests[`${entry.id}/${c.n}`] ? 1 : 0 }));
    return { nodes, chests };
  }

  // One client event; true when it was this module's. `ack` answers an acknowledgement.
  on_event(session, event, data, send, ack) {
    const place = session.world;
    const d = data && typeof data === 'object' ? data : {};
    switch (event) {
      case 'world_use':
        if (place && place.x !== null) this._use(session, d, send);
        break;
      case 'world_cast':
        if (place && place.x !== null) this._cast(session, d, send);
        break;
      case 'world_interact':
        if (place && place.x !== null) this._interact(session, send);
        break;
      case 'world_waystone':
        this._waystone(session, send, ack);
        return true;
      case 'world_unstuck':
        if (place) this._unstuck(session, send);
        break;
      default:
        return false;
    }
    if (ack) ack({ ok: true });
    return true;
  }

  _hero(session) {
    const me_id = this._world.hero_id(session);
    return { me_id, self: this._world.self_of(session, me_id) };
  }

  // --- fighting ---

  _use(session, d, send) {
    const { self } = this._hero(session);
    const btn = d.btn === 'rmb' ? 'rmb' : 'lmb';
    const name = (self.binds && typeof self.binds[btn] === 'string') ? self.binds[btn] : btn === 'lmb' ? 'attack' : '';
    if (!name) return;
    if (name === 'attack') {
      this._attack(session, d, send);
      return;
    }
    const skill = (self.skills || []).find((s) => s.n === name);
    if (skill) this._skill(session, skill, d, send);
  }

  _cast(session, d, send) {
    const slot = num(d.slot, NaN);
    if (slot === -1) {
      this._attack(session, d, send);
      return;
    }
    const { self } = this._hero(session);
    const skill = Number.isInteger(slot) ? (self.skills || [])[slot] : null;
    if (skill) this._skill(session, skill, d, send);
  }

  // The monster the point aims at, when the hero can reach it.
  _target(session, d, reach) {
    const place = session.world;
    const sim = this._world.sim;
    const x = num(d.x, place.x);
    const y = num(d.y, place.y);
    // Aimed points lie a little above a monster's feet.
    const m = sim.monster_near(place.map, x, y + 12, AIM_PX);
    if (!m || dist(m.body.x, m.body.y, place.x, place.y) > reach) return null;
    return m;
  }

  _attack(session, d, send) {
    const place = session.world;
    const { me_id, self } = this._hero(session);
    const f = place.f || 'south';
    this._world.sim.hero_event(place.map, { t: 'swing', id: me_id, f, k: 'melee' }, place.x, place.y);
    const m = this._target(session, d, num(self.arange, 50) + 40);
    if (m) this._hurt(session, m, 8, 14, send);
  }

  _skill(session, skill, d, send) {
    const place = session.world;
    const { me_id, self } = this._hero(session);
    const x = num(d.x, place.x);
    const y = num(d.y, place.y);
    this._world.sim.hero_event(place.map, { t: 'cast', id: me_id, x, y, n: skill.n, e: skill.e }, place.x, place.y);
    if (skill.e === 'heal' || skill.e === 'heal_all') {
      this._world.sim.hero_event(place.map, { t: 'heal', id: me_id, a: 25 }, place.x, place.y);
      return;
    }
    // Every other skill but a buff strikes what it is aimed at.
    if (skill.e === 'buff' || skill.e === 'revive') return;
    const m = this._target(session, d, Math.max(num(self.arange, 50), 220) + 40);
    if (m) this._hurt(session, m, 16, 26, send);
  }

  _hurt(session, m, lo, hi, send) {
    const place = session.world;
    const crit = this._random() < 0.15;
    const amount = Math.round((lo + this._random() * (hi - lo)) * (crit ? 2 : 1));
    const hero = this._world.hero_of(session);
    if (!this._world.sim.strike(place.map, m, amount, crit, hero && hero.name ? hero.name : session.username)) return;
    const reward = this._kill_reward(session, m);
    // The reward follows the death in the next snapshot.
    this._after(120, () => {
      this._world.earn(session, send, reward);
      if (this._world._ctx.quests) this._world._ctx.quests.on_kill(session, send);
    });
  }

  // A kill's reward: experience and gold by the monster's level (three times for a champion), its
  // kind's drop now and then (a champion's always), and the hunting task's progress.
  _kill_reward(session, m) {
    const st = this._state(session);
    const level = m.kind.lv;
    const k = m.ch ? 3 : 1;
    const reward = { enemy: m.kind.n, exp: 6 * level * k, gold: (2 + level) * k };
    if (m.ch) reward.champion = m.ch;
    const drop = m.herd ? LOOT[m.herd.kind] : undefined;
    if (drop && (m.ch || this._random() < LOOT_CHANCE)) reward.loot = [{ name: drop }];
    if (st.kills < HUNT_QUEST.goal) {
      st.kills += 1;
      const done = st.kills >= HUNT_QUEST.goal;
      reward.quest = [{ q: HUNT_QUEST.q, m: done ? 'Done! Report to Sergeant Hale.' : `Monsters slain ${st.kills}/${HUNT_QUEST.goal}` }];
    }
    return reward;
  }

  // --- talking, gathering, chests ---

  _interact(session, send) {
    const place = session.world;
    const entry = this._world.entries[place.map];
    if (!entry) return;
    const st = this._state(session);
    // NPCs first, by where they stand now.
    for (const rec of entry.npcs || []) {
      const at = this._world.sim.roamer_state(place.map, rec.id) || { x: rec.x, y: rec.y };
      if (dist(at.x, at.y, place.x, place.y) > REACH_PX) continue;
      // Quest business first: a quest NPC answers with its quest menu.
      if (this._world._ctx.quests && this._world._ctx.quests.talk(session, rec, send)) return;
      const text = NPC_TALK[rec.n] || KIND_TALK[rec.k] || KIND_TALK.default;
      send('world_dialog', { name: rec.n || '', text, vo: '' });
      return;
    }
    const now = this._now_ms();
    const chest = (entry.chests || []).find((c) => !st.chests[`${entry.id}/${c.n}`] && dist(c.x, c.y, place.x, place.y) <= REACH_PX);
    if (chest) {
      st.chests[`${entry.id}/${chest.n}`] = true;
      send('world_chest', { n: chest.n, open: true });
      this._world.earn(session, send, { enemy: 'Chest', exp: 10, gold: 25, loot: CHEST_LOOT.map((l) => ({ ...l })) });
      const finds = this._world._ctx.admin_events;
      if (finds) finds.chest_found(session.username, 25, CHEST_LOOT.some((l) => /Potion/.test(l.name)));
      return;
    }
    if (st.gathering) return;
    let node = null;
    let best = REACH_PX;
    for (const n of entry.nodes || []) {
      if ((st.nodes[`${entry.id}/${n.id}`] || 0) > now) continue;
      const dd = dist(n.x, n.y, place.x, place.y);
      if (dd <= best) {
        node = n;
        best = dd;
      }
    }
    if (node) this._gather(session, entry, node, send);
  }

  _gather(session, entry, node, send) {
    const st = this._state(session);
    const place = session.world;
    const { me_id } = this._hero(session);
    const sim = this._world.sim;
    const gathering = { x: place.x, y: place.y, map: place.map, me_id };
    st.gathering = gathering;
    sim.hero_event(place.map, { t: 'gth', id: me_id, d: GATHER_S, k: node.k, nx: node.x, ny: node.y }, place.x, place.y);
    this._after(GATHER_S * 1000, () => {
      if (st.gathering !== gathering) return;
      st.gathering = null;
      if (!session.world || session.world.map !== entry.id) return;
      sim.hero_event(place.map, { t: 'gthd', id: me_id }, place.x, place.y);
      const regrow = this._world.regrow_s();
      st.nodes[`${entry.id}/${node.id}`] = this._now_ms() + regrow * 1000;
      const mat = MATERIALS[node.k] || MATERIALS.herb;
      send('world_gathered', { mats: [{ name: node.m || mat.name, qty: 1 + Math.floor(this._random() * 2), tier: mat.tier }], k: node.k });
      send('world_node', { id: node.id, r: regrow });
      if (this._world._ctx.quests) this._world._ctx.quests.on_gather(session, node.k, send);
    });
  }

  // The hero's new position: a gathering under way breaks off once it walks away ("gthx").
  moved(session) {
    const st = this._state(session);
    const g = st.gathering;
    const place = session.world;
    if (!g || !place) return;
    if (place.map === g.map && dist(place.x, place.y, g.x, g.y) <= GATHER_LEAVE_PX) return;
    st.gathering = null;
    this._world.sim.hero_event(g.map, { t: 'gthx', id: g.me_id }, g.x, g.y);
  }

  // --- travel ---

  _waystone(session, send, ack) {
    const place = session.world;
    const entry = place ? this._world.entries[place.map] : null;
    const stone = entry ? (entry.doors || []).find((door) => door.k === 'waystone') : null;
    const near = stone && place.x !== null
      && dist(stone.x + stone.w / 2, stone.y + stone.h / 2, place.x, place.y) <= WAYSTONE_NEAR_PX;
    if (!near) {
      if (ack) ack({ far: true });
      return;
    }
    if (ack) ack({});
    const to = stone.to && this._world.entries[stone.to] ? stone.to : TOWN;
    this._after(150, () => this._world.travel(session, send, to));
  }

  _unstuck(session, send) {
    const st = this._state(session);
    const now = this._now_ms();
    const left = Math.ceil((st.unstuck_ms + UNSTUCK_WAIT_S * 1000 - now) / 1000);
    if (left > 0) {
      send('world_unstuck', { ok: false, msg: 'You can only do that once every two minutes.', wait: left });
      return;
    }
    st.unstuck_ms = now;
    const town = this._world.entries[TOWN];
    const at = { x: town.spawn.x, y: town.spawn.y };
    if (session.world.map !== TOWN) this._world.travel(session, send, TOWN, at);
    else this._world.put(session, at.x, at.y);
    send('world_unstuck', { ok: true, x: at.x, y: at.y });
  }
}

module.exports = { GATHER_LEAVE_PX, GATHER_S, HUNT_QUEST, NODE_REGROW_S, NPC_TALK, UNSTUCK_WAIT_S, WAYSTONE_NEAR_PX, WorldPlay };
