'use strict';
// The two world maps, laid out in code: Brightwater, a small town round a
// paved square with a fountain, and the field at the forest's edge west of it.
// Each is a tile map document in the Tiled JSON format (terrain tile layers,
// a "props" object group, a "signs" object group and the walls in the
// "collision" property) plus what the server says about the map when a player
// enters it: where one arrives, its doors, NPCs, safe zone, lights and decals.
//
// Terrain is described per tile corner: a layer covers a corner or not, and
// each tile takes the transition tile for its four corners, so borders between
// terrains run smoothly across tiles.

const { Rng, fbm, hash3 } = require('./raster');
const { BL, BR, COLUMNS, MARGIN, SHEET_H, SHEET_W, SPACING, T, TL, TR, cell_for } = require('./tiles');

const dist_to_segment = (px, py, ax, ay, bx, by) => {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  const t = len2 ? Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / len2)) : 0;
  return Math.hypot(px - ax - t * dx, py - ay - t * dy);
};

// Distance from a point to a polyline of [x, y] points (tile units).
const dist_to_path = (px, py, points) => {
  let best = Infinity;
  for (let i = 0; i + 1 < points.length; i++) {
    best = Math.min(best, dist_to_segment(px, py, points[i][0], points[i][1], points[i + 1][0], points[i + 1][1]));
  }
  return best;
};

// Builds one map: a grid of corner flags per terrain layer, props placed with a
// check against what already stands, and the document at the end.
class MapBuilder {
  constructor(id, w, h, table, props_index, seed) {
    this.id = id;
    this.w = w;
    this.h = h;
    this.table = table;
    this.props_index = props_index;
    this.rng = new Rng(seed);
    this.seed = seed;
    this.layers = [];
    this.objects = [];
    this.signs = [];
    this.walls = new Uint8Array(w * h);
    this.taken = [];
    this.next_id = 1;
  }

  // A terrain layer from a corner test `covers(vx, vy)` on the (w+1) x (h+1) corners.
  terrain(layer_name, terrain, covers, { visible = true } = {}) {
    const corner = new Uint8Array((this.w + 1) * (this.h + 1));
    for (let y = 0; y <= this.h; y++) for (let x = 0; x <= this.w; x++) corner[y * (this.w + 1) + x] = covers(x, y) ? 1 : 0;
    const at = (x, y) => corner[y * (this.w + 1) + x];
    const data = [];
    for (let y = 0; y < this.h; y++) {
      for (let x = 0; x < this.w; x++) {
        const mask = (at(x, y) ? TL : 0) | (at(x + 1, y) ? TR : 0) | (at(x, y + 1) ? BL : 0) | (at(x + 1, y + 1) ? BR : 0);
        data.push(cell_for(this.table, terrain, mask, hash3(x, y, this.seed + layer_name.length)));
      }
    }
    this.layers.push({ name: layer_name, data, visible });
    return corner;
  }

  // A layer that covers every tile with the terrain's fill variants, picked by `pick(x, y)`.
  base(layer_name, terrain, pick) {
    const data = [];
    for (let y = 0; y < this.h; y++) for (let x = 0; x < this.w; x++) data.push(cell_for(this.table, terrain, 15, pick(x, y)));
    this.layers.push({ name: layer_name, data, visible: true });
  }

  wall_rect(tx, ty, tw, th) {
    for (let y = ty; y < ty + th; y++) {
      for (let x = tx; x < tx + tw; x++) if (x >= 0 && y >= 0 && x < this.w && y < this.h) this.walls[y * this.w + x] = 1;
    }
  }

  // True when the rectangle (map pixels) keeps clear of everything placed so far.
  free(x, y, w, h, gap = 0) {
    if (x < 0 || y < 0 || x + w > this.w * T || y + h > this.h * T) return false;
    return this.taken.every((r) => x + w + gap <= r[0] || r[0] + r[2] + gap <= x || y + h + gap <= r[1] || r[1] + r[3] + gap <= y);
  }

  reserve(x, y, w, h) {
    this.taken.push([x, y, w, h]);
  }

