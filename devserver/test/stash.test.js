'use strict';
// The inventory and the shared stash behind the stash window: the two replies,
// moving stacks and gear with the stack caps, splitting and merging, gold, and
// the PIN: the per-session unlock, the block after five wrong PINs, and the
// PIN kept out of every record.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, http, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const PIN = 'Kz7\u00e9q!';

async function player() {
  const p = await GamePlayer.join(server.origin);
  p.get = async (path) => (await http(server.origin, path, { jar: p.jar })).json;
  p.send = async (path, body) => {
    const r = await http(server.origin, path, { method: 'POST', jar: p.jar, json: { session_id: p.session_id, ...body } });
    return r.json;
  };
  p.inventory = () => p.get(`/api/inventory?session_id=${encodeURIComponent(p.session_id)}`);
  p.stash = () => p.get('/api/stash');
  return p;
}

const count = (list, name) => list.filter((e) => e.name === name).reduce((n, e) => n + (e.quantity ?? 1), 0);

test('the inventory and stash replies carry the bag, the pouch, the tabs and their limits', async () => {
  const p = await player();
  const inv = await p.inventory();
  assert.equal(inv.gold, 12500);
  assert.deepEqual(inv.items.map((i) => i.inv_idx), inv.items.map((_, i) => i));
  assert.equal(inv.slots_used, inv.items.length);
  assert.deepEqual([inv.max_slots, inv.max_stack, inv.max_stacks_per_item], [50, 10, 5]);
  assert.ok(inv.materials.length > 0);
  const stash = await p.stash();
  assert.equal(stash.pin_set, false);
  assert.equal(stash.tabs.length, 4);
  assert.deepEqual([stash.unlocked_tabs, stash.tab_cap, stash.stack_cap, stash.mat_stack_cap], [2, 50, 10, 999]);
  assert.equal(count(stash.tabs[0], 'Iron Sword'), 3, 'three swords in one entry');
  assert.equal((await http(server.origin, '/api/inventory?session_id=nope', { jar: p.jar })).status, 404);
  p.close();
});

test('deposits and withdrawals keep the caps; split, merge and destroy work on both sides', async () => {
  const p = await player();
  assert.deepEqual(await p.send('/api/stash/deposit', { item_name: 'Health Potion', quantity: 11, tab_index: 0 }), { error: 'At most 10 at a time.' });
  assert.deepEqual(await p.send('/api/stash/deposit', { item_name: 'Health Potion', quantity: 4, tab_index: 0 }), { ok: true });
  assert.equal(count((await p.inventory()).items, 'Health Potion'), 12);
  assert.equal(count((await p.stash()).tabs[0], 'Health Potion'), 12);
  assert.match((await p.send('/api/stash/deposit', { item_name: 'Iron Helm', quantity: 1, tab_index: 2 })).error, /locked/);
  assert.deepEqual(await p.send('/api/stash/deposit', { item_name: 'Iron Helm', quantity: 1, tab_index: 1 }), { ok: true });

  // The bag takes at most 50 of one consumable.
  assert.deepEqual(await p.send('/api/stash/withdraw', { item_name: 'Health Potion', quantity: 12, tab_index: 0 }), { ok: true });
  assert.equal(count((await p.inventory()).items, 'Health Potion'), 24);
  assert.deepEqual(await p.send('/api/stash/withdraw', { item_name: 'Iron Sword', quantity: 2, tab_index: 0 }), { error: 'Gear moves one piece at a time.' });
  assert.deepEqual(await p.send('/api/stash/withdraw', { item_name: 'Iron Sword', quantity: 1, tab_index: 0 }), { ok: true });
  assert.equal(count((await p.stash()).tabs[0], 'Iron Sword'), 2);

  assert.deepEqual(await p.send('/api/inventory/split', { item_name: 'Health Potion', qty: 3 }), { ok: true });
  let stacks = (await p.inventory()).items.filter((i) => i.name === 'Health Potion').map((i) => i.quantity);
  assert.equal(stacks.reduce((a, b) => a + b), 24);
  assert.ok(stacks.includes(3));
  assert.deepEqual(await p.send('/api/inventory/merge', { item_name: 'Health Potion' }), { ok: true });
  stacks = (await p.inventory()).items.filter((i) => i.name === 'Health Potion').map((i) => i.quantity);
  assert.deepEqual(stacks, [10, 10, 4]);
  assert.match((await p.send('/api/inventory/split', { item_name: 'Iron Sword', qty: 1 })).error, /stacks/);

  assert.deepEqual(await p.send('/api/stash/split', { item_name: 'Iron Ore', tab_index: 0, qty: 15 }), { ok: true });
  assert.deepEqual((await p.stash()).tabs[0].filter((e) => e.name === 'Iron Ore').map((e) => e.quantity), [25, 15]);
  assert.deepEqual(await p.send('/api/stash/merge', { item_name: 'Iron Ore', tab_index: 0 }), { ok: true });
  assert.deepEqual((await p.stash()).tabs[0].filter((e) => e.name === 'Iron Ore').map((e) => e.quantity), [40]);
  assert.deepEqual(await p.send('/api/stash/withdraw', { item_name: 'Iron Ore', quantity: 40, tab_index: 0 }), { ok: true });
  assert.equal(count((await p.inventory()).materials, 'Iron Ore'), 52, 'materials go to the pouch');

  assert.deepEqual(await p.send('/api/inventory/delete', { item_name: 'Antidote', quantity: 2 }), { ok: true });
  assert.equal(count((await p.inventory()).items, 'Antidote'), 0);
  assert.deepEqual(await p.send('/api/stash/delete', { item_name: 'Elixir', tab_index: 0, quantity: 1 }), { ok: true });
  assert.equal(count((await p.stash()).tabs[0], 'Elixir'), 1);

  assert.deepEqual(await p.send('/api/stash/deposit-gold', { amount: 500 }), { ok: true });
  assert.equal((await p.stash()).gold, 3000);
  assert.match((await p.send('/api/stash/withdraw-gold', { amount: 999999 })).error, /much gold/);
  assert.match((await p.send('/api/stash/deposit-gold', { amount: 0 })).error, /whole amount/);
  p.close();
});

