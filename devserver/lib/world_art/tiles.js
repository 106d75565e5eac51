'use strict';
// The terrain tile sheet: 32-pixel tiles in 32 columns with a 1-pixel margin and
// 2 pixels between tiles, each tile's edge pixels copied outward into that gap
// (so filtering at a tile's border never picks up its neighbour). Beside each
// terrain's solid fill tile it holds the 14 transition tiles that blend the
// terrain into whatever lies below it, chosen by which of a tile's four corners
// the terrain covers. Fill tiles sit at the cell numbers the client's terrain
// table expects for their layer (so a fill reads as its terrain, a transition
// as an edge). A second sheet of the same layout holds the normal map.

const { Picture, bayer, clamp, fbm, hash3, mix, normal_map, ramp, rgb, shade } = require('./raster');

const T = 32;
const COLUMNS = 32;
const ROWS = 25;
const MARGIN = 1;
const SPACING = 2;
const SHEET_W = MARGIN * 2 + COLUMNS * T + (COLUMNS - 1) * SPACING;
const SHEET_H = MARGIN * 2 + ROWS * T + (ROWS - 1) * SPACING;

// Corner bits of a transition tile: which corners the terrain covers.
const TL = 1;
const TR = 2;
const BL = 4;
const BR = 8;
const FULL = 15;

// A 32x32 canvas that wraps at its borders, with a height value per pixel.
class TileCanvas {
  constructor() {
    this.pic = new Picture(T, T);
    this.height = new Float32Array(T * T).fill(0.5);
  }

  set(x, y, colour, h) {
    const wx = ((x % T) + T) % T;
    const wy = ((y % T) + T) % T;
    this.pic.set(wx, wy, colour);
    if (h !== undefined) this.height[wy * T + wx] = h;
  }

  h(x, y) {
    return this.height[(((y % T) + T) % T) * T + (((x % T) + T) % T)];
  }
}

// ---- terrain painters: each fills a whole tile, seamless with itself ----

const GRASS = ['#2c5428', '#366530', '#417538', '#4f873d', '#5f9844', '#74ab4e'];
const GRASS_DARK = ['#1f3f22', '#27492a', '#2f5630', '#386236', '#436f3c'];

function paint_grass(c, variant, palette, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      // The broad field is shared by every variant, so variants side by side join softly.
      const broad = fbm(x, y, 16, seed, T);
      const fine = hash3(x, y, seed * 31 + variant);
      const v = broad * 0.7 + fine * 0.3;
      // The sward is nearly flat for the light; only blades and pebbles stand up.
      c.set(x, y, ramp(palette, v * 0.8 + 0.1, x, y), 0.49 + fine * 0.02);
    }
  }
  // Blades: short strokes, light on top and dark at the root, kept inside the tile.
  const n = 22 + variant * 3;
  for (let i = 0; i < n; i++) {
    const x = 1 + Math.floor(hash3(i, variant, seed + 5) * 30);
    const y = 2 + Math.floor(hash3(variant, i, seed + 9) * 28);
    const tall = hash3(i, i, seed + variant) > 0.6 ? 3 : 2;
    c.set(x, y - tall + 1, palette[palette.length - 1], 0.75);
    for (let k = 1; k < tall; k++) c.set(x, y - tall + 1 + k, palette[palette.length - 2], 0.62);
    c.set(x, y + 1, palette[0], 0.35);
  }
  const flower = (x, y, petal, heart) => {
    c.set(x, y - 1, petal, 0.7);
    c.set(x - 1, y, petal, 0.7);
    c.set(x + 1, y, petal, 0.7);
    c.set(x, y + 1, petal, 0.7);
    c.set(x, y, heart, 0.75);
    c.set(x + 1, y + 2, palette[0], 0.4);
  };
  if (variant === 2) {
    flower(8, 9, '#f2eee0', '#f0c640');
    flower(21, 20, '#f2eee0', '#f0c640');
    flower(14, 26, '#f2eee0', '#f0c640');
  } else if (variant === 3) {
    flower(10, 12, '#f0d04a', '#b07a20');
    flower(23, 8, '#e58fb0', '#f6e6a0');
  } else if (variant === 4) {
    // Clover patch: rounded dark leaves with a light rim.
    for (const [cx, cy] of [[12, 14], [15, 12], [17, 15], [13, 17]]) {
      c.set(cx, cy, palette[1], 0.6);
      c.set(cx + 1, cy, palette[2], 0.6);
      c.set(cx, cy - 1, palette[4], 0.62);
    }
  } else if (variant === 5) {
    // A pebble or two.
    for (const [px, py] of [[9, 20], [22, 11]]) {
      c.set(px, py, '#8d8a7c', 0.8);
      c.set(px + 1, py, '#a8a596', 0.85);
      c.set(px, py + 1, '#5d5b50', 0.55);
      c.set(px + 1, py + 1, '#6e6b5e', 0.55);
    }
  }
}

