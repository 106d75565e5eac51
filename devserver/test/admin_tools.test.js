'use strict';
// Administrators' tools and moderation: the world boss's life, broadcasts as
// server lines, the two switches, region locks for the playing hero, logs
// without secrets; reports, players, clearing a PIN, deleting, bans that expire.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { GamePlayer, control, http, is_event, login, parse_event, start_app, sleep } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const as_admin = async () => {
  const jar = await login(server.origin, 'admin', 'admin-pass');
  const get = async (p) => (await http(server.origin, p, { jar })).json;
  const send = async (method, p, json) => http(server.origin, p, { method, jar, ...(json === undefined ? {} : { json }) });
  return { jar, get, send };
};

test('the world boss: up at the start, cleared, spawned once, counting down and expiring', async () => {
  const { get, send } = await as_admin();
  const first = (await get('/api/admin/world-boss-status')).boss;
  assert.deepEqual([first.name, first.region], ['Frostwyrm Specter', 'Frostmere Pass']);
  assert.match(first.time_remaining, /^2[45]m \d+s$/);
  assert.equal((await send('POST', '/api/admin/spawn-world-boss', {})).status, 409, 'one at a time');
  assert.deepEqual((await send('POST', '/api/admin/clear-world-boss', {})).json, { success: true });
  assert.equal((await get('/api/admin/world-boss-status')).boss, null);
  assert.equal((await send('POST', '/api/admin/clear-world-boss', {})).status, 409);
  const spawned = (await send('POST', '/api/admin/spawn-world-boss', {})).json;
  assert.equal(spawned.success, true);
  const status = (await get('/api/admin/world-boss-status')).boss;
  assert.deepEqual([status.name, status.region], [spawned.boss_name, spawned.region]);
  assert.match(status.time_remaining, /^(30m 0s|29m 5\ds)$/);
  assert.equal(server.ctx.world_map.boss.name, spawned.boss_name, 'the world map shows the same boss');
  server.ctx.admin_tools._boss_until = Date.now() - 1;
  assert.equal((await get('/api/admin/world-boss-status')).boss, null, 'run out, it is gone');
  assert.equal(server.ctx.world_map.boss, null);
});

test('a broadcast reaches every player in a game as a server line; blanks are refused', async () => {
  const { send } = await as_admin();
  const player = await GamePlayer.join(server.origin, 'tester');
  try {
    await player.play();
    const r = await send('POST', '/api/admin/broadcast', { message: '  Restart in 5 minutes  ' });
    assert.deepEqual(r.json, { success: true, recipients: 1 });
    const frame = await player.peer.next((f) => is_event(f) && parse_event(f)[0] === 'chat_message' && parse_event(f)[1].username === '★ SERVER');
    assert.equal(parse_event(frame)[1].message, 'Restart in 5 minutes');
    assert.deepEqual([(await send('POST', '/api/admin/broadcast', { message: '   ' })).status], [400]);
  } finally {
    player.peer.close();
  }
});

test('the switches: read, flipped one at a time, the paid-items shop closing with its switch', async () => {
  const { get, send } = await as_admin();
  assert.deepEqual(await get('/api/admin/settings'), { web_client_enabled: true, premium_shop_enabled: true });
  assert.equal((await send('POST', '/api/admin/settings', { web_client_enabled: false })).json.web_client_enabled, false);
  assert.equal((await send('POST', '/api/admin/settings', { premium_shop_enabled: false })).json.success, true);
  assert.equal(server.ctx.premium.closed, true);
  for (const bad of [{}, { web_client_enabled: 'no' }, { web_client_enabled: true, premium_shop_enabled: true }, { other: true }]) {
    assert.equal((await send('POST', '/api/admin/settings', bad)).status, 400, JSON.stringify(bad));
  }
  assert.deepEqual(await get('/api/admin/settings'), { web_client_enabled: false, premium_shop_enabled: false });
});

