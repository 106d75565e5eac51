'use strict';
// Static files under /static/ and /music/, served from a folder made at start-up
// and filled with generated placeholders (nothing binary is kept in the
// repository): a JSON document, a PNG drawn here, a file with the WebP container
// tag, a GIF and a short WAV tone. The query ("?v=...") plays no part in the
// lookup; paths that try to leave the folder are refused. Answers go through the
// front door like every route, so the injected faults (delay, hang, status,
// truncate) apply to them too. Tests can add or replace a file with
// POST /__test/static_file {path, text | base64}; such files last until the server
// stops.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const { Answer, HttpError, json } = require('./http');

const ROOTS = ['static', 'music'];
const TYPES = {
  '.json': 'application/json; charset=utf-8',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.gif': 'image/gif',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.wav': 'audio/wav',
  '.ogg': 'audio/ogg',
  '.mp3': 'audio/mpeg',
  '.txt': 'text/plain; charset=utf-8',
};
const MAX_FILE_BYTES = 4 << 20;

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function png_chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An RGBA PNG of `size` pixels square: a two-colour checker board.
function make_png(size = 16, a = [200, 60, 40, 255], b = [40, 60, 200, 255]) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x++) Buffer.from(((x >> 2) + (y >> 2)) % 2 ? a : b).copy(row, 1 + x * 4);
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    png_chunk('IHDR', header),
    png_chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    png_chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The RIFF/WEBP container with one opaque chunk: enough for a type sniff, not an image.
function make_webp_tagged() {
  const payload = Buffer.from('VP8Xplaceholder!', 'latin1');
  const head = Buffer.alloc(12);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(4 + payload.length, 4);
  head.write('WEBP', 8, 'latin1');
  return Buffer.concat([head, payload]);
}

// A one-pixel GIF89a.
function make_gif() {
  return Buffer.from([
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff, 0xff,
    0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b,
  ]);
}

// A mono 16-bit WAV: a short sine tone.
function make_wav(seconds = 0.25, rate = 8000, hz = 440) {
  const samples = Math.round(seconds * rate);
  const out = Buffer.alloc(44 + samples * 2);
  out.write('RIFF', 0, 'latin1');
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write('WAVEfmt ', 8, 'latin1');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20); // PCM
  out.writeUInt16LE(1, 22); // mono
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36, 'latin1');
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) out.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * 8000), 44 + i * 2);
  return out;
}

const PLACEHOLDERS = {
  'static/placeholder/info.json': () => JSON.stringify({ name: 'placeholder', tiles: [1, 2, 3] }),
  'static/placeholder/checker.png': () => make_png(),
  'static/placeholder/tag.webp': () => make_webp_tagged(),
  'static/placeholder/pixel.gif': () => make_gif(),
  'music/placeholder/tone.wav': () => make_wav(),
};

class StaticFiles {
  constructor() {
    // Folders served under a URL prefix, behind the files of the start-up folder.
    this._mounts = [];
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nadrel-devserver-'));
    for (const root of ROOTS) fs.mkdirSync(path.join(this.dir, root), { recursive: true });
    for (const [rel, make] of Object.entries(PLACEHOLDERS)) this.put(rel, make());
  }

  // The file on disk for a URL path ("/static/a/b.png"), or null when the path is not
  // one of ours or tries to leave the folder.
  file_of(url_path) {
    let decoded;
    try {
      decoded = decodeURIComponent(url_path);
    } catch {
      return null;
    }
    if (decoded.includes('\0') || decoded.includes('\\')) return null;
    const parts = decoded.split('/').filter((part) => part !== '');
    if (parts.length < 2 || !ROOTS.includes(parts[0])) return null;
    if (parts.some((part) => part === '.' || part === '..')) return null;
    const file = path.join(this.dir, ...parts);
    return file.startsWith(this.dir + path.sep) ? file : null;
  }

  // Serves the files of `dir` under `url_prefix` ("/static/world"), read-only; a
  // file added with `put` at the same path wins.
  mount(url_prefix, dir) {
    const parts = url_prefix.split('/').filter((part) => part !== '');
    this._mounts.push({ parts, dir: path.resolve(dir) });
  }

  _mounted(file) {
    const rel = path.relative(this.dir, file).split(path.sep);
    for (const { parts, dir } of this._mounts) {
      if (rel.length <= parts.length || !parts.every((part, i) => rel[i] === part)) continue;
      const found = path.join(dir, ...rel.slice(parts.length));
      if (found.startsWith(dir + path.sep)) return found;
    }
    return null;
  }

  put(rel, bytes) {
    const file = this.file_of(`/${rel}`);
    if (!file) throw new HttpError(400, `path must lie under /${ROOTS.join('/ or /')}/`);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, bytes);
    return file;
  }

  answer(url_path) {
    let file = this.file_of(url_path);
    let bytes;
    try {
      if (!file) return json(404, { error: 'not found' });
      if (!fs.existsSync(file)) file = this._mounted(file);
      if (!file || !fs.statSync(file).isFile()) return json(404, { error: 'not found' });
      bytes = fs.readFileSync(file);
    } catch {
      return json(404, { error: 'not found' });
    }
    const type = TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
    return new Answer(200, { 'content-type': type, 'cache-control': 'no-cache' }, bytes);
  }

  remove() {
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

function install(router, ctx) {
  ctx.static_files = new StaticFiles();
  for (const root of ROOTS) router.get(`/${root}/*`, (req) => ctx.static_files.answer(req.path));
}

function install_control(router, ctx) {
  router.post('/__test/static_file', (req) => {
    const body = req.fields();
    if (typeof body.path !== 'string') throw new HttpError(400, 'path must be a text');
    let bytes;
    if (typeof body.text === 'string') bytes = Buffer.from(body.text, 'utf8');
    else if (typeof body.base64 === 'string') bytes = Buffer.from(body.base64, 'base64');
    else throw new HttpError(400, 'give text or base64');
    if (bytes.length > MAX_FILE_BYTES) throw new HttpError(413, 'file too large');
    ctx.static_files.put(body.path.replace(/^\/+/, ''), bytes);
    return json(200, { ok: true });
  });
}

module.exports = { StaticFiles, install, install_control, make_gif, make_png, make_wav, make_webp_tagged };
