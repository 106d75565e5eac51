'use strict';
// The crafting stations behind the crafting window: "open_craft" for the
// forge, alchemy and the workshop with what the pouch and gold make now, and
// "craft_make" spending materials and the fee, or refusing.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

let ack_id = 700;
async function ask(p, name, data) {
  const id = ack_id++;
  p.peer.emit(name, data, String(id));
  const frame = await p.peer.next((f) => typeof f === 'string' && f.startsWith(`43${id}[`), { timeout_ms: 3000 });
  return JSON.parse(frame.slice(`43${id}`.length))[0];
}

async function opened(p, body) {
  if (body) await control(server.origin, 'craft', { to: 'tester', ...body });
  else await control(server.origin, 'emit', { event: 'open_craft', to: 'tester' });
  const events = await p.until('open_craft');
  return events[events.length - 1][1];
}

test('each station lists its recipes with what can be made now', async () => {
  const p = await GamePlayer.join(server.origin);
  const forge = await opened(p);
  assert.equal(forge.station, 'forge');
  assert.deepEqual([...new Set(forge.recipes.map((r) => r.tier))], ['common', 'uncommon', 'legendary', 'epic']);
  const plate = forge.recipes.find((r) => r.item === 'Steel Plate');
  assert.deepEqual([plate.tier, plate.max], ['epic', 3], '12 ore and 7 logs make three');
  assert.equal(forge.recipes.find((r) => r.item === 'Dragon Helm').max, 0);
  assert.equal(forge.mats['Iron Ore'], 12);
  assert.equal(forge.matinfo['Odd Pebble'].kind, 'curio');
  const alchemy = await opened(p, { station: 'alchemy' });
  assert.ok(alchemy.recipes.every((r) => r.stack && r.item_type === 'potion'));
  const workshop = await opened(p, { station: 'workshop' });
  assert.ok(workshop.recipes.some((r) => r.prop === 'chair'));
  assert.deepEqual(new Set(workshop.recipes.map((r) => r.item_type)), new Set(['furniture', 'decor', 'garden', 'seeds', 'tools']));
  p.close();
});

test('crafting spends materials and gold and answers with a fresh payload; refusals change nothing', async () => {
  const p = await GamePlayer.join(server.origin);
  const forge = await opened(p);
  const plate = forge.recipes.find((r) => r.item === 'Steel Plate');
  const ack = await ask(p, 'craft_make', { station: 'forge', id: plate.id, qty: 2 });
  assert.equal(ack.ok, true);
  assert.deepEqual([ack.item, ack.made], ['Steel Plate', 2]);
  assert.equal(ack.gold, forge.gold - 2400);
  assert.equal(ack.mats['Iron Ore'], 4);
  assert.equal(ack.recipes.find((r) => r.id === plate.id).max, 1);
  const refused = await ask(p, 'craft_make', { station: 'forge', id: plate.id, qty: 2 });
  assert.deepEqual([refused.ok, refused.recipes], [false, undefined]);
  assert.match(refused.error, /lack/);
  assert.match((await ask(p, 'craft_make', { station: 'forge', id: 'nope', qty: 1 })).error, /No such recipe/);
  await opened(p, { station: 'alchemy' });
  const brew = await ask(p, 'craft_make', { station: 'alchemy', id: 'hp', qty: 3 });
  assert.equal(brew.made, 3);
  assert.equal(brew.mats.Silverleaf, undefined, 'the last leaves are used up');
  p.close();
});
