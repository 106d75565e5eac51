'use strict';
// What the portals, seals, liquids and rifts of the client need of the world:
// the dungeon approach with its gateways, cave mouths and seals, Vadudadoz
// with its safe zone and shrine, the third deep floor, the bog, and the routes
// that break a seal and restore a shard.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { build_world } = require('../lib/world_art/generate');
const { WirePeer, control, http, login, start_app } = require('../test_support/helpers');

const world = build_world();
const index = JSON.parse(world.files['props/props.json']);
const doc_of = (id) => JSON.parse(world.files[`maps/${id}.json`]);
const layer = (doc, name) => doc.layers.find((l) => l.name === name);

describe('the dungeon maps', () => {
  test('gateways with doorways, doors of every portal kind, seven seals and a sealed deep door', () => {
    for (const name of ['house_a', 'delve_gate_1', 'homestead_gate', 'temple_ruin', 'mausoleum', 'citadel']) {
      assert.ok(index[name] && Array.isArray(index[name].door), name);
    }
    assert.equal(index.house_a.door[2], 40);
    assert.ok(index.house_a.door[1] <= 144 && index.house_a.door[1] + index.house_a.door[3] >= 191);
    const doors = world.entries.dungeon_approach.doors;
    assert.deepEqual([...new Set(doors.map((d) => d.k))].sort(), ['deep', 'dungeon', 'homestead', 'leave']);
    const seals = doors.filter((d) => d.sealed).map((d) => d.seal).sort();
    assert.deepEqual(seals, ['chains', 'coral', 'ice', 'magma', 'sand', 'ward', 'web']);
    assert.ok(doors.some((d) => d.k === 'deep' && d.sealed));
    // Two dungeon doors before the house; cave mouths 12 and 13 tiles wide.
    assert.equal(doors.filter((d) => d.dg === 1 || d.dg === 2).length, 2);
    const holes = layer(doc_of('dungeon_approach'), 'Hole_Black');
    const w = doc_of('dungeon_approach').width;
    const cols = new Set(holes.data.map((v, i) => (v ? i % w : -1)).filter((c) => c >= 0));
    const runs = [];
    for (const c of [...cols].sort((a, b) => a - b)) {
      if (runs.length && runs[runs.length - 1][1] === c - 1) runs[runs.length - 1][1] = c;
      else runs.push([c, c]);
    }
    assert.deepEqual(runs.map(([a, b]) => b - a + 1), [12, 13]);
  });

  test('Vadudadoz is 3,200 px square with a safe zone, NPCs, doors and a shrine; the deep floor and the bog are there', () => {
    const v = world.entries.vadudadoz;
    assert.deepEqual(v.size, { w: 3200, h: 3200 });
    assert.ok(v.zones.some((z) => z.k === 'safe'));
    assert.ok(v.npcs.length >= 2);
    assert.ok(v.doors.some((d) => d.k === 'shrine'));
    assert.equal(world.entries.deep_d3.meta.dark, true);
    for (const name of ['Water_Green', 'Water_Purple', 'Water']) assert.ok(layer(doc_of('forest_edge'), name), name);
    assert.ok(layer(doc_of('emberdeep'), 'Lava'));
  });
});

