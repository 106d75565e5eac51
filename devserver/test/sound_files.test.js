'use strict';
// The recorded sound the server hands the client: the voice manifest, the broken
// files for failure paths and, when the build has composed them, the music and lines.

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');

const { start_app } = require('../test_support/helpers');
const { sound_dir } = require('../lib/sound_files');

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());

async function get(path) {
  const response = await fetch(server.origin + path);
  return { status: response.status, type: response.headers.get('content-type'), body: Buffer.from(await response.arrayBuffer()) };
}

describe('voice manifest and broken files', () => {
  test('the manifest lists every speaker with its folder and line versions', async () => {
    const r = await get('/static/voice/manifest.json');
    assert.equal(r.status, 200);
    const m = JSON.parse(r.body.toString());
    assert.deepEqual(m.Zizizoz.lines, { z_arrive: 1, z_taunt: 1 });
    assert.deepEqual(m['Old Wenna'].lines, { '12.offer': 1, '12.progress': 1 });
    assert.equal(m['Broken Bell'].dir, 'broken');
    for (const s of Object.values(m)) {
      assert.equal(typeof s.dir, 'string');
      assert.ok(s.lines && typeof s.lines === 'object');
    }
    // The unlisted line is nobody's.
    assert.ok(!Object.values(m).some((s) => 'unlisted' in s.lines));
  });

  test('the broken line and the corrupt track start like Ogg and are not', async () => {
    for (const p of ['/static/voice/broken/bad.ogg?v=1', '/music/corrupt.ogg']) {
      const r = await get(p);
      assert.equal(r.status, 200, p);
      assert.equal(r.type, 'audio/ogg');
      assert.equal(r.body.subarray(0, 4).toString('latin1'), 'OggS');
      assert.ok(!r.body.includes(Buffer.from('vorbis')), p);
    }
  });
});

describe('composed sound', { skip: sound_dir() ? false : 'the build has not composed the sound' }, () => {
  test('both tracks and a line are served with their types', async () => {
    const title = await get('/music/title_theme.ogg?v=1');
    assert.equal(title.status, 200);
    assert.equal(title.type, 'audio/ogg');
    assert.ok(title.body.includes(Buffer.from('vorbis')));
    const world = await get('/music/world_theme.mp3?v=1');
    assert.equal(world.status, 200);
    assert.equal(world.type, 'audio/mpeg');
    const line = await get('/static/voice/zizizoz/z_arrive.ogg?v=1');
    assert.equal(line.status, 200);
    const unlisted = await get('/static/voice/mara/unlisted.ogg?v=1');
    assert.equal(unlisted.status, 200);
  });
});
