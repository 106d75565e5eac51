'use strict';
// Draws the item pictures "/images/items/item<N>.png": one small pixel picture
// per item of items.js, by its kind (swords, daggers, axes, staves, bows,
// armour, robes, helms, caps, rings, amulets, bracelets, potions, ore, logs,
// herbs, keys) in its colour, with a dark outline, drawn at 32 by 32 and served
// at twice that with nearest-neighbour sampling. The same bytes on every run;
// every picture is drawn when the routes are installed and kept for the server's life.

const { Answer } = require('./http');
const { ITEMS, item_by_number } = require('./items');
const { encode_png } = require('./world_art/png');
const { Picture, shade, mix } = require('./world_art/raster');

const SIZE = 32;
const SCALE = 2;
const URL_PATTERN = /^\/images\/items\/item([0-9]{1,6})\.png$/;

const COLOURS = {
  iron: [150, 156, 166], steel: [196, 206, 220], copper: [206, 122, 70], silver: [222, 226, 236],
  gold: [236, 192, 70], wood: [146, 96, 54], leather: [142, 92, 54], bone: [228, 218, 192],
  red: [214, 44, 54], blue: [64, 110, 230], green: [72, 176, 84], violet: [168, 84, 220],
};
const INK = [22, 18, 28];
const GLASS = [200, 226, 240, 150];
const HANDLE = [104, 66, 38];
const GUARD = [220, 180, 80];

const colour_of = (name) => COLOURS[name] || COLOURS.iron;
const light = (c, t = 0.45) => mix(c, [255, 255, 255], t);
const dark = (c, k = 0.65) => shade(c, k);

// A line of a given width (a square brush along the way).
function thick(p, x0, y0, x1, y1, w, colour) {
  const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0), 1);
  const r = (w - 1) / 2;
  for (let i = 0; i <= n; i++) {
    const x = x0 + ((x1 - x0) * i) / n;
    const y = y0 + ((y1 - y0) * i) / n;
    p.rect(Math.round(x - r), Math.round(y - r), w, w, colour);
  }
}

function blade(p, c, x0, y0, x1, y1) {
  thick(p, x0, y0, x1, y1, 3, c);
  p.line(x0 + 1, y0 - 1, x1, y1 - 1, light(c, 0.6));
}

