'use strict';
// Generates the character part images the client layers into its sprite sheets:
// small placeholder people, drawn at the parts' native size (64-pixel frames,
// the feet line 62 pixels down) and served enlarged one and a half times with
// nearest-neighbour sampling, as the real art is.
//
//   /static/avatars/anim/<dir>/<prefix>_<value>.png   walking strips, one per
//       direction (north, west, south, east): frame 0 standing, 1 to 8 walking
//   /static/avatars/anim/attack/<prefix>_<value>.png  attack layers: body parts
//       hold four blocks of four direction rows (spellcast, thrust, slash,
//       shoot); weapons hold their own animation only, four rows of n frames
//
// Every body frame carries a 2 by 2 marker in its top-left corner whose colour
// names its direction and frame, so a test can see where a frame landed. The
// output is the same bytes on every run. Set-up draws them all into
// "generated/avatars-<digest>/" (lib/generated.js), and the server serves them
// from there; a server that finds no such folder draws each file on its first
// request instead and keeps it for its life.
//
//   node lib/avatar_art.js [folder]   draws (or finds) them and prints the folder

const fs = require('node:fs');
const path = require('node:path');

const { digest_of, ensure_folder, find_folder } = require('./generated');
const { Answer } = require('./http');
const { encode_png } = require('./world_art/png');

const URL_BASE = '/static/avatars';
const DIRS = ['north', 'west', 'south', 'east'];
const N = 64;
const FRAMES = 9;
const ATTACK_ANIMS = { spellcast: [0, 7], thrust: [1, 8], slash: [2, 6], shoot: [3, 13] };
const ATTACK_COLS = 13;
const WEAPON_ATTACK = {
  sword: 'slash', greatsword: 'slash', axe: 'slash', mace: 'slash',
  staff: 'thrust', staff_dark: 'thrust', scepter: 'thrust', scepter_gold: 'thrust', scepter_void: 'thrust', scepter_nadrel: 'thrust',
  wand: 'spellcast', bow: 'shoot', bow_recurve: 'shoot', bow_great: 'shoot',
  hatchet: 'slash', pickaxe: 'slash', hoe: 'thrust',
};

// The part values there are art for: every value of the character creator, the
// class looks, the packaged NPC looks, the gathering tools and a few for tests:
// "hood" is a hat of 5 frames, "feathered" wings have 96-pixel native frames and
// "greatsword" attacks with 128-pixel native frames.
const WEAPONS = ['longsword', 'staff', 'wand', 'dagger', 'bow', 'sword', 'greatsword', 'axe', 'mace', 'hatchet', 'pickaxe', 'hoe', 'bow_great'];
const PARTS = {
  body: ['male', 'female'],
  head: ['male', 'female', 'elder'],
  eyes: ['brown', 'blue', 'green', 'grey'],
  legs: ['pants_brown'],
  feet: ['boots_brown'],
  torso: ['plate_iron', 'robe_blue', 'robe_white', 'leather_black', 'leather_green'],
  hair: ['short_brown', 'long_black', 'bun_blonde', 'mohawk_red', 'braid_brown', 'bob', 'bald'],
  hat: ['hood'],
  weapon: WEAPONS,
  back: [...WEAPONS, 'quiver'],
  wings: ['feathered'],
};

const SKIN = { male: [222, 170, 128], female: [236, 190, 152], elder: [214, 166, 134] };
const COLOURS = {
  brown: [96, 62, 34], blue: [52, 90, 200], green: [50, 140, 60], grey: [120, 124, 130], black: [34, 32, 36],
  blonde: [232, 200, 96], red: [190, 50, 36], white: [232, 232, 236], iron: [150, 156, 166],
};
const colour_of = (value) => COLOURS[value.split('_').pop()] || [150, 110, 70];
const dark = (c, k = 0.7) => [Math.round(c[0] * k), Math.round(c[1] * k), Math.round(c[2] * k), 255];

// A native-size RGBA canvas.
class Canvas {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.data = Buffer.alloc(w * h * 4);
  }

  set(x, y, c) {
    if (x < 0 || y < 0 || x >= this.w || y >= this.h) return;
    const i = (y * this.w + x) * 4;
    this.data[i] = c[0];
    this.data[i + 1] = c[1];
    this.data[i + 2] = c[2];
    this.data[i + 3] = c.length > 3 ? c[3] : 255;
  }

  rect(x, y, w, h, c) {
    x = Math.round(x);
    y = Math.round(y);
    for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) this.set(x + i, y + j, c);
  }

  // Served at one and a half times: served pixel X shows native pixel floor(X / 1.5).
  enlarged() {
    const w = Math.round(this.w * 1.5);
    const h = Math.round(this.h * 1.5);
    const out = Buffer.alloc(w * h * 4);
    for (let y = 0; y < h; y++) {
      const sy = Math.min(this.h - 1, Math.floor(y / 1.5));
      for (let x = 0; x < w; x++) {
        const sx = Math.min(this.w - 1, Math.floor(x / 1.5));
        this.data.copy(out, (y * w + x) * 4, (sy * this.w + sx) * 4, (sy * this.w + sx) * 4 + 4);
      }
    }
    return encode_png(w, h, out);
  }
}

