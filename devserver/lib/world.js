'use strict';
// The world side of the development server: the maps a hero walks (built from
// code at start-up, see world_art/), the "world_enter" a player gets on
// entering one, and what the server keeps of each player there: the map, the
// last position the client reported and whether the client said it is ready.
// Walking into a map's "exit" door sends the map on the other side.

const { class_named } = require('./menu');
const { ensure_world, load_entries, URL_BASE } = require('./world_art/generate');

const WALK_SPEED = 150;
const CHANNEL_COUNT = 3;
const START_MAP = 'brightwater';

// The effect each class skill is drawn and heard with.
const SKILL_EFFECTS = {
  Cleave: 'slash', 'Shield Bash': 'stun', 'Fire Bolt': 'fire', 'Frost Nova': 'ice', Heal: 'heal', 'Holy Light': 'holy',
  'Quick Strike': 'slash', 'Poison Blade': 'poison', 'Arrow Shot': 'arrow', 'Double Shot': 'arrow',
};
const RANGED = new Set(['Mage', 'Healer', 'Archer']);

const clone = (value) => JSON.parse(JSON.stringify(value));

class World {
  // Uses `accounts`, `records` and `static_files` of ctx (it serves the world's
  // files there); `root` is the folder for the generated files.
  constructor(ctx, { root } = {}) {
    this._ctx = ctx;
    this.dir = ensure_world(root);
    this.entries = load_entries(this.dir);
    ctx.static_files.mount(URL_BASE, this.dir);
  }

  has_map(id) {
    return Object.prototype.hasOwnProperty.call(this.entries, id);
  }

  map_ids() {
    return Object.keys(this.entries);
  }

  // A hero chosen anew starts in the town again.
  forget(session) {
    session.world = null;
  }

  _place(session) {
    if (!session.world) session.world = { map: START_MAP, x: null, y: null, f: null, ready: false, entries: 0 };
    return session.world;
  }

  // Sends the map the session's hero stands on (the town the first time),
  // at the last position reported there.
  enter_current(session, send, hero) {
    const place = this._place(session);
    return this.enter(session, send, hero, place.map, place.x === null ? {} : { x: place.x, y: place.y, f: place.f });
  }

  // Moves the session's hero to a map and sends its "world_enter". `at` may give
  // x, y and f; without them the hero stands at the map's spawn point.
  enter(session, send, hero, map_id, at = {}) {
    const entry = this.entries[map_id];
    if (!entry) throw new Error(`unknown map ${map_id}`);
    const place = this._place(session);
    const x = Number.isFinite(at.x) ? at.x : entry.spawn.x;
    const y = Number.isFinite(at.y) ? at.y : entry.spawn.y;
    const f = typeof at.f === 'string' ? at.f : entry.spawn.f;
    Object.assign(place, { map: map_id, x, y, f, ready: false, entries: place.entries + 1 });
    const payload = this.payload(session, hero, entry, { x, y, f });
    this._ctx.records.add('world', {
      event: 'world_enter', session_id: session.session_id, username: session.username, map: map_id, x, y,
    });
    send('world_enter', payload);
    return payload;
  }

  // Everything the client reads on entering a map.
  payload(session, hero, entry, { x, y, f }) {
    const me_id = this.hero_id(session);
    const channel = session.menu && session.menu.channel ? session.menu.channel : 2;
    return {
      map: entry.id,
      area: entry.id,
      title: entry.title,
      me: { id: me_id, x, y, f, look: clone(hero ? hero.look : {}) },
      npcs: clone(entry.npcs),
      zones: clone(entry.zones),
      extras: { props: [] },
      doors: entry.doors.map(({ k, x: dx, y: dy, w, h, label }) => ({ k, x: dx, y: dy, w, h, label })),
      self: this.self_state(me_id, hero),
      speed: WALK_SPEED,
      time_offset: 0,
      story: { restored: [], carrying: [], whole: false },
      meta: clone(entry.meta),
      nodes: [],
      chests: [],
      quests: { main: {}, main_tr: true, list: [], max: 4, npcs: {}, story_npcs: [] },
      tutorial: { active: false, steps: [], done: [] },
      channel: { ch: channel, n: CHANNEL_COUNT },
      ...clone(entry.assets),
    };
  }

  hero_id(session) {
    const slot = session.menu && Number.isInteger(session.menu.slot) ? session.menu.slot : 0;
    const account = this._ctx.accounts.find(session.username);
    return `${account ? account.pid : session.username}_${slot}`;
  }

  self_state(me_id, hero) {
    const level = hero ? hero.level : 1;
    const cls = hero ? hero.cls : 'Warrior';
    const kind = class_named(cls);
    const base = kind ? kind.base : { hp: 100, mp: 50 };
    const mhp = base.hp + (level - 1) * 12;
    const mmp = base.mp + (level - 1) * 6;
    const skills = (kind ? kind.skills : []).map((s) => ({ n: s.name, e: SKILL_EFFECTS[s.name] || 'slash', mp: s.mp, cd: 4, rem: 0 }));
    return {
      party: [{ id: me_id, n: hero ? hero.name : '', lv: level, hp: mhp, mhp, mp: mmp, mmp, d: 0, fx: [], exp: 40 * level, next: 100 * level }],
      gold: hero ? hero.gold : 0,
      bag: [4, 24],
      skills,
      binds: { lmb: 'attack' },
      items: { 'Minor Health Potion': 3, 'Minor Mana Potion': 2 },
      pots: { hp: 'Minor Health Potion', mp: 'Minor Mana Potion' },
      item_cd: 6,
      atk_cd: 0.6,
      kind: RANGED.has(cls) ? 'ranged' : 'melee',
      arange: RANGED.has(cls) ? 220 : 50,
    };
  }

  // A world event from a client of this session: "world_ready" marks the map
  // as built, "world_move" keeps the position and takes an exit door.
  on_event(session, event, data, send, hero) {
    const place = this._place(session);
    if (event === 'world_ready') {
      place.ready = true;
      this._ctx.records.add('world', {
        event: 'world_ready', session_id: session.session_id, username: session.username, map: place.map, data,
      });
      return;
    }
    if (event !== 'world_move' || !data || typeof data !== 'object') return;
    const entry = this.entries[place.map];
    if (!entry || typeof data.x !== 'number' || typeof data.y !== 'number') return;
    if (!Number.isFinite(data.x) || !Number.isFinite(data.y)) return;
    // A position off the map is kept at its edge, so a rejoin never places the hero outside.
    const x = Math.min(Math.max(data.x, 0), entry.size.w);
    const y = Math.min(Math.max(data.y, 0), entry.size.h);
    place.x = x;
    place.y = y;
    if (typeof data.f === 'string') place.f = data.f;
    if (!place.ready) return;
    const door = entry.doors.find((d) => d.k === 'exit' && d.to && x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h);
    if (!door || !this.entries[door.to]) return;
    const arrive = this.entries[door.to].arrive.exit;
    this._ctx.records.add('world', {
      event: 'door', session_id: session.session_id, username: session.username, map: place.map, to: door.to,
    });
    this.enter(session, send, hero, door.to, arrive);
  }
}

module.exports = { START_MAP, World };
