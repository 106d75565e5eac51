'use strict';
// The party model behind the inventory window: the party and bag replies, gear
// swaps and unequips over the socket with their refusals, the quick-potion
// choice, cosmetics, renaming, and the acknowledgement faults of the test
// control.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { WirePeer, control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const post = (p, jar, json) => http(server.origin, p, { method: 'POST', jar, json });
const get = (p, jar) => http(server.origin, p, { jar });

async function joined() {
  const jar = await login(server.origin);
  const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
  await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  const session_id = (await post('/api/session/new', jar, { resume: true, rich: true })).json.session_id;
  return { jar, peer, session_id };
}

let ack_id = 100;
async function ask(peer, name, data, timeout_ms = 3000) {
  const id = ack_id++;
  peer.emit(name, data, String(id));
  const frame = await peer.next((f) => typeof f === 'string' && f.startsWith(`43${id}[`), { timeout_ms });
  return JSON.parse(frame.slice(`43${id}`.length))[0];
}

const party_of = async (jar, session_id) => (await get(`/api/session/party?session_id=${encodeURIComponent(session_id)}`, jar)).json;
const bag_of = async (jar, session_id, idx) => (await get(`/api/session/equippable?session_id=${session_id}&char_idx=${idx}`, jar)).json;

test('the party: hero and two companions, one fallen, with gear, both ring entries and potions', async () => {
  const { jar, session_id } = await joined();
  const reply = await party_of(jar, session_id);
  assert.equal(reply.party.length, 3);
  assert.deepEqual(reply.party.map((m) => m.is_alive), [true, true, false]);
  const [hero, brannoc] = reply.party;
  assert.equal(hero.weapon_name, 'Steel Longsword');
  assert.equal(hero.weapon_enhancement_level, 7);
  assert.equal(brannoc.rings.length, 2);
  assert.equal(brannoc.rings[1].total, 3);
  assert.equal(hero.cosmetic_wings, 'Ember Wings');
  assert.equal(reply.gold, 12500);
  assert.deepEqual(reply.potions.pick, { hp: null, mp: null });
  const bag = await bag_of(jar, session_id, 0);
  assert.deepEqual(bag.items.map((i) => i.inv_idx), bag.items.map((_, i) => i));
  assert.ok(bag.other.length > 0 && bag.materials.length > 0);
  assert.equal((await get('/api/session/party?session_id=nope', jar)).status, 404);
  assert.equal((await get('/api/session/party', null)).status, 401);
});

test('swaps and unequips change the model and refuse wrong slots, indices and members', async () => {
  const { jar, peer, session_id } = await joined();
  const bag = (await bag_of(jar, session_id, 0)).items;
  const helm = bag.find((i) => i.item_type === 'helm');
  assert.match((await ask(peer, 'party_swap_gear', { session_id, char_idx: 0, inv_idx: helm.inv_idx, slot: 'weapon' })).error, /slot/);
  assert.ok((await ask(peer, 'party_swap_gear', { session_id, char_idx: 0, inv_idx: 99, slot: 'helm' })).error);
  assert.ok((await ask(peer, 'party_swap_gear', { session_id, char_idx: 7, inv_idx: helm.inv_idx, slot: 'helm' })).error);
  assert.deepEqual(await ask(peer, 'party_swap_gear', { session_id, char_idx: 0, inv_idx: helm.inv_idx, slot: 'helm' }), { ok: true });
  assert.equal((await party_of(jar, session_id)).party[0].helm_name, helm.name);
  const ring = (await bag_of(jar, session_id, 0)).items.find((i) => i.item_type === 'ring');
  assert.deepEqual(await ask(peer, 'party_swap_gear', { session_id, char_idx: 0, inv_idx: ring.inv_idx, slot: 'ring1' }), { ok: true });
  assert.equal((await party_of(jar, session_id)).party[0].rings[1].name, ring.name);
  assert.deepEqual(await ask(peer, 'party_unequip_gear', { session_id, char_idx: 0, slot: 'ring1' }), { ok: true });
  assert.ok((await ask(peer, 'party_unequip_gear', { session_id, char_idx: 0, slot: 'ring1' })).error);
  assert.equal((await party_of(jar, session_id)).party[0].rings[1], null);
  const sword = (await bag_of(jar, session_id, 0)).items.find((i) => i.item_type === 'weapon');
  assert.match((await ask(peer, 'party_swap_gear', { session_id, char_idx: 2, inv_idx: sword.inv_idx, slot: 'weapon' })).error, /fallen/);
});

test('the quick-potion choice, cosmetics and renaming with the creator\'s name rules', async () => {
  const { jar, peer, session_id } = await joined();
  assert.deepEqual(await ask(peer, 'set_quick_potion', { slot: 'hp', name: 'Health Potion' }), { ok: true, pick: { hp: 'Health Potion', mp: null } });
  assert.ok((await ask(peer, 'set_quick_potion', { slot: 'hp', name: 'Mana Potion' })).error);
  assert.ok((await ask(peer, 'set_quick_potion', { slot: 'xp', name: null })).error);
  assert.equal((await post('/api/session/cosmetic', jar, { session_id, slot: 'wings' })).json.ok, true);
  assert.equal((await party_of(jar, session_id)).party[0].cosmetic_wings, null);
  assert.ok((await post('/api/session/cosmetic', jar, { session_id, slot: 'wings' })).json.error);
  assert.equal((await post('/api/session/cosmetic', jar, { session_id, item: 'Frost Aura' })).json.ok, true);
  assert.equal((await party_of(jar, session_id)).party[0].cosmetic_aura, 'Frost Aura');
  for (const name of ['Bad<name>', 'x'.repeat(21), '   ']) {
    assert.ok((await post('/api/session/rename-char', jar, { session_id, char_idx: 0, name })).json.error, name);
  }
  assert.ok((await post('/api/session/rename-char', jar, { session_id, char_idx: 1, name: 'Bob' })).json.error);
  assert.equal((await post('/api/session/rename-char', jar, { session_id, char_idx: 0, name: ' Mira ' })).json.ok, true);
  assert.equal((await party_of(jar, session_id)).party[0].name, 'Mira');
});

test('acknowledgement faults: refused, late, never, no record; each holds once', async () => {
  const { jar, peer, session_id } = await joined();
  const unequip = { session_id, char_idx: 0, slot: 'amulet' };
  assert.equal((await control(server.origin, 'ack_fault', { event: 'party_unequip_gear', mode: 'refuse' })).status, 200);
  assert.match((await ask(peer, 'party_unequip_gear', unequip)).error, /refused/);
  assert.ok((await party_of(jar, session_id)).party[0].amulet, 'a refusal changes nothing');
  await control(server.origin, 'ack_fault', { event: 'party_unequip_gear', mode: 'no_record' });
  assert.equal(await ask(peer, 'party_unequip_gear', unequip), 'done');
  await control(server.origin, 'ack_fault', { event: 'party_unequip_gear', mode: 'late', delay_ms: 300 });
  const started = Date.now();
  assert.ok((await ask(peer, 'party_unequip_gear', unequip)).error);
  assert.ok(Date.now() - started >= 250);
  await control(server.origin, 'ack_fault', { event: 'party_unequip_gear', mode: 'never' });
  await assert.rejects(ask(peer, 'party_unequip_gear', unequip, 500));
  assert.equal((await control(server.origin, 'ack_fault', { event: 'x', mode: 'sometimes' })).status, 400);
});
