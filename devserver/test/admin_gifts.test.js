'use strict';
// Administrators' gifts and letters: the gate, gifts into the party model and the
// blacksmith's gems, refusals of bad input, letters into one or every mailbox with
// "mail_new", and the sent list whose status follows the copies.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { control, http, login, start_app, world_peer } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

async function as(user, password = user === 'admin' ? 'admin-pass' : 'tester-pass') {
  const jar = await login(server.origin, user, password);
  return {
    jar,
    get: (p) => http(server.origin, p, { jar }),
    post: (p, json = {}) => http(server.origin, p, { method: 'POST', jar, json }),
  };
}

test('every route is for administrators in admin mode only', async () => {
  const admin = await as('admin');
  const tester = await as('tester');
  const routes = [['GET', '/api/admin/gift-status'], ['GET', '/api/admin/gift-items'], ['POST', '/api/admin/give-item'],
    ['POST', '/api/admin/give-gold'], ['POST', '/api/admin/give-gem'], ['GET', '/api/admin/mail'], ['POST', '/api/admin/mail']];
  for (const [method, path] of routes) {
    const call = (who) => (method === 'GET' ? who.get(path) : who.post(path, {}));
    const refused = await call(tester);
    assert.equal(refused.status, 403, path);
    assert.ok(refused.json.error, path);
    assert.equal((await http(server.origin, path, { method })).status, 401, path);
  }
  assert.equal((await admin.get('/api/admin/gift-status')).status, 200);
  await admin.post('/api/account/admin-mode', { on: false });
  assert.equal((await admin.get('/api/admin/gift-status')).status, 403, 'switched off');
});

test('gift players say who is in game and online; items carry a tier', async () => {
  const admin = await as('admin');
  const { peer } = await world_peer(server.origin, 'tester');
  const status = async () => Object.fromEntries((await admin.get('/api/admin/gift-status')).json.players.map((p) => [p.username, [p.in_game, p.online]]));
  let by = await status();
  for (let i = 0; i < 50 && !by.tester[0]; i++) by = await status();
  assert.deepEqual(by.tester, [true, true]);
  assert.deepEqual(by.tester2, [false, false]);
  assert.equal(Object.keys(by).length, server.ctx.moderation.players.length);
  assert.deepEqual(by['Sir Lance/lot'], [false, false], 'the generated players too');
  peer.close();
  const items = (await admin.get('/api/admin/gift-items')).json.items;
  assert.ok(items.length > 30);
  assert.ok(items.every((i) => typeof i.name === 'string' && typeof i.tier === 'string'));
  assert.ok(items.some((i) => i.tier === 'mythic') && items.some((i) => i.name === 'Epic Gem'));
});

test('gifts land in the party model and the gem stacks; bad input changes nothing', async () => {
  const admin = await as('admin');
  const model = () => server.ctx.party.model_of('tester');
  const gold = model().gold;
  const bag = model().bag.length;
  const potions = model().other.filter((e) => e.name === 'Health Potion').reduce((n, e) => n + e.quantity, 0);

  assert.deepEqual((await admin.post('/api/admin/give-item', { username: 'tester', item: 'Iron Sword', qty: 2 })).json, { success: true });
  assert.deepEqual((await admin.post('/api/admin/give-item', { username: 'tester', item: 'Health Potion', qty: 5 })).json, { success: true });
  assert.deepEqual((await admin.post('/api/admin/give-gold', { username: 'tester', amount: 500 })).json, { success: true });
  assert.deepEqual((await admin.post('/api/admin/give-gem', { username: 'tester', gem_tier: 'legendary', qty: 3 })).json, { success: true });
  assert.equal(model().bag.length, bag + 2);
  assert.equal(model().other.filter((e) => e.name === 'Health Potion').reduce((n, e) => n + e.quantity, 0), potions + 5);
  assert.equal(model().gold, gold + 500);
  assert.equal(model().smith.gems.find((g) => g.tier === 'legendary').quantity, 3);

  const cases = [
    ['/api/admin/give-item', { username: 'nobody', item: 'Iron Sword', qty: 1 }, 404],
    ['/api/admin/give-item', { username: 'tester', item: 'Sword of Nothing', qty: 1 }, 404],
    ['/api/admin/give-item', { username: 'tester', item: 'Iron Sword', qty: 100 }, 400],
    ['/api/admin/give-item', { username: 'tester', item: 'Iron Sword', qty: 1.5 }, 400],
    ['/api/admin/give-gold', { username: 'tester', amount: 0 }, 400],
    ['/api/admin/give-gold', { username: 'tester', amount: '100' }, 400],
    ['/api/admin/give-gold', { amount: 100 }, 404],
    ['/api/admin/give-gem', { username: 'tester', gem_tier: 'mythic', qty: 1 }, 400],
    ['/api/admin/give-item', { username: 'tester', item: 'Iron Sword', qty: 60 }, 200],
  ];
  for (const [path, body, status] of cases) {
    const r = await admin.post(path, body);
    assert.equal(r.status, status, JSON.stringify(body));
    assert.equal(typeof r.json.error, 'string', JSON.stringify(body));
  }
  assert.equal(model().bag.length, bag + 2, 'the full bag took nothing');
  assert.equal(model().gold, gold + 500);
  const refused = await wait_records('admin_gift');
  assert.ok(refused.some((r) => r.error === 'Your bag is full.' && r.to === 'tester'));
});

