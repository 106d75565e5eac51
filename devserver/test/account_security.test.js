'use strict';
// What a player changes about their own account: name tags (kept per account and
// honoured in chat lines and the player list others get), admin mode for the
// accounts that may switch it, the password, and two-step login from starting it
// to the next login asking for the code. Every request is recorded with its
// secrets masked, and /__test/reset puts everything back.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { WirePeer, control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const is_event = (frame) => typeof frame === 'string' && /^42\d*\[/.test(frame);
const parse_event = (frame) => JSON.parse(frame.replace(/^42\d*/, ''));

async function as(user, password = user === 'admin' ? 'admin-pass' : 'tester-pass') {
  const jar = await login(server.origin, user, password);
  return {
    jar,
    post: (path, json) => http(server.origin, path, { method: 'POST', jar, json }),
    get: (path) => http(server.origin, path, { jar }),
  };
}

// The login form's answer: where it sends the player next.
async function login_goes(user, password) {
  const jar = { cookies: new Map(), header: () => '', take: () => {} };
  const r = await http(server.origin, '/login', { method: 'POST', jar, form: { username: user, password } });
  return r.status === 302 ? r.headers.get('location') : `status ${r.status}`;
}

async function records(query) {
  const r = await http(server.origin, `/__test/received?${query}`);
  return r.json.records;
}

test('name tags are kept per account; a hidden title and guild leave the lines and list entries others get', async () => {
  const admin = await as('admin');
  assert.deepEqual((await admin.get('/api/account/name-tags')).json, { hide_title: false, hide_guild: false });
  for (const bad of [{}, { hide_title: 'yes', hide_guild: false }, { hide_title: true }]) {
    assert.equal((await admin.post('/api/account/name-tags', bad)).status, 400, JSON.stringify(bad));
  }
  const other = await as('tester2');
  assert.deepEqual((await other.get('/api/account/name-tags')).json, { hide_title: false, hide_guild: false });

  const peer = await WirePeer.open(server.origin, { cookie: other.jar.header() });
  await peer.next((f) => typeof f === 'string' && f.startsWith('40'));
  const hall = server.ctx.guilds.by_name('Wardens of the Vale');
  if (!server.ctx.guilds.name_of('admin')) server.ctx.guilds.join(hall, 'admin');
  server.ctx.chat.on_game_started('admin');
  server.ctx.chat.on_game_started('tester2');
  const next = async (name, pred) => parse_event(await peer.next((f) => is_event(f) && parse_event(f)[0] === name && pred(parse_event(f)[1])))[1];
  const listed = (d) => d.players.find((p) => p.pid === 'p_admin');

  let entry = listed(await next('player_list', (d) => Boolean(listed(d))));
  assert.equal(entry.active_title, 'Keeper');
  assert.equal(entry.guild, 'Wardens of the Vale');
  let r = await admin.post('/api/chat/send', { message: 'shown', chan: 'world' });
  assert.equal(r.status, 200);
  let line = await next('chat_message', (d) => d.message === 'shown');
  assert.equal(line.active_title, 'Keeper');
  assert.equal(line.guild, 'Wardens of the Vale');

  assert.equal((await admin.post('/api/account/name-tags', { hide_title: true, hide_guild: true })).status, 200);
  assert.deepEqual((await admin.get('/api/account/name-tags')).json, { hide_title: true, hide_guild: true });
  entry = listed(await next('player_list', (d) => Boolean(listed(d)) && !('active_title' in listed(d))));
  assert.ok(!('guild' in entry));
  assert.deepEqual(server.ctx.chat.player_list('admin').players.find((p) => p.pid === 'p_admin').active_title, 'Keeper',
    'the player still sees their own title');
  await new Promise((resolve) => setTimeout(resolve, 2100));
  r = await admin.post('/api/chat/send', { message: 'hidden', chan: 'world' });
  assert.equal(r.status, 200);
  line = await next('chat_message', (d) => d.message === 'hidden');
  assert.equal(line.active_title, null);
  assert.equal(line.guild, null);
  peer.close();
  const noted = await records('kind=account&username=admin');
  assert.ok(noted.some((n) => n.op === 'name_tags' && n.outcome === 'ok' && n.hide_title === true));
});

