'use strict';
// The prop pictures of the world maps, painted in code, packed into one atlas,
// with a normal map of the same layout and the prop index the client reads:
// per name the picture's rectangle (x, y, w, h) and, where they apply, the foot
// box that blocks walking, the doorway box, animation frames, a glow point and
// the flat flag. Names of plants follow the client's sway table, so trees and
// bushes move in the wind. Pictures carry no shadow of their own: the client
// casts prop shadows from the pictures' silhouettes and lays contact blobs
// under their foot boxes.

const { Picture, Rng, bayer, clamp, hash3, normal_map, ramp, shade } = require('./raster');

const OUTLINE = [22, 18, 16, 255];

// ---- shared painting helpers ----

// A clump of foliage: overlapping round clusters lit from the upper left, each
// shaded like a ball, with leaf specks and a dark outline added later.
function foliage(pic, clusters, palette, seed) {
  for (const [cx, cy, rx, ry] of clusters) {
    pic.ellipse(cx, cy, rx, ry, (x, y, nx, ny) => {
      const nz = Math.sqrt(Math.max(0, 1 - nx * nx - ny * ny));
      const light = -0.5 * nx - 0.7 * ny + 0.45 * nz;
      const v = clamp(0.38 + light * 0.5 + (hash3(x, y, seed) - 0.5) * 0.16, 0, 1);
      return ramp(palette, v, x, y);
    });
  }
  // Leaf specks: a few bright pixels on the lit side, dark ones in the shade.
  const rng = new Rng(seed);
  for (const [cx, cy, rx, ry] of clusters) {
    for (let i = 0; i < Math.round(rx * ry * 0.12); i++) {
      const a = rng.range(0, Math.PI * 2);
      const r = Math.sqrt(rng.next()) * 0.85;
      const x = Math.round(cx + Math.cos(a) * rx * r);
      const y = Math.round(cy + Math.sin(a) * ry * r);
      const lit = Math.cos(a) * -0.5 + Math.sin(a) * -0.7 > 0.1;
      if (pic.alpha(x, y) === 0) continue;
      pic.set(x, y, lit ? palette[palette.length - 1] : palette[0]);
      if (lit && rng.chance(0.5)) pic.set(x + 1, y, palette[palette.length - 2]);
    }
  }
}

function trunk(pic, x, y, w, h, palette) {
  for (let j = 0; j < h; j++) {
    for (let i = 0; i < w; i++) {
      const side = i / Math.max(1, w - 1);
      let v = 0.75 - side * 0.6;
      if ((i + Math.floor(j / 3)) % 4 === 0) v -= 0.18;
      pic.plot(x + i, y + j, ramp(palette, clamp(v, 0, 1), x + i, y + j));
    }
  }
}

const BARK = ['#3a2616', '#4e331d', '#644227', '#7a5332'];
const LEAF = ['#1c3a1e', '#26502a', '#306534', '#3d7b3c', '#4f9145', '#68a84f'];
const LEAF_DARK = ['#142c1c', '#1b3b24', '#234b2c', '#2d5c34', '#3a6f3c', '#4a8445'];
const PINE = ['#10291f', '#163626', '#1e452e', '#285638', '#336943', '#437c4d'];
const PINE_BLUE = ['#0f2426', '#153234', '#1c4242', '#245252', '#2e6462', '#3e7773'];
const PINE_LIGHT = ['#17301c', '#1f4024', '#29532c', '#336636', '#417a41', '#568e4c'];
const CHERRY = ['#7a3452', '#96446a', '#b45a82', '#cf7699', '#e497b2', '#f2b9ca'];

// ---- plants ----

function tree_round(w = 64, h = 84, palette = LEAF, seed = 1) {
  const p = new Picture(w, h);
  trunk(p, w / 2 - 5, h - 32, 10, 26, BARK);
  p.rect(w / 2 - 7, h - 8, 3, 2, BARK[1]);
  p.rect(w / 2 + 4, h - 8, 3, 2, BARK[0]);
  foliage(p, [
    [w / 2 - 12, 34, 15, 14], [w / 2 + 12, 34, 15, 14], [w / 2, 22, 19, 17],
    [w / 2 - 8, 44, 14, 11], [w / 2 + 9, 45, 14, 11], [w / 2, 40, 16, 13],
  ], palette, seed);
  p.outline(OUTLINE);
  return p;
}

function tree_slim(seed) {
  const p = new Picture(44, 90);
  trunk(p, 19, 56, 6, 30, BARK);
  foliage(p, [[22, 18, 12, 16], [22, 36, 14, 16], [22, 54, 11, 9]], LEAF, seed);
  p.outline(OUTLINE);
  return p;
}

function pine(w, h, tiers, seed, palette = PINE) {
  const p = new Picture(w, h);
  const cx = w / 2;
  trunk(p, cx - 3, h - 20, 6, 16, BARK);
  const top = 3;
  const bottom = h - 16;
  for (let t = 0; t < tiers; t++) {
    const y0 = top + ((bottom - top) * t) / (tiers + 0.6);
    const y1 = top + ((bottom - top) * (t + 1.6)) / (tiers + 0.6);
    const half = (w / 2 - 2) * (0.45 + (0.55 * (t + 1)) / tiers);
    p.polygon([[cx, y0], [cx + half, y1], [cx - half, y1]], (x, y) => {
      const side = (x + 0.5 - cx) / half;
      const depth = (y - y0) / (y1 - y0);
      // Teeth along the lower edge: needles.
      if (depth > 0.86 && (x + t) % 4 < 2) return null;
      const v = clamp(0.62 - side * 0.4 - depth * 0.3 + (hash3(x, y, seed) - 0.5) * 0.15, 0, 1);
      return ramp(palette, v, x, y);
    });
    // Needle highlights on the lit side.
    for (let i = 0; i < half; i += 3) {
      const y = Math.round(y1 - 3 - (i % 2));
      p.paint_over(Math.round(cx - half + i + 2), y, palette[palette.length - 1]);
    }
  }
  p.outline(OUTLINE);
  return p;
}

