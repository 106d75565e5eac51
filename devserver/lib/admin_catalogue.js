'use strict';
// The game's content as administrators edit it: the changelog, the item
// catalogue, the stock of each town shop and the drop pools.
//
// GET /api/changelog {entries: [{id, title, body, posted_by, posted_at}]},
// newest first, for anyone. The rest are routes of the admin gate (admin.js):
// POST /api/admin/changelog {title, body} (both non-empty after trimming);
// DELETE /api/admin/changelog/<id>.
//
// GET /api/admin/items {items}: 400 items built from the devserver's own item
// models (the pictured base items of items.js, the mythic pieces, the town
// merchant's stock of shop.js, the gems of the blacksmith and the goods of the
// paid-items shop) and filled up with generated gear, among them names with a
// blank, a "/" and a "%". POST /api/admin/items {name, tier, item_type,
// effect_value, value, buy_price, variance_min, variance_max, description}
// adds one; PUT /api/admin/items/<name> changes one with the same keys
// without `name` (keys left out stay as stored; a `name` is refused). Numbers
// must be whole and inside the editor's bounds (on PUT a number equal to the
// stored one passes: "Ancient Relic" and "Worn Coin" hold values from before
// those bounds); tiers and types known ones.
// POST /api/admin/items/reload-cache {ok, items}.
//
// GET /api/admin/shops {shops: {town: [{item_name, price_override}]}} for the
// seven towns of world_map.js (Ashkar's is the merchant of shop.js, "Ashkar
// Market"); PUT /api/admin/shops/<town> {items} replaces a town's list.
// GET /api/admin/drop-pools {pools: {key: [{item_name, weight}]}}; PUT
// /api/admin/drop-pools/<key> {items} replaces a pool. Entries name catalogue
// items, each at most once; a price override is null or a whole number from 0
// to 9,999,999, a weight a whole number from 1 to 100,000.
//
// A name, town or key in a path is one percent-encoded segment: a raw "/"
// inside it does not reach the entry. Unknown ones answer 404 with `error`,
// bad bodies 400 with `error`. Every change is recorded as "admin_catalogue";
// /__test/reset restores the seed.

const { json } = require('./http');
const { ITEMS, MYTHIC_EPITHETS, MYTHIC_PIECE_ICON } = require('./items');
const { REGIONS } = require('./world_map');
const shop = require('./shop');

const CATALOGUE_SIZE = 400;
const TIERS = ['common', 'uncommon', 'legendary', 'epic', 'mythic'];
// The editor's types and the further ones the game's items carry.
const ITEM_TYPES = new Set(['weapon', 'armor', 'helm', 'ring', 'amulet', 'bracelet', 'potion', 'gem', 'key', 'material', 'misc',
  'mp_potion', 'antidote', 'phoenix', 'elixir', 'consumable', 'recipe', 'cosmetic', 'decor']);
const BOUNDS = {
  effect_value: [-99999, 99999],
  value: [0, 9999999],
  buy_price: [0, 9999999],
  variance_min: [0, 999],
  variance_max: [0, 999],
};
const NAME_MAX = 60;
const DESCRIPTION_MAX = 500;
const TITLE_MAX = 120;
const NOTES_MAX = 5000;
const ENTRIES_MAX = 200;
const PRICE_MAX = 9999999;
const WEIGHT_MAX = 100000;

const clone = (value) => JSON.parse(JSON.stringify(value));
const GEAR = new Set(['weapon', 'armor', 'helm', 'ring', 'amulet', 'bracelet']);

function item(name, item_type, tier, extra = {}) {
  const rank = TIERS.indexOf(tier);
  const gear = GEAR.has(item_type);
  const effect = gear ? 4 + rank * 5 + (name.length % 5) : item_type.endsWith('potion') || item_type === 'elixir' ? 30 + rank * 40 : 0;
  const value = gear ? shop.value_of({ item_type, tier }) : shop.value_of({ item_type, tier: 'common' });
  return {
    name,
    item_type,
    tier,
    effect_value: effect,
    value,
    buy_price: value * 4,
    variance_min: gear ? rank : 0,
    variance_max: gear ? rank * 2 + 2 : 0,
    description: '',
    ...extra,
  };
}

// Generated gear: material × piece, tiers spread by the material.
const MATERIALS = ['Bronze', 'Iron', 'Steel', 'Oak', 'Ember', 'Frost', 'Shadow', 'Storm', 'Moss', 'Bone', 'Gilded', 'Runed',
  'Silver', 'Obsidian', 'Coral', 'Thorn', 'Dusk', 'Dawn', 'Cinder', 'Tidal', 'Gloam', 'Brightwater', 'Saltmoor'];
