'use strict';
// The shop of paid items and its payment orders, with a small checkout page of
// the devserver's own standing in for the payment provider.
//
// GET /api/premium-shop → {items, closed}: gem offers named by their tier (the
// client draws those), a cape with a PNG picture and a lantern with a JPEG one
// (both made by the project's own tools), a banner whose picture is broken,
// gold and a title; players get the offers shown in the shop by their sort
// order, administrators every offer. Each offer delivers an item of the
// catalogue (admin_catalogue.js), gold or a title, as its `delivery_type` and
// `delivery_data` (a JSON object as text) say; administrators edit them
// through admin_shop.js. POST /__test/premium {closed} closes the shop to
// players: they then get no items, administrators still see them.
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
// status} sets an order's status (refunded, reversed...). A fresh server holds
// sixty past orders of every status. Recorded as "premium".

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

// [id, name, description, price, delivery_type, delivery_data, picture, shown]
function offers() {
  const jpeg = jpeg_bytes();
  const goods = (item_name, quantity) => JSON.stringify({ item_name, quantity });
  return [
    [1, 'Epic Gem Pouch', 'Three epic gems for the blacksmith.', 4.99, 'game_item', goods('Epic Gem', 3)],
    [2, 'Uncommon Gem', '', 0.99, 'game_item', goods('Uncommon Gem', 1)],
    [3, "Founder's Cape", 'A crimson cape for those who were there first.', 9.5, 'game_item', goods("Founder's Cape", 1),
      `data:image/png;base64,${cape_png().toString('base64')}`],
    [4, 'Lantern of Dusk', 'Lights the homestead path.', 2.25, 'game_item', goods('Lantern', 1),
      jpeg ? `data:image/jpeg;base64,${jpeg.toString('base64')}` : ''],
    [5, 'Festival Banner', 'Its picture is broken.', 1, 'game_item', goods('Festival Banner', 1),
      'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA'],
    [6, 'Sack of Gold', '50,000 gold for the trade house.', 3.49, 'gold', JSON.stringify({ amount: 50000 })],
    [7, 'Title: the Generous', 'A title shown under your name.', 1.99, 'title', JSON.stringify({ title_id: 'the Generous' })],
    [8, 'Winter Bundle', 'Back next winter.', 12, 'game_item', goods('Frost Aura', 1), undefined, false],
    [9, 'Broken Offer', 'Its delivery data is not JSON.', 0.5, 'game_item', '{item_name: Epic', undefined, false],
  ].map(([id, name, description, price_usd, delivery_type, delivery_data, image_data, is_active = true]) => ({
    id, name, description, price_usd, delivery_type, delivery_data, ...(image_data !== undefined ? { image_data } : {}),
    is_active, sort_order: id * 10,
  }));
}

const STATUSES = ['completed', 'completed', 'pending', 'completed', 'failed', 'refunded', 'completed', 'approved', 'reversed', 'completed'];
const BUYERS = ['tester', 'tester2', 'mira_holt', 'odo', 'elira', 'tester', 'quill', 'ravenna', 'admin', 'bo'];

// Sixty orders of every status, the newest first, one every 97 minutes back from the turn of the year.
function past_orders(items) {
  const end = Date.UTC(2026, 11, 31, 18, 30, 12);
  return Array.from({ length: 60 }, (_, k) => {
    const item = items[k % 7];
    const status = STATUSES[k % STATUSES.length];
    const note = status === 'completed' ? `${item.name} delivered.` : status === 'failed' ? 'Delivery failed: the stash was full.'
      : status === 'refunded' ? 'Refunded by the provider.' : status === 'reversed' ? 'Payment reversed (chargeback).' : '';
    return {
      order_id: `ORD-H${60 - k}`, item_id: item.id, item_name: item.name, username: BUYERS[k % BUYERS.length],
      amount_usd: item.price_usd, status, delivery_note: note,
      created_at: new Date(end - k * 97 * 60000).toISOString().slice(0, 19).replace('T', ' '),
    };
  });
}