function bush(w, h, seed, palette = LEAF, berries = null) {
  const p = new Picture(w, h);
  const rx = w * 0.26;
  foliage(p, [
    [w * 0.32, h * 0.58, rx, h * 0.3], [w * 0.68, h * 0.58, rx, h * 0.3], [w * 0.5, h * 0.42, rx * 1.15, h * 0.34],
  ], palette, seed);
  if (berries) {
    const rng = new Rng(seed + 3);
    for (let i = 0; i < 6; i++) {
      const x = Math.round(rng.range(w * 0.25, w * 0.75));
      const y = Math.round(rng.range(h * 0.3, h * 0.7));
      if (p.alpha(x, y)) p.set(x, y, berries);
    }
  }
  p.outline(OUTLINE);
  return p;
}

function flowers(colours, seed) {
  const p = new Picture(26, 18);
  const rng = new Rng(seed);
  for (let i = 0; i < 9; i++) {
    const x = rng.int(3, 22);
    const y = rng.int(6, 15);
    p.vline(x, y, 17, '#2f6a2e');
    p.plot(x - 1, y + 3, '#3f8a3a');
    const c = rng.pick(colours);
    p.set(x, y - 1, c);
    p.set(x - 1, y, c);
    p.set(x + 1, y, c);
    p.set(x, y + 1, c);
    p.set(x, y, '#f7e27a');
  }
  return p;
}

function ferns(seed) {
  const p = new Picture(30, 22);
  const rng = new Rng(seed);
  for (let f = 0; f < 5; f++) {
    const bx = 15 + rng.range(-3, 3);
    const angle = -Math.PI / 2 + (f - 2) * 0.5;
    const len = rng.range(12, 17);
    for (let i = 0; i < len; i++) {
      const x = bx + Math.cos(angle) * i;
      const y = 21 + Math.sin(angle) * i + (i * i) / 40;
      p.plot(x, y, '#2d6a32');
      if (i > 2 && i % 2 === 0) {
        p.plot(x - 1, y + 1, '#3f8a3e');
        p.plot(x + 1, y + 1, '#4f9a45');
      }
    }
  }
  p.outline([20, 40, 22, 255]);
  return p;
}

function reeds(seed, cattail) {
  const p = new Picture(24, 36);
  const rng = new Rng(seed);
  for (let i = 0; i < 8; i++) {
    const x = rng.int(3, 20);
    const top = rng.int(4, 14);
    const lean = rng.range(-0.12, 0.12);
    for (let y = 35; y >= top; y--) p.plot(x + (35 - y) * lean, y, y < top + 4 ? '#8fae55' : '#5a8a3a');
    if (cattail && i % 2 === 0) {
      const tx = Math.round(x + (35 - top) * lean);
      p.rect(tx - 1, top + 1, 3, 6, '#6b4326');
      p.set(tx - 1, top + 1, '#8a5a36');
    }
  }
  p.outline([24, 40, 24, 255]);
  return p;
}

function dead_tree(seed) {
  const p = new Picture(52, 76);
  trunk(p, 22, 28, 8, 44, ['#3b3128', '#4f4338', '#665849', '#7c6d5c']);
  const branch = (x0, y0, x1, y1) => {
    p.line(x0, y0, x1, y1, '#5b4e40');
    p.line(x0 + 1, y0, x1 + 1, y1, '#3b3128');
  };
  branch(25, 34, 8, 14);
  branch(28, 30, 44, 10);
  branch(26, 24, 24, 4);
  branch(14, 22, 8, 24);
  branch(38, 18, 46, 22);
  p.outline(OUTLINE);
  return p;
}

function stump() {
  const p = new Picture(32, 24);
  trunk(p, 6, 8, 20, 12, BARK);
  p.ellipse(16, 8, 10, 4, (x, y, nx, ny) => ramp(['#8a6a42', '#a6835a', '#c4a274'], 0.5 + Math.cos(Math.hypot(nx, ny) * 9) * 0.4, x, y));
  p.outline(OUTLINE);
  return p;
}

function rock(w, h, seed) {
  const p = new Picture(w, h);
  const palette = ['#4a4a4e', '#5e5e62', '#75747a', '#8d8c90', '#a8a7aa'];
  p.ellipse(w / 2, h * 0.55, w * 0.44, h * 0.4, (x, y, nx, ny) => {
    const facet = Math.floor((nx + 1) * 2.5) + Math.floor((ny + 1) * 2);
    const light = -0.55 * nx - 0.8 * ny + (hash3(facet, 1, seed) - 0.5) * 0.5;
    return ramp(palette, clamp(0.45 + light * 0.45, 0, 1), x, y);
  });
  // Moss on the top.
  for (let i = 0; i < w; i++) {
    const x = Math.round(w * 0.3 + hash3(i, 2, seed) * w * 0.4);
    const y = Math.round(h * 0.22 + hash3(i, 3, seed) * h * 0.12);
    p.paint_over(x, y, hash3(i, 4, seed) > 0.5 ? '#5a8a3e' : '#43703a');
  }
  p.outline(OUTLINE);
  return p;
}

