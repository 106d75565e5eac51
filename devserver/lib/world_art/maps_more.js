'use strict';
// The maps behind three of Brightwater's doors: the inn's common room (an
// interior), Emberdeep, the old mine under the slate house in the north-west (a
// dark cave with lava and torches), and Misty Hollow behind the slate house in
// the south-east (an open glade under a colour grade). Each has an exit back to
// the door it was entered by; the town's doors stand on its doormats.

const { MapBuilder, dist_to_path, grass_pick } = require('./maps');
const { fbm } = require('./raster');
const { T } = require('./tiles');

// The trigger box on a house's doormat and the spot in front of it where one arrives back.
function house_door(house, m, to, label) {
  const cx = house.x + m.door[0] + m.door[2] / 2;
  const ground = house.y + m.door[1] + m.door[3];
  return {
    door: { k: 'exit', x: Math.round(cx - 14), y: Math.round(ground + 2), w: 28, h: 14, label, to },
    out: { x: Math.round(cx), y: Math.round(ground + 40), f: 'south' },
  };
}

// ---------------- The Sleeping Fox, inside ----------------

function inn_room(table, props_index, back) {
  const W = 16;
  const H = 12;
  const b = new MapBuilder('sleeping_fox', W, H, table, props_index, 9101);
  b.base('Stone_White', 'Stone_White', () => 0);
  // Walls all round but the door in the middle of the bottom row.
  b.wall_rect(0, 0, W, 2);
  b.wall_rect(0, 0, 1, H);
  b.wall_rect(W - 1, 0, 1, H);
  b.wall_rect(0, H - 1, 7, 1);
  b.wall_rect(9, H - 1, W - 9, 1);
  b.prop('hearth', 8 * T, 3 * T + 8, { force: true });
  b.prop('bookcase', 3 * T, 3 * T + 12, { force: true });
  b.prop('bookcase', 13 * T, 3 * T + 12, { force: true });
  b.prop('rug', 8 * T, 7 * T + 20, { force: true });
  b.prop('table', 5 * T, 7 * T, { force: true });
  b.prop('table', 11 * T, 7 * T, { force: true });
  b.prop('bed', 2 * T + 8, 10 * T + 8, { force: true });
  b.prop('barrel', 14 * T, 9 * T, { force: true });
  b.prop('barrel', 14 * T + 18, 9 * T + 6, { force: true });
  b.prop('crate', 13 * T + 8, 10 * T + 8, { force: true });
  return {
    id: 'sleeping_fox',
    title: 'The Sleeping Fox',
    doc: b.document(),
    spawn: { x: 8 * T, y: 9 * T, f: 'north' },
    arrive: { exit: { x: 8 * T, y: 9 * T + 16, f: 'north' } },
    doors: [{ k: 'exit', x: 7 * T, y: (H - 1) * T + 8, w: 2 * T, h: 24, label: 'Brightwater', to: 'brightwater', arrive: back }],
    zones: [{ k: 'safe', x: 0, y: 0, w: W * T, h: H * T }],
    meta: { interior: true },
    // The lamps on the tables, and the fire in the hearth (inside the hearth's picture, so the
    // client sorts its flame at the hearth's bottom edge).
    lights: [[5 * T, 7 * T - 20, 110, 0xffd08a, 'lamp'], [11 * T, 7 * T - 20, 110, 0xffd08a, 'lamp'],
      [8 * T, 3 * T - 18, 120, 0xffa850, 'fire']],
    decals: [],
    npcs: [{ id: 'npc1', x: 6 * T, y: 5 * T, f: 'south', look: 'innkeeper', n: 'Old Wenna', k: 'innkeeper' }],
  };
}

// ---------------- Emberdeep ----------------

