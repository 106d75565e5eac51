'use strict';
// The shop of paid items behind its window: the offers and the closed shop,
// orders paid or cancelled on the devserver's checkout page, their status,
// capture, and the test delivery kept to administrators.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

async function player(name) {
  const p = name ? { jar: await login(server.origin, name, `${name}-pass`) } : await GamePlayer.join(server.origin);
  p.get = async (path) => (await http(server.origin, path, { jar: p.jar })).json;
  p.post = async (path, body) => (await http(server.origin, path, { method: 'POST', jar: p.jar, json: body })).json;
  return p;
}

test('the offers, their pictures and the closed shop', async () => {
  const p = await player();
  const shop = await p.get('/api/premium-shop');
  assert.equal(shop.closed, false);
  const pics = shop.items.map((i) => (i.image_data || '').slice(0, 15));
  assert.ok(pics.includes('data:image/png;') && pics.includes('data:image/jpeg'));
  assert.ok(shop.items.some((i) => i.name === 'Epic Gem Pouch') && shop.items.every((i) => typeof i.price_usd === 'number'));
  await control(server.origin, 'premium', { closed: true });
  assert.deepEqual(await p.get('/api/premium-shop'), { items: [], closed: true });
  const admin = await player('admin');
  assert.ok((await admin.get('/api/premium-shop')).items.length > 0, 'administrators still see the offers');
  p.close();
});

test('an order paid on the checkout page completes and delivers; a cancelled one fails', async () => {
  const p = await player();
  const order = await p.post('/api/paypal/create-order', { item_id: 1 });
  assert.match(order.order_id, /^ORD-/);
  assert.equal(order.approve_url, `${server.origin}/checkoutnow?token=${order.order_id}`);
  assert.deepEqual(await p.get(`/api/shop/order/${order.order_id}`), { status: 'pending', delivery_note: '' });
  assert.match((await p.post('/api/paypal/capture-order', { order_id: order.order_id })).error, /not been approved/);
  const page = await http(server.origin, `/checkoutnow?token=${order.order_id}`);
  assert.match(page.text, /Pay for Epic Gem Pouch/);
  await http(server.origin, '/checkoutnow/pay', { method: 'POST', form: { token: order.order_id } });
  const done = await p.get(`/api/shop/order/${order.order_id}`);
  assert.equal(done.status, 'completed');
  assert.equal(done.delivery_note, 'Epic Gem Pouch ×3 delivered.');
  assert.equal((await p.post('/api/paypal/capture-order', { order_id: order.order_id })).delivery_note, done.delivery_note);
  const stash = await p.get('/api/stash');
  assert.ok(stash.tabs[0].some((e) => e.name === 'Epic Gem' && e.quantity === 3));
  const other = await p.post('/api/paypal/create-order', { item_id: 2 });
  await http(server.origin, '/checkoutnow/cancel', { method: 'POST', form: { token: other.order_id } });
  assert.equal((await p.get(`/api/shop/order/${other.order_id}`)).status, 'failed');
  await control(server.origin, 'premium', { order_id: order.order_id, status: 'refunded' });
  assert.equal((await p.get(`/api/shop/order/${order.order_id}`)).status, 'refunded');
  await control(server.origin, 'premium', { approve_url: null });
  assert.equal((await p.post('/api/paypal/create-order', { item_id: 3 })).approve_url, null);
  p.close();
});

test('only administrators get a test delivery', async () => {
  const p = await player();
  const refused = await http(server.origin, '/api/admin/premium-shop/1/test-deliver', { method: 'POST', jar: p.jar, json: {} });
  assert.equal(refused.status, 403);
  const admin = await player('admin');
  assert.equal((await admin.post('/api/admin/premium-shop/2/test-deliver', {})).delivery_note, 'Uncommon Gem delivered. (test)');
  p.close();
});