function log() {
  const p = new Picture(56, 24);
  for (let y = 6; y < 20; y++) {
    for (let x = 6; x < 50; x++) {
      const v = 0.75 - Math.abs(y - 10) / 12 + ((x + y * 3) % 7 === 0 ? -0.2 : 0);
      p.plot(x, y, ramp(BARK, clamp(v, 0, 1), x, y));
    }
  }
  p.ellipse(6, 13, 4, 7, (x, y, nx, ny) => ramp(['#8a6a42', '#a6835a', '#c4a274'], 0.5 + Math.cos(Math.hypot(nx, ny) * 7) * 0.4, x, y));
  p.outline(OUTLINE);
  return p;
}

function lily_pads() {
  const p = new Picture(40, 24);
  const pads = [[10, 8, 6], [26, 14, 7], [16, 18, 4], [32, 6, 4]];
  for (const [cx, cy, r] of pads) {
    p.ellipse(cx, cy, r, r * 0.6, (x, y, nx, ny) => {
      if (nx > 0.1 && Math.abs(ny) < 0.18) return null;
      return ramp(['#2c5e2e', '#3b7a3a', '#54944a'], 0.4 - ny * 0.4, x, y);
    });
  }
  p.set(26, 12, '#f4d3e6');
  p.set(25, 13, '#f4d3e6');
  p.set(27, 13, '#f4d3e6');
  p.set(26, 13, '#f6e27a');
  p.outline([22, 52, 60, 200]);
  return p;
}

function hay() {
  const p = new Picture(44, 34);
  p.ellipse(22, 18, 19, 13, (x, y, nx, ny) => {
    const straw = (x * 3 + y * 7) % 5 === 0 ? -0.15 : 0;
    return ramp(['#8a6a22', '#a8842e', '#c6a03e', '#dcbb58', '#ecd27a'], clamp(0.5 - ny * 0.4 - nx * 0.2 + straw, 0, 1), x, y);
  });
  p.outline(OUTLINE);
  return p;
}

// ---- buildings ----

const PLASTER = ['#b9ab8c', '#cbbd9c', '#dccfae', '#e8ddc0'];
const TIMBER = '#4b3221';

