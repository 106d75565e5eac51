'use strict';
// Monster pictures: one still picture per sprite id, drawn from code (no picture is kept in the
// repository), facing right, on a transparent ground, with a dark outline so each creature reads
// at a glance. The client deforms them with its rig, so every body type it knows has one: quad
// (wolves), biped (goblins, the ogre boss), crawler (spider), slither (snake), blob (slimes),
// ghost, fly (bat) and float (wisp).
//
// Served under /images/monsters/Transparent/1x%20Size/<sprite>.png, bosses under
// .../3x%20Size/<sprite>.png. The same code gives the same bytes on every run. Set-up draws them
// all into "generated/monsters-<digest>/" (lib/generated.js) and the server reads them from there;
// a server that finds no such folder draws each on its first request instead and keeps it. A
// file a test placed in the static folder wins.
//
//   node lib/monster_art.js [folder]   draws (or finds) them and prints the folder

const fs = require('node:fs');
const path = require('node:path');

const { digest_of, ensure_folder, find_folder } = require('./generated');
const { Answer } = require('./http');
const { encode_png } = require('./world_art/png');
const { Picture, mix, rgb, shade } = require('./world_art/raster');

const URL_BASE = '/images/monsters/Transparent';
const FOLDERS = { '1x%20Size': 1, '1x Size': 1, '3x%20Size': 3, '3x Size': 3 };
const OUTLINE = [22, 16, 20, 255];

// A shaded ellipse: lit from the top left, darker toward the bottom right.
function blob(p, cx, cy, rx, ry, colour, { light = 1.18, dark = 0.68 } = {}) {
  p.ellipse(cx, cy, rx, ry, (x, y, nx, ny) => {
    const k = 1 - 0.5 * (nx * 0.6 + ny * 0.8);
    const t = Math.max(0, Math.min(1, (k - 0.5) / 1.0));
    return shade(colour, dark + (light - dark) * t);
  });
}

function limb(p, x0, y0, x1, y1, w, colour) {
  const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0), 1) * 2;
  for (let i = 0; i <= n; i++) {
    const x = x0 + ((x1 - x0) * i) / n;
    const y = y0 + ((y1 - y0) * i) / n;
    p.ellipse(x, y, w / 2, w / 2, colour);
  }
}

function eye(p, x, y, s, colour = [250, 236, 120, 255]) {
  p.rect(Math.round(x), Math.round(y), Math.max(1, Math.round(s)), Math.max(1, Math.round(s)), colour);
}

