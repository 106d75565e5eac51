'use strict';
// The world side of the development server: the maps a hero walks (built from
// code at start-up, see world_art/), the "world_enter" a player gets on
// entering one, and what the server keeps of each player there: the map, the
// last position the client reported and whether the client said it is ready.
// Walking into a map's "exit" door sends the map on the other side. Every
// reported step is checked against how far a walker could have gone; a step no
// walker could make is answered with "world_correct" back to the last good
// position. While the `world` setting is on, every player in a map gets a
// "world_snap" of what is round it every SNAP_MS (see world_sim.js).

const fs = require('node:fs');
const path = require('node:path');

const { class_named } = require('./menu');
const { ensure_world, load_entries, URL_BASE } = require('./world_art/generate');
const { SPRINT_MULT, WALK_SPEED, WorldSim, walls_of } = require('./world_sim');
const { WorldPlay } = require('./world_play');
const { Homestead } = require('./homestead');
const { rain_offset, time_offset_for } = require('./world_time');

const SNAP_MS = 80;
// A step may be this much longer than sprinting for the time since the last
// good one (network jitter bunches reports), and that time counts at most
// STEP_WINDOW_MS (standing still for a minute earns no long jump).
const STEP_SLACK_PX = 32;
const STEP_WINDOW_MS = 1000;
const CHANNEL_COUNT = 3;
const START_MAP = 'brightwater';
// The region maps in region order: a shard restored at a map's shrine is its region's.
const REGION_MAPS = ['vadudadoz', 'ashkar', 'frostpeak', 'coastal', 'cinderlands', 'wraithfen', 'citadel_approach'];

// What each class skill does: "damage" strikes the monster aimed at, "damage_all" too (drawn as
// a blast), "heal" mends the hero.
const SKILL_EFFECTS = {
  Cleave: 'damage', 'Shield Bash': 'damage', 'Fire Bolt': 'damage', 'Frost Nova': 'damage_all', Heal: 'heal',
  'Holy Light': 'damage', 'Quick Strike': 'damage', 'Poison Blade': 'damage', 'Arrow Shot': 'damage',
  'Double Shot': 'damage',
};
const RANGED = new Set(['Mage', 'Healer', 'Archer']);

const clone = (value) => JSON.parse(JSON.stringify(value));

class World {
  // Uses `accounts`, `records` and `static_files` of ctx (it serves the world's
  // files there); `root` is the folder for the generated files.
  constructor(ctx, { root, now_ms = () => Date.now() } = {}) {
    this._ctx = ctx;
    this._now_ms = now_ms;
    this.dir = ensure_world(root);
    this.entries = load_entries(this.dir);
    ctx.static_files.mount(URL_BASE, this.dir);
    this.maps = {};
    for (const id of Object.keys(this.entries)) {
      this.maps[id] = walls_of(JSON.parse(fs.readFileSync(path.join(this.dir, 'maps', `${id}.json`), 'utf8')));
    }
    this.sim = new WorldSim({ maps: this.maps, seed: 19, t0: now_ms() / 1000 });
    for (const [id, entry] of Object.entries(this.entries)) this.sim.add_roamers(id, entry.npcs);
    this.play = new WorldPlay(this, { now_ms });
    const props = JSON.parse(fs.readFileSync(path.join(this.dir, 'props', 'props.json'), 'utf8'));
    this.homestead = new Homestead(ctx, this, props);
    this._timer = null;
    // Map id to the time offset the test route set for its next entries.
    this.clocks = {};
  }

  // Sets the time offset of a map's later entries: `offset` as it stands, or the
  // one for `hour` (the map's own offset without it), moved by whole days and at
  // most 50 s to a shower above 0.65 for the next 90 s when `rain` is true; `offset`
  // null forgets it. Gives the offset, or null when no shower was found.
  set_clock(map_id, { offset, hour, rain } = {}) {
    if (offset === null) {
      delete this.clocks[map_id];
      return null;
    }
    const now_s = this._now_ms() / 1000;
    let base = Number.isFinite(offset) ? offset : Number.isFinite(hour) ? time_offset_for(hour, now_s) : this.entries[map_id].time_offset || 0;
    if (rain) base = rain_offset(base, now_s);
    if (base === null) return null;
    this.clocks[map_id] = base;
    return base;
  }