function paint_dirt(palette, pebble) {
  return (c, variant, seed) => {
    for (let y = 0; y < T; y++) {
      for (let x = 0; x < T; x++) {
        const broad = fbm(x, y, 16, seed, T);
        const fine = hash3(x, y, seed + 3);
        c.set(x, y, ramp(palette, 0.5 + (broad - 0.5) * 0.55 + (fine - 0.5) * 0.5, x, y), 0.44 + broad * 0.06);
      }
    }
    // A few pebbles, kept sparse and soft: the one fill tile repeats along every
    // path, and a busy pattern would show its grid.
    const spots = [[7, 6, true], [22, 12, false], [13, 24, false], [27, 27, true]];
    for (const [x, y, big] of spots) {
      c.set(x, y, pebble[1], 0.7);
      if (big) {
        c.set(x + 1, y, pebble[1], 0.7);
        c.set(x, y - 1, pebble[2], 0.75);
      }
      c.set(x, y + 1, pebble[0], 0.35);
    }
  };
}

const STONE = ['#857661', '#958570', '#a4937c', '#b3a289', '#c1b197'];
// Paver rows of 8 pixels, each with its own joints; the pattern repeats every tile.
const PAVER_ROWS = [[0, 13, 22], [5, 16, 27], [2, 10, 21], [8, 18, 29]];

function paint_stone(c, variant, seed) {
  for (let row = 0; row < 4; row++) {
    const joints = PAVER_ROWS[row];
    for (let k = 0; k < joints.length; k++) {
      const x0 = joints[k];
      const x1 = k + 1 < joints.length ? joints[k + 1] : joints[0] + T;
      const tone = hash3(row, k, seed + 11);
      const y0 = row * 8;
      for (let y = y0; y < y0 + 8; y++) {
        for (let x = x0; x < x1; x++) {
          const lx = x - x0;
          const ly = y - y0;
          const w = x1 - x0;
          const fine = hash3(x, y, seed + 7);
          let v = 0.25 + tone * 0.45 + (fine - 0.5) * 0.18;
          let h = 0.75;
          if (lx === 0 || ly === 0) {
            // The joint: dark mortar.
            c.set(x, y, '#4e453b', 0.3);
            continue;
          }
          if (ly === 1 || lx === 1) {
            v += 0.22;
            h = 0.8;
          } else if (ly === 7 || lx === w - 1) {
            v -= 0.2;
            h = 0.65;
          }
          c.set(x, y, ramp(STONE, v, x, y), h);
        }
      }
      // A chip or a worn spot now and then.
      if (tone > 0.7) c.set(x0 + 3, row * 8 + 4, STONE[0], 0.6);
    }
  }
}

const SAND = ['#a98c5a', '#b99b66', '#c8ab74', '#d6ba83', '#e2c892'];

function paint_sand(c, variant, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const broad = fbm(x, y, 16, seed, T);
      const ripple = 0.5 + 0.5 * Math.sin((x * 0.35 + y * 0.9 + broad * 4) * 1.1);
      const fine = hash3(x, y, seed + 1);
      const v = broad * 0.5 + ripple * 0.25 + fine * 0.25;
      c.set(x, y, ramp(SAND, v, x, y), 0.45 + ripple * 0.05);
      if (fine > 0.97) c.set(x, y, '#8a7450', 0.5);
      else if (fine < 0.025) c.set(x, y, '#f1dca8', 0.52);
    }
  }
}

const WATER = ['#17405f', '#1c4c70', '#225a82', '#296894', '#3276a4'];