// Each maker draws at a scale s (1, or 3 for bosses) into a picture it makes.
const MAKERS = {
  // A grey wolf, side on, four legs, bushy tail.
  wolf: (s, fur = [128, 128, 136], belly = [188, 184, 176]) => {
    const p = new Picture(64 * s, 44 * s);
    const S = (v) => v * s;
    // far legs, darker
    limb(p, S(21), S(28), S(19), S(39), S(3.4), shade(fur, 0.62));
    limb(p, S(40), S(28), S(42), S(39), S(3.4), shade(fur, 0.62));
    // tail
    limb(p, S(15), S(21), S(6), S(15), S(4.5), shade(fur, 0.9));
    p.ellipse(S(6), S(14), S(3), S(2.5), shade(fur, 1.1));
    blob(p, S(30), S(24), S(16), S(8.5), fur);
    p.ellipse(S(31), S(28), S(10), S(3), belly);
    // near legs
    limb(p, S(25), S(28), S(24), S(40), S(3.8), shade(fur, 0.86));
    limb(p, S(37), S(28), S(37), S(40), S(3.8), shade(fur, 0.86));
    for (const x of [19, 24, 37, 42]) p.rect(S(x - 2), S(39), S(4), S(2), shade(fur, 0.5));
    // head, snout, ear
    blob(p, S(47), S(18), S(7.5), S(6.5), fur);
    p.polygon([[S(51), S(16)], [S(59), S(19)], [S(58), S(22)], [S(50), S(23)]], shade(fur, 1.05));
    p.rect(S(57), S(18), S(2), S(2), OUTLINE);
    p.polygon([[S(43), S(13)], [S(45), S(6)], [S(48), S(12)]], shade(fur, 0.8));
    eye(p, S(50), S(16), S(1.6));
    p.rect(S(51), S(23), S(6), S(1), [236, 230, 220, 255]); // teeth
    p.outline(OUTLINE);
    return p;
  },
  // A small goblin with big ears and a crude blade.
  goblin: (s, skin = [112, 168, 72], cloth = [120, 78, 44]) => {
    const p = new Picture(48 * s, 56 * s);
    const S = (v) => v * s;
    limb(p, S(21), S(40), S(20), S(52), S(4), shade(cloth, 0.8)); // legs
    limb(p, S(27), S(40), S(28), S(52), S(4), shade(cloth, 0.7));
    p.rect(S(17), S(51), S(6), S(3), shade(cloth, 0.45));
    p.rect(S(26), S(51), S(6), S(3), shade(cloth, 0.45));
    limb(p, S(17), S(25), S(14), S(36), S(3.4), shade(skin, 0.8)); // far arm
    blob(p, S(24), S(32), S(8), S(10), cloth);
    p.rect(S(16), S(38), S(16), S(2), shade(cloth, 0.5)); // belt
    limb(p, S(31), S(25), S(34), S(36), S(3.4), skin); // near arm
    limb(p, S(34), S(36), S(42), S(27), S(2), [200, 204, 212, 255]); // the blade
    p.rect(S(32), S(35), S(4), S(3), [90, 60, 30, 255]);
    blob(p, S(26), S(16), S(8), S(7.5), skin);
    p.polygon([[S(19), S(14)], [S(10), S(9)], [S(19), S(18)]], shade(skin, 0.9)); // ears
    p.polygon([[S(32), S(13)], [S(41), S(8)], [S(33), S(18)]], shade(skin, 1.05));
    eye(p, S(29), S(14), S(2), [255, 220, 60, 255]);
    p.rect(S(28), S(20), S(5), S(1), OUTLINE);
    p.outline(OUTLINE);
    return p;
  },
  // A spider: round body, eight bent legs.
  spider: (s, body = [70, 52, 78]) => {
    const p = new Picture(64 * s, 40 * s);
    const S = (v) => v * s;
    const legs = [[-1, 14], [-1, 6], [1, 6], [1, 14]];
    for (const [side, dx] of legs) {
      for (const far of [true, false]) {
        const x0 = 32 + side * 4;
        const kx = x0 + side * (dx + (far ? 2 : 0));
        const fx = x0 + side * (dx + 8 + (far ? 3 : 0));
        const c = far ? shade(body, 0.6) : shade(body, 0.85);
        limb(p, S(x0), S(23), S(kx), S(12 + (far ? 1 : 0)), S(2.4), c);
        limb(p, S(kx), S(12 + (far ? 1 : 0)), S(fx), S(36), S(2.2), c);
      }
    }
    blob(p, S(27), S(23), S(12), S(9), body);
    p.ellipse(S(24), S(21), S(4), S(3), [190, 60, 60, 255]); // the mark on its back
    blob(p, S(41), S(25), S(6.5), S(5.5), shade(body, 1.1));
    for (const [x, y] of [[43, 22], [46, 23], [44, 25]]) eye(p, S(x), S(y), S(1.4), [255, 80, 60, 255]);
    p.outline(OUTLINE);
    return p;
  },
  // A snake raised to strike, coils on the ground.
  snake: (s, scales = [96, 150, 60], belly = [220, 206, 120]) => {
    const p = new Picture(72 * s, 36 * s);
    const S = (v) => v * s;
    const path = [];
    for (let i = 0; i <= 40; i++) {
      const t = i / 40;
      const x = 6 + t * 52;
      const y = 29 - Math.sin(t * Math.PI * 2.2) * 3 - Math.max(0, t - 0.7) * 45;
      path.push([x, y, 2.2 + 3.2 * Math.sin(Math.min(1, t * 1.3) * Math.PI * 0.5)]);
    }
    for (const [x, y, w] of path) p.ellipse(S(x), S(y), S(w), S(w), shade(scales, 0.9));
    for (const [x, y, w] of path) p.ellipse(S(x), S(y + w * 0.5), S(w * 0.6), S(w * 0.4), belly);
    for (let i = 2; i < path.length; i += 4) {
      const [x, y] = path[i];
      p.rect(S(x), S(y - 1), S(2), S(1), shade(scales, 0.55));
    }
    blob(p, S(62), S(9), S(6.5), S(4.5), scales);
    eye(p, S(63), S(7), S(1.6), [255, 230, 40, 255]);
    p.line(S(68), S(10), S(71), S(11), [220, 40, 60, 255]); // the tongue
    p.outline(OUTLINE);
    return p;
  },
  // A slime: a glossy dome with eyes.
  slime: (s, goo = [90, 200, 110]) => {
    const p = new Picture(48 * s, 40 * s);
    const S = (v) => v * s;
    p.ellipse(S(24), S(34), S(20), S(5), shade(goo, 0.7));
    p.ellipse(S(24), S(24), S(19), S(14), (x, y, nx, ny) => (ny > 0.55 ? null : shade(goo, 1.1 - 0.35 * (nx * 0.4 + ny))));
    p.rect(S(5), S(30), S(38), S(5), shade(goo, 0.72));
    p.ellipse(S(16), S(17), S(4), S(2.5), mix(goo, [255, 255, 255, 255], 0.7)); // the shine
    p.rect(S(26), S(21), S(3), S(4), OUTLINE);
    p.rect(S(33), S(21), S(3), S(4), OUTLINE);
    p.rect(S(26), S(21), S(1), S(1), [255, 255, 255, 255]);
    p.rect(S(33), S(21), S(1), S(1), [255, 255, 255, 255]);
    p.outline(OUTLINE);
    return p;
  },
  // A ghost: a pale sheet with a ragged hem and reaching arms.
  ghost: (s, sheet = [206, 220, 236]) => {
    const p = new Picture(48 * s, 60 * s);
    const S = (v) => v * s;
    const outline = [[S(12), S(52)]];
    for (let i = 0; i <= 6; i++) outline.push([S(12 + i * 4), S(i % 2 ? 48 : 56)]);
    outline.push([S(36), S(52)], [S(37), S(22)], [S(24), S(6)], [S(11), S(22)]);
    p.polygon(outline, (x, y) => shade(sheet, 1.05 - 0.3 * (y / (60 * s))));
    p.ellipse(S(24), S(20), S(13), S(13), (x, y, nx, ny) => shade(sheet, 1.1 - 0.2 * ny));
    limb(p, S(14), S(28), S(5), S(33), S(4), shade(sheet, 0.85)); // arms
    limb(p, S(34), S(28), S(43), S(32), S(4), sheet);
    p.ellipse(S(20), S(19), S(2.5), S(3.5), [30, 34, 60, 255]);
    p.ellipse(S(29), S(19), S(2.5), S(3.5), [30, 34, 60, 255]);
    p.ellipse(S(25), S(28), S(3), S(2.5), [30, 34, 60, 255]);
    p.outline([40, 52, 84, 255]);
    return p;
  },
  // A bat, wings spread.
  bat: (s, hide = [84, 62, 92]) => {
    const p = new Picture(64 * s, 40 * s);
    const S = (v) => v * s;
    const wing = (side) => {
      const x = (v) => S(32 + side * v);
      p.polygon([[x(4), S(16)], [x(16), S(6)], [x(28), S(10)], [x(30), S(24)], [x(24), S(20)], [x(19), S(26)],
        [x(13), S(21)], [x(7), S(26)]], shade(hide, side > 0 ? 1.0 : 0.82));
      p.line(x(5), S(17), x(16), S(7), shade(hide, 0.55));
      p.line(x(16), S(7), x(19), S(25), shade(hide, 0.6));
      p.line(x(16), S(7), x(27), S(11), shade(hide, 0.6));
    };
    wing(-1);
    wing(1);
    blob(p, S(32), S(22), S(6), S(8), shade(hide, 1.1));
    p.polygon([[S(28), S(15)], [S(29), S(9)], [S(31), S(14)]], hide);
    p.polygon([[S(33), S(14)], [S(35), S(9)], [S(36), S(15)]], hide);
    eye(p, S(30), S(17), S(1.5), [255, 90, 70, 255]);
    eye(p, S(34), S(17), S(1.5), [255, 90, 70, 255]);
    limb(p, S(30), S(29), S(29), S(33), S(1.6), shade(hide, 0.6));
    limb(p, S(34), S(29), S(35), S(33), S(1.6), shade(hide, 0.6));
    p.outline(OUTLINE);
    return p;
  },
  // A wisp: a glowing orb trailing tendrils.
  wisp: (s, glow = [120, 210, 255]) => {
    const p = new Picture(40 * s, 44 * s);
    const S = (v) => v * s;
    for (const dx of [-6, 0, 6]) {
      for (let i = 0; i < 14; i++) p.ellipse(S(20 + dx + Math.sin(i * 0.6 + dx) * 2), S(24 + i), S(2.2 - i * 0.1), S(1.5), shade(glow, 0.8));
    }
    p.ellipse(S(20), S(18), S(13), S(13), (x, y, nx, ny) => [...glow.slice(0, 3), Math.round(90 * (1 - nx * nx - ny * ny) + 30)]);
    blob(p, S(20), S(18), S(8), S(8), glow, { light: 1.5, dark: 0.9 });
    p.ellipse(S(17), S(15), S(2.5), S(2), [255, 255, 255, 255]);
    p.outline([24, 60, 96, 255], { threshold: 200 });
    return p;
  },
  // The ogre chieftain: a hulking biped with a club and a horned helm.
  ogre: (s, skin = [150, 120, 90], hide = [110, 70, 50]) => {
    const p = new Picture(64 * s, 72 * s);
    const S = (v) => v * s;
    limb(p, S(25), S(50), S(22), S(67), S(7), shade(skin, 0.65)); // legs
    limb(p, S(36), S(50), S(38), S(67), S(7), shade(skin, 0.8));
    p.rect(S(16), S(66), S(11), S(4), shade(hide, 0.5));
    p.rect(S(34), S(66), S(11), S(4), shade(hide, 0.5));
    limb(p, S(18), S(30), S(12), S(48), S(6), shade(skin, 0.7)); // far arm
    blob(p, S(30), S(40), S(15), S(15), skin);
    p.ellipse(S(31), S(46), S(13), S(6), hide); // loincloth and belt
    p.rect(S(17), S(43), S(28), S(3), [70, 50, 34, 255]);
    p.rect(S(29), S(42), S(4), S(5), [210, 180, 80, 255]);
    limb(p, S(42), S(30), S(48), S(46), S(6.5), skin); // near arm with the club
    limb(p, S(48), S(48), S(58), S(20), S(6), [120, 84, 50, 255]);
    p.ellipse(S(58), S(19), S(5), S(5), [108, 76, 46, 255]);
    for (const [x, y] of [[55, 15], [61, 17], [59, 23]]) p.rect(S(x), S(y), S(2), S(2), [200, 200, 200, 255]);
    blob(p, S(31), S(20), S(10), S(9), skin);
    p.ellipse(S(31), S(15), S(11), S(5), [120, 124, 132, 255]); // helm
    p.polygon([[S(21), S(14)], [S(14), S(3)], [S(24), S(11)]], [236, 226, 200, 255]); // horns
    p.polygon([[S(41), S(14)], [S(48), S(3)], [S(38), S(11)]], [236, 226, 200, 255]);
    eye(p, S(33), S(19), S(2.4), [255, 70, 40, 255]);
    eye(p, S(37), S(19), S(2.4), [255, 70, 40, 255]);
    p.rect(S(31), S(25), S(8), S(2), OUTLINE);
    p.rect(S(32), S(24), S(2), S(2), [240, 236, 220, 255]);
    p.rect(S(36), S(24), S(2), S(2), [240, 236, 220, 255]);
    p.outline(OUTLINE);
    return p;
  },
};

