'use strict';
// The dungeon approach (doors of every portal kind before the gateways that
// host them, cave mouths and the seven seal styles), Vadudadoz (a region of
// 3,200 x 3,200 px whose rifts heal when its shard is restored at the shrine)
// and the third deep floor. None is reached by a door of the town: the test
// control enters them (POST /__test/world_enter).

const { MapBuilder, grass_pick } = require('./maps');
const { fbm } = require('./raster');
const { T } = require('./tiles');

// A door record standing on a prop's doorway, 2 px below its bottom edge.
function door_at(obj, m, k, extra = {}, dx = 0, dy = 0) {
  const cx = obj.x + m.door[0] + m.door[2] / 2 + dx;
  const bottom = obj.y + m.door[1] + m.door[3];
  return { k, x: Math.round(cx - 20), y: Math.round(bottom + 2 + dy), w: 40, h: 16, ...extra };
}

// A "Hole_Black" cave mouth: `wide` x `high` tiles from tile (tx, ty).
function hole(b, tx, ty, wide, high) {
  return (x, y) => x >= tx + 1 && x <= tx + wide - 1 && y >= ty + 1 && y <= ty + high - 1;
}

function approach(table, props_index) {
  const W = 80;
  const H = 48;
  const b = new MapBuilder('dungeon_approach', W, H, table, props_index, 9401);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  b.base('Grass', 'Grass', grass_pick(41));
  b.terrain('Dirt_Brown', 'Dirt_Brown', (x, y) => Math.abs(y - 26 - (noise(x, y, 3) - 0.5) * 2) < 1.6);
  b.terrain('Rock_Dark', 'Rock_Dark', (x, y) => y > 34 && x > 36);
  const mouths = [hole(b, 40, 36, 12, 5), hole(b, 60, 36, 13, 5)];
  b.terrain('Hole_Black', 'Rock_Dark', (x, y) => mouths.some((m) => m(x, y)));
  const m = (name) => props_index[name];
  const place = (name, cx, foot) => b.prop(name, cx, foot, { force: true });
  const house = place('house_a', 6 * T, 22 * T);
  const delve = place('delve_gate_1', 15 * T, 22 * T);
  const gate = place('homestead_gate', 22 * T, 22 * T);
  const temple = place('temple_ruin', 31 * T, 22 * T);
  const tomb = place('mausoleum', 42 * T, 22 * T);
  const citadel = place('citadel', 56 * T, 22 * T);
  const doors = [
    door_at(house, m('house_a'), 'dungeon', { dg: 1, sealed: true, seal: 'web' }),
    // A second dungeon door before the same house finds its doorway taken; its oval stands on the
    // door's lower edge, 70 px further down, clear of the doorway.
    door_at(house, m('house_a'), 'dungeon', { dg: 2 }, 6, 70),
    door_at(delve, m('delve_gate_1'), 'dungeon', { dg: 3, sealed: true, seal: 'sand' }),
    door_at(gate, m('homestead_gate'), 'leave'),
    door_at(temple, m('temple_ruin'), 'deep', { dg: 4, sealed: true, seal: 'coral' }),
    door_at(tomb, m('mausoleum'), 'dungeon', { dg: 5, sealed: true, seal: 'ice' }),
    door_at(citadel, m('citadel'), 'dungeon', { dg: 6, sealed: true, seal: 'magma' }),
    // Cave mouths 12 and 13 tiles wide: the first fits its portal, the second is too wide.
    { k: 'dungeon', x: 44 * T, y: 40 * T, w: 4 * T, h: 16, dg: 7, sealed: true, seal: 'chains' },
    { k: 'dungeon', x: 64 * T, y: 40 * T, w: 4 * T, h: 16, dg: 8 },
    // Free doors on the open grass.
    { k: 'dungeon', x: 10 * T, y: 32 * T, w: 40, h: 16, dg: 9, sealed: true, seal: 'ward' },
    { k: 'homestead', x: 20 * T, y: 32 * T, w: 40, h: 16 },
  ];
  b.prop('torch', 26 * T, 25 * T, { force: true });
  b.scatter(['tree_round', 'pine_a', 'bush_a', 'rock_big'], 30, (x, y) => y > 28 * T && y < 34 * T && x > 26 * T && x < 36 * T, { gap: 8 });
  b.wall_rect(0, 0, W, 1);
  return {
    id: 'dungeon_approach',
    title: 'The Sealed Approach',
    doc: b.document(),
    spawn: { x: 30 * T, y: 27 * T, f: 'north' },
    arrive: { exit: { x: 30 * T, y: 27 * T, f: 'north' } },
    doors,
    zones: [],
    lights: [[26 * T, 25 * T - 56, 150, 0xffa850, 'fire']],
    decals: [],
    npcs: [],
  };
}