const PIECES = [['Sword', 'weapon'], ['Axe', 'weapon'], ['Bow', 'weapon'], ['Staff', 'weapon'], ['Dagger', 'weapon'],
  ['Mace', 'weapon'], ['Mail', 'armor'], ['Robe', 'armor'], ['Jerkin', 'armor'], ['Helm', 'helm'], ['Hood', 'helm'],
  ['Ring', 'ring'], ['Band', 'ring'], ['Amulet', 'amulet'], ['Pendant', 'amulet'], ['Bracelet', 'bracelet'],
  ['Cuff', 'bracelet'], ['Tonic', 'potion'], ['Charm', 'misc']];
const MATERIAL_TIER = (i) => TIERS[[0, 0, 1, 0, 2, 2, 3, 3, 1, 1, 2, 3, 1, 4, 1, 0, 2, 2, 3, 1, 2, 0, 1][i % 23]];

function seed_items() {
  const out = [];
  const names = new Set();
  const add = (it) => {
    if (names.has(it.name)) return;
    names.add(it.name);
    out.push(it);
  };
  for (const s of shop.STOCK) {
    add(item(s.name, s.item_type, s.tier, {
      buy_price: s.buy_price, effect_value: s.effect_value ?? item(s.name, s.item_type, s.tier).effect_value,
      description: s.description || '',
    }));
  }
  const piece_type = (base) => (ITEMS.find((i) => i.name === base) || { item_type: 'misc' }).item_type;
  for (const it of ITEMS) add(item(it.name, it.item_type, it.item_type === 'cosmetic' ? 'epic' : 'common'));
  for (const epithet of MYTHIC_EPITHETS) {
    for (const [piece, base] of Object.entries(MYTHIC_PIECE_ICON)) add(item(`${epithet} ${piece}`, piece_type(base), 'mythic'));
  }
  for (const [gem, tier] of [['Common Gem', 'common'], ['Uncommon Gem', 'uncommon'], ['Legendary Gem', 'legendary'],
    ['Epic Gem', 'epic'], ['Mythic Gem', 'mythic']]) {
    add(item(gem, 'gem', tier, { description: 'Socketed at the blacksmith.' }));
  }
  add(item("Founder's Cape", 'cosmetic', 'epic', { description: 'A crimson cape for those who were there first.' }));
  add(item('Lantern', 'decor', 'uncommon', { description: 'Lights the homestead path.' }));
  add(item('Festival Banner', 'decor', 'common'));
  add(item('Phoenix Feather', 'phoenix', 'legendary', { description: 'Brings a fallen hero back.' }));
  add(item('Map/Compass Kit', 'misc', 'common', { description: 'Its name holds a slash.' }));
  add(item('Ring of 100% Luck', 'ring', 'legendary'));
  add(item('Scroll of Return', 'consumable', 'common'));
  // Kept from before the editor's bounds: a value above them and one with a fraction.
  add(item('Ancient Relic', 'misc', 'legendary', { effect_value: 150000, description: 'From the first closed test.' }));
  add(item('Worn Coin', 'misc', 'common', { value: 2.5, buy_price: 10 }));
  for (let i = 0; out.length < CATALOGUE_SIZE; i++) {
    const m = i % MATERIALS.length;
    const [piece, type] = PIECES[Math.floor(i / MATERIALS.length) % PIECES.length];
    add(item(`${MATERIALS[m]} ${piece}`, type, MATERIAL_TIER(m)));
  }
  return out;
}

function seed_shops(items) {
  const names = items.map((i) => i.name);
  const shops = {};
  REGIONS.forEach((region, r) => {
    const town = region.town === 'Ashkar' ? shop.TOWN : region.town;
    shops[town] = town === shop.TOWN
      ? shop.STOCK.map((s) => ({ item_name: s.name, price_override: null }))
      : Array.from({ length: 5 + r }, (_, k) => ({
        item_name: names[(r * 37 + k * 11) % names.length],
        price_override: k % 3 === 1 ? 50 * (k + r) : null,
      }));
  });
  return shops;
}

