'use strict';
// The homestead: its entry payload and rights, what interacting does on the faced tile, digging,
// raking and seeds with their refusals, growth steps, and the test-control call.

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');

const { start_app } = require('../test_support/helpers');
const { Homestead } = require('../lib/homestead');

const T = 32;

// A model on a fake server: the sessions on the map, what each was sent, what was recorded.
function model(...users) {
  const sent = [];
  const records = [];
  const travels = [];
  const sessions = users.map((username, i) => ({
    session_id: `s${i}`, username, world: { map: 'homestead', x: 0, y: 0, f: 'south' },
  }));
  const ctx = {
    config: { get: () => 3000 },
    sessions: { all: () => sessions },
    hub: { emit_session: (id, name, payload) => sent.push({ id, name, payload }) },
    records: { add: (kind, rec) => records.push({ kind, ...rec }) },
  };
  const world = { travel: (s, send, map) => travels.push(map), homestead_return: () => ({}) };
  const home = new Homestead(ctx, world, { well: { w: 56, h: 64 } });
  // Stands a session so that it faces tile (tx, ty) from the south (it looks north).
  const face = (s, tx, ty) => Object.assign(s.world, { x: tx * T + 16, y: (ty + 1) * T + 10, f: 'north' });
  const act = (s, event, data = {}) => {
    sent.length = 0;
    home.on_event(s, event, data, () => {}, null);
    return sent.find((m) => m.id === s.session_id);
  };
  return { home, sessions, sent, records, travels, face, act };
}

