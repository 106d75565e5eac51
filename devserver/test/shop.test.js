'use strict';
// The town merchant behind the shop window: "open_shop" from the test control
// with the account's own payload, purchases priced by the server whatever the
// client sends, single and many sales, their refusals, and the acknowledgement
// faults.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, http, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

let ack_id = 500;
async function ask(p, name, data, timeout_ms = 3000) {
  const id = ack_id++;
  p.peer.emit(name, data, String(id));
  const frame = await p.peer.next((f) => typeof f === 'string' && f.startsWith(`43${id}[`), { timeout_ms });
  return JSON.parse(frame.slice(`43${id}`.length))[0];
}

async function shop_of(p) {
  await control(server.origin, 'emit', { event: 'open_shop', to: 'tester' });
  const events = await p.until('open_shop');
  return events[events.length - 1][1];
}

test('the merchant: stock of every tier, the bag for sale, and purchases at its own price', async () => {
  const p = await GamePlayer.join(server.origin);
  const shop = await shop_of(p);
  assert.equal(shop.town_name, 'Ashkar Market');
  assert.equal(shop.gold, 12500);
  const tiers = new Set(shop.shop_items.map((s) => s.tier));
  for (const tier of ['common', 'uncommon', 'legendary', 'epic', 'mythic']) assert.ok(tiers.has(tier), tier);
  assert.equal(shop.shop_items.find((s) => s.tier === 'mythic').affordable, false);
  assert.ok(shop.my_items.every((e) => Number.isInteger(e.index) && Number.isInteger(e.value)));
  assert.ok(!shop.my_items.some((e) => e.item_type === 'cosmetic'));

  // The client's price is not what the merchant charges.
  const reply = await ask(p, 'shop_buy', { item_index: 0, item_name: 'Health Potion', price: 1, qty: 3 });
  assert.equal(reply.gold, 12500 - 75);
  assert.equal(reply.bought_label, '3\u00d7 Health Potion');
  assert.equal(reply.my_items.filter((e) => e.name === 'Health Potion').reduce((n, e) => n + e.quantity, 0), 19);
  assert.deepEqual(await ask(p, 'shop_buy', { item_index: 8, item_name: 'Ashen Blade', price: 1, qty: 1 }), { error: 'Not enough gold.' });
  assert.match((await ask(p, 'shop_buy', { item_index: 1, item_name: 'Health Potion', price: 25, qty: 1 })).error, /no such item/);
  assert.match((await ask(p, 'shop_buy', { item_index: 4, item_name: 'Iron Sword', qty: 2 })).error, /one piece/);
  assert.match((await ask(p, 'shop_buy', { item_index: 0, item_name: 'Health Potion', qty: 51 })).error, /At most 50/);
  const recorded = (await http(server.origin, '/__test/received?kind=shop&event=shop_buy')).json.records;
  assert.equal(recorded[0].data.price, 1, 'the record keeps what the client sent');
  p.close();
});

test('selling one stack or a selection pays the merchant value and checks each entry', async () => {
  const p = await GamePlayer.join(server.origin);
  const shop = await shop_of(p);
  const mana = shop.my_items.find((e) => e.name === 'Mana Potion');
  const crown = shop.my_items.find((e) => e.name === 'Ashen Crown');
  const sold = await ask(p, 'shop_sell', { item_index: mana.index, item_name: 'Mana Potion', qty: 2 });
  assert.equal(sold.gold, 12500 + 2 * mana.value);
  assert.equal(sold.my_items.find((e) => e.name === 'Mana Potion').quantity, 1);
  assert.match((await ask(p, 'shop_sell', { item_index: mana.index, item_name: 'Iron Sword', qty: 1 })).error, /no longer/);

  const after_one = sold.my_items;
  const mana_now = after_one.find((e) => e.name === 'Mana Potion');
  const crown_now = after_one.find((e) => e.name === 'Ashen Crown');
  assert.match((await ask(p, 'shop_sell_many', {
    items: [{ item_index: crown_now.index, item_name: 'Ashen Crown', qty: 1 }, { item_index: crown_now.index, item_name: 'Ashen Crown', qty: 1 }],
  })).error, /twice/);
  const many = await ask(p, 'shop_sell_many', {
    items: [{ item_index: crown_now.index, item_name: 'Ashen Crown', qty: 1 }, { item_index: mana_now.index, item_name: 'Mana Potion', qty: 1 }],
  });
  assert.equal(many.sold, 2);
  assert.equal(many.sold_gold, crown.value + mana.value);
  assert.ok(!many.my_items.some((e) => e.name === 'Ashen Crown' || e.name === 'Mana Potion'));

  // The acknowledgement faults hold for the shop events too.
  await control(server.origin, 'ack_fault', { event: 'shop_sell', mode: 'refuse' });
  const refused = await ask(p, 'shop_sell', { item_index: 0, item_name: many.my_items[0].name, qty: 1 });
  assert.match(refused.error, /refused/);
  p.close();
});