test('regions open and close for the hero of the caller\'s own live session', async () => {
  const { send } = await as_admin();
  const player = new GamePlayer(server.origin);
  player.jar = await login(server.origin, 'admin', 'admin-pass');
  await player.new_session();
  try {
    const open = (await send('POST', '/api/admin/unlock-all-regions', { session_id: player.session_id })).json;
    assert.equal(open.success, true);
    assert.equal(open.unlocked_count, 2);
    assert.equal(server.ctx.world_map.unlocked, 7);
    const shut = (await send('POST', '/api/admin/lock-all-regions', { session_id: player.session_id })).json;
    assert.deepEqual([shut.success, shut.locked_count, server.ctx.world_map.unlocked], [true, 6, 1]);
    assert.equal((await send('POST', '/api/admin/lock-all-regions', { session_id: 'nope' })).status, 400);
    const other = new GamePlayer(server.origin);
    other.jar = await login(server.origin, 'tester');
    await other.new_session();
    assert.equal((await send('POST', '/api/admin/unlock-all-regions', { session_id: other.session_id })).status, 400, 'not another\'s session');
  } finally {
    if (player.peer) player.peer.close();
  }
});

test('logs: lines per source from the request log, never a body, a cookie or a query', async () => {
  const { jar, get, send } = await as_admin();
  await http(server.origin, '/api/no-such?secret=hunter2', { jar });
  await send('POST', '/api/admin/broadcast', { message: 'password hunter2' });
  const lines = async (source, n = 200) => (await get(`/api/admin/logs?lines=${n}&source=${source}`)).lines;
  const app = await lines('app');
  assert.ok(app.some((l) => / WARN GET \/api\/no-such 404 \d+ms$/.test(l)), app.join('\n'));
  assert.ok((await lines('nginx-access')).some((l) => l.includes('"POST /api/admin/broadcast HTTP/1.1" 200')));
  const errors = await lines('nginx-errors');
  assert.ok(errors.length > 0 && errors.every((l) => /upstream answered [45]\d\d/.test(l)));
  assert.ok((await lines('mysql')).some((l) => l.includes('INSERT by POST /api/admin/broadcast (200)')));
  assert.equal((await lines('app', 1)).length, 1);
  for (const source of ['app', 'nginx-access', 'nginx-errors', 'tunnel', 'mysql']) {
    const text = (await lines(source)).join('\n');
    assert.ok(!text.includes('hunter2') && !text.includes(jar.header()) && !text.includes('nadrel_session'), source);
  }
  assert.equal((await send('GET', '/api/admin/logs?lines=200&source=syslog')).status, 400);
  assert.equal((await send('GET', '/api/admin/logs?lines=0&source=app')).status, 400);
});

test('reports: both kinds listed, a status set, a report deleted; bad ids and statuses refused', async () => {
  const { get, send } = await as_admin();
  const { bugs } = await get('/api/admin/bugs');
  assert.deepEqual(new Set(bugs.map((b) => b.report_type)), new Set(['bug', 'feature']));
  assert.deepEqual((await send('POST', '/api/admin/bug/2/status', { status: 'resolved' })).json, { ok: true });
  assert.equal((await get('/api/admin/bugs')).bugs.find((b) => b.id === 2).status, 'resolved');
  assert.equal((await send('POST', '/api/admin/bug/2/status', { status: 'triaged' })).status, 400);
  assert.equal((await send('POST', '/api/admin/bug/999/status', { status: 'open' })).status, 404);
  assert.equal((await send('DELETE', '/api/admin/bug/4')).status, 200);
  assert.ok(!(await get('/api/admin/bugs')).bugs.some((b) => b.id === 4));
  assert.equal((await send('DELETE', '/api/admin/bug/4')).status, 404);
});

