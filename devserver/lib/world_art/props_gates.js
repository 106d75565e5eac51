'use strict';
// The stone gateways that dungeon doors stand before: a delve gate, the
// Homestead Gate, a temple ruin, a mausoleum and the citadel. Each is a block
// of masonry with a dark doorway where the client puts its portal; `door` is
// that doorway within the picture.

const { Picture, clamp, hash3, ramp } = require('./raster');

const OUTLINE = [22, 18, 16, 255];
const GREY = ['#3e3b40', '#524e55', '#66616a', '#7b7580', '#918a96'];
const SAND = ['#6a5840', '#80694c', '#967d5a', '#ab9168', '#c0a678'];
const MOSS = ['#34402e', '#43523a', '#546646', '#667a52', '#7a8e60'];
const DARK = ['#2c2630', '#3a3240', '#4a4052', '#5a4e64', '#6c5e78'];

// A w x h block, its top `roof` rows stepped in, with a doorway at [dx, dy, dw, dh]
// (an arch of radius `arch` on top when given) painted near-black.
function gateway(w, h, [dx, dy, dw, dh], { arch = 0, palette = GREY, roof = 0, seed = 1, course = 8 } = {}) {
  const p = new Picture(w, h);
  for (let y = 0; y < h; y++) {
    const inset = y < roof ? Math.round((roof - y) * 0.6) : 0;
    for (let x = inset; x < w - inset; x++) {
      const row = Math.floor(y / course);
      const jx = (x + (row % 2) * 9) % 18;
      let v = 0.35 + hash3(Math.floor((x + (row % 2) * 9) / 18), row, seed) * 0.4 - (y / h) * 0.15 + (x / w) * 0.1;
      if (y % course === 0 || jx === 0) v = 0.05;
      p.set(x, y, ramp(palette, clamp(v, 0, 1), x, y));
    }
  }
  const r = Math.min(arch, dw / 2);
  for (let y = dy; y < dy + dh; y++) {
    for (let x = dx; x < dx + dw; x++) {
      if (r > 0 && y < dy + r) {
        const cx = dx + dw / 2;
        const cy = dy + r;
        if (y < cy && Math.hypot(x + 0.5 - cx, y + 0.5 - cy) > r) continue;
      }
      p.set(x, y, (x + y) % 7 === 0 ? '#141018' : '#0b0810');
    }
  }
  // A lintel or keystone over the doorway.
  p.rect(dx - 3, dy - 4, dw + 6, 3, '#2a262c');
  p.outline(OUTLINE);
  return p;
}

function add_gates(add) {
  const foot = (w, h) => [4, h - 14, w - 8, 10];
  const gates = {
    delve_gate_1: { w: 128, h: 108, door: [38, 40, 52, 60], palette: DARK, roof: 12, seed: 91 },
    homestead_gate: { w: 112, h: 104, door: [32, 36, 48, 64], arch: 24, palette: MOSS, roof: 10, seed: 92 },
    temple_ruin: { w: 232, h: 216, door: [164, 78, 32, 128], palette: SAND, roof: 20, seed: 93 },
    mausoleum: { w: 184, h: 216, door: [90, 120, 52, 88], arch: 26, palette: GREY, roof: 40, seed: 94 },
    citadel: { w: 320, h: 604, door: [216, 440, 88, 156], arch: 44, palette: DARK, roof: 60, seed: 95, course: 12 },
  };
  for (const [name, g] of Object.entries(gates)) {
    add(name, gateway(g.w, g.h, g.door, g), { foot: foot(g.w, g.h), door: g.door, cast: Math.min(g.h - 4, 160) });
  }
}

module.exports = { add_gates, gateway };
