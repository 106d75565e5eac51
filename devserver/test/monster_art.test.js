'use strict';
// The monster pictures: drawn the same on every run, one for every monster family of the
// client's tables and every body type its rig knows, bones that lie on the creature, bosses at
// three times the size, and served only under their folder by a sprite id in one segment.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');

const { MONSTERS, ensure_monsters, monster_path, monster_png, stamp } = require('../lib/monster_art');
const { decode_png } = require('../lib/world_art/png');
const { http, start_app } = require('../test_support/helpers');

const tables = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'data', 'world_tables.json'), 'utf8'));
const alpha = (img, x, y) => img.data[(y * img.width + x) * 4 + 3];

// The rectangle of pixels whose alpha exceeds 16, as the client finds the body.
function body_of(img) {
  let x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
  for (let y = 0; y < img.height; y++) {
    for (let x = 0; x < img.width; x++) {
      if (alpha(img, x, y) <= 16) continue;
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
  }
  return { x0, y0, x1, y1 };
}

let server;
before(async () => {
  server = await start_app();
});
after(() => server.close());

describe('the monster pictures', () => {
  test('the same bytes on every draw; nothing for unknown ids', () => {
    delete require.cache[require.resolve('../lib/monster_art')];
    const again = require('../lib/monster_art');
    for (const id of ['001_1', '007_1', '090_1']) assert.ok(monster_png(id, 1).equals(again.monster_png(id, 1)), id);
    for (const id of ['999_1', '', '../001_1', 'constructor', '__proto__']) assert.equal(monster_png(id, 1), null, id);
    assert.equal(monster_png('001_1', 2), null);
  });

  test('every family of the tables has a picture and every body type is drawn', () => {
    const bodies = new Set();
    for (const [family, spec] of Object.entries(tables.MOB_RIGS)) {
      if (family === 'default') continue;
      assert.ok(MONSTERS[`${family}_1`], `no picture for the family ${family}`);
      bodies.add(spec.body);
    }
    for (const body of ['quad', 'biped', 'crawler', 'slither', 'blob', 'ghost', 'fly']) assert.ok(bodies.has(body), body);
    for (const id of Object.keys(tables.MOB_RIGS_SPRITE)) assert.ok(MONSTERS[id], id);
  });

  test('bones lie on the creature and bodies fill most of their picture', () => {
    for (const [family, spec] of Object.entries(tables.MOB_RIGS)) {
      if (family === 'default') continue;
      const id = `${family}_1`;
      const img = decode_png(monster_png(id, 1));
      const b = body_of(img);
      assert.ok(b.x1 - b.x0 > img.width * 0.6 && b.y1 - b.y0 > img.height * 0.6, `${id} is too small in its picture`);
      for (const [kind, u, v, r] of spec.bones || []) {
        let painted = 0;
        const cx = u * img.width, cy = v * img.height, rr = r * Math.min(img.width, img.height) * 0.5;
        for (let y = Math.floor(cy - rr); y <= cy + rr; y++) {
          for (let x = Math.floor(cx - rr); x <= cx + rr; x++) if (x >= 0 && y >= 0 && x < img.width && y < img.height && alpha(img, x, y) > 128) painted++;
        }
        assert.ok(painted > 4, `${id}: the ${kind} bone at ${u}, ${v} covers nothing`);
      }
    }
  });

  test('a boss is drawn at three times the size', () => {
    const one = decode_png(monster_png('090_1', 1));
    const three = decode_png(monster_png('090_1', 3));
    assert.equal(three.width, one.width * 3);
    assert.equal(three.height, one.height * 3);
    assert.ok(body_of(three).y1 - body_of(three).y0 > 150);
  });

  test('set-up draws every picture once into a folder named by the code\'s digest', () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'monsters-test-'));
    try {
      const dir = ensure_monsters(root);
      assert.equal(path.basename(dir), `monsters-${stamp()}`);
      const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
      const expected = Object.keys(MONSTERS).flatMap((id) => [`1x/${id}.png`, `3x/${id}.png`]);
      assert.deepEqual(Object.keys(manifest.files).sort(), expected.sort());
      for (const [id, scale] of [['001_1', 1], ['090_1', 3], ['007_1', 1]]) {
        assert.ok(fs.readFileSync(path.join(dir, `${scale}x`, `${id}.png`)).equals(monster_png(id, scale)), id);
      }
      // Found in place the second time: nothing is drawn again.
      const made = fs.statSync(path.join(dir, 'manifest.json')).mtimeMs;
      assert.equal(ensure_monsters(root), dir);
      assert.equal(fs.statSync(path.join(dir, 'manifest.json')).mtimeMs, made);
      assert.deepEqual(fs.readdirSync(root), [path.basename(dir)]);
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  });

  test('served under the size folders, and only there', async () => {
    const ok = await http(server.origin, monster_path('001_1'));
    assert.equal(ok.status, 200);
    assert.equal(ok.headers.get('content-type'), 'image/png');
    assert.ok(ok.text.length > 100);
    assert.equal((await http(server.origin, monster_path('090_1', true))).status, 200);
    for (const p of ['/images/monsters/Transparent/2x%20Size/001_1.png', '/images/monsters/Transparent/1x%20Size/999_1.png',
      '/images/monsters/Transparent/1x%20Size/..%2F..%2Fapi%2Fme.png', '/images/monsters/Transparent/1x%20Size/001_1',
      '/images/monsters/Transparent/1x%20Size/%E0%A4%A.png']) {
      assert.equal((await http(server.origin, p)).status, 404, p);
    }
  });
});
