'use strict';
// Props of gathering and loot: a copper vein in a rock, a patch of sage, a
// loot chest shut and open, and the town's waystone. `add_loot` adds them to the
// catalogue.

const { Picture, clamp, hash3, ramp } = require('./raster');

const OUTLINE = [22, 18, 16, 255];
const ROCK = ['#4a4a4e', '#5e5e62', '#75747a', '#8d8c90', '#a8a7aa'];
const COPPER = ['#7a3e1c', '#a8562a', '#d27a3c', '#f0a25a'];
const LEAF = ['#2c5a2a', '#3a7234', '#4c8c40', '#66a84e', '#86c462'];
const WOOD = ['#4a2f1c', '#5e3d25', '#74502f', '#8a623c', '#a0764a'];
const IRON = ['#3c3a3e', '#58565c', '#7a7880', '#a09ea6'];
const GOLD = ['#8a6a1c', '#c49a2a', '#f0c84a', '#fff0a0'];
const STONE = ['#4c5058', '#5e636c', '#737882', '#8a909a', '#a4aab4'];

// A rock with copper ore showing in bright flecks and a seam.
function ore_copper() {
  const p = new Picture(36, 28);
  p.ellipse(18, 16, 16, 11, (x, y, nx, ny) => {
    const facet = Math.floor((nx + 1) * 2.5) + Math.floor((ny + 1) * 2);
    const light = -0.55 * nx - 0.8 * ny + (hash3(facet, 1, 91) - 0.5) * 0.5;
    return ramp(ROCK, clamp(0.45 + light * 0.45, 0, 1), x, y);
  });
  const flecks = [[10, 12], [14, 9], [20, 13], [24, 10], [17, 18], [26, 17], [12, 19], [22, 21], [8, 16]];
  for (const [x, y] of flecks) {
    p.paint_over(x, y, COPPER[2]);
    p.paint_over(x + 1, y, COPPER[3]);
    p.paint_over(x, y + 1, COPPER[1]);
  }
  for (let x = 9; x < 27; x++) p.paint_over(x, 14 + Math.round(Math.sin(x * 0.7) * 1.5), COPPER[0]);
  p.outline(OUTLINE);
  return p;
}

// A low tuft of grey-green sage leaves with a few violet flowers.
function herb_sage() {
  const p = new Picture(28, 24);
  const leaves = [[8, 16, 6, 4], [19, 16, 6, 4], [14, 12, 6, 5], [10, 10, 4, 3], [18, 10, 4, 3], [14, 18, 8, 4]];
  for (const [cx, cy, rx, ry] of leaves) {
    p.ellipse(cx, cy, rx, ry, (x, y, nx, ny) => ramp(LEAF, clamp(0.55 - ny * 0.35 - nx * 0.15, 0, 1), x, y));
  }
  for (const [x, y] of [[9, 7], [14, 5], [19, 7], [12, 9], [17, 9]]) {
    p.set(x, y, '#9a6ad8');
    p.set(x, y - 1, '#c8a2f0');
  }
  p.outline(OUTLINE);
  return p;
}

// A wooden chest with iron bands and a gold lock; open, its lid stands up and gold shows.
function loot_chest(open) {
  const p = new Picture(32, open ? 34 : 26);
  const top = open ? 8 : 0;
  // The body.
  for (let y = top + 10; y < top + 24; y++) {
    for (let x = 3; x < 29; x++) p.set(x, y, ramp(WOOD, 0.65 - (y - top - 10) / 24 + (x % 6 === 0 ? -0.15 : 0), x, y));
  }
  if (open) {
    // The raised lid behind, its inside dark, and the coins.
    for (let y = 0; y < 10; y++) for (let x = 4; x < 28; x++) p.set(x, y, ramp(WOOD, 0.3 + y / 30, x, y));
    for (let x = 4; x < 28; x++) p.set(x, 0, IRON[2]);
    for (let y = 10; y < 18; y++) for (let x = 4; x < 28; x++) p.set(x, y, '#2a1a10');
    p.ellipse(16, 17, 11, 4, (x, y, nx, ny) => ramp(GOLD, clamp(0.7 - ny * 0.4 + (hash3(x, y, 7) - 0.5) * 0.4, 0, 1), x, y));
  } else {
    // The lid, rounded on top.
    for (let y = 2; y < 10; y++) {
      const inset = y < 4 ? 4 - y : 0;
      for (let x = 3 + inset; x < 29 - inset; x++) p.set(x, y, ramp(WOOD, 0.9 - y / 14, x, y));
    }
    for (let x = 3; x < 29; x++) p.set(x, 10, IRON[1]);
  }
  for (const bx of [7, 24]) for (let y = open ? top + 10 : 2; y < top + 24; y++) p.set(bx, y, ramp(IRON, 0.7 - y / 60, bx, y));
  // The lock.
  const ly = open ? top + 12 : 9;
  p.rect(14, ly, 4, 5, GOLD[2]);
  p.set(15, ly + 2, '#3a2a10');
  p.outline(OUTLINE);
  return p;
}

