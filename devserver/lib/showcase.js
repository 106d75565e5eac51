'use strict';
// Combat as a game server would report it, for looking at the client's effects:
// a showcase that plays every skill look of the packaged world tables in turn
// beside a player's hero (a caster and a practice dummy stand there while it
// runs), the answers to the hero's own "world_cast", and test-control calls that
// add events and projectiles to a player's next snapshots or teleport the hero
// with the fade the client's beams need.
//
// What it adds rides on the world's snapshots: `decorate` puts the showcase's
// rows, its events and the projectiles in flight into each snapshot a session
// gets. Projectiles fly at PROJ_SPEED, are listed at snapshot rate while they
// fly, and at their target the dummy takes a "hit" in the same snapshot that
// no longer lists them; some plain ones stop half-way, as a miss would.

const fs = require('node:fs');
const path = require('node:path');

const { body_object, target_of } = require('./control');
const { HttpError, json } = require('./http');

const TABLES_FILE = path.join(__dirname, '..', '..', 'data', 'world_tables.json');
const CASTER_ID = 'fx_caster';
const DUMMY_ID = 'fx_dummy';
const PROJ_SPEED = 420;
const PERIOD_MS = 1400;
const MAX_QUEUED = 256;
const MAX_FRAMES = 100;

// Rows of the world tables' skill looks; an empty table when the file is missing.
function load_skill_looks(file = TABLES_FILE) {
  try {
    const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
    return doc && typeof doc.SKILL_FX === 'object' && doc.SKILL_FX ? doc.SKILL_FX : {};
  } catch {
    return {};
  }
}

// Where the showcase's figures stand, from the hero's place when it started.
function stage_of(x, y) {
  return {
    caster: { x: x - 70, y: y + 10 },
    dummy: { x: x + 130, y: y + 10 },
    area: { x: x + 130, y: y - 10 },
  };
}

// The acts of the showcase: one per skill look, then the other event kinds.
function acts_of(looks) {
  const acts = Object.entries(looks).map(([n, rec]) => ({ kind: 'skill', n, rec }));
  acts.push(
    { kind: 'heal' }, { kind: 'revive' }, { kind: 'buff_plain' }, { kind: 'lvl' },
    { kind: 'hit', c: 1 }, { kind: 'hit_ally' }, { kind: 'dot', dot: 'burn' }, { kind: 'dot', dot: 'poison' },
    { kind: 'dot', dot: 'freeze' }, { kind: 'dot', dot: 'stun' }, { kind: 'swing' }, { kind: 'boom' },
    { kind: 'plain', k: 'arrow', hits: true }, { kind: 'plain', k: 'spell', hits: false },
    { kind: 'plain', k: 'holy', hits: false },
  );
  return acts;
}

class Showcase {
  constructor(ctx, { looks = load_skill_looks(), now_ms = () => Date.now() } = {}) {
    this._ctx = ctx;
    this.looks = looks;
    this.acts = acts_of(looks);
    this._now_ms = now_ms;
    this._next_id = 1;
  }

  _state(session) {
    if (!session.fx) session.fx = { on: false, step: 0, next_ms: 0, period_ms: PERIOD_MS, stage: null, ev: [], pr: [], flights: [] };
    return session.fx;
  }

  // Starts (or stops) the showcase for a session, staged round its hero.
  // With `play` false only the figures stand there, for events sent by hand.
  set(session, on, { period_ms = PERIOD_MS, from = 0, play = true } = {}) {
    const fx = this._state(session);
    const place = session.world;
    fx.on = Boolean(on) && Boolean(place) && place.x !== null;
    fx.period_ms = period_ms;
    fx.step = Math.max(0, Math.floor(from)) % this.acts.length;
    fx.next_ms = play ? this._now_ms() : Infinity;
    fx.stage = fx.on ? stage_of(place.x, place.y) : null;
    if (!fx.on) fx.flights = [];
    return fx.on;
  }

  // Events for the next snapshot, and projectile rows for the next `frames` ones.
  add(session, ev = [], pr = [], frames = 1) {
    const fx = this._state(session);
    for (const e of ev) if (fx.ev.length < MAX_QUEUED) fx.ev.push(e);
    const left = Math.max(1, Math.min(MAX_FRAMES, Math.floor(frames)));
    for (const p of pr) if (fx.pr.length < MAX_QUEUED) fx.pr.push({ row: p, left });
  }

