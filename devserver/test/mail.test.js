'use strict';
// The mailbox: the seeded letters and the unread count, reading, taking one
// letter or all into the party model, refusals (no room, nothing waiting, a
// letter still holding its attachments), and a filed letter's "mail_new".

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { WirePeer, control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

async function player(user = 'tester') {
  const jar = await login(server.origin, user);
  const post = (p, json) => http(server.origin, p, { method: 'POST', jar, json });
  const session_id = (await post('/api/session/new', { resume: true, rich: true })).json.session_id;
  return { jar, session_id, post, get: (p) => http(server.origin, p, { jar }) };
}

test('a fresh mailbox: every kind of letter, two unread; reading lowers the count', async () => {
  const p = await player();
  const box = (await p.get('/api/mail')).json;
  assert.equal(box.unread, 2);
  assert.deepEqual(box.mail.map((l) => [l.id, l.read, Boolean(l.can_take), Boolean(l.revoked), Boolean(l.claimed)]), [
    [5, false, true, false, false], [4, false, true, false, false], [3, true, false, true, false], [2, true, false, false, true], [1, true, false, false, false],
  ]);
  assert.deepEqual(box.mail[1].attachments, [{ kind: 'gold', qty: 25000 }]);
  assert.equal(box.mail[0].attachments[0].max_roll, true);
  assert.deepEqual((await p.post('/api/mail/5/read', {})).json, { ok: true, unread: 1 });
  assert.equal((await p.post('/api/mail/99/read', {})).status, 404);
  assert.equal((await http(server.origin, '/api/mail')).status, 401);
});

test('taking moves gold and items into the party model once; deleting waits for it', async () => {
  const p = await player();
  const before = (await p.get(`/api/inventory?session_id=${p.session_id}`)).json;
  assert.equal((await p.post('/api/mail/4/delete', {})).status, 409, 'the gold still waits');
  assert.equal((await p.post('/api/mail/4/take', {})).status, 400, 'no session');

  const gift = await p.post('/api/mail/4/take', { session_id: p.session_id });
  assert.deepEqual(gift.json.got, ['25,000 gold']);
  const all = await p.post('/api/mail/take-all', { session_id: p.session_id });
  assert.deepEqual(all.json.got, ['Hunting Bow', 'Health Potion ×5', 'Iron Ore ×12']);
  assert.deepEqual((await p.post('/api/mail/take-all', { session_id: p.session_id })).json.got, []);
  assert.equal((await p.post('/api/mail/5/take', { session_id: p.session_id })).json.error, 'Nothing to take from this letter.');

  const after = (await p.get(`/api/inventory?session_id=${p.session_id}`)).json;
  assert.equal(after.gold, before.gold + 25000);
  assert.equal(after.items.filter((i) => i.name === 'Hunting Bow').length, before.items.filter((i) => i.name === 'Hunting Bow').length + 1);
  const ore = (inv) => (inv.materials.find((m) => m.name === 'Iron Ore') || { quantity: 0 }).quantity;
  assert.equal(ore(after), ore(before) + 12);

  const box = (await p.get('/api/mail')).json;
  const gift_letter = box.mail.find((l) => l.id === 4);
  assert.deepEqual([gift_letter.can_take, gift_letter.claimed, gift_letter.read, box.unread], [false, true, true, 0]);
  assert.equal(gift_letter.claimed_by, server.ctx.chat.name_of('tester'), "the hero's name");
  assert.equal((await p.post('/api/mail/4/delete', {})).status, 200);
  assert.deepEqual((await p.get('/api/mail')).json.mail.map((l) => l.id), [5, 3, 2, 1]);
  const recorded = (await control(server.origin, 'received?kind=mail')).json.records;
  assert.deepEqual(recorded.map((r) => r.action), ['delete', 'take', 'take-all', 'take-all', 'delete']);
});

test('a full bag refuses the whole take and keeps every letter waiting', async () => {
  const p = await player();
  const model = server.ctx.party.model_of('tester');
  while (model.bag.length + model.other.length < 50) model.bag.push({ name: 'Filler', item_type: 'weapon', tier: 'common', effect_value: 1 });
  const gold_before = model.gold;
  const r = await p.post('/api/mail/take-all', { session_id: p.session_id });
  assert.deepEqual([r.status, r.json.error], [200, 'Your bag is full.']);
  assert.equal(model.gold, gold_before, 'nothing was taken, the gold of the other letter neither');
  const box = (await p.get('/api/mail')).json.mail;
  assert.deepEqual(box.filter((l) => l.can_take).map((l) => l.id), [5, 4]);
});

test('a filed letter arrives with "mail_new"', async () => {
  const p = await player('tester2');
  const peer = await WirePeer.open(server.origin, { cookie: p.jar.header() });
  await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  const filed = await control(server.origin, 'mail', { to: 'tester2', subject: 'Hello', attachments: [{ kind: 'gold', qty: 5 }] });
  assert.equal(filed.status, 200);
  const [, data] = await peer.event('mail_new');
  assert.deepEqual(data, { unread: 3 });
  const top = (await p.get('/api/mail')).json.mail[0];
  assert.deepEqual([top.subject, top.can_take, top.sender], ['Hello', true, 'The Nadrel Team']);
  assert.equal((await control(server.origin, 'mail', { to: 'nobody', subject: 'x' })).status, 400);
  peer.close();
});
