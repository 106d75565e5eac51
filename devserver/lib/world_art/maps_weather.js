'use strict';
// The four maps of the town's weather kinds, behind four more of Brightwater's
// doors: the Frostmere snow field (snow and ice cells, an "ice" decal on the
// frozen pond, a bonfire), the Cinder Waste under falling ash, the Gloam Marsh
// under blight and the Hushwood under fog. Each carries its `weather` kind in
// its meta and a `time_offset` of its own, and an exit back to the door it was
// entered by.

const { MapBuilder, dist_to_path, grass_pick } = require('./maps');
const { house_door, nearest_prop } = require('./maps_more');
const { fbm, Picture, hash3, ramp } = require('./raster');
const { T } = require('./tiles');

const W = 40;
const H = 30;

// The way in from the south edge and the exit there, back to where one came from.
function south_exit(back, label = 'Brightwater', to = 'brightwater') {
  return {
    spawn: { x: 20 * T, y: 27 * T, f: 'north' },
    arrive: { exit: { x: 20 * T, y: 27 * T, f: 'north' } },
    doors: [{ k: 'exit', x: 18 * T, y: (H - 1) * T, w: 4 * T, h: T, label, to, arrive: back }],
  };
}

const PATH = [[20, 30], [20, 22], [16, 16], [19, 9], [24, 4]];

// ---------------- Frostmere ----------------

// A frozen puddle for the pond's middle: pale blue ice with darker cracks and
// a white rim; every ice pixel is clearly bluer than it is red.
function ice_decal() {
  const p = new Picture(128, 72);
  p.ellipse(64, 36, 62, 34, (x, y, nx, ny) => {
    const r = Math.hypot(nx, ny);
    if (r > 0.9) return ramp(['#c8d8e8', '#dde8f2', '#eef4fa'], hash3(x >> 1, y >> 1, 9), x, y);
    const crack = Math.abs(Math.sin(x * 0.21 + Math.sin(y * 0.17) * 2.2)) < 0.06 || Math.abs(Math.sin(y * 0.33 - x * 0.07)) < 0.04;
    if (crack) return '#6a8fb0';
    return ramp(['#8fb8d8', '#a6c8e4', '#bcd8ee'], fbm(x / 12, y / 12, 3, 41), x, y);
  });
  return p;
}

function snow_field(table, props_index, back) {
  const b = new MapBuilder('frostmere', W, H, table, props_index, 9401);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  const pond = { x: 26, y: 13, rx: 5.5, ry: 3.6 };
  const pond_d = (x, y) => Math.hypot((x - pond.x) / pond.rx, (y - pond.y) / pond.ry) + (noise(x, y, 3) - 0.5) * 0.2;
  b.base('Grass', 'Grass', grass_pick(41));
  b.terrain('Snow_1', 'Snow_1', (x, y) => noise(x, y, 5) > 0.12);
  b.terrain('Dirt_Brown', 'Dirt_Brown', (x, y) => dist_to_path(x, y, PATH) <= 0.8 + noise(x, y, 7) * 0.4 && pond_d(x, y) > 1.3);
  b.terrain('Ice', 'Ice', (x, y) => pond_d(x, y) < 1.0);
  const rim = (x, y) => Math.min(x / T, y / T - 1, W - x / T, H - y / T) < 3;
  const on_path = (x, y) => dist_to_path(x / T, y / T, PATH) <= 2.0;
  const dry = (x, y) => pond_d(x / T, y / T) > 1.4;
  const camp = (x, y) => Math.hypot(x / T - 12, y / T - 18) < 3.5;
  b.prop('log', 12 * T - 40, 18 * T + 26, { force: true });
  b.prop('stump', 12 * T + 44, 18 * T + 18, { force: true });
  b.scatter(['pine_huge', 'pine_a', 'pine_small', 'pine_b'], 55, (x, y) => rim(x, y) && !on_path(x, y), { gap: 0 });
  b.scatter(['pine_small', 'dead_tree', 'pine_c'], 12, (x, y) => !rim(x, y) && !on_path(x, y) && dry(x, y) && !camp(x, y), { gap: 30 });
  b.scatter(['rock_big', 'rock_small', 'rock_small'], 16, (x, y) => !on_path(x, y) && dry(x, y) && !camp(x, y), { deco: true });
  b.wall_rect(0, 0, W, 1);
  return {
    id: 'frostmere',
    title: 'Frostmere',
    doc: b.document(),
    ...south_exit(back),
    zones: [],
    meta: { weather: 'snow' },
    time_offset: 600,
    lights: [[12 * T, 18 * T, 110, 0xff8a2a, 'bonfire']],
    decals: [{ name: 'ice', x: pond.x * T - 64, y: pond.y * T - 36, k: 'ice' }],
    npcs: [],
  };
}