  // Starts the snapshots (the server's clock drives the simulation); `stop` ends them.
  start() {
    if (this._timer) return;
    this._timer = setInterval(() => this.tick(), SNAP_MS);
    this._timer.unref();
    this.homestead.start();
  }

  stop() {
    if (this._timer) clearInterval(this._timer);
    this._timer = null;
    this.play.stop();
    this.homestead.stop();
  }

  // The hero's self state as the client gets it (the HUD's heroes keep it when they run).
  self_of(session, me_id = this.hero_id(session), hero = this.hero_of(session)) {
    return this._ctx.heroes ? this._ctx.heroes.self_for(session, me_id, hero) : this.self_state(me_id, hero);
  }

  // Sends a reward the hero earned ("world_reward"); the HUD's heroes add the party's share, a
  // level and the gold and experience to the self state when they run.
  earn(session, send, reward) {
    if (this._ctx.heroes) return this._ctx.heroes.earn(session, send, reward);
    send('world_reward', reward);
    return reward;
  }

  // Seconds a gathered node takes to grow back.
  regrow_s() {
    return this._ctx.config ? this._ctx.config.get('node_regrow_s') : 30;
  }

  hero_of(session) {
    return this._ctx.menu.hero_of(session);
  }

  // Sends the session's hero to another map (its spawn point unless `at` gives x and y).
  travel(session, send, map_id, at = {}) {
    return this.enter(session, send, this.hero_of(session), map_id, at);
  }

  // Puts the hero at (x, y) on its map, as the last good position.
  put(session, x, y) {
    const place = this._place(session);
    Object.assign(place, { x, y, m: false, sp: false, at_ms: this._now_ms() });
  }

  // Moves the simulation to now and sends every player in a map its snapshot.
  tick() {
    const { config, sessions, hub } = this._ctx;
    const live = sessions.all().filter((s) => s.world && s.world.x !== null);
    // Monsters that go for heroes see where the players stand.
    for (const map_id of this.map_ids()) {
      this.sim.set_heroes(map_id, live.filter((s) => s.world.map === map_id && s.world.ready)
        .map((s) => ({ id: this.hero_id(s), x: s.world.x, y: s.world.y })));
    }
    this.sim.hunting = config.get('field_hunters');
    this.sim.set_town_bosses(config.get('town_bosses'));
    this.sim.advance(this._now_ms() / 1000);
    if (!config.get('world')) return;
    for (const session of live) {
      const snap = this.snapshot_for(session, live);
      if (config.get('snap_text')) hub.emit_session(session.session_id, 'world_snap2', JSON.stringify(snap));
      else hub.emit_session(session.session_id, 'world_snap', snap);
    }
  }

  // The snapshot one session gets: the simulation round its hero, with the
  // heroes of every live session on the same map (its own among them).
  snapshot_for(session, live) {
    const place = session.world;
    if (!place.view) place.view = this.sim.new_view();
    const others = live.filter((s) => s.world.map === place.map).map((s) => this._hero_row(s));
    const snap = this.sim.snapshot(place.map, place.x, place.y, place.view, others);
    return this._ctx.showcase ? this._ctx.showcase.decorate(session, snap) : snap;
  }

