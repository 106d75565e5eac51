'use strict';
// The item pictures and the social and reward requests of the client's windows
// host: pictures for every item the world tables name, the once-per-player
// daily rewards, whisper blocks, and the recorded answers to a pushed homestead gate
// and to a duel challenge.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, beforeEach, test } = require('node:test');

const { ITEMS, world_tables } = require('../lib/items');
const { KINDS, draw_item } = require('../lib/item_art');
const { decode_png } = require('../lib/world_art/png');
const { WirePeer, control, http, login, start_app, wait_record } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const post = (p, jar, json) => http(server.origin, p, { method: 'POST', jar, json });
const get = (p, jar) => http(server.origin, p, { jar });

async function bytes_of(p) {
  const response = await fetch(server.origin + p);
  return { status: response.status, type: response.headers.get('content-type'), body: Buffer.from(await response.arrayBuffer()) };
}

test('the packaged world tables name exactly the items the server draws', () => {
  const packaged = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'data', 'world_tables.json'), 'utf8'));
  const tables = world_tables();
  for (const key of ['ITEM_IMAGES', 'MYTHIC_EPITHETS', 'MYTHIC_PIECE_ICON']) {
    assert.deepEqual(packaged[key], tables[key], key);
  }
  for (const base of Object.values(tables.MYTHIC_PIECE_ICON)) assert.ok(base in tables.ITEM_IMAGES, base);
  const numbers = ITEMS.map((item) => item.n);
  assert.equal(new Set(numbers).size, numbers.length, 'one picture number per item');
});

test('every item picture is a PNG of its kind, the same on every draw; other numbers are 404', async () => {
  const seen = new Set();
  for (const item of ITEMS) {
    const got = await bytes_of(`/images/items/item${item.n}.png`);
    assert.equal(got.status, 200, item.name);
    assert.equal(got.type, 'image/png');
    const png = decode_png(got.body);
    assert.equal(png.width, 64);
    assert.equal(png.height, 64);
    let solid = 0;
    for (let i = 3; i < png.data.length; i += 4) if (png.data[i] === 255) solid += 1;
    assert.ok(solid > 200 && solid < 64 * 64 * 0.8, `${item.name}: a figure on a clear ground (${solid})`);
    assert.ok(KINDS.includes(item.kind), item.kind);
    seen.add(got.body.toString('base64'));
    assert.deepEqual(draw_item(item).data, draw_item(item).data, 'drawn alike every time');
  }
  assert.equal(seen.size, ITEMS.length, 'no two items look the same');
  for (const p of ['/images/items/item0.png', '/images/items/item999.png', '/images/items/itemx.png']) {
    assert.equal((await bytes_of(p)).status, 404, p);
  }
});

test('whisper blocks, and the social routes need a login', async () => {
  const jar = await login(server.origin);
  const blocked = await post('/api/whisper/block', jar, { pid: 'p_tester2' });
  assert.deepEqual(blocked.json, { success: true, blocked: ['p_tester2'] });
  assert.deepEqual((await post('/api/whisper/unblock', jar, { pid: 'p_tester2' })).json, { success: true, blocked: [] });
  for (const p of ['/api/mail', '/api/daily-chest', '/api/login-reward', '/api/guild']) {
    assert.equal((await get(p)).status, 401, p);
  }
});

test('answers to a pushed homestead gate and to a duel are recorded', async () => {
  const jar = await login(server.origin);
  const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
  await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  const session_id = (await post('/api/session/new', jar, { resume: true, rich: true })).json.session_id;
  peer.emit('join_session', { session_id });
  await peer.event('title_menu');
  await post('/api/session/input', jar, { session_id, choice: 'play:0' });
  await post('/api/session/input', jar, { session_id, choice: 'auto' });
  await peer.event('game_started');

  await post('/api/session/input', jar, { session_id, choice: 'p_other' });
  assert.equal((await control(server.origin, 'received?kind=homestead_gate')).json.records.length, 0, 'no gate yet');
  await control(server.origin, 'emit', { event: 'homestead_pick', data: { own: true, friends: [] } });
  await peer.event('homestead_pick');
  await post('/api/session/input', jar, { session_id, choice: '' });
  await post('/api/session/input', jar, { session_id, choice: 'own' });
  const gates = (await control(server.origin, 'received?kind=homestead_gate')).json.records;
  assert.deepEqual(gates.map((r) => [r.username, r.choice, r.outcome]), [['tester', '', 'left']], 'one answer per gate');

  peer.emit('duel_answer', { from: 'p_tester2', accept: false });
  const duel = await wait_record(server.origin, 'kind=duel_answer');
  assert.deepEqual([duel.from, duel.accept], ['p_tester2', false]);
  peer.close();
});
