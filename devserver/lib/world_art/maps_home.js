'use strict';
// The homestead: a meadow round one player's fenced plot. The plot itself (soil,
// crops, trees, furniture, the house) is the server's state (lib/homestead.js),
// drawn by the client over this map; the map carries the grass, a few wild
// flowers, ferns, mushrooms and tufts, some of them where the plot's soil and
// house stand (the client hides those), and the way out.

const { MapBuilder, grass_pick } = require('./maps');
const { fbm } = require('./raster');
const { T } = require('./tiles');

const W = 30;
const H = 24;
// The plot in tiles: x, y, w, h.
const PLOT_RECT = [5, 4, 20, 15];
// Where the hero arrives, and the gate out (inside the fence, by its south side).
const SPAWN = { x: 16 * T + 16, y: 17 * T + 8, f: 'north' };
const LEAVE = { k: 'leave', x: 15 * T, y: 18 * T - 14, w: 2 * T, h: 14, label: 'Leave your homestead' };

function homestead(table, props_index) {
  const b = new MapBuilder('homestead', W, H, table, props_index, 9701);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  const [px, py, pw, ph] = PLOT_RECT;
  const inside = (x, y) => x >= px && y >= py && x < px + pw && y < py + ph;
  b.base('Grass', 'Grass', grass_pick(61));
  b.terrain('Grass_Dark', 'Grass_Dark', (x, y) => !inside(x, y) && noise(x, y, 3) < 0.55);
  b.terrain('Dirt_Brown', 'Dirt_Brown', (x, y) => x >= 15 && x <= 17 && y >= 17);
  b.wall_rect(0, 0, W, 1);
  b.wall_rect(0, 0, 1, H);
  b.wall_rect(W - 1, 0, 1, H);
  b.wall_rect(0, H - 1, W, 1);
  // Wild plants: on the soil (row 13), just above the house (row 5) and in the open.
  const deco = (name, tx, row) => b.prop(name, tx * T + 16, (row + 1) * T, { force: true, deco: true });
  deco('flowers_a', 9, 13);
  deco('ferns', 16, 5);
  deco('mushrooms', 12, 10);
  deco('flowers_b', 20, 17);
  deco('grass_tuft', 6, 16);
  deco('grass_tuft', 23, 5);
  deco('flowers_b', 7, 9);
  b.prop('doormat', 16 * T, 18 * T - 4, { force: true });
  // Outside the fence: trees, bushes and rocks round the meadow.
  const near_fence = (x, y) => {
    const tx = x / T;
    const ty = y / T;
    return tx > px - 1.5 && ty > py - 1 && tx < px + pw + 1.5 && ty < py + ph + 2;
  };
  b.scatter(['tree_round', 'pine_a', 'pine_c', 'bush_a', 'bush_c', 'rock_big'], 40, (x, y) => !near_fence(x, y), { gap: 6 });
  b.scatter(['flowers_a', 'flowers_b', 'ferns', 'mushrooms', 'grass_tuft'], 30, (x, y) => !near_fence(x, y), { deco: true });
  return {
    id: 'homestead',
    title: 'Your Homestead',
    doc: b.document(),
    spawn: SPAWN,
    arrive: { exit: SPAWN },
    doors: [LEAVE],
    zones: [{ k: 'safe', x: 0, y: 0, w: W * T, h: H * T }],
    meta: { plot: true, instance: true },
    lights: [],
    decals: [],
    npcs: [],
  };
}

module.exports = { LEAVE, PLOT_RECT, SPAWN, homestead };