  _hero_row(session) {
    const place = session.world;
    const hero = this._ctx.menu.hero_of(session);
    const me_id = this.hero_id(session);
    const me = (this._ctx.heroes ? this._ctx.heroes.self_for(session, me_id, hero) : this.self_state(me_id, hero)).party[0];
    const account = this._ctx.accounts.find(session.username);
    return {
      id: me.id, x: place.x, y: place.y, u: account ? account.pid : session.username, n: me.n, ti: '', gn: '',
      hp: me.hp, mhp: me.mhp, f: place.f || 'south', m: place.m ? 1 : 0, sp: place.sp ? 1 : 0,
      look: clone(hero ? hero.look : {}),
    };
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
    if (!session.world) {
      session.world = { map: START_MAP, x: null, y: null, f: null, m: false, sp: false, ready: false, entries: 0 };
    }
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
    Object.assign(place, {
      map: map_id, x, y, f, m: false, sp: false, ready: false, entries: place.entries + 1, at_ms: this._now_ms(), view: null,
    });
    const payload = this.payload(session, hero, entry, { x, y, f });
    // The hour asked for wins; else a clock set by the test route; else the map's own offset.
    if (Number.isFinite(at.hour)) payload.time_offset = time_offset_for(at.hour);
    else if (Number.isFinite(this.clocks[map_id])) payload.time_offset = this.clocks[map_id];
    else payload.time_offset = entry.time_offset || 0;
    // An instance or channel of the map: the map id followed by parts that begin with "#" or "~".
    if (typeof at.area === 'string') payload.area = at.area;
    this._ctx.records.add('world', {
      event: 'world_enter', session_id: session.session_id, username: session.username, map: map_id, x, y,
    });
    send('world_enter', payload);
    // The HUD's state follows every entry, as after every change of it.
    if (this._ctx.heroes) send('world_self', payload.self);
    return payload;
  }

  // Everything the client reads on entering a map.
  payload(session, hero, entry, { x, y, f }) {
    const me_id = this.hero_id(session);
    const channel = session.menu && session.menu.channel ? session.menu.channel : 2;
    const { nodes, chests } = this.play.objects_for(session, entry);
    // Roaming NPCs stand where their walks took them; one on its way carries the walk in `w`.
    const npcs = clone(entry.npcs).map((rec) => {
      const now = this.sim.roamer_state(entry.id, rec.id);
      if (!now) return rec;
      const out = { ...rec, cx: now.x, cy: now.y };
      if (now.w) out.w = now.w;
      else delete out.w;
      return out;
    });
    return {
      map: entry.id,
      area: entry.id,
      title: entry.title,
      me: { id: me_id, x, y, f, look: clone(hero ? hero.look : {}) },
      npcs,
      zones: clone(entry.zones),
      extras: { props: [] },
      doors: entry.doors.map((d) => this._door_record(session, d)),
      self: this.self_of(session, me_id, hero),
      speed: WALK_SPEED,
      time_offset: entry.time_offset || 0,
      story: this.story_of(session),
      meta: clone(entry.meta),
      nodes,
      chests,
      quests: this._ctx.quests ? this._ctx.quests.state_for(session)
        : { main: {}, main_tr: true, list: [], max: 4, npcs: {}, story_npcs: [] },
      tutorial: this._ctx.quests ? this._ctx.quests.tutorial_for(session) : { active: false, steps: [], done: [] },
      channel: { ch: channel, n: CHANNEL_COUNT },
      ...clone(entry.assets),
      // A homestead map carries its plot's state.
      ...(entry.meta.plot ? { plot: this.homestead.message_for(session.username) } : {}),
    };
  }

  // Where a hero leaving the homestead stands: before the homestead door of the approach.
  homestead_return() {
    const entry = this.entries.dungeon_approach;
    const door = entry && entry.doors.find((d) => d.k === 'homestead');
    if (!door) return {};
    return { x: door.x + door.w / 2, y: door.y + door.h + 32, f: 'south' };
  }

  // The hero stands at a "homestead" door of its map.
  _at_homestead_door(session) {
    const place = this._place(session);
    const here = this.entries[place.map];
    const door = here && here.doors.find((d) => d.k === 'homestead');
    return Boolean(door) && place.x !== null
      && Math.abs(place.x - (door.x + door.w / 2)) < 64 && Math.abs(place.y - (door.y + door.h / 2)) < 64;
  }

