'use strict';
// Terrains of the cave and of house interiors: dark rock, dark dirt, glowing
// lava and a pale flagstone floor; and the hollow's cold ground: snow, a frozen
// puddle and mud. Each painter fills a whole 32-pixel tile,
// seamless with itself (the canvas wraps), with a height per pixel for the
// normal map. The fill cell values are the ones the client's terrain table
// knows for these layer names.

const { fbm, hash3, ramp } = require('./raster');

const T = 32;

const ROCK_DARK = ['#1c1a1f', '#242127', '#2d2a31', '#37333b', '#433e47'];
const DIRT_DARK = ['#2a2119', '#33281e', '#3d3024', '#47392b', '#524233'];
const LAVA = ['#5a1408', '#8a240c', '#c2410f', '#ea6a14', '#ff9a2a', '#ffd060'];
const FLAG = ['#8f897e', '#a19a8e', '#b3ac9f', '#c3bcaf', '#d2cbbe'];
const SNOW = ['#b9c6d6', '#c9d5e2', '#d8e2ec', '#e6edf4', '#f4f8fb'];
const ICE = ['#6f9fc0', '#86b3d0', '#9cc6de', '#b5d8ea', '#d2ebf5'];
const MUD = ['#2f2219', '#3a2a1e', '#453224', '#503b2b', '#5c4533'];

function paint_rock_dark(c, variant, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const broad = fbm(x, y, 16, seed, T);
      const mid = fbm(x, y, 8, seed + 4, T);
      const fine = hash3(x, y, seed + 1);
      const v = broad * 0.45 + mid * 0.35 + fine * 0.2;
      // Cracks where the middle noise crosses its mean.
      const crack = Math.abs(mid - 0.5) < 0.025;
      c.set(x, y, crack ? '#121014' : ramp(ROCK_DARK, v, x, y), crack ? 0.3 : 0.45 + v * 0.15);
    }
  }
}

function paint_dirt_dark(c, variant, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const broad = fbm(x, y, 16, seed, T);
      const fine = hash3(x, y, seed + 3);
      c.set(x, y, ramp(DIRT_DARK, 0.5 + (broad - 0.5) * 0.6 + (fine - 0.5) * 0.45, x, y), 0.44 + broad * 0.05);
    }
  }
  for (const [x, y] of [[6, 9], [20, 5], [15, 22], [26, 26]]) {
    c.set(x, y, '#6a5a48', 0.7);
    c.set(x, y + 1, '#1a140e', 0.35);
  }
}

function paint_lava(c, variant, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const broad = fbm(x, y, 16, seed + variant, T);
      const vein = 1 - Math.abs(fbm(x, y, 8, seed + 9, T) - 0.5) * 4;
      const v = Math.max(0, Math.min(1, broad * 0.55 + Math.max(0, vein) * 0.5));
      // The crust is dark and raised, the glowing veins low.
      c.set(x, y, ramp(LAVA, v, x, y), 0.55 - v * 0.2);
    }
  }
}

function paint_flagstone(c, variant, seed) {
  // Square flags of 16 pixels in staggered rows, grey mortar between them.
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const row = Math.floor(y / 16);
      const sx = (x + (row % 2) * 8) % T;
      const lx = sx % 16;
      const ly = y % 16;
      const tone = hash3(Math.floor(sx / 16), row, seed + 5);
      if (lx === 0 || ly === 0) {
        c.set(x, y, '#6b655b', 0.35);
        continue;
      }
      const fine = hash3(x, y, seed + 2);
      let v = 0.3 + tone * 0.4 + (fine - 0.5) * 0.15;
      if (lx === 1 || ly === 1) v += 0.15;
      if (lx === 15 || ly === 15) v -= 0.15;
      c.set(x, y, ramp(FLAG, v, x, y), 0.7);
    }
  }
}

function paint_snow(c, variant, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const broad = fbm(x, y, 16, seed + variant, T);
      const fine = hash3(x, y, seed + 7 + variant);
      // Soft drifts with a few glints.
      const glint = fine > 0.985;
      c.set(x, y, glint ? '#ffffff' : ramp(SNOW, 0.35 + broad * 0.5 + (fine - 0.5) * 0.15, x, y), 0.5 + broad * 0.12);
    }
  }
}

function paint_ice(c, variant, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const broad = fbm(x, y, 16, seed + variant, T);
      const streak = fbm(x + y, y, 8, seed + 3, T);
      // Pale streaks across a smooth blue sheet, and a thin crack.
      const crack = Math.abs(fbm(x, y, 16, seed + 11, T) - 0.5) < 0.012;
      const v = broad * 0.5 + (streak > 0.6 ? 0.35 : 0.1);
      c.set(x, y, crack ? '#eef8fc' : ramp(ICE, v, x, y), 0.4);
    }
  }
}

function paint_mud(c, variant, seed) {
  for (let y = 0; y < T; y++) {
    for (let x = 0; x < T; x++) {
      const broad = fbm(x, y, 16, seed, T);
      const puddle = fbm(x, y, 8, seed + 5, T) < 0.3;
      const fine = hash3(x, y, seed + 2);
      // Wet puddles sit low and shine a little.
      if (puddle) c.set(x, y, fine > 0.9 ? '#6b5a4a' : '#281c14', 0.38);
      else c.set(x, y, ramp(MUD, 0.45 + (broad - 0.5) * 0.7 + (fine - 0.5) * 0.3, x, y), 0.46 + broad * 0.06);
    }
  }
}

// Entries for the tile sheet's terrain table (see tiles.js).
const TERRAINS_MORE = {
  Rock_Dark: { paint: paint_rock_dark, fill: 113, seed: 701, edges: 'curb' },
  Dirt_Dark: { paint: paint_dirt_dark, fill: 104, seed: 709, edges: 'path' },
  Lava: { paint: paint_lava, variants: 2, seed: 719, edges: 'shore' },
  Stone_White: { paint: paint_flagstone, fill: 788, seed: 727, edges: 'curb' },
  // Snow and ice count whole wherever they lie; mud only on its fill cell.
  Snow_1: { paint: paint_snow, variants: 2, seed: 733, edges: 'soft' },
  Ice: { paint: paint_ice, variants: 2, seed: 739, edges: 'shore' },
  Mud_Brown: { paint: paint_mud, fill: 125, seed: 743, edges: 'path' },
};

module.exports = { TERRAINS_MORE };
