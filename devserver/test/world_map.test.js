'use strict';
// The world map and the active events: the map's regions and boss for the caller's own session
// only, warps that travel or refuse with an error, the picture's bytes, "open_waystone" from the
// test control, and the events list with its ends ahead of now.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, http, login, start_app } = require('../test_support/helpers');
const { decode_png } = require('../lib/world_art/png');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

test('the map, warps and the waystone offer', async () => {
  const p = await GamePlayer.join(server.origin);
  await p.play();
  const map = (q, jar = p.jar) => http(server.origin, `/api/session/map?session_id=${encodeURIComponent(q)}`, { jar });
  const warp = (body) => http(server.origin, '/api/session/warp', { method: 'POST', jar: p.jar, json: body });

  const data = (await map(p.session_id)).json;
  assert.equal(data.regions.length, 7);
  assert.deepEqual(data.regions.map((r) => [r.current, r.unlocked, r.cleared]).slice(0, 6),
    [[true, true, true], [false, true, true], [false, true, false], [false, true, false], [false, true, false], [false, false, false]]);
  assert.equal(data.world_boss.name, 'Frostwyrm Specter');
  assert.ok((await map('not-mine')).json.error);
  assert.ok((await map(p.session_id, await login(server.origin, 'tester2'))).json.error, 'another player\'s session');

  assert.deepEqual((await warp({ session_id: p.session_id, region_index: 0 })).json, { ok: false, error: 'You are already here.' });
  assert.match((await warp({ session_id: p.session_id, region_index: 6 })).json.error, /^Clear Bone Fen/);
  assert.equal((await warp({ session_id: p.session_id, region_index: 'x' })).json.ok, false);
  await control(server.origin, 'map', { warp_error: 'The road is flooded.' });
  assert.deepEqual((await warp({ session_id: p.session_id, region_index: 2 })).json, { ok: false, error: 'The road is flooded.' });
  await control(server.origin, 'map', { warp_error: '' });
  assert.deepEqual((await warp({ session_id: p.session_id, region_index: 2 })).json, { ok: true });
  const travel = await p.until('world_resume');
  const enter = travel.find(([n]) => n === 'world_enter');
  assert.ok(travel.some(([n]) => n === 'world_pause'));
  assert.equal(enter[1].id || enter[1].map, 'frostmere');
  assert.equal((await map(p.session_id)).json.regions[2].current, true);

  await control(server.origin, 'map', { open_waystone: true, boss: null, map_error: 'Maps are resting.' });
  await p.until('open_waystone');
  assert.deepEqual((await map(p.session_id)).json, { error: 'Maps are resting.' });

  const png = await fetch(`${server.origin}/images/worldmap.png`);
  assert.equal(png.headers.get('content-type'), 'image/png');
  const pic = decode_png(Buffer.from(await png.arrayBuffer()));
  assert.equal(pic.width / pic.height, 1.5);
  const svg = await http(server.origin, '/images/worldmap.svg');
  assert.match(svg.text, /^<svg /);
});

test('the active events end minutes and hours ahead, and the test control replaces them', async () => {
  const jar = await login(server.origin);
  const now = Date.now();
  const { events } = (await http(server.origin, '/api/events/active', { jar })).json;
  assert.deepEqual(events.map((e) => e.event_type), ['exp_boost', 'gold_boost', 'double_drop', 'custom']);
  const ahead = events.map((e) => (Date.parse(e.end_time) - now) / 60000);
  assert.ok(ahead.every((m) => m > 20), ahead.join());
  assert.ok(ahead.some((m) => m < 60) && ahead.some((m) => m > 60));
  assert.match(events[0].end_time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  await control(server.origin, 'events', { events: [{ event_type: 'custom', title: 'Soon', ends_in_s: 40 }, { title: 'Raw', end_time: 'never' }] });
  const replaced = (await http(server.origin, '/api/events/active')).json.events;
  assert.equal(replaced[1].end_time, 'never');
  assert.ok(Math.abs(Date.parse(replaced[0].end_time) - Date.now() - 40000) < 5000);
  assert.equal((await control(server.origin, 'events', { events: 'x' })).status, 400);
});
