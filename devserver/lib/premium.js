'use strict';
// The shop of paid items and its payment orders, with a small checkout page of
// the devserver's own standing in for the payment provider.
//
// GET /api/premium-shop → {items, closed}: gem offers named by their tier (the
// client draws those), a cape with a PNG picture and a lantern with a JPEG one
// (both made by the project's own tools), and a banner whose picture is
// broken. POST /__test/premium {closed} closes the shop to players: they then
// get no items, administrators still see them.
//
// Orders: POST /api/paypal/create-order {item_id} → {order_id, approve_url}
// (the checkout page on this server's origin; with the setting-like control
// POST /__test/premium {approve_url} the next order answers that address
// instead, null or "" included). The page GET /checkoutnow?token= has Pay and
// Cancel; POST /checkoutnow/pay {token} approves and captures (status
// "completed", the goods go into the first stash tab), POST /checkoutnow/cancel
// {token} fails the order. GET /api/shop/order/<id> → {status,
// delivery_note} for the buyer's own orders (404 otherwise); POST
// /api/paypal/capture-order {order_id} captures an approved order (an
// unapproved one is refused with `error`). POST /__test/premium {order_id,
// status} sets an order's status (refunded, reversed...). POST
// /api/admin/premium-shop/<id>/test-deliver delivers without payment to
// administrators only (403 otherwise). Recorded as "premium".

const fs = require('node:fs');
const path = require('node:path');

const { escape_html, html, json } = require('./http');
const { account_of } = require('./site');
const { encode_png } = require('./world_art/png');

function cape_png() {
  const w = 24, h = 24;
  const px = Buffer.alloc(w * h * 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const inside = Math.abs(x - 11.5) < 4 + y / 3 && y > 2;
      const i = (y * w + x) * 4;
      px[i] = inside ? 150 + y * 3 : 0;
      px[i + 1] = inside ? 30 : 0;
      px[i + 2] = inside ? 60 : 0;
      px[i + 3] = inside ? 255 : 0;
    }
  }
  return encode_png(w, h, px);
}

function jpeg_bytes() {
  try {
    return fs.readFileSync(path.join(__dirname, '..', '..', 'fuzz', 'corpus', 'image', 'small.jpg'));
  } catch {
    return null;
  }
}