  // Places a prop with the middle of its picture's bottom edge at (fx, fy).
  // Gives the object, or null when it would stand on something (unless forced).
  prop(name, fx, fy, { deco = false, force = false, gap = 2 } = {}) {
    const m = this.props_index[name];
    if (!m) throw new Error(`no prop ${name}`);
    const x = Math.round(fx - m.w / 2);
    const y = Math.round(fy - m.h);
    // What must stay clear: the foot box, or the lower part of the picture for props without one.
    const box = m.foot ? [x + m.foot[0], y + m.foot[1], m.foot[2], m.foot[3]] : [x + 2, y + m.h - 8, m.w - 4, 8];
    if (!force && !this.free(box[0], box[1], box[2], box[3], gap)) return null;
    this.reserve(box[0], box[1], box[2], box[3]);
    // Nothing grows behind a building where it would peek over the roof.
    if (m.door) this.reserve(x, y, m.w, m.h);
    const object = { id: this.next_id++, name, type: '', x, y, width: m.w, height: m.h, rotation: 0, visible: true };
    if (deco) object.properties = [{ name: 'deco', type: 'bool', value: true }];
    this.objects.push(object);
    return object;
  }

  // The fountain marker: the client draws the fountain round (x + 31, y + 40).
  fountain(cx, cy) {
    const object = { id: this.next_id++, name: 'fountain', type: '', x: cx - 31, y: cy - 40, width: 62, height: 48, rotation: 0, visible: true };
    this.objects.push(object);
    this.reserve(cx - 72, cy - 28, 144, 80);
    return object;
  }

  sign(label, x, y) {
    this.signs.push({
      id: this.next_id++, name: label, type: '', x, y, width: 48, height: 16, rotation: 0, visible: true,
      properties: [{ name: 'label', type: 'string', value: label }],
    });
  }

  // Scatters `count` props from `names` over the spots `where(x, y)` allows.
  scatter(names, count, where, options = {}) {
    let placed = 0;
    for (let tries = 0; placed < count && tries < count * 40; tries++) {
      const x = this.rng.range(16, this.w * T - 16);
      const y = this.rng.range(40, this.h * T - 8);
      if (!where(x, y)) continue;
      if (this.prop(this.rng.pick(names), x, y, options)) placed++;
    }
    return placed;
  }

  document() {
    let layer_id = 1;
    const layers = this.layers.map((layer) => ({
      id: layer_id++, name: layer.name, type: 'tilelayer', x: 0, y: 0, width: this.w, height: this.h,
      opacity: 1, visible: layer.visible, data: layer.data,
    }));
    // Objects are listed top to bottom, as a map editor would save them sorted.
    const objects = [...this.objects].sort((a, b) => a.y + a.height - (b.y + b.height) || a.id - b.id);
    layers.push({ id: layer_id++, name: 'props', type: 'objectgroup', x: 0, y: 0, opacity: 1, visible: true, draworder: 'topdown', objects });
    layers.push({ id: layer_id++, name: 'signs', type: 'objectgroup', x: 0, y: 0, opacity: 1, visible: true, draworder: 'topdown', objects: this.signs });
    const collision = Array.from(this.walls, (v) => (v ? '1' : '0')).join('');
    return {
      type: 'map', version: '1.10', tiledversion: '1.10.2', orientation: 'orthogonal', renderorder: 'right-down', infinite: false,
      width: this.w, height: this.h, tilewidth: T, tileheight: T,
      nextlayerid: layer_id, nextobjectid: this.next_id,
      properties: [
        { name: 'collision', type: 'string', value: collision },
        { name: 'id', type: 'string', value: this.id },
      ],
      tilesets: [{
        firstgid: 1, name: 'terrain', columns: COLUMNS, tilewidth: T, tileheight: T, margin: MARGIN, spacing: SPACING,
        image: 'terrain-v7-extruded.png', imagewidth: SHEET_W, imageheight: SHEET_H, tilecount: COLUMNS * Math.floor(SHEET_H / (T + SPACING)),
      }],
      layers,
    };
  }
}

const grass_pick = (seed) => (x, y) => {
  const r = hash3(x, y, seed);
  // Mostly plain grass; now and then flowers, clover or a pebble.
  if (r < 0.36) return 0.05;
  if (r < 0.72) return 0.2;
  if (r < 0.8) return 0.4;
  if (r < 0.86) return 0.55;
  if (r < 0.93) return 0.72;
  return 0.9;
};

// ---------------- Brightwater ----------------

