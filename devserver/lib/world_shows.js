'use strict';
// The world's channels, its dungeon doors and the staged boss and duel news the HUD shows.
//
// - "world_channels" (with an acknowledgement) answers {cap: 70, channels: [...]}: three channels,
//   as the menu lists them: the first holding 53, the second the player's own by default, the
//   third full.
//   "world_channel" {ch} moves the player to another channel that is not full and enters its map
//   again there, where it stands.
// - "world_interact" at an open "dungeon" door of a map pauses the world with the door's card
//   ("world_pause" {fade, dungeon}), enters the dungeon's map and resumes (a waystone-like trip).
// - POST /__test/shows {what, to?, ...} stages: "world_boss" {kind, name, x, y, top} sends
//   "world_boss_event" (a "spawn" with `place` also puts the boss kind on the field, with
//   `left` seconds to stay); "duel" {a, b, in, time, fight_s, result, reason} runs a duel between
//   two players (usernames, tester and tester2 by default): "duel_state" countdown to both, the
//   fight `in` seconds later, the end `fight_s` seconds after that, with the result from a's side
//   ("win", "lose" or "draw") and its mirror for b. A side that is not in the world gets nothing
//   but is still named as the other's foe.

const { body_object, target_of } = require('./control');
const { HttpError, json } = require('./http');

const CHANNEL_CAP = 70;
// Players in each channel besides the one the player stands in.
const CHANNEL_LOAD = { 1: 53, 2: 12, 3: CHANNEL_CAP };
const DEFAULT_CHANNEL = 2;

// The card of each dungeon door: where it leads and what the card tells.
const DUNGEON_CARDS = {
  2: { map: 'deep_d3', card: { name: 'The Cellar of Bones', sub: 'Something gnaws below the old house', kind: 'dungeon',
    level: 12, region: 0, boss: 'Gorrak the Ogre Chief', sprite: '090_1' } },
  8: { map: 'deep_d3', card: { name: 'The Deep', sub: 'Three floors down to the dark', kind: 'delve', level: 14,
    region: 2, floor: 1, floors: 3, boss: 'Gorrak the Ogre Chief', sprite: '090_1' } },
  11: { map: 'deep_d3', card: { name: 'The Sunken Hall', sub: 'Where the rifts began', kind: 'dungeon', level: 16,
    region: 4, boss: 'Gorrak the Ogre Chief', sprite: '090_1' } },
};
const DOOR_REACH_PX = 48;

const mirror = { win: 'lose', lose: 'win' };

class WorldShows {
  constructor(ctx) {
    this._ctx = ctx;
    this._duel_seq = 0;
  }

  channel_of(session) {
    return session.menu && Number.isInteger(session.menu.channel) ? session.menu.channel : DEFAULT_CHANNEL;
  }

  channels_for(session) {
    const mine = this.channel_of(session);
    const channels = Object.keys(CHANNEL_LOAD).map(Number).map((ch) => {
      const players = ch === mine ? Math.max(1, CHANNEL_LOAD[ch]) : CHANNEL_LOAD[ch];
      const row = { ch, players };
      if (ch === mine) row.current = true;
      if (players >= CHANNEL_CAP) row.full = true;
      return row;
    });
    return { cap: CHANNEL_CAP, channels };
  }

  // One client event; true when it was this module's (the acknowledgement answered).
  on_event(session, event, data, send, ack) {
    const { records, world } = this._ctx;
    if (event === 'world_channels') {
      const reply = this.channels_for(session);
      records.add('world', { event: 'world_channels', session_id: session.session_id });
      if (ack) ack(reply);
      return true;
    }
    if (event === 'world_channel') {
      const ch = data && typeof data === 'object' && Number.isInteger(data.ch) ? data.ch : null;
      const row = this.channels_for(session).channels.find((c) => c.ch === ch);
      const ok = Boolean(row) && !row.full && !row.current;
      records.add('world', { event: 'world_channel', session_id: session.session_id, ch, ok });
      if (ack) ack(ok ? { ok: true } : { ok: false, error: row ? 'That channel is full.' : 'No such channel.' });
      const place = session.world;
      if (!ok || !place) return true;
      if (!session.menu) session.menu = {};
      session.menu.channel = ch;
      world.enter(session, send, world.hero_of(session), place.map,
        place.x === null ? {} : { x: place.x, y: place.y, f: place.f });
      return true;
    }
    if (event === 'world_interact') {
      const door = this._dungeon_door(session);
      if (!door) return false;
      const to = DUNGEON_CARDS[door.dg];
      records.add('world', { event: 'door', session_id: session.session_id, username: session.username, map: session.world.map, to: to.map, dg: door.dg });
      this._ctx.heroes.waystone(session, send, { map: to.map, dungeon: { ...to.card } });
      if (ack) ack({ ok: true });
      return true;
    }
    return false;
  }

