'use strict';
// The trade house of the broker window, on the per-account model of party.js
// and the stash of stash.js.
//
// The market starts with 45 listings by other sellers (three pages of 20):
// gear of every tier (enhanced and limit-broken pieces among them), potion
// stacks and materials. Players list from their bag or pouch and buy from
// each other; the listings live as long as the server.
//
// Routes (logged in):
// - GET /api/broker?page=&search=&type=&tier= → {listings, total, per_page,
//   page}: the active listings of other sellers, newest first; `search`
//   matches the item name without regard to case, `type` the item type,
//   `tier` the tier (the key "rare" matches nothing: no item has that tier).
// - POST /api/broker/buy/<id> {quantity?} → {ok, gold, quantity, cost,
//   delivered_to}: the whole listing, or `quantity` units of a stack at the
//   server's own price (the proportional share rounded up, refused when it
//   reaches the whole price). Materials go to the pouch, other goods to the
//   first stash tab, or to the mailbox when that tab has no room.
// - POST /api/broker/list {inv_idx | material, price, quantity} → {ok,
//   listing_id, fee, qty_label}: the price is the total (1 to 9,999,999), the
//   5 % fee (at least 1) is taken at once.
// - GET /api/broker/mine → {listings}: the player's own, active and sold.
// - DELETE /api/broker/cancel/<id> → {ok, returned_to}: an active listing of
//   the player's own goes back to the stash (or pouch, or mailbox).
// A refusal is a record with `error` at status 200; a malformed request 400.
// Recorded as "broker". "open_broker" comes from POST /__test/emit.

const { json } = require('./http');
const { account_of } = require('./site');

const PER_PAGE = 20;
const PRICE_MAX = 9999999;
const LISTABLE = new Set(['weapon', 'armor', 'helm', 'ring', 'bracelet', 'amulet', 'potion', 'elixir', 'consumable', 'gem']);
const STACKY = new Set(['potion', 'elixir', 'consumable', 'material', 'mp_potion', 'antidote', 'phoenix', 'gem']);
const DAY_MS = 86400000;

const clone = (value) => JSON.parse(JSON.stringify(value));
const qty_of = (entry) => (Number.isInteger(entry.quantity) ? entry.quantity : 1);
const is_count = (n) => Number.isInteger(n) && n >= 1;
const iso = (ms) => new Date(ms).toISOString().slice(0, 19) + 'Z';

function fee_of(total) {
  return Math.max(1, Math.round((total * 5) / 100));
}

// The price of n units of a listing of `total` units priced `price`: -1 when a
// part would cost as much as the whole.
function partial_cost(price, total, n) {
  if (n >= total) return price;
  const c = Math.max(1, Math.ceil((price * n) / total));
  return c < price ? c : -1;
}

const SELLERS = ['Marla', 'Osk', 'Tivvy', 'Rendal', 'Quill'];
const GOODS = [
  { name: 'Health Potion', item_type: 'potion', tier: 'common', quantity: 10, each: 30, description: 'Restores 50 HP.' },
  { name: 'Iron Ore', item_type: 'material', tier: 'common', quantity: 25, each: 8 },
  { name: 'Steel Longsword', item_type: 'weapon', tier: 'epic', effect_value: 42, enhancement_level: 3, price: 18500, description: 'A blade folded a hundred times by the river smiths.' },
  { name: 'Plate Vest', item_type: 'armor', tier: 'legendary', effect_value: 18, price: 9200 },
  { name: 'Silver Ring', item_type: 'ring', tier: 'uncommon', effect_value: 4, price: 640 },
  { name: 'Elixir', item_type: 'elixir', tier: 'uncommon', quantity: 4, each: 150, description: 'Restores 120 HP.' },
  { name: 'Oak Log', item_type: 'material', tier: 'common', quantity: 40, each: 5 },
  { name: 'Ashen Crown', item_type: 'helm', tier: 'mythic', effect_value: 30, enhancement_level: 10, is_limit_break: true, price: 250000 },
  { name: 'Bone Bracelet', item_type: 'bracelet', tier: 'common', effect_value: 2, price: 120 },
  { name: 'Gold Amulet', item_type: 'amulet', tier: 'epic', effect_value: 7, price: 7400 },
  { name: 'Mana Potion', item_type: 'potion', tier: 'common', quantity: 10, price: 3, description: 'Restores 30 MP.' },
  { name: 'Hunting Bow', item_type: 'weapon', tier: 'legendary', effect_value: 21, price: 11000 },
  { name: 'Leather Cap', item_type: 'helm', tier: 'common', effect_value: 2, price: 90 },
  { name: 'Silverleaf', item_type: 'material', tier: 'uncommon', quantity: 12, each: 22 },
  { name: 'Epic Gem', item_type: 'gem', tier: 'epic', quantity: 2, each: 4000 },
];