  // The hero cast a skill: the events a server would send back, from the hero.
  on_cast(session, data, hero_id) {
    if (!data || typeof data !== 'object' || typeof data.n !== 'string') return;
    const place = session.world;
    if (!place || place.x === null) return;
    const rec = this.looks[data.n];
    const at = { x: place.x, y: place.y };
    const aim = {
      x: Number.isFinite(data.x) ? data.x : at.x + 120,
      y: Number.isFinite(data.y) ? data.y : at.y,
    };
    const fx = this._state(session);
    const effect = rec && rec.aoe ? 'damage_all' : 'damage';
    this._queue(fx, [{ t: 'cast', id: hero_id, n: data.n, e: effect, x: aim.x, y: aim.y }]);
    if (rec && rec.p) this._fly(fx, { k: rec.p === 'arrow' ? 'arrow' : 'spell', n: data.n }, at, aim, null);
    if (rec && rec.aoe) this._queue(fx, [{ t: 'aoe', n: data.n, e: 'damage_all', x: aim.x, y: aim.y, r: 90 }]);
    if (rec && rec.buff) this._queue(fx, [{ t: 'buff', id: hero_id, n: data.n }]);
  }

  // A projectile in flight for the session from a point to a point; `target` takes a hit there.
  fly(session, look, from, to, target = null) {
    const fx = this._state(session);
    if (fx.flights.length < MAX_QUEUED) this._fly(fx, look, from, to, target);
  }

  _queue(fx, events) {
    for (const e of events) if (fx.ev.length < MAX_QUEUED) fx.ev.push(e);
  }

  // A projectile from a point to a point; `target` takes a hit on arrival (none: it just ends there).
  _fly(fx, look, from, to, target, stop_at = 1) {
    const dx = to.x - from.x;
    const dy = to.y - from.y;
    const len = Math.hypot(dx, dy) || 1;
    fx.flights.push({
      id: `fx${this._next_id++}`, k: look.k, n: look.n, x0: from.x, y0: from.y, vx: (dx / len) * PROJ_SPEED,
      vy: (dy / len) * PROJ_SPEED, start_ms: this._now_ms(), dur_ms: (len / PROJ_SPEED) * 1000 * stop_at, target,
    });
  }

  // The events of one act.
  _play(fx, act) {
    const { caster, dummy, area } = fx.stage;
    const hit_at = { x: dummy.x, y: dummy.y - 24 };
    const from = { x: caster.x, y: caster.y - 24 };
    const hit = (more = {}) => ({ t: 'hit', id: DUMMY_ID, a: 12 + Math.floor(Math.random() * 30), ally: 0, ...more });
    switch (act.kind) {
      case 'skill': {
        const { n, rec } = act;
        const aim = rec.melee ? { x: caster.x + 60, y: caster.y } : rec.aoe ? area : hit_at;
        const heals = !rec.p && !rec.aoe && !rec.melee && !rec.buff;
        const effect = heals ? 'heal' : rec.aoe ? 'damage_all' : rec.buff ? 'buff' : 'damage';
        const ev = [{ t: 'cast', id: CASTER_ID, n, e: effect, x: aim.x, y: aim.y }];
        if (rec.melee) ev.push({ t: 'swing', id: CASTER_ID, k: 'melee', f: 'east' });
        if (rec.aoe) ev.push({ t: 'aoe', n, e: 'damage_all', x: area.x, y: area.y, r: 90 });
        if (rec.buff) ev.push({ t: 'buff', id: CASTER_ID, n });
        if (heals) ev.push({ t: 'heal', id: CASTER_ID, a: 35 });
        if (rec.aoe) ev.push(hit({ c: rec.big > 1 ? 1 : 0 }));
        this._queue(fx, ev);
        if (rec.p) this._fly(fx, { k: rec.p === 'arrow' ? 'arrow' : 'spell', n }, from, hit_at, DUMMY_ID);
        break;
      }
      case 'heal':
        this._queue(fx, [{ t: 'cast', id: CASTER_ID, n: 'Mend', e: 'heal' }, { t: 'heal', id: CASTER_ID, a: 48 }]);
        break;
      case 'revive':
        this._queue(fx, [{ t: 'cast', id: CASTER_ID, n: 'Raise', e: 'revive' }, { t: 'heal', id: CASTER_ID, a: 120, rev: 1 }]);
        break;
      case 'buff_plain':
        this._queue(fx, [{ t: 'buff', id: CASTER_ID, n: 'Ward' }]);
        break;
      case 'lvl':
        this._queue(fx, [{ t: 'lvl', id: CASTER_ID, lv: 13 }]);
        break;
      case 'hit':
        this._queue(fx, [hit({ c: act.c, a: 87 })]);
        break;
      case 'hit_ally':
        this._queue(fx, [{ t: 'hit', id: CASTER_ID, a: 9, ally: 1 }]);
        break;
      case 'dot':
        this._queue(fx, [{ t: 'hit', id: DUMMY_ID, a: 4, dot: act.dot, ally: 0 }]);
        break;
      case 'swing':
        this._queue(fx, [{ t: 'swing', id: DUMMY_ID, k: 'melee', f: 'west' }, { t: 'hit', id: CASTER_ID, a: 6, ally: 1 }]);
        break;
      case 'boom':
        this._queue(fx, [{ t: 'boom', k: 'slam', r: 60, spots: [[area.x, area.y + 20], [area.x - 90, area.y + 50]] }]);
        break;
      case 'plain':
        this._fly(fx, { k: act.k, n: '' }, from, hit_at, act.hits ? DUMMY_ID : null, act.hits ? 1 : 0.55);
        break;
      default:
        break;
    }
  }

