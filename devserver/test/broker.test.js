'use strict';
// The trade house behind the broker window: three pages of other sellers'
// listings and their filters, buying part of a stack at the server's price and
// where the goods go, listing with the fee, and cancelling.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { fee_of, partial_cost } = require('../lib/broker');
const { GamePlayer, control, http, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

async function player() {
  const p = await GamePlayer.join(server.origin);
  p.get = async (path) => (await http(server.origin, path, { jar: p.jar })).json;
  p.call = async (method, path, body) => (await http(server.origin, path, { method, jar: p.jar, json: body })).json;
  p.inventory = () => p.get(`/api/inventory?session_id=${encodeURIComponent(p.session_id)}`);
  return p;
}

test('the price of a part and the fee follow the whole-number rules', () => {
  const parts = [[100, 10, 3, 30], [5, 10, 1, 1], [3, 10, 9, -1], [1, 5, 1, -1], [100, 10, 10, 100], [100, 10, 12, 100]];
  for (const [price, total, n, want] of parts) assert.equal(partial_cost(price, total, n), want, `${price} ${total} ${n}`);
  for (const [total, want] of [[10, 1], [1, 1], [30, 2], [9999999, 500000]]) assert.equal(fee_of(total), want, `${total}`);
});

test('browsing pages through 45 listings and filters them', async () => {
  const p = await player();
  const first = await p.get('/api/broker?page=1');
  assert.equal(first.total, 45);
  assert.equal(first.per_page, 20);
  assert.equal(first.listings.length, 20);
  assert.equal((await p.get('/api/broker?page=3')).listings.length, 5);
  const potions = await p.get('/api/broker?page=1&type=potion&search=%20health%20');
  assert.ok(potions.total > 0);
  assert.ok(potions.listings.every((l) => l.item.name === 'Health Potion' && l.item.item_type === 'potion'));
  const epic = await p.get('/api/broker?page=1&tier=epic');
  assert.ok(epic.listings.every((l) => l.item.tier === 'epic'));
  assert.equal((await p.get('/api/broker?page=1&tier=rare')).total, 0);
  const l = first.listings[0];
  assert.ok(l.id && l.seller && l.expires_at.match(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d/) && l.status === 'active');
  assert.equal((await http(server.origin, '/api/broker?page=1')).status, 401);
  p.close();
});

test('buying part of a stack charges the share and delivers it; the rest stays listed', async () => {
  const p = await player();
  const stacks = (await p.get('/api/broker?page=1&search=health%20potion')).listings;
  const l = stacks[0];
  const gold = (await p.inventory()).gold;
  const part = await p.call('POST', `/api/broker/buy/${l.id}`, { quantity: 4 });
  const cost = partial_cost(l.price, 10, 4);
  assert.deepEqual(part, { ok: true, gold: gold - cost, quantity: 4, cost, delivered_to: 'stash' });
  const left = (await p.get('/api/broker?page=1&search=health%20potion')).listings.find((x) => x.id === l.id);
  assert.equal(left.item.quantity, 6);
  assert.equal(left.price, l.price - cost);
  const ore = (await p.get('/api/broker?page=1&type=material&search=iron')).listings[0];
  assert.equal((await p.call('POST', `/api/broker/buy/${ore.id}`, {})).delivered_to, 'pouch');
  assert.match((await p.call('POST', `/api/broker/buy/${ore.id}`, {})).error, /no longer/);
  const cheap = (await p.get('/api/broker?page=1&search=mana')).listings[0];
  assert.match((await p.call('POST', `/api/broker/buy/${cheap.id}`, { quantity: 9 })).error, /too cheap to split/);
  assert.equal((await http(server.origin, '/api/broker/buy/x1', { method: 'POST', jar: p.jar, json: {} })).status, 400);
  p.close();
});

test('listing takes the goods and the fee; cancelling returns them', async () => {
  const p = await player();
  const inv = await p.inventory();
  const potion = inv.items.find((i) => i.name === 'Health Potion');
  const listed = await p.call('POST', '/api/broker/list', { inv_idx: potion.inv_idx, price: 300, quantity: 5 });
  assert.equal(listed.ok, true);
  assert.equal(listed.fee, 15);
  assert.equal(listed.qty_label, ' ×5');
  const after_list = await p.inventory();
  assert.equal(after_list.gold, inv.gold - 15);
  const mat = await p.call('POST', '/api/broker/list', { material: 'Iron Ore', price: 10, quantity: 2 });
  assert.equal(mat.fee, 1);
  const ring = inv.items.find((i) => i.item_type === 'ring');
  assert.match((await p.call('POST', '/api/broker/list', { inv_idx: ring.inv_idx, price: 50, quantity: 2 })).error, /one at a time/);
  assert.match((await p.call('POST', '/api/broker/list', { inv_idx: potion.inv_idx, price: 10000000, quantity: 1 })).error, /9,999,999/);
  const mine = (await p.get('/api/broker/mine')).listings;
  assert.deepEqual(mine.map((l) => [l.item.name, l.item.quantity, l.price, l.status]),
    [['Health Potion', 5, 300, 'active'], ['Iron Ore', 2, 10, 'active']]);
  assert.ok(!(await p.get('/api/broker?page=1&search=iron%20ore')).listings.some((l) => l.seller === 'tester'), 'own listings are not browsed');
  const back = await p.call('DELETE', `/api/broker/cancel/${listed.listing_id}`);
  assert.deepEqual(back, { ok: true, returned_to: 'stash' });
  assert.match((await p.call('DELETE', `/api/broker/cancel/${listed.listing_id}`)).error, /no longer active/);
  assert.equal((await p.call('DELETE', `/api/broker/cancel/${mat.listing_id}`)).returned_to, 'pouch');
  assert.deepEqual((await p.get('/api/broker/mine')).listings, []);
  p.close();
});

test('goods that find the stash tab full arrive by letter', () => {
  const { Market } = require('../lib/broker');
  const letters = [];
  const market = new Market({ mail: { file: (username, letter) => letters.push([username, letter]) } });
  const full = Array.from({ length: 50 }, (_, i) => ({ name: `Relic ${i}`, item_type: 'weapon', quantity: 1 }));
  const model = { gold: 1e6, materials: [], stash: { tabs: [full, [], [], []] } };
  const ring = market.listings.find((l) => l.item.item_type === 'ring');
  assert.equal(market.buy(model, 'tester', ring.id, {}).delivered_to, 'mail');
  assert.equal(letters.length, 1);
  assert.equal(letters[0][0], 'tester');
  assert.deepEqual(letters[0][1].attachments.map((a) => [a.kind, a.name, a.qty]), [['item', ring.item.name, 1]]);
});