  // A door as the client gets it: a dungeon's seal stays until this session saw it broken.
  _door_record(session, { k, x, y, w, h, label, dg, sealed, seal }) {
    const out = { k, x, y, w, h, label };
    if (Number.isInteger(dg)) out.dg = dg;
    const broken = session.world && session.world.unsealed && session.world.unsealed.includes(dg);
    if (sealed && !broken) {
      out.sealed = true;
      out.seal = seal;
    }
    return out;
  }

  // The shrine story of a session: the regions whose shards it restored.
  story_of(session) {
    const place = session.world || {};
    const restored = Array.isArray(place.restored) ? [...place.restored] : [];
    const carrying = Array.isArray(place.carrying) ? [...place.carrying] : [];
    return { restored, carrying, whole: Boolean(place.whole) || restored.length >= 7 };
  }

  // Sets what the session carries and has set in the stone: `carrying` shards (the regions of
  // their maps), `restored` regions; the next entry's story and shard events carry them.
  set_shards(session, { carrying, restored } = {}) {
    const place = this._place(session);
    if (carrying !== undefined) place.carrying = carrying.map((r) => REGION_MAPS[r] || `region_${r}`);
    if (restored !== undefined) {
      place.restored = [...new Set(restored)];
      place.whole = false;
    }
    this._ctx.records.add('world', { event: 'shards', session_id: session.session_id, carrying, restored });
    return this.story_of(session);
  }

  // Sets every shard in the stone for the session and tells it ("shard_whole").
  make_whole(session, send) {
    const place = this._place(session);
    place.restored = [0, 1, 2, 3, 4, 5, 6];
    place.carrying = [];
    place.whole = true;
    const payload = { story: this.story_of(session), title: 'The Duzuduzir is whole' };
    this._ctx.records.add('world', { event: 'shard_whole', session_id: session.session_id });
    send('shard_whole', payload);
    return payload;
  }

  // Breaks the seals of dungeon `dg` for the session: "dungeon_unseal" {dg}, once per dungeon.
  unseal(session, send, dg) {
    const place = this._place(session);
    if (!place.unsealed) place.unsealed = [];
    if (place.unsealed.includes(dg)) return false;
    place.unsealed.push(dg);
    this._ctx.records.add('world', { event: 'dungeon_unseal', session_id: session.session_id, dg });
    send('dungeon_unseal', { dg });
    return true;
  }

