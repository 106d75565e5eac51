'use strict';
// Props of the cave, of house interiors and of the ground's detail: a grass tuft,
// a 39-pixel milestone (just too short to fade in front of the hero), stalagmites
// and a glowing crystal, a brazier, and a house's furniture. `add_more` adds them
// to the catalogue and gives some trees and every house a `cast` height for the
// shadows.

const { Picture, clamp, hash3, ramp } = require('./raster');

const OUTLINE = [22, 18, 16, 255];
const STONE = ['#4a4650', '#5c5763', '#6f6a77', '#847e8c', '#9a94a2'];
const WOOD = ['#4a2f1c', '#5e3d25', '#74502f', '#8a623c', '#a0764a'];
const TUFT = ['#2a5226', '#37672f', '#468039', '#5a9a45', '#74b453'];

function grass_tuft() {
  const p = new Picture(16, 18);
  const blades = [[3, 8, -1], [5, 12, 0], [7, 15, 1], [8, 11, 0], [10, 14, -1], [12, 9, 1], [6, 9, 1]];
  for (const [x, h, lean] of blades) {
    for (let k = 0; k < h; k++) {
      const y = 17 - k;
      const bx = x + Math.round((lean * k * k) / (h * 3));
      p.set(bx, y, ramp(TUFT, k / h, bx, y));
    }
  }
  return p;
}

function milestone() {
  const p = new Picture(20, 39);
  for (let y = 4; y < 37; y++) {
    const inset = y < 8 ? 8 - y : 0;
    for (let x = 3 + inset; x < 17 - inset; x++) {
      const v = 0.8 - (x - 3) / 16 - (hash3(x, y, 3) - 0.5) * 0.2;
      p.set(x, y, ramp(STONE, clamp(v, 0, 1), x, y));
    }
  }
  for (let y = 14; y < 26; y += 4) p.hline(7, 12, y, '#3a3640');
  p.rect(1, 35, 18, 4, '#3d3a42');
  p.outline(OUTLINE);
  return p;
}

function stalagmite(w, h, seed) {
  const p = new Picture(w, h);
  const cx = w / 2;
  for (let y = 0; y < h; y++) {
    const t = y / (h - 1);
    const half = Math.max(1, (w / 2 - 2) * Math.pow(t, 0.8));
    for (let x = Math.floor(cx - half); x < Math.ceil(cx + half); x++) {
      const v = 0.85 - (x - (cx - half)) / (2 * half) * 0.6 - (hash3(x, y, seed) - 0.5) * 0.2;
      p.set(x, y, ramp(STONE, clamp(v, 0, 1), x, y));
    }
  }
  p.outline(OUTLINE);
  return p;
}

function crystal() {
  const p = new Picture(28, 40);
  const shard = (x0, h, lean, seed) => {
    for (let k = 0; k < h; k++) {
      const y = 39 - k;
      const half = Math.max(1, Math.round(3 * (1 - k / h) + 1));
      const cx = x0 + Math.round((lean * k) / h);
      for (let x = cx - half; x <= cx + half; x++) {
        const v = 0.35 + 0.5 * (1 - Math.abs(x - cx) / (half + 1)) + (hash3(x, y, seed) - 0.5) * 0.2;
        p.set(x, y, ramp(['#3a1f6a', '#5a33a0', '#7d52d0', '#a47cf0', '#d2b8ff'], clamp(v, 0, 1), x, y));
      }
    }
  };
  shard(14, 36, 0, 1);
  shard(8, 24, -4, 2);
  shard(20, 26, 4, 3);
  p.outline(OUTLINE);
  return p;
}

function brazier() {
  const p = new Picture(28, 36);
  p.rect(11, 18, 6, 16, '#3a3a3e');
  p.rect(6, 33, 16, 3, '#2c2c30');
  p.ellipse(14, 16, 12, 5, (x, y) => ramp(['#4a4a50', '#6a6a72', '#8a8a94'], 0.5 + (y - 16) / 10, x, y));
  for (let y = 2; y < 14; y++) {
    for (let x = 6; x < 22; x++) {
      const d = Math.abs(x - 14) / 8 + (14 - y) / 14;
      if (d > 1 || hash3(x, y, 9) > 1.2 - d) continue;
      p.set(x, y, ramp(['#c2410f', '#ea6a14', '#ff9a2a', '#ffd060'], clamp(1 - d, 0, 1), x, y));
    }
  }
  p.outline(OUTLINE);
  return p;
}

function table() {
  const p = new Picture(52, 34);
  p.rect(2, 6, 48, 14, '#8a623c');
  p.hline(2, 49, 6, '#a0764a');
  for (let x = 2; x < 50; x += 8) p.vline(x, 7, 19, '#74502f');
  p.rect(2, 20, 48, 3, '#5e3d25');
  for (const x of [4, 44]) p.rect(x, 23, 4, 10, '#4a2f1c');
  p.ellipse(16, 10, 5, 3, '#d8d0c0');
  p.ellipse(34, 11, 4, 2, '#b08a4a');
  p.outline(OUTLINE);
  return p;
}

