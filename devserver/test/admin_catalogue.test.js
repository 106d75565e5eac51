'use strict';
// The changelog, the item catalogue, town shops and drop pools behind the
// administrators' panel: who may use them, the seed taken from the other item
// models, and what a save accepts and refuses.

const assert = require('node:assert/strict');
const { test } = require('node:test');

const { http, served_app } = require('../test_support/helpers');
const shop = require('../lib/shop');

const server = served_app();
const as = (name) => server.as(name);

const ADMIN_PATHS = [
  ['GET', '/api/admin/items'], ['POST', '/api/admin/items'], ['POST', '/api/admin/items/reload-cache'],
  ['PUT', '/api/admin/items/Iron%20Sword'], ['GET', '/api/admin/shops'], ['PUT', '/api/admin/shops/Frostmere'],
  ['GET', '/api/admin/drop-pools'], ['PUT', '/api/admin/drop-pools/fishing'], ['POST', '/api/admin/changelog'],
  ['DELETE', '/api/admin/changelog/1'],
];

test('only administrators in admin mode pass; the changelog is for everyone', async () => {
  const tester = await as('tester');
  const admin = await as('admin');
  for (const [method, path] of ADMIN_PATHS) {
    const body = method === 'GET' || method === 'DELETE' ? undefined : {};
    const refused = await http(server.origin, path, { method, jar: tester.jar, json: body });
    assert.equal(refused.status, 403, `${method} ${path}`);
    assert.equal(typeof refused.json.error, 'string');
    assert.equal((await http(server.origin, path, { method, json: body })).status, 401, `${method} ${path} without a login`);
  }
  assert.equal((await admin.get('/api/admin/items')).status, 200);
  await admin.post('/api/account/admin-mode', { on: false });
  assert.equal((await admin.get('/api/admin/items')).status, 403, 'admin mode switched off');
  assert.equal((await tester.get('/api/changelog')).json.entries.length, 6);
  const refused = await tester.put('/api/admin/items/Iron%20Sword', { value: 1 });
  assert.equal(refused.status, 403);
  await admin.post('/api/account/admin-mode', { on: true });
  const item = (await admin.get('/api/admin/items')).json.items.find((i) => i.name === 'Iron Sword');
  assert.notEqual(item.value, 1, 'a refused change changes nothing');
});

test('the seed: 400 items from the other models, seven town shops and the drop pools', async () => {
  const admin = await as('admin');
  const { items } = (await admin.get('/api/admin/items')).json;
  assert.equal(items.length, 400);
  assert.equal(new Set(items.map((i) => i.name)).size, 400);
  const names = new Set(items.map((i) => i.name));
  for (const n of ['Iron Sword', 'Mana Potion', 'Ashen Blade', 'Epic Gem', "Founder's Cape", 'Map/Compass Kit', 'Ring of 100% Luck']) {
    assert.ok(names.has(n), n);
  }
  for (const tier of ['common', 'uncommon', 'legendary', 'epic', 'mythic']) assert.ok(items.some((i) => i.tier === tier), tier);
  assert.equal(items.find((i) => i.name === 'Mana Potion').item_type, 'mp_potion', 'types beyond the editor list stay');
  const { shops } = (await admin.get('/api/admin/shops')).json;
  assert.deepEqual(Object.keys(shops).sort(), ['Ashkar Market', 'Brightwater', 'Emberfall', 'Frostmere', 'Mirewatch', 'Saltmoor', 'Vadudadoz']);
  assert.deepEqual(shops['Ashkar Market'].map((e) => e.item_name), shop.STOCK.map((s) => s.name));
  const { pools } = (await admin.get('/api/admin/drop-pools')).json;
  assert.ok(pools['dungeon/Ice Crypt'] && pools.world_boss.length > 1);
  for (const list of [...Object.values(shops), ...Object.values(pools)]) {
    for (const e of list) assert.ok(names.has(e.item_name), e.item_name);
  }
});