function paint_water(c, variant, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      // Mostly one deep blue; the broad field only stirs it a little, so the
      // pattern does not repeat visibly tile after tile.
      const broad = fbm(x, y, 16, seed, T);
      const fine = hash3(x, y, seed + 2 + variant);
      c.set(x, y, ramp(WATER, 0.5 + (broad - 0.5) * 0.45 + (fine - 0.5) * 0.2, x, y), 0.34);
    }
  }
  // Wavelets: short light dashes with a darker trough under them.
  const n = 4 + variant;
  for (let i = 0; i < n; i++) {
    const x = 3 + Math.floor(hash3(i, variant, seed + 4) * 22);
    const y = 3 + Math.floor(hash3(variant, i, seed + 6) * 26);
    const len = 3 + Math.floor(hash3(i, 7, seed + variant) * 4);
    for (let k = 0; k < len; k++) {
      const edge = k === 0 || k === len - 1;
      c.set(x + k, y, edge ? '#4f8fb8' : '#79b3d4', 0.36);
      c.set(x + k + 1, y + 1, '#1a4768', 0.33);
    }
  }
}

// ---- the terrains and how each meets the ground below it ----

// `fill` is the cell value (tile number + 1) the client's terrain table knows
// for the layer; terrains without one count whole, so any cell is fine.
const TERRAINS = {
  Grass: { paint: (c, v) => paint_grass(c, v, GRASS, 101), variants: 6, seed: 101, edges: false },
  // Shady grass: plain, plain again with other blades, and clover; no flowers.
  Grass_Dark: { paint: (c, v) => paint_grass(c, [0, 1, 4][v], GRASS_DARK, 101), variants: 3, seed: 101, edges: 'soft' },
  Sand: { paint: paint_sand, fill: 337, seed: 211, edges: 'sand' },
  Dirt_Brown: {
    paint: paint_dirt(['#4b3322', '#5b3e29', '#6b4a31', '#7b5739', '#8c6443'], ['#3d2c1f', '#8f8574', '#b3a893']),
    fill: 101, seed: 307, edges: 'path',
  },
  Dirt_Tan: {
    paint: paint_dirt(['#735a3b', '#846843', '#94774d', '#a48658', '#b49563'], ['#5a4630', '#a49b86', '#c8bea6']),
    fill: 98, seed: 401, edges: 'path',
  },
  Stone_Tan: { paint: paint_stone, fill: 791, seed: 503, edges: 'curb' },
  Water: { paint: paint_water, variants: 3, seed: 601, edges: 'shore' },
  // The cave's and the interiors' terrains, after the rest so that the others keep their cells.
  ...require('./tiles_more').TERRAINS_MORE,
};

// Which terrain covers a pixel of a transition tile: the corners blend
// bilinearly, and a noise that repeats every tile (so neighbours agree along
// their shared border) roughens the line.
function coverage(mask, x, y, seed, roughness) {
  const u = (x + 0.5) / T;
  const v = (y + 0.5) / T;
  const tl = mask & TL ? 1 : 0;
  const tr = mask & TR ? 1 : 0;
  const bl = mask & BL ? 1 : 0;
  const br = mask & BR ? 1 : 0;
  const b = tl * (1 - u) * (1 - v) + tr * u * (1 - v) + bl * (1 - u) * v + br * u * v;
  const n = fbm(((x % T) + T) % T, ((y % T) + T) % T, 8, seed, T) - 0.5;
  return b + n * roughness;
}

const EDGE_STYLE = {
  soft: { roughness: 0.7 },
  sand: { roughness: 0.55 },
  path: { roughness: 0.6 },
  curb: { roughness: 0.16 },
  shore: { roughness: 0.45 },
};