// Sprite id → what draws it. Bosses are drawn at three times the size.
const MONSTERS = {
  '001_1': { make: (s) => MAKERS.wolf(s) },
  '001_2': { make: (s) => MAKERS.wolf(s, [92, 72, 60], [150, 128, 108]) },
  '002_1': { make: (s) => MAKERS.goblin(s) },
  '002_2': { make: (s) => MAKERS.goblin(s, [160, 120, 80], [70, 70, 120]) },
  '003_1': { make: (s) => MAKERS.spider(s) },
  '004_1': { make: (s) => MAKERS.snake(s) },
  '005_1': { make: (s) => MAKERS.slime(s) },
  '005_2': { make: (s) => MAKERS.slime(s, [90, 140, 230]) },
  '006_1': { make: (s) => MAKERS.ghost(s) },
  '007_1': { make: (s) => MAKERS.bat(s) },
  '008_1': { make: (s) => MAKERS.wisp(s) },
  '090_1': { make: (s) => MAKERS.ogre(s), boss: true },
  // The world bosses' portraits on the world map.
  '010_1': { make: (s) => MAKERS.snake(s, [40, 110, 150], [150, 210, 220]) },
  '015_1': { make: (s) => MAKERS.ghost(s, [170, 214, 255]) },
  '017_1': { make: (s) => MAKERS.slime(s, [230, 90, 40]) },
  '018_1': { make: (s) => MAKERS.bat(s, [110, 130, 60]) },
  '022_1': { make: (s) => MAKERS.ogre(s, [96, 130, 70], [70, 52, 34]) },
  '025_2': { make: (s) => MAKERS.ghost(s, [90, 70, 120]) },
  '031_1': { make: (s) => MAKERS.goblin(s, [206, 170, 110], [150, 110, 60]) },
};