// The marker colour of a direction row and frame (frame numbers 0 to 15).
const marker = (dir, frame) => [40 + 50 * dir, 10 + 15 * frame, 250 - 20 * dir, 255];

// Draws one part into the frame whose top-left corner is (ox, oy). `pose`:
// dir 0..3, step -1..1 (legs and arms apart), bob 0..1 (body lowered), reach
// 0..1 (the weapon arm forward, in attacks). `s` is the frame side (64, or 96
// and 128 for the large parts).
function draw_part(c, key, value, ox, oy, pose, s = N) {
  const { dir, step, bob, reach } = pose;
  const side = dir === 1 || dir === 3;
  const face = dir === 3 ? 1 : -1;
  const y0 = oy + bob;
  const cx = ox + s / 2;
  const hy = oy + (s - N) + bob; // the 64 figure stands on the frame's foot line
  const skin = SKIN[value] || SKIN.male;
  switch (key) {
    case 'body': {
      const wide = value === 'female' ? 8 : 10;
      c.rect(cx - wide / 2, hy + 27, wide, 15, skin); // trunk
      c.rect(cx - 2, hy + 25, 4, 3, skin); // neck
      c.rect(cx - (side ? 2 : 4), hy + 42, side ? 4 : 8, 14, dark(skin, 0.9)); // legs
      const arm = Math.round(step * 3);
      if (!side) {
        c.rect(cx - wide / 2 - 3, hy + 28 + arm, 3, 13, skin);
        c.rect(cx + wide / 2, hy + 28 - arm, 3, 13, skin);
      } else {
        c.rect(cx - 1 + arm * face + reach * 6 * face, hy + 28, 3, 13, skin);
      }
      c.rect(ox, y0, 2, 2, marker(dir, pose.frame)); // the frame marker
      break;
    }
    case 'head': {
      for (let y = 0; y < 16; y++) {
        const half = Math.round(Math.sqrt(Math.max(0, 64 - (y - 7.5) ** 2)));
        c.rect(cx - half, hy + 10 + y, half * 2, 1, skin);
      }
      if (value === 'elder') c.rect(cx - 5, hy + 22, 10, 3, [220, 220, 224]); // a beard
      break;
    }
    case 'eyes': {
      if (dir === 0) break; // the back of the head
      const col = colour_of(value);
      // Each eye: the iris and a white glint one pixel apart, one blob to a reader
      // that merges blobs lying within 3 pixels.
      const eye = (x) => {
        c.rect(x, hy + 17, 2, 2, col);
        c.set(x + 3, hy + 17, [250, 250, 250]);
      };
      if (dir === 2) {
        eye(cx - 6);
        eye(cx + 2);
      } else {
        eye(dir === 3 ? cx + 2 : cx - 6);
      }
      break;
    }
    case 'legs': {
      const col = colour_of(value);
      const st = Math.round(step * 3);
      if (side) {
        c.rect(cx - 3 + st, hy + 42, 3, 14, col);
        c.rect(cx - st, hy + 42, 3, 14, dark(col));
      } else {
        c.rect(cx - 5, hy + 42, 4, 14 - Math.max(0, st), col);
        c.rect(cx + 1, hy + 42, 4, 14 - Math.max(0, -st), col);
      }
      break;
    }
    case 'feet': {
      const col = colour_of(value);
      const st = Math.round(step * 3);
      if (side) {
        c.rect(cx - 3 + st + (face > 0 ? 0 : -2), hy + 56, 5, 6, col);
        c.rect(cx - st + (face > 0 ? 0 : -2), hy + 56, 5, 6, dark(col));
      } else {
        c.rect(cx - 6, hy + 56 - Math.max(0, st), 5, 6, col);
        c.rect(cx + 1, hy + 56 - Math.max(0, -st), 5, 6, col);
      }
      break;
    }
    case 'torso': {
      const col = colour_of(value);
      const robe = value.startsWith('robe');
      c.rect(cx - 6, hy + 26, 12, robe ? 30 : 17, col);
      c.rect(cx - 6, hy + 40, 12, 2, dark(col)); // a belt
      if (value.startsWith('plate')) c.rect(cx - 4, hy + 29, 8, 1, [210, 214, 222]);
      break;
    }
    case 'hair': {
      if (value === 'bald') break;
      const col = colour_of(value);
      c.rect(cx - 8, hy + 8, 16, 5, col);
      if (dir === 0) c.rect(cx - 8, hy + 12, 16, 8, col);
      if (value.startsWith('long') || value.startsWith('braid')) c.rect(cx - 8, hy + 13, dir === 2 ? 2 : 16, 18, col);
      if (value.startsWith('long') && dir === 2) c.rect(cx + 6, hy + 13, 2, 18, col);
      if (value.startsWith('bun')) c.rect(cx - 3, hy + 4, 6, 5, col);
      if (value.startsWith('mohawk')) c.rect(cx - 2, hy + 3, 4, 6, col);
      if (value === 'bob') c.rect(cx - 9, hy + 12, 18, 8, dir === 2 ? [0, 0, 0, 0] : [60, 40, 30]);
      if (value === 'bob' && dir === 2) {
        c.rect(cx - 9, hy + 12, 3, 9, [60, 40, 30]);
        c.rect(cx + 6, hy + 12, 3, 9, [60, 40, 30]);
      }
      break;
    }
    case 'hat': {
      c.rect(cx - 9, hy + 5, 18, 8, [110, 60, 130]);
      c.rect(cx - 9, hy + 12, 3, 10, [110, 60, 130]);
      c.rect(cx + 6, hy + 12, 3, 10, [110, 60, 130]);
      break;
    }
    case 'weapon':
    case 'back': {
      const big = s > N;
      const col = value.includes('bow') ? [120, 80, 40] : value.includes('staff') || value === 'hoe' || value === 'wand' ? [140, 100, 60] : [200, 204, 214];
      const len = big ? 44 : value === 'dagger' || value === 'wand' ? 10 : 22;
      if (key === 'back') {
        c.rect(cx - 1 + (dir === 0 ? 0 : -4 * face), hy + 20, 2, len, dark(col, 0.9));
      } else {
        const hx = side ? cx + face * (4 + reach * 8) : cx + 8;
        c.rect(hx, hy + 40 - len + reach * 4, 2, len, col);
        c.rect(hx - 2, hy + 38, 6, 2, [90, 60, 30]); // the grip
      }
      break;
    }
    case 'quiver':
      break;
    case 'wings': {
      const col = [236, 236, 244];
      for (let k = 0; k < 14; k++) {
        c.rect(cx - 6 - k * 2, hy + 22 + k, 2 + k, 2, col);
        c.rect(cx + 4 + k * 2 - k, hy + 22 + k, 2 + k, 2, col);
      }
      break;
    }
    default:
      break;
  }
}