function bed() {
  const p = new Picture(44, 60);
  p.rect(2, 2, 40, 10, '#5e3d25');
  p.rect(4, 10, 36, 44, '#d8d0c0');
  p.rect(4, 26, 36, 28, '#8a2a2a');
  for (let y = 28; y < 54; y += 6) p.hline(4, 39, y, '#a83a36');
  p.rect(8, 12, 28, 10, '#f0ead8');
  p.rect(2, 52, 40, 6, '#4a2f1c');
  p.outline(OUTLINE);
  return p;
}

function bookcase() {
  const p = new Picture(52, 72);
  p.rect(2, 2, 48, 68, '#4a2f1c');
  p.rect(5, 5, 42, 62, '#2c1c10');
  const tones = ['#8a2a2a', '#23507a', '#3d7b3c', '#b08a3a', '#6a3a7a', '#a84634'];
  for (let shelf = 0; shelf < 4; shelf++) {
    const y0 = 6 + shelf * 15;
    p.rect(5, y0 + 13, 42, 2, '#5e3d25');
    for (let x = 6; x < 46;) {
      const w = 2 + Math.floor(hash3(x, shelf, 5) * 3);
      const h = 8 + Math.floor(hash3(shelf, x, 6) * 5);
      p.rect(x, y0 + 13 - h, w, h, tones[Math.floor(hash3(x, shelf, 7) * tones.length)]);
      x += w + 1;
    }
  }
  p.outline(OUTLINE);
  return p;
}

function hearth() {
  const p = new Picture(64, 64);
  for (let y = 4; y < 62; y++) {
    for (let x = 2; x < 62; x++) {
      const brick = (Math.floor(y / 6) % 2 ? x + 4 : x) % 12 === 0 || y % 6 === 0;
      p.set(x, y, brick ? '#4a3a34' : ramp(['#6a4a40', '#7e5a4c', '#925e50'], hash3(Math.floor(x / 12), Math.floor(y / 6), 3), x, y));
    }
  }
  p.rect(14, 30, 36, 30, '#1a1210');
  for (let y = 40; y < 58; y++) {
    for (let x = 18; x < 46; x++) {
      const d = Math.abs(x - 32) / 14 + (58 - y) / 18;
      if (d > 1 || hash3(x, y, 4) > 1.25 - d) continue;
      p.set(x, y, ramp(['#c2410f', '#ea6a14', '#ff9a2a', '#ffd060'], clamp(1 - d, 0, 1), x, y));
    }
  }
  p.outline(OUTLINE);
  return p;
}

function rug() {
  const p = new Picture(80, 48);
  p.ellipse(40, 24, 38, 22, (x, y, nx, ny) => {
    const r = Math.hypot(nx, ny);
    if (r > 0.85) return '#6a2a2a';
    if (r > 0.7) return '#b08a3a';
    return ramp(['#7a2f2f', '#8f3a34', '#a84634'], hash3(x >> 2, y >> 2, 8), x, y);
  });
  return p;
}

// Glowing props name themselves as their one frame: the client lights props that animate.
// Adds the pictures to the catalogue (`add(name, picture, meta)`) and sets the
// `cast` heights of the entries given.
function add_more(out, add) {
  add('grass_tuft', grass_tuft());
  add('milestone', milestone(), { foot: [3, 31, 14, 6] });
  const sa = stalagmite(24, 52, 81);
  add('stalagmite_a', sa, { foot: [6, 44, 12, 6] });
  const sb = stalagmite(18, 34, 82);
  add('stalagmite_b', sb, { foot: [4, 27, 10, 5] });
  add('crystal', crystal(), { foot: [6, 32, 16, 6], anim: ['crystal'], glow: [14, 10, 0x9a6bff] });
  add('brazier', brazier(), { foot: [8, 28, 12, 7], anim: ['brazier'], glow: [14, 6, 0xff9a3a] });
  add('table', table(), { foot: [2, 18, 48, 12] });
  add('bed', bed(), { foot: [2, 12, 40, 44] });
  add('bookcase', bookcase(), { foot: [2, 58, 48, 12] });
  add('hearth', hearth(), { foot: [2, 40, 60, 20], anim: ['hearth'], glow: [32, 44, 0xff8a2a] });
  add('rug', rug(), { flat: true });
  // A shadow as tall as the crown for the broad trees, and the whole front wall for houses.
  for (const name of ['cherry_a', 'pine_huge']) {
    const e = out[name];
    if (e) e.meta.cast = Math.round(e.pic.h * 0.62);
  }
  require('./props_gates').add_gates(add);
  for (const name of ['house_red', 'house_slate', 'house_a', 'inn', 'smithy']) {
    const e = out[name];
    if (e) e.meta.cast = e.pic.h - 4;
  }
}

module.exports = { add_more };
