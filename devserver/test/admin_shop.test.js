'use strict';
// The shop of paid items as administrators run it: the offers with their
// delivery, the orders, editing and what players then see, test deliveries.

const assert = require('node:assert/strict');
const { test } = require('node:test');

const { http, served_app } = require('../test_support/helpers');

const server = served_app();
const as = (name) => server.as(name);

const offer = (over = {}) => ({
  name: 'Starter Pack', description: 'Potions for the road.', price_usd: 2.5, delivery_type: 'game_item',
  delivery_data: { item_name: 'Health Potion', quantity: 5 }, image_data: null, is_active: true, sort_order: 0, ...over,
});

test('only administrators in admin mode pass', async () => {
  const tester = await as('tester');
  for (const [method, path] of [['GET', '/api/admin/premium-shop'], ['GET', '/api/admin/premium-orders'],
    ['POST', '/api/admin/premium-shop'], ['PUT', '/api/admin/premium-shop/1'], ['DELETE', '/api/admin/premium-shop/1'],
    ['POST', '/api/admin/premium-shop/2/test-deliver']]) {
    const r = await http(server.origin, path, { method, jar: tester.jar, json: method === 'GET' || method === 'DELETE' ? undefined : {} });
    assert.equal(r.status, 403, `${method} ${path}`);
    assert.equal(typeof r.json.error, 'string');
  }
  const admin = await as('admin');
  await admin.post('/api/account/admin-mode', { on: false });
  assert.equal((await admin.get('/api/admin/premium-orders')).status, 403);
});

test('the offers carry their delivery; sixty orders of every status, the newest first', async () => {
  const admin = await as('admin');
  const { items } = (await admin.get('/api/admin/premium-shop')).json;
  assert.deepEqual(new Set(items.map((i) => i.delivery_type)), new Set(['game_item', 'gold', 'title']));
  assert.deepEqual(JSON.parse(items[0].delivery_data), { item_name: 'Epic Gem', quantity: 3 });
  assert.ok(items.some((i) => !i.is_active) && items.every((i) => 'image_data' in i && Number.isInteger(i.sort_order)));
  assert.ok(items.some((i) => { try { JSON.parse(i.delivery_data); return false; } catch { return true; } }), 'one offer holds broken data');
  const { orders } = (await admin.get('/api/admin/premium-orders')).json;
  assert.equal(orders.length, 60);
  for (const s of ['completed', 'pending', 'failed', 'refunded', 'reversed']) assert.ok(orders.some((o) => o.status === s), s);
  assert.deepEqual(orders.map((o) => o.created_at), [...orders.map((o) => o.created_at)].sort().reverse());
  assert.match(orders[0].created_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  for (const o of orders) assert.ok(typeof o.username === 'string' && typeof o.amount_usd === 'number' && typeof o.item_name === 'string');
});

test('create, edit and delete an offer; players see only the shown ones', async () => {
  const admin = await as('admin');
  const tester = await as('tester');
  const made = await admin.post('/api/admin/premium-shop', offer());
  assert.equal(made.json.success, true);
  const id = made.json.id;
  const shown = async () => (await tester.get('/api/premium-shop')).json.items.map((i) => i.name);
  assert.ok((await shown()).includes('Starter Pack'));
  assert.ok(!(await shown()).includes('Winter Bundle'), 'a hidden offer is not for players');
  const edit = await admin.put(`/api/admin/premium-shop/${id}`, offer({ name: ' Gold Pack ', price_usd: 4.99, delivery_type: 'gold',
    delivery_data: { amount: 2500 }, is_active: false, sort_order: -5 }));
  assert.equal(edit.json.success, true);
  const stored = (await admin.get('/api/admin/premium-shop')).json.items;
  assert.equal(stored[0].id, id, 'sort order -5 comes first');
  assert.deepEqual([stored[0].name, stored[0].price_usd, JSON.parse(stored[0].delivery_data)], ['Gold Pack', 4.99, { amount: 2500 }]);
  assert.ok(!(await shown()).includes('Gold Pack'));
  const refusals = [
    offer({ name: '  ' }),
    offer({ price_usd: 0.49 }),
    offer({ price_usd: 1.005 }),
    offer({ price_usd: '2.50' }),
    offer({ delivery_type: 'gems' }),
    offer({ delivery_data: '{"item_name":"Epic Gem","quantity":1}' }),
    offer({ delivery_data: { item_name: 'Epic Gem', quantity: 1, amount: 5 } }),
    offer({ delivery_data: { item_name: 'Nothing Known', quantity: 1 } }),
    offer({ delivery_data: { item_name: 'Epic Gem', quantity: 0 } }),
    offer({ delivery_type: 'gold', delivery_data: { amount: 1.5 } }),
    offer({ delivery_type: 'title', delivery_data: { title_id: ' ' } }),
    offer({ image_data: 'http://example.com/a.png' }),
    offer({ is_active: 'yes' }),
    offer({ sort_order: 1000 }),
  ];
  for (const body of refusals) {
    const r = await admin.put(`/api/admin/premium-shop/${id}`, body);
    assert.equal(r.status, 400, JSON.stringify(body));
    assert.equal(typeof r.json.error, 'string');
  }
  assert.equal((await admin.put('/api/admin/premium-shop/999', offer())).status, 404);
  assert.equal((await admin.del(`/api/admin/premium-shop/${id}`)).status, 200);
  assert.equal((await admin.del(`/api/admin/premium-shop/${id}`)).status, 404);
});

test('a test delivery gives the goods, the gold or the title to the administrator', async () => {
  const admin = await as('admin');
  const deliver = async (id) => (await admin.post(`/api/admin/premium-shop/${id}/test-deliver`)).json;
  assert.equal((await deliver(2)).delivery_note, 'Uncommon Gem delivered. (test)');
  assert.equal((await deliver(6)).delivery_note, '50000 gold delivered. (test)');
  assert.equal((await deliver(7)).delivery_note, 'Title "the Generous" granted. (test)');
  assert.match((await deliver(9)).error, /delivery data/);
  assert.equal((await admin.post('/api/admin/premium-shop/999/test-deliver')).status, 404);
  const stash = (await admin.get('/api/stash')).json;
  assert.ok(stash.tabs[0].some((e) => e.name === 'Uncommon Gem'));
});