function cave(table, props_index, back) {
  const W = 40;
  const H = 30;
  const b = new MapBuilder('emberdeep', W, H, table, props_index, 9201);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  const path = [[20, 29], [20, 22], [14, 17], [12, 10], [20, 5], [30, 8], [32, 16], [26, 22], [20, 22]];
  const pools = [{ x: 8, y: 22, rx: 4.5, ry: 3 }, { x: 31, y: 24, rx: 5, ry: 3.2 }, { x: 25, y: 12, rx: 3, ry: 2.2 }];
  const pool_d = (x, y) => Math.min(...pools.map((p) => Math.hypot((x - p.x) / p.rx, (y - p.y) / p.ry))) + (noise(x, y, 3) - 0.5) * 0.25;
  const rim = (x, y) => Math.min(x, y, W - x, H - y) < 2.5 + noise(x, y, 2) * 2;

  b.base('Rock_Dark', 'Rock_Dark', () => 0);
  b.terrain('Dirt_Dark', 'Dirt_Dark', (x, y) => dist_to_path(x, y, path) <= 1.2 + noise(x, y, 5) * 0.6 && pool_d(x, y) > 1.2);
  b.terrain('Lava', 'Lava', (x, y) => pool_d(x, y) < 1.0);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      if (pool_d(x + 0.5, y + 0.5) < 0.95 || (rim(x + 0.5, y + 0.5) && !(x >= 18 && x <= 22 && y >= H - 3))) b.walls[y * W + x] = 1;
    }
  }
  const on_path = (x, y) => dist_to_path(x / T, y / T, path) <= 2.0;
  const dry = (x, y) => pool_d(x / T, y / T) > 1.3;
  const inside = (x, y) => !rim(x / T, y / T) && dry(x, y);
  b.scatter(['stalagmite_a', 'stalagmite_b', 'stalagmite_b'], 40, (x, y) => inside(x, y) && !on_path(x, y), { gap: 6 });
  b.scatter(['crystal'], 6, (x, y) => inside(x, y) && !on_path(x, y), { gap: 40 });
  b.scatter(['rock_big', 'rock_small', 'rock_small'], 20, (x, y) => inside(x, y) && !on_path(x, y), { deco: true });
  const torches = [[19, 26], [22, 26], [14, 19], [11, 12], [19, 6], [29, 9], [31, 15]];
  for (const [tx, ty] of torches) b.prop('torch', tx * T, ty * T, { force: true });
  b.prop('brazier', 26 * T, 20 * T, { force: true });
  const lights = [
    ...torches.map(([tx, ty]) => [tx * T, ty * T - 56, 150, 0xffa850, 'fire']),
    [16 * T, 8 * T, 0, 0xff8a2a, 'bonfire'],
    [26 * T, 20 * T - 30, 0, 0xffe0a8, 'beacon'],
    [20 * T, 5 * T, 90, 0x8ad0ff, 'lamp'],
  ];
  // The camp fire of the old miners: a ring of stones round it.
  for (let i = 0; i < 6; i++) {
    const a = (i / 6) * Math.PI * 2;
    b.prop('rock_small', 16 * T + Math.cos(a) * 22, 8 * T + Math.sin(a) * 14 + 6, { force: true, deco: true });
  }
  return {
    id: 'emberdeep',
    title: 'Emberdeep',
    doc: b.document(),
    spawn: { x: 20 * T, y: 27 * T, f: 'north' },
    arrive: { exit: { x: 20 * T + 16, y: 27 * T, f: 'north' } },
    doors: [{ k: 'exit', x: 19 * T, y: (H - 1) * T, w: 3 * T, h: T, label: 'Brightwater', to: 'brightwater', arrive: back }],
    zones: [],
    meta: { dark: true },
    lights,
    decals: [],
    npcs: [{ id: 'npc1', x: 17 * T, y: 10 * T, f: 'south', look: 'smith', n: 'Dunstan', k: 'smith' }],
  };
}

// ---------------- Misty Hollow ----------------