const DRAW = {
  sword(p, c) {
    blade(p, c, 11, 21, 26, 6);
    thick(p, 7, 17, 15, 25, 2, GUARD);
    thick(p, 5, 27, 9, 23, 2, HANDLE);
    p.ellipse(4.5, 28.5, 2, 2, GUARD);
  },
  dagger(p, c) {
    for (const [sx, dir] of [[4, 1], [28, -1]]) {
      const x = (v) => sx + dir * v;
      thick(p, x(5), 17, x(14), 6, 2, c);
      p.line(x(6), 15, x(14), 5, light(c, 0.6));
      thick(p, x(1), 15, x(6), 20, 2, GUARD);
      thick(p, x(1), 24, x(3), 20, 2, HANDLE);
    }
  },
  axe(p, c) {
    thick(p, 7, 28, 22, 6, 2, HANDLE);
    p.polygon([[15, 5], [26, 3], [29, 14], [24, 17], [18, 12]], c);
    p.line(26, 4, 28, 14, light(c, 0.6));
  },
  staff(p, c) {
    thick(p, 8, 29, 21, 8, 2, c);
    p.ellipse(23, 6.5, 5, 5, [90, 150, 255]);
    p.ellipse(21.5, 5, 2, 2, [220, 240, 255]);
    thick(p, 18, 11, 25, 10, 1, GUARD);
  },
  bow(p, c) {
    const pts = [];
    for (let i = 0; i <= 24; i++) {
      const t = i / 24;
      pts.push([9 + 14 * Math.sin(Math.PI * t), 3 + 26 * t]);
    }
    for (let i = 0; i + 1 < pts.length; i++) thick(p, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 2, c);
    p.line(9, 3, 9, 29, [236, 230, 210]);
    thick(p, 19, 14, 23, 18, 2, GUARD);
  },
  armor(p, c) {
    p.polygon([[4, 7], [11, 4], [16, 8], [21, 4], [28, 7], [28, 15], [24, 16], [24, 29], [8, 29], [8, 16], [4, 15]], c);
    p.polygon([[11, 4], [16, 8], [21, 4], [19, 3], [16, 5], [13, 3]], dark(c, 0.5));
    p.rect(8, 21, 16, 2, dark(c, 0.55));
    p.rect(15, 22, 2, 2, GUARD);
    p.line(10, 10, 10, 19, light(c));
  },
  robe(p, c) {
    p.polygon([[6, 7], [12, 4], [16, 8], [20, 4], [26, 7], [27, 14], [23, 14], [27, 29], [5, 29], [9, 14], [5, 14]], c);
    p.line(16, 8, 16, 29, GUARD);
    p.hline(6, 26, 28, GUARD);
    p.rect(10, 17, 12, 2, dark(c, 0.6));
  },
  helm(p, c) {
    p.ellipse(16, 16, 11, 11, (x, y) => (y <= 16 ? c : null));
    p.rect(5, 16, 22, 8, c);
    p.rect(8, 16, 16, 3, INK);
    p.rect(15, 16, 2, 8, c);
    p.line(9, 9, 13, 6, light(c, 0.6));
    p.rect(5, 23, 22, 2, dark(c, 0.6));
  },
  cap(p, c) {
    p.ellipse(16, 19, 11, 10, (x, y) => (y <= 19 ? c : null));
    p.rect(3, 19, 26, 3, dark(c, 0.7));
    p.line(10, 13, 14, 11, light(c));
    p.rect(15, 9, 2, 2, [230, 60, 50]);
  },
  ring(p, c) {
    p.ellipse(16, 18, 10, 10, (x, y, nx, ny) => (nx * nx + ny * ny > 0.42 ? c : null));
    p.ellipse(16, 18, 10, 10, (x, y, nx, ny) => (nx * nx + ny * ny > 0.42 && ny < -0.3 && nx < 0 ? light(c) : null));
    p.ellipse(16, 7, 4, 4, [220, 40, 70]);
    p.ellipse(15, 6, 1.5, 1.5, [255, 200, 210]);
  },
  amulet(p, c) {
    thick(p, 7, 3, 16, 17, 1, c);
    thick(p, 25, 3, 16, 17, 1, c);
    p.ellipse(16, 22, 7, 7, c);
    p.ellipse(16, 22, 4, 4, [60, 120, 240]);
    p.ellipse(15, 21, 1.5, 1.5, [210, 230, 255]);
  },
  bracelet(p, c) {
    p.ellipse(16, 17, 13, 8, (x, y, nx, ny) => (nx * nx + ny * ny > 0.35 ? c : null));
    for (const [x, y] of [[5, 17], [10, 11], [16, 9], [22, 11], [27, 17], [22, 23], [16, 25], [10, 23]]) {
      p.ellipse(x, y, 2, 2, dark(c, 0.75));
    }
  },
  potion(p, c) {
    p.ellipse(16, 20, 10, 10, GLASS);
    p.ellipse(16, 20, 10, 10, (x, y) => (y >= 17 ? c : null));
    p.rect(13, 6, 6, 6, GLASS);
    p.rect(12, 3, 8, 4, [150, 100, 60]);
    p.rect(10, 15, 2, 4, [255, 255, 255, 200]);
  },
  ore(p, c) {
    p.polygon([[4, 22], [8, 12], [16, 7], [25, 10], [29, 20], [24, 28], [10, 28]], [110, 100, 96]);
    p.polygon([[8, 12], [16, 7], [25, 10], [17, 13]], [140, 130, 124]);
    for (const [x, y] of [[11, 17], [19, 15], [22, 22], [14, 23], [9, 22], [24, 16]]) p.rect(x, y, 3, 2, light(c, 0.2));
  },
  log(p, c) {
    p.rect(4, 11, 20, 12, c);
    p.hline(5, 22, 14, dark(c));
    p.hline(6, 21, 19, dark(c));
    p.ellipse(24, 17, 5, 6.5, mix(c, [230, 190, 120], 0.6));
    p.ellipse(24, 17, 3, 4, mix(c, [200, 150, 90], 0.5));
    p.ellipse(24, 17, 1, 1.5, dark(c));
  },
  herb(p, c) {
    thick(p, 16, 29, 16, 12, 1, dark(c, 0.6));
    for (const [x, y, rx, ry] of [[11, 14, 4, 2.5], [21, 12, 4, 2.5], [10, 21, 4, 2.5], [22, 19, 4, 2.5], [16, 7, 2.5, 4]]) {
      p.ellipse(x, y, rx, ry, c);
      p.plot(x - 1, y - 1, light(c, 0.7));
    }
  },
  key(p, c) {
    p.ellipse(9, 11, 6, 6, (x, y, nx, ny) => (nx * nx + ny * ny > 0.3 ? c : null));
    thick(p, 13, 15, 26, 28, 2, c);
    thick(p, 21, 27, 24, 24, 2, c);
    thick(p, 24, 30, 27, 27, 2, c);
    p.plot(6, 8, light(c, 0.7));
  },
  wings(p, c) {
    for (const side of [-1, 1]) {
      const x = (dx) => 16 + side * dx;
      p.polygon([[x(1), 14], [x(13), 5], [x(15), 12], [x(12), 20], [x(6), 25], [x(2), 20]], c);
      p.polygon([[x(2), 15], [x(12), 8], [x(11), 14], [x(4), 19]], light(c, 0.45));
      thick(p, x(2), 16, x(13), 6, 0, dark(c, 0.7));
    }
    p.ellipse(16, 17, 2, 5, dark(c, 0.6));
  },
  aura(p, c) {
    p.ellipse(16, 16, 13, 13, (x, y, nx, ny) => {
      const d = nx * nx + ny * ny;
      return d > 0.55 ? c : d > 0.3 ? light(c, 0.5) : null;
    });
    for (const [x, y] of [[16, 3], [29, 16], [16, 29], [3, 16]]) p.ellipse(x, y, 1.5, 1.5, light(c, 0.8));
    p.ellipse(16, 16, 3, 3, light(c, 0.7));
  },
};

