'use strict';
// Folders of generated files under the devserver's "generated" folder (ignored
// by git). Each is made once per version of the code that draws it: its name is
// a prefix and a digest of that code, and a folder found in place with its
// manifest is used as it is. Several servers building at once each build into a
// folder of their own and the first rename wins. Folders of other versions go
// once nothing has touched them for a day (a server of that version may still
// be serving from one).

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const DEFAULT_ROOT = path.join(__dirname, '..', 'generated');
const MANIFEST = 'manifest.json';

const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// A digest of the files' contents and the zlib build (which decides the PNG bytes).
function digest_of(files) {
  const hash = crypto.createHash('sha256');
  for (const file of files) {
    hash.update(path.basename(file));
    hash.update(fs.readFileSync(file));
  }
  hash.update(process.versions.zlib || '');
  return hash.digest('hex').slice(0, 16);
}

function write_tree(dir, files) {
  for (const [rel, bytes] of Object.entries(files)) {
    const file = path.join(dir, ...rel.split('/'));
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, bytes);
  }
}

// The folder "<prefix>-<digest>" under `root`, made when it is not there:
// `build()` gives {files: {path: bytes}, extra: {name: text}}; the files go in
// by their paths, the extras beside them, and the manifest lists every file's
// digest. Without a root of its own it uses the devserver's "generated" folder,
// or one in the system's temporary folder when that cannot be written.
function ensure_folder(root, prefix, digest, build) {
  if (root) return ensure_in(root, prefix, digest, build);
  try {
    return ensure_in(DEFAULT_ROOT, prefix, digest, build);
  } catch (err) {
    if (!['EACCES', 'EROFS', 'EPERM'].includes(err.code)) throw err;
    return ensure_in(path.join(os.tmpdir(), 'nadrel-devserver-generated'), prefix, digest, build);
  }
}

// The folder when it has been made already, else null (nothing is built).
function find_folder(root, prefix, digest) {
  for (const r of root ? [root] : [DEFAULT_ROOT, path.join(os.tmpdir(), 'nadrel-devserver-generated')]) {
    const dir = path.join(r, `${prefix}-${digest}`);
    if (fs.existsSync(path.join(dir, MANIFEST))) return dir;
  }
  return null;
}

function ensure_in(root, prefix, digest, build) {
  const name = `${prefix}-${digest}`;
  const target = path.join(root, name);
  const manifest = path.join(target, MANIFEST);
  if (fs.existsSync(manifest)) return target;
  fs.mkdirSync(root, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(root, `.build-${prefix}-`));
  fs.chmodSync(tmp, 0o755);
  try {
    const { files, extra = {} } = build();
    write_tree(tmp, files);
    for (const [file, text] of Object.entries(extra)) fs.writeFileSync(path.join(tmp, file), text);
    const listing = {};
    for (const rel of Object.keys(files).sort()) listing[rel] = sha(files[rel]);
    fs.writeFileSync(path.join(tmp, MANIFEST), JSON.stringify({ stamp: name, files: listing }, null, 1));
    try {
      fs.renameSync(tmp, target);
    } catch (err) {
      // Another server finished first: its folder is the same bytes.
      if (!fs.existsSync(manifest)) throw err;
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  const day_ago = Date.now() - 24 * 3600 * 1000;
  for (const entry of fs.readdirSync(root)) {
    if (!entry.startsWith(`${prefix}-`) && !entry.startsWith(`.build-${prefix}-`)) continue;
    if (entry === name) continue;
    try {
      if (fs.statSync(path.join(root, entry)).mtimeMs < day_ago) fs.rmSync(path.join(root, entry), { recursive: true, force: true });
    } catch {
      // Gone already: another server cleaned up.
    }
  }
  return target;
}

module.exports = { DEFAULT_ROOT, digest_of, ensure_folder, find_folder, sha };