describe('the homestead model', () => {
  test('the faced tile follows the facing, 22 px ahead of the feet', () => {
    const rows = [['north', [3, 2]], ['south', [3, 3]], ['west', [2, 3]], ['east', [4, 3]], ['up', [3, 3]]];
    for (const [f, want] of rows) assert.deepEqual(Homestead.faced(3 * T + 16, 3 * T + 10, f), want, f);
  });

  test('interacting tills, plants, waters, weeds, harvests, fells and refills', () => {
    const { home, sessions, face, act, records } = model('tester');
    const me = sessions[0];
    const st = home.st;
    // Till open grass inside the plot, then plant the chosen seed there.
    face(me, 20, 15);
    let m = act(me, 'world_interact');
    assert.equal(m.payload.did, 'till');
    assert.deepEqual(m.payload.at, [20, 15]);
    assert.ok(st.soil.some(([x, y]) => x === 20 && y === 15));
    m = act(me, 'world_interact');
    assert.equal(m.payload.did, 'plant');
    assert.equal(st.seeds.Healroot, 4);
    // A thirsty seed takes water from the can.
    m = act(me, 'world_interact');
    assert.equal(m.payload.did, 'water');
    assert.equal(st.water, 5);
    assert.equal(st.crops.find((c) => c.x === 20 && c.y === 15).left > 0, true);
    // Weeds come out one at a time before anything else.
    face(me, 11, 12);
    assert.equal(act(me, 'world_interact').payload.did, 'weed');
    assert.equal(st.crops.find((c) => c.x === 11 && c.y === 12).weeds, 1);
    // A ripe crop is harvested; the soil stays.
    face(me, 10, 12);
    assert.equal(act(me, 'world_interact').payload.did, 'harvest');
    assert.ok(!st.crops.some((c) => c.x === 10 && c.y === 12));
    assert.ok(st.soil.some(([x, y]) => x === 10 && y === 12));
    // A grown tree falls to the hatchet; a young one is left alone.
    face(me, 13, 7);
    assert.equal(act(me, 'world_interact').payload.did, 'fell');
    face(me, 9, 7);
    const young = act(me, 'world_interact').payload;
    assert.equal(young.did, '');
    assert.equal(young.msg, 'Still growing.');
    // At the well the can fills up.
    st.water = 0;
    Object.assign(me.world, { x: 22 * T + 16, y: 14 * T + 6, f: 'north' });
    assert.equal(act(me, 'world_interact').payload.did, 'refill');
    assert.equal(st.water, st.can_max);
    // Each action is recorded with what it did and where.
    const dids = records.filter((r) => r.kind === 'homestead' && r.event === 'world_interact').map((r) => r.did);
    assert.deepEqual(dids, ['till', 'plant', 'water', 'weed', 'harvest', 'fell', '', 'refill']);
  });

  test('rights: a visitor looks, a helper farms, an unknown name starts as a visitor', () => {
    const { home, sessions, face, act } = model('tester2');
    const guest = sessions[0];
    assert.equal(home.perm_of('tester'), 'owner');
    assert.equal(home.perm_of('tester2'), 'visitor');
    face(guest, 20, 15);
    const m = act(guest, 'world_interact');
    assert.equal(m.payload.did, '');
    assert.equal(m.payload.perm, 'visitor');
    assert.ok(!home.st.soil.some(([x, y]) => x === 20 && y === 15));
    home.perms.tester2 = 'helper';
    assert.equal(act(guest, 'world_interact').payload.did, 'till');
    // A message can leave the rights out once.
    home.omit.add('tester2');
    assert.ok(!('perm' in home.message_for('tester2')));
    assert.equal(home.message_for('tester2').perm, 'helper');
  });

  test('digging needs the named tile to be the faced one; raking needs bare soil; seeds must be owned', () => {
    const { home, sessions, face, act } = model('tester');
    const me = sessions[0];
    face(me, 9, 12);
    // A dig confirmed for another tile is refused and changes nothing.
    assert.equal(act(me, 'plot_dig', { x: 8, y: 12 }).payload.did, '');
    assert.ok(home.st.crops.some((c) => c.x === 9 && c.y === 12));
    assert.equal(act(me, 'plot_untill').payload.msg, 'Dig the crop up first.');
    assert.equal(act(me, 'plot_dig', { x: 9, y: 12 }).payload.did, 'dig');
    assert.equal(act(me, 'plot_untill').payload.did, 'rake');
    assert.ok(!home.st.soil.some(([x, y]) => x === 9 && y === 12));
    // A dig without a tile (an older client) digs the faced crop.
    face(me, 8, 12);
    assert.equal(act(me, 'plot_dig').payload.did, 'dig');
    // Choosing seeds: one owned is taken without a notice, an unknown one is refused.
    const chose = act(me, 'plot_seed', { name: 'Moonpetal' });
    assert.equal(chose.payload.plot.sel, 'Moonpetal');
    assert.ok(!('msg' in chose.payload));
    assert.equal(act(me, 'plot_seed', { name: 'Gold' }).payload.msg, 'You have no such seeds.');
    assert.equal(home.st.sel, 'Moonpetal');
  });

  test('growth: watered crops grow a stage and thirst again, saplings grow, weeds come up', () => {
    const { home, sent } = model('tester', 'tester2');
    const sprout = home.st.crops.find((c) => c.x === 8 && c.y === 12);
    assert.equal(sprout.left, 6);
    home.tick(3);
    assert.equal(sprout.left, 3);
    home.tick(3);
    assert.equal(sprout.st, 2);
    assert.equal(sprout.left, -1);
    // Everyone on the map hears of it, each with their own rights.
    const perms = sent.filter((m) => m.name === 'plot_state').map((m) => m.payload.perm);
    assert.deepEqual(perms.slice(0, 2), ['owner', 'visitor']);
    for (let i = 0; i < 8; i++) home.tick(3);
    assert.ok(home.st.trees.find((t) => t.x === 7 && t.y === 7).st >= 1);
    assert.ok(home.st.crops.filter((c) => c.weeds > 0).length > 2);
  });
});

