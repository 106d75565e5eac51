'use strict';
// The character part images: drawn the same on every run, offered for every
// part value the creator, the class looks and the packaged NPC looks use, and
// served at one and a half times the native frame size.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');

const { DIRS, PARTS, WEAPON_ATTACK, avatar_file, avatar_paths, ensure_avatars, marker, stamp } = require('../lib/avatar_art');
const { creator_payload } = require('../lib/menu');
const { decode_png } = require('../lib/world_art/png');

const SHEET_LAYERS = [['wingsbg', 'wings'], ['weaponbg', 'weapon'], ['backbg', 'back'], ['body', 'body'], ['head', 'head'],
  ['eyes', 'eyes'], ['legs', 'legs'], ['feet', 'feet'], ['torso', 'torso'], ['wings', 'wings'], ['back', 'back'],
  ['hair', 'hair'], ['hat', 'hat'], ['weapon', 'weapon']];
const png = (rel) => {
  const bytes = avatar_file(rel);
  assert.ok(bytes, rel);
  return decode_png(bytes);
};
const pixel = (img, x, y) => [...img.data.subarray((y * img.width + x) * 4, (y * img.width + x) * 4 + 4)];

describe('the character part images', () => {
  test('the same bytes on every draw, and nothing for unknown or escaping paths', () => {
    delete require.cache[require.resolve('../lib/avatar_art')];
    const again = require('../lib/avatar_art');
    for (const rel of ['anim/south/body_male.png', 'anim/attack/weapon_bow.png', 'anim/west/hair_bob.png']) {
      assert.ok(avatar_file(rel).equals(again.avatar_file(rel)), rel);
    }
    for (const rel of ['anim/south/body_nobody.png', 'anim/south/../north/body_male.png', 'anim/up/body_male.png', '']) {
      assert.equal(avatar_file(rel), null, rel);
    }
  });

  test('every look in use has all its walking layers and attack layers', () => {
    const tables = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'data', 'world_tables.json'), 'utf8'));
    const payload = creator_payload();
    const looks = [...Object.values(tables.NPC_LOOKS), ...payload.classes.map((c) => c.look)];
    for (const [key, values] of Object.entries(payload.looks)) for (const value of values) if (value) looks.push({ [key]: value });
    // In town the weapon is carried on the back.
    for (const look of [...looks]) if (look.weapon) looks.push({ back: look.weapon });
    const paths = new Set(avatar_paths());
    for (const look of looks) {
      for (const [prefix, key] of SHEET_LAYERS) {
        if (!look[key]) continue;
        for (const dir of DIRS) assert.ok(paths.has(`anim/${dir}/${prefix}_${look[key]}.png`), `${dir} ${prefix} ${look[key]}`);
        if (['weapon', 'back'].includes(key)) continue;
        assert.ok(paths.has(`anim/attack/${key}_${look[key]}.png`), `attack ${key} ${look[key]}`);
      }
      if (WEAPON_ATTACK[look.weapon]) {
        assert.ok(paths.has(`anim/attack/weapon_${look.weapon}.png`) && paths.has(`anim/attack/weaponbg_${look.weapon}.png`));
      }
    }
    for (const tool of ['hatchet', 'pickaxe', 'hoe']) assert.ok(paths.has(`anim/south/weapon_${tool}.png`), tool);
  });

  test('frame sizes: 64-pixel parts, the 5-frame hood, 96-pixel wings, the 128-pixel greatsword', () => {
    const body = png('anim/south/body_male.png');
    assert.deepEqual([body.width, body.height], [864, 96]);
    const hood = png('anim/south/hat_hood.png');
    assert.deepEqual([hood.width, hood.height], [480, 96]);
    const wings = png('anim/south/wingsbg_feathered.png');
    assert.deepEqual([wings.width, wings.height], [1296, 144]);
    const sword = png('anim/attack/weapon_greatsword.png');
    assert.deepEqual([sword.width, sword.height], [6 * 192, 4 * 192]);
    const attack = png('anim/attack/body_female.png');
    assert.deepEqual([attack.width, attack.height], [13 * 96, 16 * 96]);
  });

  test('each body frame carries the marker of its direction and frame', () => {
    DIRS.forEach((dir, r) => {
      const img = png(`anim/${dir}/body_female.png`);
      for (let k = 0; k < 9; k++) {
        // The marker is 2 native pixels, 3 served pixels, at the frame's corner
        // (lowered a pixel on the bobbing frames).
        const found = [0, 1, 2].some((y) => JSON.stringify(pixel(img, k * 96 + 1, y)) === JSON.stringify(marker(r, k)));
        assert.ok(found, `${dir} frame ${k}`);
      }
    });
    const colours = new Set();
    for (let r = 0; r < 4; r++) for (let k = 0; k < 16; k++) colours.add(marker(r, k).join());
    assert.equal(colours.size, 64);
  });

  test('heads have one dominant skin colour and eyes lie in blobs within 3 pixels', () => {
    for (const value of PARTS.head) {
      const img = png(`anim/south/head_${value}.png`);
      const counts = new Map();
      for (let y = 30; y <= 55; y++) for (let x = 20; x <= 75; x++) {
        const p = pixel(img, x, y);
        if (p[3] === 255 && p[0] + p[1] + p[2] > 300) counts.set(p.join(), (counts.get(p.join()) || 0) + 1);
      }
      const best = Math.max(...counts.values());
      assert.ok(best > 80, `${value}: ${best}`);
    }
    const eyes = png('anim/south/eyes_blue.png');
    const marked = [];
    for (let y = 0; y < 96; y++) for (let x = 0; x < 96; x++) if (pixel(eyes, x, y)[3] > 0) marked.push([x, y]);
    const xs = [...new Set(marked.map(([x]) => x))].sort((a, b) => a - b);
    const gaps = xs.slice(1).map((x, i) => x - xs[i]).filter((g) => g > 1);
    // Two eyes: iris and glint a small gap apart within each, a wide gap between.
    assert.ok(gaps.length === 3 && gaps.filter((g) => g <= 4).length === 2, JSON.stringify(xs));
    assert.equal(png('anim/north/eyes_blue.png').data.some((v, i) => i % 4 === 3 && v > 0), false);
  });

  test('set-up draws every file once into a folder named by the code\'s digest', () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'avatars-test-'));
    try {
      const dir = ensure_avatars(root);
      assert.equal(path.basename(dir), `avatars-${stamp()}`);
      const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
      assert.deepEqual(Object.keys(manifest.files).sort(), avatar_paths().sort());
      for (const rel of ['anim/south/body_male.png', 'anim/attack/weapon_greatsword.png', 'anim/west/hat_hood.png']) {
        assert.ok(fs.readFileSync(path.join(dir, ...rel.split('/'))).equals(avatar_file(rel)), rel);
      }
      // Found in place the second time: nothing is drawn again.
      const made = fs.statSync(path.join(dir, 'manifest.json')).mtimeMs;
      assert.equal(ensure_avatars(root), dir);
      assert.equal(fs.statSync(path.join(dir, 'manifest.json')).mtimeMs, made);
      assert.deepEqual(fs.readdirSync(root), [path.basename(dir)]);
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  });
});