// ---------------- Cinder Waste ----------------

function ash_waste(table, props_index, back) {
  const b = new MapBuilder('cinder_waste', W, H, table, props_index, 9501);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  b.base('Grass', 'Grass', grass_pick(51));
  b.terrain('Dirt_Dark', 'Dirt_Dark', (x, y) => noise(x, y, 3) > 0.08);
  b.terrain('Rock_Dark', 'Rock_Dark', (x, y) => noise(x, y, 4) > 0.62 && dist_to_path(x, y, PATH) > 2);
  b.terrain('Dirt_Brown', 'Dirt_Brown', (x, y) => dist_to_path(x, y, PATH) <= 0.9 + noise(x, y, 7) * 0.4);
  const on_path = (x, y) => dist_to_path(x / T, y / T, PATH) <= 2.0;
  b.scatter(['dead_tree', 'dead_tree', 'stump'], 34, (x, y) => !on_path(x, y), { gap: 10 });
  b.scatter(['rock_big', 'rock_small', 'log'], 28, (x, y) => !on_path(x, y), { deco: true });
  b.wall_rect(0, 0, W, 1);
  return {
    id: 'cinder_waste',
    title: 'Cinder Waste',
    doc: b.document(),
    ...south_exit(back),
    zones: [],
    meta: { weather: 'ash' },
    time_offset: 1200,
    lights: [[22 * T, 12 * T, 120, 0xff7a2a, 'bonfire'], [16 * T, 22 * T, 160, 0xffc070, 'beacon']],
    decals: [],
    npcs: [],
  };
}

// ---------------- Gloam Marsh ----------------

function blight_marsh(table, props_index, back) {
  const b = new MapBuilder('gloam_marsh', W, H, table, props_index, 9601);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  const pools = [{ x: 10, y: 10, rx: 4, ry: 2.6 }, { x: 30, y: 18, rx: 5, ry: 3 }, { x: 27, y: 6, rx: 3, ry: 2 }];
  const pool_d = (x, y) => Math.min(...pools.map((p) => Math.hypot((x - p.x) / p.rx, (y - p.y) / p.ry))) + (noise(x, y, 3) - 0.5) * 0.25;
  b.base('Grass', 'Grass', grass_pick(61));
  b.terrain('Grass_Dark', 'Grass_Dark', (x, y) => noise(x, y, 4) < 0.45);
  b.terrain('Mud_Brown', 'Mud_Brown', (x, y) => pool_d(x, y) < 1.5 || noise(x, y, 6) > 0.7);
  b.terrain('Water_Purple', 'Water', (x, y) => pool_d(x, y) < 1.0);
  for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) if (pool_d(x + 0.5, y + 0.5) < 0.92) b.walls[y * W + x] = 1;
  const on_path = (x, y) => dist_to_path(x / T, y / T, PATH) <= 2.0;
  const shore = (x, y) => { const d = pool_d(x / T, y / T); return d > 1.05 && d < 1.6; };
  const dry = (x, y) => pool_d(x / T, y / T) > 1.6;
  b.scatter(['reeds_a', 'reeds_b', 'cattail_a'], 50, (x, y) => shore(x, y) && !on_path(x, y), { gap: 0 });
  b.scatter(['dead_tree', 'tree_slim_a', 'dead_tree'], 24, (x, y) => dry(x, y) && !on_path(x, y), { gap: 12 });
  b.scatter(['mushrooms', 'ferns'], 30, (x, y) => dry(x, y) && !on_path(x, y), { deco: true });
  b.wall_rect(0, 0, W, 1);
  return {
    id: 'gloam_marsh',
    title: 'Gloam Marsh',
    doc: b.document(),
    ...south_exit(back),
    zones: [],
    meta: { weather: 'blight' },
    time_offset: 1800,
    lights: [[20 * T, 14 * T, 110, 0xb080ff, 'lamp']],
    decals: [],
    npcs: [],
  };
}