// A house front seen from above and ahead: a shingled roof with a ridge, the
// front wall with its windows and door, and the roof's shadow on the wall.
// Returns the picture and the doorway box.
function house({ w, h, roof, wall = PLASTER, stone = false, door_x = null, door_w = 20, chimney = true, windows = 2, seed }) {
  const p = new Picture(w, h);
  const wall_top = Math.round(h * 0.5);
  const base = h - 6;
  // Front wall.
  for (let y = wall_top; y < base; y++) {
    for (let x = 6; x < w - 6; x++) {
      // Plaster: lighter high up, a little grime near the ground, faint patches.
      let v = 0.62 - ((y - wall_top) / (base - wall_top)) * 0.22 + (hash3(x, y, seed) - 0.5) * 0.2
        + (hash3(x >> 3, y >> 2, seed + 1) - 0.5) * 0.1;
      if (stone) {
        const row = Math.floor((y - wall_top) / 6);
        const jx = (x + (row % 2) * 7) % 14;
        if ((y - wall_top) % 6 === 0 || jx === 0) v = 0.05;
        else v = 0.35 + hash3(Math.floor((x + (row % 2) * 7) / 14), row, seed) * 0.45;
      }
      p.set(x, y, ramp(wall, v, x, y));
    }
  }
  if (!stone) {
    // Timber framing: corner posts, a head beam and a sill, posts beside the
    // door, and braces running up from the sill into the corners of each bay.
    const door_left = door_x === null ? Math.round(w / 2 - 10) : door_x;
    const posts = [6, door_left - 4, door_left + 23, w - 8];
    for (const x of posts) {
      p.vline(x, wall_top, base - 1, TIMBER);
      p.vline(x + 1, wall_top, base - 1, '#5e3f28');
    }
    p.hline(6, w - 7, wall_top + 2, TIMBER);
    p.hline(6, w - 7, wall_top + 3, '#5e3f28');
    p.hline(6, w - 7, base - 2, TIMBER);
    p.hline(6, w - 7, base - 1, '#3a2618');
    const brace = (x0, x1) => {
      const span = base - 3 - (wall_top + 4);
      for (let i = 0; i <= span; i++) {
        const x = Math.round(x0 + ((x1 - x0) * i) / span);
        p.set(x, base - 3 - i, TIMBER);
        p.set(x + (x1 > x0 ? -1 : 1), base - 3 - i, '#5e3f28');
      }
    };
    brace(10, 24);
    brace(w - 12, w - 26);
  }
  // Foundation stones.
  for (let x = 6; x < w - 6; x++) {
    p.set(x, base - 1, (x % 6 === 0) ? '#3d3a36' : '#6c6861');
    p.set(x, base, (x % 6 === 0) ? '#2e2b28' : '#57534d');
  }
  // Door.
  const dw = door_w;
  const dh = Math.round((base - wall_top) * 0.62);
  const dx = door_x === null ? Math.round(w / 2 - dw / 2) : door_x;
  const dy = base - dh;
  p.rect(dx - 2, dy - 2, dw + 4, dh + 2, '#3a2618');
  for (let y = dy; y < base; y++) {
    for (let x = dx; x < dx + dw; x++) {
      const plank = (x - dx) % 5 === 0;
      p.set(x, y, plank ? '#4a2e1a' : ramp(['#5e3a20', '#744a2a', '#8a5a34'], 0.5 + (y === dy ? 0.4 : 0) - (x - dx) / dw * 0.3, x, y));
    }
  }
  p.set(dx + dw - 5, dy + Math.round(dh / 2), '#e0b84a');
  p.set(dx + dw - 5, dy + Math.round(dh / 2) + 1, '#8a6a22');
  // Windows with shutters and a warm glint.
  const slots = [];
  for (let i = 0; i < windows; i++) {
    const slot = ((i + 0.5) / windows) * (w - 12) + 6;
    if (Math.abs(slot - (dx + dw / 2)) < dw) continue;
    slots.push(Math.round(slot));
  }
  if (slots.length === 0) slots.push(Math.round(w * 0.2), Math.round(w * 0.8));
  for (const sx of slots) {
    const wy = wall_top + 10;
    p.rect(sx - 8, wy - 1, 16, 14, '#3a2618');
    p.rect(sx - 6, wy, 12, 12, '#26313e');
    p.rect(sx - 6, wy, 12, 5, '#33465a');
    p.vline(sx, wy, wy + 11, '#3a2618');
    p.hline(sx - 6, sx + 5, wy + 6, '#3a2618');
    p.set(sx - 4, wy + 1, '#9fc3d8');
    p.set(sx + 2, wy + 1, '#9fc3d8');
    p.rect(sx - 11, wy - 1, 3, 14, shade(roof[2], 0.9));
    p.rect(sx + 8, wy - 1, 3, 14, shade(roof[2], 0.9));
    p.rect(sx - 7, wy + 13, 14, 2, '#5a3d26');
    p.set(sx - 5, wy + 12, '#d94f5c');
    p.set(sx - 2, wy + 12, '#f0c646');
    p.set(sx + 2, wy + 12, '#d94f5c');
  }
  // Roof: rows of rounded shingles, lighter up by the ridge (it faces the sky),
  // darker towards the eave and the two ends, with a ridge cap along the top
  // and barge boards down the gable ends.
  const eave = wall_top + 3;
  const top = 7;
  for (let y = top; y < eave; y++) {
    const row = Math.floor((y - top) / 5);
    const ly = (y - top) % 5;
    for (let x = 2; x < w - 2; x++) {
      const sx = x + (row % 2) * 3;
      const lx = sx % 6;
      const shingle = hash3(Math.floor(sx / 6), row, seed);
      const ends = Math.min(x - 2, w - 3 - x);
      let v = 0.82 - ((y - top) / (eave - top)) * 0.42 + (shingle - 0.5) * 0.22 - (ends < 6 ? (6 - ends) * 0.04 : 0);
      if (ly === 4) v -= 0.34;
      else if (lx === 0) v -= 0.24;
      else if (ly === 3 && (lx === 1 || lx === 5)) v -= 0.16;
      else if (ly === 0) v += 0.1;
      if (shingle > 0.93) v -= 0.12;
      p.set(x, y, ramp(roof, clamp(v, 0, 1), x, y));
    }
  }
  // Ridge cap.
  for (let x = 3; x < w - 3; x++) {
    p.set(x, top - 3, roof[roof.length - 2]);
    p.set(x, top - 2, (x % 4 === 0) ? roof[2] : roof[roof.length - 1]);
    p.set(x, top - 1, roof[3]);
    p.set(x, top, shade(roof[1], 0.9));
  }
  // Barge boards at the gable ends.
  for (let y = top - 2; y < eave; y++) {
    p.set(1, y, '#3a2618');
    p.set(2, y, '#5e3f26');
    p.set(w - 3, y, '#4a3120');
    p.set(w - 2, y, '#3a2618');
  }
  // Eave board and its shadow on the wall.
  p.hline(0, w - 1, eave, shade(roof[0], 0.7));
  p.hline(0, w - 1, eave + 1, shade(roof[0], 0.5));
  for (let y = eave + 2; y < eave + 6; y++) {
    for (let x = 6; x < w - 6; x++) if (bayer(x, y) < (eave + 6 - y) / 5) p.plot(x, y, [20, 14, 10, 110]);
  }
  if (chimney) {
    const cx = Math.round(w * 0.72);
    for (let y = 0; y < 22; y++) {
      for (let x = cx; x < cx + 12; x++) {
        const brick = (y % 4 === 0) || ((x + Math.floor(y / 4) * 3) % 6 === 0);
        p.set(x, y, brick ? '#4a3a32' : ramp(['#7a4a3a', '#8e5846', '#a36752'], 0.6 - (x - cx) / 16, x, y));
      }
    }
    // Where the chimney meets the roof: a strip of flashing.
    p.hline(cx - 1, cx + 12, 22, '#5b5450');
    p.rect(cx - 1, 0, 14, 2, '#5b5450');
    p.rect(cx + 3, 0, 6, 1, '#1e1a18');
  }
  p.outline(OUTLINE);
  return { pic: p, door: [dx, dy, dw, base - dy] };
}

const ROOF_RED = ['#5a1f1a', '#742a22', '#8f372a', '#a84634', '#c25a42', '#d77458'];
const ROOF_SLATE = ['#262d3a', '#313b4c', '#3d4a5e', '#4b5a70', '#5b6c84', '#7184a0'];
const ROOF_GREEN = ['#1f3a2c', '#284a38', '#325c44', '#3e6e52', '#4c8262', '#609676'];
const ROOF_BROWN = ['#3e2a1c', '#4f3624', '#62442e', '#765439', '#8a6646', '#a07b58'];

// ---- town furniture ----