describe('breaking seals and restoring shards', () => {
  let server;
  before(async () => {
    server = await start_app();
  });
  after(() => server.close());
  beforeEach(() => control(server.origin, 'reset', {}));

  test('a seal breaks once per dungeon and stays broken on the next entry; a shard restored is in the story', async () => {
    const jar = await login(server.origin, 'tester');
    const session_id = (await http(server.origin, '/api/session/new', { method: 'POST', jar, json: { resume: true, rich: true } })).json.session_id;
    const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
    await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
    peer.emit('join_session', { session_id });
    const events = (name) => peer.frames.filter((f) => typeof f === 'string' && f.startsWith(`42["${name}"`))
      .map((f) => JSON.parse(f.slice(2))[1]);
    const next = async (name, count) => {
      await peer.next(() => events(name).length >= count, { timeout_ms: 3000 });
      return events(name)[count - 1];
    };
    await control(server.origin, 'world_enter', { map: 'dungeon_approach' });
    const first = await next('world_enter', 1);
    const web = first.doors.find((d) => d.dg === 1);
    assert.equal(web.sealed, true);
    assert.equal(web.seal, 'web');
    assert.equal((await control(server.origin, 'world_unseal', { dg: 'x' })).status, 400);
    assert.equal((await control(server.origin, 'world_unseal', { dg: 1 })).json.sent, 1);
    assert.equal((await control(server.origin, 'world_unseal', { dg: 1 })).json.sent, 0);
    assert.deepEqual(await next('dungeon_unseal', 1), { dg: 1 });
    await control(server.origin, 'world_enter', { map: 'dungeon_approach' });
    const again = await next('world_enter', 2);
    assert.equal(again.doors.find((d) => d.dg === 1).sealed, undefined);
    assert.equal(again.doors.find((d) => d.dg === 3).sealed, true);

    assert.equal((await control(server.origin, 'world_enter', { map: 'vadudadoz', area: '/../x' })).status, 400);
    await control(server.origin, 'world_enter', { map: 'vadudadoz', area: '#2~b' });
    const region = await next('world_enter', 3);
    assert.deepEqual(region.story.restored, []);
    assert.equal(region.area, 'vadudadoz#2~b');
    assert.equal((await control(server.origin, 'shard_restore', { region: 9 })).status, 400);
    await control(server.origin, 'shard_restore', { region: 0 });
    const restore = await next('shard_restore', 1);
    assert.equal(restore.region, 0);
    assert.deepEqual(restore.story.restored, [0]);
    assert.equal(restore.title, 'The Ember Shard');
    assert.ok(Number.isInteger(restore.bless) && restore.bless > 0, 'the blessing is a whole percentage');
    await control(server.origin, 'world_enter', { map: 'vadudadoz' });
    assert.deepEqual((await next('world_enter', 4)).story.restored, [0]);
  });

  test('the town\'s shrine tells its story: carried shards, restores, the whole stone and the snapshot shrine events', async () => {
    const shrine = world.entries.brightwater.doors.find((d) => d.k === 'shrine');
    assert.ok(shrine && index.shrine);
    assert.equal(index.shrine.h, 116);
    const jar = await login(server.origin, 'tester');
    const session_id = (await http(server.origin, '/api/session/new', { method: 'POST', jar, json: { resume: true, rich: true } })).json.session_id;
    const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
    await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
    peer.emit('join_session', { session_id });
    const events = (name) => peer.frames.filter((f) => typeof f === 'string' && f.startsWith(`42["${name}"`))
      .map((f) => JSON.parse(f.slice(2))[1]);
    const next = async (name, count) => {
      await peer.next(() => events(name).length >= count, { timeout_ms: 3000 });
      return events(name)[count - 1];
    };
    for (const bad of [{ carrying: -1 }, { carrying: 8 }, { carrying: 'two' }, { restored: [7] }, { restored: 'all' }]) {
      assert.equal((await control(server.origin, 'shards', bad)).status, 400, JSON.stringify(bad));
    }
    const set = await control(server.origin, 'shards', { carrying: 2, restored: [0, 3, 3] });
    assert.deepEqual(set.json.story, { restored: [0, 3], carrying: ['vadudadoz', 'ashkar'], whole: false });
    await control(server.origin, 'world_enter', { map: 'brightwater', x: shrine.x + 32, y: shrine.y + 60 });
    const entry = await next('world_enter', 1);
    assert.deepEqual(entry.story, set.json.story);
    assert.ok(entry.doors.some((d) => d.k === 'shrine' && d.x === shrine.x && d.y === shrine.y));

    await control(server.origin, 'shard_restore', { region: 1 });
    assert.deepEqual((await next('shard_restore', 1)).story, { restored: [0, 3, 1], carrying: ['ashkar'], whole: false });
    await control(server.origin, 'shard_whole', {});
    const whole = await next('shard_whole', 1);
    assert.deepEqual(whole.story, { restored: [0, 1, 2, 3, 4, 5, 6], carrying: [], whole: true });
    assert.ok(whole.title);

    for (const bad of [{}, { kind: 'shrine' }, { kind: 'shrine', r: 'x' }, { kind: 'boom' }]) {
      assert.equal((await control(server.origin, 'shrine_event', bad)).status, 400, JSON.stringify(bad));
    }
    assert.equal((await control(server.origin, 'shrine_event', { kind: 'shrine', r: 4 })).json.sent, 1);
    await control(server.origin, 'shrine_event', { kind: 'shrine_whole' });
    const snap_events = () => events('world_snap').flatMap((s) => s.ev || []);
    await peer.next(() => snap_events().some((e) => e.t === 'shrine_whole'), { timeout_ms: 3000 });
    assert.deepEqual(snap_events().filter((e) => e.t.startsWith('shrine')), [{ t: 'shrine', r: 4 }, { t: 'shrine_whole' }]);
  });
});
