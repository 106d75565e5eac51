'use strict';
// Recorded sound for the client: the two music tracks and the voice lines that the
// build composes (tools/sound_tool, into <build>/sound), served under /music/ and
// /static/voice/, and the voice manifest made from voice_lines.json. Also two broken
// files for the client's failure paths: /music/corrupt.ogg and a listed line
// ("Broken Bell" · "bad") whose bytes are not Ogg Vorbis. The folder is
// NADREL_SOUND_DIR, else the first build folder that has one.

const fs = require('node:fs');
const path = require('node:path');

const LINES = require('./voice_lines.json');
const REPO = path.resolve(__dirname, '..', '..');
const BUILDS = ['build/asan', 'build/rel', 'build/debug', 'build/release', 'build'];

function sound_dir() {
  const env = process.env.NADREL_SOUND_DIR;
  if (env) return fs.existsSync(env) ? path.resolve(env) : null;
  for (const b of BUILDS) {
    const dir = path.join(REPO, b, 'sound');
    if (fs.existsSync(path.join(dir, 'stamp'))) return dir;
  }
  return null;
}

// The manifest as the client reads it: speaker → {dir, lines: {id: version}}.
function manifest() {
  const out = {};
  for (const [name, s] of Object.entries(LINES.speakers)) out[name] = { dir: s.dir, lines: { ...s.lines } };
  out['Broken Bell'] = { dir: 'broken', lines: { bad: 1 } };
  return out;
}

// Bytes that begin like an Ogg page and then stop making sense.
function corrupt_ogg() {
  const junk = Buffer.alloc(2048);
  for (let i = 0; i < junk.length; i++) junk[i] = (i * 73 + 19) & 0xff;
  return Buffer.concat([Buffer.from('OggS\0\x02', 'latin1'), junk]);
}

function install(ctx) {
  const files = ctx.static_files;
  const dir = sound_dir();
  ctx.sound_dir = dir;
  if (dir) {
    files.mount('/music', path.join(dir, 'music'));
    files.mount('/static/voice', path.join(dir, 'voice'));
  }
  files.put('static/voice/manifest.json', JSON.stringify(manifest()));
  files.put('static/voice/broken/bad.ogg', corrupt_ogg());
  files.put('music/corrupt.ogg', corrupt_ogg());
}

module.exports = { install, manifest, sound_dir };