const pose_of = (dir, frame) => {
  if (frame === 0) return { dir, frame, step: 0, bob: 0, reach: 0 };
  const t = ((frame - 1) / 8) * Math.PI * 2;
  return { dir, frame, step: Math.sin(t), bob: Math.abs(Math.sin(t)) > 0.6 ? 1 : 0, reach: 0 };
};

// The layers behind the body draw the part seen through from the back: the
// back item and folded weapon behind the figure when it faces south, and so on.
const BACK_OF = { wingsbg: 'wings', weaponbg: 'weapon', backbg: 'back' };

// A walking strip of one direction for a (file prefix, look key, value).
function walk_strip(key, value, dir, behind) {
  const frames = key === 'hat' ? 5 : FRAMES; // the hood is a short strip
  const s = key === 'wings' ? 96 : N;
  const c = new Canvas(s * frames, s);
  // A back layer holds what lies behind the body in this direction; the front
  // layer the rest, so each pair together shows the part once.
  const paired = key === 'back' || key === 'wings' || key === 'weapon';
  const hidden_front = key === 'weapon' ? dir === 0 : dir !== 0;
  if (!paired || behind === hidden_front) {
    for (let k = 0; k < frames; k++) draw_part(c, key, value, k * s, 0, pose_of(dir, k), s);
  }
  return c;
}

// The attack layer of a body part (or the wings' back layer): every animation.
function attack_body(key, value) {
  const c = new Canvas(N * ATTACK_COLS, N * 16);
  for (const [b, n] of Object.values(ATTACK_ANIMS)) {
    for (let r = 0; r < 4; r++) {
      for (let k = 0; k < n; k++) {
        const pose = { dir: r, frame: k, step: 0, bob: 0, reach: Math.sin((k / (n - 1)) * Math.PI) };
        draw_part(c, key, value, k * N, (4 * b + r) * N, pose);
      }
    }
  }
  return c;
}