test('players: the test accounts and forty made up, with the odd cases', async () => {
  const { get, send } = await as_admin();
  const { players } = await get('/api/admin/players');
  assert.ok(players.length >= 45);
  assert.deepEqual(players.slice(0, 2).map((p) => p.username), ['tester', 'tester2']);
  assert.ok(players.some((p) => p.email === null) && players.some((p) => p.last_ip === null) && players.some((p) => p.last_ip === ''));
  assert.ok(players.some((p) => p.last_seen === null));
  for (const count of [0, 1, 3, null]) assert.ok(players.some((p) => p.ban_count === count), String(count));
  assert.ok(players.find((p) => p.username === 'admin').is_admin);
  const odd = players.find((p) => p.username.includes(' ') && p.username.includes('/'));
  assert.ok(odd);

  const seg = encodeURIComponent(odd.username);
  assert.deepEqual((await send('POST', `/api/admin/user/${seg}/clear-stash-pin`, {})).json, { ok: true, had_pin: false });
  assert.equal((await send('DELETE', '/api/admin/user/admin')).status, 403);
  assert.equal((await send('DELETE', `/api/admin/user/${seg}`)).status, 200);
  assert.ok(!(await get('/api/admin/players')).players.some((p) => p.username === odd.username));
  assert.equal((await send('DELETE', `/api/admin/user/${seg}`)).status, 404);
  assert.equal((await send('POST', '/api/admin/user/nobody/clear-stash-pin', {})).status, 404);
});

test('clearing a PIN opens the stash of that account', async () => {
  const { send } = await as_admin();
  const stash = server.ctx.stash;
  const { stash_of } = require('../lib/stash');
  const model = server.ctx.party.model_of('tester');
  stash_of(model).pin = { salt: 'x', digest: Buffer.alloc(32) };
  assert.equal(stash.stash(model).pin_set, true);
  assert.deepEqual((await send('POST', '/api/admin/user/tester/clear-stash-pin', {})).json, { ok: true, had_pin: true });
  assert.equal(stash.stash(model).pin_set, false);
});

test('bans: active, lifetime and expired at the start; a ban made, counted and lifted; bad input refused', async () => {
  const { get, send } = await as_admin();
  const start = (await get('/api/admin/bans')).bans;
  assert.ok(start.some((b) => b.is_active && b.expires_at === null && b.duration === 'lifetime'));
  assert.ok(start.some((b) => !b.is_active));
  const ip = '203.0.113.16';
  const before_count = (await get('/api/admin/players')).players.find((p) => p.last_ip === ip).ban_count || 0;
  const made = await send('POST', '/api/admin/ban', { ip, reason: '  Spam  ', duration: '5min' });
  assert.equal(made.json.success, true);
  const ban = (await get('/api/admin/bans')).bans[0];
  assert.deepEqual([ban.id, ban.ip_address, ban.reason, ban.duration, ban.is_active, ban.banned_by], [made.json.id, ip, 'Spam', '5min', true, 'admin']);
  assert.match(ban.expires_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  assert.equal((await get('/api/admin/players')).players.find((p) => p.last_ip === ip).ban_count, before_count + 1);
  server.ctx.moderation.bans[0].expires_at = '2000-01-01 00:00:00';
  assert.equal((await get('/api/admin/bans')).bans[0].is_active, false, 'a ban that ran out is no longer active');
  const again = (await send('POST', '/api/admin/ban', { ip, reason: '', duration: 'lifetime' })).json;
  assert.equal((await send('DELETE', `/api/admin/ban/${again.id}`)).status, 200);
  assert.equal((await get('/api/admin/bans')).bans.find((b) => b.id === again.id).is_active, false);
  assert.equal((await send('DELETE', '/api/admin/ban/999')).status, 404);
  for (const bad of [{ ip: '', duration: '5min' }, { ip: 'not an ip', duration: '5min' }, { ip, duration: 'forever' }, { ip, duration: '5min', reason: 'x'.repeat(201) }]) {
    assert.equal((await send('POST', '/api/admin/ban', bad)).status, 400, JSON.stringify(bad));
  }
  await sleep(0);
});