// The delivery data of an offer as an object, null when its text is not one.
function delivery_of(item) {
  try {
    const data = JSON.parse(item.delivery_data);
    return data && typeof data === 'object' && !Array.isArray(data) ? data : null;
  } catch {
    return null;
  }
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
    this.next_item = 10;
    this.approve_override = undefined;
    this.items = offers();
    this.titles = new Map();
    for (const order of past_orders(this.items)) this.orders.set(order.order_id, order);
  }

  // Players see the offers shown in the shop, by their sort order; administrators all of them.
  list(account) {
    const admin = this._ctx.accounts.is_admin(account);
    const shown = this.closed && !admin ? [] : this.items.filter((i) => i.is_active || admin);
    return {
      items: [...shown].sort((a, b) => a.sort_order - b.sort_order)
        .map(({ id, name, description, price_usd, image_data }) => ({ id, name, description, price_usd, ...(image_data !== undefined ? { image_data } : {}) })),
      closed: this.closed,
    };
  }

  // Delivers an offer to an account: {note} or {error}.
  deliver(username, item) {
    const { add_to_tab, stash_of } = require('./stash');
    const model = this._ctx.party.model_of(username);
    const data = delivery_of(item);
    if (!data) return { error: 'The offer has no delivery data.' };
    if (item.delivery_type === 'gold') {
      model.gold += data.amount;
      return { note: `${data.amount} gold delivered.` };
    }
    if (item.delivery_type === 'title') {
      this.titles.set(username, [...new Set([...(this.titles.get(username) || []), data.title_id])]);
      return { note: `Title "${data.title_id}" granted.` };
    }
    const known = this._ctx.catalogue && this._ctx.catalogue.find(data.item_name);
    const piece = { name: data.item_name, item_type: known ? known.item_type : 'misc', tier: known ? known.tier : 'common' };
    const quantity = data.quantity || 1;
    const kind = ['gem', 'potion'].includes(piece.item_type) ? 'stack' : 'gear';
    const err = add_to_tab(stash_of(model).tabs[0], piece, quantity, kind);
    return err ? { error: 'Delivery failed: the stash is full.' } : { note: `${item.name}${quantity > 1 ? ` ×${quantity}` : ''} delivered.` };
  }

  complete(order) {
    if (order.status === 'completed') return order.delivery_note;
    const item = this.items.find((i) => i.id === order.item_id);
    const { note, error } = item ? this.deliver(order.username, item) : { error: 'The offer is gone.' };
    if (error) {
      order.status = 'failed';
      order.delivery_note = error;
      return null;
    }
    order.status = 'completed';
    order.delivery_note = note;
    return note;
  }

  // The orders for administrators, the newest first.
  recent() {
    return [...this.orders.values()].sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0))
      .map(({ created_at, username, item_name, amount_usd, status, delivery_note, order_id }) => (
        { order_id, created_at, username, item_name, amount_usd, status, delivery_note }));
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
    const admin = ctx.accounts.is_admin(account);
    if (!item || ((shop.closed || !item.is_active) && !admin)) return json(200, { error: 'That item is not for sale.' });
    const order_id = `ORD-${shop.next++}`;
    shop.orders.set(order_id, {
      order_id, item_id, item_name: item.name, amount_usd: item.price_usd, username: account.username, status: 'pending',
      delivery_note: '', created_at: new Date().toISOString().slice(0, 19).replace('T', ' '),
    });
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

  // The stand-in for the provider's checkout page.
  router.get('/checkoutnow', (req) => {
    const token = String(req.query.token || '');
    const order = shop.orders.get(token);
    if (!order) return html(404, '<p>No such order.</p>');
    const t = escape_html(token);
    return html(200, `<!doctype html><title>Checkout</title><h1>Pay for ${escape_html(order.item_name)}</h1>`
      + `<p>$${Number(order.amount_usd).toFixed(2)} USD · order ${t} · ${escape_html(order.status)}</p>`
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

module.exports = { PremiumShop, delivery_of, install, install_control };
