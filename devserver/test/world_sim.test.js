'use strict';
// The living world: the simulation of the town's players and the field's
// monsters and hunters, stepped on its own clock, and the server sending each
// player its "world_snap" (or "world_snap2" text) and checking every step.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { WirePeer, control, http, login, sleep, start_app, wait_record } = require('../test_support/helpers');
const { SNAP_MS } = require('../lib/world');
const tables = JSON.parse(require('node:fs').readFileSync(require('node:path').join(__dirname, '..', '..', 'data', 'world_tables.json'), 'utf8'));
const { FIELD_HERDS, MONSTER_KINDS, SPRINT_MULT, TOWNSFOLK, WALK_SPEED, WorldSim } = require('../lib/world_sim');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const T = 32;
const FAST = WALK_SPEED * SPRINT_MULT;

// Steps a fresh simulation for `seconds` in steps of `dt`, calling `each` with
// the time and a snapshot of the whole map seen from its middle.
function run(map, seconds, each, dt = 0.1) {
  const sim = new WorldSim({ maps: server.ctx.world.maps, seed: 5, t0: 1000 });
  const { w, h } = server.ctx.world.maps[map];
  const view = sim.new_view();
  for (let t = dt; t <= seconds + 1e-9; t += dt) {
    sim.advance(1000 + t);
    each(t, snapshot_all(sim, map, w * T, h * T, view), sim);
  }
  return sim;
}

function snapshot_all(sim, map, w, h, view) {
  const parts = [];
  // Four quarters cover a map larger than one view; rows are merged by id.
  for (const [x, y] of [[w / 4, h / 4], [3 * w / 4, h / 4], [w / 4, 3 * h / 4], [3 * w / 4, 3 * h / 4]]) {
    const seq = view.seq;
    parts.push(sim.snapshot(map, x, y, view));
    view.seq = seq;
  }
  view.seq = sim._seq;
  const merge = (key) => {
    const rows = new Map();
    for (const row of parts.flatMap((s) => s[key])) if (!rows.has(row.id)) rows.set(row.id, row);
    return [...rows.values()];
  };
  const ev = [...new Map(parts.flatMap((s) => s.ev).map((e) => [JSON.stringify(e), e])).values()];
  return { t: parts[0].t, p: merge('p'), m: merge('m'), ev };
}

