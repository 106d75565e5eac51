'use strict';
// The homestead peddler behind the peddler window: "open_peddler" from the test
// control with the account's wares and store, purchases by the stack and of
// single goods and land, sales, refusals that still carry the payload, and an
// acknowledgement fault.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, http, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

let ack_id = 700;
async function ask(p, name, data, timeout_ms = 3000) {
  const id = ack_id++;
  p.peer.emit(name, data, String(id));
  const frame = await p.peer.next((f) => typeof f === 'string' && f.startsWith(`43${id}[`), { timeout_ms });
  return JSON.parse(frame.slice(`43${id}`.length))[0];
}

test('the peddler: every category, buying stacks and land, selling from the store', async () => {
  const p = await GamePlayer.join(server.origin);
  await control(server.origin, 'emit', { event: 'open_peddler', to: 'tester' });
  const events = await p.until('open_peddler');
  const d = events[events.length - 1][1];
  assert.equal(d.name, 'Rur the Peddler');
  const cats = new Set(d.items.map((w) => w.cat));
  for (const c of ['Seeds', 'Saplings', 'Tools', 'Stations', 'Furniture', 'Decor', 'Garden', 'Land', 'Curios']) assert.ok(cats.has(c), c);
  assert.ok(d.items.some((w) => w.owned) && d.items.some((w) => w.locked) && d.items.some((w) => w.log && !w.herb));
  assert.equal(typeof d.items.find((w) => w.cat === 'Stations').id, 'number', 'an id may be a number');

  let ack = await ask(p, 'plot_buy', { id: 'seed_healroot', qty: 5 });
  assert.equal(ack.ok, true);
  assert.equal(ack.gold, d.gold - 60);
  assert.equal(ack.items.find((w) => w.id === 'seed_healroot').have, 5);
  ack = await ask(p, 'plot_buy', { id: 'chair', qty: 2 });
  assert.equal(ack.error, 'That is sold one at a time.');
  assert.ok(Array.isArray(ack.items), 'a refusal carries the payload too');
  ack = await ask(p, 'plot_buy', { id: 'land_east', qty: 1 });
  assert.equal(ack.items.find((w) => w.id === 'land_east').owned, true);
  ack = await ask(p, 'plot_buy', { id: 'tool_sickle', qty: 1 });
  assert.equal(ack.error, 'Reach level 20');

  ack = await ask(p, 'plot_sell', { k: 'chair', qty: 2 });
  assert.equal(ack.ok, true);
  assert.equal(ack.sell.find((e) => e.id === 'chair'), undefined, 'a sold-out entry leaves the list');
  ack = await ask(p, 'plot_sell', { k: 'candle', qty: 2 });
  assert.equal(ack.error, "You don't have that many.");

  await control(server.origin, 'ack_fault', { event: 'plot_buy', mode: 'no_record' });
  assert.equal(await ask(p, 'plot_buy', { id: 'chair', qty: 1 }), 'done');
  const recorded = (await http(server.origin, '/__test/received?kind=peddler&event=plot_buy')).json.records;
  assert.equal(recorded.length, 5);
});