const made = new Map();

// The digest of the code that draws the pictures.
const stamp = () =>
  digest_of([__filename, path.join(__dirname, 'world_art', 'png.js'), path.join(__dirname, 'world_art', 'raster.js')]);

// A picture's file in the generated folder: "<scale>x/<sprite>.png".
const rel_of = (sprite, scale) => `${scale}x/${sprite}.png`;
const draw = (sprite, scale) => {
  const p = MONSTERS[sprite].make(scale);
  return encode_png(p.w, p.h, p.data);
};

// Draws every picture at both scales into the generated folder (or `root`) unless it is there,
// and gives the folder.
function ensure_monsters(root) {
  return ensure_folder(root, 'monsters', stamp(), () => {
    const files = {};
    for (const sprite of Object.keys(MONSTERS)) for (const scale of [1, 3]) files[rel_of(sprite, scale)] = draw(sprite, scale);
    return { files };
  });
}

// The folder the pictures are read from: found once, when the first is asked.
let drawn_dir;
const monsters_dir = () => {
  if (drawn_dir === undefined) drawn_dir = find_folder(undefined, 'monsters', stamp());
  return drawn_dir;
};

// The PNG bytes of a sprite at a folder's scale (1 or 3): read from the generated folder, or
// drawn when it is not there, and kept; null for an unknown id.
function monster_png(sprite, scale) {
  const entry = Object.prototype.hasOwnProperty.call(MONSTERS, sprite) ? MONSTERS[sprite] : null;
  if (!entry || (scale !== 1 && scale !== 3)) return null;
  const key = rel_of(sprite, scale);
  if (!made.has(key)) {
    let bytes = null;
    const dir = monsters_dir();
    if (dir) {
      try {
        bytes = fs.readFileSync(path.join(dir, ...key.split('/')));
      } catch {
        bytes = null; // a file gone from the folder is drawn afresh
      }
    }
    made.set(key, bytes || draw(sprite, scale));
  }
  return made.get(key);
}

