'use strict';
// What the light, shadow and ground layers of the client need of the world:
// the maps behind the town's house doors (an interior, a dark cave with lava,
// a graded glade), props with shadow heights, a grass tuft and a prop just too
// short to fade, lights of every kind, and entries at a chosen hour of day.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { build_world } = require('../lib/world_art/generate');
const { DAY_SECONDS, hour_at, time_offset_for } = require('../lib/world_time');
const { control, start_app, world_peer } = require('../test_support/helpers');

const world = build_world();
const index = JSON.parse(world.files['props/props.json']);
const doc_of = (id) => JSON.parse(world.files[`maps/${id}.json`]);
const layer = (doc, name) => doc.layers.find((l) => l.name === name);

describe('the maps behind the doors', () => {
  test('the town opens onto the inn, the cave and the glade, and each leads back to its door', () => {
    const town = world.entries.brightwater;
    const to = Object.fromEntries(town.doors.filter((d) => d.to).map((d) => [d.to, d]));
    assert.deepEqual(Object.keys(to).sort(),
      ['cinder_waste', 'emberdeep', 'forest_edge', 'frostmere', 'gloam_marsh', 'misty_hollow', 'sleeping_fox']);
    for (const id of ['emberdeep', 'misty_hollow', 'sleeping_fox']) {
      const back = world.entries[id].doors.find((d) => d.to === 'brightwater');
      assert.ok(back && back.arrive, id);
      // One arrives just below the door one went in by, outside its trigger box.
      const door = to[id];
      assert.ok(Math.abs(back.arrive.x - (door.x + door.w / 2)) <= 1, id);
      assert.ok(back.arrive.y > door.y + door.h, id);
    }
  });

  test('the cave is dark with lava and burning torches, the inn an interior, the glade graded', () => {
    const cave = world.entries.emberdeep;
    assert.equal(cave.meta.dark, true);
    const lava = layer(doc_of('emberdeep'), 'Lava');
    assert.ok(lava && lava.data.filter((v) => v).length > 20);
    assert.ok(doc_of('emberdeep').layers.find((l) => l.name === 'props').objects.filter((o) => o.name === 'torch').length >= 4);
    const kinds = new Set(cave.meta.lights.map((l) => l[4]));
    for (const k of ['fire', 'bonfire', 'beacon', 'lamp']) assert.ok(kinds.has(k), k);
    assert.equal(world.entries.sleeping_fox.meta.interior, true);
    const grade = world.entries.misty_hollow.meta.grade;
    assert.ok(Number.isInteger(grade) && grade > 0 && grade <= 0xffffff);
    assert.equal(world.entries.brightwater.meta.grade, undefined);
  });

  test('the ground has grass, dirt, sand and their edges; props carry shadow heights', () => {
    const field = doc_of('forest_edge');
    for (const name of ['Grass', 'Sand', 'Dirt_Tan']) assert.ok(layer(field, name), name);
    assert.ok(layer(doc_of('brightwater'), 'Dirt_Brown'));
    assert.ok(index.grass_tuft && !index.grass_tuft.foot);
    assert.equal(index.milestone.h, 39);
    for (const name of ['inn', 'house_red', 'house_slate', 'smithy', 'cherry_a', 'pine_huge']) {
      assert.ok(Number.isFinite(index[name].cast) && index[name].cast > 0 && index[name].cast <= index[name].h, name);
    }
    assert.ok(doc_of('misty_hollow').layers.find((l) => l.name === 'props').objects.some((o) => o.name === 'milestone'));
  });
});

describe('the hour of day', () => {
  test('an offset puts the clock at the hour asked, and none leaves it', () => {
    for (const [hour, now] of [[0, 0], [12, 1234.5], [18.5, 1e9 + 17], [23.9, 77], [6, DAY_SECONDS * 3 - 1]]) {
      const offset = time_offset_for(hour, now);
      assert.ok(Math.abs(hour_at(offset, now) - hour) < 1e-6 || Math.abs(hour_at(offset, now) - hour) > 23.99, `${hour}`);
    }
    assert.equal(time_offset_for(undefined, 5), 0);
    assert.equal(time_offset_for(NaN, 5), 0);
  });
});

describe('entering at an hour', () => {
  let server;
  before(async () => {
    server = await start_app();
  });
  after(() => server.close());
  beforeEach(() => control(server.origin, 'reset', {}));

  test('the test route takes an hour, refuses a bad one, and walking into the inn door goes inside', async () => {
    const { peer, next_enter } = await world_peer(server.origin);
    for (const bad of [24, -1, 'noon']) {
      assert.equal((await control(server.origin, 'world_enter', { map: 'brightwater', hour: bad })).status, 400);
    }
    const sent = await control(server.origin, 'world_enter', { map: 'brightwater', hour: 18.5 });
    assert.equal(sent.json.sent, 1);
    const town = await next_enter(1);
    assert.ok(Math.abs(hour_at(town.time_offset, Date.now() / 1000) - 18.5) < 0.05);
    assert.deepEqual(town.doors.filter((d) => d.k === 'exit').map((d) => d.label).sort(),
      ['Cinder Waste', 'Emberdeep', 'Forest Edge', 'Frostmere', 'Gloam Marsh', 'Misty Hollow', 'The Sleeping Fox']);
    assert.equal('to' in town.doors[0], false);

    // A few steps in front of the inn's doormat, then onto it.
    const inn = town.doors.find((d) => d.label === 'The Sleeping Fox');
    await control(server.origin, 'world_enter', { map: 'brightwater', x: inn.x + inn.w / 2, y: inn.y + inn.h + 14 });
    await next_enter(2);
    peer.emit('world_ready', { z: 0 });
    peer.emit('world_move', { x: inn.x + inn.w / 2, y: inn.y + inn.h / 2, f: 'north', m: 1, sp: 0 });
    const inside = await next_enter(3);
    assert.equal(inside.map, 'sleeping_fox');
    assert.equal(inside.meta.interior, true);
    assert.equal(inside.time_offset, 0);
    const out = inside.doors[0];
    await control(server.origin, 'world_enter', { map: 'sleeping_fox', x: out.x + out.w / 2, y: out.y - 10 });
    await next_enter(4);
    peer.emit('world_ready', { z: 0 });
    peer.emit('world_move', { x: out.x + out.w / 2, y: out.y + out.h / 2, f: 'south', m: 1, sp: 0 });
    const back = await next_enter(5);
    assert.equal(back.map, 'brightwater');
    assert.ok(Math.abs(back.me.x - (inn.x + inn.w / 2)) <= 1 && back.me.y > inn.y + inn.h);
    peer.close();
  });
});