  // The open dungeon door with a card that the hero stands at, or null.
  _dungeon_door(session) {
    const { world } = this._ctx;
    const place = session.world;
    if (!place || place.x === null || !this._ctx.heroes) return null;
    const entry = world.entries[place.map];
    if (!entry) return null;
    const unsealed = Array.isArray(place.unsealed) ? place.unsealed : [];
    return entry.doors.find((d) => d.k === 'dungeon' && DUNGEON_CARDS[d.dg] && (!d.sealed || unsealed.includes(d.dg))
      && place.x >= d.x - DOOR_REACH_PX && place.x <= d.x + d.w + DOOR_REACH_PX
      && place.y >= d.y - DOOR_REACH_PX && place.y <= d.y + d.h + DOOR_REACH_PX) || null;
  }

  // Sends "world_boss_event" to the sessions; a "spawn" with `place` puts the boss on the field.
  boss_news(sessions, body) {
    const kinds = ['spawn', 'kill', 'expire'];
    if (!kinds.includes(body.kind)) throw new HttpError(400, `kind must be one of ${kinds.join(', ')}`);
    const name = typeof body.name === 'string' ? body.name : 'Gorrak the Ogre Chief';
    const payload = { kind: body.kind, name };
    let placed = null;
    if (body.kind === 'spawn') {
      Object.assign(payload, { x: Number.isFinite(body.x) ? body.x : 0, y: Number.isFinite(body.y) ? body.y : 0 });
      if (body.place) {
        placed = this._ctx.world.sim.control('spawn', { kind: 'ogre', x: payload.x, y: payload.y, left: Number.isFinite(body.left) ? body.left : 300 });
        if (placed.error) throw new HttpError(400, placed.error);
      }
    }
    if (body.kind === 'kill') payload.top = Array.isArray(body.top) ? body.top : [];
    this._send(sessions, 'world_boss_event', payload);
    return placed ? { id: placed.id } : {};
  }

  // A duel between two players' sessions: countdown, fight, end.
  duel(body) {
    const { hub, world, records } = this._ctx;
    const a_name = typeof body.a === 'string' ? body.a : 'tester';
    const b_name = typeof body.b === 'string' ? body.b : 'tester2';
    const a = hub.sessions_of(a_name).find((s) => s.world);
    const b = hub.sessions_of(b_name).find((s) => s.world);
    if (!a && !b) throw new HttpError(409, `neither ${a_name} nor ${b_name} is in the world`);
    const sec = (v, d) => (Number.isFinite(v) && v >= 0 ? v : d);
    const wait = sec(body.in, 3);
    const time = sec(body.time, 300);
    const fight_s = sec(body.fight_s, 5);
    const result = ['win', 'lose', 'draw'].includes(body.result) ? body.result : 'win';
    const reason = typeof body.reason === 'string' ? body.reason : '';
    const id = `duel_${++this._duel_seq}`;
    // A side not in the world is still the other's foe, by its account: level 1, its first hero.
    const sides = [[a, b || { username: b_name }, result], [b, a || { username: a_name }, mirror[result] || 'draw']]
      .filter(([me]) => me);
    const level = (s) => { const h = s.session_id ? world.hero_of(s) : null; return h && Number.isInteger(h.level) ? h.level : 1; };
    const name = (s) => { const h = s.session_id ? world.hero_of(s) : null; return h && h.name ? h.name : s.username; };
    const foe_id = (s) => {
      if (s.session_id) return world.hero_id(s);
      const account = this._ctx.accounts.find(s.username);
      return `${account ? account.pid : s.username}_0`;
    };
    const send = (s, payload) => hub.emit_session(s.session_id, 'duel_state', payload);
    for (const [me, foe] of sides) {
      send(me, { state: 'countdown', id, in: wait, time, foe_name: name(foe), foe_lv: level(foe), foe_id: foe_id(foe) });
    }
    records.add('world', { event: 'duel', id, a: a_name, b: b_name, result });
    const fight = setTimeout(() => {
      for (const [me] of sides) send(me, { state: 'fight', id, left: time });
      const end = setTimeout(() => {
        for (const [me, , res] of sides) send(me, { state: 'end', id, result: res, reason });
      }, fight_s * 1000);
      end.unref();
    }, wait * 1000);
    fight.unref();
    return { id };
  }

  _send(sessions, name, payload) {
    for (const s of sessions) this._ctx.hub.emit_session(s.session_id, name, payload);
  }
}

function install(router, ctx) {
  router.post('/__test/shows', (req) => {
    const body = body_object(req);
    const shows = ctx.shows;
    if (body.what === 'duel') return json(200, { ok: true, ...shows.duel(body) });
    if (body.what === 'world_boss') {
      const sessions = ctx.hub.sessions_of(target_of(body)).filter((s) => s.world);
      return json(200, { ok: true, sent: sessions.length, ...shows.boss_news(sessions, body) });
    }
    throw new HttpError(400, 'what must be one of duel, world_boss');
  });
}

module.exports = { CHANNEL_CAP, DUNGEON_CARDS, WorldShows, install };