function hollow(table, props_index, back) {
  const W = 40;
  const H = 30;
  const b = new MapBuilder('misty_hollow', W, H, table, props_index, 9301);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  const pond = { x: 27, y: 14, rx: 5, ry: 3.5 };
  const pond_d = (x, y) => Math.hypot((x - pond.x) / pond.rx, (y - pond.y) / pond.ry) + (noise(x, y, 9) - 0.5) * 0.2;
  const path = [[20, 30], [19, 22], [15, 16], [17, 9], [12, 4]];
  b.base('Grass', 'Grass', grass_pick(31));
  b.terrain('Grass_Dark', 'Grass_Dark', (x, y) => noise(x, y, 4) < 0.3 || Math.min(x, y, W - x, H - y) < 3);
  b.terrain('Sand', 'Sand', (x, y) => pond_d(x, y) < 1.35);
  b.terrain('Dirt_Brown', 'Dirt_Brown', (x, y) => dist_to_path(x, y, path) <= 1.0 + noise(x, y, 7) * 0.5);
  b.terrain('Water', 'Water', (x, y) => pond_d(x, y) < 1.0);
  // The cold ground of the hollow: a snowdrift in the north-east, a frozen puddle in the west
  // and mud where the path comes in, each with its own footsteps.
  const snow_d = (x, y) => Math.hypot((x - 33) / 5, (y - 6) / 3.5) + (noise(x, y, 13) - 0.5) * 0.3;
  const ice_d = (x, y) => Math.hypot((x - 8) / 3, (y - 21) / 2) + (noise(x, y, 15) - 0.5) * 0.2;
  const mud_d = (x, y) => Math.hypot((x - 23) / 2.5, (y - 24) / 1.8) + (noise(x, y, 17) - 0.5) * 0.3;
  b.terrain('Snow_1', 'Snow_1', (x, y) => snow_d(x, y) < 1);
  b.terrain('Ice', 'Ice', (x, y) => ice_d(x, y) < 1);
  b.terrain('Mud_Brown', 'Mud_Brown', (x, y) => mud_d(x, y) < 1);
  const cold = (x, y) => snow_d(x / T, y / T) < 1.2 || ice_d(x / T, y / T) < 1.2 || mud_d(x / T, y / T) < 1.2;
  for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) if (pond_d(x + 0.5, y + 0.5) < 0.92) b.walls[y * W + x] = 1;
  const on_path = (x, y) => dist_to_path(x / T, y / T, path) <= 2.0;
  const dry = (x, y) => pond_d(x / T, y / T) > 1.4 && !cold(x, y);
  const rim = (x, y) => Math.min(x / T, y / T - 1, W - x / T, H - y / T) < 3;
  b.scatter(['pine_huge', 'pine_b', 'cherry_a', 'tree_round', 'pine_a'], 60, (x, y) => rim(x, y) && !on_path(x, y), { gap: 0 });
  b.scatter(['cherry_a', 'tree_round', 'pine_c'], 10, (x, y) => !rim(x, y) && !on_path(x, y) && dry(x, y), { gap: 30 });
  b.scatter(['bush_a', 'bush_b', 'ferns'], 24, (x, y) => !on_path(x, y) && dry(x, y), { gap: 4 });
  b.scatter(['flowers_a', 'flowers_b', 'mushrooms'], 40, (x, y) => !on_path(x, y) && dry(x, y), { deco: true });
  b.prop('milestone', 18 * T, 20 * T, { force: true });
  b.prop('torch', 21 * T, 26 * T, { force: true });
  b.prop('torch', 18 * T, 26 * T, { force: true });
  b.wall_rect(0, 0, W, 1);
  return {
    id: 'misty_hollow',
    title: 'Misty Hollow',
    doc: b.document(),
    spawn: { x: 20 * T, y: 27 * T, f: 'north' },
    arrive: { exit: { x: 20 * T, y: 27 * T, f: 'north' } },
    doors: [{ k: 'exit', x: 18 * T, y: (H - 1) * T, w: 4 * T, h: T, label: 'Brightwater', to: 'brightwater', arrive: back }],
    zones: [],
    meta: { grade: 0xc0d0f0 },
    lights: [[21 * T, 26 * T - 56, 150, 0xffa850, 'fire'], [18 * T, 26 * T - 56, 150, 0xffa850, 'fire'], [12 * T, 5 * T, 0, 0xff8a2a, 'bonfire']],
    decals: [],
    npcs: [],
  };
}

// The prop of that name in a built map nearest to a point.
function nearest_prop(built, name, near_x, near_y) {
  return built.doc.layers.find((l) => l.name === 'props').objects
    .filter((o) => o.name === name)
    .sort((a, b) => Math.hypot(a.x - near_x, a.y - near_y) - Math.hypot(b.x - near_x, b.y - near_y))[0];
}

// The town's extra doors and the three maps behind them, given the built town.
function behind_doors(table, props_index, town) {
  const find = (name, near_x, near_y) => nearest_prop(town, name, near_x, near_y);
  const inn = find('inn', 24 * T, 3 * T);
  const nw = find('house_slate', 14 * T, 7 * T);
  const se = find('house_slate', 35 * T, 24 * T);
  const to_inn = house_door(inn, props_index.inn, 'sleeping_fox', 'The Sleeping Fox');
  const to_cave = house_door(nw, props_index.house_slate, 'emberdeep', 'Emberdeep');
  const to_hollow = house_door(se, props_index.house_slate, 'misty_hollow', 'Misty Hollow');
  return {
    doors: [to_inn.door, to_cave.door, to_hollow.door],
    maps: [inn_room(table, props_index, to_inn.out), cave(table, props_index, to_cave.out), hollow(table, props_index, to_hollow.out)],
  };
}

module.exports = { behind_doors, cave, hollow, house_door, inn_room, nearest_prop };
