'use strict';
// The generated world: the same bytes on every run, built once per version of
// the generator, and the formats the client reads (tile sheet, prop index and
// atlas, normal maps, map documents), plus the packaged world tables that name
// the NPCs' looks. No server here: building the art takes the CPU for seconds.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');

const { build_world, ensure_world, load_entries } = require('../lib/world_art/generate');
const { decode_png } = require('../lib/world_art/png');
const { SHEET_W, SHEET_H } = require('../lib/world_art/tiles');

describe('the generated world', () => {
  test('two builds give the same bytes, file for file', () => {
    const first = build_world();
    const second = build_world();
    assert.deepEqual(Object.keys(first.files).sort(), Object.keys(second.files).sort());
    for (const [rel, bytes] of Object.entries(first.files)) assert.ok(bytes.equals(second.files[rel]), rel);
    assert.deepEqual(first.entries, second.entries);
  });

  test('the folder is made once per version of the generator and found again', () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'world-test-'));
    const dir = ensure_world(root);
    assert.equal(path.dirname(dir), root);
    const made = fs.statSync(path.join(dir, 'manifest.json')).mtimeMs;
    assert.equal(ensure_world(root), dir);
    assert.equal(fs.statSync(path.join(dir, 'manifest.json')).mtimeMs, made, 'found, not made again');
    assert.deepEqual(fs.readdirSync(root), [path.basename(dir)], 'no build folder left behind');
    const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
    assert.ok(manifest.files['tiles/terrain-v7-extruded.png']);
    assert.ok(manifest.files['maps/brightwater.json'] && manifest.files['maps/forest_edge.json']);
    fs.rmSync(root, { recursive: true, force: true });
  });

  const { files, entries } = build_world();
  const index = JSON.parse(files['props/props.json']);
  const atlas = decode_png(files['props/props.png']);

  test('tile sheet: 32 columns of 32-pixel tiles, margin 1, spacing 2, borders copied into the gaps', () => {
    const sheet = decode_png(files['tiles/terrain-v7-extruded.png']);
    const normals = decode_png(files['tiles/terrain-v7-extruded_n.png']);
    assert.deepEqual([sheet.width, sheet.height], [SHEET_W, SHEET_H]);
    assert.equal(sheet.width, 2 * 1 + 32 * 32 + 31 * 2);
    assert.deepEqual([normals.width, normals.height], [sheet.width, sheet.height]);
    const px = (pic, x, y) => [...pic.data.subarray((y * pic.width + x) * 4, (y * pic.width + x) * 4 + 4)];
    // Cell value 101 (tile 100: column 4, row 3) is the path's fill, fully painted, with its border copied outwards.
    const ox = 1 + 4 * 34;
    const oy = 1 + 3 * 34;
    for (let i = 0; i < 32; i++) {
      assert.equal(px(sheet, ox + i, oy + 16)[3], 255);
      assert.deepEqual(px(sheet, ox - 1, oy + i), px(sheet, ox, oy + i));
      assert.deepEqual(px(sheet, ox + 32, oy + i), px(sheet, ox + 31, oy + i));
      assert.deepEqual(px(sheet, ox + i, oy - 1), px(sheet, ox + i, oy));
    }
    // Normals point out of the picture: blue above the middle.
    assert.ok(px(normals, ox + 5, oy + 5)[2] > 128);
  });

  test('prop index: rectangles inside the atlas, and the keys the map view reads', () => {
    const normals = decode_png(files['props/props_n.png']);
    assert.deepEqual([normals.width, normals.height], [atlas.width, atlas.height]);
    for (const [name, m] of Object.entries(index)) {
      assert.ok(m.x >= 0 && m.y >= 0 && m.x + m.w <= atlas.width && m.y + m.h <= atlas.height, name);
      if (m.foot) {
        assert.equal(m.foot.length, 4, name);
        assert.ok(m.foot[1] + m.foot[3] <= m.h && m.foot[0] + m.foot[2] <= m.w, `${name} foot inside the picture`);
      }
    }
    const torch = index.torch;
    assert.deepEqual(torch.anim, ['torch_0', 'torch_1', 'torch_2', 'torch_3']);
    assert.ok(torch.anim.every((frame) => index[frame]));
    assert.equal(torch.glow.length, 3);
    assert.equal(torch.glow[2], 0xffa850);
    // The client's unlit torch keeps the wood below row 16 and loses the flame above it.
    const hot = (x, y) => {
      const i = ((torch.y + y) * atlas.width + torch.x + x) * 4;
      const [r, g, b, a] = atlas.data.subarray(i, i + 4);
      return a > 0 && r > 150 && g > 120 && b < 160;
    };
    let flame = 0;
    for (let y = 0; y < 16; y++) for (let x = 0; x < torch.w; x++) flame += hot(x, y) ? 1 : 0;
    assert.ok(flame > 20, 'a flame in the top 16 rows');
    for (const house of ['inn', 'smithy', 'house_red', 'house_slate']) {
      const { door, foot, h } = index[house];
      assert.equal(door.length, 4, house);
      assert.ok(door[1] + door[3] <= h && foot, house);
    }
    assert.ok(Object.values(index).some((m) => m.flat === true));
  });

  test('map documents: tile layers of the right length, props and signs, walls, names the client knows', () => {
    const sway = ['pine_huge', 'pine_a', 'pine_b', 'pine_c', 'pine_small', 'cherry_a', 'tree_round', 'tree_slim_a', 'tree_slim_b',
      'dead_tree', 'bush_a', 'bush_b', 'bush_c', 'bush_d', 'ferns', 'flowers_a', 'flowers_b', 'hay', 'cattail_a', 'reeds_a', 'reeds_b'];
    for (const id of ['brightwater', 'forest_edge']) {
      const doc = JSON.parse(files[`maps/${id}.json`]);
      const cells = doc.width * doc.height;
      assert.deepEqual([doc.tilewidth, doc.tileheight, doc.orientation], [32, 32, 'orthogonal']);
      assert.deepEqual([doc.tilesets[0].firstgid, doc.tilesets[0].columns], [1, 32]);
      const collision = doc.properties.find((p) => p.name === 'collision').value;
      assert.equal(collision.length, cells);
      assert.match(collision, /^[01]+$/);
      const tile_layers = doc.layers.filter((l) => l.type === 'tilelayer');
      assert.equal(tile_layers[0].name, 'Grass');
      for (const layer of tile_layers) {
        assert.equal(layer.data.length, cells, layer.name);
        assert.ok(layer.data.every((v) => Number.isInteger(v) && v >= 0 && v <= 32 * 25), layer.name);
      }
      assert.ok(tile_layers[0].data.every((v) => v > 0), 'grass under everything');
      const props = doc.layers.find((l) => l.name === 'props' && l.type === 'objectgroup').objects;
      for (const o of props) {
        assert.ok(o.name === 'fountain' || index[o.name], o.name);
        for (const key of ['x', 'y', 'width', 'height']) assert.equal(typeof o[key], 'number');
      }
      assert.ok(props.some((o) => sway.includes(o.name)), 'plants that sway');
      assert.ok(props.some((o) => (o.properties || []).some((p) => p.name === 'deco' && p.value === true)), 'deco props');
      assert.ok(doc.layers.some((l) => l.name === 'signs' && l.type === 'objectgroup'));
      const entry = entries[id];
      assert.ok(entry.doors.some((d) => d.k === 'exit'), `${id} has an exit`);
    }
    const town = JSON.parse(files['maps/brightwater.json']);
    const objects = town.layers.find((l) => l.name === 'props').objects;
    assert.equal(objects.filter((o) => o.name === 'fountain').length, 1);
    assert.ok(objects.filter((o) => o.name === 'torch').length >= 4);
    assert.ok(objects.some((o) => index[o.name].door), 'houses with doors');
    assert.ok(objects.some((o) => index[o.name] && index[o.name].flat), 'flat props');
    const signs = town.layers.find((l) => l.name === 'signs').objects;
    assert.ok(signs.length >= 1 && signs.every((s) => s.properties.some((p) => p.name === 'label')));
    // The paving's fill tile is the cell value the client's terrain table knows for the layer.
    assert.ok(town.layers.find((l) => l.name === 'Stone_Tan').data.includes(791));
    assert.ok(town.layers.find((l) => l.name === 'Dirt_Brown').data.includes(101));
    const field = JSON.parse(files['maps/forest_edge.json']);
    assert.ok(field.layers.find((l) => l.name === 'Water').data.some((v) => v > 0));
    assert.ok(field.layers.find((l) => l.name === 'Dirt_Tan').data.includes(98));
    assert.ok(entries.brightwater.zones.some((z) => z.k === 'safe'));
    assert.ok(entries.brightwater.npcs.some((n) => n.r) && entries.brightwater.npcs.some((n) => !n.r));
    assert.ok(entries.brightwater.assets.decals.length >= 1);
  });
});