  // Adds the showcase's rows, due events and flying projectiles to a snapshot for the session.
  decorate(session, snap) {
    const fx = session.fx;
    if (!fx) return snap;
    const now = this._now_ms();
    if (fx.on && fx.stage) {
      while (now >= fx.next_ms) {
        this._play(fx, this.acts[fx.step]);
        fx.step = (fx.step + 1) % this.acts.length;
        fx.next_ms += fx.period_ms;
        if (fx.next_ms < now - fx.period_ms) fx.next_ms = now + fx.period_ms;
      }
      const { caster, dummy } = fx.stage;
      snap.p = (snap.p || []).concat([{
        id: CASTER_ID, x: caster.x, y: caster.y, u: 'fx', n: 'Showcase', ti: '', gn: '', hp: 100, mhp: 100, f: 'east',
        m: 0, sp: 0, look: { body: 'female', head: 'female', eyes: 'blue', hair: 'long_black', torso: 'robe_blue', legs: 'pants_brown', feet: 'boots_brown', weapon: 'staff' },
      }]);
      snap.m = (snap.m || []).concat([
        { id: DUMMY_ID, x: dummy.x, y: dummy.y, hp: 500, mhp: 500, f: 'west', m: 0, st: 'idle', n: 'Practice Dummy', s: '001_1', lv: 1 },
      ]);
    }
    const pr = [];
    const ev = fx.ev.splice(0);
    for (let i = fx.flights.length - 1; i >= 0; i--) {
      const f = fx.flights[i];
      const t = Math.min(now - f.start_ms, f.dur_ms) / 1000;
      if (now - f.start_ms >= f.dur_ms) {
        fx.flights.splice(i, 1);
        if (f.target) ev.push({ t: 'hit', id: f.target, a: 15 + Math.floor(Math.random() * 25), ally: 0 });
        continue;
      }
      const row = { id: f.id, k: f.k, x: Math.round(f.x0 + f.vx * t), y: Math.round(f.y0 + f.vy * t), vx: Math.round(f.vx), vy: Math.round(f.vy) };
      if (f.n) row.n = f.n;
      pr.unshift(row);
    }
    for (let i = fx.pr.length - 1; i >= 0; i--) {
      pr.push(fx.pr[i].row);
      if (--fx.pr[i].left <= 0) fx.pr.splice(i, 1);
    }
    if (ev.length) snap.ev = (snap.ev || []).concat(ev);
    if (pr.length) snap.pr = (snap.pr || []).concat(pr);
    return snap;
  }
}

