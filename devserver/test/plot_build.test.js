'use strict';
// Building away from the homestead: every build request is refused with a message (a throw-away
// gets no answer) and recorded.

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

test('build requests off the homestead are refused and recorded', async () => {
  const p = await peer();
  const refused = { ok: false, msg: 'There is nothing to build here.' };
  const cases = [
    ['plot_place', { k: 'chair', x: 3, y: 4, f: false }],
    ['plot_pickup', { oid: 1 }],
    ['plot_house', { op: 'floor', tiles: [[1, 2]], style: 'planks' }],
    ['plot_house', { op: 'style', walls: 'stone', roof: 'slate' }],
  ];
  for (const [name, data] of cases) assert.deepEqual(await ask(p, name, data), refused, name);
  p.emit('plot_discard', { k: 'chair', qty: 1 });
  const rec = await wait_record(server.origin, 'kind=homestead&event=plot_discard');
  assert.deepEqual([rec.elsewhere, rec.ok], [true, false]);
  const place = await wait_record(server.origin, 'kind=homestead&event=plot_place');
  assert.deepEqual(place.data, cases[0][1]);
  p.close();
});