describe('the homestead on the server', () => {
  let server;
  before(async () => {
    server = await start_app();
  });
  after(() => server.close());

  test('its entry carries the plot, the rights and the way out', () => {
    const world = server.ctx.world;
    const session = { session_id: 'h1', username: 'tester', menu: { slot: 0 } };
    const payload = world.enter(session, () => {}, null, 'homestead');
    assert.equal(payload.meta.plot, true);
    assert.equal(payload.meta.instance, true);
    assert.equal(payload.plot.perm, 'owner');
    assert.equal(payload.plot.owner, 'Aria');
    assert.deepEqual(payload.plot.plot.rect, [5, 4, 20, 15]);
    assert.deepEqual(Object.keys(payload.plot.plot.house.styles.floor), ['planks', 'stone', 'tiles', 'carpet', 'moss']);
    assert.ok(payload.doors.some((d) => d.k === 'leave'));
    const guest = world.enter({ session_id: 'h2', username: 'tester2', menu: { slot: 0 } }, () => {}, null, 'homestead');
    assert.equal(guest.plot.perm, 'visitor');
    // The approach's homestead door leads in.
    const sent = [];
    world.enter(session, () => {}, null, 'dungeon_approach', world.homestead_return());
    world.put(session, 20 * T + 20, 32 * T + 8);
    world.on_event(session, 'world_interact', {}, (n, d) => sent.push([n, d]), null);
    assert.equal(sent[0][0], 'world_enter');
    assert.equal(sent[0][1].map, 'homestead');
  });

  test('the test control checks its input', async () => {
    const post = (body) => fetch(`${server.origin}/__test/homestead`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
    });
    assert.equal((await post({ grow: -1 })).status, 400);
    assert.equal((await post({ perm: 5 })).status, 400);
    const ok = await post({ grow: 1 });
    assert.equal(ok.status, 200);
    assert.equal((await ok.json()).ok, true);
  });
});