function torch_frame(phase) {
  const p = new Picture(32, 64);
  // Pole and iron cup.
  trunk(p, 14, 20, 4, 41, ['#2e2016', '#47311f', '#5e422b', '#745436']);
  p.rect(11, 15, 10, 5, '#3b3b40');
  p.hline(11, 20, 15, '#6d6d74');
  p.hline(12, 19, 19, '#26262a');
  // Flame: a teardrop that flickers between four shapes.
  const lean = [0, 1, 0, -1][phase];
  const tall = [12, 13, 11, 13][phase];
  for (let y = 0; y < 16; y++) {
    for (let x = 8; x < 24; x++) {
      const fy = (15 - y) / tall;
      if (fy > 1.05) continue;
      const cx = 16 + lean * fy * 2;
      const half = 4.6 * Math.sin(Math.min(1, fy) * Math.PI * 0.92 + 0.25) * (1 - fy * 0.35);
      const dx = Math.abs(x + 0.5 - cx);
      if (dx > half) continue;
      const heat = 1 - dx / Math.max(0.5, half) * 0.6 - fy * 0.5;
      const c = heat > 0.75 ? '#fff3b0' : heat > 0.55 ? '#ffd25a' : heat > 0.35 ? '#ff9f2e' : '#e8602a';
      p.set(x, y, c);
    }
  }
  if (phase % 2 === 0) p.set(16 + lean, 1, '#ffb347');
  p.outline([30, 20, 14, 255], { threshold: 200 });
  return p;
}

function well() {
  const p = new Picture(56, 64);
  // Stone ring.
  p.ellipse(28, 44, 24, 14, (x, y, nx, ny) => {
    const row = Math.floor((y - 30) / 5);
    const brick = ((x + row * 4) % 9 === 0) || (y - 30) % 5 === 0;
    return brick ? '#4a4844' : ramp(['#6c6963', '#85817a', '#9d9990', '#b5b0a6'], clamp(0.5 - ny * 0.4 - nx * 0.2, 0, 1), x, y);
  });
  p.ellipse(28, 39, 18, 8, '#1b2530');
  p.ellipse(28, 41, 14, 5, '#2b4a63');
  // Posts and roof.
  trunk(p, 6, 14, 4, 30, BARK);
  trunk(p, 46, 14, 4, 30, BARK);
  p.hline(8, 48, 20, '#5e422b');
  p.vline(28, 21, 34, '#8a8070');
  p.rect(25, 33, 6, 5, '#6b4a2a');
  p.polygon([[2, 16], [28, 2], [54, 16], [50, 18], [6, 18]], (x, y) => ramp(ROOF_BROWN, clamp(0.8 - (y - 2) / 20 + ((x % 6 === 0) ? -0.2 : 0), 0, 1), x, y));
  p.outline(OUTLINE);
  return p;
}

function barrel() {
  const p = new Picture(22, 28);
  for (let y = 4; y < 25; y++) {
    const bulge = Math.sin(((y - 4) / 21) * Math.PI) * 2;
    for (let x = Math.round(3 - bulge); x < Math.round(19 + bulge); x++) {
      const band = y === 7 || y === 8 || y === 20 || y === 21;
      const v = 0.75 - (x - 3) / 20 - (x % 4 === 0 ? 0.15 : 0);
      p.set(x, y, band ? ramp(['#3a3a3e', '#5e5e64', '#808088'], clamp(v, 0, 1), x, y) : ramp(BARK, clamp(v + 0.2, 0, 1), x, y));
    }
  }
  p.ellipse(11, 4, 8, 3, (x, y) => ramp(['#6a4a2c', '#8a6440', '#a27a52'], 0.5, x, y));
  p.outline(OUTLINE);
  return p;
}

function crate() {
  const p = new Picture(26, 28);
  p.rect(2, 8, 22, 17, '#7a5534');
  p.rect(2, 2, 22, 6, '#a47a4c');
  for (let x = 2; x < 24; x += 5) p.vline(x, 8, 24, '#5e3f26');
  p.line(3, 9, 22, 23, '#5e3f26');
  p.rect(2, 8, 22, 1, '#4a3120');
  p.hline(2, 23, 2, '#c29866');
  p.outline(OUTLINE);
  return p;
}

function market_stall(canvas) {
  const p = new Picture(84, 76);
  trunk(p, 6, 20, 4, 50, BARK);
  trunk(p, 74, 20, 4, 50, BARK);
  // Counter with goods.
  p.rect(6, 50, 72, 18, '#6b4a2c');
  p.hline(6, 77, 50, '#8f6a42');
  p.hline(6, 77, 67, '#3e2a1a');
  const goods = ['#d9483b', '#e8b23a', '#7cb342', '#c9703a'];
  for (let i = 0; i < 8; i++) {
    const gx = 10 + i * 8;
    p.ellipse(gx + 3, 47, 3, 3, (x, y, nx, ny) => shade(goods[i % goods.length], 1.1 - ny * 0.3 - nx * 0.1));
  }
  // Striped awning.
  for (let y = 4; y < 26; y++) {
    const droop = y > 20 ? Math.round(Math.sin((y - 20) * 0.5)) : 0;
    for (let x = 0; x < 84; x++) {
      const stripe = Math.floor(x / 12) % 2 === 0;
      const v = 0.8 - (y - 4) / 30;
      p.set(x, y + droop, ramp(stripe ? canvas : ['#b9b2a4', '#d7d0c0', '#eee8da', '#faf6ec'], clamp(v, 0, 1), x, y));
    }
  }
  for (let x = 0; x < 84; x += 6) p.ellipse(x + 3, 26, 3, 2, Math.floor(x / 12) % 2 === 0 ? canvas[1] : '#cfc8b8');
  p.outline(OUTLINE);
  return p;
}

function bench() {
  const p = new Picture(44, 22);
  p.rect(4, 12, 3, 7, '#3e2a1a');
  p.rect(37, 12, 3, 7, '#3e2a1a');
  p.rect(2, 8, 40, 5, '#8a6440');
  p.hline(2, 41, 8, '#b08a5c');
  p.rect(2, 2, 40, 4, '#7a5534');
  p.hline(2, 41, 2, '#a47a4c');
  p.outline(OUTLINE);
  return p;
}