function seed_pools(items) {
  const by_tier = (tier) => items.filter((i) => i.tier === tier).map((i) => i.name);
  const pick = (list, n, from) => Array.from({ length: n }, (_, k) => list[(from + k * 7) % list.length]);
  const entries = (list, weights) => [...new Set(list)].map((item_name, k) => ({ item_name, weight: weights[k % weights.length] }));
  return {
    world_boss: entries([...pick(by_tier('epic'), 3, 1), ...pick(by_tier('mythic'), 2, 0)], [30, 20, 10, 5, 1]),
    forest_common: entries(['Health Potion', 'Oak Log', 'Silverleaf', ...pick(by_tier('common'), 4, 2)], [40, 25, 20, 10]),
    crypt_rare: entries(pick(by_tier('legendary'), 5, 3), [12, 8, 5]),
    chest_gold: entries(['Epic Gem', 'Uncommon Gem', 'Common Gem', 'Elixir'], [2, 10, 40, 20]),
    fishing: entries(['Map/Compass Kit'], [1]),
    'dungeon/Ice Crypt': entries(['Frost Aura', ...pick(by_tier('uncommon'), 3, 5)], [3, 30, 30, 20]),
  };
}

function seed_changelog() {
  return [
    { id: 6, title: 'v0.9.4 — Winter roads', body: 'Snow now settles on the Frostmere pass.\nThe inn at Saltmoor serves hot soup.', posted_by: 'admin', posted_at: '2026-12-28 18:02' },
    { id: 5, title: 'v0.9.3', body: 'Fixed a crash when a party leader left during a boss fight.', posted_by: 'admin', posted_at: '2026-12-14 09:40' },
    { id: 4, title: 'Hotfix: trade house', body: 'Listings no longer vanish after a server restart.', posted_by: 'elira', posted_at: '2026-12-03 21:15' },
    { id: 3, title: 'v0.9.2 — Homesteads', body: 'Plant herbs and saplings on your own plot. Houses can be built from the workshop.', posted_by: 'admin', posted_at: '2026-11-20 12:00' },
    { id: 2, title: 'v0.9.1', body: 'Daily chest streaks; the blacksmith shows the downgrade risk.', posted_by: 'admin', posted_at: '2026-11-02 16:30' },
    { id: 1, title: 'v0.9.0 — Open testing', body: 'Welcome to Nadrel! Report bugs from the feedback window.', posted_by: 'admin', posted_at: '2026-10-15 10:00' },
  ];
}

function stamp(date = new Date()) {
  return date.toISOString().slice(0, 16).replace('T', ' ');
}

class Catalogue {
  constructor() {
    this.reset();
  }

  reset() {
    this.items = seed_items();
    this.shops = seed_shops(this.items);
    this.pools = seed_pools(this.items);
    this.changelog = seed_changelog();
    this.next_entry = 7;
    this.reloads = 0;
  }

  find(name) {
    return this.items.find((i) => i.name === name) || null;
  }
}

// Checks the item keys present in `f`; gives {error} or {fields} (only the keys given, cleaned).
// A number equal to the stored one passes as it is: older items may hold values the editor's
// bounds no longer allow, and saving other changes must not be refused for them.
function item_fields(f, { all, stored = null }) {
  const out = {};
  if ('tier' in f || all) {
    if (!TIERS.includes(f.tier)) return { error: 'Unknown tier.' };
    out.tier = f.tier;
  }
  if ('item_type' in f || all) {
    if (!ITEM_TYPES.has(f.item_type)) return { error: 'Unknown item type.' };
    out.item_type = f.item_type;
  }
  for (const [key, [low, high]] of Object.entries(BOUNDS)) {
    if (!(key in f) && !all) continue;
    const v = f[key];
    if (stored && v === stored[key]) {
      out[key] = v;
      continue;
    }
    if (!Number.isInteger(v) || v < low || v > high) return { error: `${key} must be a whole number from ${low} to ${high}.` };
    out[key] = v;
  }
  if ('description' in f || all) {
    if (typeof f.description !== 'string' || f.description.length > DESCRIPTION_MAX) {
      return { error: `The description takes at most ${DESCRIPTION_MAX} characters.` };
    }
    out.description = f.description;
  }
  return { fields: out };
}

// Checks a list of entries against the catalogue; gives {error} or {items}.
function entry_list(book, list, key, check) {
  if (!Array.isArray(list)) return { error: '`items` must be a list.' };
  if (list.length > ENTRIES_MAX) return { error: `At most ${ENTRIES_MAX} entries.` };
  const seen = new Set();
  const out = [];
  for (const e of list) {
    if (!e || typeof e !== 'object' || typeof e.item_name !== 'string') return { error: 'Each entry needs an item_name.' };
    if (!book.find(e.item_name)) return { error: `Unknown item: ${e.item_name}.` };
    if (seen.has(e.item_name)) return { error: `${e.item_name} is listed twice.` };
    seen.add(e.item_name);
    const error = check(e[key]);
    if (error) return { error };
    out.push({ item_name: e.item_name, [key]: e[key] });
  }
  return { items: out };
}

