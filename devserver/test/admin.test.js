'use strict';
// The administrators' gate: every admin route refuses a player without admin
// mode with 403 and `error` (and a visitor with 401), whoever built the route;
// path parameters arrive decoded; unknown paths and methods are told apart
// only to administrators.

const assert = require('node:assert/strict');
const { after, before, beforeEach, test } = require('node:test');

const { control, http, login, start_app } = require('../test_support/helpers');
const { json } = require('../lib/http');

let server;
before(async () => {
  server = await start_app();
  server.ctx.admin.get('/api/admin/__probe/:username/:id', (req, account, params) => json(200, { ok: true, by: account.username, params }));
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const call = (route, jar) => http(server.origin, route.path, {
  method: route.method,
  jar,
  ...(route.method === 'GET' || route.method === 'DELETE' ? {} : { json: {} }),
});

test('every admin route answers 403 with error to a player, 401 to a visitor', async () => {
  const routes = server.ctx.admin.list();
  assert.ok(routes.length > 0);
  const tester = await login(server.origin, 'tester');
  for (const route of routes) {
    const r = await call(route, tester);
    assert.equal(r.status, 403, `${route.method} ${route.path}`);
    assert.equal(typeof r.json.error, 'string', `${route.method} ${route.path}`);
    assert.equal((await call(route, undefined)).status, 401, `${route.method} ${route.path}`);
  }
  const refused = (await control(server.origin, 'received?kind=admin_refused')).json.records;
  assert.ok(refused.some((r) => r.path === '/api/admin/__probe/x/1' && r.username === 'tester' && r.status === 403));
  assert.equal((await http(server.origin, '/api/admin/no-such-thing', { jar: tester })).status, 403, 'unknown paths tell players nothing');
});

test('an administrator who switched admin mode off is refused like a player', async () => {
  const jar = await login(server.origin, 'admin', 'admin-pass');
  const probe = '/api/admin/__probe/a%2Fb%20c/7';
  assert.equal((await http(server.origin, probe, { jar })).status, 200);
  const off = await http(server.origin, '/api/account/admin-mode', { method: 'POST', jar, json: { on: false } });
  assert.equal(off.status, 200);
  const r = await http(server.origin, probe, { jar });
  assert.deepEqual([r.status, typeof r.json.error], [403, 'string']);
  for (const route of server.ctx.admin.list()) assert.equal((await call(route, jar)).status, 403, `${route.method} ${route.path}`);
});

test('parameters arrive decoded; unknown paths, other methods and bad segments', async () => {
  const jar = await login(server.origin, 'admin', 'admin-pass');
  const ok = await http(server.origin, '/api/admin/__probe/a%2Fb%20c/7', { jar });
  assert.deepEqual(ok.json, { ok: true, by: 'admin', params: { username: 'a/b c', id: '7' } });
  assert.equal((await http(server.origin, '/api/admin/__probe/x/7', { method: 'POST', jar, json: {} })).status, 405);
  assert.equal((await http(server.origin, '/api/admin/__nothing', { jar })).status, 404);
  assert.equal((await http(server.origin, '/api/admin/__probe/%E0%A4%A/7', { jar })).status, 400);
});