function fence() {
  const p = new Picture(32, 26);
  for (const x of [2, 28]) trunk(p, x, 4, 3, 20, ['#4a3220', '#6b4a2c', '#8a6440', '#a47a4c']);
  p.rect(0, 8, 32, 3, '#8a6440');
  p.rect(0, 16, 32, 3, '#7a5534');
  p.hline(0, 31, 8, '#b08a5c');
  p.hline(0, 31, 16, '#a47a4c');
  p.outline(OUTLINE);
  return p;
}

function doormat() {
  const p = new Picture(28, 12);
  for (let y = 0; y < 12; y++) {
    for (let x = 0; x < 28; x++) {
      const border = x < 2 || x > 25 || y < 2 || y > 9;
      p.set(x, y, border ? '#6a2e24' : ((x + y) % 4 < 2 ? '#a2483a' : '#b85a46'));
    }
  }
  return p;
}

function stepping_stones() {
  const p = new Picture(48, 28);
  for (const [cx, cy, rx, ry] of [[8, 8, 7, 5], [24, 16, 8, 5], [40, 9, 6, 4], [14, 22, 5, 4]]) {
    p.ellipse(cx, cy, rx, ry, (x, y, nx, ny) => ramp(['#6e6a62', '#8a867c', '#a5a196', '#bdb8ac'], clamp(0.55 - ny * 0.4 - nx * 0.15, 0, 1), x, y));
  }
  p.outline([40, 44, 34, 180]);
  return p;
}

function petals() {
  const p = new Picture(56, 28);
  const rng = new Rng(77);
  for (let i = 0; i < 60; i++) {
    const a = rng.range(0, Math.PI * 2);
    const r = Math.sqrt(rng.next());
    p.set(Math.round(28 + Math.cos(a) * 26 * r), Math.round(14 + Math.sin(a) * 12 * r), rng.pick(['#f2b9ca', '#e497b2', '#fbe0e8']));
  }
  return p;
}

function mushrooms() {
  const p = new Picture(18, 14);
  for (const [x, y, r] of [[5, 8, 3], [11, 10, 2], [13, 6, 3]]) {
    p.vline(x, y, 13, '#e8dcc4');
    p.ellipse(x + 0.5, y, r, r * 0.7, (px, py, nx, ny) => (ny < -0.2 && (px + py) % 3 === 0 ? '#f4efe4' : ramp(['#8a2a22', '#b23a2c', '#d05a40'], 0.6 - ny * 0.3, px, py)));
  }
  p.outline([40, 28, 20, 255]);
  return p;
}

function rock_small(seed) {
  const p = rock(20, 14, seed);
  return p;
}

// A vegetable bed: rows of tilled soil with cabbages and sprouts, lying flat.
function garden() {
  const p = new Picture(72, 48);
  for (let y = 0; y < 48; y++) {
    for (let x = 0; x < 72; x++) {
      const ridge = y % 12 < 7;
      const v = (ridge ? 0.6 : 0.25) + (hash3(x, y, 5) - 0.5) * 0.25 - (y % 12 === 6 ? 0.2 : 0);
      p.set(x, y, ramp(['#3b2718', '#4d3320', '#60412a', '#734f33'], clamp(v, 0, 1), x, y));
    }
  }
  for (let row = 0; row < 4; row++) {
    for (let i = 0; i < 6; i++) {
      const cx = 7 + i * 11 + (row % 2) * 4;
      const cy = row * 12 + 3;
      if (row % 2 === 0) {
        p.ellipse(cx, cy, 4, 3, (x, y, nx, ny) => ramp(['#3f7a3a', '#5a9a48', '#7cb85a', '#a2d27a'], clamp(0.6 - ny * 0.4 - nx * 0.2, 0, 1), x, y));
      } else {
        p.set(cx, cy, '#5a9a48');
        p.set(cx - 1, cy - 1, '#7cb85a');
        p.set(cx + 1, cy - 1, '#7cb85a');
      }
    }
  }
  return p;
}

// An anvil on a stump block, for the smith.
function anvil() {
  const p = new Picture(30, 28);
  trunk(p, 9, 16, 12, 11, BARK);
  p.ellipse(15, 16, 6, 2, '#8a6a42');
  const iron = ['#2a2c32', '#3c3f47', '#555963', '#737884', '#9aa0ac'];
  p.polygon([[2, 6], [24, 6], [28, 8], [24, 11], [20, 11], [18, 15], [11, 15], [9, 11], [6, 11], [2, 9]],
    (x, y) => ramp(iron, clamp(0.75 - (y - 6) / 12 - (x > 20 ? 0.1 : 0), 0, 1), x, y));
  p.hline(3, 24, 6, iron[4]);
  p.set(8, 7, '#c8ccd4');
  p.outline(OUTLINE);
  return p;
}

// A stone planter box with flowers spilling over its rim.
function planter(seed) {
  const p = new Picture(36, 32);
  const stones = ['#6c665e', '#857f75', '#9d978c', '#b5afa3'];
  for (let y = 14; y < 30; y++) {
    for (let x = 2; x < 34; x++) {
      const joint = (y - 14) % 8 === 0 || (x + (Math.floor((y - 14) / 8) % 2) * 6) % 12 === 0;
      p.set(x, y, joint ? '#4a453f' : ramp(stones, clamp(0.75 - (x - 2) / 48 - (y - 14) / 40, 0, 1), x, y));
    }
  }
  p.hline(2, 33, 14, '#c8c2b4');
  p.rect(4, 12, 28, 3, '#4b3322');
  foliage(p, [[10, 10, 7, 5], [18, 8, 8, 6], [26, 10, 7, 5]], LEAF, seed);
  const rng = new Rng(seed + 1);
  for (let i = 0; i < 10; i++) {
    const x = rng.int(5, 30);
    const y = rng.int(4, 13);
    if (!p.alpha(x, y)) continue;
    const c = rng.pick(['#e84a5f', '#f6d24a', '#f2eee0', '#d46ab8']);
    p.set(x, y, c);
    p.set(x + 1, y, c);
    p.set(x, y - 1, '#fff4c0');
  }
  p.outline(OUTLINE);
  return p;
}