async function wait_records(kind) {
  return (await http(server.origin, `/__test/received?kind=${kind}`)).json.records;
}

test('a letter reaches one mailbox or every one, pushing "mail_new"; the sent list follows it', async () => {
  const admin = await as('admin');
  const { peer } = await world_peer(server.origin, 'tester');
  const r = await admin.post('/api/admin/mail', {
    to: 'tester', sender: 'NADREL Online', subject: 'Thanks!', body: 'For testing.', gold: 300,
    items: [{ item: 'Hunting Bow', qty: 1 }, { item: 'Elixir', qty: 4 }],
  });
  assert.deepEqual(r.json, { success: true, sent: 1 });
  assert.deepEqual((await peer.event('mail_new'))[1], { unread: 3 });
  const box = server.ctx.mail.box('tester');
  assert.equal(box[0].subject, 'Thanks!');
  assert.deepEqual(box[0].attachments.map((a) => [a.kind, a.name, a.qty]), [['gold', undefined, 300], ['item', 'Hunting Bow', 1], ['item', 'Elixir', 4]]);

  let sent = (await admin.get('/api/admin/mail')).json.mail;
  assert.deepEqual([sent[0].to, sent[0].subject, sent[0].read, sent[0].claimed], ['tester', 'Thanks!', false, false]);
  const tester = await as('tester');
  const session_id = (await tester.post('/api/session/new', { resume: true, rich: true })).json.session_id;
  assert.equal((await tester.post(`/api/mail/${box[0].id}/take`, { session_id })).json.ok, true);
  sent = (await admin.get('/api/admin/mail')).json.mail;
  assert.deepEqual([sent[0].claimed, sent[0].claimed_by, sent[0].read], [true, 'Aria', true], 'the hero that took it');
  peer.close();

  const all = await admin.post('/api/admin/mail', { to: '*', sender: '', subject: 'Maintenance tonight', body: '', gold: 0, items: [] });
  assert.equal(all.json.sent, server.ctx.moderation.players.length);
  assert.equal(server.ctx.mail.box('Sir Lance/lot')[0].subject, 'Maintenance tonight');
  assert.equal(server.ctx.mail.box('tester2')[0].sender, 'NADREL Online');
  assert.deepEqual(server.ctx.mail.box('admin')[0].attachments, []);
  assert.equal((await admin.get('/api/admin/mail')).json.mail[0].to, '*');
});

test('the sent list starts with a letter in every status; bad letters are refused whole', async () => {
  const admin = await as('admin');
  const sent = (await admin.get('/api/admin/mail')).json.mail;
  assert.ok(sent.some((l) => l.revoked && l.read));
  assert.ok(sent.some((l) => l.claimed && l.claimed_by));
  assert.ok(sent.some((l) => l.attachments.length && !l.claimed && !l.revoked));
  assert.ok(sent.some((l) => !l.attachments.length && l.read) && sent.some((l) => !l.attachments.length && !l.read));
  const before_count = server.ctx.mail.box('tester').length;
  const base = { to: 'tester', sender: 'X', subject: 'Hi', body: '', gold: 0, items: [] };
  const cases = [
    [{ to: 'ghost' }, 404], [{ to: '' }, 404], [{ subject: '  ' }, 400], [{ gold: -1 }, 400], [{ gold: 10000001 }, 400],
    [{ items: [{ item: 'Nope', qty: 1 }] }, 404], [{ items: [{ item: 'Elixir', qty: 0 }] }, 400],
    [{ items: Array(6).fill({ item: 'Elixir', qty: 1 }) }, 400], [{ items: 'Elixir' }, 400],
  ];
  for (const [change, status] of cases) {
    const r = await admin.post('/api/admin/mail', { ...base, ...change });
    assert.equal(r.status, status, JSON.stringify(change));
    assert.ok(r.json.error, JSON.stringify(change));
  }
  assert.equal(server.ctx.mail.box('tester').length, before_count);
});