const KINDS = Object.keys(DRAW);

// The picture of one item record of items.js, at its native size.
function draw_item(item) {
  const p = new Picture(SIZE, SIZE);
  (DRAW[item.kind] || DRAW.ore)(p, colour_of(item.colour));
  p.outline(INK, { threshold: 100 });
  return p;
}

// Nearest-neighbour enlargement.
function enlarged(p, k) {
  const out = new Picture(p.w * k, p.h * k);
  for (let y = 0; y < out.h; y++) for (let x = 0; x < out.w; x++) out.set(x, y, p.get(Math.floor(x / k), Math.floor(y / k)));
  return out;
}

const made = new Map();

// The PNG bytes of picture N, or null for a number no item has.
function item_png(n) {
  if (made.has(n)) return made.get(n);
  const item = item_by_number(n);
  if (!item) return null;
  const big = enlarged(draw_item(item), SCALE);
  const bytes = encode_png(big.w, big.h, big.data);
  made.set(n, bytes);
  return bytes;
}

const item_paths = () => ITEMS.map((item) => `/images/items/item${item.n}.png`);

function install(router, ctx) {
  // Drawn at set-up: a few dozen small pictures.
  for (const item of ITEMS) item_png(item.n);
  router.get('/images/items/*', (req) => {
    const m = URL_PATTERN.exec(req.path);
    const bytes = m ? item_png(Number(m[1])) : null;
    if (!bytes) return ctx.static_files.answer(req.path);
    return new Answer(200, { 'content-type': 'image/png', 'cache-control': 'no-cache' }, bytes);
  });
}

module.exports = { KINDS, SCALE, SIZE, draw_item, install, item_paths, item_png };
