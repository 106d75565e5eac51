'use strict';
// Generates the world's static files (tile sheet, prop atlas, their normal
// maps, the prop index, the map documents, decals) and what the server needs
// to send on entering each map. The output is the same bytes on every run, so
// it is made once per version of this code: the folder's name carries a digest
// of the generator's sources, and a server that finds the folder in place uses
// it as it is. Several servers starting at once each build into a folder of
// their own and the first rename wins.
//
//   node lib/world_art/generate.js [folder]   builds (or finds) it and prints its path

const fs = require('node:fs');
const path = require('node:path');

const { digest_of, ensure_folder, sha } = require('../generated');

const maps = require('./maps');
const { behind_doors } = require('./maps_more');
const { ice_decal, weather_doors } = require('./maps_weather');
const dungeon = require('./maps_dungeon');
const home = require('./maps_home');
const props = require('./props');
const tiles = require('./tiles');
const { Picture, hash3, ramp } = require('./raster');
const { encode_png } = require('./png');

const URL_BASE = '/static/world';
const TILES_FILE = 'tiles/terrain-v7-extruded.png';
const TILES_NORMALS_FILE = 'tiles/terrain-v7-extruded_n.png';

// The digest that names the output: this folder's sources and the zlib build.
function stamp() {
  const files = fs.readdirSync(__dirname).filter((f) => f.endsWith('.js')).sort();
  return digest_of(files.map((f) => path.join(__dirname, f)));
}

// A mosaic set into the paving south of the fountain: a ring of dark stones
// round an eight-pointed star of light and brass stones.
function mosaic() {
  const p = new Picture(96, 48);
  p.ellipse(48, 24, 46, 22, (x, y, nx, ny) => {
    const r = Math.hypot(nx, ny);
    const a = Math.atan2(ny, nx);
    if (r > 0.86) return ramp(['#4a4034', '#5c5042', '#6d604f'], hash3(x >> 1, y >> 1, 3), x, y);
    const star = Math.abs(Math.cos(a * 4)) ** 3 * 0.62 + 0.16;
    if (r < star) return ramp(['#b08a3a', '#d0aa52', '#e8c86e'], 1 - r, x, y);
    if (r < 0.2) return '#8a6a2a';
    return ramp(['#6f7d86', '#84929a', '#99a6ad'], hash3(x >> 1, y >> 1, 5), x, y);
  });
  // Joints between the little stones.
  for (let y = 0; y < 48; y += 3) for (let x = (y / 3) % 2 ? 1 : 0; x < 96; x += 3) p.paint_over(x, y, [60, 52, 42, 90]);
  return p;
}

const png = (pic) => encode_png(pic.w, pic.h, pic.data);

// Everything, in memory: {files: {path: bytes}, entries: {map id: entry}}.
function build_world() {
  const files = {};
  const sheet = tiles.build_sheet();
  files[TILES_FILE] = png(sheet.sheet);
  files[TILES_NORMALS_FILE] = png(sheet.normals);
  const atlas = props.build_atlas();
  files['props/props.png'] = png(atlas.atlas);
  files['props/props_n.png'] = png(atlas.normals);
  files['props/props.json'] = Buffer.from(JSON.stringify(atlas.index, null, 1));
  files['decals/mosaic.png'] = png(mosaic());
  files['decals/ice.png'] = png(ice_decal());

  const url = (rel) => `${URL_BASE}/${rel}?v=${sha(files[rel]).slice(0, 12)}`;
  const entries = {};
  const built_maps = [maps.town, maps.field, dungeon.approach, dungeon.vadudadoz, dungeon.deep_d3, home.homestead].map((make) => make(sheet.table, atlas.index));
  // The maps behind the town's house doors, and those doors.
  const more = behind_doors(sheet.table, atlas.index, built_maps[0]);
  built_maps[0].doors.push(...more.doors);
  // The maps of every weather kind, behind more doors of the town and of Misty Hollow.
  const weather = weather_doors(sheet.table, atlas.index, built_maps[0]);
  built_maps[0].doors.push(...weather.town_doors);
  more.maps.find((m) => m.id === 'misty_hollow').doors.push(...weather.hollow_doors);
  for (const built of [...built_maps, ...more.maps, ...weather.maps]) {
    const rel = `maps/${built.id}.json`;
    files[rel] = Buffer.from(JSON.stringify(built.doc));
    entries[built.id] = {
      id: built.id,
      title: built.title,
      spawn: built.spawn,
      arrive: built.arrive,
      doors: built.doors,
      zones: built.zones,
      npcs: built.npcs,
      nodes: built.nodes || [],
      chests: built.chests || [],
      meta: { id: built.id, dark: false, interior: false, plot: false, instance: false, ...built.meta, lights: built.lights },
      time_offset: built.time_offset || 0,
      size: { w: built.doc.width * tiles.T, h: built.doc.height * tiles.T },
      assets: {
        map_url: url(rel),
        props_url: url('props/props.json'),
        props_img: url('props/props.png'),
        props_nimg: url('props/props_n.png'),
        tiles_img: url(TILES_FILE),
        tiles_nimg: url(TILES_NORMALS_FILE),
        tiles_margin: tiles.MARGIN,
        tiles_spacing: tiles.SPACING,
        decals: built.decals.map((d) => ({ url: url(`decals/${d.name}.png`), x: d.x, y: d.y, k: d.k })),
      },
    };
  }
  return { files, entries };
}

// Gives the folder of the current world files, building it when it is not
// there (lib/generated.js: under the devserver's "generated" folder unless
// `root` is given).
function ensure_world(root) {
  return ensure_folder(root, 'world', stamp(), () => {
    const { files, entries } = build_world();
    return { files, extra: { 'entries.json': JSON.stringify(entries, null, 1) } };
  });
}

function load_entries(dir) {
  return JSON.parse(fs.readFileSync(path.join(dir, 'entries.json'), 'utf8'));
}

module.exports = { TILES_FILE, URL_BASE, build_world, ensure_world, load_entries, stamp };

if (require.main === module) {
  process.stdout.write(`${ensure_world(process.argv[2] ? path.resolve(process.argv[2]) : undefined)}\n`);
}