test('a PIN locks withdrawals for every session until this one passes the check', async () => {
  const p = await player();
  assert.deepEqual(await p.send('/api/stash/set-pin', { pin: 'abc' }), { error: 'A PIN has 4 to 12 characters.' });
  assert.deepEqual(await p.send('/api/stash/set-pin', { pin: PIN }), { ok: true });
  assert.equal((await p.stash()).pin_set, true);
  const locked = await p.send('/api/stash/withdraw', { item_name: 'Elixir', quantity: 1, tab_index: 0 });
  assert.match(locked.error, /locked/);
  assert.match((await p.send('/api/stash/withdraw-gold', { amount: 1 })).error, /locked/);
  assert.match((await p.send('/api/stash/delete', { item_name: 'Elixir', tab_index: 0, quantity: 1 })).error, /locked/);
  assert.deepEqual(await p.send('/api/stash/deposit', { item_name: 'Antidote', quantity: 1, tab_index: 0 }), { ok: true }, 'deposits need no PIN');
  assert.match((await p.send('/api/stash/set-pin', { pin: '' })).error, /Unlock/, 'the PIN cannot be removed while locked');

  assert.deepEqual(await p.send('/api/stash/check-pin', { pin: 'wrong-pin' }), { valid: false });
  assert.deepEqual(await p.send('/api/stash/check-pin', { pin: PIN }), { valid: true });
  assert.deepEqual(await p.send('/api/stash/withdraw', { item_name: 'Elixir', quantity: 1, tab_index: 0 }), { ok: true });
  assert.deepEqual(await p.send('/api/stash/withdraw-gold', { amount: 100 }), { ok: true });

  // A new game session starts locked again.
  await p.new_session({ resume: false });
  assert.match((await p.send('/api/stash/withdraw-gold', { amount: 1 })).error, /locked/);

  // Five wrong PINs block checks, even the right one, until the block ends.
  await control(server.origin, 'config', { pin_block_ms: 400 });
  for (let i = 0; i < 5; i++) assert.deepEqual(await p.send('/api/stash/check-pin', { pin: `nope${i}` }), { valid: false });
  const blocked = await http(server.origin, '/api/stash/check-pin', { method: 'POST', jar: p.jar, json: { pin: PIN } });
  assert.equal(blocked.status, 429);
  assert.match(blocked.json.error, /Too many/);
  await new Promise((r) => setTimeout(r, 450));
  assert.deepEqual(await p.send('/api/stash/check-pin', { pin: PIN }), { valid: true });

  // Removing the PIN opens the stash to everyone.
  assert.deepEqual(await p.send('/api/stash/set-pin', { pin: '' }), { ok: true });
  assert.equal((await p.stash()).pin_set, false);

  const all = JSON.stringify((await http(server.origin, '/__test/received')).json);
  assert.ok(!all.includes(PIN) && !all.includes('wrong-pin') && !all.includes('nope0'), 'no PIN in any record');
  p.close();
});
