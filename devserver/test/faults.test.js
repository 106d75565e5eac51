'use strict';
// Injected faults on HTTP paths and the WebSocket upgrade.

const assert = require('node:assert/strict');
const net = require('node:net');
const { after, before, beforeEach, describe, test } = require('node:test');

const { WirePeer, control, http, login, sleep, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

const fault = async (wanted) => {
  const answer = await control(server.origin, 'fault', wanted);
  assert.equal(answer.status, 200, answer.text);
  return answer.json.fault;
};

// One raw HTTP/1.1 exchange; gives everything the server wrote before closing.
function raw_get(path) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1', () => {
      socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
    });
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('close', () => resolve(Buffer.concat(chunks).toString('latin1')));
    socket.on('error', reject);
  });
}

describe('status faults', () => {
  test('count limits the uses, then the route answers again', async () => {
    await fault({ path: '/healthz', kind: 'status', status: 503, count: 2 });
    assert.equal((await http(server.origin, '/healthz')).status, 503);
    assert.equal((await http(server.origin, '/healthz')).status, 503);
    assert.equal((await http(server.origin, '/healthz')).status, 200);
    assert.deepEqual((await control(server.origin, 'faults')).json.faults, []);
  });

  test('prefix, method filter, body, headers', async () => {
    await fault({ path: '/api/session/*', method: 'post', kind: 'status', status: 302, body: 'moved', headers: { Location: '/x' } });
    const jar = await login(server.origin);
    assert.equal((await http(server.origin, '/api/me', { jar })).status, 200);
    const hit = await http(server.origin, '/api/session/new', { method: 'POST', jar, json: {} });
    assert.equal(hit.status, 302);
    assert.equal(hit.text, 'moved');
    assert.equal(hit.headers.get('location'), '/x');
    // GET on the same prefix is not faulted.
    assert.equal((await http(server.origin, '/api/session/new', { jar })).status, 405);
  });

  test('a faulted request is still recorded, with the fault kind', async () => {
    await fault({ path: '*', kind: 'status', status: 500, body: { error: 'boom' } });
    const answer = await http(server.origin, '/api/me');
    assert.equal(answer.status, 500);
    assert.deepEqual(answer.json, { error: 'boom' });
    // "*" does not reach the control API itself.
    const records = (await control(server.origin, 'received?path=/api/me')).json.records;
    assert.equal(records[0].fault, 'status');
  });

  test('the first matching fault wins', async () => {
    await fault({ path: '/healthz', kind: 'status', status: 501, count: 1 });
    await fault({ path: '*', kind: 'status', status: 502, count: 1 });
    assert.equal((await http(server.origin, '/healthz')).status, 501);
    assert.equal((await http(server.origin, '/healthz')).status, 502);
    assert.equal((await http(server.origin, '/healthz')).status, 200);
  });
});

test('delay holds the answer back', async () => {
  await fault({ path: '/healthz', kind: 'delay', ms: 300, count: 1 });
  const started = Date.now();
  assert.equal((await http(server.origin, '/healthz')).text, 'ok');
  assert.ok(Date.now() - started >= 290);
});

test('hang answers nothing until the faults are cleared, then cuts the connection', async () => {
  await fault({ path: '/api/me', kind: 'hang' });
  let settled = false;
  const pending = http(server.origin, '/api/me').then(
    () => { settled = 'answered'; },
    () => { settled = 'cut'; });
  await sleep(300);
  assert.equal(settled, false);
  await control(server.origin, 'clear_faults', {});
  await pending;
  assert.equal(settled, 'cut');
  assert.equal((await http(server.origin, '/api/me')).status, 401);
});

test('truncate promises the full length and sends less', async () => {
  await fault({ path: '/login', kind: 'truncate', count: 2 });
  const raw = await raw_get('/login');
  const [head, body] = raw.split('\r\n\r\n');
  const length = Number(/content-length: (\d+)/i.exec(head)[1]);
  assert.ok(length > 100);
  assert.equal(body.length, Math.floor(length / 2));
  await assert.rejects(http(server.origin, '/login'));
});

test('bad fault descriptions are refused', async () => {
  const bad = [
    {},
    { path: '/x', kind: 'explode' },
    { path: 'x', kind: 'hang' },
    { path: '/x', kind: 'delay' },
    { path: '/x', kind: 'delay', ms: -1 },
    { path: '/x', kind: 'status' },
    { path: '/x', kind: 'status', status: 99 },
    { path: '/x', kind: 'status', status: 200, headers: { 'X-A': 'a\r\nb' } },
    { path: '/x', kind: 'hang', count: 0 },
    { path: '/x', kind: 'hang', count: 1.5 },
  ];
  for (const wanted of bad) {
    assert.equal((await control(server.origin, 'fault', wanted)).status, 400, JSON.stringify(wanted));
  }
  assert.deepEqual((await control(server.origin, 'faults')).json.faults, []);
});

describe('faults on the WebSocket upgrade', () => {
  test('status refuses the handshake', async () => {
    const jar = await login(server.origin);
    await fault({ path: '/socket.io/*', kind: 'status', status: 503, count: 1 });
    await assert.rejects(WirePeer.open(server.origin, { cookie: jar.header() }), (err) => err.status === 503);
    const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
    peer.close();
    const upgrades = (await control(server.origin, 'received?kind=upgrade')).json.records;
    assert.deepEqual(upgrades.map((r) => r.fault), ['status', undefined]);
  });

  test('delay slows the handshake', async () => {
    const jar = await login(server.origin);
    await fault({ path: '/socket.io/', kind: 'delay', ms: 300, count: 1 });
    const started = Date.now();
    const peer = await WirePeer.open(server.origin, { cookie: jar.header() });
    assert.ok(Date.now() - started >= 290);
    peer.close();
  });
});
