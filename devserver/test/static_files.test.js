'use strict';
// Static files under /static/ and /music/ from the generated folder, and the
// client's crash and network report upload.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const { after, before, beforeEach, describe, test } = require('node:test');

const { control, http, login, start_app } = require('../test_support/helpers');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

async function bytes_of(path) {
  const response = await fetch(server.origin + path);
  return { status: response.status, type: response.headers.get('content-type'), body: Buffer.from(await response.arrayBuffer()) };
}

// Everything the server wrote on one raw connection, for answers cut short.
function raw_get(path) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1', () => {
      socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
    });
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('close', () => resolve(Buffer.concat(chunks)));
    socket.on('error', reject);
  });
}

describe('placeholder files', () => {
  const table = [
    ['/static/placeholder/info.json', 'application/json; charset=utf-8', (b) => JSON.parse(b.toString()).name === 'placeholder'],
    ['/static/placeholder/checker.png', 'image/png', (b) => b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))],
    ['/static/placeholder/tag.webp', 'image/webp', (b) => b.toString('latin1', 0, 4) === 'RIFF' && b.toString('latin1', 8, 12) === 'WEBP'],
    ['/static/placeholder/pixel.gif', 'image/gif', (b) => b.toString('latin1', 0, 6) === 'GIF89a'],
    ['/music/placeholder/tone.wav', 'audio/wav', (b) => b.toString('latin1', 0, 4) === 'RIFF' && b.toString('latin1', 8, 12) === 'WAVE'],
  ];
  for (const [path, type, check] of table) {
    test(`${path} with and without a version`, async () => {
      const plain = await bytes_of(path);
      assert.equal(plain.status, 200);
      assert.equal(plain.type, type);
      assert.ok(check(plain.body), 'the file begins as its type says');
      const versioned = await bytes_of(`${path}?v=17`);
      assert.equal(versioned.status, 200);
      assert.ok(versioned.body.equals(plain.body), 'the query plays no part in the lookup');
    });
  }

  test('the PNG is a whole image: its chunks check out', async () => {
    const { body } = await bytes_of('/static/placeholder/checker.png');
    let at = 8;
    const seen = [];
    while (at < body.length) {
      const length = body.readUInt32BE(at);
      seen.push(body.toString('latin1', at + 4, at + 8));
      at += 12 + length;
    }
    assert.equal(at, body.length);
    assert.deepEqual(seen, ['IHDR', 'IDAT', 'IEND']);
    assert.equal(body.readUInt32BE(16), 16, 'width');
  });

  test('missing files and paths that leave the folder are 404', async () => {
    for (const path of ['/static/nothing.png', '/static/placeholder', '/static/../package.json', '/static/%2e%2e/%2e%2e/etc/passwd',
      '/music/..%2f..%2fpackage.json', '/static/%zz', '/staticx/a.png']) {
      const answer = await bytes_of(path);
      assert.equal(answer.status, 404, path);
    }
  });

  test('faults apply to static files', async () => {
    await control(server.origin, 'fault', { path: '/static/*', kind: 'status', status: 503, count: 1 });
    assert.equal((await bytes_of('/static/placeholder/info.json?v=1')).status, 503);
    assert.equal((await bytes_of('/static/placeholder/info.json?v=1')).status, 200);

    await control(server.origin, 'fault', { path: '/music/placeholder/tone.wav', kind: 'delay', ms: 150, count: 1 });
    const started = Date.now();
    assert.equal((await bytes_of('/music/placeholder/tone.wav')).status, 200);
    assert.ok(Date.now() - started >= 140, 'delayed');

    await control(server.origin, 'fault', { path: '/static/placeholder/checker.png', kind: 'truncate', bytes: 10, count: 1 });
    const raw = await raw_get('/static/placeholder/checker.png');
    const split = raw.indexOf('\r\n\r\n');
    const head = raw.toString('latin1', 0, split);
    const full = (await bytes_of('/static/placeholder/checker.png')).body.length;
    assert.match(head, new RegExp(`content-length: ${full}`, 'i'));
    assert.equal(raw.length - split - 4, 10, 'only the first bytes arrive');
  });

  test('static requests are recorded with their query', async () => {
    await bytes_of('/static/placeholder/pixel.gif?v=3');
    const records = (await http(server.origin, '/__test/received?kind=http&path=/static/placeholder/pixel.gif')).json.records;
    assert.equal(records.length, 1);
    assert.deepEqual(records[0].query, { v: '3' });
  });

  test('tests can place a file of their own', async () => {
    const placed = await control(server.origin, 'static_file', { path: '/static/client/version.json', text: '{"build": 9}' });
    assert.equal(placed.status, 200);
    const answer = await bytes_of('/static/client/version.json?v=2');
    assert.equal(answer.type, 'application/json; charset=utf-8');
    assert.deepEqual(JSON.parse(answer.body.toString()), { build: 9 });
    const png = await control(server.origin, 'static_file', { path: 'music/x/a.png', base64: Buffer.from('PNGDATA').toString('base64') });
    assert.equal(png.status, 200);
    assert.equal((await bytes_of('/music/x/a.png')).body.toString(), 'PNGDATA');
    for (const bad of [{ path: '/static/../x.json', text: 'x' }, { path: '/elsewhere/x.json', text: 'x' }, { path: '/static/x.json' }]) {
      assert.equal((await control(server.origin, 'static_file', bad)).status, 400, JSON.stringify(bad));
    }
  });

  test('the folder goes when the server stops', async () => {
    const own = await start_app();
    const dir = own.ctx.static_files.dir;
    assert.ok(fs.existsSync(dir));
    await own.close();
    assert.ok(!fs.existsSync(dir));
  });
});

describe('crash and network reports', () => {
  test('a report is recorded whole and answered ok', async () => {
    const jar = await login(server.origin);
    const report = { log: '12:00:00 start build 1\n12:00:01 boom', build: 1, os: 'Linux', model: 'Test Box' };
    const answer = await http(server.origin, '/api/client/crash', { method: 'POST', jar, json: report });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json, { ok: true });
    const crash = (await http(server.origin, '/__test/received?kind=crash')).json.records;
    assert.equal(crash.length, 1);
    assert.equal(crash[0].username, 'tester');
    assert.deepEqual(crash[0].report, report);
    const seen = (await http(server.origin, '/__test/received?kind=http&path=/api/client/crash')).json.records;
    assert.deepEqual(seen[0].body, report);
  });

  test('a network report without a login is taken too; a body that is no object is refused', async () => {
    const net_report = { kind: 'net', log: 'a\nb', build: 1, os: 'Linux', model: 'x' };
    assert.equal((await http(server.origin, '/api/client/crash', { method: 'POST', json: net_report })).status, 200);
    const crash = (await http(server.origin, '/__test/received?kind=crash')).json.records;
    assert.equal(crash[0].username, null);
    assert.equal(crash[0].report.kind, 'net');
    for (const bad of ['[1, 2]', '"text"', '{not json']) {
      assert.equal((await http(server.origin, '/api/client/crash', { method: 'POST', json: bad })).status, 400, bad);
    }
    assert.equal((await http(server.origin, '/__test/received?kind=crash')).json.records.length, 1);
  });
});