function starting_listings(now) {
  const out = [];
  for (let i = 0; i < 45; i++) {
    const g = GOODS[i % GOODS.length];
    const { each, price, ...item } = clone(g);
    const quantity = item.quantity || 1;
    out.push({
      id: 1000 + i,
      item: { ...item, quantity },
      seller: SELLERS[i % SELLERS.length],
      price: price !== undefined ? price : each * quantity + (i % 3),
      expires_at: iso(now + ((i % 7) + 1) * DAY_MS - 3600000),
      status: 'active',
      listed_at: now - i * 60000,
    });
  }
  return out;
}

class Market {
  constructor(ctx, now = () => Date.now()) {
    this._ctx = ctx;
    this._now = now;
    this.reset();
  }

  reset() {
    this.listings = starting_listings(this._now());
    this._next_id = 5000;
  }

  browse(username, query) {
    const page = Math.max(1, parseInt(query.page, 10) || 1);
    const search = typeof query.search === 'string' ? query.search.trim().toLowerCase() : '';
    const type = typeof query.type === 'string' ? query.type : '';
    const tier = typeof query.tier === 'string' ? query.tier : '';
    const hits = this.listings
      .filter((l) => l.status === 'active' && l.seller !== username)
      .filter((l) => !search || l.item.name.toLowerCase().includes(search))
      .filter((l) => !type || l.item.item_type === type)
      .filter((l) => !tier || l.item.tier === tier)
      .sort((a, b) => b.listed_at - a.listed_at);
    const listings = hits.slice((page - 1) * PER_PAGE, page * PER_PAGE).map(({ listed_at, ...l }) => clone(l));
    return { listings, total: hits.length, per_page: PER_PAGE, page };
  }

  mine(username) {
    return {
      listings: this.listings.filter((l) => l.seller === username && l.status !== 'cancelled')
        .map(({ listed_at, ...l }) => clone(l)),
    };
  }

  // Puts goods where the player keeps them: the pouch for materials, else the
  // first stash tab, else a letter in the mailbox (mail.js). Where they went.
  _deliver(model, username, item, qty) {
    const { add_to_tab, stash_of } = require('./stash');
    if (item.item_type === 'material') {
      const held = model.materials.find((m) => m.name === item.name);
      if (held) held.quantity = qty_of(held) + qty;
      else model.materials.push({ name: item.name, item_type: 'material', quantity: qty });
      return 'pouch';
    }
    const kind = STACKY.has(item.item_type) ? 'stack' : 'gear';
    const { quantity, ...piece } = item;
    if (!add_to_tab(stash_of(model).tabs[0], piece, qty, kind)) return 'stash';
    const { name, tier, item_type, ...extra } = piece;
    this._ctx.mail.file(username, {
      subject: 'Trade house delivery', sender: 'Trade House', body: 'Your stash had no room for this.',
      attachments: [{ kind: 'item', name, tier, item_type, qty, ...extra }],
    });
    return 'mail';
  }

  buy(model, username, id, fields) {
    const l = this.listings.find((x) => x.id === id);
    if (!l || l.status !== 'active') return { error: 'That listing is no longer available.' };
    if (l.seller === username) return { error: 'You cannot buy your own listing.' };
    const total = qty_of(l.item);
    let n = total;
    if (fields.quantity !== undefined) {
      if (!is_count(fields.quantity)) return { error: 'Choose how many to buy.' };
      n = Math.min(fields.quantity, total);
    }
    const cost = partial_cost(l.price, total, n);
    if (cost < 0) return { error: `This stack is too cheap to split — buy all ${total}.` };
    if (model.gold < cost) return { error: 'Not enough gold.' };
    model.gold -= cost;
    const delivered_to = this._deliver(model, username, l.item, n);
    if (n >= total) {
      l.status = 'sold';
      l.buyer = username;
    } else {
      l.item.quantity = total - n;
      l.price -= cost;
    }
    return { ok: true, gold: model.gold, quantity: n, cost, delivered_to };
  }