describe('the simulation', () => {
  test('every townsperson walks, stands and turns, some sprint, and each step is one a walker makes', () => {
    const walls = server.ctx.world.maps.brightwater;
    const seen = new Map();
    const last = new Map();
    run('brightwater', 40, (t, snap, sim) => {
      assert.equal(snap.m.length, 0, 'no monsters in the town');
      assert.equal(snap.p.length, TOWNSFOLK.length);
      for (const row of snap.p) {
        const s = seen.get(row.id) || { moved: false, stood: false, ran: false, faces: new Set(), looks: 0 };
        s.moved ||= row.m === 1;
        s.stood ||= row.m === 0;
        s.ran ||= row.sp === 1;
        s.faces.add(row.f);
        if (row.look) s.looks++;
        seen.set(row.id, s);
        assert.ok(sim.walkable('brightwater', row.x, row.y), `${row.id} in a wall at ${row.x},${row.y}`);
        const before = last.get(row.id);
        if (before) assert.ok(Math.hypot(row.x - before.x, row.y - before.y) <= FAST * 0.1 + 0.2, `${row.id} jumped at ${t}`);
        last.set(row.id, row);
        for (const key of ['u', 'n', 'ti', 'gn', 'hp', 'mhp', 'f']) assert.ok(key in row, `${row.id}.${key}`);
      }
    });
    assert.ok(walls.walls.some((v) => v), 'the walls were loaded');
    for (const [id, s] of seen) {
      assert.ok(s.moved && s.stood, `${id} walks and stands`);
      assert.ok(s.faces.size >= 2, `${id} turns`);
      assert.equal(s.looks, 1, `${id}'s look goes out on first sight only`);
    }
    assert.ok([...seen.values()].filter((s) => s.ran).length >= 2, 'some sprint');
  });

  test('monsters wander round their homes; hunters fight them, hits carry ally, the dead come back fresh', () => {
    const statics = new Map();
    const gone = new Map();
    let fresh_back = 0;
    const hits = { ally: 0, foe: 0 };
    run('forest_edge', 90, (t, snap, sim) => {
      const ids = new Set(snap.m.map((r) => r.id));
      for (const e of snap.ev) {
        if (e.t === 'hit') {
          assert.ok(e.ally === 0 || e.ally === 1, JSON.stringify(e));
          hits[e.ally ? 'ally' : 'foe']++;
          assert.ok(e.a > 0);
        }
        if (e.t === 'die') {
          assert.ok(!ids.has(e.id), 'a dead monster leaves the rows with its death');
          gone.set(e.id, t);
        }
      }
      for (const row of snap.m) {
        assert.ok(!gone.has(row.id), 'no row of a dead id');
        assert.ok(sim.walkable('forest_edge', row.x, row.y), `${row.id} in a wall`);
        const first = !statics.has(row.id);
        assert.equal('n' in row && 's' in row && 'lv' in row && 'mhp' in row, first, `${row.id} statics on first sight only`);
        if (first) {
          statics.set(row.id, row);
          if (row.nw === 1) fresh_back++;
        }
        const mob = sim.monsters.forest_edge.find((m) => m.id === row.id);
        assert.ok(Math.hypot(row.x - mob.home[0], row.y - mob.home[1]) <= mob.kind.range + 1, `${row.id} strays`);
        assert.ok(['idle', 'wander', 'attack'].includes(row.st));
      }
    });
    assert.ok(hits.foe > 5 && hits.ally > 0, JSON.stringify(hits));
    assert.ok(gone.size >= 1, 'a monster died');
    assert.ok(fresh_back >= 1, 'a monster came back with nw 1');
    const at_start = FIELD_HERDS.length;
    assert.ok(statics.size >= at_start + fresh_back);
  });

  test('with hunting off the hunters walk their beats and a fight under way ends', () => {
    let strikes = 0;
    let walked = 0;
    const hunter_ids = new Set();
    run('forest_edge', 40, (t, snap, sim) => {
      // Hunting stops a quarter of the way in, whatever fight is under way then.
      if (t >= 10) sim.hunting = false;
      for (const h of sim.players.forest_edge) hunter_ids.add(h.id);
      if (t < 11) return;
      for (const e of snap.ev) if (e.t === 'swing' && hunter_ids.has(e.id)) strikes++;
      for (const m of sim.monsters.forest_edge) assert.ok(!m.foe, `${m.id} still fought`);
      if (snap.p.some((r) => hunter_ids.has(r.id) && r.m === 1)) walked++;
    });
    assert.equal(strikes, 0);
    assert.ok(walked > 0, 'the hunters still walk');
  });

  test('the kinds are one table: every herd names a kind with the statics, and homes are open ground', () => {
    const sim = new WorldSim({ maps: server.ctx.world.maps });
    for (const kind of Object.values(MONSTER_KINDS)) {
      // A picture's sprite id, or a humanoid look of the client's tables.
      assert.ok(/^\d{3}_\d+$/.test(kind.s) || tables.MOB_LOOKS[kind.s], kind.s);
      for (const key of ['n', 'lv', 'mhp', 'speed', 'range', 'dmg', 'every']) assert.ok(kind[key] !== undefined, key);
    }
    for (const herd of FIELD_HERDS) {
      assert.ok(MONSTER_KINDS[herd.kind], herd.kind);
      assert.ok(sim.walkable('forest_edge', herd.home[0] * T, herd.home[1] * T), `home ${herd.home}`);
    }
  });

  test('a viewer sees rows within its view only, and events once', () => {
    const sim = new WorldSim({ maps: server.ctx.world.maps, t0: 0 });
    sim.advance(0.1);
    const view = sim.new_view();
    // From a far corner of the field, nothing but hunters or monsters within reach.
    const corner = sim.snapshot('forest_edge', 55 * T, 2 * T, view);
    for (const row of [...corner.p, ...corner.m]) {
      assert.ok(Math.abs(row.x - 55 * T) <= 900 && Math.abs(row.y - 2 * T) <= 640);
    }
    sim._event('forest_edge', { t: 'hit', id: 'x', a: 1, c: 0, ally: 0 }, 55 * T, 3 * T);
    assert.deepEqual(sim.snapshot('forest_edge', 55 * T, 2 * T, view).ev.filter((e) => e.id === 'x').length, 1);
    assert.equal(sim.snapshot('forest_edge', 55 * T, 2 * T, view).ev.filter((e) => e.id === 'x').length, 0);
  });
});