const array_of = (body, key) => {
  if (body[key] === undefined) return [];
  if (!Array.isArray(body[key]) || body[key].some((e) => !e || typeof e !== 'object' || Array.isArray(e))) {
    throw new HttpError(400, `${key} must be a list of objects`);
  }
  return body[key];
};

// The test-control routes: POST /__test/showcase, /__test/fx and /__test/teleport.
function install(router, ctx) {
  const sessions_of = (body) => ctx.hub.sessions_of(target_of(body));

  router.post('/__test/showcase', (req) => {
    const body = body_object(req);
    const period = body.period_ms === undefined ? PERIOD_MS : body.period_ms;
    if (typeof period !== 'number' || !(period >= 100 && period <= 60000)) throw new HttpError(400, 'period_ms must be 100 to 60000');
    const from = body.from === undefined ? 0 : body.from;
    if (typeof from !== 'number' || !Number.isFinite(from)) throw new HttpError(400, 'from must be a number');
    const on = body.on !== false;
    const play = body.play !== false;
    const started = sessions_of(body).map((s) => ctx.showcase.set(s, on, { period_ms: period, from, play }));
    return json(200, { ok: true, sent: started.length, on: started.filter(Boolean).length, acts: ctx.showcase.acts.length });
  });

  router.post('/__test/fx', (req) => {
    const body = body_object(req);
    const ev = array_of(body, 'ev');
    const pr = array_of(body, 'pr');
    const frames = body.frames === undefined ? 1 : body.frames;
    if (typeof frames !== 'number' || !Number.isFinite(frames)) throw new HttpError(400, 'frames must be a number');
    const fly = array_of(body, 'fly');
    const point = (v, key) => {
      if (!Array.isArray(v) || v.length !== 2 || !v.every(Number.isFinite)) throw new HttpError(400, `fly ${key} must be [x, y]`);
      return { x: v[0], y: v[1] };
    };
    const flights = fly.map((f) => ({
      look: { k: typeof f.k === 'string' ? f.k : '', n: typeof f.n === 'string' ? f.n : '' },
      from: point(f.from, 'from'), to: point(f.to, 'to'), target: typeof f.hit === 'string' ? f.hit : null,
    }));
    const sessions = sessions_of(body);
    for (const s of sessions) {
      ctx.showcase.add(s, ev, pr, frames);
      for (const f of flights) ctx.showcase.fly(s, f.look, f.from, f.to, f.target);
    }
    return json(200, { ok: true, sent: sessions.length });
  });

  // Fades the world out, sends the place (another map, or a point of this one) and resumes.
  router.post('/__test/teleport', (req) => {
    const body = body_object(req);
    const { hub, menu, world } = ctx;
    const fade_ms = body.fade_ms === undefined ? 450 : body.fade_ms;
    if (typeof fade_ms !== 'number' || !(fade_ms >= 0 && fade_ms <= 10000)) throw new HttpError(400, 'fade_ms must be 0 to 10000');
    if (body.map !== undefined && (typeof body.map !== 'string' || !world.has_map(body.map))) {
      throw new HttpError(400, `map must be one of ${world.map_ids().join(', ')}`);
    }
    const at = {};
    for (const key of ['x', 'y']) {
      if (body[key] === undefined) continue;
      if (typeof body[key] !== 'number' || !Number.isFinite(body[key])) throw new HttpError(400, `${key} must be a number`);
      at[key] = body[key];
    }
    if ((at.x === undefined) !== (at.y === undefined)) throw new HttpError(400, 'give both x and y, or neither');
    const sessions = sessions_of(body);
    for (const session of sessions) {
      const send = (name, payload) => hub.emit_session(session.session_id, name, payload);
      send('world_pause', { fade: true });
      setTimeout(() => {
        const place = session.world;
        const map = body.map || (place && place.map);
        if (!map) return;
        world.enter(session, send, menu.hero_of(session), map, at);
        setTimeout(() => send('world_resume', {}), 250).unref();
      }, fade_ms).unref();
    }
    return json(200, { ok: true, sent: sessions.length });
  });
}

module.exports = { CASTER_ID, DUMMY_ID, PROJ_SPEED, Showcase, acts_of, install, load_skill_looks };