// The picture's path for a sprite, as the client asks for it.
const monster_path = (sprite, boss = false) => `${URL_BASE}/${boss ? '3x%20Size' : '1x%20Size'}/${encodeURIComponent(sprite)}.png`;

function install(router, ctx) {
  router.get(`${URL_BASE}/*`, (req) => {
    const rest = req.path.slice(URL_BASE.length + 1);
    const slash = rest.indexOf('/');
    const folder = slash > 0 ? rest.slice(0, slash) : '';
    let file = null;
    try {
      file = decodeURIComponent(rest.slice(slash + 1));
    } catch {
      file = null;
    }
    const placed = ctx.static_files.file_of(req.path);
    let bytes = null;
    if (file && file.endsWith('.png') && !(placed && fs.existsSync(placed)) && FOLDERS[folder]) {
      bytes = monster_png(file.slice(0, -4), FOLDERS[folder]);
    }
    if (!bytes) return ctx.static_files.answer(req.path);
    return new Answer(200, { 'content-type': 'image/png', 'cache-control': 'no-cache' }, bytes);
  });
}

module.exports = { MONSTERS, URL_BASE, ensure_monsters, install, monster_path, monster_png, rgb, stamp };

if (require.main === module) {
  process.stdout.write(`${ensure_monsters(process.argv[2] ? path.resolve(process.argv[2]) : undefined)}\n`);
}