function offers() {
  const jpeg = jpeg_bytes();
  return [
    { id: 1, name: 'Epic Gem Pouch', description: 'Three epic gems for the blacksmith.', price_usd: 4.99, goods: { name: 'Epic Gem', item_type: 'gem', tier: 'epic', quantity: 3 } },
    { id: 2, name: 'Uncommon Gem', description: '', price_usd: 0.99, goods: { name: 'Uncommon Gem', item_type: 'gem', tier: 'uncommon', quantity: 1 } },
    { id: 3, name: "Founder's Cape", description: 'A crimson cape for those who were there first.', price_usd: 9.5,
      image_data: `data:image/png;base64,${cape_png().toString('base64')}`, goods: { name: "Founder's Cape", item_type: 'cosmetic', tier: 'epic', quantity: 1 } },
    { id: 4, name: 'Lantern of Dusk', description: 'Lights the homestead path.', price_usd: 2.25,
      image_data: jpeg ? `data:image/jpeg;base64,${jpeg.toString('base64')}` : '', goods: { name: 'Lantern', item_type: 'decor', tier: 'uncommon', quantity: 1 } },
    { id: 5, name: 'Festival Banner', description: 'Its picture is broken.', price_usd: 1,
      image_data: 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA', goods: { name: 'Festival Banner', item_type: 'decor', tier: 'common', quantity: 1 } },
  ];
}

class PremiumShop {
  constructor(ctx) {
    this._ctx = ctx;
    this.reset();
  }

  reset() {
    this.closed = false;
    this.orders = new Map();
    this.next = 1;
    this.approve_override = undefined;
    this.items = offers();
  }

  list(account) {
    const shown = this.closed && !account.is_admin ? [] : this.items;
    return { items: shown.map(({ goods, ...it }) => ({ ...it })), closed: this.closed };
  }

  deliver(username, item) {
    const { add_to_tab, stash_of } = require('./stash');
    const model = this._ctx.party.model_of(username);
    const { quantity, ...piece } = item.goods;
    const kind = ['gem', 'potion'].includes(piece.item_type) ? 'stack' : 'gear';
    const err = add_to_tab(stash_of(model).tabs[0], piece, quantity, kind);
    return err ? null : `${item.name}${quantity > 1 ? ` ×${quantity}` : ''} delivered.`;
  }

  complete(order) {
    if (order.status === 'completed') return order.delivery_note;
    const item = this.items.find((i) => i.id === order.item_id);
    const note = this.deliver(order.username, item);
    if (note === null) {
      order.status = 'failed';
      return null;
    }
    order.status = 'completed';
    order.delivery_note = note;
    return note;
  }
}

function install(router, ctx) {
  const shop = ctx.premium;
  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };
  const record = (event, data) => ctx.records.add('premium', { event, ...data });

  router.get('/api/premium-shop', logged_in((req, account) => json(200, shop.list(account))));

  router.post('/api/paypal/create-order', logged_in((req, account) => {
    const { item_id } = req.fields();
    const item = shop.items.find((i) => i.id === item_id);
    if (!item || (shop.closed && !account.is_admin)) return json(200, { error: 'That item is not for sale.' });
    const order_id = `ORD-${shop.next++}`;
    shop.orders.set(order_id, { order_id, item_id, username: account.username, status: 'pending', delivery_note: '' });
    const origin = `http://${req.req.headers.host}`;
    const approve_url = shop.approve_override !== undefined ? shop.approve_override
      : `${origin}/checkoutnow?token=${encodeURIComponent(order_id)}`;
    shop.approve_override = undefined;
    record('create', { username: account.username, item_id, order_id });
    return json(200, { order_id, approve_url });
  }));

  router.get('/api/shop/order/*', logged_in((req, account) => {
    const id = decodeURIComponent(req.path.slice('/api/shop/order/'.length));
    const order = shop.orders.get(id);
    if (!order || order.username !== account.username) return json(404, { error: 'no such order' });
    record('status', { username: account.username, order_id: id, status: order.status });
    return json(200, { status: order.status, delivery_note: order.delivery_note });
  }));

  router.post('/api/paypal/capture-order', logged_in((req, account) => {
    const { order_id } = req.fields();
    const order = shop.orders.get(order_id);
    if (!order || order.username !== account.username) return json(200, { error: 'No such order.' });
    if (order.status !== 'approved' && order.status !== 'completed') {
      return json(200, { error: 'The payment has not been approved yet.' });
    }
    const note = shop.complete(order);
    record('capture', { username: account.username, order_id, status: order.status });
    return note === null ? json(200, { error: 'Delivery failed: your stash is full.' }) : json(200, { ok: true, delivery_note: note });
  }));

  router.post('/api/admin/premium-shop/*', logged_in((req, account) => {
    const m = /^\/api\/admin\/premium-shop\/(\d+)\/test-deliver$/.exec(req.path);
    if (!m) return json(404, { error: 'not found' });
    if (!account.is_admin) return json(403, { error: 'Administrators only.' });
    const item = shop.items.find((i) => i.id === Number(m[1]));
    if (!item) return json(200, { error: 'No such item.' });
    const note = shop.deliver(account.username, item);
    record('test_deliver', { username: account.username, item_id: item.id });
    return json(200, note === null ? { error: 'Your stash is full.' } : { ok: true, delivery_note: `${note} (test)` });
  }));

  // The stand-in for the provider's checkout page.
  router.get('/checkoutnow', (req) => {
    const token = String(req.query.token || '');
    const order = shop.orders.get(token);
    if (!order) return html(404, '<p>No such order.</p>');
    const item = shop.items.find((i) => i.id === order.item_id);
    const t = escape_html(token);
    return html(200, `<!doctype html><title>Checkout</title><h1>Pay for ${escape_html(item.name)}</h1>`
      + `<p>$${item.price_usd.toFixed(2)} USD · order ${t} · ${escape_html(order.status)}</p>`
      + `<form method="post" action="/checkoutnow/pay"><input type="hidden" name="token" value="${t}"><button>Pay</button></form>`
      + `<form method="post" action="/checkoutnow/cancel"><input type="hidden" name="token" value="${t}"><button>Cancel</button></form>`);
  });
  for (const [action, to] of [['pay', 'approved'], ['cancel', 'failed']]) {
    router.post(`/checkoutnow/${action}`, (req) => {
      const { token } = req.fields();
      const order = shop.orders.get(String(token || ''));
      if (!order) return html(404, '<p>No such order.</p>');
      if (order.status === 'pending') order.status = to;
      if (order.status === 'approved') shop.complete(order);
      record(action, { order_id: order.order_id, status: order.status });
      return html(200, `<p>Order ${escape_html(order.order_id)}: ${escape_html(order.status)}. You may close this page.</p>`);
    });
  }
}

function install_control(router, ctx) {
  router.post('/__test/premium', (req) => {
    const body = req.fields();
    if (typeof body.closed === 'boolean') ctx.premium.closed = body.closed;
    if (Object.prototype.hasOwnProperty.call(body, 'approve_url')) ctx.premium.approve_override = body.approve_url;
    if (typeof body.order_id === 'string' && typeof body.status === 'string') {
      const order = ctx.premium.orders.get(body.order_id);
      if (!order) return json(404, { error: 'no such order' });
      order.status = body.status;
    }
    return json(200, { ok: true });
  });
}

module.exports = { PremiumShop, install, install_control };