// A logged-in player in the world, reading every frame.
async function enter(user = 'tester') {
  const jar = await login(server.origin, user);
  const session_id = (await http(server.origin, '/api/session/new', {
    method: 'POST', jar, json: { resume: true, rich: true },
  })).json.session_id;
  const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
  await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  peer.emit('join_session', { session_id });
  await peer.next((f) => typeof f === 'string' && f.includes('"input_request"'));
  await http(server.origin, '/api/session/input', { method: 'POST', jar, json: { session_id, choice: 'play:0' } });
  await peer.next((f) => typeof f === 'string' && f.includes('__channel__'));
  await http(server.origin, '/api/session/input', { method: 'POST', jar, json: { session_id, choice: 'auto' } });
  const frame = await peer.next((f) => typeof f === 'string' && f.startsWith('42["world_enter"'));
  // Frames after the entry: snapshots may already be queued behind it when this resumes.
  return { peer, jar, session_id, entry: JSON.parse(frame.slice(2))[1], from: peer.frames.indexOf(frame) + 1 };
}

const events_of = (peer, name, from = 0) => peer.frames.slice(from)
  .filter((f) => typeof f === 'string' && f.startsWith(`42["${name}"`))
  .map((f) => JSON.parse(f.slice(2))[1]);

async function wait_events(peer, name, count, from, timeout_ms = 4000) {
  const end = Date.now() + timeout_ms;
  while (events_of(peer, name, from).length < count) {
    if (Date.now() > end) throw new Error(`only ${events_of(peer, name, from).length} ${name}`);
    await sleep(20);
  }
  return events_of(peer, name, from);
}