function gate_post() {
  const p = new Picture(30, 80);
  const stones = ['#5a5650', '#6e6a63', '#85817a', '#9b968d', '#b0aba1'];
  for (let y = 14; y < 76; y++) {
    const row = Math.floor((y - 14) / 7);
    for (let x = 4; x < 26; x++) {
      const jx = (x - 4 + (row % 2) * 5) % 11;
      const joint = (y - 14) % 7 === 0 || jx === 0;
      const v = 0.7 - (x - 4) / 30 + (hash3(Math.floor((x + (row % 2) * 5) / 11), row, 9) - 0.5) * 0.25;
      p.set(x, y, joint ? '#3e3b37' : ramp(stones, clamp(v, 0, 1), x, y));
    }
  }
  // A wider cap with a lit top.
  for (let y = 6; y < 14; y++) {
    for (let x = 1; x < 29; x++) {
      const v = y < 9 ? 0.9 : 0.55 - (x - 1) / 60;
      p.set(x, y, ramp(stones, clamp(v, 0, 1), x, y));
    }
  }
  p.hline(1, 28, 13, '#3e3b37');
  p.ellipse(15, 5, 7, 4, (x, y, nx, ny) => ramp(stones, clamp(0.8 - ny * 0.3 - nx * 0.2, 0, 1), x, y));
  p.outline(OUTLINE);
  return p;
}

function signpost() {
  const p = new Picture(52, 64);
  trunk(p, 24, 10, 5, 50, ['#3a2616', '#5b3e24', '#7a5533', '#94693f']);
  const board = (y, dir) => {
    const x0 = dir > 0 ? 26 : 4;
    for (let j = 0; j < 9; j++) {
      for (let i = 0; i < 22; i++) {
        const tip = dir > 0 ? i > 17 && Math.abs(j - 4) > 21 - i : i < 4 && Math.abs(j - 4) > i;
        if (tip) continue;
        const v = 0.75 - j / 14 + (i % 7 === 0 ? -0.15 : 0);
        p.set(x0 + i, y + j, ramp(['#6b4a2c', '#8a6440', '#a47a4c', '#c29866'], clamp(v, 0, 1), x0 + i, y + j));
      }
    }
    // Painted letters, too small to read: a line of dark marks.
    for (let i = 4; i < 18; i += 2) p.set(x0 + i, y + 4, '#3e2a1a');
  };
  board(12, 1);
  board(25, -1);
  p.outline(OUTLINE);
  return p;
}

// ---- the catalogue: name -> picture and index extras ----