  // Restores the shard of a region for the session and tells it ("shard_restore").
  restore_shard(session, send, region) {
    const place = this._place(session);
    if (!place.restored) place.restored = [];
    if (!place.restored.includes(region)) place.restored.push(region);
    // The shard set in the stone is no longer carried.
    if (Array.isArray(place.carrying)) place.carrying = place.carrying.slice(1);
    // The client's banner reads "<title> restored" and "your party +<bless>% ...": the shard's
    // name, and the blessing as a whole percentage (5 more for every shard in the stone).
    const names = ['Ember', 'Tide', 'Gale', 'Stone', 'Frost', 'Bloom', 'Dusk'];
    const title = `The ${names[region] || 'Lost'} Shard`;
    const payload = { region, story: this.story_of(session), title, bless: 5 * place.restored.length };
    this._ctx.records.add('world', { event: 'shard_restore', session_id: session.session_id, region });
    send('shard_restore', payload);
    return payload;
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
      binds: { lmb: 'attack', rmb: skills.length > 1 ? skills[1].n : '' },
      items: { 'Minor Health Potion': 3, 'Minor Mana Potion': 2 },
      pots: { hp: 'Minor Health Potion', mp: 'Minor Mana Potion' },
      item_cd: 6,
      atk_cd: 0.6,
      kind: RANGED.has(cls) ? 'ranged' : 'melee',
      arange: RANGED.has(cls) ? 220 : 50,
    };
  }

  // The hero stands at the shrine of a region map.
  _at_shrine(session) {
    const place = this._place(session);
    const here = this.entries[place.map];
    const shrine = here && here.doors.find((d) => d.k === 'shrine');
    return REGION_MAPS.indexOf(place.map) >= 0 && Boolean(shrine) && place.x !== null
      && Math.abs(place.x - (shrine.x + shrine.w / 2)) < 64 && Math.abs(place.y - (shrine.y + shrine.h / 2)) < 64;
  }

  // A world event from a client of this session: "world_ready" marks the map
  // as built, "world_move" keeps the position and takes an exit door, the hero's
  // actions go to world_play.js (and potions and bindings to the HUD's heroes).
  // True when the acknowledgement was answered here.
  on_event(session, event, data, send, hero, ack = null) {
    const place = this._place(session);
    // The combat showcase's own casts name their skill look.
    if (event === 'world_cast' && this._ctx.showcase && data && typeof data === 'object' && typeof data.n === 'string') {
      this._ctx.showcase.on_cast(session, data, this.hero_id(session));
      return false;
    }
    if (event === 'world_interact' && this._at_shrine(session)) {
      // At the shrine of a region map the hero restores its shard.
      this.restore_shard(session, send, REGION_MAPS.indexOf(place.map));
      if (ack) ack({ ok: true });
      return true;
    }
    if (event === 'world_interact' && this._at_homestead_door(session)) {
      this._ctx.records.add('world', { event: 'door', session_id: session.session_id, username: session.username, map: place.map, to: 'homestead' });
      this.travel(session, send, 'homestead');
      if (ack) ack({ ok: true });
      return true;
    }
    if (this.homestead.on_event(session, event, data, send, ack)) return true;
    // Channels and the dungeon doors' cards.
    if (this._ctx.shows && this._ctx.shows.on_event(session, event, data, send, ack)) return true;
    if (this._ctx.heroes && this._ctx.heroes.on_event(session, event, data, send, hero)) return false;
    if (this.play.on_event(session, event, data, send, ack)) return true;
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
    const { x, y } = data;
    const now = this._now_ms();
    const fault = this.step_fault(place, x, y, now);
    this._ctx.records.add('world', {
      event: 'move', session_id: session.session_id, username: session.username, map: place.map, x, y, ok: !fault,
    });
    if (fault) {
      const back = { x: place.x, y: place.y };
      this._ctx.records.add('world', {
        event: 'world_correct', session_id: session.session_id, username: session.username, map: place.map, ...back,
        reason: fault,
      });
      send('world_correct', back);
      return;
    }
    Object.assign(place, { x, y, at_ms: now, m: data.m === 1, sp: data.sp === 1 });
    this.play.moved(session);
    if (typeof data.f === 'string') place.f = data.f;
    if (!place.ready) return;
    const door = entry.doors.find((d) => d.k === 'exit' && d.to && x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h);
    if (!door || !this.entries[door.to]) return;
    const arrive = door.arrive || this.entries[door.to].arrive.exit;
    this._ctx.records.add('world', {
      event: 'door', session_id: session.session_id, username: session.username, map: place.map, to: door.to,
    });
    this.enter(session, send, hero, door.to, arrive);
  }

  // Why a reported position is no step a walker could make from the last good
  // one, or '' when it is: off the map, inside a wall, or too far for the time.
  step_fault(place, x, y, now_ms) {
    const entry = this.entries[place.map];
    if (x < 0 || y < 0 || x >= entry.size.w || y >= entry.size.h) return 'off the map';
    if (!this.sim.walkable(place.map, x, y)) return 'in a wall';
    if (place.x === null) return '';
    const elapsed = Math.min(Math.max(now_ms - (place.at_ms || 0), 0), STEP_WINDOW_MS) / 1000;
    const reach = WALK_SPEED * SPRINT_MULT * elapsed + STEP_SLACK_PX;
    return Math.hypot(x - place.x, y - place.y) > reach ? 'too far' : '';
  }
}

module.exports = { SNAP_MS, START_MAP, World };
