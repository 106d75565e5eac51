'use strict';
// The combat showcase and its test-control calls: every skill look and event kind
// the client draws reaches the snapshots, projectiles fly, hit or vanish, added
// events ride on the next snapshot only, and a teleport fades out, moves and resumes.

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');

const { Showcase, CASTER_ID, DUMMY_ID, load_skill_looks } = require('../lib/showcase');
const { WirePeer, control, http, login, start_app } = require('../test_support/helpers');

// A session standing in the town, and a showcase on a clock the test moves.
function staged(looks = load_skill_looks()) {
  let now = 1000;
  const show = new Showcase({}, { looks, now_ms: () => now });
  const session = { session_id: 's', world: { map: 'brightwater', x: 500, y: 400 } };
  const snap = () => show.decorate(session, { t: now / 1000, p: [], m: [], ev: [] });
  return { show, session, snap, advance: (ms) => { now += ms; } };
}

describe('the showcase', () => {
  test('plays every skill look and every event kind beside the hero', () => {
    const looks = load_skill_looks();
    assert.ok(Object.keys(looks).length >= 20, 'the packaged looks are read');
    const { show, session, snap, advance } = staged(looks);
    assert.equal(show.set(session, true, { period_ms: 200 }), true);
    const events = [];
    const named = new Set();
    const seen_pr = new Map();
    for (let i = 0; i < show.acts.length * 3 + 20; i++) {
      const s = snap();
      assert.ok(s.p.some((r) => r.id === CASTER_ID), 'the caster stands in every snapshot');
      assert.ok(s.m.some((r) => r.id === DUMMY_ID), 'and so does the dummy');
      for (const e of s.ev) {
        events.push(e);
        if (e.n) named.add(e.n);
      }
      for (const p of s.pr || []) {
        if (!seen_pr.has(p.id)) seen_pr.set(p.id, []);
        seen_pr.get(p.id).push(p);
      }
      advance(80);
    }
    for (const n of Object.keys(looks)) assert.ok(named.has(n), `${n} was shown`);
    const kinds = new Set(events.map((e) => e.t));
    for (const t of ['cast', 'aoe', 'heal', 'buff', 'lvl', 'hit', 'swing', 'boom']) assert.ok(kinds.has(t), t);
    assert.ok(events.some((e) => e.t === 'aoe' && e.r === 90 && Number.isFinite(e.x) && Number.isFinite(e.y)));
    assert.ok(events.some((e) => e.t === 'heal' && e.rev === 1));
    assert.ok(events.some((e) => e.t === 'heal' && !e.rev));
    assert.ok(events.some((e) => e.t === 'hit' && e.c === 1));
    assert.ok(events.some((e) => e.t === 'hit' && e.ally === 1));
    for (const e of events) if (e.t === 'hit') assert.ok(e.ally === 0 || e.ally === 1, JSON.stringify(e));
    for (const dot of ['burn', 'poison', 'freeze', 'stun']) assert.ok(events.some((e) => e.t === 'hit' && e.dot === dot), dot);
    assert.ok(events.some((e) => e.t === 'swing' && e.k === 'melee' && e.f));
    assert.ok(events.some((e) => e.t === 'boom' && e.spots.length === 2));
    // Projectiles: skill ones and plain ones, each moving between snapshots.
    const flights = [...seen_pr.values()];
    assert.ok(flights.some((f) => f[0].n), 'skill projectiles');
    for (const k of ['arrow', 'spell', 'holy']) assert.ok(flights.some((f) => !f[0].n && f[0].k === k), k);
    for (const f of flights.filter((x) => x.length > 1)) assert.notDeepEqual([f[0].x, f[0].y], [f[1].x, f[1].y]);
  });

  test('a projectile hits its target in the snapshot that no longer lists it; a miss just ends', () => {
    const { show, session, snap, advance } = staged({ Bolt: { el: 'fire', p: 'bolt' } });
    show.set(session, true, { period_ms: 60000 });
    let s = snap();
    assert.ok(s.ev.some((e) => e.t === 'cast' && e.n === 'Bolt' && e.id === CASTER_ID));
    assert.equal(s.pr.length, 1);
    const id = s.pr[0].id;
    assert.equal(s.pr[0].n, 'Bolt');
    assert.ok(s.pr[0].vx > 0);
    let hit = null;
    for (let i = 0; i < 20 && !hit; i++) {
      advance(80);
      s = snap();
      hit = s.ev.find((e) => e.t === 'hit' && e.id === DUMMY_ID);
      if (hit) assert.ok(!(s.pr || []).some((p) => p.id === id), 'gone from the list as it hits');
      else assert.ok(s.pr.some((p) => p.id === id));
    }
    assert.ok(hit, 'the bolt reached the dummy');
  });

  test('added events go out once, added projectiles for the frames asked', () => {
    const { show, session, snap } = staged({});
    show.add(session, [{ t: 'lvl', id: 'p1' }], [{ id: 'x', k: 'arrow', x: 1, y: 2 }], 2);
    let s = snap();
    assert.deepEqual(s.ev, [{ t: 'lvl', id: 'p1' }]);
    assert.deepEqual(s.pr, [{ id: 'x', k: 'arrow', x: 1, y: 2 }]);
    s = snap();
    assert.deepEqual(s.ev, []);
    assert.equal(s.pr.length, 1);
    s = snap();
    assert.equal(s.pr, undefined);
    // Staged without playing: the figures stand, no act runs.
    show.set(session, true, { play: false });
    s = snap();
    assert.ok(s.p.some((r) => r.id === CASTER_ID));
    assert.deepEqual(s.ev, []);
    // The hero's own cast is answered from the hero.
    show.looks = { Meteor: { el: 'fire', aoe: 'meteor' } };
    show.on_cast(session, { n: 'Meteor', x: 600, y: 420 }, 'p_me');
    s = snap();
    assert.deepEqual(s.ev.map((e) => [e.t, e.id || '']), [['cast', 'p_me'], ['aoe', '']]);
    show.on_cast(session, 'nonsense', 'p_me');
    show.on_cast(session, { n: 5 }, 'p_me');
    assert.deepEqual(snap().ev, []);
  });
});

