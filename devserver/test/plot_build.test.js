'use strict';
// The homestead's building events answered with ok and msg: placements with the refusal of a
// taken tile, floors, edges and styles, and what is refused.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { WirePeer, control, login, start_app, wait_record } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

let ack_id = 500;
async function ask(peer, name, data) {
  const id = ack_id++;
  peer.emit(name, data, String(id));
  const frame = await peer.next((f) => typeof f === 'string' && f.startsWith(`43${id}[`), { timeout_ms: 3000 });
  return JSON.parse(frame.slice(`43${id}`.length))[0];
}

async function peer() {
  const jar = await login(server.origin);
  const p = await WirePeer.open(server.origin, { cookie: jar.header() });
  await p.next((f) => typeof f === 'string' && f.startsWith('40'));
  return p;
}

test('placements are answered, a taken tile refused', async () => {
  const p = await peer();
  assert.deepEqual(await ask(p, 'plot_place', { k: 'fence', x: 3, y: 4, f: false }), { ok: true, msg: 'Placed fence.' });
  assert.deepEqual(await ask(p, 'plot_place', { k: 'chair', x: 3, y: 4, f: true }),
    { ok: false, msg: 'Something is already there.' });
  assert.equal((await ask(p, 'plot_place', { k: '../x', x: 1, y: 1 })).msg, 'Unknown piece.');
  assert.equal((await ask(p, 'plot_place', { k: 'fence', x: 1.5, y: 1 })).msg, 'Bad spot.');
  const rec = await wait_record(server.origin, 'kind=plot_build&event=plot_place');
  assert.equal(rec.reply.ok, true);
  p.close();
});

test('floors, edges and styles', async () => {
  const p = await peer();
  const cases = [
    [{ op: 'floor', tiles: [[1, 2], [2, 2]], style: 'oak' }, { ok: true, msg: 'Floor laid (2 tiles).' }],
    [{ op: 'floor', tiles: [], style: 'oak' }, { ok: false, msg: "Can't build that." }],
    [{ op: 'floor', tiles: [[1, 'a']], style: 'oak' }, { ok: false, msg: "Can't build that." }],
    [{ op: 'wall', x: 1, y: 2, side: 'n' }, { ok: true, msg: 'wall set.' }],
    [{ op: 'door', x: 1, y: 2, side: 'up' }, { ok: false, msg: "Can't build that." }],
    [{ op: 'style', walls: 'stone', roof: 'slate' }, { ok: true, msg: 'Style set.' }],
    [{ op: 'burn' }, { ok: false, msg: "Can't build that." }],
  ];
  for (const [data, reply] of cases) assert.deepEqual(await ask(p, 'plot_house', data), reply, JSON.stringify(data));
  p.close();
});
