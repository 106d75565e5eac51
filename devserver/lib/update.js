'use strict';
// The client's self-update: the manifest at /static/client/version.json and a
// content pack at /static/client/game-<build>.pck, a zip of the client's own
// packaged data folder (data/ at the top of the repository) with any files a
// test replaces or adds. By default the manifest names the packaged build, so a
// client started against the server is current and downloads nothing.
//
// POST /__test/update {build?, files?, manifest?} sets what is offered:
//   build     the newest build (default: the packaged one)
//   files     {"data/name": text} replaced or added in the pack; the pack's
//             data/build.json always says `build`
//   manifest  keys laid over the generated manifest; a null removes a key, so
//             a wrong digest, a missing "pck" or a false size are one call away
// It answers {manifest, pack_size}. GET /__test/update shows the same. Hangs,
// error statuses and cut transfers of the pack are the front door's faults
// (POST /__test/fault on the pack's path). /__test/reset puts the defaults back.
// A file placed with POST /__test/static_file under /static/client/ wins.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const { HttpError, Answer, json } = require('./http');

const DATA_DIR = path.join(__dirname, '..', '..', 'data');
const MANIFEST_PATH = '/static/client/version.json';
const MAX_FILES = 1000;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let i = 0; i < 256; i++) {
    let c = i;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[i] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A zip archive with every entry stored as it is (no compression): small and
// readable by any zip reader, PhysicsFS included.
function make_zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, data] of entries) {
    const name_bytes = Buffer.from(name, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x21, 12); // 1980-01-01
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(name_bytes.length, 26);
    locals.push(local, name_bytes, data);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x21, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(name_bytes.length, 28);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, name_bytes);
    offset += 30 + name_bytes.length + data.length;
  }
  const central_dir = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(central_dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, central_dir, end]);
}

// Every file below the data folder as [name in the pack, bytes], sorted by name.
function read_data_folder(dir = DATA_DIR, prefix = 'data') {
  const out = [];
  let names = [];
  try {
    names = fs.readdirSync(dir, { withFileTypes: true });
  } catch {
    return out;
  }
  for (const entry of names) {
    const full = path.join(dir, entry.name);
    const name = `${prefix}/${entry.name}`;
    if (entry.isDirectory()) out.push(...read_data_folder(full, name));
    else if (entry.isFile()) out.push([name, fs.readFileSync(full)]);
  }
  return out.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
}

function packaged_build() {
  try {
    const build = JSON.parse(fs.readFileSync(path.join(DATA_DIR, 'build.json'), 'utf8')).build;
    return Number.isInteger(build) && build > 0 ? build : 0;
  } catch {
    return 0;
  }
}

// A name that stays a plain relative path inside the pack.
function valid_name(name) {
  if (typeof name !== 'string' || name === '' || name.startsWith('/')) return false;
  if (/[\\:\0]/.test(name)) return false;
  return name.split('/').every((part) => part !== '' && part !== '.' && part !== '..');
}

class UpdateOffer {
  constructor() {
    this.reset();
  }

  reset() {
    this.set({});
  }

  set({ build, files = {}, manifest = {} }) {
    const newest = build === undefined ? packaged_build() : build;
    if (!Number.isInteger(newest) || newest < 0) throw new HttpError(400, 'build must be a whole number');
    if (!files || typeof files !== 'object' || Array.isArray(files)) throw new HttpError(400, 'files must be an object');
    if (!manifest || typeof manifest !== 'object' || Array.isArray(manifest)) {
      throw new HttpError(400, 'manifest must be an object');
    }
    const names = Object.keys(files);
    if (names.length > MAX_FILES) throw new HttpError(400, 'too many files');
    const entries = new Map(read_data_folder());
    for (const name of names) {
      if (!valid_name(name)) throw new HttpError(400, `bad file name ${JSON.stringify(name)}`);
      if (typeof files[name] !== 'string') throw new HttpError(400, `file ${name} must be a text`);
      entries.set(name, Buffer.from(files[name], 'utf8'));
    }
    entries.set('data/build.json', Buffer.from(JSON.stringify({ build: newest })));
    const pack = make_zip([...entries].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)));
    const pack_path = `/static/client/game-${newest}.pck`;
    const generated = {
      build: newest,
      sha256: crypto.createHash('sha256').update(pack).digest('hex'),
      pck: pack_path,
      size: pack.length,
      notes: '',
    };
    for (const [key, value] of Object.entries(manifest)) {
      if (value === null) delete generated[key];
      else generated[key] = value;
    }
    this.build = newest;
    this.pack = pack;
    this.pack_path = pack_path;
    this.manifest = generated;
  }

  describe() {
    return { manifest: this.manifest, pack_size: this.pack.length, pack_path: this.pack_path };
  }
}

// Installed before the static files, so its paths win over the generated folder.
function install(router, ctx) {
  ctx.update = new UpdateOffer();
  router.get('/static/client/*', (req) => {
    // A file a test placed there itself wins over the generated offer.
    const placed = ctx.static_files.answer(req.path);
    if (placed.status === 200) return placed;
    if (req.path === MANIFEST_PATH) return json(200, ctx.update.manifest, { 'cache-control': 'no-cache' });
    if (req.path === ctx.update.pack_path) {
      return new Answer(200, { 'content-type': 'application/octet-stream', 'cache-control': 'no-cache' }, ctx.update.pack);
    }
    return ctx.static_files.answer(req.path);
  });
}

function install_control(router, ctx) {
  // The control API's reset puts the default offer back too.
  const reset = router.find('POST', '/__test/reset').handler;
  if (reset) {
    router.post('/__test/reset', (req) => {
      ctx.update.reset();
      return reset(req);
    });
  }
  router.get('/__test/update', () => json(200, ctx.update.describe()));
  router.post('/__test/update', (req) => {
    if (req.json !== undefined && (!req.json || typeof req.json !== 'object' || Array.isArray(req.json))) {
      throw new HttpError(400, 'body must be a JSON object');
    }
    ctx.update.set(req.json || {});
    return json(200, ctx.update.describe());
  });
}

module.exports = { MANIFEST_PATH, UpdateOffer, install, install_control, make_zip, packaged_build, read_data_folder };