describe('the test-control calls', () => {
  let server;
  before(async () => {
    server = await start_app();
  });
  after(() => server.close());

  const is_event = (frame) => typeof frame === 'string' && /^42\d*\[/.test(frame);
  const parse_event = (frame) => JSON.parse(frame.replace(/^42\d*/, ''));

  async function in_town() {
    const jar = await login(server.origin, 'tester');
    const session_id = (await http(server.origin, '/api/session/new', { method: 'POST', jar, json: { resume: true, rich: true } }))
      .json.session_id;
    const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
    await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
    peer.emit('join_session', { session_id });
    const event_named = (name, from = 0) => peer.next((f) => is_event(f) && parse_event(f)[0] === name, { from, timeout_ms: 5000 });
    await event_named('input_request');
    await http(server.origin, '/api/session/input', { method: 'POST', jar, json: { session_id, choice: 'play:0' } });
    await peer.next((f, i) => i > 0 && is_event(f) && parse_event(f)[0] === 'input_request', { timeout_ms: 5000 });
    await http(server.origin, '/api/session/input', { method: 'POST', jar, json: { session_id, choice: 'auto' } });
    await event_named('world_enter');
    return { peer, event_named };
  }

  test('fx rides on the next snapshot; teleport pauses with a fade, enters and resumes', async () => {
    const { peer } = await in_town();
    const reply = await control(server.origin, 'fx', { ev: [{ t: 'lvl', id: 'p_tester_0', lv: 9 }], pr: [{ id: 'z', k: 'holy', x: 1, y: 1 }] });
    assert.equal(reply.status, 200);
    const from = peer.frames.length;
    await peer.next((f) => is_event(f) && parse_event(f)[0] === 'world_snap' && (parse_event(f)[1].ev || []).some((e) => e.t === 'lvl'),
      { from, timeout_ms: 3000 });
    assert.equal((await control(server.origin, 'fx', { ev: 'x' })).status, 400);
    assert.equal((await control(server.origin, 'fx', { fly: [{ k: 'arrow', from: [0, 0], to: [1] }] })).status, 400);
    const flying = peer.frames.length;
    await control(server.origin, 'fx', { fly: [{ k: 'arrow', from: [0, 0], to: [600, 0] }] });
    await peer.next((f) => is_event(f) && parse_event(f)[0] === 'world_snap' && (parse_event(f)[1].pr || []).some((p) => p.k === 'arrow' && p.vx > 0),
      { from: flying, timeout_ms: 3000 });
    assert.equal((await control(server.origin, 'teleport', { map: 'nowhere' })).status, 400);

    const mark = peer.frames.length;
    assert.equal((await control(server.origin, 'teleport', { map: 'forest_edge', fade_ms: 50 })).status, 200);
    await peer.next((f) => is_event(f) && parse_event(f)[0] === 'world_resume', { from: mark, timeout_ms: 5000 });
    const names = peer.frames.slice(mark).filter(is_event).map(parse_event).map(([n]) => n).filter((n) => n !== 'world_snap');
    // The hero's own state follows every entry, before the world resumes.
    assert.deepEqual(names, ['world_pause', 'world_enter', 'world_self', 'world_resume']);
    const pause = peer.frames.slice(mark).filter(is_event).map(parse_event).find(([n]) => n === 'world_pause');
    assert.deepEqual(pause[1], { fade: true });

    const shown = await control(server.origin, 'showcase', { period_ms: 150 });
    assert.equal(shown.json.on, 1);
    assert.ok(shown.json.acts > 20);
    assert.equal((await control(server.origin, 'showcase', { period_ms: 5 })).status, 400);
    peer.close();
  });
});
