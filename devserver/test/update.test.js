'use strict';
// The self-update manifest and pack, the offer tests set, and the faults that
// the client's update path must survive.

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { after, before, beforeEach, test } = require('node:test');

const { control, http, start_app } = require('../test_support/helpers');
const { packaged_build } = require('../lib/update');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());
beforeEach(() => control(server.origin, 'reset', {}));

async function bytes_of(path) {
  const response = await fetch(server.origin + path);
  return { status: response.status, body: Buffer.from(await response.arrayBuffer()) };
}

// The stored entries of a zip made by the server: name -> text.
function entries_of(zip) {
  const out = {};
  let at = 0;
  while (zip.readUInt32LE(at) === 0x04034b50) {
    const size = zip.readUInt32LE(at + 18);
    const name_len = zip.readUInt16LE(at + 26);
    const name = zip.subarray(at + 30, at + 30 + name_len).toString('utf8');
    out[name] = zip.subarray(at + 30 + name_len, at + 30 + name_len + size).toString('utf8');
    at += 30 + name_len + size;
  }
  return out;
}

test('by default the manifest names the packaged build and a pack of the data folder', async () => {
  const manifest = (await http(server.origin, '/static/client/version.json')).json;
  assert.equal(manifest.build, packaged_build());
  assert.ok(manifest.build > 0);
  const pack = await bytes_of(manifest.pck);
  assert.equal(pack.status, 200);
  assert.equal(pack.body.length, manifest.size);
  assert.equal(crypto.createHash('sha256').update(pack.body).digest('hex'), manifest.sha256);
  assert.deepEqual(JSON.parse(entries_of(pack.body)['data/build.json']), { build: manifest.build });
});

test('a newer offer carries changed files and its own digest; reset puts the default back', async () => {
  const offer = (await control(server.origin, 'update', {
    build: 9, files: { 'data/icons.json': '{"changed":true}' }, manifest: { notes: 'New icons.' },
  })).json;
  assert.equal(offer.manifest.build, 9);
  assert.equal(offer.manifest.pck, '/static/client/game-9.pck');
  const manifest = (await http(server.origin, '/static/client/version.json')).json;
  assert.deepEqual(manifest, offer.manifest);
  const pack = await bytes_of('/static/client/game-9.pck');
  const entries = entries_of(pack.body);
  assert.equal(entries['data/icons.json'], '{"changed":true}');
  assert.deepEqual(JSON.parse(entries['data/build.json']), { build: 9 });
  assert.equal(crypto.createHash('sha256').update(pack.body).digest('hex'), manifest.sha256);
  assert.equal((await bytes_of('/static/client/game-8.pck')).status, 404);

  await control(server.origin, 'reset', {});
  assert.equal((await http(server.origin, '/static/client/version.json')).json.build, packaged_build());
});

test('manifest keys can be replaced or removed, and bad offers are refused', async () => {
  const offer = (await control(server.origin, 'update', { build: 3, manifest: { sha256: '00', pck: null } })).json;
  assert.equal(offer.manifest.sha256, '00');
  assert.equal('pck' in offer.manifest, false);
  for (const body of [{ build: -1 }, { build: 'x' }, { files: { '../x': 'y' } }, { files: { 'data/a': 1 } },
    { manifest: [] }]) {
    const answer = await http(server.origin, '/__test/update', { method: 'POST', json: body });
    assert.equal(answer.status, 400, JSON.stringify(body));
  }
  assert.equal((await http(server.origin, '/__test/update')).json.manifest.build, 3, 'a refused offer changes nothing');
});

test('the pack path takes the front door faults', async () => {
  await control(server.origin, 'update', { build: 4 });
  await control(server.origin, 'fault', { path: '/static/client/game-4.pck', kind: 'status', status: 503 });
  assert.equal((await bytes_of('/static/client/game-4.pck')).status, 503);
  await control(server.origin, 'clear_faults', {});
  assert.equal((await bytes_of('/static/client/game-4.pck')).status, 200);
  assert.equal((await bytes_of('/static/placeholder/info.json')).status, 200, 'other static files still served');
});