function catalogue() {
  const out = {};
  const add = (name, pic, meta = {}) => {
    out[name] = { pic, meta };
  };
  const foot = (pic, fw, fh, lift = 0) => [Math.round((pic.w - fw) / 2), pic.h - fh - lift, fw, fh];

  const round = tree_round(64, 84, LEAF, 11);
  add('tree_round', round, { foot: foot(round, 12, 8, 4) });
  const round_dark = tree_round(64, 84, LEAF_DARK, 12);
  add('tree_slim_a', tree_slim(13), { foot: [17, 80, 10, 6] });
  add('tree_slim_b', round_dark, { foot: foot(round_dark, 12, 8, 4) });
  const cherry = tree_round(64, 84, CHERRY, 14);
  add('cherry_a', cherry, { foot: foot(cherry, 12, 8, 4) });
  const pa = pine(56, 100, 4, 21);
  add('pine_a', pa, { foot: foot(pa, 10, 7, 4) });
  const pb = pine(64, 112, 5, 22, PINE_BLUE);
  add('pine_b', pb, { foot: foot(pb, 10, 7, 4) });
  const pc = pine(48, 86, 4, 23, PINE_LIGHT);
  add('pine_c', pc, { foot: foot(pc, 9, 6, 4) });
  const ph = pine(84, 148, 6, 24);
  add('pine_huge', ph, { foot: foot(ph, 14, 8, 4) });
  const ps = pine(36, 60, 3, 25, PINE_LIGHT);
  add('pine_small', ps, { foot: foot(ps, 8, 6, 3) });
  add('dead_tree', dead_tree(26), { foot: [21, 64, 10, 7] });
  add('bush_a', bush(38, 30, 31), { foot: [8, 20, 22, 6] });
  add('bush_b', bush(32, 26, 32, LEAF, '#d4394a'), { foot: [6, 17, 20, 6] });
  add('bush_c', bush(36, 28, 33, LEAF_DARK), { foot: [8, 19, 20, 6] });
  add('bush_d', bush(30, 24, 34, LEAF_DARK, '#5a6ad8'), { foot: [6, 16, 18, 5] });
  add('flowers_a', flowers(['#f2eee0', '#f6d24a', '#e58fb0'], 41));
  add('flowers_b', flowers(['#9d7ae0', '#5a8ae0', '#f2eee0'], 42));
  add('ferns', ferns(43));
  add('reeds_a', reeds(44, false));
  add('reeds_b', reeds(45, false));
  add('cattail_a', reeds(46, true));
  add('hay', hay(), { foot: [6, 20, 32, 9] });
  add('stump', stump(), { foot: [7, 12, 18, 7] });
  add('rock_big', rock(44, 34, 51), { foot: [6, 18, 32, 11] });
  add('rock_small', rock_small(52));
  add('log', log(), { foot: [4, 8, 48, 11] });
  add('mushrooms', mushrooms());
  add('lily_pads', lily_pads(), { flat: true });
  add('doormat', doormat(), { flat: true });
  add('stepping_stones', stepping_stones(), { flat: true });
  add('petals', petals(), { flat: true });

  const houses = {
    house_red: { w: 144, h: 140, roof: ROOF_RED, seed: 61 },
    house_slate: { w: 128, h: 132, roof: ROOF_SLATE, stone: true, wall: ['#6f6b64', '#85817a', '#9b968d', '#b0aba1'], seed: 62 },
    inn: { w: 192, h: 156, roof: ROOF_GREEN, windows: 4, seed: 63 },
    house_a: { w: 160, h: 200, roof: ROOF_RED, stone: true, wall: ['#6f6b64', '#85817a', '#9b968d', '#b0aba1'], door_w: 40, windows: 2, seed: 65 },
    smithy: { w: 144, h: 132, roof: ROOF_BROWN, stone: true, wall: ['#6a5e52', '#7e7165', '#948678', '#a89a8b'], door_x: 28, windows: 2, seed: 64 },
  };
  for (const [name, spec] of Object.entries(houses)) {
    const { pic, door } = house(spec);
    // The walls block from the foundation up to about a third of the wall's height.
    const fh = Math.round(pic.h * 0.2);
    add(name, pic, { foot: [4, pic.h - 6 - fh, pic.w - 8, fh], door });
  }

  const frames = [0, 1, 2, 3].map((phase) => torch_frame(phase));
  const torch_meta = { foot: [12, 56, 8, 6], anim: ['torch_0', 'torch_1', 'torch_2', 'torch_3'], fps: 8, glow: [16, 8, 0xffa850] };
  add('torch', frames[0], torch_meta);
  frames.forEach((pic, i) => add(`torch_${i}`, pic));
  add('well', well(), { foot: [4, 38, 48, 20] });
  add('barrel', barrel(), { foot: [3, 18, 16, 8] });
  add('crate', crate(), { foot: [2, 16, 22, 9] });
  add('market_stall', market_stall(['#8a2a2a', '#a83a36', '#c64a44', '#de6258']), { foot: [4, 56, 76, 14] });
  add('market_stall_b', market_stall(['#23507a', '#2e6494', '#3a78ac', '#4c8cc0']), { foot: [4, 56, 76, 14] });
  add('bench', bench(), { foot: [2, 8, 40, 10] });
  add('fence', fence(), { foot: [0, 14, 32, 8] });
  add('gate_post', gate_post(), { foot: [4, 66, 22, 9] });
  add('planter', planter(71), { foot: [2, 18, 32, 12] });
  add('anvil', anvil(), { foot: [4, 14, 22, 13] });
  add('garden', garden(), { flat: true });
  add('signpost', signpost(), { foot: [22, 54, 9, 6] });
  require('./props_more').add_more(out, add);
  require('./props_loot').add_loot(add);
  require('./props_home').add_home(add);
  return out;
}

// Height for the normal map: a dome that rises from the picture's outline
// (how far a pixel lies inside, up to 6 pixels) plus the picture's own light
// and dark, so leaves, shingles and stones stand out.
function height_of(pic) {
  const w = pic.w;
  const h = pic.h;
  const depth = new Float32Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (pic.alpha(x, y) < 128) continue;
      let d = 6;
      for (let r = 1; r < 6; r++) {
        if (pic.alpha(x - r, y) < 128 || pic.alpha(x + r, y) < 128 || pic.alpha(x, y - r) < 128 || pic.alpha(x, y + r) < 128) {
          d = r;
          break;
        }
      }
      const c = pic.get(x, y);
      const luma = (c[0] * 0.3 + c[1] * 0.59 + c[2] * 0.11) / 255;
      depth[y * w + x] = (d / 6) * 0.55 + luma * 0.45;
    }
  }
  return (x, y) => (x < 0 || y < 0 || x >= w || y >= h ? 0 : depth[y * w + x]);
}

// Shelf packing, tallest first, 2 pixels apart; deterministic by name order on ties.
function pack(entries, width) {
  const order = [...entries].sort((a, b) => b[1].pic.h - a[1].pic.h || (a[0] < b[0] ? -1 : 1));
  const PAD = 2;
  let x = PAD;
  let y = PAD;
  let shelf = 0;
  const places = {};
  for (const [name, { pic }] of order) {
    if (x + pic.w + PAD > width) {
      x = PAD;
      y += shelf + PAD;
      shelf = 0;
    }
    places[name] = { x, y };
    x += pic.w + PAD;
    shelf = Math.max(shelf, pic.h);
  }
  return { places, height: y + shelf + PAD };
}

const ATLAS_W = 1024;

function build_atlas() {
  const items = catalogue();
  const entries = Object.entries(items);
  const { places, height } = pack(entries, ATLAS_W);
  const atlas = new Picture(ATLAS_W, height);
  const normals = new Picture(ATLAS_W, height);
  const index = {};
  for (const [name, { pic, meta }] of entries) {
    const { x, y } = places[name];
    atlas.blit(pic, x, y, { replace: true });
    const nmap = normal_map(pic.w, pic.h, height_of(pic), { strength: 1.6, mask: (px, py) => pic.alpha(px, py) > 0 });
    normals.blit(nmap, x, y, { replace: true });
    index[name] = { x, y, w: pic.w, h: pic.h, ...meta };
  }
  const sorted = {};
  for (const name of Object.keys(index).sort()) sorted[name] = index[name];
  return { atlas, normals, index: sorted, pictures: items };
}

module.exports = { ATLAS_W, build_atlas, catalogue };