test('admin mode: the account that may switch it turns it off and on, /api/me follows; others get 403', async () => {
  const admin = await as('admin');
  assert.equal((await admin.post('/api/account/admin-mode', { on: 'no' })).status, 400);
  let r = await admin.post('/api/account/admin-mode', { on: false });
  assert.equal(r.status, 200);
  assert.equal(r.json.ok, true);
  assert.equal((await admin.get('/api/me')).json.is_admin, false);
  assert.equal((await admin.get('/api/me')).json.can_admin, true);
  r = await admin.post('/api/account/admin-mode', { on: true });
  assert.equal((await admin.get('/api/me')).json.is_admin, true);

  const tester = await as('tester');
  r = await tester.post('/api/account/admin-mode', { on: true });
  assert.equal(r.status, 403);
  assert.ok(r.json.error);
  assert.equal((await tester.get('/api/me')).json.is_admin, false);

  await admin.post('/api/account/admin-mode', { on: false });
  await control(server.origin, 'reset', {});
  const again = await as('admin');
  assert.equal((await again.get('/api/me')).json.is_admin, true, 'a reset brings the account back');
});

test('changing the password checks the current one, the length and the confirmation; later logins need the new one', async () => {
  const tester = await as('tester');
  const cases = [
    [{ current_password: 'wrong-pass', new_password: 'brand-new-pass', confirm_password: 'brand-new-pass' }, 403],
    [{ current_password: 'tester-pass', new_password: 'short', confirm_password: 'short' }, 400],
    [{ current_password: 'tester-pass', new_password: 'brand-new-pass', confirm_password: 'brand-new-pasS' }, 400],
    [{ current_password: 'tester-pass', new_password: 12345678, confirm_password: 12345678 }, 400],
    [{}, 400],
  ];
  for (const [body, status] of cases) {
    const r = await tester.post('/api/account/change-password', body);
    assert.equal(r.status, status, JSON.stringify(body));
    assert.ok(typeof r.json.error === 'string' && r.json.error.length > 0);
  }
  assert.equal(await login_goes('tester', 'tester-pass'), '/', 'nothing changed yet');
  const r = await tester.post('/api/account/change-password',
    { current_password: 'tester-pass', new_password: ' brand new ', confirm_password: ' brand new ' });
  assert.equal(r.status, 200);
  assert.equal(await login_goes('tester', 'tester-pass'), 'status 200', 'the old password is refused');
  assert.equal(await login_goes('tester', 'brand new'), 'status 200', 'blanks are part of the password');
  assert.equal(await login_goes('tester', ' brand new '), '/');
  await control(server.origin, 'reset', {});
  assert.equal(await login_goes('tester', 'tester-pass'), '/');

  const dump = JSON.stringify(await records('kind=account'));
  assert.ok(!dump.includes('brand') && !dump.includes('tester-pass') && !dump.includes('wrong-pass'), dump);
});

test('two-step login: start with the password, enable with the login code, then logins ask for the code; disable with the password', async () => {
  const tester = await as('tester');
  assert.deepEqual((await tester.get('/api/account/2fa')).json, { enabled: false, email: 'tester@nadrel.test' });
  let r = await tester.post('/api/account/2fa/enable', { code: '123456' });
  assert.equal(r.status, 409, 'no code before the password step');
  r = await tester.post('/api/account/2fa/start', { password: 'nope' });
  assert.equal(r.status, 403);
  assert.ok(r.json.error);
  r = await tester.post('/api/account/2fa/start', { password: 'tester-pass' });
  assert.equal(r.status, 200);
  assert.equal(r.json.email, 'tester@nadrel.test');
  r = await tester.post('/api/account/2fa/enable', { code: '000000' });
  assert.equal(r.status, 400);
  assert.ok(r.json.error);
  assert.equal((await tester.get('/api/account/2fa')).json.enabled, false);
  r = await tester.post('/api/account/2fa/enable', { code: ' 123456 ' });
  assert.equal(r.status, 200);
  assert.equal((await tester.get('/api/account/2fa')).json.enabled, true);
  assert.equal(await login_goes('tester', 'tester-pass'), '/login/code');

  r = await tester.post('/api/account/2fa/disable', { password: 'wrong' });
  assert.equal(r.status, 403);
  assert.equal((await tester.get('/api/account/2fa')).json.enabled, true);
  r = await tester.post('/api/account/2fa/disable', { password: 'tester-pass' });
  assert.equal(r.status, 200);
  assert.equal(await login_goes('tester', 'tester-pass'), '/');

  const twofa = await as('tester2fa', 'tester-pass').catch(() => null);
  assert.equal(twofa, null, 'the account that starts with it still asks for the code');
  const dump = JSON.stringify(await records('kind=account'));
  assert.ok(!dump.includes('123456') && !dump.includes('tester-pass'), dump);
});