// The weapon's own attack: four rows of n frames of its size.
function attack_weapon(value, behind) {
  const [, n] = ATTACK_ANIMS[WEAPON_ATTACK[value]];
  const s = value === 'greatsword' ? 128 : N;
  const c = new Canvas(s * n, s * 4);
  for (let r = 0; r < 4; r++) {
    if ((r === 0) !== behind) continue;
    for (let k = 0; k < n; k++) {
      const pose = { dir: r, frame: k, step: 0, bob: 0, reach: Math.sin((k / Math.max(1, n - 1)) * Math.PI) };
      draw_part(c, 'weapon', value, k * s, r * s, pose, s);
    }
  }
  return c;
}

// Every file the server offers, as a table from its path under /static/avatars
// ("anim/<dir>/<prefix>_<value>.png") to the function that draws it.
function catalogue() {
  const makers = new Map();
  const layers = [['wingsbg', 'wings'], ['weaponbg', 'weapon'], ['backbg', 'back'],
    ['body', 'body'], ['head', 'head'], ['eyes', 'eyes'], ['legs', 'legs'], ['feet', 'feet'], ['torso', 'torso'],
    ['wings', 'wings'], ['back', 'back'], ['hair', 'hair'], ['hat', 'hat'], ['weapon', 'weapon']];
  for (const [prefix, key] of layers) {
    const behind = Object.prototype.hasOwnProperty.call(BACK_OF, prefix);
    for (const value of PARTS[key]) {
      DIRS.forEach((dir, r) => makers.set(`anim/${dir}/${prefix}_${value}.png`, () => walk_strip(key, value, r, behind)));
    }
  }
  for (const key of ['body', 'head', 'eyes', 'legs', 'feet', 'torso', 'wings', 'hair', 'hat']) {
    for (const value of PARTS[key]) makers.set(`anim/attack/${key}_${value}.png`, () => attack_body(key, value));
  }
  for (const value of PARTS.wings) makers.set(`anim/attack/wingsbg_${value}.png`, () => attack_body('wings', value));
  for (const value of WEAPONS) {
    if (!WEAPON_ATTACK[value]) continue;
    makers.set(`anim/attack/weapon_${value}.png`, () => attack_weapon(value, false));
    makers.set(`anim/attack/weaponbg_${value}.png`, () => attack_weapon(value, true));
  }
  return makers;
}

const MAKERS = catalogue();
const made = new Map();

// The digest of the code that draws the files.
const stamp = () => digest_of([__filename, path.join(__dirname, 'world_art', 'png.js')]);

// Draws every file into the generated folder (or `root`) unless it is there, and
// gives the folder.
function ensure_avatars(root) {
  return ensure_folder(root, 'avatars', stamp(), () => {
    const files = {};
    for (const [rel, make] of MAKERS) files[rel] = make().enlarged();
    return { files };
  });
}

// The folder the files are read from: found once, when the first file is asked.
let drawn_dir;
const avatars_dir = () => {
  if (drawn_dir === undefined) drawn_dir = find_folder(undefined, 'avatars', stamp());
  return drawn_dir;
};

// The PNG bytes of one file (a path under /static/avatars): read from the
// generated folder, or drawn when it is not there, and kept; null for a path
// that names no part image.
function avatar_file(rel) {
  if (made.has(rel)) return made.get(rel);
  const make = MAKERS.get(rel);
  if (!make) return null;
  let bytes = null;
  const dir = avatars_dir();
  if (dir) {
    try {
      bytes = fs.readFileSync(path.join(dir, ...rel.split('/')));
    } catch {
      bytes = null; // a file gone from the folder is drawn afresh
    }
  }
  if (!bytes) bytes = make().enlarged();
  made.set(rel, bytes);
  return bytes;
}

const avatar_paths = () => [...MAKERS.keys()];

// Serves the part images under /static/avatars/. A file a test placed in the
// static folder itself wins over the drawn one.
function install(router, ctx) {
  router.get(`${URL_BASE}/*`, (req) => {
    let rel;
    try {
      rel = decodeURIComponent(req.path.slice(URL_BASE.length + 1));
    } catch {
      rel = null;
    }
    const placed = ctx.static_files.file_of(req.path);
    const bytes = rel !== null && !(placed && fs.existsSync(placed)) ? avatar_file(rel) : null;
    if (!bytes) return ctx.static_files.answer(req.path);
    return new Answer(200, { 'content-type': 'image/png', 'cache-control': 'no-cache' }, bytes);
  });
}

module.exports = { DIRS, PARTS, URL_BASE, WEAPON_ATTACK, avatar_file, avatar_paths, ensure_avatars, install, marker, stamp };

if (require.main === module) {
  process.stdout.write(`${ensure_avatars(process.argv[2] ? path.resolve(process.argv[2]) : undefined)}\n`);
}