describe('snapshots on the wire', () => {
  test('a player in the town gets "world_snap" every 50 to 100 ms with the server time and the rows round it', async () => {
    const a = await enter();
    const start = a.from;
    await wait_events(a.peer, 'world_snap', 14, start);
    const snaps = events_of(a.peer, 'world_snap', start);
    // Server seconds, rising, SNAP_MS apart (a loaded machine's timers only ever come late).
    assert.ok(SNAP_MS >= 50 && SNAP_MS <= 100);
    for (let i = 1; i < snaps.length; i++) assert.ok(snaps[i].t > snaps[i - 1].t);
    const mean = (snaps[snaps.length - 1].t - snaps[0].t) / (snaps.length - 1);
    assert.ok(mean >= SNAP_MS / 1000 - 0.005 && mean <= 0.3, `mean ${mean}`);
    assert.ok(Math.abs(snaps[snaps.length - 1].t - Date.now() / 1000) < 2);
    const last = snaps[snaps.length - 1];
    const me = last.p.find((r) => r.id === a.entry.me.id);
    assert.ok(me, 'the hero is among the rows');
    assert.deepEqual([me.n, me.u, me.x, me.y], ['Aria', 'p_tester', a.entry.me.x, a.entry.me.y]);
    assert.ok(last.p.some((r) => r.u === 'p_wren'), 'townsfolk near the spawn');
    assert.deepEqual(last.m, []);
    // Looks go out once per player per entry.
    const looks = snaps.flatMap((s) => s.p).filter((r) => r.id === me.id && r.look);
    assert.equal(looks.length, 1);

    // Another player on the map is in the rows, with its look; on another map it is not.
    const mark = a.peer.frames.length;
    const b = await enter('tester2');
    await wait_events(a.peer, 'world_snap', 3, a.peer.frames.length);
    const others = events_of(a.peer, 'world_snap', mark).flatMap((s) => s.p).filter((r) => r.u === 'p_tester2');
    assert.ok(others.length >= 3 && others.every((r) => r.n === 'Aria'));
    assert.equal(others.filter((r) => r.look).length, 1, 'its look once');
    const b_mark = b.peer.frames.length;
    await control(server.origin, 'world_enter', { to: 'tester2', map: 'forest_edge' });
    await sleep(250);
    const later = a.peer.frames.length;
    await wait_events(a.peer, 'world_snap', 2, later);
    assert.ok(!events_of(a.peer, 'world_snap', later).flatMap((s) => s.p).some((r) => r.u === 'p_tester2'));
    // The field player sees monsters with their statics.
    const field = await wait_events(b.peer, 'world_snap', 2, b_mark);
    assert.ok(field.some((s) => s.m.some((r) => r.s && r.n && r.lv && r.mhp)));
    a.peer.close();
    b.peer.close();
  });

  test('with snap_text the snapshot is "world_snap2" text; with the world off nothing is sent', async () => {
    await control(server.origin, 'config', { snap_text: true });
    const a = await enter();
    const texts = await wait_events(a.peer, 'world_snap2', 2, a.from);
    assert.equal(typeof texts[0], 'string');
    assert.ok(Array.isArray(JSON.parse(texts[0]).p));
    assert.equal(events_of(a.peer, 'world_snap', a.from).length, 0);
    await control(server.origin, 'config', { world: false });
    await sleep(120);
    const mark = a.peer.frames.length;
    await sleep(300);
    assert.equal(events_of(a.peer, 'world_snap2', mark).length + events_of(a.peer, 'world_snap', mark).length, 0);
    a.peer.close();
  });

  test('a step no walker could make is answered with "world_correct" to the last good position', async () => {
    const a = await enter();
    const { x, y } = a.entry.me;
    a.peer.emit('world_ready', { z: 0 });
    a.peer.emit('world_move', { x: x + 20, y, f: 'east', m: 1, sp: 0 });
    a.peer.emit('world_move', { x: x + 400, y, f: 'east', m: 1, sp: 1 });
    const [back] = await wait_events(a.peer, 'world_correct', 1, a.from);
    assert.deepEqual(back, { x: x + 20, y });
    const records = await wait_record(server.origin, 'kind=world&event=world_correct');
    assert.deepEqual([records.x, records.y, records.reason], [x + 20, y, 'too far']);
    const moves = (await control(server.origin, 'received?kind=world&event=move')).json.records;
    assert.deepEqual(moves.map((r) => r.ok), [true, false]);
    a.peer.close();
  });

  test('the step check, as a table on a fake clock', () => {
    const world = server.ctx.world;
    const place = (x, y, at_ms) => ({ map: 'brightwater', x, y, at_ms });
    const open = [24 * T, 20 * T + 16];
    for (const [what, from, to, now, fault] of [
      ['a small step at once', place(...open, 1000), [open[0] + 30, open[1]], 1000, ''],
      ['just past the slack at once', place(...open, 1000), [open[0] + 33, open[1]], 1000, 'too far'],
      ['a sprint for 0.5 s', place(...open, 1000), [open[0], open[1] + (FAST * 0.5 + 30)], 1500, ''],
      ['more than a sprint for 0.5 s', place(...open, 1000), [open[0], open[1] + (FAST * 0.5 + 34)], 1500, 'too far'],
      ['a long wait earns no long jump', place(...open, 1000), [open[0] + FAST * 2, open[1]], 61000, 'too far'],
      ['off the map', place(10, 10, 0), [-1, 10], 100, 'off the map'],
      ['into the wall of the top row', place(300, 40, 0), [300, 20], 500, 'in a wall'],
      ['onto the fountain', place(24 * T, 18.5 * T, 0), [24 * T, 17 * T], 500, 'in a wall'],
    ]) {
      assert.equal(world.step_fault(from, to[0], to[1], now), fault, what);
    }
  });
});