function vadudadoz(table, props_index) {
  const W = 100;
  const H = 100;
  const b = new MapBuilder('vadudadoz', W, H, table, props_index, 9501);
  const noise = (x, y, s) => fbm(x, y, 6, s);
  b.base('Grass', 'Grass', grass_pick(51));
  b.terrain('Grass_Dark', 'Grass_Dark', (x, y) => noise(x, y, 4) < 0.35);
  b.terrain('Dirt_Tan', 'Dirt_Tan', (x, y) => Math.abs(x - 50) < 1.5 || Math.abs(y - 50) < 1.5);
  b.terrain('Water', 'Water', (x, y) => Math.hypot(x - 80, y - 20) < 5);
  for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) if (Math.hypot(x + 0.5 - 80, y + 0.5 - 20) < 4.6) b.walls[y * W + x] = 1;
  b.scatter(['tree_round', 'pine_a', 'pine_b', 'cherry_a', 'bush_a', 'rock_big'], 160,
    (x, y) => Math.abs(x / T - 50) > 12 || Math.abs(y / T - 50) > 10, { gap: 10 });
  b.prop('torch', 47 * T, 47 * T, { force: true });
  b.prop('torch', 53 * T, 47 * T, { force: true });
  return {
    id: 'vadudadoz',
    title: 'Vadudadoz',
    doc: b.document(),
    spawn: { x: 50 * T, y: 54 * T, f: 'north' },
    arrive: { exit: { x: 50 * T, y: 54 * T, f: 'north' } },
    doors: [
      { k: 'shrine', x: 49 * T, y: 46 * T, w: 2 * T, h: T, label: 'The Shrine of the Shard' },
      { k: 'dungeon', x: 20 * T, y: 80 * T, w: 40, h: 16, dg: 11 },
    ],
    zones: [{ k: 'safe', x: 40 * T, y: 42 * T, w: 20 * T, h: 16 * T }],
    lights: [[47 * T, 47 * T - 56, 150, 0xffa850, 'fire'], [53 * T, 47 * T - 56, 150, 0xffa850, 'fire']],
    decals: [],
    npcs: [
      { id: 'npc1', x: 46 * T, y: 52 * T, f: 'south', look: 'guard', n: 'Warden Ilsa', k: 'guard' },
      { id: 'npc2', x: 30 * T, y: 30 * T, f: 'east', look: 'ranger', n: 'Corvin', k: 'ranger' },
    ],
  };
}

function deep_d3(table, props_index) {
  const W = 40;
  const H = 30;
  const b = new MapBuilder('deep_d3', W, H, table, props_index, 9601);
  b.base('Rock_Dark', 'Rock_Dark', () => 0);
  b.terrain('Dirt_Dark', 'Dirt_Dark', (x, y) => x > 3 && y > 3 && x < W - 3 && y < H - 3);
  b.wall_rect(0, 0, W, 2);
  b.prop('torch', 20 * T, 10 * T, { force: true });
  return {
    id: 'deep_d3',
    title: 'The Deep, Third Floor',
    doc: b.document(),
    spawn: { x: 20 * T, y: 20 * T, f: 'north' },
    arrive: { exit: { x: 20 * T, y: 20 * T, f: 'north' } },
    doors: [{ k: 'down', x: 30 * T, y: 8 * T, w: 2 * T, h: T }],
    zones: [],
    meta: { dark: true, instance: true },
    lights: [[20 * T, 10 * T - 56, 150, 0xffa850, 'fire']],
    decals: [],
    npcs: [],
  };
}

module.exports = { approach, deep_d3, vadudadoz };