describe('the packaged world tables', () => {
  const tables = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'data', 'world_tables.json'), 'utf8'));
  const { creator_payload } = require('../lib/menu');

  test('every NPC of both maps has a look, worn from parts the heroes use too; roaming kinds match the maps', () => {
    const entries = load_entries(ensure_world());
    const heroes = creator_payload();
    const worn = {};
    for (const c of heroes.classes) for (const [part, value] of Object.entries(c.look)) (worn[part] ||= new Set()).add(value);
    for (const [part, values] of Object.entries(heroes.looks)) for (const value of values) (worn[part] ||= new Set()).add(value);
    assert.ok(tables.NPC_LOOKS.merchant, 'the fallback look');
    for (const [key, look] of Object.entries(tables.NPC_LOOKS)) {
      for (const [part, value] of Object.entries(look)) assert.ok(worn[part] && worn[part].has(value), `${key}.${part} ${value}`);
    }
    for (const entry of Object.values(entries)) {
      for (const npc of entry.npcs) {
        assert.ok(tables.NPC_LOOKS[npc.look], `${entry.id} ${npc.id} ${npc.look}`);
        assert.equal(Boolean(npc.r), tables.NPC_ROAM_KINDS.includes(npc.k), `${entry.id} ${npc.id} roams as its kind says`);
      }
    }
  });
});
