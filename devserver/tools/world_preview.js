#!/usr/bin/env node
'use strict';
// Draws a generated map the way the client lays it out (tile layers in order,
// decals, flat props, then standing props, signs and NPC spots sorted by their
// ground line) into a PNG, for looking at the art without the client.
// With --hour H the tiles and props are lit by the sun of that hour through
// their normal maps, as the client's relief shading does by day.
//   node tools/world_preview.js MAP_ID OUT.png [--scale N] [--night] [--hour H]

const fs = require('node:fs');
const path = require('node:path');

const { ensure_world, load_entries } = require('../lib/world_art/generate');
const { decode_png, encode_png } = require('../lib/world_art/png');
const { Picture } = require('../lib/world_art/raster');

function main() {
  const [id, out, ...rest] = process.argv.slice(2);
  if (!id || !out) {
    process.stderr.write('usage: node tools/world_preview.js MAP_ID OUT.png [--scale N] [--night] [--hour H]\n');
    process.exit(2);
  }
  const scale = rest.includes('--scale') ? Number(rest[rest.indexOf('--scale') + 1]) : 1;
  const night = rest.includes('--night');
  const hour = rest.includes('--hour') ? Number(rest[rest.indexOf('--hour') + 1]) : null;
  const sun = (() => {
    if (hour === null) return null;
    const a = Math.min(1, Math.max(0, (hour - 6) / 12)) * Math.PI;
    const v = hour < 6 || hour > 18 ? [0, 0.5, 1] : [0.9 * Math.cos(a), 0.5, 0.3 + 0.55 * Math.sin(a)];
    const len = Math.hypot(...v);
    return v.map((c) => c / len);
  })();
  // Copies a rectangle like blit, lit by the normal picture at the same place.
  const lit_blit = (src, nmap, dx, dy, { sx, sy, w, h }, strength, lo, hi) => {
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const c = src.get(sx + x, sy + y);
        if (c[3] === 0) continue;
        if (sun && nmap) {
          const n = nmap.get(sx + x, sy + y).slice(0, 3).map((v) => (v / 255) * 2 - 1);
          const s = n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2] - sun[2];
          const f = Math.min(hi, Math.max(lo, 1 + 0.85 * strength * s));
          for (let k = 0; k < 3; k++) c[k] = Math.min(255, Math.round(c[k] * f));
        }
        pic.plot(dx + x, dy + y, c);
      }
    }
  };
  const dir = ensure_world();
  const entry = load_entries(dir)[id];
  if (!entry) {
    process.stderr.write(`no map ${id}\n`);
    process.exit(2);
  }
  const file = (url) => path.join(dir, ...url.replace(/^\/static\/world\//, '').replace(/\?.*$/, '').split('/'));
  const load = (url) => {
    const p = decode_png(fs.readFileSync(file(url)));
    const pic = new Picture(p.width, p.height);
    p.data.copy(pic.data);
    return pic;
  };
  const doc = JSON.parse(fs.readFileSync(file(entry.assets.map_url), 'utf8'));
  const index = JSON.parse(fs.readFileSync(file(entry.assets.props_url), 'utf8'));
  const sheet = load(entry.assets.tiles_img);
  const atlas = load(entry.assets.props_img);
  const sheet_n = sun ? load(entry.assets.tiles_nimg) : null;
  const atlas_n = sun ? load(entry.assets.props_nimg) : null;
  const W = doc.width * 32;
  const H = doc.height * 32;
  const pic = new Picture(W, H);
  pic.rect(0, 0, W, H, [0, 0, 0, 255]);
  const ts = doc.tilesets[0];
  for (const layer of doc.layers) {
    if (layer.type !== 'tilelayer' || layer.visible === false) continue;
    layer.data.forEach((v, i) => {
      const gid = v & 0x1fffffff;
      if (gid < ts.firstgid) return;
      const t = gid - ts.firstgid;
      const sx = ts.margin + (t % ts.columns) * (32 + ts.spacing);
      const sy = ts.margin + Math.floor(t / ts.columns) * (32 + ts.spacing);
      lit_blit(sheet, sheet_n, (i % doc.width) * 32, Math.floor(i / doc.width) * 32, { sx, sy, w: 32, h: 32 }, 1, 0.5, 1.5);
    });
  }
  for (const d of entry.assets.decals) pic.blit(load(d.url), d.x, d.y);
  const actors = [];
  for (const layer of doc.layers) {
    if (layer.type !== 'objectgroup') continue;
    for (const o of layer.objects) {
      if (layer.name === 'signs') {
        actors.push({ y: o.y + 100, draw: () => {
          const label = (o.properties || []).find((p) => p.name === 'label');
          const w = Math.max(40, (label ? label.value : o.name).length * 6 + 10);
          pic.rect(o.x - w / 2, o.y - 10, w, 20, '#2c1a0c');
          pic.rect(o.x - w / 2 + 2, o.y - 8, w - 4, 16, '#5a3a1e');
          pic.rect(o.x - w / 2 + 5, o.y - 2, w - 10, 3, '#f5e2b3');
        } });
        continue;
      }
      if (layer.name !== 'props') continue;
      if (o.name === 'fountain') {
        actors.push({ y: o.y + 40 + 32, draw: () => {
          pic.ellipse(o.x + 31, o.y + 44, 70, 34, '#6b6660');
          pic.ellipse(o.x + 31, o.y + 42, 62, 28, '#2f6f96');
          pic.ellipse(o.x + 31, o.y + 20, 10, 30, '#8a857d');
        } });
        continue;
      }
      const m = index[o.name];
      if (!m) continue;
      const deco = (o.properties || []).some((p) => p.name === 'deco' && p.value);
      const draw = () => lit_blit(atlas, atlas_n, o.x, o.y, { sx: m.x, sy: m.y, w: m.w, h: m.h }, 1.5, 0.45, 1.6);
      if (m.flat) { draw(); continue; }
      const gl = m.foot ? Math.min(m.h, m.foot[1] + m.foot[3]) : m.h;
      const sort = m.door ? o.y + gl : o.y + (o.height || m.h) + (deco ? 2 : 0);
      actors.push({ y: sort, draw });
    }
  }
  for (const n of entry.npcs) {
    actors.push({ y: n.y, draw: () => {
      pic.ellipse(n.x, n.y - 2, 9, 4, [0, 0, 0, 90]);
      pic.rect(n.x - 6, n.y - 34, 12, 32, n.r ? '#4a7ad8' : '#d8a04a');
      pic.ellipse(n.x, n.y - 40, 7, 7, '#e8c8a0');
    } });
  }
  actors.sort((a, b) => a.y - b.y);
  for (const a of actors) a.draw();
  for (const door of entry.doors) {
    for (let x = door.x; x < door.x + door.w; x++) { pic.plot(x, door.y, [255, 255, 0, 200]); pic.plot(x, door.y + door.h - 1, [255, 255, 0, 200]); }
    for (let y = door.y; y < door.y + door.h; y++) { pic.plot(door.x, y, [255, 255, 0, 200]); pic.plot(door.x + door.w - 1, y, [255, 255, 0, 200]); }
  }
  if (night) {
    for (let i = 0; i < pic.data.length; i += 4) {
      pic.data[i] = Math.round(pic.data[i] * 0.35);
      pic.data[i + 1] = Math.round(pic.data[i + 1] * 0.4);
      pic.data[i + 2] = Math.round(pic.data[i + 2] * 0.6);
    }
    for (const [x, y, r, col] of entry.meta.lights) {
      pic.ellipse(x, y, r, r, (px, py, nx, ny) => {
        const d = Math.hypot(nx, ny);
        return [(col >> 16) & 255, (col >> 8) & 255, col & 255, Math.round(70 * (1 - d) * (1 - d))];
      });
    }
  }
  let outpic = pic;
  if (scale !== 1) {
    const sw = Math.round(W * scale);
    const sh = Math.round(H * scale);
    outpic = new Picture(sw, sh);
    for (let y = 0; y < sh; y++) for (let x = 0; x < sw; x++) outpic.set(x, y, pic.get(Math.floor(x / scale), Math.floor(y / scale)));
  }
  fs.writeFileSync(out, encode_png(outpic.w, outpic.h, outpic.data));
}

main();