function town(table, props_index) {
  const W = 48;
  const H = 36;
  const b = new MapBuilder('brightwater', W, H, table, props_index, 7001);
  const noise = (x, y, s) => fbm(x, y, 5, s);

  b.base('Grass', 'Grass', grass_pick(11));
  b.terrain('Grass_Dark', 'Grass_Dark', (x, y) => {
    const edge = Math.min(x, y, W - x, H - y);
    return edge < 3.5 ? noise(x, y, 3) < 0.7 : noise(x, y, 4) < 0.28;
  });
  // The square: a rounded rectangle of pavers round the fountain.
  const sq = { x0: 17, y0: 12, x1: 31, y1: 22 };
  const in_square = (x, y) => {
    const cx = Math.max(sq.x0 + 2, Math.min(sq.x1 - 2, x));
    const cy = Math.max(sq.y0 + 2, Math.min(sq.y1 - 2, y));
    return Math.hypot(x - cx, y - cy) <= 2.2;
  };
  // Roads: east to the gate, north to the inn, west to the smithy, south between houses.
  const roads = [
    [[24, 17], [36, 17], [42, 16.5], [48, 16.5]],
    [[24, 12], [24, 7]],
    [[17, 17], [9, 17], [7, 19]],
    [[24, 22], [24, 27], [20, 30], [14, 30]],
    [[24, 27], [31, 28], [35, 28]],
  ];
  b.terrain('Dirt_Brown', 'Dirt_Brown', (x, y) => roads.some((road) => dist_to_path(x, y, road) <= 1.05 + noise(x, y, 5) * 0.5) && !in_square(x, y));
  b.terrain('Stone_Tan', 'Stone_Tan', in_square);
  // Soft ground on the road to the gate, where walkers leave footprints: a drift of sand, a
  // patch of old snow in the shade of the red house, then mud before the waystone.
  const gate_road = roads[0];
  const on_gate_road = (x, y, x0, x1) => x >= x0 && x <= x1 && dist_to_path(x, y, gate_road) <= 1.35;
  b.terrain('Sand', 'Sand', (x, y) => on_gate_road(x, y, 32.5, 35.5));
  b.terrain('Snow_1', 'Snow_1', (x, y) => on_gate_road(x, y, 36.5, 39.5));
  b.terrain('Mud_Brown', 'Mud_Brown', (x, y) => on_gate_road(x, y, 40.5, 43.5));

  const fountain_c = { x: 24 * T, y: 17 * T };
  b.fountain(fountain_c.x, fountain_c.y);
  b.wall_rect(22, 15, 4, 3);

  // Buildings round the square; each door opens onto a road.
  const inn = b.prop('inn', 24 * T, 7 * T + 8, { force: true });
  const smithy = b.prop('smithy', 7 * T, 17 * T, { force: true });
  const house1 = b.prop('house_red', 34 * T + 16, 11 * T, { force: true });
  const house2 = b.prop('house_slate', 14 * T, 11 * T, { force: true });
  const house3 = b.prop('house_red', 14 * T, 29 * T + 8, { force: true });
  const house4 = b.prop('house_slate', 35 * T, 27 * T + 16, { force: true });
  for (const house of [inn, smithy, house1, house2, house3, house4]) {
    const m = props_index[house.name];
    b.prop('doormat', house.x + m.door[0] + m.door[2] / 2, house.y + m.door[1] + m.door[3] + 10, { force: true });
  }
  // Signboards on the front walls, beside the doors, just under the eaves (the
  // house pictures' walls start half-way down). A board hangs 100 px above its
  // ground line and leans with the wall whose base lies within 60 px of it.
  const on_wall = (house, dx, dy) => {
    const m = props_index[house.name];
    return [house.x + m.door[0] + m.door[2] / 2 + dx, house.y + Math.round(m.h * 0.5) + dy];
  };
  b.sign('The Sleeping Fox', ...on_wall(inn, 0, 10));
  b.sign('Smithy', ...on_wall(smithy, 46, 16));

  // The east gate: two stone posts either side of the road out of town.
  b.prop('gate_post', 46 * T, 14 * T + 24, { force: true });
  b.prop('gate_post', 46 * T, 19 * T + 8, { force: true });
  // The waystone beside the road to the gate: travel to the forest's edge.
  const waystone = { x: 40 * T, y: 19 * T + 16 };
  b.prop('waystone', waystone.x, waystone.y, { force: true });
  b.reserve(waystone.x - 24, waystone.y - 20, 48, 32);
  // The shrine of the shards, north-east of the square; nothing grows round it.
  const shrine = { x: 30 * T, y: 10 * T + 18 };
  b.prop('shrine', shrine.x, shrine.y, { force: true });
  b.reserve(shrine.x - 48, shrine.y - 124, 96, 136);
  // Torches round the square, at the inn door and at the gate.
  const torches = [[18.3, 12.8], [29.7, 12.8], [18.3, 21.6], [29.7, 21.6], [21.6, 7.6], [26.4, 7.6], [45, 14.5], [45, 19.4]]
    .map(([tx, ty]) => [tx * T, ty * T]);
  for (const [x, y] of torches) b.prop('torch', x, y, { force: true });
  // Market stalls and benches on the square.
  b.prop('market_stall', 20 * T, 15 * T - 4, { force: true });
  b.prop('market_stall_b', 28 * T, 15 * T - 4, { force: true });
  b.prop('bench', 20 * T, 21 * T, { force: true });
  b.prop('bench', 28 * T, 21 * T, { force: true });
  // Planters where the roads meet the square.
  for (const [tx, ty] of [[22.4, 12.6], [25.6, 12.6], [22.4, 22.6], [25.6, 22.6], [17.4, 15.6], [17.4, 19.6], [30.6, 15.6], [30.6, 19.6]]) {
    b.prop('planter', tx * T, ty * T, { force: true });
  }
  b.prop('barrel', 17 * T + 16, 14 * T + 20, { force: true });
  b.prop('crate', 30 * T + 20, 14 * T + 24, { force: true });
  b.prop('crate', 31 * T + 8, 15 * T + 6, { force: true });
  b.prop('well', 38 * T, 22 * T, { force: true });
  // A vegetable bed behind a fence beside the red house in the north-east.
  b.prop('garden', 40 * T + 8, 10 * T + 16, { force: true });
  b.reserve(40 * T + 8 - 40, 10 * T + 16 - 56, 80, 64);
  for (let i = 0; i < 3; i++) b.prop('fence', 39 * T + i * T, 10 * T + 30, { force: true });
  b.prop('anvil', 10 * T + 20, 18 * T + 6, { force: true });
  b.prop('barrel', 10 * T + 4, 19 * T + 26, { force: true });
  b.prop('barrel', 11 * T + 2, 19 * T + 30, { force: true });
  b.prop('hay', 4 * T + 16, 21 * T, { force: true });
  b.prop('petals', 33 * T, 32 * T + 18, { force: true });
  b.prop('cherry_a', 33 * T, 32 * T, { force: true });
  for (let i = 0; i < 4; i++) b.prop('fence', (38 + i) * T + 16, 31 * T + 20, { force: true });

  // A ring of trees round the town; the gate in the east stays open.
  const on_road = (x, y) => roads.some((road) => dist_to_path(x / T, y / T, road) <= 2.6);
  const rim = (x, y) => {
    const tx = x / T;
    const ty = y / T;
    const edge = Math.min(tx, ty - 1, W - tx, H - ty);
    return edge < 3 && !on_road(x, y);
  };
  b.scatter(['tree_round', 'tree_slim_b', 'pine_a', 'pine_c', 'tree_round', 'cherry_a'], 70, rim, { gap: 0 });
  b.scatter(['bush_a', 'bush_b', 'bush_c', 'bush_d'], 26, (x, y) => !in_square(x / T, y / T) && !on_road(x, y));
  b.scatter(['tree_round', 'tree_slim_a', 'cherry_a'], 8, (x, y) => !in_square(x / T, y / T) && !on_road(x, y) && !rim(x, y), { gap: 12 });
  b.scatter(['flowers_a', 'flowers_b', 'ferns', 'mushrooms', 'rock_small'], 60, (x, y) => !in_square(x / T, y / T) && !on_road(x, y), { deco: true });
  // Flowers and a bush or two along each house front.
  for (const house of [smithy, house1, house2, house3, house4]) {
    const m = props_index[house.name];
    const front = house.y + m.h + 6;
    for (let i = 0; i < 4; i++) {
      const x = house.x + 10 + b.rng.range(0, m.w - 20);
      if (Math.abs(x - (house.x + m.door[0] + m.door[2] / 2)) < 22) continue;
      b.prop(b.rng.pick(['flowers_a', 'flowers_b', 'bush_b', 'flowers_a']), x, front + b.rng.range(0, 6), { deco: true });
    }
  }
  b.wall_rect(0, 0, W, 1);

  // The torches' fires, and one light of each other kind: a bonfire east of the south-east
  // house, a beacon by the east gate, a lamp south-west of the square, a small fire without a
  // kind and a glow of a kind the client does not know.
  const lights = [
    ...torches.map(([x, y]) => [x, y - 56, 150, 0xffa850, 'fire']),
    [41 * T, 25 * T, 120, 0xff8a2a, 'bonfire'],
    [41 * T, 13 * T, 160, 0xffe0a8, 'beacon'],
    [20 * T, 24 * T, 90, 0xffe0a0, 'lamp'],
    [10 * T, 24 * T, 80],
    [12 * T, 6 * T, 70, 0x9ad8ff, 'glowcap'],
  ];
  return {
    id: 'brightwater',
    title: 'Brightwater',
    doc: b.document(),
    spawn: { x: 24 * T, y: 20 * T + 16, f: 'south' },
    // Arriving from the field: just inside the east gate.
    arrive: { exit: { x: 45 * T, y: 16 * T + 24, f: 'west' } },
    doors: [
      { k: 'exit', x: (W - 1) * T, y: 15 * T, w: T, h: 3 * T, label: 'Forest Edge', to: 'forest_edge' },
      { k: 'waystone', x: waystone.x - 16, y: waystone.y - 24, w: 32, h: 24, label: 'Forest Edge', to: 'forest_edge' },
      // The shard stone's set piece stands at (x + w / 2, y + 5): the shrine's foot.
      { k: 'shrine', x: shrine.x - 32, y: shrine.y - 5, w: 64, h: 24, label: 'The Duzuduzir Shrine' },
    ],
    zones: [{ k: 'safe', x: 4 * T, y: 3 * T, w: 40 * T, h: 30 * T }],
    nodes: [],
    chests: [],
    lights,
    decals: [{ name: 'mosaic', x: fountain_c.x - 48, y: fountain_c.y + 60, k: 'mosaic' }],
    npcs: [
      { id: 'npc1', x: 20 * T, y: 16 * T + 6, f: 'south', look: 'merchant', n: 'Mara', k: 'merchant' },
      { id: 'npc2', x: 28 * T, y: 16 * T + 6, f: 'south', look: 'grocer', n: 'Tobin', k: 'merchant' },
      { id: 'npc3', x: 43 * T, y: 14 * T + 20, f: 'west', look: 'guard', n: 'Sergeant Hale', k: 'guard' },
      { id: 'npc4', x: 9 * T, y: 18 * T + 8, f: 'east', look: 'smith', n: 'Brann', k: 'smith' },
      { id: 'npc5', x: 23 * T, y: 8 * T + 10, f: 'south', look: 'innkeeper', n: 'Old Wenna', k: 'innkeeper' },
      { id: 'npc6', x: 28 * T + 16, y: 18 * T + 16, f: 'south', look: 'villager_a', n: 'Pip', k: 'villager', r: true, w: [28 * T, 25 * T, 6] },
      { id: 'npc7', x: 18 * T, y: 24 * T, f: 'east', look: 'villager_b', n: 'Lise', k: 'villager', r: true },
      { id: 'npc8', x: 20 * T, y: 21 * T, f: 'east', look: 'innkeeper', n: 'Elder Daro', k: 'elder' },
    ],
  };
}

