'use strict';
// The maps of every weather kind and the clock the client's day and rain run
// on: Frostmere (snow and ice, an ice decal, a bonfire), the Cinder Waste (ash),
// the Gloam Marsh (blight) and the Hushwood (fog), each with a time offset of
// its own and a way back; the town's lights of every kind and the hearth's fire
// inside the inn; the rain schedule the client computes; and the test route that
// sets a map's clock, so that a shower runs now.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { build_world } = require('../lib/world_art/generate');
const { hour_at, rain_at, rain_offset } = require('../lib/world_time');
const { control, start_app, world_peer } = require('../test_support/helpers');

const world = build_world();
const doc_of = (id) => JSON.parse(world.files[`maps/${id}.json`]);
const layer = (doc, name) => doc.layers.find((l) => l.name === name);

describe('the weather maps', () => {
  test('each kind has its map, its offset, its ground and a door there and back', () => {
    const rows = [
      ['frostmere', 'snow', 'brightwater'], ['cinder_waste', 'ash', 'brightwater'],
      ['gloam_marsh', 'blight', 'brightwater'], ['hushwood', 'fog', 'misty_hollow'],
    ];
    const offsets = new Set();
    for (const [id, kind, from] of rows) {
      const entry = world.entries[id];
      assert.equal(entry.meta.weather, kind, id);
      assert.ok(Number.isFinite(entry.time_offset) && entry.time_offset > 0, id);
      offsets.add(entry.time_offset);
      const door = world.entries[from].doors.find((d) => d.to === id);
      assert.ok(door, `${from} leads to ${id}`);
      const back = entry.doors.find((d) => d.to === from);
      assert.ok(back && back.arrive && back.arrive.y > door.y + door.h, id);
      assert.equal(layer(doc_of(id), 'Grass').type, 'tilelayer');
    }
    assert.equal(offsets.size, rows.length, 'no two maps share a clock');
    const snow = doc_of('frostmere');
    const cells = (name) => layer(snow, name).data.filter((v) => v).length;
    assert.ok(cells('Snow_1') > 400 && cells('Ice') > 20);
    const ice = world.entries.frostmere.assets.decals.find((d) => d.k === 'ice');
    assert.ok(ice && world.files['decals/ice.png'], 'an ice decal on the pond');
    assert.ok(world.entries.frostmere.meta.lights.some((l) => l[4] === 'bonfire' && l[2] > 0));
    assert.ok(layer(doc_of('gloam_marsh'), 'Water_Purple').data.some((v) => v));
  });

  test('the town has a light of each kind, and the inn a fire inside its hearth', () => {
    const lights = world.entries.brightwater.meta.lights;
    const kinds = lights.map((l) => (l.length > 4 ? l[4] : null));
    for (const k of ['fire', 'bonfire', 'beacon', 'lamp', null, 'glowcap']) assert.ok(kinds.includes(k), String(k));
    const inn = world.entries.sleeping_fox;
    const hearth = layer(doc_of('sleeping_fox'), 'props').objects.find((o) => o.name === 'hearth');
    const fire = inn.meta.lights.find((l) => l[4] === 'fire');
    assert.ok(fire[0] >= hearth.x && fire[0] <= hearth.x + hearth.width);
    assert.ok(fire[1] >= hearth.y && fire[1] <= hearth.y + hearth.height);
  });

  test('the rain schedule is the client\'s, and a shower can be found from any moment', () => {
    const rows = [[0, 0], [1241, 0], [1245, 0.2167], [1300, 0.7620], [1494, 0.3810], [1500, 0], [2000, 0]];
    for (const [s, want] of rows) assert.ok(Math.abs(rain_at(s) - want) < 5e-5, `${s}: ${rain_at(s)}`);
    const now = 1.8e9;
    for (let i = 0; i < 1500; i += 7) {
      const offset = rain_offset(0, now + i);
      assert.ok(offset !== null, `from ${i}`);
      for (let t = 0; t <= 90; t += 5) assert.ok(rain_at(now + i + offset + t) > 0.65, `from ${i} at ${t}`);
      assert.ok(Math.abs(offset % 2400) <= 50 || Math.abs(offset % 2400 - 2400) <= 50);
    }
  });
});

describe('the map clock route', () => {
  let server;
  before(async () => {
    server = await start_app();
  });
  after(async () => {
    await server.close();
  });
  beforeEach(async () => {
    await control(server.origin, 'reset');
  });

  test('sets a shower at an hour, is read by the next entry, yields to an asked hour and is forgotten', async () => {
    for (const bad of [{}, { map: 'nowhere' }, { map: 'brightwater', offset: 'x' }, { map: 'brightwater', hour: 24 },
      { map: 'brightwater', rain: 'yes' }]) {
      assert.equal((await control(server.origin, 'world_clock', bad)).status, 400, JSON.stringify(bad));
    }
    const set = await control(server.origin, 'world_clock', { map: 'brightwater', hour: 18.5, rain: true });
    assert.equal(set.status, 200);
    const offset = set.json.offset;
    const now = Date.now() / 1000;
    assert.ok(rain_at(now + offset) > 0.6, 'a shower above 0.6 now');
    assert.ok(rain_at(now + offset + 60) > 0.6, 'and for a minute and more');
    assert.ok(Math.abs(hour_at(offset, now) - 18.5) <= 0.51, 'the hour within half an hour');

    const { peer, next_enter } = await world_peer(server.origin);
    await control(server.origin, 'world_enter', { map: 'brightwater' });
    assert.equal((await next_enter(1)).time_offset, offset);
    await control(server.origin, 'world_enter', { map: 'brightwater', hour: 12 });
    assert.ok(Math.abs(hour_at((await next_enter(2)).time_offset, Date.now() / 1000) - 12) < 0.05, 'an asked hour wins');
    await control(server.origin, 'world_enter', { map: 'frostmere' });
    assert.equal((await next_enter(3)).time_offset, world.entries.frostmere.time_offset, 'other maps keep their own');
    await control(server.origin, 'world_clock', { map: 'brightwater', offset: null });
    await control(server.origin, 'world_enter', { map: 'brightwater' });
    assert.equal((await next_enter(4)).time_offset, 0);
    peer.close();
  });
});