test('items: create, edit by an encoded name, and the refusals', async () => {
  const admin = await as('admin');
  const fresh = { name: '  Moon Dagger ', tier: 'epic', item_type: 'weapon', effect_value: 20, value: 300, buy_price: 1200,
    variance_min: 1, variance_max: 5, description: 'Cold to the touch.' };
  assert.equal((await admin.post('/api/admin/items', fresh)).json.success, true);
  assert.match((await admin.post('/api/admin/items', fresh)).json.error, /exists/);
  const put = (name, body) => admin.put(`/api/admin/items/${name}`, body);
  assert.equal((await put('Map%2FCompass%20Kit', { value: 77, tier: 'epic' })).json.success, true);
  assert.equal((await put('Ring%20of%20100%25%20Luck', { item_type: 'amulet' })).json.success, true);
  assert.equal((await put('Moon%20Dagger', { description: '' })).json.success, true);
  const refusals = [
    ['Map/Compass%20Kit', { value: 1 }, 404],
    ['No%20Such%20Thing', { value: 1 }, 404],
    ['Iron%20Sword', { name: 'Iron Blade' }, 400],
    ['Iron%20Sword', { value: 2.5 }, 400],
    ['Iron%20Sword', { effect_value: 100000 }, 400],
    ['Iron%20Sword', { variance_min: 900, variance_max: 10 }, 400],
    ['Iron%20Sword', { tier: 'rare' }, 400],
    ['Iron%20Sword', { item_type: 'shield' }, 400],
    ['Iron%20Sword', { value: '10' }, 400],
  ];
  for (const [name, body, status] of refusals) {
    const r = await put(name, body);
    assert.equal(r.status, status, `${name} ${JSON.stringify(body)}`);
    assert.equal(typeof r.json.error, 'string');
  }
  // Stored values from before the bounds pass unchanged beside a real change.
  assert.equal((await put('Ancient%20Relic', { effect_value: 150000, value: 9, description: 'x' })).json.success, true);
  assert.equal((await put('Worn%20Coin', { value: 2.5, tier: 'uncommon' })).json.success, true);
  assert.equal((await put('Worn%20Coin', { value: 3.5 })).status, 400);
  const items = (await admin.get('/api/admin/items')).json.items;
  const by = (n) => items.find((i) => i.name === n);
  assert.deepEqual([by('Map/Compass Kit').value, by('Map/Compass Kit').tier], [77, 'epic']);
  assert.equal(by('Ring of 100% Luck').item_type, 'amulet');
  assert.equal(by('Moon Dagger').buy_price, 1200);
  assert.deepEqual([by('Ancient Relic').effect_value, by('Ancient Relic').value, by('Worn Coin').value], [150000, 9, 2.5]);
  assert.equal((await admin.post('/api/admin/items/reload-cache')).json.ok, true);
});

test('shops and pools: a save replaces the list; bad entries are refused whole', async () => {
  const admin = await as('admin');
  const stock = [{ item_name: 'Iron Sword', price_override: 120 }, { item_name: 'Map/Compass Kit', price_override: null }];
  assert.equal((await admin.put('/api/admin/shops/Ashkar%20Market', { items: stock })).json.success, true);
  assert.deepEqual((await admin.get('/api/admin/shops')).json.shops['Ashkar Market'], stock);
  const pool = [{ item_name: 'Frost Aura', weight: 1 }, { item_name: 'Epic Gem', weight: 2 }];
  assert.equal((await admin.put('/api/admin/drop-pools/dungeon%2FIce%20Crypt', { items: pool })).json.success, true);
  assert.deepEqual((await admin.get('/api/admin/drop-pools')).json.pools['dungeon/Ice Crypt'], pool);
  const refusals = [
    ['/api/admin/shops/Nowhere', { items: [] }, 404],
    ['/api/admin/drop-pools/dungeon/Ice%20Crypt', { items: [] }, 404],
    ['/api/admin/shops/Frostmere', { items: 'none' }, 400],
    ['/api/admin/shops/Frostmere', { items: [{ item_name: 'Unknown Thing', price_override: null }] }, 400],
    ['/api/admin/shops/Frostmere', { items: [{ item_name: 'Elixir', price_override: 1 }, { item_name: 'Elixir', price_override: 2 }] }, 400],
    ['/api/admin/shops/Frostmere', { items: [{ item_name: 'Elixir', price_override: '12' }] }, 400],
    ['/api/admin/shops/Frostmere', { items: [{ item_name: 'Elixir', price_override: -1 }] }, 400],
    ['/api/admin/drop-pools/fishing', { items: [{ item_name: 'Elixir', weight: 0 }] }, 400],
    ['/api/admin/drop-pools/fishing', { items: [{ item_name: 'Elixir', weight: 1.5 }] }, 400],
  ];
  const before_shops = (await admin.get('/api/admin/shops')).json.shops;
  for (const [path, body, status] of refusals) {
    const r = await admin.put(path, body);
    assert.equal(r.status, status, `${path} ${JSON.stringify(body)}`);
  }
  assert.deepEqual((await admin.get('/api/admin/shops')).json.shops, before_shops);
  assert.equal((await admin.get('/api/admin/drop-pools')).json.pools.fishing.length, 1);
});

test('changelog: post with trimmed texts at the top, refuse empty ones, delete by id', async () => {
  const admin = await as('admin');
  assert.match((await admin.post('/api/admin/changelog', { title: '  ', body: 'x' })).json.error, /title/);
  assert.equal((await admin.post('/api/admin/changelog', { title: ' v1.0 ', body: ' Launch day. ' })).json.success, true);
  const { entries } = (await admin.get('/api/changelog')).json;
  assert.deepEqual([entries[0].title, entries[0].body, entries[0].posted_by], ['v1.0', 'Launch day.', 'admin']);
  assert.match(entries[0].posted_at, /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
  assert.equal((await admin.del(`/api/admin/changelog/${entries[0].id}`)).status, 200);
  assert.equal((await admin.del(`/api/admin/changelog/${entries[0].id}`)).status, 404);
  assert.equal((await admin.get('/api/changelog')).json.entries.length, 6);
});