describe('building on the homestead', () => {
  const acted = (m, s, event, data) => {
    let answer;
    m.sent.length = 0;
    m.home.on_event(s, event, data, () => {}, (r) => { answer = r; });
    return { answer, states: m.sent.filter((x) => x.name === 'plot_state') };
  };

  test('placing, moving, picking up and throwing away, with their refusals', () => {
    const m = model('tester', 'guest');
    const [me, guest] = m.sessions;
    const st = m.home.st;
    let r = acted(m, me, 'plot_place', { x: 20, y: 14, f: true, k: 'chair' });
    assert.deepEqual([r.answer.ok, r.answer.msg], [true, 'Placed Chair.']);
    assert.equal(r.answer.plot.store.chair, 1);
    assert.equal(r.states.length, 2);
    const chair = st.objects[st.objects.length - 1];
    assert.deepEqual([chair.k, chair.x, chair.y, chair.f], ['chair', 20, 14, true]);
    // No room: a message and the plot; nothing in store: a message only; no right: neither.
    r = acted(m, me, 'plot_place', { x: 20, y: 14, f: false, k: 'chair' });
    assert.deepEqual([r.answer.ok, r.answer.msg, !!r.answer.plot, r.states.length], [false, 'No room there.', true, 0]);
    r = acted(m, me, 'plot_place', { x: 21, y: 14, f: false, k: 'throne' });
    assert.deepEqual([r.answer.ok, r.answer.msg, r.answer.plot], [false, 'You have none of those in store.', undefined]);
    r = acted(m, guest, 'plot_place', { x: 21, y: 14, f: false, k: 'chair' });
    assert.deepEqual(r.answer, { ok: false });
    // Moving and picking up.
    r = acted(m, me, 'plot_place', { x: 21, y: 14, f: false, oid: chair.id });
    assert.deepEqual([r.answer.ok, r.answer.msg], [true, 'Moved Chair.']);
    assert.equal(chair.x, 21);
    r = acted(m, me, 'plot_pickup', { oid: chair.id });
    assert.deepEqual(r.answer, { ok: true });
    assert.equal(st.store.chair, 2);
    // Throwing away: the owner only, no answer either way.
    m.home.perms.guest = 'builder';
    r = acted(m, guest, 'plot_discard', { k: 'chair', qty: 1 });
    assert.equal(r.answer, undefined);
    assert.equal(st.store.chair, 2);
    acted(m, me, 'plot_discard', { k: 'chair', qty: 1 });
    assert.equal(st.store.chair, 1);
    const lantern = st.objects.find((o) => o.k === 'lantern');
    acted(m, me, 'plot_discard', { oid: lantern.id });
    assert.ok(!st.objects.includes(lantern));
    const events = m.records.filter((x) => x.kind === 'homestead').map((x) => x.event);
    assert.equal(events.filter((e) => e === 'plot_discard').length, 3);
  });

  test('floor, doors, windows and styles, with prices and limits', () => {
    const m = model('tester');
    const [me] = m.sessions;
    const h = m.home.st.house;
    const gold = m.home.gold;
    const box = [];
    for (let y = 16; y < 19; y++) for (let x = 14; x < 18; x++) box.push([x, y]);
    let r = acted(m, me, 'plot_house', { op: 'floor', tiles: box, style: 'stone' });
    assert.equal(r.answer.ok, true);
    assert.equal(m.home.gold, gold - 12 * 5);
    // Repainting is free.
    acted(m, me, 'plot_house', { op: 'floor', tiles: box, style: 'tiles' });
    assert.equal(m.home.gold, gold - 60);
    r = acted(m, me, 'plot_house', { op: 'door', x: 14, y: 18, side: 's' });
    assert.equal(r.answer.ok, true);
    assert.ok(h.doors.includes('14,19,n'));
    acted(m, me, 'plot_house', { op: 'window', x: 17, y: 17, side: 'e' });
    assert.ok(h.windows.includes('18,17,w'));
    assert.equal(m.home.gold, gold - 60 - 40 - 30);
    r = acted(m, me, 'plot_house', { op: 'door', x: 15, y: 17, side: 'n' });
    assert.deepEqual(r.answer, { ok: false, msg: 'There is no wall there.' });
    acted(m, me, 'plot_house', { op: 'clear', x: 17, y: 17, side: 'e' });
    assert.ok(!h.windows.includes('18,17,w'));
    acted(m, me, 'plot_house', { op: 'style', walls: 'brick', roof: 'slate' });
    assert.deepEqual([h.walls, h.roof], ['brick', 'slate']);
    // Taking the floor up takes its door with it.
    acted(m, me, 'plot_house', { op: 'erase', tiles: [[14, 18]], style: 'planks' });
    assert.ok(!h.doors.includes('14,19,n'));
    const big = Array.from({ length: 401 }, (_, i) => [i % 20, Math.floor(i / 20)]);
    r = acted(m, me, 'plot_house', { op: 'floor', tiles: big, style: 'stone' });
    assert.equal(r.answer.ok, false);
    m.home.gold = 3;
    r = acted(m, me, 'plot_house', { op: 'floor', tiles: [[20, 17]], style: 'stone' });
    assert.deepEqual(r.answer, { ok: false, msg: 'That needs 5 g.' });
  });

  test('the switches delay, withhold, drop and cut, each once', async () => {
    const m = model('tester');
    const [me] = m.sessions;
    const cuts = [];
    m.home._ctx.hub.disconnect = (to, mode) => cuts.push([to, mode]);
    m.home.build.set_switches({ withhold: true });
    let r = acted(m, me, 'plot_place', { x: 20, y: 14, f: false, k: 'chair' });
    assert.equal(r.answer, undefined);
    assert.equal(r.states.length, 1);
    m.home.build.set_switches({ delay: true });
    r = acted(m, me, 'plot_pickup', { oid: m.home.st.objects[m.home.st.objects.length - 1].id });
    assert.equal(r.answer, undefined);
    let late;
    m.home.build.set_switches({ delay: true });
    m.home.on_event(me, 'plot_house', { op: 'style', roof: 'blue' }, () => {}, (a) => { late = a; });
    await new Promise((done) => setTimeout(done, 400));
    assert.deepEqual(late, { ok: true });
    m.home.build.set_switches({ drop_discard: true });
    const n = m.home.st.objects.length;
    acted(m, me, 'plot_discard', { oid: m.home.st.objects[0].id });
    assert.equal(m.home.st.objects.length, n);
    m.home.build.set_switches({ cut: true });
    r = acted(m, me, 'plot_house', { op: 'style', roof: 'red' });
    assert.deepEqual(cuts, [['tester', 'server']]);
    assert.equal(m.home.st.house.roof, 'blue');
    r = acted(m, me, 'plot_house', { op: 'style', roof: 'red' });
    assert.deepEqual(r.answer, { ok: true });
  });
});