function paint_edge(fill, mask, terrain) {
  const style = EDGE_STYLE[terrain.edges];
  const c = new TileCanvas();
  const inside = (x, y) => coverage(mask, x, y, terrain.seed + 9, style.roughness) > 0.5;
  const depth = (x, y) => {
    // Distance (in pixels, up to 3) from the edge of the covered area.
    for (let d = 1; d <= 3; d++) {
      if (!inside(x - d, y) || !inside(x + d, y) || !inside(x, y - d) || !inside(x, y + d)) return d;
    }
    return 4;
  };
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const base = fill.pic.get(x, y);
      const bh = fill.height[y * T + x];
      if (!inside(x, y)) {
        // Just outside: a lip of the ground below, or nothing.
        const near = inside(x - 1, y) || inside(x + 1, y) || inside(x, y - 1) || inside(x, y + 1);
        if (near && terrain.edges === 'path' && hash3(x, y, 77) < 0.55) c.set(x, y, [38, 74, 34, 255], 0.55);
        else if (near && terrain.edges === 'shore') c.set(x, y, [74, 62, 42, 200], 0.42);
        else if (near && terrain.edges === 'curb') c.set(x, y, [40, 52, 34, 150], 0.45);
        else c.set(x, y, [0, 0, 0, 0], 0.5);
        continue;
      }
      const d = depth(x, y);
      let col = base;
      let h = bh;
      if (terrain.edges === 'soft') {
        // Dithered blend into the lighter grass below.
        if (d === 1 && bayer(x, y) < 0.5) col = [0, 0, 0, 0];
        else if (d <= 2) col = mix(base, '#3f7236', 0.35);
      } else if (terrain.edges === 'sand') {
        if (d === 1) col = bayer(x, y) < 0.5 ? shade(base, 0.86) : [0, 0, 0, 0];
      } else if (terrain.edges === 'path') {
        if (d === 1) { col = shade(base, 0.72); h = bh - 0.1; } else if (d === 2) col = shade(base, 0.86);
      } else if (terrain.edges === 'curb') {
        if (d === 1) { col = rgb('#4c4236'); h = 0.55; } else if (d === 2) { col = rgb('#cdbda2'); h = 0.9; }
      } else if (terrain.edges === 'shore') {
        if (d === 1) { col = rgb(hash3(x, y, 5) < 0.7 ? '#d9eef2' : '#9fd0df'); h = 0.4; } else if (d === 2) col = mix(base, '#58a7bf', 0.6);
        else if (d === 3) col = mix(base, '#3f8fb0', 0.35);
      }
      c.set(x, y, col, h);
    }
  }
  return c;
}

// Lays out every terrain's tiles on the sheet and paints them. Gives the
// sheet, its normal map and the table of cell values by terrain.
function build_sheet() {
  const cells = new Array(COLUMNS * ROWS).fill(null);
  const taken = new Set();
  for (const t of Object.values(TERRAINS)) if (t.fill) taken.add(t.fill - 1);
  let next = 0;
  const take = () => {
    while (taken.has(next)) next++;
    if (next >= cells.length) throw new Error('tile sheet is full');
    taken.add(next);
    return next++;
  };
  const table = {};
  for (const [name, terrain] of Object.entries(TERRAINS)) {
    const entry = { fill: [], edges: {} };
    const count = terrain.fill ? 1 : terrain.variants || 1;
    const fills = [];
    for (let v = 0; v < count; v++) {
      const id = terrain.fill && v === 0 ? terrain.fill - 1 : take();
      const c = new TileCanvas();
      terrain.paint(c, v, terrain.seed);
      cells[id] = c;
      fills.push(c);
      entry.fill.push(id + 1);
    }
    if (terrain.edges) {
      for (let mask = 1; mask < FULL; mask++) {
        const id = take();
        cells[id] = paint_edge(fills[0], mask, terrain);
        entry.edges[mask] = id + 1;
      }
    }
    table[name] = entry;
  }

  const sheet = new Picture(SHEET_W, SHEET_H);
  const normals = new Picture(SHEET_W, SHEET_H);
  cells.forEach((c, id) => {
    if (!c) return;
    const col = id % COLUMNS;
    const row = Math.floor(id / COLUMNS);
    const ox = MARGIN + col * (T + SPACING);
    const oy = MARGIN + row * (T + SPACING);
    const nmap = normal_map(T, T, (x, y) => c.h(x, y), { strength: 3.0, mask: (x, y) => c.pic.alpha(x, y) > 0 });
    // The tile and a one-pixel copy of its border all round.
    for (let y = -1; y <= T; y++) {
      for (let x = -1; x <= T; x++) {
        const sx = clamp(x, 0, T - 1);
        const sy = clamp(y, 0, T - 1);
        sheet.set(ox + x, oy + y, c.pic.get(sx, sy));
        normals.set(ox + x, oy + y, nmap.get(sx, sy));
      }
    }
  });
  return { sheet, normals, table };
}

// The cell value for a terrain at a tile whose corners are covered as `mask`;
// `pick` (0..1) chooses among fill variants. 0 when no corner is covered.
function cell_for(table, terrain, mask, pick = 0) {
  if (!mask) return 0;
  const entry = table[terrain];
  if (mask === FULL || !entry.edges[mask]) {
    return entry.fill[Math.min(entry.fill.length - 1, Math.floor(pick * entry.fill.length))];
  }
  return entry.edges[mask];
}

module.exports = {
  BL, BR, COLUMNS, FULL, MARGIN, ROWS, SHEET_H, SHEET_W, SPACING, T, TERRAINS, TL, TR, build_sheet, cell_for,
};