const price_error = (v) => (v === null || (Number.isInteger(v) && v >= 0 && v <= PRICE_MAX)
  ? null : `A price override is empty or a whole number from 0 to ${PRICE_MAX}.`);
const weight_error = (v) => (Number.isInteger(v) && v >= 1 && v <= WEIGHT_MAX
  ? null : `A weight is a whole number from 1 to ${WEIGHT_MAX}.`);

function install(router, ctx) {
  const book = ctx.catalogue;
  const admin = ctx.admin;
  const record = (event, account, data) => ctx.records.add('admin_catalogue', { event, username: account.username, ...data });

  router.get('/api/changelog', () => json(200, { entries: clone(book.changelog) }));
  admin.post('/api/admin/changelog', (req, account) => {
    const f = req.fields();
    const title = typeof f.title === 'string' ? f.title.trim() : '';
    const body = typeof f.body === 'string' ? f.body.trim() : '';
    if (!title || !body) return json(400, { error: 'A title and the notes are needed.' });
    if (title.length > TITLE_MAX || body.length > NOTES_MAX) return json(400, { error: 'The title or the notes are too long.' });
    const entry = { id: book.next_entry++, title, body, posted_by: account.username, posted_at: stamp() };
    book.changelog.unshift(entry);
    record('changelog_post', account, { id: entry.id, title });
    return json(200, { success: true, id: entry.id });
  });
  admin.del('/api/admin/changelog/:id', (req, account, params) => {
    const id = /^\d+$/.test(params.id) ? Number(params.id) : NaN;
    const at = book.changelog.findIndex((e) => e.id === id);
    if (at < 0) return json(404, { error: 'No such changelog entry.' });
    book.changelog.splice(at, 1);
    record('changelog_delete', account, { id });
    return json(200, { success: true });
  });

  admin.get('/api/admin/items', () => json(200, { items: clone(book.items) }));
  admin.post('/api/admin/items/reload-cache', (req, account) => {
    book.reloads++;
    record('reload_cache', account, { items: book.items.length });
    return json(200, { ok: true, items: book.items.length });
  });
  admin.post('/api/admin/items', (req, account) => {
    const f = req.fields();
    const name = typeof f.name === 'string' ? f.name.trim() : '';
    if (!name) return json(400, { error: 'An item needs a name.' });
    if (name.length > NAME_MAX) return json(400, { error: `A name takes at most ${NAME_MAX} characters.` });
    if (book.find(name)) return json(400, { error: `An item named ${name} exists already.` });
    const { error, fields } = item_fields(f, { all: true });
    if (error) return json(400, { error });
    if (fields.variance_min > fields.variance_max) return json(400, { error: 'Roll min is above roll max.' });
    book.items.push({ name, ...fields });
    record('item_create', account, { name });
    return json(200, { success: true });
  });
  admin.put('/api/admin/items/:name', (req, account, { name }) => {
    const it = book.find(name);
    if (!it) return json(404, { error: 'No such item.' });
    const f = req.fields();
    if ('name' in f) return json(400, { error: "An item's name cannot be changed." });
    const { error, fields } = item_fields(f, { all: false, stored: it });
    if (error) return json(400, { error });
    const merged = { ...it, ...fields };
    if (merged.variance_min > merged.variance_max) return json(400, { error: 'Roll min is above roll max.' });
    Object.assign(it, fields);
    record('item_update', account, { name, keys: Object.keys(fields) });
    return json(200, { success: true });
  });

  const replace = (table, what, key, check, event) => (req, account, { name }) => {
    if (!Object.prototype.hasOwnProperty.call(table(), name)) return json(404, { error: `No such ${what}.` });
    const { error, items } = entry_list(book, req.fields().items, key, check);
    if (error) return json(400, { error });
    table()[name] = items;
    record(event, account, { [what]: name, items });
    return json(200, { success: true });
  };
  admin.get('/api/admin/shops', () => json(200, { shops: clone(book.shops) }));
  admin.put('/api/admin/shops/:name', replace(() => book.shops, 'town', 'price_override', price_error, 'shop_save'));
  admin.get('/api/admin/drop-pools', () => json(200, { pools: clone(book.pools) }));
  admin.put('/api/admin/drop-pools/:name', replace(() => book.pools, 'pool', 'weight', weight_error, 'pool_save'));
}

module.exports = { BOUNDS, CATALOGUE_SIZE, Catalogue, ITEM_TYPES, TIERS, install };
