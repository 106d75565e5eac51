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

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const maps = require('./maps');
const { behind_doors } = require('./maps_more');
const props = require('./props');
const tiles = require('./tiles');
const { Picture, hash3, ramp } = require('./raster');
const { encode_png } = require('./png');

const DEFAULT_ROOT = path.join(__dirname, '..', '..', 'generated');
const URL_BASE = '/static/world';
const TILES_FILE = 'tiles/terrain-v7-extruded.png';
const TILES_NORMALS_FILE = 'tiles/terrain-v7-extruded_n.png';

const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The digest that names the output: this folder's sources and the zlib build.
function stamp() {
  const hash = crypto.createHash('sha256');
  for (const file of fs.readdirSync(__dirname).filter((f) => f.endsWith('.js')).sort()) {
    hash.update(file);
    hash.update(fs.readFileSync(path.join(__dirname, file)));
  }
  hash.update(process.versions.zlib || '');
  return hash.digest('hex').slice(0, 16);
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

  const url = (rel) => `${URL_BASE}/${rel}?v=${sha(files[rel]).slice(0, 12)}`;
  const entries = {};
  const built_maps = [maps.town, maps.field].map((make) => make(sheet.table, atlas.index));
  // The maps behind the town's house doors, and those doors.
  const more = behind_doors(sheet.table, atlas.index, built_maps[0]);
  built_maps[0].doors.push(...more.doors);
  for (const built of [...built_maps, ...more.maps]) {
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
      meta: { id: built.id, dark: false, interior: false, plot: false, instance: false, ...built.meta, lights: built.lights },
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

function write_tree(dir, files) {
  for (const [rel, bytes] of Object.entries(files)) {
    const file = path.join(dir, ...rel.split('/'));
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, bytes);
  }
}

// Gives the folder of the current world files, building it when it is not
// there. Without a folder of its own it uses the devserver's "generated"
// folder, or one in the system's temporary folder when that cannot be written.
function ensure_world(root) {
  if (root) return ensure_in(root);
  try {
    return ensure_in(DEFAULT_ROOT);
  } catch (err) {
    if (!['EACCES', 'EROFS', 'EPERM'].includes(err.code)) throw err;
    return ensure_in(path.join(os.tmpdir(), 'nadrel-devserver-world'));
  }
}

function ensure_in(root) {
  const name = `world-${stamp()}`;
  const target = path.join(root, name);
  const manifest = path.join(target, 'manifest.json');
  if (fs.existsSync(manifest)) return target;
  fs.mkdirSync(root, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(root, '.build-'));
  fs.chmodSync(tmp, 0o755);
  try {
    const { files, entries } = build_world();
    write_tree(tmp, files);
    const listing = {};
    for (const rel of Object.keys(files).sort()) listing[rel] = sha(files[rel]);
    fs.writeFileSync(path.join(tmp, 'entries.json'), JSON.stringify(entries, null, 1));
    fs.writeFileSync(path.join(tmp, 'manifest.json'), JSON.stringify({ stamp: name, files: listing }, null, 1));
    try {
      fs.renameSync(tmp, target);
    } catch (err) {
      // Another server finished first: its folder is the same bytes.
      if (!fs.existsSync(manifest)) throw err;
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  // Folders of other versions of this code go once nothing has touched them for
  // a day (a server of that version may still be serving from one).
  const day_ago = Date.now() - 24 * 3600 * 1000;
  for (const entry of fs.readdirSync(root)) {
    if (!entry.startsWith('world-') && !entry.startsWith('.build-')) continue;
    if (entry === name) continue;
    try {
      if (fs.statSync(path.join(root, entry)).mtimeMs < day_ago) fs.rmSync(path.join(root, entry), { recursive: true, force: true });
    } catch {
      // Gone already: another server cleaned up.
    }
  }
  return target;
}

function load_entries(dir) {
  return JSON.parse(fs.readFileSync(path.join(dir, 'entries.json'), 'utf8'));
}

module.exports = { TILES_FILE, URL_BASE, build_world, ensure_world, load_entries, stamp };

if (require.main === module) {
  process.stdout.write(`${ensure_world(process.argv[2] ? path.resolve(process.argv[2]) : undefined)}\n`);
}