// ---------------- The forest's edge ----------------

function field(table, props_index) {
  const W = 56;
  const H = 40;
  const b = new MapBuilder('forest_edge', W, H, table, props_index, 8001);
  const noise = (x, y, s) => fbm(x, y, 5, s);
  // The forest's edge wanders across the north of the map.
  const forest_line = (x) => 8 + Math.sin(x * 0.23) * 1.6 + Math.sin(x * 0.61 + 1) * 0.8;
  const pond = { x: 40, y: 29, rx: 7.5, ry: 5 };
  const pond_d = (x, y) => Math.hypot((x - pond.x) / pond.rx, (y - pond.y) / pond.ry) + (noise(x, y, 9) - 0.5) * 0.18;
  const path = [[0, 21], [8, 21.5], [16, 20], [24, 22], [30, 19], [33, 13], [31, 8], [32, 2], [33, 0]];

  b.base('Grass', 'Grass', grass_pick(21));
  b.terrain('Grass_Dark', 'Grass_Dark', (x, y) => y < forest_line(x) + 2.5 + (noise(x, y, 8) - 0.5) * 3 || noise(x, y, 6) < 0.2);
  b.terrain('Sand', 'Sand', (x, y) => pond_d(x, y) < 1.3);
  b.terrain('Dirt_Tan', 'Dirt_Tan', (x, y) => dist_to_path(x, y, path) <= 1.0 + noise(x, y, 7) * 0.5 && pond_d(x, y) > 1.4);
  b.terrain('Water', 'Water', (x, y) => pond_d(x, y) < 1.0);
  // A brook runs out of the forest into the pond, and a green pool lies in the west
  // field: sound sources of their own (the ambience listens to these layers).
  const brook = [[21, 8], [24, 13], [27, 17], [31, 23], [35, 27]];
  b.terrain('Brook', 'Water', (x, y) => dist_to_path(x, y, brook) <= 0.55 && pond_d(x, y) > 0.9);
  b.terrain('Water_Green', 'Water', (x, y) => Math.hypot(x - 12, y - 33) < 1.6);
  // Beside it a bog of purple water: the swamp of the west field.
  b.terrain('Water_Purple', 'Water', (x, y) => Math.hypot((x - 16.5) / 1.8, (y - 35) / 1.2) < 1);
  // Water is no place to walk.
  for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) if (pond_d(x + 0.5, y + 0.5) < 0.92) b.walls[y * W + x] = 1;

  const on_path = (x, y) => dist_to_path(x / T, y / T, path) <= 2.0;
  const dry = (x, y) => pond_d(x / T, y / T) > 1.35;
  // The forest: big pines at the back, a ragged edge of smaller trees in front.
  // Rows of pines on a jittered grid, the biggest at the back, close enough to
  // read as a wall of forest.
  for (let gy = 56, row = 0; gy < 12 * T; gy += 30, row++) {
    for (let gx = 12 + (row % 2) * 17; gx < W * T; gx += 34) {
      const x = gx + b.rng.range(-9, 9);
      const y = gy + b.rng.range(-8, 8);
      if (y / T > forest_line(x / T) - 0.6 || on_path(x, y)) continue;
      const back = y / T < forest_line(x / T) - 4;
      b.prop(back ? b.rng.pick(['pine_huge', 'pine_b', 'pine_huge']) : b.rng.pick(['pine_b', 'pine_a', 'pine_c']), x, y, { force: true });
    }
  }
  b.scatter(['pine_a', 'pine_c', 'tree_round', 'pine_small', 'tree_slim_b'], 40,
    (x, y) => y / T < forest_line(x / T) + 2 && !on_path(x, y), { gap: 0 });
  b.scatter(['bush_c', 'bush_a', 'pine_small'], 16, (x, y) => y / T < forest_line(x / T) + 3.5 && !on_path(x, y), { gap: 2 });
  b.scatter(['ferns', 'mushrooms', 'ferns'], 30, (x, y) => y / T < forest_line(x / T) + 4 && !on_path(x, y), { deco: true });
  // Along the west side, where the road comes from the town, a few trees line the way.
  b.scatter(['tree_round', 'tree_slim_b', 'pine_c'], 14, (x, y) => x / T < 5 && !on_path(x, y), { gap: 4 });
  // Gathering spots near the road in from the town, kept clear of the props scattered after them:
  // copper veins, sage and two loot chests.
  const spots = {
    ore: [[8, 24.5, 'ore1'], [11.5, 18.6, 'ore2']],
    herb: [[9.6, 26.4, 'herb1'], [14, 24, 'herb2']],
    chest: [[6.5, 25.6, 'c1'], [16.5, 25.2, 'c2']],
  };
  for (const list of Object.values(spots)) for (const [tx, ty] of list) b.reserve(tx * T - 22, ty * T - 30, 44, 40);
  const nodes = [
    ...spots.ore.map(([tx, ty, id]) => ({ id, k: 'ore', x: tx * T, y: ty * T, s: 'ore_copper', n: 'Copper Vein', m: 'Copper Ore' })),
    ...spots.herb.map(([tx, ty, id]) => ({ id, k: 'herb', x: tx * T, y: ty * T, s: 'herb_sage', n: 'Sage', m: 'Sage Leaf' })),
  ];
  const chests = spots.chest.map(([tx, ty, n]) => ({ n, x: tx * T, y: ty * T }));
  // The field: single trees, bushes, rocks, a fallen log and stumps.
  const open = (x, y) => y / T > forest_line(x / T) + 3 && !on_path(x, y) && dry(x, y);
  b.scatter(['tree_round', 'dead_tree', 'tree_slim_a', 'tree_round', 'cherry_a'], 13, open, { gap: 40 });
  b.scatter(['bush_a', 'bush_b', 'bush_c', 'bush_d'], 34, open, { gap: 6 });
  b.scatter(['rock_big', 'log', 'stump', 'stump', 'hay', 'rock_big'], 14, open, { gap: 24 });
  b.scatter(['flowers_a', 'flowers_b', 'rock_small', 'flowers_a', 'ferns'], 80, open, { deco: true });
  // Reeds and cattails at the water's edge, lily pads on it.
  b.scatter(['reeds_a', 'reeds_b', 'cattail_a'], 14, (x, y) => {
    const d = pond_d(x / T, y / T);
    return d > 0.86 && d < 1.12;
  }, { deco: true, gap: -4 });
  b.scatter(['bush_a', 'flowers_b', 'ferns'], 10, (x, y) => {
    const d = pond_d(x / T, y / T);
    return d > 1.3 && d < 1.7;
  }, { deco: true });
  b.prop('lily_pads', (pond.x - 2) * T, (pond.y + 1) * T, { force: true });
  b.prop('lily_pads', (pond.x + 3) * T, (pond.y - 1) * T, { force: true });
  b.prop('stepping_stones', 12 * T, 23 * T + 12, { force: true });
  b.prop('signpost', 27 * T, 19 * T + 4, { force: true });
  b.prop('torch', 3 * T, 19 * T + 20, { force: true });
  b.prop('torch', 3 * T, 24 * T + 8, { force: true });
  b.wall_rect(0, 0, W, 2);
  // The three field trees nearest the road in from the town can be felled: a tree node stands on
  // its tree's foot point, 8 px under the foot box.
  const fellable = new Set(['tree_round', 'tree_slim_a', 'cherry_a']);
  const spawn_at = { x: 4 * T, y: 22 * T };
  const trees = b.objects
    .filter((o) => fellable.has(o.name) && o.x > 6 * T && open(o.x + o.width / 2, o.y + o.height))
    .map((o) => {
      const f = props_index[o.name].foot;
      return { x: o.x + f[0] + f[2] / 2, y: o.y + f[1] + f[3] + 8 };
    })
    .sort((a, c) => Math.hypot(a.x - spawn_at.x, a.y - spawn_at.y) - Math.hypot(c.x - spawn_at.x, c.y - spawn_at.y))
    .slice(0, 3);
  trees.forEach((t, i) => nodes.push({ id: `tree${i + 1}`, k: 'tree', x: t.x, y: t.y, n: 'Oak', m: 'Oak Log' }));

  return {
    id: 'forest_edge',
    nodes,
    chests,
    title: 'Forest Edge',
    doc: b.document(),
    spawn: { x: 4 * T, y: 22 * T, f: 'east' },
    arrive: { exit: { x: 3 * T + 16, y: 22 * T, f: 'east' } },
    doors: [{ k: 'exit', x: 0, y: 20 * T, w: T, h: 3 * T, label: 'Brightwater', to: 'brightwater' }],
    zones: [],
    lights: [[3 * T, 19 * T - 36, 150, 0xffa850, 'fire'], [3 * T, 24 * T - 48, 150, 0xffa850, 'fire'],
      [15 * T, 30 * T, 0, 0xff8a2a, 'bonfire'], [50 * T, 12 * T, 0, 0xffe0a8, 'beacon']],
    decals: [],
    npcs: [
      { id: 'npc1', x: 9 * T, y: 19 * T + 12, f: 'south', look: 'ranger', n: 'Ysolde', k: 'ranger' },
      { id: 'npc2', x: 26 * T, y: 24 * T, f: 'west', look: 'villager_b', n: 'Hedda', k: 'villager', r: true, w: [22 * T, 23 * T, 5] },
    ],
  };
}

module.exports = { MapBuilder, dist_to_path, field, grass_pick, town };