// ---------------- Hushwood, north of Misty Hollow ----------------

function fog_wood(table, props_index, back) {
  const b = new MapBuilder('hushwood', W, H, table, props_index, 9701);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  b.base('Grass', 'Grass', grass_pick(71));
  b.terrain('Grass_Dark', 'Grass_Dark', (x, y) => noise(x, y, 4) < 0.5);
  b.terrain('Dirt_Brown', 'Dirt_Brown', (x, y) => dist_to_path(x, y, PATH) <= 0.9 + noise(x, y, 7) * 0.4);
  const on_path = (x, y) => dist_to_path(x / T, y / T, PATH) <= 2.2;
  // A tree line across the wood's middle, north of the clearing by the path.
  const line = (x, y) => Math.abs(y / T - 12) < 1.2 && x / T > 4 && x / T < 36;
  b.scatter(['pine_huge', 'pine_a', 'pine_b', 'pine_c'], 22, (x, y) => line(x, y) && !on_path(x, y), { gap: 0 });
  b.scatter(['pine_huge', 'pine_b', 'tree_round', 'pine_a'], 70, (x, y) => !line(x, y) && !on_path(x, y), { gap: 6 });
  b.scatter(['ferns', 'bush_a', 'bush_c'], 30, (x, y) => !on_path(x, y), { gap: 2 });
  b.scatter(['mushrooms', 'flowers_b'], 30, (x, y) => !on_path(x, y), { deco: true });
  b.wall_rect(0, 0, W, 1);
  return {
    id: 'hushwood',
    title: 'Hushwood',
    doc: b.document(),
    ...south_exit(back, 'Misty Hollow', 'misty_hollow'),
    zones: [],
    meta: { weather: 'fog' },
    time_offset: 300,
    lights: [[20 * T, 20 * T, 90, 0xffd08a, 'lamp']],
    decals: [],
    npcs: [],
  };
}

// The weather maps and the doors to them: three on houses of the town, given the
// built town, and the Hushwood at the end of Misty Hollow's path.
function weather_doors(table, props_index, town) {
  const find = (name, near_x, near_y) => nearest_prop(town, name, near_x, near_y);
  const ne = find('house_red', 35 * T, 11 * T);
  const sw = find('house_red', 14 * T, 29 * T);
  const smithy = find('smithy', 7 * T, 17 * T);
  const ways = [
    [ne, props_index.house_red, 'frostmere', 'Frostmere', snow_field],
    [sw, props_index.house_red, 'cinder_waste', 'Cinder Waste', ash_waste],
    [smithy, props_index.smithy, 'gloam_marsh', 'Gloam Marsh', blight_marsh],
  ].map(([house, m, id, label, make]) => ({ way: house_door(house, m, id, label), make }));
  // Misty Hollow's path ends at its north rim (tile 12, 4).
  const hollow_door = { k: 'exit', x: 11 * T, y: 2 * T, w: 3 * T, h: T, label: 'Hushwood', to: 'hushwood' };
  const hollow_back = { x: 12 * T + 16, y: 4 * T + 20, f: 'south' };
  return {
    town_doors: ways.map((w) => w.way.door),
    hollow_doors: [hollow_door],
    maps: [...ways.map((w) => w.make(table, props_index, w.way.out)), fog_wood(table, props_index, hollow_back)],
  };
}

module.exports = { ice_decal, weather_doors };
