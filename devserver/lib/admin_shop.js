'use strict';
// The shop of paid items as administrators run it (the offers and orders are
// premium.js's), on the routes of the admin gate (admin.js).
//
// GET /api/admin/premium-shop {items: [{id, name, description, price_usd,
// delivery_type, delivery_data (a JSON object as text), image_data,
// is_active, sort_order}]} by sort order. GET /api/admin/premium-orders
// {orders: [{order_id, created_at, username, item_name, amount_usd, status,
// delivery_note}]}, the newest first.
//
// POST /api/admin/premium-shop and PUT /api/admin/premium-shop/<id> take
// {name, description, price_usd, delivery_type, delivery_data, image_data,
// is_active, sort_order}: a name of 1 to 80 characters after trimming, a price
// from 0.50 to 999 in whole cents, delivery_type "game_item" (delivery_data
// {item_name: a catalogue item, quantity 1 to 999}), "gold" ({amount} 1 to
// 99,999,999) or "title" ({title_id}), and only those keys; image_data null or
// a "data:image" URL; sort_order -999 to 999. DELETE
// /api/admin/premium-shop/<id> removes an offer; POST
// /api/admin/premium-shop/<id>/test-deliver delivers it to the administrator
// without payment {ok, delivery_note}. Refusals carry `error` (400, or 404 for
// an unknown id). Recorded as "admin_shop".

const { json } = require('./http');

const NAME_MAX = 80;
const DESCRIPTION_MAX = 500;
const IMAGE_MAX = 700 * 1024;
const TYPES = ['game_item', 'gold', 'title'];

const whole = (v, low, high) => Number.isInteger(v) && v >= low && v <= high;

// Checks what an offer's delivery data may hold; an error text or null.
function delivery_error(ctx, type, data) {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return 'delivery_data must be an object.';
  const keys = { game_item: ['item_name', 'quantity'], gold: ['amount'], title: ['title_id'] }[type];
  const extra = Object.keys(data).filter((k) => !keys.includes(k));
  if (extra.length) return `delivery_data for ${type} takes only ${keys.join(' and ')}.`;
  if (type === 'game_item') {
    if (typeof data.item_name !== 'string' || !ctx.catalogue.find(data.item_name)) return 'Deliver an item of the catalogue.';
    if (!whole(data.quantity, 1, 999)) return 'The quantity is a whole number from 1 to 999.';
  }
  if (type === 'gold' && !whole(data.amount, 1, 99999999)) return 'The gold is a whole number from 1 to 99,999,999.';
  if (type === 'title' && (typeof data.title_id !== 'string' || !data.title_id.trim() || data.title_id.length > 60)) {
    return 'A title needs its id.';
  }
  return null;
}

// The offer an editor's body describes: {offer} or {error}.
function offer_of(ctx, f) {
  const name = typeof f.name === 'string' ? f.name.trim() : '';
  if (!name) return { error: 'Name required.' };
  if (name.length > NAME_MAX) return { error: `A name takes at most ${NAME_MAX} characters.` };
  const description = typeof f.description === 'string' ? f.description.trim() : '';
  if (description.length > DESCRIPTION_MAX) return { error: `The description takes at most ${DESCRIPTION_MAX} characters.` };
  const price = f.price_usd;
  if (typeof price !== 'number' || !Number.isFinite(price) || price < 0.5 || price > 999
    || Math.abs(Math.round(price * 100) - price * 100) > 1e-6) {
    return { error: 'The price is from 0.50 to 999 dollars in whole cents.' };
  }
  if (!TYPES.includes(f.delivery_type)) return { error: 'Unknown delivery type.' };
  const error = delivery_error(ctx, f.delivery_type, f.delivery_data);
  if (error) return { error };
  const image = f.image_data === undefined ? null : f.image_data;
  if (image !== null && (typeof image !== 'string' || !image.startsWith('data:image') || image.length > IMAGE_MAX)) {
    return { error: 'image_data is null or a data:image URL.' };
  }
  if (typeof f.is_active !== 'boolean') return { error: 'is_active must be true or false.' };
  if (!whole(f.sort_order, -999, 999)) return { error: 'The sort order is a whole number from -999 to 999.' };
  const data = { ...f.delivery_data };
  if (typeof data.item_name === 'string') data.item_name = data.item_name.trim();
  if (typeof data.title_id === 'string') data.title_id = data.title_id.trim();
  return {
    offer: {
      name, description, price_usd: price, delivery_type: f.delivery_type, delivery_data: JSON.stringify(data),
      image_data: image, is_active: f.is_active, sort_order: f.sort_order,
    },
  };
}

function install(router, ctx) {
  const shop = ctx.premium;
  const admin = ctx.admin;
  const record = (event, account, data) => ctx.records.add('admin_shop', { event, username: account.username, ...data });
  const by_order = () => [...shop.items].sort((a, b) => a.sort_order - b.sort_order);
  const offer_at = (id) => (/^\d+$/.test(id) ? shop.items.find((i) => i.id === Number(id)) || null : null);

  admin.get('/api/admin/premium-shop', () => json(200, { items: by_order().map((i) => ({ image_data: null, ...i })) }));
  admin.get('/api/admin/premium-orders', () => json(200, { orders: shop.recent() }));

  admin.post('/api/admin/premium-shop', (req, account) => {
    const { error, offer } = offer_of(ctx, req.fields());
    if (error) return json(400, { error });
    const item = { id: shop.next_item++, ...offer };
    shop.items.push(item);
    record('create', account, { id: item.id, name: item.name });
    return json(200, { success: true, id: item.id });
  });
  admin.put('/api/admin/premium-shop/:id', (req, account, { id }) => {
    const item = offer_at(id);
    if (!item) return json(404, { error: 'No such offer.' });
    const { error, offer } = offer_of(ctx, req.fields());
    if (error) return json(400, { error });
    Object.assign(item, offer);
    record('update', account, { id: item.id, name: item.name });
    return json(200, { success: true });
  });
  admin.del('/api/admin/premium-shop/:id', (req, account, { id }) => {
    const item = offer_at(id);
    if (!item) return json(404, { error: 'No such offer.' });
    shop.items.splice(shop.items.indexOf(item), 1);
    record('delete', account, { id: item.id, name: item.name });
    return json(200, { success: true });
  });
  admin.post('/api/admin/premium-shop/:id/test-deliver', (req, account, { id }) => {
    const item = offer_at(id);
    if (!item) return json(404, { error: 'No such offer.' });
    const { note, error } = shop.deliver(account.username, item);
    record('test_deliver', account, { id: item.id, error });
    return json(200, error ? { error } : { ok: true, delivery_note: `${note} (test)` });
  });
}

module.exports = { install, offer_of };