// A standing stone carved with a glowing blue rune, on a round plinth.
function waystone() {
  const p = new Picture(30, 58);
  p.ellipse(15, 52, 14, 5, (x, y, nx, ny) => ramp(STONE, clamp(0.5 - ny * 0.3 - nx * 0.2, 0, 1), x, y));
  for (let y = 4; y < 52; y++) {
    const inset = y < 10 ? Math.round((10 - y) * 0.6) : 0;
    for (let x = 7 + inset; x < 23 - inset; x++) {
      const v = 0.8 - (x - 7) / 18 - (hash3(x, y, 5) - 0.5) * 0.18;
      p.set(x, y, ramp(STONE, clamp(v, 0, 1), x, y));
    }
  }
  const rune = [[15, 16], [15, 17], [15, 18], [15, 19], [15, 20], [15, 21], [15, 22], [15, 23], [15, 24], [13, 18], [14, 19],
    [17, 18], [16, 19], [13, 24], [14, 23], [17, 24], [16, 23], [12, 28], [13, 29], [14, 30], [15, 31], [16, 30], [17, 29], [18, 28]];
  for (const [x, y] of rune) p.set(x, y, '#7ad8ff');
  for (const [x, y] of rune) if (p.alpha(x + 1, y) && !rune.some(([a, b]) => a === x + 1 && b === y)) p.plot(x + 1, y, [60, 150, 230, 150]);
  p.outline(OUTLINE);
  return p;
}

// The shrine of the shards: a stepped plinth, a slim column and a bowl 90 px over its foot,
// with two horns of the cradle the stone hovers in (64 x 116, the ground line 2 px above the
// picture's bottom).
function shrine() {
  const p = new Picture(64, 116);
  const shade = (v, x, y) => ramp(STONE, clamp(v - (hash3(x, y, 9) - 0.5) * 0.12, 0, 1), x, y);
  p.ellipse(32, 108, 29, 7, (x, y, nx, ny) => shade(0.45 - ny * 0.3 - nx * 0.2, x, y));
  for (let y = 92; y < 108; y++) for (let x = 9; x < 55; x++) p.set(x, y, shade(0.75 - (x - 9) / 60 - (y > 99 ? 0.15 : 0), x, y));
  for (let y = 82; y < 92; y++) for (let x = 14; x < 50; x++) p.set(x, y, shade(0.85 - (x - 14) / 48, x, y));
  for (let y = 38; y < 82; y++) for (let x = 25; x < 39; x++) p.set(x, y, shade(0.9 - (x - 25) / 16, x, y));
  for (let y = 34; y < 40; y++) for (let x = 21; x < 43; x++) p.set(x, y, shade(0.8 - (x - 21) / 30, x, y));
  p.ellipse(32, 29, 21, 8, (x, y, nx, ny) => shade(0.7 - nx * 0.3 + ny * 0.1, x, y));
  p.ellipse(32, 26, 19, 5, (x, y, nx) => shade(0.95 - nx * 0.25, x, y));
  p.ellipse(32, 26, 15, 3.5, () => '#2a3440');
  for (const side of [-1, 1]) {
    for (let i = 0; i < 16; i++) {
      const x = Math.round(32 + side * (17 - i * 0.45));
      const y = 24 - i;
      p.set(x, y, shade(side < 0 ? 0.9 : 0.55, x, y));
      p.set(x + side, y, shade(side < 0 ? 0.75 : 0.4, x, y));
    }
  }
  p.outline(OUTLINE);
  return p;
}

function add_loot(add) {
  add('ore_copper', ore_copper(), { foot: [4, 18, 28, 8] });
  add('herb_sage', herb_sage());
  add('loot_chest', loot_chest(false), { foot: [3, 16, 26, 8] });
  add('loot_chest_open', loot_chest(true), { foot: [3, 24, 26, 8] });
  add('waystone', waystone(), { foot: [6, 46, 18, 10], glow: [15, 22, 0x7ad8ff], anim: ['waystone'] });
  add('shrine', shrine(), { foot: [9, 92, 46, 20] });
}

module.exports = { add_loot };