  list(model, username, fields) {
    const { bag_list } = require('./stash');
    const price = fields.price;
    if (!Number.isInteger(price) || price < 1 || price > PRICE_MAX) return { error: 'The total can be at most 9,999,999g.' };
    if (!is_count(fields.quantity)) return { error: 'Choose how many to list.' };
    const q = fields.quantity;
    let item;
    let take;
    if (typeof fields.material === 'string') {
      const m = model.materials.find((x) => x.name === fields.material);
      if (!m || qty_of(m) < q) return { error: 'You do not have that many.' };
      item = { name: m.name, item_type: 'material', tier: m.tier || 'common', quantity: q };
      take = () => {
        m.quantity = qty_of(m) - q;
        if (m.quantity <= 0) model.materials.splice(model.materials.indexOf(m), 1);
      };
    } else {
      const list = bag_list(model);
      const entry = Number.isInteger(fields.inv_idx) ? list[fields.inv_idx] : undefined;
      if (!entry) return { error: 'That item is no longer in your bag.' };
      if (!LISTABLE.has(entry.item_type)) return { error: 'That item cannot be listed.' };
      const stack = STACKY.has(entry.item_type);
      if (!stack && q !== 1) return { error: 'That item is listed one at a time.' };
      if (qty_of(entry) < q) return { error: 'You do not have that many.' };
      const { inv_idx, ...rest } = entry;
      item = { ...rest, quantity: q };
      take = () => {
        if (fields.inv_idx < model.bag.length) {
          model.bag.splice(fields.inv_idx, 1);
          return;
        }
        const at = fields.inv_idx - model.bag.length;
        const o = model.other[at];
        o.quantity = qty_of(o) - q;
        if (o.quantity <= 0) model.other.splice(at, 1);
      };
    }
    const fee = fee_of(price);
    if (model.gold < fee) return { error: `The fee is ${fee} g: not enough gold.` };
    take();
    model.gold -= fee;
    const now = this._now();
    const listing = {
      id: this._next_id++, item, seller: username, price, expires_at: iso(now + 2 * DAY_MS), status: 'active', listed_at: now,
    };
    this.listings.push(listing);
    return { ok: true, listing_id: listing.id, fee, qty_label: q > 1 ? ` ×${q}` : '' };
  }

  cancel(model, username, id) {
    const l = this.listings.find((x) => x.id === id);
    if (!l || l.seller !== username) return { error: 'That is not your listing.' };
    if (l.status !== 'active') return { error: 'That listing is no longer active.' };
    l.status = 'cancelled';
    return { ok: true, returned_to: this._deliver(model, username, l.item, qty_of(l.item)) };
  }
}

function install(router, ctx) {
  const market = ctx.market;
  const logged_in = (handler) => (req) => {
    const account = account_of(ctx, req.cookies);
    if (!account) return json(401, { error: 'not logged in' });
    return handler(req, account);
  };
  const model_of = (account) => ctx.party.model_of(account.username);
  const id_in = (path, prefix) => {
    const text = path.slice(prefix.length);
    return /^[0-9]{1,12}$/.test(text) ? Number(text) : null;
  };
  const record = (event, account, data, reply) => ctx.records.add('broker', { event, username: account.username, data, reply });

  router.get('/api/broker', logged_in((req, account) => json(200, market.browse(account.username, req.query))));
  router.get('/api/broker/mine', logged_in((req, account) => json(200, market.mine(account.username))));
  router.post('/api/broker/buy/*', logged_in((req, account) => {
    const id = id_in(req.path, '/api/broker/buy/');
    if (id === null) return json(400, { error: 'bad listing id' });
    const fields = req.fields();
    const reply = market.buy(model_of(account), account.username, id, fields);
    record('buy', account, { id, ...fields }, reply);
    return json(200, reply);
  }));
  router.post('/api/broker/list', logged_in((req, account) => {
    const fields = req.fields();
    const reply = market.list(model_of(account), account.username, fields);
    record('list', account, fields, reply);
    return json(200, reply);
  }));
  router.on('DELETE', '/api/broker/cancel/*', logged_in((req, account) => {
    const id = id_in(req.path, '/api/broker/cancel/');
    if (id === null) return json(400, { error: 'bad listing id' });
    const reply = market.cancel(model_of(account), account.username, id);
    record('cancel', account, { id }, reply);
    return json(200, reply);
  }));
}

module.exports = { Market, PER_PAGE, fee_of, install, partial_cost };
