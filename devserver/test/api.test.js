'use strict';
// The JSON API the session controller calls, and the control API's own checks.

const assert = require('node:assert/strict');
const { after, before, beforeEach, describe, test } = require('node:test');

const { control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const post = (path, jar, json) => http(server.origin, path, { method: 'POST', jar, json });

test('every API route wants a login', async () => {
  for (const [method, path] of [['GET', '/api/me'], ['POST', '/api/session/new'], ['POST', '/api/session/input']]) {
    const answer = await http(server.origin, path, { method, json: method === 'POST' ? {} : undefined });
    assert.equal(answer.status, 401, path);
    assert.equal(typeof answer.json.error, 'string');
  }
});

test('GET /api/me gives the account record', async () => {
  const answer = await http(server.origin, '/api/me', { jar: await login(server.origin, 'admin', 'admin-pass') });
  assert.deepEqual(answer.json, { username: 'admin', is_admin: true, can_admin: true, pid: 'p_admin' });
});

describe('game sessions', () => {
  test('resume returns the live session, a fresh start replaces it', async () => {
    const jar = await login(server.origin);
    const first = await post('/api/session/new', jar, { resume: true, rich: true });
    assert.equal(first.status, 200);
    assert.match(first.json.session_id, /^s_[0-9a-f]{16}$/);
    const again = await post('/api/session/new', jar, { resume: true, rich: true });
    assert.equal(again.json.session_id, first.json.session_id);
    assert.equal(again.json.resumed, true);
    const fresh = await post('/api/session/new', jar, { resume: false, rich: true });
    assert.notEqual(fresh.json.session_id, first.json.session_id);
    // The replaced session now refuses answers; the new one takes them.
    assert.equal((await post('/api/session/input', jar, { session_id: first.json.session_id, choice: '1' })).status, 409);
    assert.equal((await post('/api/session/input', jar, { session_id: fresh.json.session_id, choice: '1' })).status, 200);
  });

  test('players do not share sessions', async () => {
    const mine = await login(server.origin);
    const theirs = await login(server.origin, 'tester2');
    const session = (await post('/api/session/new', mine, { resume: true })).json.session_id;
    const other = await post('/api/session/new', theirs, { resume: true });
    assert.notEqual(other.json.session_id, session);
    assert.equal((await post('/api/session/input', theirs, { session_id: session, choice: '1' })).status, 404);
  });

  test('answers are checked and recorded as choices', async () => {
    const jar = await login(server.origin);
    const session_id = (await post('/api/session/new', jar, { resume: true })).json.session_id;
    const bad = [
      [{ choice: '1' }, 400],
      [{ session_id, choice: 7 }, 400],
      [{ session_id: 's_unknown', choice: '1' }, 404],
    ];
    for (const [body, status] of bad) assert.equal((await post('/api/session/input', jar, body)).status, status);
    const ok = await post('/api/session/input', jar, { session_id, choice: '' });
    assert.deepEqual(ok.json, { ok: true });
    const choices = (await control(server.origin, 'received?kind=choice')).json.records;
    assert.deepEqual(choices.map((r) => [r.session_id, r.choice]), [[session_id, '']]);
  });
});

describe('request bodies', () => {
  test('broken JSON is a 400, not a crash', async () => {
    const jar = await login(server.origin);
    const answer = await http(server.origin, '/api/session/new', { method: 'POST', jar, json: '{"resume": tru' });
    assert.equal(answer.status, 400);
    assert.equal((await http(server.origin, '/healthz')).text, 'ok');
  });

  test('a body over the cap is refused', async () => {
    const answer = await http(server.origin, '/api/session/new', { method: 'POST', json: `"${'x'.repeat(1100000)}"` });
    assert.equal(answer.status, 413);
  });

  test('unknown paths and methods', async () => {
    assert.equal((await http(server.origin, '/nope')).status, 404);
    assert.equal((await http(server.origin, '/api/me', { method: 'DELETE' })).status, 405);
  });
});

describe('control API', () => {
  test('config rejects unknown keys and bad values without changing anything', async () => {
    const before_change = (await control(server.origin, 'config')).json;
    for (const body of [{ ping_intervall_ms: 100 }, { ping_interval_ms: 100, require_2fa: 'yes' },
      { prompt: { prompt: 'x', valid_options: [1] } }, { ping_timeout_ms: 0 }]) {
      const answer = await control(server.origin, 'config', body);
      assert.equal(answer.status, 400, JSON.stringify(body));
    }
    assert.deepEqual((await control(server.origin, 'config')).json, before_change);
  });

  test('reset restores the start config and forgets logins and records', async () => {
    const jar = await login(server.origin);
    await control(server.origin, 'config', { login_code: '424242' });
    const last = (await control(server.origin, 'received')).json.records.at(-1).seq;
    await control(server.origin, 'reset', {});
    assert.equal((await control(server.origin, 'config')).json.login_code, '123456');
    assert.equal((await http(server.origin, '/api/me', { jar })).status, 401);
    const records = (await control(server.origin, 'received')).json.records;
    // Only what came after the reset, numbered on from before it.
    assert.equal(records.length, 1);
    assert.ok(records[0].seq > last);
  });

  test('received filters and waits', async () => {
    const since = (await http(server.origin, '/nope')) && (await control(server.origin, 'received')).json.records.at(-1).seq;
    const waiting = control(server.origin, `received?kind=http&path=/late&since=${since}&wait_ms=3000`);
    setTimeout(() => http(server.origin, '/late'), 100);
    const started = Date.now();
    const records = (await waiting).json.records;
    assert.deepEqual(records.map((r) => r.path), ['/late']);
    assert.ok(Date.now() - started < 2500);
    const none = await control(server.origin, 'received?kind=nothing&wait_ms=50');
    assert.deepEqual(none.json.records, []);
    assert.equal((await control(server.origin, 'received?since=-1')).status, 400);
  });
});
